// The server's time read one way, and the SQLite online backup of a kv database.
#include "DbFixture.h"
#include "platform/db/DbBackup.h"

#include <QDateTime>
#include <QFileInfo>

using namespace kv;

namespace kvtest {

TEST_P(EngineDbTest, ServerTimeIsTheServersLocalTimeInWholeSeconds)
{
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    const QDateTime t = session->ServerTime();
    const QDateTime after = QDateTime::currentDateTime().addSecs(2);
    ASSERT_TRUE(t.isValid());
    EXPECT_EQ(t.time().msec(), 0);
    EXPECT_GE(t, before);
    EXPECT_LE(t, after);

    TDbSession idle;
    try {
        idle.ServerTime();
        FAIL() << "no error without a connection";
    } catch (const EDbError &e) {
        EXPECT_EQ(e.ErrorCode(), 3114);
    }
}

TEST_P(EngineDbTest, SqliteBackupCopiesBothFilesFromOneSnapshot)
{
    if (IsPg())
        GTEST_SKIP() << "the online backup is SQLite's";
    Exec(QStringLiteral("create table t (id integer primary key, name text)"));
    Exec(QStringLiteral("insert into t (name) values ('один'), ('два')"));
    session->Commit();
    const QString source = TDbSession::SqliteFilePath(database);
    const QString dump = dir.filePath(QStringLiteral("copy.dmp"));
    const QString kvDump = TDbSession::SqliteKvFilePath(dump);
    QString error;
    ASSERT_TRUE(BackupSqliteDatabase(source, dump, kvDump, error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(kvDump));

    // the pair opens again as a database, rows and log-on included
    TDbSession copy;
    copy.SetLogonUsername(user);
    copy.SetLogonPassword(password);
    copy.SetLogonDatabase(QStringLiteral("sqlite:") + dump);
    copy.LogOn();
    TDbQuery q(&copy, QStringLiteral("select count(*) from t"));
    q.Execute();
    EXPECT_EQ(q.FieldAsInteger(0), 2);

    // a missing file is an error with its name, and nothing is written
    const QString missing = dir.filePath(QStringLiteral("none.sqlite"));
    EXPECT_FALSE(BackupSqliteDatabase(missing, dir.filePath(QStringLiteral("x.dmp")), dir.filePath(QStringLiteral("x.kv.dmp")), error));
    EXPECT_TRUE(error.contains(missing)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("x.dmp"))));
}

} // namespace kvtest
