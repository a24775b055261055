// The kv schema, log-on rules, package calls and scripts on both engines.
#include "DbFixture.h"

#include "platform/db/DbPackage.h"
#include "platform/db/DbPasswordCheck.h"
#include "platform/db/DbScript.h"
#include "platform/db/KvSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <csignal>
#include <sys/wait.h>

using namespace kv;

namespace kvtest {

// The rows built here form a chain, domain to folder to task with a script on the task, so that
// one delete at the top shows whether the schema removes dependants at every depth. The false
// InTransaction() after the second creation shows that creating the schema leaves no transaction
// open.
TEST_P(EngineDbTest, KvSchemaCreatedTwiceIsTheSameAndCascades)
{
    CreateKvSchema(*session);
    CreateKvSchema(*session); // again: changes nothing, raises nothing
    EXPECT_TRUE(KvSchemaExists(*session));
    EXPECT_FALSE(session->InTransaction());

    // The new id comes back through the variable ID, filled by the "returning id into" clause, so
    // one insert text serves both engines.
    TDbQuery ins(session.get(), QStringLiteral("insert into kv.list (fk_id, tag_id, name, ftype, sort_num) "
                                               "values (:FK_ID, :TAG_ID, :NAME, :FTYPE, 1) returning id into :ID"));
    for (const char *v : {"FK_ID", "TAG_ID", "FTYPE", "ID"})
        ins.DeclareVariable(QString::fromLatin1(v), otInteger);
    ins.DeclareVariable(QStringLiteral("NAME"), otString);
    // Adds one node and returns its id. The prepared query is reused, so each call sets every
    // input again and no value stays over from the row before. An empty QVariant as parent stores
    // null, which makes a root.
    auto add = [&](QVariant parent, int ftype) {
        ins.SetVariable(QStringLiteral("FK_ID"), parent);
        ins.SetVariable(QStringLiteral("TAG_ID"), 10000);
        ins.SetVariable(QStringLiteral("FTYPE"), ftype);
        ins.SetVariable(QStringLiteral("NAME"), QStringLiteral("node"));
        ins.Execute();
        return ins.GetVariableAsInteger(QStringLiteral("ID"));
    };
    // Each node takes the id returned for the one before it: the folder points to the domain, the
    // task to the folder. The order can't change, because fk_id must name a row that already
    // exists.
    const qint64 domain = add(QVariant(), 1);
    const qint64 folder = add(domain, 2);
    const qint64 task = add(folder, 3);
    TDbQuery script(session.get(), QStringLiteral("insert into kv.script (list_id, script, date_history) values (:ID, :S, :D)"));
    script.DeclareVariable(QStringLiteral("ID"), otInteger);
    script.DeclareVariable(QStringLiteral("S"), otBLOB);
    script.DeclareVariable(QStringLiteral("D"), otDate);
    script.SetVariable(QStringLiteral("ID"), task);
    script.SetVariable(QStringLiteral("S"), QByteArray("text"));
    // For a date variable the number 0 stands for "no date" and has to arrive as null, not as a
    // day at the start of some calendar; the count below finds this one row by its null.
    script.SetVariable(QStringLiteral("D"), 0);
    script.Execute();
    EXPECT_EQ(Value(QStringLiteral("select count(*) from kv.script where date_history is null")).toLongLong(), 1);

    Exec(QStringLiteral("insert into kv.file_header (file_name, file_size, block_size, compress_type, compress_size, version) "
                        "values ('a.exe', 3, 500000, 0, 3, '1.0.0.1')"));
    // Takes the id from the header just inserted, so with one header it makes exactly one item.
    // Deleting the header then has to bring the item count from 1 to 0.
    Exec(QStringLiteral("insert into kv.file_items (file_header_id, item, item_num) "
                        "select id, null, 0 from kv.file_header"));
    Exec(QStringLiteral("delete from kv.file_header"));
    EXPECT_EQ(Value(QStringLiteral("select count(*) from kv.file_items")).toLongLong(), 0);

    // Only the root is named. Its removal has to reach the folder, then the task, then the task's
    // script, so both counts fall to 0 only if the cascade works through all levels.
    TDbQuery del(session.get(), QStringLiteral("delete from kv.list where id = :ID"));
    del.DeclareVariable(QStringLiteral("ID"), otInteger);
    del.SetVariable(QStringLiteral("ID"), domain);
    del.Execute();
    EXPECT_EQ(Value(QStringLiteral("select count(*) from kv.list")).toLongLong(), 0);
    EXPECT_EQ(Value(QStringLiteral("select count(*) from kv.script")).toLongLong(), 0);

    const QString storage = QStringLiteral("insert into kv.storage (domain_tag_id, tag_id, obj_key, user_name, data) "
                                           "values (1, 2, 'grid', 'U', null)");
    Exec(storage);
    try {
        // The same text a second time repeats the key. ADD_FAILURE is reached only if nothing was
        // raised; otherwise both engines must report the duplicate with the same code, 1.
        Exec(storage);
        ADD_FAILURE() << "kv.storage accepted a duplicate key";
    } catch (const EDbError &e) {
        EXPECT_EQ(e.ErrorCode(), 1) << e.what();
    }
    session->Rollback();
}

// The same functions are reached in three ways: by bare name in a query, by name with the schema,
// and through TDbPackage. All must work on both engines, which includes selecting from dual.
TEST_P(EngineDbTest, SchemaFunctionsAndPackageCalls)
{
    CreateKvSchema(*session);
    Exec(QStringLiteral("insert into kv.cons (id, grp_id, name) values (7, 12, 'Seven')"));
    Exec(QStringLiteral("insert into kv.dics (id, dic, name) values (5, 1, 'Five')"));
    // ncon takes the id first and the group second: (7, 12) matches the row inserted above, while
    // (7, 13) matches none and must give null, not an error.
    TDbQuery q(session.get(), QStringLiteral("select ncon(7, 12) as c, ndic(5) as d, ncon(7, 13) as none, "
                                             "kv.pkg_utl.admin_users as a, kv.pkg_utl.enabled_role('kv_admin_role') as r, "
                                             "kv.pkg_utl.enabled_role('no_such_role') as n from dual"));
    q.Execute();
    EXPECT_EQ(q.FieldAsString(QStringLiteral("C")), QStringLiteral("Seven"));
    EXPECT_EQ(q.FieldAsString(QStringLiteral("D")), QStringLiteral("Five"));
    EXPECT_TRUE(q.FieldIsNull(QStringLiteral("NONE")));
    EXPECT_EQ(q.FieldAsInteger(QStringLiteral("A")), 1); // the creator (SQLite) / the superuser (PostgreSQL)
    EXPECT_EQ(q.FieldAsInteger(QStringLiteral("R")), 1);
    EXPECT_EQ(q.FieldAsInteger(QStringLiteral("N")), 0);
    // task texts name the functions with their schema, as the PostgreSQL schema holds them
    TDbQuery k(session.get(), QStringLiteral("select kv.ncon(7, 12) as c, kv.ndic (5) as d, 'kv.ndic(5)' as t from dual"));
    k.Execute();
    EXPECT_EQ(k.FieldAsString(QStringLiteral("C")), QStringLiteral("Seven"));
    EXPECT_EQ(k.FieldAsString(QStringLiteral("D")), QStringLiteral("Five"));
    EXPECT_EQ(k.FieldAsString(QStringLiteral("T")), QStringLiteral("kv.ndic(5)"));

    // Ends the transaction opened by the inserts and queries above. Without this the
    // InTransaction() check after the package calls would see the old transaction and say nothing
    // about the calls.
    session->Commit();
    TDbPackage pkg(session.get(), QStringLiteral("kv.pkg_utl"));
    EXPECT_EQ(pkg.CallIntegerFunction(QStringLiteral("admin_users")), 1);
    EXPECT_EQ(pkg.CallIntegerFunction(QStringLiteral("modify_users")), 1);
    // The role name is in capitals here and in small letters in the query above; both spellings
    // have to be accepted.
    EXPECT_EQ(pkg.CallIntegerFunction(QStringLiteral("enabled_role"), {QStringLiteral("KV_MODIFY_ROLE")}), 1);
    EXPECT_THROW(pkg.CallIntegerFunction(QStringLiteral("no_such_function")), EDbError);
    // A function name that carries a second statement must raise an error and run none of it; the
    // schema check on the next line confirms that nothing was dropped.
    EXPECT_THROW(pkg.CallIntegerFunction(QStringLiteral("x; drop table kv.list")), EDbError);
    EXPECT_TRUE(KvSchemaExists(*session));
    EXPECT_FALSE(session->InTransaction()); // reading functions leave no transaction behind
    if (IsPg()) {
        // a writing function joins the session's transaction like a statement
        Exec(QStringLiteral("create function kv.pkg_test_put(p_name varchar) returns integer language sql as "
                            "$$ insert into kv.cons (grp_id, name) values (99, p_name) returning 1 $$"));
        // On PostgreSQL a package function is a plain function whose name joins package and
        // function with an underscore: "kv.pkg_test" and "put" call kv.pkg_test_put, created just
        // above.
        TDbPackage test(session.get(), QStringLiteral("kv.pkg_test"));
        EXPECT_EQ(test.CallIntegerFunction(QStringLiteral("put"), {QStringLiteral("x")}), 1);
        EXPECT_TRUE(session->InTransaction());
        // If the call had committed by itself, the row of group 99 would survive this rollback;
        // the count of 0 shows that it belonged to the session's transaction.
        session->Rollback();
        EXPECT_EQ(Value(QStringLiteral("select count(*) from kv.cons where grp_id = 99")).toLongLong(), 0);
    }
    session->Rollback();
}

// Four lines give three statements: the semicolon inside 'x;y' doesn't split the second one, and
// the last line, a comment only, is not counted although it ends in a semicolon.
TEST_P(EngineDbTest, ScriptRunsEveryStatementAndReportsTheFailedOnes)
{
    TDbScript script(session.get());
    script.SetLines(QStringLiteral("create table s (a integer);\n"
                                   "insert into s values ('x;y' || nosuch);\n"
                                   "insert into s values (3);\n"
                                   "-- the end;\n"));
    QStringList errors;
    // Each failure adds two entries, the statement and its message, so the size of 2 checked below
    // means one failed statement. The handler must be set before Execute(), which calls it.
    script.OnError = [&](const QString &statement, const QString &message) { errors << statement << message; };
    EXPECT_EQ(script.Statements().size(), 3);
    // The result is the number of failed statements, not of those run: the second fails on the
    // unknown column nosuch, the first and third succeed.
    EXPECT_EQ(script.Execute(), 1);
    // ASSERT rather than EXPECT, since the next lines index the list and must not run on a shorter
    // one.
    ASSERT_EQ(errors.size(), 2);
    // The statement is reported without its closing semicolon but with the one inside the literal.
    EXPECT_EQ(errors[0], QStringLiteral("insert into s values ('x;y' || nosuch)"));
    EXPECT_FALSE(errors[1].isEmpty());
    // One row proves two things: the failure did not undo the table made before it, and the script
    // went on to the insert after it.
    EXPECT_EQ(Value(QStringLiteral("select count(*) from s")).toLongLong(), 1);
    session->Commit();
}

// A changed password is proved by logging on again: the old one must be refused and the new one
// accepted. The PostgreSQL branch does this with a role it creates and drops, the SQLite branch
// with the fixture's own user.
TEST_P(EngineDbTest, SetPasswordChangesTheLogOnPassword)
{
    if (IsPg()) {
        // a role of its own: the cluster's superuser keeps its password
        const QString role = pgName + QStringLiteral("_u");
        Exec(QStringLiteral("create role %1 login password 'first'").arg(role));
        auto s = std::make_unique<TDbSession>();
        s->SetLogonDatabase(database);
        s->SetLogonUsername(role.toUpper()); // user names are case-insensitive
        s->SetLogonPassword(QStringLiteral("first"));
        s->LogOn();
        s->SetPassword(QStringLiteral("second"));
        s->LogOff();
        s->SetLogonPassword(QStringLiteral("first"));
        // The failed attempt is made on the same session object, which must stay usable: the next
        // log-on through it has to succeed.
        EXPECT_THROW(s->LogOn(), EDbError);
        s->SetLogonPassword(QStringLiteral("second"));
        EXPECT_NO_THROW(s->LogOn());
        // quotes, backslashes, blanks and '=' stay one value of the connection string
        const QString quoting = QStringLiteral("it's \\ a 'x'=y\\");
        s->SetPassword(quoting);
        s->LogOff();
        // "it" is what would remain of the password if its first quote ended the value. Refusing
        // it shows that the password was not cut short there.
        s->SetLogonPassword(QStringLiteral("it"));
        EXPECT_THROW(s->LogOn(), EDbError);
        s->SetLogonPassword(quoting);
        EXPECT_NO_THROW(s->LogOn());
        s.reset();
        // PostgreSQL refuses to drop a role that still owns objects or holds privileges, so these
        // go first.
        Exec(QStringLiteral("drop owned by %1").arg(role));
        Exec(QStringLiteral("drop role %1").arg(role));
        return;
    }
    session->SetPassword(QStringLiteral("new one"));
    EXPECT_FALSE(session->InTransaction());
    // Keeps the fixture's password in step with the stored one for the new session opened next.
    password = QStringLiteral("new one");
    EXPECT_NO_THROW(NewSession());
}


// ---- SQLite files: created on first log-on, users checked ---------------------------------------

TEST(SqliteLogon, NewFileGetsTheSchemaAndItsCreatorAdministers)
{
    // The first log-on to a path that doesn't exist creates the files and the schema and makes the
    // user given at that log-on the administrator, with no separate setup step.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("app.db"));
    TDbSession s;
    s.SetLogonDatabase(QStringLiteral("sqlite:") + path);
    s.SetLogonUsername(QStringLiteral("Owner"));
    s.SetLogonPassword(QStringLiteral("Owner-Secret"));
    // The session stays open until the test ends. SQLite deletes the -wal files when the last
    // connection to a database closes, and the permission check below needs them to exist.
    s.LogOn();
    EXPECT_TRUE(QFileInfo::exists(path));
    // The kv schema lives in a second file beside the first, with "kv" put before the extension:
    // app.db gives app.kv.db.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("app.kv.db"))));
    // another local user may not copy the files (the password key and hashes), whatever the umask
    for (const char *name : {"app.db", "app.kv.db", "app.db-wal", "app.kv.db-wal"})
        EXPECT_EQ(QFile::permissions(dir.filePath(QLatin1String(name))) & 0x0077, QFileDevice::Permissions()) << name;
    EXPECT_TRUE(KvSchemaExists(s));
    // The journal mode belongs to each database file, so the main one and the one attached as kv
    // are asked separately.
    for (const char *pragma : {"pragma journal_mode", "pragma kv.journal_mode"}) {
        TDbQuery wal(&s, QString::fromLatin1(pragma));
        wal.Execute();
        EXPECT_EQ(wal.FieldAsString(0), QStringLiteral("wal")) << pragma;
    }
    // SQLite leaves foreign keys off unless a connection turns them on; without this setting the
    // schema's cascading deletes would silently do nothing.
    TDbQuery fk(&s, QStringLiteral("pragma foreign_keys"));
    fk.Execute();
    EXPECT_EQ(fk.FieldAsInteger(0), 1);
    // The name given as "Owner" is stored in capitals, which lets later log-ons match it in
    // whatever case it is typed.
    TDbQuery q(&s, QStringLiteral("select name, password_hash from kv.users"));
    q.Execute();
    EXPECT_EQ(q.FieldAsString(0), QStringLiteral("OWNER"));
    EXPECT_FALSE(q.FieldAsString(1).contains(QLatin1String("Owner-Secret"))); // a salted hash, not the password
    EXPECT_EQ(TDbPackage(&s, QStringLiteral("kv.pkg_utl")).CallIntegerFunction(QStringLiteral("admin_users")), 1);
}

TEST(SqliteLogon, WrongPasswordOrUnknownUserIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("app.sqlite"));
    {
        TDbSession s;
        s.SetLogonDatabase(path);
        s.SetLogonUsername(QStringLiteral("owner"));
        s.SetLogonPassword(QStringLiteral("right"));
        s.LogOn();
        // a second user without roles
        TDbQuery q(&s, QStringLiteral("insert into kv.users (name, password_hash) select 'OTHER', password_hash from kv.users"));
        // OTHER receives a copy of the owner's hash, so the password "right" is valid for both
        // names; the last case below relies on it.
        q.Execute();
        // Without the commit the new user would vanish with this session, and the sessions below
        // would not find it.
        s.Commit();
    }
    struct Case {
        const char *user;
        const char *password;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"owner", "right", true}, {"OWNER", "right", true}, {"owner", "wrong", false},
        {"owner", "", false},     {"nobody", "right", false}, {"other", "right", true},
    };
    for (const Case &c : cases) {
        TDbSession s;
        s.SetLogonDatabase(path);
        s.SetLogonUsername(QString::fromLatin1(c.user));
        s.SetLogonPassword(QString::fromLatin1(c.password));
        if (c.accepted) {
            EXPECT_NO_THROW(s.LogOn()) << c.user << "/" << c.password;
        } else {
            try {
                s.LogOn();
                ADD_FAILURE() << "accepted " << c.user << "/" << c.password;
            } catch (const EDbError &e) {
                // An unknown user and a wrong password give the same code and the same text, so
                // the reply doesn't tell which of the two was wrong.
                EXPECT_EQ(e.ErrorCode(), 1017);
                // the user reads it in the log-on's message box and on the session's tab
                EXPECT_EQ(e.Message(), QStringLiteral("Неверное имя пользователя или пароль: вход отклонён"));
            }
            EXPECT_FALSE(s.Connected());
        }
    }
    // A valid password alone grants nothing: this user logs on, yet both role functions return 0,
    // where the file's creator gets 1 from admin_users.
    TDbSession other;
    other.SetLogonDatabase(path);
    other.SetLogonUsername(QStringLiteral("other"));
    other.SetLogonPassword(QStringLiteral("right"));
    other.LogOn();
    TDbPackage pkg(&other, QStringLiteral("kv.pkg_utl"));
    EXPECT_EQ(pkg.CallIntegerFunction(QStringLiteral("admin_users")), 0);
    EXPECT_EQ(pkg.CallIntegerFunction(QStringLiteral("modify_users")), 0);
}

