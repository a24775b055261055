// The start-up's update decision, the free-space rule, the updater's command line and the
// leftovers of an update.
#include "app/SelfUpdate.h"
#include "app/UpdateThreads.h"
#include "foundation/Save.h"
#include "foundation/BuildCheck.h"
#include "foundation/BuildSignature.h"
#include "updater/UpdaterForm.h"
#include "updater_test_env.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/time.h>

using namespace kv;
using namespace kvtest;

TEST(UpdateDecision, Table)
{
    struct Row {
        const char *stored, *current;
        bool ask;
        int answer; // -1 not asked, 0 no, 1 yes
        int freeMb;
        TUpdateDecision expected;
    };
    const Row rows[] = {
        {"0.0.0.0", "1.0.0.7", false, -1, 500, TUpdateDecision::None},      // nothing stored
        {"", "1.0.0.7", true, -1, 500, TUpdateDecision::None},             // no row
        {"1.0.0.7", "1.0.0.7", true, -1, 500, TUpdateDecision::None},      // same build
        {"1.0.0.8", "1.0.0.7", false, -1, 500, TUpdateDecision::Update},   // users are not asked
        {"1.0.0.5", "1.0.0.7", false, -1, 500, TUpdateDecision::Update},   // an older stored build wins too
        {"1.0.0.8", "1.0.0.7", true, 1, 500, TUpdateDecision::Update},     // an administrator says yes
        {"1.0.0.8", "1.0.0.7", true, 0, 500, TUpdateDecision::Declined},   // ... or no
        {"1.0.0.8", "0.0.0.0", false, -1, 500, TUpdateDecision::Update},   // a build without version block
        {"1.0.0.8", "1.0.0.7", false, -1, 19, TUpdateDecision::LowSpace},  // 19 MB free
        {"1.0.0.8", "1.0.0.7", false, -1, 1, TUpdateDecision::LowSpace},
        {"1.0.0.8", "1.0.0.7", false, -1, 20, TUpdateDecision::Update},    // 20 MB is enough
        {"1.0.0.8", "1.0.0.7", false, -1, 0, TUpdateDecision::Update},     // unknown space never stops
        {"1.0.0.8", "1.0.0.7", true, 0, 5, TUpdateDecision::Declined},     // the question comes first
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(std::string(r.stored) + " / " + r.current + " free " + std::to_string(r.freeMb));
        int asked = 0;
        const auto decision = DecideUpdate(QString::fromLatin1(r.stored), QString::fromLatin1(r.current), r.ask, r.freeMb,
                                           [&] {
                                               ++asked;
                                               return r.answer == 1;
                                           });
        EXPECT_EQ(int(decision), int(r.expected));
        EXPECT_EQ(asked, r.answer >= 0 ? 1 : 0);
    }
}

TEST(UpdateDecision, FreeMegabytesOfARealFolder)
{
    QTemporaryDir dir;
    EXPECT_GT(FreeMegabytes(dir.path()), 0);
    EXPECT_EQ(FreeMegabytes(QStringLiteral("/no/such/folder/at/all")), 0);
}

TEST(UpdateDecision, UpdaterCommandLineCarriesNoPassword)
{
    const QStringList args = UpdaterArguments(QStringLiteral("/opt/kv/kolvaren"), QStringLiteral("/tmp/kolvaren-update-x/kolvaren"),
                                              {QStringLiteral("ANNA"), QStringLiteral("Пётр Ильич")},
                                              BuildStampText(QString(64, QLatin1Char('a')), 123),
                                              {QStringLiteral("/srv/a b.sqlite"), QStringLiteral("postgresql://db:5432/kv")});
    ASSERT_EQ(args.size(), 5);
    EXPECT_EQ(args[2], QStringLiteral("ANNA,\"Пётр Ильич\""));
    EXPECT_EQ(args[3], QStringLiteral("sha256:%1:123").arg(QString(64, QLatin1Char('a'))));
    EXPECT_EQ(args[4], QStringLiteral("\"/srv/a b.sqlite\",postgresql://db:5432/kv"));
    // the updater gives the program back what it got, with no password
    EXPECT_EQ(RestartArguments(args[2], args[4], false),
              (QStringList{QStringLiteral("user:") + args[2], QStringLiteral("host:") + args[4]}));
    EXPECT_EQ(RestartArguments(args[2], args[4], true).last(), QStringLiteral("NOT_UPDATE"));
    QString hash;
    qint64 size = 0;
    EXPECT_TRUE(ParseBuildStamp(args[3], &hash, &size));
    EXPECT_EQ(size, 123);
    for (const char *bad : {"sha256:abc:1", "\\\"pw\\\"", "sha256::", "sha256:%1:-1"})
        EXPECT_FALSE(ParseBuildStamp(QString::fromLatin1(bad).replace(QStringLiteral("%1"), QString(64, QLatin1Char('a'))),
                                     &hash, &size))
            << bad;
}

