// Attacks on the database as a hostile user would make them: writing rights, builds and other
// users' states past the program (PostgreSQL, with second roles of the test cluster), planting a
// function in public, and task SQL on SQLite that reaches for other files.
#include "test_db_env.h"
#include "../common/Waits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <sqlite3.h>

using namespace kv;

namespace {

// Logs on as users with different roles, runs SQL directly on their sessions and checks that the
// database itself accepts or refuses it. Runs and ErrorOf turn a refusal, which arrives as
// EDbError, into a value and roll back afterwards, so one probe leaves nothing behind for the
// next. Whatever another session has to see goes through kvtest::Exec followed by a commit. Tests
// of roles and lost connections skip on SQLite, and those about files skip on PostgreSQL.
class DbSecurity : public kvtest::DbTest {
protected:
    // True when the statement ran on the user's session; its work is rolled back either way.
    static bool Runs(TDbSession *s, const QString &sql) { return ErrorOf(s, sql).isNull(); }
    // The engine's message when the statement failed, a null string when it ran.
    static QString ErrorOf(TDbSession *s, const QString &sql)
    {
        QString error;
        try {
            kvtest::Exec(*s, sql);
        } catch (const EDbError &e) {
            // A null string stands for success, so an error without text is given "?" to keep it
            // from being taken for a statement that ran.
            error = e.Message().isEmpty() ? QStringLiteral("?") : e.Message();
        }
        // PostgreSQL refuses further statements in a transaction after an error until it is rolled
        // back, so this also makes the session usable again. It discards earlier uncommitted work
        // of the session too, so don't call it with changes pending.
        s->Rollback();
        return error;
    }
    QTemporaryDir m_home;
    // Counts on the given user's session, so the result covers only the rows that user may see. It
    // does not roll back, so pending changes of the session survive.
    static qint64 CountOn(TDbSession *s, const QString &sql)
    {
        TDbQuery q(s, sql);
        q.Execute();
        return q.FieldAsInteger(0);
    }
};

TEST_P(DbSecurity, TheServerKeepsRightsBuildsAndStatesToTheirOwners)
{
    if (!IsPg())
        GTEST_SKIP() << "a SQLite file holds no rules of its own (see the SQLite tests)";
    CreateUser(QStringLiteral("viewer"), {});
    CreateUser(QStringLiteral("editor"), {QStringLiteral("KV_MODIFY_ROLE")});
    CreateUser(QStringLiteral("chief"), {QStringLiteral("KV_ADMIN_ROLE")});
    // a state of another user, made by the owner of the schema
    kvtest::Exec(*Admin, QStringLiteral("insert into kv.storage (domain_tag_id, tag_id, obj_key, user_name, data) "
                                        "values (1, 1, 'grid', 'SOMEONE', null)"));
    // The users' sessions are separate connections and would not see the row before this commit.
    Admin->Commit();

    const QString right = QStringLiteral("insert into kv.privilege (tag_id, name, ptype, domain_tag_id) values (1, 'X', 1, 1)");
    const QString build = QStringLiteral("insert into kv.file_header (file_name, file_size) values ('kolvaren', 1)");
    const QString task = QStringLiteral("insert into kv.list (ftype, name, tag_id) values (1, 'd', 77)");
    const QString mine = QStringLiteral("insert into kv.storage (domain_tag_id, tag_id, obj_key, user_name) "
                                        "values (1, 1, 'k', '%1')");
    const QString theirs = QStringLiteral("insert into kv.storage (domain_tag_id, tag_id, obj_key, user_name) "
                                          "values (1, 2, 'k', 'SOMEONE')");
    const QString overwrite = QStringLiteral("update kv.storage set user_name = '%1' where user_name = 'SOMEONE'");
    struct Case {
        QString User;
        bool Rights, Builds, Tasks, Theirs;
    };
    // The editor may write tasks but neither rights nor builds. The chief may write all three, yet
    // not even the chief may store a state in another user's name.
    const std::vector<Case> cases = {
        {QStringLiteral("viewer"), false, false, false, false},
        {QStringLiteral("editor"), false, false, true, false},
        {QStringLiteral("chief"), true, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.User.toStdString());
        TDbSession *s = LogOn(c.User);
        const QString name = UserName(c.User);
        EXPECT_EQ(Runs(s, right), c.Rights);
        EXPECT_EQ(Runs(s, build), c.Builds);
        EXPECT_EQ(Runs(s, task), c.Tasks);
        // The name goes in as upper case, the form in which the server accepts a state as the
        // user's own.
        EXPECT_TRUE(Runs(s, mine.arg(name.toUpper()))) << "one's own states";
        EXPECT_EQ(Runs(s, theirs), c.Theirs) << "a state in another user's name";
        if (c.User != QLatin1String("chief")) {
            EXPECT_EQ(CountOn(s, QStringLiteral("select count(*) from kv.storage where user_name = 'SOMEONE'")), 0)
                << "another user's states are not even seen";
        }
        // This runs outside Runs, so an error would end the test: the update has to go through and
        // simply match no row. The commit makes any row it did change visible to the count after
        // the loop.
        kvtest::Exec(*s, overwrite.arg(name));
        s->Commit();
    }
    EXPECT_EQ(Count(QStringLiteral("select count(*) from kv.storage where user_name = 'SOMEONE'")), 1)
        << "nobody took the state over";
    // The chief's inserts into both tables succeeded, but Runs rolled them back, so the tables
    // must still be empty.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from kv.privilege")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from kv.file_header")), 0);
}

TEST_P(DbSecurity, OnlyTheProgramsRolesReadTheKvTablesAndOnlyModifiersChangeDictionaries)
{
    if (!IsPg())
        GTEST_SKIP() << "a SQLite file holds no rules of its own (see the SQLite tests)";
    kvtest::Exec(*Admin, QStringLiteral("insert into kv.dics (id, dic, name) values (900001, 1, 'a')"));
    Admin->Commit();
    // a role that may connect but has no kv role at all
    const QString outsider = UserName(QStringLiteral("outsider"));
    // Roles belong to the whole server, not to one database, and creating an existing one is an
    // error; the shared list remembers which were made. CreateUser would not do here, because with
    // an empty role list it makes a user like the clerk, who can read the tables.
    if (!kvtest::PgDatabase::Instance().Roles.contains(outsider)) {
        kvtest::Exec(*Admin, QStringLiteral("create role %1 login password 'pw'").arg(outsider));
        kvtest::PgDatabase::Instance().Roles << outsider;
        Admin->Commit();
    }
    CreateUser(QStringLiteral("clerk"), {});
    CreateUser(QStringLiteral("editor"), {QStringLiteral("KV_MODIFY_ROLE")});
    struct Case {
        QString User;
        bool Reads, Adds, Changes;
    };
    // A clerk may add dictionary entries but not change or delete them; that takes the modify
    // role.
    const std::vector<Case> cases = {
        {QStringLiteral("outsider"), false, false, false},
        {QStringLiteral("clerk"), true, true, false},
        {QStringLiteral("editor"), true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.User.toStdString());
        TDbSession *s = LogOn(c.User);
        for (const char *table : {"kv.list", "kv.script", "kv.privilege", "kv.file_header", "kv.file_items", "kv.dics",
                                  "kv.cons", "kv.storage"})
            EXPECT_EQ(Runs(s, QStringLiteral("select count(*) from %1").arg(QLatin1String(table))), c.Reads) << table;
        EXPECT_EQ(Runs(s, QStringLiteral("insert into kv.dics (dic, name) values (1, 'b')")), c.Adds);
        // Where no change is allowed the server has to raise an error: an update that quietly
        // matched no row would count as having run. The rollback in Runs brings the row back for
        // the delete and for the next user.
        EXPECT_EQ(Runs(s, QStringLiteral("update kv.dics set name = 'x' where id = 900001")), c.Changes);
        EXPECT_EQ(Runs(s, QStringLiteral("delete from kv.dics where id = 900001")), c.Changes);
    }
    // The row was committed, so no rollback removes it and it has to be deleted by hand.
    kvtest::Exec(*Admin, QStringLiteral("delete from kv.dics where id = 900001"));
    Admin->Commit();
}

TEST_P(DbSecurity, AFunctionPlantedInPublicDoesNotStandInForTheProgramsOwn)
{
    if (!IsPg())
        GTEST_SKIP() << "SQLite has no schemas of functions";
    CreateUser(QStringLiteral("planter"), {});
    TDbSession *planter = LogOn(QStringLiteral("planter"));
    const QString plant = QStringLiteral(
        "create function public.ndic(p numeric) returns varchar language sql as $$ select 'planted'::varchar $$");
    EXPECT_FALSE(Runs(planter, plant)) << "nobody but the owner creates objects in public";

    // a database whose owner opened public to everybody: the program's names still come first
    kvtest::Exec(*Admin, QStringLiteral("grant create on schema public to %1").arg(UserName(QStringLiteral("planter"))));
    // Until this commit the planter's session does not have the new right.
    Admin->Commit();
    // The statement refused above now has to succeed. It goes through Exec and the commit below,
    // so the function stays for the other sessions to meet.
    kvtest::Exec(*planter, plant);
    kvtest::Exec(*planter, QStringLiteral("create view public.dual as select 'P'::varchar(1) as dummy"));
    planter->Commit();
    kvtest::Exec(*Admin, QStringLiteral("insert into kv.dics (id, dic, name) values (424242, 1, 'Москва')"));
    Admin->Commit();
    TDbSession *victim = LogOn(QStringLiteral("planter")); // a fresh session: its search path is the program's
    for (TDbSession *s : {Admin.get(), victim}) {
        // Both names are written without a schema, so the search path decides which object
        // answers. The planted ones would give "planted" and "P", the program's own give the
        // dictionary name and "X".
        TDbQuery q(s, QStringLiteral("select ndic(424242), (select dummy from dual)"));
        q.Execute();
        EXPECT_EQ(q.FieldAsString(0), QStringLiteral("Москва"));
        EXPECT_EQ(q.FieldAsString(1), QStringLiteral("X"));
    }
    // Everything here was committed, so it is taken back step by step; otherwise the planted
    // objects and the right to create in public would outlast the test.
    kvtest::Exec(*Admin, QStringLiteral("drop function public.ndic(numeric)"));
    kvtest::Exec(*Admin, QStringLiteral("drop view public.dual"));
    kvtest::Exec(*Admin, QStringLiteral("delete from kv.dics where id = 424242"));
    kvtest::Exec(*Admin, QStringLiteral("revoke create on schema public from %1").arg(UserName(QStringLiteral("planter"))));
    Admin->Commit();
}

TEST_P(DbSecurity, SqliteTaskSqlReachesNoOtherFile)
{
    if (IsPg())
        GTEST_SKIP() << "the server's own rights apply on PostgreSQL";
    const QString dir = QFileInfo(Admin->LogonDatabase()).path();
    // The target lies beside the database, in a directory that exists, so a refusal cannot come
    // from a missing path.
    const QString stolen = QDir(dir).filePath(QStringLiteral("stolen.sqlite"));
    struct Case {
        QString Sql;
        QString File; // must not appear
    };
    // An empty File marks a statement that would write no file, where only the error is checked.
    const std::vector<Case> cases = {
        {QStringLiteral("attach database '%1' as stolen").arg(stolen), stolen},
        {QStringLiteral("vacuum into '%1'").arg(stolen), stolen},
        {QStringLiteral("vacuum kv into '%1'").arg(stolen), stolen},
        {QStringLiteral("select load_extension('/tmp/kv_no_such_ext')"), QString()},
        {QStringLiteral("detach database kv"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Sql.toStdString());
        const QString error = ErrorOf(Admin.get(), c.Sql);
        // the authorizer's refusal, in either of the engine's words
        EXPECT_TRUE(error.contains(QLatin1String("not authorized")) || error.contains(QLatin1String("authorization denied")))
            << error.toStdString();
        if (!c.File.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(c.File));
        }
    }
    EXPECT_TRUE(Runs(Admin.get(), QStringLiteral("vacuum"))) << "a plain vacuum writes no other file";
    // Reading kv.users also proves that the detach in the last case had no effect.
    EXPECT_GT(Count(QStringLiteral("select count(*) from kv.users")), 0) << "the kv schema stays attached";
}

TEST_P(DbSecurity, AForeignSqliteFileGetsNoKvFileAndKeepsItsJournal)
{
    if (IsPg())
        GTEST_SKIP() << "SQLite files only";
    const QString dir = QFileInfo(Admin->LogonDatabase()).path();
    const QString path = QDir(dir).filePath(QStringLiteral("foreign.db"));
    // The file is made with the SQLite library itself, so nothing of the program has touched it
    // before the log-on below.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "pragma journal_mode = delete; create table t (x); insert into t values (1);", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    TDbSession s;
    s.SetLogonDatabase(path);
    s.SetLogonUsername(QStringLiteral("anyone"));
    s.SetLogonPassword(QStringLiteral("x"));
    s.LogOn();
    EXPECT_FALSE(KvSchemaExists(s));
    TDbQuery q(&s, QStringLiteral("select count(*) from t"));
    q.Execute();
    EXPECT_EQ(q.FieldAsInteger(0), 1);
    // The session has to let go of the file before the checks, so that they see what it leaves
    // behind.
    s.LogOff();
    EXPECT_FALSE(QFileInfo::exists(TDbSession::SqliteKvFilePath(path)));
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_stmt *st = nullptr;
    // WAL mode is recorded in the database file, so a new connection would report it if the
    // session had switched the journal over.
    ASSERT_EQ(sqlite3_prepare_v2(db, "pragma journal_mode", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)), "delete");
    // The text compared above belongs to the statement and is gone after this call. The statement
    // also has to be finalized before the close, which otherwise fails and leaves the connection
    // open.
    sqlite3_finalize(st);
    sqlite3_close(db);

