// Script runners that collect the errors of failing statements and log them beside a script file.
#include "taskmodel/ScriptRunners.h"
#include "tests/foundation/test_db_env.h"

#include <QFile>
#include <QStandardPaths>

#include <unistd.h>

using namespace kv;

namespace {

// The fixture gives each test a new, empty sr_t and its own temporary folder. The folder goes with
// the fixture object, so scripts and logs from one test can't be seen by the next.
class ScriptRunnersTest : public kvtest::DbTest {
protected:
    void SetUp() override
    {
        kvtest::DbTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so control
        // still arrives here. Without this check the next line would use Admin when the engine is
        // not available.
        if (IsSkipped() || HasFatalFailure())
            return;
        kvtest::Exec(*Admin, QStringLiteral("drop table if exists sr_t"));
        kvtest::Exec(*Admin, QStringLiteral("create table sr_t (a integer)"));
        // Both engines keep table creation inside the transaction. Without this commit, the
        // Rollback calls in the tests would take sr_t away as well.
        Admin->Commit();
        ASSERT_TRUE(dir.isValid());
    }
    // Runs one statement directly and returns the database's own message, so a test can compare
    // with text that differs between engines. An empty string means the statement succeeded. On
    // PostgreSQL a failed statement leaves the transaction unusable, which is why callers roll
    // back after it.
    QString ErrorOf(const QString &statement)
    {
        try {
            TDbQuery q(Admin.get(), statement);
            q.Execute();
        } catch (const EDbError &e) {
            return e.Message();
        }
        return QString();
    }
    QString Write(const QString &name, const QByteArray &content)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        // The QFile goes out of scope on return, which flushes and closes it. The content is
        // therefore on disk before the caller passes the path to a runner.
        return path;
    }
    static QByteArray Read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    const QString bad = QStringLiteral("insert into sr_missing values (2)");
    // Built from bad, so bad must stay declared above it: members are initialised in declaration
    // order. The failing statement stands between two good ones to show whether the run goes on
    // after an error.
    const QString script = QStringLiteral("insert into sr_t values (1);\n%1;\ninsert into sr_t values (3);\n").arg(bad);
    QTemporaryDir dir;
};

TEST_P(ScriptRunnersTest, AFailingStatementIsCollectedAndTheRestRuns)
{
    // One collected error is the statement, a line break and the database's message. It is
    // produced here, before the runner starts, because the message depends on the engine.
    const QString expected = bad + u'\n' + ErrorOf(bad);
    Admin->Rollback();
    ASSERT_FALSE(ErrorOf(bad).isEmpty());
    Admin->Rollback();

    TTaskOracleScript s;
    s.SetSession(Admin.get());
    EXPECT_FALSE(s.Run(script));
    EXPECT_EQ(s.ErrorText(), expected);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from sr_t")), 2);
    // 1 + 3 = 4: the statement after the failing one ran too, and the failure did not undo the one
    // before it.
    EXPECT_EQ(Count(QStringLiteral("select sum(a) from sr_t")), 4);

    // the error text is never cleared: a clean second run still reports the first one
    EXPECT_FALSE(s.Run(QStringLiteral("insert into sr_t values (5)")));
    EXPECT_EQ(s.ErrorText(), expected);
    // The row count goes from 2 to 3 although Run returned false. The result reflects the
    // collected text, not the success of the latest script.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from sr_t")), 3);

    EXPECT_FALSE(s.Run(QStringLiteral("select * from sr_nothing")));
    EXPECT_TRUE(s.ErrorText().startsWith(expected + QStringLiteral("\nselect * from sr_nothing\n")));

    TTaskOracleScript clean;
    clean.SetSession(Admin.get());
    // The piece after the last semicolon holds just a comment. It must not be sent as a statement
    // of its own, or it could add an error to a script that has none.
    EXPECT_TRUE(clean.Run(QStringLiteral("insert into sr_t values (6);\n-- a comment only\n")));
    EXPECT_TRUE(clean.ErrorText().isEmpty());
}

