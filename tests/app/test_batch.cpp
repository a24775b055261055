// The batch mode run as a program from a shell: export, import into a fresh database, scripts and
// argument errors, on SQLite and PostgreSQL.
#include "app/Batch.h"
#include "foundation/TaskScripts.h"
#include "foundation/TaskTree.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/db/KvSchema.h"
#include "taskmodel/Domain.h"
#include "taskmodel/Task.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>
#include <sodium.h>

namespace {

// Runs the program as a child process and judges it by its exit code, its messages, the files it
// leaves and the rows found in the databases afterwards. The fixture gives a test a source and a
// destination database on the engine of its parameter, and a temporary directory for the files.
// The usual path is to fill the source, export from it, import into the destination and compare or
// count rows there. Test and child meet only through the disk and the database, so rows must be
// committed and files closed before a child starts. The BatchArguments tests at the end call the
// argument functions without a database.
struct Outcome {
    int Code;
    QString Err;
};

// Starts the program in dir, waits up to two minutes and returns the exit code with the text of
// standard error. Relative names in args, such as "save_name:t.tkvn", therefore resolve in dir.
// Standard output is not returned, which is why the help test starts its own process.
Outcome Kolvaren(const QStringList &args, const QString &dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With both display variables gone the child cannot reach the desktop of whoever runs the
    // tests, so a step has to finish without a window.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir); // the sealing key of this run stays here
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KV_KOLVAREN_EXE), args);
    p.waitForFinished(120000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
}

// Runs one statement on the caller's session and does not commit; callers that insert or update
// rows commit themselves.
void Exec(kv::TDbSession &s, const QString &sql)
{
    kv::TDbQuery q(&s, sql);
    q.Execute();
}

QString PgUrl(const QString &db)
{
    return QStringLiteral("postgresql://%1:%2/%3")
        .arg(qEnvironmentVariable("KV_TEST_PG_HOST", QStringLiteral("127.0.0.1")), qEnvironmentVariable("KV_TEST_PG_PORT"), db);
}