// The password check a start makes early (beside the main window's build) decides a log-on only for the
// target, stored hash and password it was made with; in every other case the log-on checks itself.
TEST(SqliteLogon, AnEarlyPasswordCheckDecidesOnlyItsOwnLogon)
{
    QTemporaryDir dir;
    // The password given at the log-on that creates the file becomes its owner's password. The
    // session ends with the lambda, so no connection to the file stays open.
    auto makeFile = [&dir](const char *name, const QString &password) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        TDbSession s;
        s.SetLogonDatabase(path);
        s.SetLogonUsername(QStringLiteral("owner"));
        s.SetLogonPassword(password);
        s.LogOn();
        return path;
    };
    const QString first = makeFile("first.sqlite", QStringLiteral("right"));
    const QString second = makeFile("second.sqlite", QStringLiteral("theirs"));
    // The early check is made for earlyFile with earlyPassword, while the log-on under test goes
    // to the first file every time, with logonPassword.
    struct Case {
        const char *name;
        QString earlyFile;
        const char *earlyPassword;
        const char *changedTo; // the stored password changed after the early check started
        const char *logonPassword;
        bool accepted;
    };
    // the case with another file's check comes last: that check waits for a log-on to its own file
    const std::vector<Case> cases = {
        {"same password", first, "right", nullptr, "right", true},
        {"another password given at the log-on", first, "right", nullptr, "wrong", false},
        {"a wrong early password, the right one at the log-on", first, "wrong", nullptr, "right", true},
        {"the stored hash changed since: the old password", first, "right", "new", "right", false},
        {"the stored hash changed since: the new password", first, "new", "newer", "newer", true},
        {"no early password", first, "", nullptr, "newer", true},
        {"another file's accepted password", second, "theirs", nullptr, "theirs", false},
    };
    // The cases share one file, so their order matters. Its password is "right" up to the fourth
    // case, which changes it to "new"; the fifth logs its admin on with "new" and changes it to
    // "newer", which the sixth then uses.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // another session changes the password (it logged on before the check started)
        TDbSession admin;
        if (c.changedTo) {
            admin.SetLogonDatabase(first);
            admin.SetLogonUsername(QStringLiteral("owner"));
            admin.SetLogonPassword(QString::fromLatin1(c.earlyPassword));
            // Has to come before the check starts: a later log-on by this session to the same file
            // could take the verdict meant for the session under test.
            admin.LogOn();
        }
        const TLogonTarget early = TLogonTarget::Of(c.earlyFile, QStringLiteral("owner"));
        StartSqlitePasswordCheck(TLogonSecret::For(QString::fromLatin1(c.earlyPassword), early), early);
        // The check was started against the old hash, so its verdict may still say yes to the old
        // password. The log-on must notice that the stored hash is now another one and not use
        // that verdict.
        if (c.changedTo)
            admin.SetPassword(QString::fromLatin1(c.changedTo));
        TDbSession s;
        s.SetLogonDatabase(first);
        s.SetLogonUsername(QStringLiteral("OWNER"));
        s.SetLogonPassword(QString::fromLatin1(c.logonPassword));
        if (c.accepted) {
            EXPECT_NO_THROW(s.LogOn());
            EXPECT_TRUE(s.Connected());
        } else {
            try {
                s.LogOn();
                ADD_FAILURE() << "accepted " << c.logonPassword;
            } catch (const EDbError &e) {
                EXPECT_EQ(e.ErrorCode(), 1017);
            }
            EXPECT_FALSE(s.Connected());
        }
    }
    // the other file's check still waits for its own log-on: taken, so that the next check may start
    TDbSession theirs;
    theirs.SetLogonDatabase(second);
    theirs.SetLogonUsername(QStringLiteral("owner"));
    theirs.SetLogonPassword(QStringLiteral("theirs"));
    EXPECT_NO_THROW(theirs.LogOn());
}