    // a refused log-on to a file of ours changes nothing either
    TDbSession wrong;
    wrong.SetLogonDatabase(Admin->LogonDatabase());
    wrong.SetLogonUsername(QStringLiteral("admin"));
    wrong.SetLogonPassword(QStringLiteral("wrong"));
    EXPECT_THROW(wrong.LogOn(), EDbError);
}

TEST_P(DbSecurity, ACommitAfterALostConnectionFails)
{
    if (!IsPg())
        GTEST_SKIP() << "a file connection is not lost";
    CreateUser(QStringLiteral("writer"), {QStringLiteral("KV_MODIFY_ROLE")});
    TDbSession *s = LogOn(QStringLiteral("writer"));
    kvtest::Exec(*s, QStringLiteral("insert into kv.list (ftype, name, tag_id) values (1, 'lost', 31337)"));
    // CountOn leaves the transaction open, so the insert is still pending when the connection is
    // cut.
    const qint64 pid = CountOn(s, QStringLiteral("select pg_backend_pid()"));
    kvtest::Exec(*Admin, QStringLiteral("select pg_terminate_backend(%1)").arg(pid));
    Admin->Commit();
    // Termination is only a signal and returns before the server process has ended, so the test
    // waits until the process is no longer listed.
    kvtest::WaitUntil([&] { return Count(QStringLiteral("select count(*) from pg_stat_activity where pid = %1").arg(pid)) == 0; });
    // the client learns of the loss at its next statement, or at the commit itself
    try {
        // Either outcome is fine here, hence the empty handler. What counts is that the commit
        // below throws, because returning normally would let the caller believe the insert was
        // saved.
        kvtest::Exec(*s, QStringLiteral("select 1"));
    } catch (const EDbError &) {
    }
    EXPECT_THROW(s->Commit(), EDbError);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from kv.list where tag_id = 31337")), 0);
}