// Holds the two databases, the log-on data and the list of server objects to remove. The parameter
// is the engine name: "pg" selects PostgreSQL, any other value takes the SQLite path. GoogleTest
// builds a new fixture for each test, so tests share neither files nor databases.
class BatchTest : public ::testing::TestWithParam<std::string> {
protected:
    bool IsPg() const { return GetParam() == "pg"; }

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its directory.
        ASSERT_TRUE(Dir.isValid());
        if (IsPg()) {
            // The port decides whether a server is available. Skipping here happens before
            // anything is created, so Dbs is still empty and TearDown returns at once.
            if (qEnvironmentVariableIsEmpty("KV_TEST_PG_PORT"))
                GTEST_SKIP() << "KV_TEST_PG_* not set";
            User = qEnvironmentVariable("KV_TEST_PG_USER");
            Pass = qEnvironmentVariable("KV_TEST_PG_PASSWORD");
            // Id128 is 32 hexadecimal digits without braces or hyphens. Ten of them make names
            // such as "kvb_src_0a1b2c3d4e", which need no quoting in SQL and keep concurrent runs
            // on one server apart.
            const QString suffix = QUuid::createUuid().toString(QUuid::Id128).left(10);
            Suffix = suffix;
            auto admin = Logon(PgUrl(qEnvironmentVariable("KV_TEST_PG_DB")));
            // The order matters: index 0 becomes the source and index 1 the destination below. A
            // name enters Dbs after its database was created, so TearDown drops just what this
            // test made.
            for (const QString &n : {QStringLiteral("kvb_src_") + suffix, QStringLiteral("kvb_dst_") + suffix}) {
                Exec(*admin, QStringLiteral("create database %1").arg(n));
                Dbs << n;
            }
            SrcDb = PgUrl(Dbs[0]);
            DstDb = PgUrl(Dbs[1]);
            // A new PostgreSQL database is empty, so the schema is created explicitly here; on
            // SQLite the first log-on does that.
            for (const QString &db : {SrcDb, DstDb}) {
                auto s = Logon(db);
                kv::CreateKvSchema(*s);
            }
        } else {
            User = QStringLiteral("admin");
            Pass = QStringLiteral("secret");
            SrcDb = Dir.filePath(QStringLiteral("src.sqlite"));
            DstDb = Dir.filePath(QStringLiteral("dst.sqlite"));
            // The returned sessions are dropped at once. The log-ons are made for their effect on
            // the new files, which are then free for the child processes.
            Logon(SrcDb);
            Logon(DstDb); // new files: the schema, and the creator as administrator
        }
    }
    // Removes what SetUp and AddUser created on the server. SQLite has nothing in Dbs, and its
    // files disappear with Dir.
    void TearDown() override
    {
        if (Dbs.isEmpty())
            return;
        // The connection goes to the database given by the environment, because PostgreSQL does
        // not drop the database a session is connected to.
        auto admin = Logon(PgUrl(qEnvironmentVariable("KV_TEST_PG_DB")));
        // "with (force)" ends sessions still open on the database, which would otherwise block the
        // drop. The databases go before the roles, since PostgreSQL refuses to drop a role while
        // privileges in some database still refer to it.
        for (const QString &n : Dbs)
            Exec(*admin, QStringLiteral("drop database if exists %1 with (force)").arg(n));
        for (const QString &r : Roles)
            Exec(*admin, QStringLiteral("drop role if exists %1").arg(r));
    }

    // A second user of the database with the password "pw" and the program's roles given
    // ("KV_ADMIN_ROLE", "KV_MODIFY_ROLE"); PostgreSQL: a login role of the cluster. Returns its name.
    QString AddUser(const QString &db, const QString &base, const QStringList &roles)
    {
        auto s = Logon(db);
        if (IsPg()) {
            // PostgreSQL folds unquoted names to lower case, so the returned name has to be lower
            // case to equal the stored one; a later test compares it with pg_roles as text. Base
            // "editor" and suffix "0a1b2c3d4e" give "kvb_editor_0a1b2c3d4e".
            const QString name = QStringLiteral("kvb_%1_%2").arg(base, Suffix).toLower();
            // Roles belong to the whole server, not to one database, so a second call with the
            // same base must not create the role again. The grants below run in either case.
            if (!Roles.contains(name)) {
                Exec(*s, QStringLiteral("create role %1 login password 'pw'").arg(name));
                Exec(*s, QStringLiteral("grant kv_user_role to %1").arg(name)); // a user of the program
                Roles << name;
            }
            for (const QString &r : roles)
                Exec(*s, QStringLiteral("grant %1 to %2").arg(r.toLower(), name));
            return name;
        }
        // On SQLite the user is a row whose name is stored in upper case. The same spelling is
        // returned, so it can be used both for the log-on and in queries on kv.user_roles.
        const QString name = base.toUpper();
        char hash[crypto_pwhash_STRBYTES];
        // sodium_init returns 1 when the library is already initialised, which happens from the
        // second call in a process on; only a negative result is a failure.
        EXPECT_GE(sodium_init(), 0);
        // The length 2 counts "pw" without its terminating NUL. The result is a printable string
        // that carries its own salt and cost settings, so it fits into one text column. The
        // minimum limits keep the hashing quick.
        EXPECT_EQ(crypto_pwhash_str(hash, "pw", 2, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN), 0);
        Exec(*s, QStringLiteral("insert into kv.users (name, password_hash) values ('%1', '%2')")
                     .arg(name, QString::fromLatin1(hash)));
        for (const QString &r : roles)
            Exec(*s, QStringLiteral("insert into kv.user_roles (user_name, role_name) values ('%1', '%2')").arg(name, r));
        // The child process logs on through its own connection and would not see uncommitted rows.
        s->Commit();
        return name;
    }
    // Log-on arguments for a user made by AddUser, whose password is fixed to "pw" there. The
    // order user, pass, host is part of the contract: another order is refused with exit code 2.
    static QStringList As(const QString &user, const QString &db)
    {
        return {QStringLiteral("user:") + user, QStringLiteral("pass:pw"), QStringLiteral("host:") + db};
    }
    // Returns the first column of the first row, so the query should be one that yields a row,
    // such as count(*). The new session sees committed work only, which makes the result proof of
    // what a child really stored.
    qint64 CountIn(const QString &db, const QString &sql)
    {
        auto s = Logon(db);
        kv::TDbQuery q(s.get(), sql);
        q.Execute();
        return q.FieldAsInteger(0);
    }
    // Writes the bytes into the test's directory, replacing a file of that name, and returns the
    // full path. The file is closed when f goes out of scope, so the content is on disk before the
    // caller starts a child.
    QString WriteFile(const QString &name, const QByteArray &bytes)
    {
        QFile f(Dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    // Opens a new session as the fixture's own user, who is the administrator on SQLite. The
    // caller owns it, and it lasts as long as the returned pointer.
    std::unique_ptr<kv::TDbSession> Logon(const QString &db)
    {
        auto s = std::make_unique<kv::TDbSession>();
        s->SetLogonUsername(User);
        s->SetLogonPassword(Pass);
        s->SetLogonDatabase(db);
        s->LogOn();
        return s;
    }
    // The counterpart of As for the fixture's own user; tests append their step arguments to this
    // list with <<.
    QStringList Base(const QString &db) const
    {
        return {QStringLiteral("user:") + User, QStringLiteral("pass:") + Pass, QStringLiteral("host:") + db};
    }

    // Rows keyed by tag numbers, so that two databases with other ids compare.
    QStringList Snapshot(const QString &db)
    {
        auto s = Logon(db);
        QStringList out;
        // The join on the same table replaces the parent's id by its tag, which is null for a
        // root. The row's own id comes last and serves only to load its text. Sorting by type and
        // tag gives both databases the same order whatever ids they assigned.
        kv::TDbQuery q(s.get(), QStringLiteral(
            "select l.ftype, l.name, l.tag_id, l.sort_num, l.icon_index, l.hide, p.tag_id, l.id from kv.list l "
            "left join kv.list p on p.id = l.fk_id order by l.ftype, l.tag_id"));
        q.Execute();
        for (; !q.Eof(); q.Next()) {
            QStringList row;
            // Seven of the eight columns go into the line. Column 7 is the id, which differs
            // between databases; the text loaded through it is added instead.
            for (int i = 0; i < 7; ++i)
                row << q.FieldAsString(i);
            row << kv::LoadTaskScript(q.FieldAsString(7), s.get());
            out << QStringLiteral("list|") + row.join(QLatin1Char('|'));
        }
        // The rows above show just the texts reachable from the tree. The total also reveals a
        // text left behind or stored twice by a repeated import.
        kv::TDbQuery h(s.get(), QStringLiteral("select count(*) from kv.script"));
        h.Execute();
        out << QStringLiteral("scripts|") + h.FieldAsString(0);
        // Rights refer to tags, not to ids, so they compare directly between databases.
        kv::TDbQuery r(s.get(), QStringLiteral("select tag_id, name, ptype, domain_tag_id from kv.privilege "
                                               "order by tag_id, name, ptype"));
        r.Execute();
        for (; !r.Eof(); r.Next())
            out << QStringLiteral("right|%1|%2|%3|%4").arg(r.FieldAsString(0), r.FieldAsString(1), r.FieldAsString(2),
                                                          r.FieldAsString(3));
        return out;
    }

    // A domain with a folder, two tasks and rights; returns the domain's id.
    QString Fill()
    {
        auto s = Logon(SrcDb);
        // Parents come first because their ids are passed to the children. The types are 1 for a
        // domain, 2 for a folder and 3 for a task. This makes four rows in kv.list, a number later
        // tests count on. The slash in the name is there for the export, which has to turn it into
        // a usable file name.
        const QString dom = kv::InsertTreeNode(QStringLiteral("Область/продажи"), 1, QString(), s.get(), 10001, 0, false);
        const QString folder = kv::InsertTreeNode(QStringLiteral("Отчёты"), 2, dom, s.get(), 1, 10001, false);
        const QString t1 = kv::InsertTreeNode(QStringLiteral("Остатки"), 3, folder, s.get(), 2, 10001, false);
        // This task hangs directly under the domain while the first lies in the folder, so an
        // import has to restore both depths.
        const QString t2 = kv::InsertTreeNode(QStringLiteral("Заказы"), 3, dom, s.get(), 3, 10001, false);
        kv::TDomain domain;
        domain.Options()->SetCaptionSQLText(QStringLiteral("select 'Продажи' as name, '2' as version"));
        kv::SaveTaskScript(dom, domain.SaveToText(false), false, s.get());
        // The folder's text is plain words, unlike the saved models of the domain and the tasks,
        // so an import must carry it unchanged.
        kv::SaveTaskScript(folder, QStringLiteral("папка"), false, s.get());
        for (const QString &t : {t1, t2}) {
            kv::TTask task;
            task.Options()->SetVersion(7);
            kv::SaveTaskScript(t, task.SaveToText(false), false, s.get());
        }
        // One task gets a hidden flag and an icon of its own, so an import that lost these columns
        // would show up in Snapshot.
        Exec(*s, QStringLiteral("update kv.list set icon_index = 5, hide = 1 where id = %1").arg(t2.toLongLong()));
        // Runs after the line above: the task with icon 5 keeps it, and the rows still at -1
        // become 7.
        Exec(*s, QStringLiteral("update kv.list set icon_index = 7 where icon_index = -1"));
        // The three rights cover the folder and both tasks and use two values of ptype, so
        // Snapshot would notice a mixed-up tag or type.
        Exec(*s, QStringLiteral("insert into kv.privilege (tag_id, name, ptype, domain_tag_id) values "
                                "(2, 'IVANOV', 1, 10001), (1, 'KV_READERS', 2, 10001), (3, 'PETROV', 1, 10001)"));
        // The export runs in another process and sees none of this before the commit.
        s->Commit();
        return dom;
    }

    // Working directory and configuration home of the children; it is deleted with its content
    // when the fixture is destroyed.
    QTemporaryDir Dir;
    // Suffix is filled on PostgreSQL only, where it keeps database and role names unique on a
    // shared server.
    QString User, Pass, SrcDb, DstDb, Suffix;
    // Server objects for TearDown to drop. Both lists stay empty on SQLite.
    QStringList Dbs, Roles;
};

// The round trip in full: compressed export, import into an empty database, then the same import
// again. The repeat has to succeed and leave the content as it was, so an import updates what it
// recognises by tag instead of adding it twice.
TEST_P(BatchTest, ExportedDomainLoadsIntoAFreshDatabaseOnce)
{
    const QString dom = Fill();
    const Outcome save = Kolvaren(Base(SrcDb) << QStringLiteral("save_id:") + dom << QStringLiteral("save_compress:1"), Dir.path());
    ASSERT_EQ(save.Code, 0) << save.Err.toStdString();
    // Without "save_name:" the program derives the name from the domain: the slash of
    // "Область/продажи" becomes an underscore, and compression adds ".gz".
    const QString file = Dir.filePath(QStringLiteral("Область_продажи.dkvn.gz"));
    ASSERT_TRUE(QFile::exists(file));
    // "gunzip -t" checks the archive without unpacking it and returns 0 for an intact one, so the
    // suffix alone is not enough.
    EXPECT_EQ(QProcess::execute(QStringLiteral("gunzip"), {QStringLiteral("-t"), file}), 0);

    const Outcome load = Kolvaren(Base(DstDb) << QStringLiteral("load_file:") + file, Dir.path());
    ASSERT_EQ(load.Code, 0) << load.Err.toStdString();
    const QStringList source = Snapshot(SrcDb);
    const QStringList first = Snapshot(DstDb);
    // The lines hold tags and no ids, so the two lists are equal exactly when tree, texts and
    // rights agree.
    EXPECT_EQ(first, source);

    const Outcome again = Kolvaren(Base(DstDb) << QStringLiteral("load_file:") + file, Dir.path());
    ASSERT_EQ(again.Code, 0) << again.Err.toStdString();
    EXPECT_EQ(Snapshot(DstDb), first);
}

// Exports a single task and offers it to a database that does not hold its domain. The export
// succeeds, the import ends with exit code 1 and a message.
TEST_P(BatchTest, ExportedTaskGoesBackIntoItsDomain)
{
    Fill();
    auto s = Logon(SrcDb);
    // Fill gives tag 2 to the task "Остатки". Its id is assigned by the database, so it has to be
    // looked up before the export can name it.
    kv::TDbQuery q(s.get(), QStringLiteral("select id from kv.list where tag_id = 2 and ftype = 3"));
    q.Execute();
    const QString task = q.FieldAsString(0);
    s.reset();
    const Outcome save = Kolvaren(Base(SrcDb) << QStringLiteral("save_id:") + task << QStringLiteral("save_name:t.tkvn"),
                              Dir.path());
    ASSERT_EQ(save.Code, 0) << save.Err.toStdString();
    // a task is imported silently only into its own domain: a database without it refuses
    const Outcome refused = Kolvaren(Base(DstDb) << QStringLiteral("load_file:t.tkvn"), Dir.path());
    EXPECT_EQ(refused.Code, 1);
    EXPECT_TRUE(refused.Err.contains(QStringLiteral("не предназначена"))) << refused.Err.toStdString();
}

// A script goes on after a failing statement, logs that statement and ends with exit code 1. On
// PostgreSQL an error also blocks the rest of its transaction, so the insert of 3 after the first
// failure shows that the work around an error survives.
TEST_P(BatchTest, ScriptFileLogsExactlyTheFailingStatements)
{
    const QString sql = Dir.filePath(QStringLiteral("run.sql"));
    QFile f(sql);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Six statements, two of them on tables that do not exist: the insert of 2 and the update.
    f.write("create table bt_items (x integer);\ninsert into bt_items values (1);\n"
            "insert into bt_missing values (2);\ninsert into bt_items values (3);\n"
            "update bt_nothing set x = 1;\ncommit;\n");
    // Closing writes the buffered text to disk; the child could otherwise read an empty file.
    f.close();
    const Outcome run = Kolvaren(Base(SrcDb) << QStringLiteral("run_script:") + sql, Dir.path());
    EXPECT_EQ(run.Code, 1);
    // The log lies beside the script and takes its name with another suffix: run.sql gives
    // run.log.
    QFile log(Dir.filePath(QStringLiteral("run.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("insert into bt_missing values (2)")));
    EXPECT_TRUE(text.contains(QStringLiteral("update bt_nothing set x = 1")));
    // Statements that succeeded must not be logged; each of them names bt_items, the failing ones
    // do not.
    EXPECT_FALSE(text.contains(QStringLiteral("bt_items")));
    auto s = Logon(SrcDb);
    kv::TDbQuery q(s.get(), QStringLiteral("select count(*) from bt_items"));
    q.Execute();
    // The rows with 1 and 3 are there, one from before and one from after the first failure.
    EXPECT_EQ(q.FieldAsInteger(0), 2);
}

// Separates the two failing exit codes: 2 when the arguments or the named file cannot be used, 1
// when the step itself fails. The ID 999999 is a valid number that no row has, so it gives 1,
// while "abc" gives 2.
TEST_P(BatchTest, UnusableArgumentsEndWithAMessage)
{
    struct Case {
        QStringList Args;
        int Code;
        QString Message;
    };
    const std::vector<Case> cases = {
        {Base(SrcDb) << QStringLiteral("save_id:"), 2, QStringLiteral("не указан ID")},
        {Base(SrcDb) << QStringLiteral("save_id:abc"), 2, QStringLiteral("\"abc\" не является целым числом")},
        {Base(SrcDb) << QStringLiteral("load_file:нет.dkvn"), 2, QStringLiteral("нет.dkvn")},
        {Base(SrcDb) << QStringLiteral("run_script:нет.sql"), 2, QStringLiteral("нет.sql")},
        {{QStringLiteral("user:x"), QStringLiteral("host:y"), QStringLiteral("pass:z"), QStringLiteral("save_id:1")}, 2,
         QStringLiteral("pass:")},
        {Base(SrcDb) << QStringLiteral("save_id:1") << QStringLiteral("bogus"), 2, QStringLiteral("bogus")},
        {Base(SrcDb) << QStringLiteral("save_id:999999"), 1, QStringLiteral("ID = 999999")},
    };
    for (const Case &c : cases) {
        const Outcome r = Kolvaren(c.Args, Dir.path());
        EXPECT_EQ(r.Code, c.Code) << c.Args.join(' ').toStdString();
        EXPECT_TRUE(r.Err.contains(c.Message)) << r.Err.toStdString();
    }
    QFile unreadable(Dir.filePath(QStringLiteral("locked.dkvn")));
    ASSERT_TRUE(unreadable.open(QIODevice::WriteOnly));
    unreadable.close();
    // The file exists but its mode allows nobody to read it. It has to end with code 2, like a
    // file that does not exist.
    unreadable.setPermissions(QFileDevice::Permissions());
    if (QFileInfo(unreadable.fileName()).isReadable())
        return; // root reads everything
    const Outcome r = Kolvaren(Base(SrcDb) << QStringLiteral("load_file:locked.dkvn"), Dir.path());
    EXPECT_EQ(r.Code, 2);
}

// "/?" takes precedence over the valid step beside it: the text is printed and the exit code is 0,
// although no row with ID 1 has been prepared. The process is started directly because Kolvaren
// returns standard error only.
TEST_P(BatchTest, HelpGoesToStandardOutput)
{
    QProcess p;
    p.start(QStringLiteral(KV_KOLVAREN_EXE), Base(SrcDb) << QStringLiteral("save_id:1") << QStringLiteral("/?"));
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0);
    const QString help = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(help.startsWith(QStringLiteral("Параметры командной строки:")));
    // it speaks of this program and its databases, in the README's syntax
    for (const char *foreign : {".exe", "SYSDBA", "PL/SQL"})
        EXPECT_FALSE(help.contains(QLatin1String(foreign))) << foreign;
    for (const char *own : {"kolvaren user:ivanov pass:secret host:", "postgresql://", "run_script:"})
        EXPECT_TRUE(help.contains(QLatin1String(own))) << own << "\n" << help.toStdString();
}

// ---- attacks on the batch mode -----------------------------------------------------------------

TEST_P(BatchTest, OnlyAdministratorsStoreABuild)
{
    const QString editor = AddUser(SrcDb, QStringLiteral("editor"), {QStringLiteral("KV_MODIFY_ROLE")});
    // The program's own executable serves as the file to load, so the step is the storing of a
    // build and not the import of an exchange file.
    const Outcome refused = Kolvaren(As(editor, SrcDb) << QStringLiteral("load_file:") + QStringLiteral(KV_KOLVAREN_EXE),
                                     Dir.path());
    EXPECT_EQ(refused.Code, 1);
    EXPECT_TRUE(refused.Err.contains(QStringLiteral("только администратор"))) << refused.Err.toStdString();
    // The message alone would not show that the refusal came before the write; the empty table
    // does.
    EXPECT_EQ(CountIn(SrcDb, QStringLiteral("select count(*) from kv.file_header")), 0);
}

TEST_P(BatchTest, ExportTakesTheRightAnImportTakes)
{
    const QString dom = Fill();
    // The viewer can log on but has none of the program's roles for changes, so the refusal below
    // concerns the export and not the log-on.
    const QString viewer = AddUser(SrcDb, QStringLiteral("viewer"), {});
    const QString editor = AddUser(SrcDb, QStringLiteral("editor"), {QStringLiteral("KV_MODIFY_ROLE")});
    const Outcome refused =
        Kolvaren(As(viewer, SrcDb) << QStringLiteral("save_id:") + dom << QStringLiteral("save_name:v.dkvn"), Dir.path());
    EXPECT_EQ(refused.Code, 1);
    EXPECT_TRUE(refused.Err.contains(QStringLiteral("Нет права"))) << refused.Err.toStdString();
    // The refusal must come before the output file is created.
    EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("v.dkvn"))));
    const Outcome allowed =
        Kolvaren(As(editor, SrcDb) << QStringLiteral("save_id:") + dom << QStringLiteral("save_name:e.dkvn"), Dir.path());
    EXPECT_EQ(allowed.Code, 0) << allowed.Err.toStdString();
    EXPECT_TRUE(QFile::exists(Dir.filePath(QStringLiteral("e.dkvn"))));
}