namespace {

// The processes this one started and has not waited for, as the kernel lists them thread by thread.
QSet<int> ChildProcesses()
{
    QSet<int> pids;
    // The kernel lists children under the thread that started them, so all threads are visited;
    // reading one alone could miss a process started from another.
    for (const QFileInfo &task : QDir(QStringLiteral("/proc/self/task")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(task.filePath() + QStringLiteral("/children"));
        // A thread may end between the listing and the open, in which case its file is skipped.
        // The list ends in a blank, so "12 34 " splits into 12, 34 and an empty piece, which
        // converts to 0 and is dropped.
        if (children.open(QIODevice::ReadOnly))
            for (const QByteArray &pid : children.readAll().split(' '))
                if (const int n = pid.trimmed().toInt(); n > 0)
                    pids.insert(n);
    }
    return pids;
}

// /proc/self/task holds one directory per thread of this process, so their number is the thread
// count.
int ThreadCount() { return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

} // namespace

// The early check works out its hash in a process of its own, not on a thread of the program's (whose 64 MB would
// hold the program's address space while they are mapped); the log-on takes its verdict and leaves no process
// behind. A copy that ends without a verdict leaves the log-on to check the password itself.
TEST(SqliteLogon, AnEarlyPasswordCheckRunsInAProcessOfItsOwn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("early.sqlite"));
    {
        TDbSession s;
        s.SetLogonDatabase(path);
        s.SetLogonUsername(QStringLiteral("owner"));
        s.SetLogonPassword(QStringLiteral("right"));
        s.LogOn();
    }
    struct Case {
        const char *name;
        bool copyKilled;
        const char *logonPassword;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"the copy's verdict: accepted", false, "right", true},
        {"the copy's verdict for another password", false, "wrong", false},
        {"the copy ended without a verdict: the right password", true, "right", true},
        {"the copy ended without a verdict: a wrong password", true, "wrong", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TLogonTarget target = TLogonTarget::Of(path, QStringLiteral("owner"));
        // Both values are taken just before the start, so that whatever differs afterwards comes
        // from the check: one more child and no more threads.
        const QSet<int> before = ChildProcesses();
        const int threads = ThreadCount();
        StartSqlitePasswordCheck(TLogonSecret::For(QStringLiteral("right"), target), target);
        EXPECT_EQ(ThreadCount(), threads);
        const QSet<int> started = ChildProcesses() - before;
        // Must stop the test on failure, as the next line reads the first element and an empty set
        // has none.
        ASSERT_EQ(started.size(), 1);
        const int copy = *started.begin();
        if (c.copyKilled)
            ::kill(copy, SIGKILL);
        TDbSession s;
        s.SetLogonDatabase(path);
        s.SetLogonUsername(QStringLiteral("owner"));
        s.SetLogonPassword(QString::fromLatin1(c.logonPassword));
        if (c.accepted) {
            EXPECT_NO_THROW(s.LogOn());
        } else {
            EXPECT_THROW(s.LogOn(), EDbError);
        }
        EXPECT_EQ(s.Connected(), c.accepted);
        // waited for: neither running nor left as a zombie
        EXPECT_FALSE(ChildProcesses().contains(copy));
        // waitpid gives -1 when there is no such child left. A 0 would mean it still runs, and its
        // pid would mean it was a zombie until this call.
        EXPECT_EQ(::waitpid(copy, nullptr, WNOHANG), -1);
    }
}

TEST(SqliteLogon, EngineFromTheDatabaseText)
{
    struct Case {
        const char *db;
        TDbEngine engine;
    };
    const std::vector<Case> cases = {
        {"/data/app.sqlite", TDbEngine::SQLite}, {"C.DB", TDbEngine::SQLite}, {"sqlite:/tmp/x", TDbEngine::SQLite},
        {"postgresql://host/db", TDbEngine::PostgreSQL}, {"postgresql://host:5433/db", TDbEngine::PostgreSQL},
        {"ORCL", TDbEngine::None}, {"", TDbEngine::None},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TDbSession::EngineOf(QString::fromLatin1(c.db)), c.engine) << c.db;
    // "kv" goes before the last extension, or to the end when there is none, and the "sqlite:"
    // prefix is not part of the path.
    EXPECT_EQ(TDbSession::SqliteKvFilePath(QStringLiteral("/d/app.sqlite")), QStringLiteral("/d/app.kv.sqlite"));
    EXPECT_EQ(TDbSession::SqliteKvFilePath(QStringLiteral("sqlite:/d/app")), QStringLiteral("/d/app.kv"));
    TDbSession s;
    s.SetLogonDatabase(QStringLiteral("ORCL"));
    // With no engine for the text, the log-on must raise an error and leave the session
    // unconnected.
    EXPECT_THROW(s.LogOn(), EDbError);
    EXPECT_FALSE(s.Connected());
}

} // namespace kvtest