TEST_P(DbSecurity, NoLogOnWithAnEmptyPassword)
{
    // a password that could not be unsealed reads as empty: libpq would then try ~/.pgpass or trust
    const QString pgpass = QDir(m_home.path()).filePath(QStringLiteral(".pgpass"));
    QFile f(pgpass);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The line matches every host, port, database and user and holds the real password, so a
    // log-on that reached libpq with no password would succeed and show up as a failure of this
    // test.
    f.write(QStringLiteral("*:*:*:*:%1\n").arg(qEnvironmentVariable("KV_TEST_PG_PASSWORD")).toUtf8());
    f.close();
    // On Unix libpq ignores a password file that others can read; without this the file would have
    // no effect and the test would prove nothing.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    qputenv("PGPASSFILE", pgpass.toUtf8());
    TDbSession s;
    s.SetLogonDatabase(Admin->LogonDatabase());
    // The user exists, so the empty password is the only thing wrong with this log-on.
    s.SetLogonUsername(IsPg() ? qEnvironmentVariable("KV_TEST_PG_USER") : QStringLiteral("admin"));
    s.SetLogonPassword(QString());
    try {
        s.LogOn();
        ADD_FAILURE() << "logged on without a password";
    } catch (const EDbError &e) {
        // Another code would mean the log-on failed for some other reason, such as an unreachable
        // server, and would not show that the empty password was refused.
        EXPECT_EQ(e.ErrorCode(), 1017);
    }
    // The environment belongs to the whole process, so later tests would otherwise keep using this
    // file. Both the normal path and the caught error pass through here.
    qunsetenv("PGPASSFILE");
    EXPECT_FALSE(s.Connected());
}

KV_DB_TEST_ENGINES(DbSecurity);

} // namespace