TEST_P(BatchTest, AnExportIntoASharedFolderWritesThroughNoPlantedLink)
{
    const QString dom = Fill();
    // the current folder is one every local user may write to; another user planted the export's name
    const QString shared = Dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    // Each hexadecimal digit holds the read, write and execute bits of one class in Qt's flags:
    // owner, current user, group and others. 0x7777 opens the folder to everyone.
    ASSERT_TRUE(QFile::setPermissions(shared, QFileDevice::Permissions(0x7777)));
    const QString profile = WriteFile(QStringLiteral("profile"), "PATH=/usr/bin\n");
    // The link bears the name the export will use and points to a file outside the folder. Writing
    // through it would replace the content of profile.
    ASSERT_TRUE(QFile::link(profile, shared + QStringLiteral("/sales.dkvn")));
    const Outcome planted =
        Kolvaren(Base(SrcDb) << QStringLiteral("save_id:") + dom << QStringLiteral("save_name:sales.dkvn"), shared);
    EXPECT_EQ(planted.Code, 1);
    EXPECT_TRUE(planted.Err.contains(QStringLiteral("символической ссылкой"))) << planted.Err.toStdString();
    QFile victim(profile);
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    // The target of the link must still hold its bytes, so the refusal came before anything was
    // opened for writing.
    EXPECT_EQ(victim.readAll(), QByteArray("PATH=/usr/bin\n"));
    // a name nobody took is written there
    const Outcome fresh =
        Kolvaren(Base(SrcDb) << QStringLiteral("save_id:") + dom << QStringLiteral("save_name:own.dkvn"), shared);
    EXPECT_EQ(fresh.Code, 0) << fresh.Err.toStdString();
    EXPECT_TRUE(QFileInfo(shared + QStringLiteral("/own.dkvn")).isFile());
}

