// Backups under attack: extra pg_dump options that would send the password elsewhere, user names
// that lead out of the backup folder, and dumps other users could read.
#include "app/BackupRunner.h"
#include "platform/core/Exceptions.h"
#include "tests/foundation/test_db_env.h"

#include <QDir>
#include <QFileInfo>

using namespace kv;

namespace {

// Checks three parts of a backup: which extra pg_dump options are accepted, what file name a user
// name leads to, and what a finished run leaves on disk. The first two tests call PgDumpOptions
// and BackupFileName directly and need no database. The fixture test passes a request to RunBackup
// on the engine of its parameter and then inspects the files named in the result. On PostgreSQL it
// runs the same request twice, first with options that must be refused.
TEST(BackupRules, ExtraPgDumpOptionsChooseOnlyWhatIsDumped)
{
    struct Case {
        const char *Extra;
        bool Accepted;
    };
    const std::vector<Case> cases = {
        {"--schema=public -n kv --no-owner -Z 5 -nsales --exclude-table-data=log", true},
        {"--table \"big table\" --no-privileges -x -O -v", true},
        {"", true},
        {"--host=evil.example", false},
        {"-h evil.example", false},
        {"--port=6000", false},
        {"-p 6000", false},
        {"--dbname=postgresql://evil/db", false},
        {"-d other", false},
        {"--username=postgres", false},
        {"-U postgres", false},
        {"--file=/tmp/out", false},
        {"-f /tmp/out", false},
        {"--format=plain", false},
        {"-F p", false},
        {"-W", false},
        {"--role=postgres", false},
        {"--schema", false}, // no value
        {"whatever", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Extra);
        if (c.Accepted)
            EXPECT_NO_THROW(PgDumpOptions(QString::fromUtf8(c.Extra)));
        else
            EXPECT_THROW(PgDumpOptions(QString::fromUtf8(c.Extra)), Exception);
    }
    // Beyond being accepted, the text comes back as separate arguments in their order: an option
    // and its value stay two entries, so "-n kv --no-owner" gives three.
    EXPECT_EQ(PgDumpOptions(QStringLiteral("-n kv --no-owner")),
              QStringList({QStringLiteral("-n"), QStringLiteral("kv"), QStringLiteral("--no-owner")}));
}

TEST(BackupRules, AUserNameNeverLeadsOutOfTheFolder)
{
    // The date becomes day, month and four-digit year in the name: 2 January 2026 gives
    // "_02012026.dmp".
    const QDate d(2026, 1, 2);
    for (const char *user : {"../../etc/x", "a/b", "..\\up", ".."}) {
        const QString name = BackupFileName(QString::fromUtf8(user), d);
        EXPECT_FALSE(name.contains(u'/')) << name.toStdString();
        EXPECT_FALSE(name.contains(QLatin1String(".."))) << name.toStdString();
        EXPECT_TRUE(name.endsWith(QStringLiteral("_02012026.dmp")));
    }
}

class BackupFiles : public kvtest::DbTest {};

TEST_P(BackupFiles, DumpsAreTheOwnersAloneAndOptionsCannotRedirectThem)
{
    QTemporaryDir folder;
    TBackupRequest r;
    r.Database = Admin->LogonDatabase();
    r.User = IsPg() ? qEnvironmentVariable("KV_TEST_PG_USER") : QStringLiteral("ADMIN");
    r.Password = TLogonSecret::Given(IsPg() ? qEnvironmentVariable("KV_TEST_PG_PASSWORD") : QStringLiteral("secret"));
    r.Folder = folder.path();
    if (IsPg()) {
        // the password would go to the server the option names: refused before pg_dump starts
        r.DopParam = QStringLiteral("--host=127.0.0.2 --port=1");
        const TBackupResult refused = RunBackup(r);
        EXPECT_FALSE(refused.Ok);
        EXPECT_TRUE(refused.Error.contains(QStringLiteral("--host=127.0.0.2"))) << refused.Error.toStdString();
        // No file may remain in the folder after the refusal, not even an empty one.
        EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
        r.DopParam = QStringLiteral("--no-owner -n kv");
    }
    const TBackupResult done = RunBackup(r);
    ASSERT_TRUE(done.Ok) << done.Error.toStdString();
    // The SQLite run reports a second file in KvFileName, and it has to pass the same checks.
    QStringList files{done.FileName};
    if (!IsPg())
        files << done.KvFileName;
    for (const QString &f : files) {
        SCOPED_TRACE(f.toStdString());
        // The mask keeps just the read and write bits of group and others. Mode 0600 leaves no
        // bits and passes, 0640 leaves ReadGroup and fails.
        EXPECT_EQ(QFileInfo(f).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                                  QFileDevice::WriteOther),
                  QFileDevice::Permissions());
        EXPECT_GT(QFileInfo(f).size(), 0);
    }
}

KV_DB_TEST_ENGINES(BackupFiles);

} // namespace