TEST(UpdateDecision, PrivateFolderAndLeftovers)
{
    QTemporaryDir temp;
    const QByteArray kept = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    const QString privateDir = MakePrivateTempDir(UpdateFolderPrefix());
    ASSERT_FALSE(privateDir.isEmpty());
    EXPECT_TRUE(privateDir.startsWith(temp.path()));
    EXPECT_EQ(QFileInfo(privateDir).permissions() & 0x0777, QFile::Permissions(0x0700) & 0x0777) << "only the user may enter";
    // an update under way (another desk's, in the same temporary folder): no updater's log yet, and young
    const QString underWay = MakePrivateTempDir(UpdateFolderPrefix());
    EXPECT_NE(underWay, privateDir);
    WriteFile(underWay + QStringLiteral("/kolvaren-updater"), "updater");
    // one whose updater never ended, as old as an update can take
    const QString abandoned = MakePrivateTempDir(UpdateFolderPrefix());
    WriteFile(abandoned + QStringLiteral("/kolvaren"), "x");
    const timeval past[2] = {{::time(nullptr) - UpdateUnderWaySeconds - 60, 0}, {::time(nullptr) - UpdateUnderWaySeconds - 60, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(abandoned).constData(), past), 0);
    WriteFile(privateDir + QStringLiteral("/kolvaren"), "x");
    WriteFile(privateDir + QStringLiteral("/kolvaren-updater.log"), "step 1\nstep 2\n");
    const QByteArray keptConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", temp.filePath(QStringLiteral("config")).toLocal8Bit());
    QDir().mkpath(temp.filePath(QStringLiteral("someone-else")));
    const QString app = temp.filePath(QStringLiteral("app"));
    QDir().mkpath(app);
    const QString program = app + QStringLiteral("/kolvaren");
    WriteFile(program, "old");
    WriteFile(app + QStringLiteral("/.kolvaren.update-k2j"), "half");
    WriteFile(app + QStringLiteral("/notes.txt"), "keep");
    // the views module an older build installed beside the program; another folder's is not the program's
    WriteFile(app + QStringLiteral("/libkolvaren-views.so"), "module");
    WriteFile(temp.filePath(QStringLiteral("someone-else/libkolvaren-views.so")), "module");
    EXPECT_EQ(DeleteUpdateLeftovers(program), 4);
    EXPECT_FALSE(QFileInfo::exists(privateDir));
    EXPECT_FALSE(QFileInfo::exists(abandoned));
    EXPECT_FALSE(QFileInfo::exists(app + QStringLiteral("/libkolvaren-views.so")));
    EXPECT_TRUE(QFileInfo::exists(underWay + QStringLiteral("/kolvaren-updater"))) << "an update under way keeps its files";
    EXPECT_TRUE(QFileInfo::exists(temp.filePath(QStringLiteral("someone-else/libkolvaren-views.so"))));
    // the updater's log outlives its folder, in the user's own settings folder
    EXPECT_TRUE(LastUpdaterLogPath().startsWith(temp.filePath(QStringLiteral("config"))));
    EXPECT_EQ(ReadFile(LastUpdaterLogPath()), QByteArray("step 1\nstep 2\n"));
    qputenv("XDG_CONFIG_HOME", keptConfig);
    if (keptConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    EXPECT_TRUE(QFileInfo::exists(temp.filePath(QStringLiteral("someone-else"))));
    EXPECT_EQ(ReadFile(program), QByteArray("old"));
    EXPECT_TRUE(QFileInfo::exists(app + QStringLiteral("/notes.txt")));
    qputenv("TMPDIR", kept);
    if (kept.isEmpty())
        qunsetenv("TMPDIR");
}

TEST(UpdateDecision, BuildCheckTable)
{
    const QByteArray good = ScriptBuild(QStringLiteral("b"), QStringLiteral("1.2.3.4"));
    const QString hash = Sha256Hex(good);
    EXPECT_EQ(CheckBuildBytes(good, hash, good.size(), QStringLiteral("1.2.3.4")), QString());
    EXPECT_EQ(CheckBuildBytes(good, hash.toUpper(), good.size()), QString());
    EXPECT_FALSE(CheckBuildBytes(good, hash, good.size(), QStringLiteral("1.2.3.5")).isEmpty());
    EXPECT_FALSE(CheckBuildBytes(good, QString(), good.size()).isEmpty()) << "a stored build without hash is refused";
    EXPECT_FALSE(CheckBuildBytes(good, hash, good.size() - 1).isEmpty());
    EXPECT_FALSE(CheckBuildBytes(good.left(good.size() - 1), hash, good.size()).isEmpty());
}

TEST(UpdateDecision, UpdateFoldersAreHttpsOnly)
{
    QTemporaryDir temp;
    const QByteArray keptConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", temp.filePath(QStringLiteral("config")).toLocal8Bit());
    {
        TSave save(nullptr, stRegistry, QStringLiteral("Update"));
        save.WriteString(QStringLiteral("URL1"), QStringLiteral("http://builds.example/kolvaren/"));
        save.WriteString(QStringLiteral("URL2"), QStringLiteral("ftp://builds.example/kolvaren/"));
        save.WriteString(QStringLiteral("URL3"), QStringLiteral("builds.example/kolvaren/"));
        save.WriteString(QStringLiteral("URL4"), QStringLiteral("HTTPS://builds.example/kolvaren/"));
    }
    const std::vector<TUpdateAddress> found = ProgramUpdateAddresses();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Host, QStringLiteral("HTTPS://builds.example/kolvaren/"));
    qputenv("XDG_CONFIG_HOME", keptConfig);
    if (keptConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
}

TEST(UpdateDecision, OnlyABuildSignedByTheProgramsKeyIsAccepted)
{
    // the attack: a copy of a system program with our version block's lines added, stored with its hash
    QFile id(QStringLiteral("/usr/bin/id"));
    ASSERT_TRUE(id.open(QIODevice::ReadOnly));
    const QByteArray forged = id.readAll() + VersionBlock(QStringLiteral("9.9.9.9"));
    const QByteArray good = ScriptBuild(QStringLiteral("b"), QStringLiteral("1.2.3.4"));
    QByteArray changed = good;
    changed[10] = 'X';
    const QByteArray otherKey = NewSigningKey();
    struct Case {
        const char *What;
        QByteArray Bytes;
        QString Reason; // empty: installed
    };
    const std::vector<Case> cases = {
        {"a system program with the version lines", forged, QStringLiteral("сборка не подписана")},
        {"signed by another key", SignBuild(forged, otherKey), QStringLiteral("подпись сборки неверна")},
        {"the right signature on changed bytes", changed, QStringLiteral("подпись сборки неверна")},
        {"a signature moved onto other bytes", forged + good.right(good.size() - good.indexOf("KOLVAREN-VERSION-END") - 21),
         QStringLiteral("подпись сборки неверна")},
        {"signed by the build's key", good, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        const QString why = CheckBuildBytes(c.Bytes, Sha256Hex(c.Bytes), c.Bytes.size());
        EXPECT_EQ(why.isEmpty(), c.Reason.isEmpty()) << why.toStdString();
        EXPECT_TRUE(why.startsWith(c.Reason)) << why.toStdString();
    }
    // the program this build made carries its signature
    QFile program(QStringLiteral(KV_KOLVAREN_EXE));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    const QByteArray own = program.readAll();
    EXPECT_EQ(CheckBuildSignature(own, BuildPublicKey()), QString());
    EXPECT_FALSE(CheckBuildSignature(own, PublicKeyOf(otherKey)).isEmpty());
}