TEST_P(BatchTest, ScriptsAndImportsOnSqliteTakeTheAdministrator)
{
    // on SQLite the users are plain rows: a user without a role grants himself the administrator
    const QString self = AddUser(SrcDb, QStringLiteral("self"), {QStringLiteral("KV_MODIFY_ROLE")});
    // The same attempt in the terms of each engine: PostgreSQL keeps role membership on the
    // server, SQLite in a table of the database.
    const QString grab = IsPg() ? QStringLiteral("grant kv_admin_role to %1;\n").arg(self)
                                : QStringLiteral("insert into kv.user_roles (user_name, role_name) values ('%1', "
                                                 "'KV_ADMIN_ROLE');\n").arg(self);
    const QString script = WriteFile(QStringLiteral("grab.sql"), grab.toUtf8());
    const Outcome run = Kolvaren(As(self, SrcDb) << QStringLiteral("run_script:") + script, Dir.path());
    EXPECT_EQ(run.Code, 1) << run.Err.toStdString();
    // In pg_auth_members roleid is the role that was granted and member the one who received it,
    // so pg_roles is joined twice to compare both by name.
    const QString rolesOf = IsPg() ? QStringLiteral("select count(*) from pg_auth_members m join pg_roles r on r.oid = m.roleid "
                                                    "join pg_roles u on u.oid = m.member where r.rolname = 'kv_admin_role' "
                                                    "and u.rolname = '%1'").arg(self)
                                   : QStringLiteral("select count(*) from kv.user_roles where user_name = '%1' and "
                                                    "role_name = 'KV_ADMIN_ROLE'").arg(self);
    EXPECT_EQ(CountIn(SrcDb, rolesOf), 0);
    // Both engines end with code 1, but the program's own message is expected on SQLite only,
    // where the script is refused for lack of the administrator role.
    if (!IsPg()) {
        EXPECT_TRUE(run.Err.contains(QStringLiteral("только администратор"))) << run.Err.toStdString();
    }

    const QString dom = Fill();
    const Outcome save = Kolvaren(Base(SrcDb) << QStringLiteral("save_id:") + dom << QStringLiteral("save_name:d.dkvn"), Dir.path());
    ASSERT_EQ(save.Code, 0) << save.Err.toStdString();
    const QString editor = AddUser(DstDb, QStringLiteral("editor"), {QStringLiteral("KV_MODIFY_ROLE")});
    const Outcome load = Kolvaren(As(editor, DstDb) << QStringLiteral("load_file:d.dkvn"), Dir.path());
    // PostgreSQL: the editor imports (the rights of the file are skipped: exit 1 all the same)
    EXPECT_EQ(CountIn(DstDb, QStringLiteral("select count(*) from kv.list")), IsPg() ? 4 : 0) << load.Err.toStdString();
    EXPECT_EQ(load.Code, 1);
}

