// A backup's and a task session's password is kept only with its whole target: the server (or SQLite file),
// the database and the user. Each part missing refuses the password, says which, and never yields a box.
#include "foundation/PasswordSeal.h"
#include "platform/core/Exceptions.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kv {

namespace {

// The PostgreSQL environment a target may fall back to, cleared for a while and put back.
class TNoPgEnvironment {
public:
    // Clears at once and restores in the destructor, so an instance has to be created before any
    // target is worked out and must outlive the last one.
    TNoPgEnvironment()
    {
        for (const char *name : {"PGHOST", "PGHOSTADDR", "PGPORT", "PGSERVICE", "PGDATABASE"}) {
            // Asks whether the variable is set and not whether it has text, so one that was set
            // but empty comes back as empty.
            if (qEnvironmentVariableIsSet(name))
                m_kept.append({name, qgetenv(name)});
            qunsetenv(name);
        }
    }
    // Puts back what was set before, but does not remove a variable that a test has set in the
    // meantime; the test must do that itself.
    ~TNoPgEnvironment()
    {
        for (const auto &[name, value] : m_kept)
            qputenv(name, value);
    }

private:
    // The names point to string literals and so stay valid; the values are copies taken before the
    // variables were cleared.
    QList<std::pair<const char *, QByteArray>> m_kept;
};

} // namespace

TEST(PasswordSeal, ABackupsAndATaskSessionsPasswordNeedsItsWholeTarget)
{
    // Without it a PGHOST on the machine running the test could fill in the absent server, and the
    // cases that expect a refusal would fail.
    const TNoPgEnvironment clean;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("склад.sqlite"));
    struct Case {
        const char *what;
        QString database, user;
        // The exact text of the refusal: the absent parts joined by a comma, in the order server,
        // database, user.
        QString missing; // empty: kept
    };
    const std::vector<Case> cases = {
        {"server, database and user", QStringLiteral("postgresql://db.example:5432/kv"), QStringLiteral("dumper"), {}},
        {"a SQLite file and user", file, QStringLiteral("dumper"), {}},
        {"no PostgreSQL database", QStringLiteral("postgresql://db.example:5432"), QStringLiteral("dumper"),
         QStringLiteral("база данных")},
        {"no PostgreSQL database, a slash", QStringLiteral("postgresql://db.example:5432/"), QStringLiteral("dumper"),
         QStringLiteral("база данных")},
        {"no server", QStringLiteral("postgresql:///kv"), QStringLiteral("dumper"), QStringLiteral("сервер")},
        {"no user", QStringLiteral("postgresql://db.example/kv"), QString(), QStringLiteral("пользователь")},
        {"nothing but a user", QString(), QStringLiteral("dumper"), QStringLiteral("сервер, база данных")},
        {"no server and no user", QStringLiteral("postgresql:///kv"), QString(), QStringLiteral("сервер, пользователь")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MissingLogonTarget(c.database, c.user), c.missing) << c.what;
        // Both functions must agree: a target is whole exactly when the list of absent parts is
        // empty.
        EXPECT_EQ(IsWholeLogonTarget(c.database, c.user), c.missing.isEmpty()) << c.what;
        for (TSealPurpose purpose : {TSealPurpose::Backup, TSealPurpose::TaskSession}) {
            const std::string what = std::string(c.what) + (purpose == TSealPurpose::Backup ? " / backup" : " / session");
            const TLogonSecret typed = TLogonSecret::Given(QStringLiteral("пароль"));
            if (!c.missing.isEmpty()) {
                try {
                    // Has to throw; if a box is returned, the next line records the failure. An
                    // exception of another type is not caught here and fails the test as well.
                    const QString box = SealLogonPassword(typed, purpose, c.database, c.user);
                    ADD_FAILURE() << what << ": kept as " << box.toStdString();
                } catch (const EConvertError &e) {
                    EXPECT_TRUE(e.Message().contains(QStringLiteral("не указано: ") + c.missing)) << what << ": "
                                                                                                  << e.Message().toStdString();
                }
                // an older password without purpose is bound to no partial target either
                EXPECT_TRUE(BindEnteredPassword(SealPassword(QStringLiteral("пароль")), purpose, c.database, c.user).isEmpty())
                    << what;
                // A refused password has no box, so the round trip below is for whole targets.
                continue;
            }
            const QString box = SealLogonPassword(typed, purpose, c.database, c.user);
            const TLogonSecret opened = OpenSealedLogon(box, purpose);
            // Fatal, because the checks after it need a bound secret with a target to compare.
            ASSERT_TRUE(opened.IsBound()) << what;
            EXPECT_EQ(opened.Target(), TLogonTarget::Of(c.database, c.user)) << what;
            // The gate hands out the password when the target asked for equals the one sealed with
            // it.
            EXPECT_EQ(OpenLogonGate(opened, TLogonTarget::Of(c.database, c.user)), QStringLiteral("пароль")) << what;
        }
    }
}

// A refusal names the whole target, every host of it (two hosts come from the environment or a service file).
TEST(PasswordSeal, ARefusalNamesEveryHostOfItsTarget)
{
    const TNoPgEnvironment clean;
    // The URL below names no host, so both come from here, and the target holds them as one list.
    qputenv("PGHOST", "db1.example,db2.example");
    const QString two = QStringLiteral("postgresql:///kv");
    // Sealed while PGHOST is set, so the box carries the two hosts and not the gap in the URL.
    const TLogonSecret secret = OpenSealedLogon(
        SealLogonPassword(TLogonSecret::Given(QStringLiteral("пароль")), TSealPurpose::Backup, two, QStringLiteral("dumper")),
        TSealPurpose::Backup);
    // The port is given nowhere and PGPORT is cleared, so 5432 is filled in.
    EXPECT_EQ(BackupTarget(two, QStringLiteral("dumper")), QStringLiteral("dumper@postgresql://db1.example,db2.example:5432/kv"));
    try {
        // db2.example is one of the two sealed hosts, yet a partial match is not enough. The
        // message must name the sealed target in full, so the reader sees where the password
        // belongs.
        OpenLogonGate(secret, TLogonTarget::Of(QStringLiteral("postgresql://db2.example/kv"), QStringLiteral("dumper")));
        ADD_FAILURE() << "released for another target";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("dumper@postgresql://db1.example,db2.example:5432/kv")))
            << e.Message().toStdString();
    }
    // The guard restores an earlier PGHOST but would leave this one in place if there was none,
    // and later tests would pick it up.
    qunsetenv("PGHOST");
}

} // namespace kv