TEST_P(ScriptRunnersTest, RunFileWritesTheErrorsBesideTheScript)
{
    const QString expected = bad + u'\n' + ErrorOf(bad);
    Admin->Rollback();

    const QString setup = Write(QStringLiteral("setup.sql"), script.toUtf8());
    TLogOracleScript log;
    log.SetSession(Admin.get());
    log.RunFile(setup);
    EXPECT_EQ(QString::fromUtf8(Read(dir.filePath(QStringLiteral("setup.log")))), expected);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from sr_t")), 2);

    // a clean script writes no log, and an old log of its name stays as it was
    const QString clean = Write(QStringLiteral("clean.v2.sql"), "insert into sr_t values (7);");
    Write(QStringLiteral("clean.v2.log"), "earlier run");
    TLogOracleScript cleanLog;
    cleanLog.SetSession(Admin.get());
    cleanLog.RunFile(clean);
    EXPECT_EQ(Read(dir.filePath(QStringLiteral("clean.v2.log"))), QByteArray("earlier run"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from sr_t")), 3);

    // a file from a Windows installation in its code page is read too
    const QString cyr = Write(QStringLiteral("cyr.sql"), QByteArray("insert into sr_t values (8); -- \xcf\xf0\xe8\xe2\xe5\xf2\n"));
    TLogOracleScript cyrLog;
    cyrLog.SetSession(Admin.get());
    cyrLog.RunFile(cyr);
    EXPECT_TRUE(cyrLog.ErrorText().isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("cyr.log"))));

    TLogOracleScript missing;
    missing.SetSession(Admin.get());
    EXPECT_THROW(missing.RunFile(dir.filePath(QStringLiteral("nothing.sql"))), EFileError);
}

TEST_P(ScriptRunnersTest, AScriptInASharedFolderLogsIntoTheUsersOwnFolder)
{
    // On Linux QStandardPaths takes the user's data folder from this variable. It is set before
    // RunFile and still set at the LogPath call below, so both work out the same place, inside the
    // temporary folder.
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("home-data")).toUtf8());
    // a folder every local user may write to, where another user planted the log's name as a link
    // to the victim's start-up file
    const QString shared = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    // The four hex digits give read, write and execute to Qt's owner, user, group and other
    // classes. Write access for others is what makes the folder count as shared.
    ASSERT_TRUE(QFile::setPermissions(shared, QFileDevice::Permissions(0x7777)));
    const QString profile = Write(QStringLiteral("profile"), "PATH=/usr/bin\n");
    ASSERT_EQ(::symlink(QFile::encodeName(profile).constData(), QFile::encodeName(shared + QStringLiteral("/job.log")).constData()), 0);
    const QString job = shared + QStringLiteral("/job.sql");
    QFile f(job);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(script.toUtf8());
    f.close();

    TLogOracleScript log;
    log.SetSession(Admin.get());
    log.RunFile(job);
    EXPECT_EQ(Read(profile), QByteArray("PATH=/usr/bin\n")) << "the planted link took nothing";
    const QString own = TLogOracleScript::LogPath(job);
    EXPECT_TRUE(own.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))) << own.toStdString();
    EXPECT_TRUE(Read(own).startsWith(bad.toUtf8()));
    qunsetenv("XDG_DATA_HOME");
}

TEST(ScriptRunners, LogPathChangesOnlyTheLastExtension)
{
    QTemporaryDir own;
    ASSERT_TRUE(QDir(own.path()).mkpath(QStringLiteral("b.d")));
    const QString a = own.path();
    EXPECT_EQ(TLogOracleScript::LogPath(a + QStringLiteral("/setup.sql")), a + QStringLiteral("/setup.log"));
    // The dot in the folder name b.d is not an extension. "run" has none, so .log is appended to
    // the file name and the folder part stays whole.
    EXPECT_EQ(TLogOracleScript::LogPath(a + QStringLiteral("/b.d/run")), a + QStringLiteral("/b.d/run.log"));
    EXPECT_EQ(TLogOracleScript::LogPath(a + QStringLiteral("/x.y.sql")), a + QStringLiteral("/x.y.log"));
}

} // namespace

KV_DB_TEST_ENGINES(ScriptRunnersTest);