// A script that ends without "commit" keeps its rows, and a later step of the same run that fails
// does not take them back.
TEST_P(BatchTest, WorkOfAScriptWithoutCommitIsKept)
{
    const QString script = WriteFile(QStringLiteral("nocommit.sql"),
                                     "create table public_kept (x integer);\ninsert into public_kept values (1);\n"
                                     "insert into public_kept values (2);\n");
    const Outcome run = Kolvaren(Base(SrcDb) << QStringLiteral("run_script:") + script, Dir.path());
    EXPECT_EQ(run.Code, 0) << run.Err.toStdString();
    EXPECT_EQ(CountIn(SrcDb, QStringLiteral("select count(*) from public_kept")), 2);

    // a failing step after it undoes nothing of it
    const QString more = WriteFile(QStringLiteral("more.sql"), "insert into public_kept values (3);\n");
    // Two steps in one run: the script adds a third row, then the import fails because its file
    // holds SQL and not an exchange format. Code 1 reports the second step, and the count of 3
    // shows that the first one stayed.
    const Outcome fail = Kolvaren(Base(SrcDb) << QStringLiteral("run_script:") + more
                                              << QStringLiteral("load_file:") + script, Dir.path());
    EXPECT_EQ(fail.Code, 1);
    EXPECT_EQ(CountIn(SrcDb, QStringLiteral("select count(*) from public_kept")), 3);
}

// Damages one byte of a file that has just loaded without trouble, so the refusal can only come
// from that byte. The destination already holds the domain, which lets the test see whether a
// refused file altered existing rows.
TEST_P(BatchTest, AFileMixingEncodingsIsRefusedAndChangesNothing)
{
    const QString dom = Fill();
    ASSERT_EQ(Kolvaren(Base(SrcDb) << QStringLiteral("save_id:") + dom << QStringLiteral("save_name:ok.dkvn"), Dir.path()).Code, 0);
    ASSERT_EQ(Kolvaren(Base(DstDb) << QStringLiteral("load_file:ok.dkvn"), Dir.path()).Code, 0);
    const QStringList before = Snapshot(DstDb);
    QFile f(Dir.filePath(QStringLiteral("ok.dkvn")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    // "LIST_NAME[" is 10 characters long, so at is the first byte of the first name. The byte 0xff
    // does not occur in UTF-8. The message must give this zero-based position: with the marker at
    // 200 it names 210.
    const qsizetype at = bytes.indexOf("LIST_NAME[") + 10;
    bytes.insert(at, '\xff');
    WriteFile(QStringLiteral("bad.dkvn"), bytes);
    const Outcome r = Kolvaren(Base(DstDb) << QStringLiteral("load_file:bad.dkvn"), Dir.path());
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(r.Err.contains(QStringLiteral("смещению %1").arg(at))) << r.Err.toStdString();
    EXPECT_EQ(Snapshot(DstDb), before);
}

// Derives five damaged files from one good export, and each must be refused whole. They all go to
// the same destination, so its zero count after each case also shows that the earlier ones left
// nothing.
TEST_P(BatchTest, ACutOrImpossibleExchangeFileImportsNothing)
{
    const QString dom = Fill();
    ASSERT_EQ(Kolvaren(Base(SrcDb) << QStringLiteral("save_id:") + dom << QStringLiteral("save_name:ok.dkvn"), Dir.path()).Code, 0);
    QFile f(Dir.filePath(QStringLiteral("ok.dkvn")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const qsizetype lastXml = bytes.lastIndexOf("LIST_XML[");
    // lastIndexOf returns -1 when nothing is found, and the cut below would then be made at a
    // meaningless place.
    ASSERT_GT(lastXml, 0);
    struct Case {
        const char *Name;
        QByteArray Bytes;
    };
    // QByteArray::replace changes every match: both tasks get the type 9, and the entry with tag 2
    // gets -2.
    QByteArray badType = bytes, badTag = bytes;
    badType.replace("LIST_FTYPE[3]FTYPE_LIST", "LIST_FTYPE[9]FTYPE_LIST");
    badTag.replace("LIST_TAG_ID[2]TAG_ID_LIST", "LIST_TAG_ID[-2]TAG_ID_LIST");
    // without the row count (a file of an earlier version, or one whose count was taken out) a file that ends
    // inside a row is still refused whole
    const qsizetype count = bytes.indexOf("ROWS[");
    ASSERT_GT(count, 0);
    QByteArray uncounted = bytes;
    // Removes the count up to and including its line end. With "ROWS[" at 50 and the line end at
    // 58 that is 58 + 1 - 50 = 9 bytes.
    uncounted.remove(count, bytes.indexOf('\n', count) + 1 - count);
    const QString damaged = QStringLiteral("повреждён");
    // "LIST_XML[" takes 9 characters, so the cut at +20 leaves 11 bytes of the text and no end
    // marker. The file "rows.dkvn" ends exactly between two rows: what remains is well formed, and
    // only the row count tells that one is absent.
    const std::vector<std::pair<Case, QString>> cases = {
        {{"cut.dkvn", bytes.left(lastXml + 20)}, damaged}, // cut inside the last task's text
        {{"rows.dkvn", bytes.left(bytes.lastIndexOf("[LIST]"))}, damaged}, // cut between two rows
        {{"type.dkvn", badType}, damaged},
        {{"tag.dkvn", badTag}, damaged},
        {{"uncut.dkvn", uncounted.left(uncounted.lastIndexOf("LIST_XML[") + 20)}, damaged},
    };
    for (const auto &[c, said] : cases) {
        SCOPED_TRACE(c.Name);
        // Guards the test itself: if a replacement matched nothing, the case would silently load
        // the undamaged file.
        ASSERT_NE(c.Bytes, bytes);
        WriteFile(QString::fromLatin1(c.Name), c.Bytes);
        const Outcome r = Kolvaren(Base(DstDb) << QStringLiteral("load_file:") + QString::fromLatin1(c.Name), Dir.path());
        EXPECT_EQ(r.Code, 1);
        EXPECT_TRUE(r.Err.contains(said)) << r.Err.toStdString();
        EXPECT_EQ(CountIn(DstDb, QStringLiteral("select count(*) from kv.list")), 0);
    }
}

// A file another installation wrote as exchange files always were, without a row count: it loads unattended when it
// ends whole (its last row closed), and the batch log says it carried no count; cut inside a row (in a field, or
// in the marker that opens the next row) nothing of it loads. Windows line ends are a whole file's too.
TEST_P(BatchTest, AFileWithoutARowCountLoadsWhenItEndsWholeAndNotWhenItEndsInsideARow)
{
    // A domain with id 7 and two folders that refer to it as their parent. These ids serve only
    // inside the file; the domain is recognised by its tag 10500. The rows are kept apart so that
    // the number loaded is known to be three.
    const QByteArray rows[] = {
        "[LIST]\nLIST_ID[7]ID_LIST\nLIST_FK_ID[0]FK_ID_LIST\nLIST_FTYPE[1]FTYPE_LIST\nLIST_NAME[Чужая]NAME_LIST\n"
        "LIST_TAG_ID[10500]TAG_ID_LIST\nLIST_SORT[1]SORT_LIST\nLIST_ICON[228]ICON_LIST\nLIST_HIDE[0]HIDE_LIST\n"
        "LIST_XML[]XML_LIST\n",
        "[LIST]\nLIST_ID[8]ID_LIST\nLIST_FK_ID[7]FK_ID_LIST\nLIST_FTYPE[2]FTYPE_LIST\nLIST_NAME[Первая]NAME_LIST\n"
        "LIST_TAG_ID[1]TAG_ID_LIST\nLIST_SORT[1]SORT_LIST\nLIST_ICON[19]ICON_LIST\nLIST_HIDE[0]HIDE_LIST\n"
        "LIST_XML[заметки папки]XML_LIST\n",
        "[LIST]\nLIST_ID[9]ID_LIST\nLIST_FK_ID[7]FK_ID_LIST\nLIST_FTYPE[2]FTYPE_LIST\nLIST_NAME[Вторая]NAME_LIST\n"
        "LIST_TAG_ID[2]TAG_ID_LIST\nLIST_SORT[2]SORT_LIST\nLIST_ICON[19]ICON_LIST\nLIST_HIDE[1]HIDE_LIST\n"
        "LIST_XML[]XML_LIST\n",
    };
    // The heading names the type, the name and the tag of the domain row and has no "ROWS[" entry,
    // which is the point of this test.
    const QByteArray info = "[INFO]\nXML[<TFileInfo>\n\t<Version>1</Version>\n\t<Type>ctDomain</Type>\n\t<Name>Чужая</Name>\n"
                            "\t<TagID>10500</TagID>\n\t<IconIndex>-1</IconIndex>\n</TFileInfo>]XML\n";
    const QByteArray whole = info + rows[0] + rows[1] + rows[2];
    QByteArray windows = whole;
    // Changes line ends inside the heading and between the fields alike.
    windows.replace("\n", "\r\n");
    const qsizetype last = whole.lastIndexOf("[LIST]");
    // The refused cuts come first, while the destination is still empty. In "name.dkvn" +14 passes
    // the 10 characters of "LIST_NAME[" and keeps 4 bytes, two whole Cyrillic letters, so the
    // fault is the cut and not a broken character. "marker.dkvn" ends in "[LI", and "xml.dkvn"
    // ends in "]XML_".
    const struct {
        const char *name;
        QByteArray bytes;
        int rows; // loaded, 0: refused
    } cases[] = {
        {"name.dkvn", whole.left(whole.lastIndexOf("LIST_NAME[") + 14), 0}, // inside the last row's name
        {"marker.dkvn", whole.left(last + 3), 0},                           // inside the marker of the last row
        {"xml.dkvn", whole.left(whole.size() - 5), 0},                      // inside the last end marker
        {"whole.dkvn", whole, 3},
        {"windows.dkvn", windows, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(QString::fromLatin1(c.name), c.bytes);
        const Outcome r = Kolvaren(Base(DstDb) << QStringLiteral("load_file:") + QString::fromLatin1(c.name), Dir.path());
        if (c.rows == 0) {
            EXPECT_EQ(r.Code, 1);
            EXPECT_TRUE(r.Err.contains(QStringLiteral("повреждён"))) << r.Err.toStdString();
            EXPECT_EQ(CountIn(DstDb, QStringLiteral("select count(*) from kv.list")), 0);
            continue;
        }
        EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
        // The log must both confirm the import with the new ID and say that the file carried no
        // count, since the user gets no question in this mode.
        EXPECT_TRUE(r.Err.contains(QStringLiteral("загружен (ID = ")) && r.Err.contains(QStringLiteral("без числа строк")))
            << r.Err.toStdString();
        // Still three after the second whole file: it brings the same domain tag, so its rows meet
        // those of the first.
        EXPECT_EQ(CountIn(DstDb, QStringLiteral("select count(*) from kv.list")), c.rows);
        // Checks the fields of the last row, the one a reader that stops too early would lose or
        // fill with defaults.
        EXPECT_EQ(CountIn(DstDb, QStringLiteral("select count(*) from kv.list where ftype = 2 and hide = 1 and name = 'Вторая'")), 1);
    }
    // the program's own file with its count taken out loads as well
    const QString dom = Fill();
    ASSERT_EQ(Kolvaren(Base(SrcDb) << QStringLiteral("save_id:") + dom << QStringLiteral("save_name:own.dkvn"), Dir.path()).Code, 0);
    QFile f(Dir.filePath(QStringLiteral("own.dkvn")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray own = f.readAll();
    f.close();
    const qsizetype count = own.indexOf("ROWS[");
    ASSERT_GT(count, 0);
    // Takes out the whole line of the count, as in the test of damaged files.
    own.remove(count, own.indexOf('\n', count) + 1 - count);
    WriteFile(QStringLiteral("own-old.dkvn"), own);
    const Outcome r = Kolvaren(Base(DstDb) << QStringLiteral("load_file:own-old.dkvn"), Dir.path());
    EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
    EXPECT_TRUE(r.Err.contains(QStringLiteral("без числа строк"))) << r.Err.toStdString();
    // The three rows of domain 10500 stay, and the domain from Fill, with its own tag 10001, comes
    // in addition.
    EXPECT_GT(CountIn(DstDb, QStringLiteral("select count(*) from kv.list")), 3);
}

// The text limit holds for each text of an exchange file, not for the file: a domain larger than the limit
// loads back when each of its texts is within it; one text past it refuses the whole file, and the batch's
// "maxtextmb:" sets the limit of its run.
TEST_P(BatchTest, TheTextLimitHoldsForEachTextOfAnExchangeFile)
{
    const QString dom = Fill();
    {
        auto s = Logon(SrcDb);
        for (int i = 0; i < 3; ++i) {
            // Tags 20 to 22 stay clear of the 1 to 3 that Fill uses.
            const QString folder = kv::InsertTreeNode(QStringLiteral("Большая %1").arg(i), 2, dom, s.get(), 20 + i, 10001, false);
            // 600 * 1024 is 614400 bytes, below the limit of 1048576. Three such texts make
            // 1843200, which is above it.
            kv::SaveTaskScript(folder, QString(600 * 1024, QLatin1Char('x')), false, s.get());
        }
        s->Commit();
    }
    ASSERT_EQ(Kolvaren(Base(SrcDb) << QStringLiteral("save_id:") + dom << QStringLiteral("save_name:wide.dkvn"), Dir.path()).Code, 0);
    // Without this the test would prove nothing: a file below 1 MB would load even if the limit
    // applied to the file.
    ASSERT_GT(QFileInfo(Dir.filePath(QStringLiteral("wide.dkvn"))).size(), 1 << 20);
    const Outcome wide = Kolvaren(Base(DstDb) << QStringLiteral("maxtextmb:1") << QStringLiteral("load_file:wide.dkvn"), Dir.path());
    EXPECT_EQ(wide.Code, 0) << wide.Err.toStdString();
    EXPECT_EQ(CountIn(DstDb, QStringLiteral("select count(*) from kv.list where name like 'Большая%'")), 3);

    // one folder's text past the run's limit: nothing of the file; a higher limit loads it
    {
        auto s = Logon(SrcDb);
        const QString folder = kv::InsertTreeNode(QStringLiteral("Огромная"), 2, dom, s.get(), 30, 10001, false);
        // 1536 * 1024 is 1572864 bytes, between 1 MB and 2 MB, so the same file is refused under
        // the first limit and loads under the second.
        kv::SaveTaskScript(folder, QString(1536 * 1024, QLatin1Char('x')), false, s.get());
        s->Commit();
    }
    ASSERT_EQ(Kolvaren(Base(SrcDb) << QStringLiteral("save_id:") + dom << QStringLiteral("save_name:huge.dkvn"), Dir.path()).Code, 0);
    const QStringList before = Snapshot(DstDb);
    // The key is written in mixed case on purpose; it has to work like "maxtextmb:".
    const Outcome refused = Kolvaren(Base(DstDb) << QStringLiteral("MaxTextMB:1") << QStringLiteral("load_file:huge.dkvn"), Dir.path());
    EXPECT_EQ(refused.Code, 1);
    EXPECT_TRUE(refused.Err.contains(QStringLiteral("Текст <Огромная> больше 1 МБ"))) << refused.Err.toStdString();
    // The domain from the first import is still there, and none of the new file's rows was merged
    // into it.
    EXPECT_EQ(Snapshot(DstDb), before);
    const Outcome raised = Kolvaren(Base(DstDb) << QStringLiteral("maxtextmb:2") << QStringLiteral("load_file:huge.dkvn"), Dir.path());
    EXPECT_EQ(raised.Code, 0) << raised.Err.toStdString();
    EXPECT_EQ(CountIn(DstDb, QStringLiteral("select count(*) from kv.list where name = 'Огромная'")), 1);

    // a limit that is no number of megabytes is refused before anything runs
    for (const QString &bad : {QStringLiteral("maxtextmb:0"), QStringLiteral("maxtextmb:много"), QStringLiteral("maxtextmb:99999")}) {
        // Zero, a word and a number that is too large all end with code 2, the code for unusable
        // arguments.
        const Outcome r = Kolvaren(Base(DstDb) << bad << QStringLiteral("load_file:huge.dkvn"), Dir.path());
        EXPECT_EQ(r.Code, 2) << bad.toStdString();
        EXPECT_TRUE(r.Err.contains(QStringLiteral("мегабайт"))) << r.Err.toStdString();
    }
}

// Starts three imports of one file without waiting in between, so that they overlap on a
// destination that lacks the domain. Every run must succeed, and the later ones must find the
// domain the first one made.
TEST_P(BatchTest, TwoImportsOfOneNewDomainAtOnceMakeOneDomain)
{
    const QString dom = Fill();
    ASSERT_EQ(Kolvaren(Base(SrcDb) << QStringLiteral("save_id:") + dom << QStringLiteral("save_name:twice.dkvn"), Dir.path()).Code, 0);
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < 3; ++i) {
        // The processes are started here by hand because Kolvaren waits for its child and would
        // run them one after another.
        auto p = std::make_unique<QProcess>();
        p->setWorkingDirectory(Dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Dir.path());
        p->setProcessEnvironment(env);
        p->start(QStringLiteral(KV_KOLVAREN_EXE), Base(DstDb) << QStringLiteral("load_file:twice.dkvn"));
        runs.push_back(std::move(p));
    }
    for (auto &p : runs) {
        p->waitForFinished(120000);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    EXPECT_EQ(CountIn(DstDb, QStringLiteral("select count(*) from kv.list where ftype = 1")), 1);
    // Four rows are one copy of the tree from Fill; three independent imports would have left
    // twelve.
    EXPECT_EQ(CountIn(DstDb, QStringLiteral("select count(*) from kv.list")), 4);
}

TEST_P(BatchTest, PasswordsStayOutOfMessagesAndTheCommandLine)
{
    const QString dom = Fill();
    // out of order: the message names the argument, never the password
    const Outcome r = Kolvaren({QStringLiteral("user:") + User, QStringLiteral("host:") + SrcDb,
                                QStringLiteral("pass:") + Pass, QStringLiteral("pass:") + Pass, QStringLiteral("save_id:1")},
                               Dir.path());
    // "host:" stands where "pass:" is expected and the password is given twice, so the error is
    // found next to an argument that carries it.
    EXPECT_EQ(r.Code, 2);
    EXPECT_FALSE(r.Err.contains(Pass)) << r.Err.toStdString();

    // the password by the environment or by standard input
    QProcess env;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    // An empty "pass:" argument makes the program take the password from this variable.
    e.insert(QStringLiteral("KV_PASSWORD"), Pass);
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), Dir.path());
    env.setProcessEnvironment(e);
    env.setWorkingDirectory(Dir.path());
    env.start(QStringLiteral(KV_KOLVAREN_EXE), {QStringLiteral("user:") + User, QStringLiteral("pass:"),
                                                QStringLiteral("host:") + SrcDb, QStringLiteral("save_id:") + dom,
                                                QStringLiteral("save_name:env.dkvn")});
    env.waitForFinished(120000);
    EXPECT_EQ(env.exitCode(), 0) << env.readAllStandardError().toStdString();
    QProcess in;
    in.setWorkingDirectory(Dir.path());
    // "pass:-" asks for the password on standard input.
    in.start(QStringLiteral(KV_KOLVAREN_EXE), {QStringLiteral("user:") + User, QStringLiteral("pass:-"),
                                               QStringLiteral("host:") + SrcDb, QStringLiteral("save_id:") + dom,
                                               QStringLiteral("save_name:stdin.dkvn")});
    in.waitForStarted();
    // The line end closes the password and is not part of it. Closing the channel then gives the
    // child an end of input, so it cannot wait for more.
    in.write((Pass + QStringLiteral("\n")).toUtf8());
    in.closeWriteChannel();
    in.waitForFinished(120000);
    EXPECT_EQ(in.exitCode(), 0) << in.readAllStandardError().toStdString();
    // The files prove that both log-ons reached the export.
    EXPECT_TRUE(QFile::exists(Dir.filePath(QStringLiteral("env.dkvn"))));
    EXPECT_TRUE(QFile::exists(Dir.filePath(QStringLiteral("stdin.dkvn"))));
}

TEST_P(BatchTest, AStepKeyCountsOnlyAtTheStartOfAnArgument)
{
    const QString dom = Fill();
    // a file name carrying "run_script:" names no script
    const Outcome r = Kolvaren(Base(SrcDb) << QStringLiteral("save_id:") + dom
                                           << QStringLiteral("save_name:x_run_script:y.dkvn"), Dir.path());
    EXPECT_EQ(r.Code, 0) << r.Err.toStdString();
    // The key inside the value was taken as part of the file name, colon included.
    EXPECT_TRUE(QFile::exists(Dir.filePath(QStringLiteral("x_run_script:y.dkvn"))));
    // a step without the log-on arguments in place ends with exit code 2, not in a window
    const Outcome noHost = Kolvaren({QStringLiteral("user:") + User, QStringLiteral("pass:x"), QStringLiteral("save_id:1")},
                                    Dir.path());
    EXPECT_EQ(noHost.Code, 2);
    EXPECT_TRUE(noHost.Err.contains(QStringLiteral("host:"))) << noHost.Err.toStdString();
}

TEST(BatchArguments, PasswordsLeaveTheProcessListAndTheProgramsCopy)
{
    // the kernel's argument area: the strings one after another, each ended by a NUL
    char area[] = "kolvaren\0user:u\0PASS:topsecret\0host:x.sqlite";
    // The offsets are the starts of the strings: "kolvaren" with its NUL takes 9 bytes, "user:u" 7
    // more, and the password argument 15 more, which gives 9, 16 and 31. The closing nullptr is
    // what a real argv ends with.
    char *args[] = {area, area + 9, area + 16, area + 31, nullptr};
    int argc = 4;
    char **argv = args;
    kv::HidePasswordsInArgv(argc, argv);
    // what /proc/<pid>/cmdline shows now: a title up to its first NUL (the area's last byte is no NUL),
    // nothing of the password, not even its length
    EXPECT_STREQ(area, "kolvaren user:u PASS: host:x.sqlite");
    EXPECT_NE(area[sizeof area - 1], '\0');
    // The length is given explicitly so that the search goes on past the first NUL and covers
    // leftovers behind the title.
    EXPECT_EQ(std::string(area, sizeof area).find("topsecret"), std::string::npos);
    // what the program reads from argv afterwards
    ASSERT_EQ(argc, 4);
    // The area now holds one joined title, so these separate strings must live in a copy to which
    // argv was redirected.
    EXPECT_STREQ(argv[0], "kolvaren");
    EXPECT_STREQ(argv[2], "PASS:");
    EXPECT_STREQ(argv[3], "host:x.sqlite");
    EXPECT_EQ(argv[4], nullptr);
    // without a password value nothing is touched
    char plain[] = "kolvaren\0pass:\0host:h";
    char *plainArgs[] = {plain, plain + 9, plain + 15, nullptr};
    char **plainArgv = plainArgs;
    int plainArgc = 3;
    kv::HidePasswordsInArgv(plainArgc, plainArgv);
    // The pointer itself is unchanged, so no copy was made when there was nothing to hide.
    EXPECT_EQ(plainArgv, plainArgs);
    // Both sides take the full array size; a comparison as C strings would end at the first NUL.
    EXPECT_EQ(std::string(plain, sizeof plain), std::string("kolvaren\0pass:\0host:h", sizeof plain));
    // The value "a,b" must go as a whole, comma included, while the key stays so that the argument
    // keeps its place.
    const QStringList kept = kv::WithoutPasswords({QStringLiteral("k"), QStringLiteral("user:u"), QStringLiteral("pass:a,b"),
                                               QStringLiteral("host:h")});
    EXPECT_EQ(kept, QStringList({QStringLiteral("k"), QStringLiteral("user:u"), QStringLiteral("pass:"), QStringLiteral("host:h")}));
    // a step key names a step only at the start of an argument
    EXPECT_FALSE(kv::IsBatchRequest({QStringLiteral("k"), QStringLiteral("/tmp/load_file:x/a.sqlite")}));
    EXPECT_TRUE(kv::IsBatchRequest({QStringLiteral("k"), QStringLiteral("user:u"), QStringLiteral("save_id:1")}));
}

// KV_PASSWORD leaves the environment block the process started with (what /proc/<pid>/environ
// shows), not only the variables; run in a child process that starts with the variable set.
TEST(BatchArguments, TheEnvironmentPasswordLeavesTheProcess)
{
    const QByteArray secret("s3cret-from-env");
    // The test plays both parts. The marker variable tells the child, which does the checks and
    // returns; the parent goes on below and starts it.
    if (qEnvironmentVariableIsSet("KV_TEST_ENVIRON_CHILD")) {
        const QStringList resolved = kv::ResolvePasswords({QStringLiteral("k"), QStringLiteral("pass:")});
        EXPECT_EQ(resolved.value(1), QStringLiteral("pass:") + QString::fromLatin1(secret));
        QFile environ(QStringLiteral("/proc/self/environ"));
        ASSERT_TRUE(environ.open(QIODevice::ReadOnly));
        // This file shows the memory block the process was started with, so merely unsetting the
        // variable would not remove the text from it.
        EXPECT_FALSE(environ.readAll().contains(secret));
        EXPECT_FALSE(qEnvironmentVariableIsSet("KV_PASSWORD"));
        return;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KV_PASSWORD"), QString::fromLatin1(secret));
    env.insert(QStringLiteral("KV_TEST_ENVIRON_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    // The child is this same test program, limited by the filter to this one test; without the
    // filter it would run the whole suite again.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=BatchArguments.TheEnvironmentPasswordLeavesTheProcess")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray out = child.readAllStandardOutput();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // The exit code is 0 even when a filter matches no test, so the line with one passed test
    // shows that the child really ran the checks.
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

// Every BatchTest runs once per engine, and the parameter becomes the end of its name, as in
// "Engines/BatchTest.HelpGoesToStandardOutput/pg". GoogleTest takes only letters, digits and
// underscores there.
INSTANTIATE_TEST_SUITE_P(Engines, BatchTest, ::testing::Values(std::string("sqlite"), std::string("pg")),
                         [](const auto &info) { return info.param; });

} // namespace
