// The user guide's steps for a team on PostgreSQL, run as the guide writes them: its shell blocks in
// order (database, users, an administrator, the company's tables, the example domain, a right) with
// its SQL blocks as the files they name. Then the program as the users meet it: the user with the
// right sees the domain and reads and adds rows of the administrator's table, the user without it
// sees nothing, a server role outside the program's roles is refused by the server, and a further
// administrator's table is granted as well.
#include "app/Batch.h"
#include "app/Startup.h"
#include "app/TaskPage.h"
#include "components/BaseControls.h"
#include "controls/MessageDialog.h"
#include "platform/ui/Forms.h"
#include "runner/SendMessages.h"
#include "app/Workspace.h"
#include "app/Navigator.h"
#include "foundation/Save.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/db/Fields.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/TaskDataSet.h"
#include "tests/foundation/test_db_env.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>
#include <sodium.h>

namespace {

// The blocks of one section of a Markdown file: shell blocks in order, SQL blocks by the file name
// the line before them gives ("`name.sql`:").
struct TGuideSteps {
    QStringList Shell;
    QMap<QString, QString> Files;
};

TGuideSteps GuideSection(const QString &path, const QString &heading)
{
    TGuideSteps out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    const int start = lines.indexOf(heading);
    if (start < 0)
        return out;
    static const QRegularExpression fileName(QStringLiteral("^`([A-Za-z0-9_.-]+\\.sql)`:$"));
    QString lastText;
    for (int i = start + 1; i < lines.size() && !lines[i].startsWith(QLatin1String("## ")) &&
                            !lines[i].startsWith(QLatin1String("### "));
         ++i) {
        const QString &line = lines[i];
        if (line == QLatin1String("```sh") || line == QLatin1String("```sql")) {
            QString body;
            for (++i; i < lines.size() && lines[i] != QLatin1String("```"); ++i)
                body += lines[i] + u'\n';
            if (line.endsWith(QLatin1String("sh"))) {
                out.Shell << body;
            } else {
                const auto m = fileName.match(lastText);
                out.Files.insert(m.hasMatch() ? m.captured(1) : QStringLiteral("?"), body);
            }
        } else if (!line.trimmed().isEmpty()) {
            lastText = line.trimmed();
        }
    }
    return out;
}

const QString kPassword = QStringLiteral("o'neil; -- \"x\"");

class TeamSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        qputenv("XDG_CONFIG_HOME", Dir.filePath(QStringLiteral("config")).toUtf8());
        kv::DefaultSaveType(kv::stRegistry);
        kv::RegisterProgramClasses(); // as the program does at its start
        // a window that shows by itself (an error, a question) is kept and closed as a user would
        QObject::connect(&Dialogs, &QTimer::timeout, [this] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w)
                return;
            if (auto *d = dynamic_cast<kv::TMessageDialog *>(kv::TControl::FromWidget(w))) {
                if (d->IsModal() && d->ModalResult() == 0) {
                    Shown << d->MessageLabel->Caption();
                    d->SetModalResult(kv::mrOk);
                }
            } else if (auto *box = qobject_cast<QMessageBox *>(w)) {
                Shown << box->text();
                box->reject();
            } else if (auto *form = dynamic_cast<kv::TCustomForm *>(kv::TControl::FromWidget(w))) {
                if (form->IsModal() && form->ModalResult() == 0) {
                    Shown << form->Caption();
                    form->SetModalResult(kv::mrCancel);
                }
            }
        });
        Dialogs.start(5);
        Suffix = QUuid::createUuid().toString(QUuid::Id128).left(10);
    }
    void TearDown() override
    {
        if (Workspace)
            kv::Free(Workspace);
        Sessions.clear();
        if (Db.isEmpty())
            return;
        auto s = kvtest::LogOnAs(qEnvironmentVariable("KV_TEST_PG_USER"), qEnvironmentVariable("KV_TEST_PG_PASSWORD"),
                         kvtest::PgUrl(qEnvironmentVariable("KV_TEST_PG_DB")));
        kv::TDbQuery(s.get(), QStringLiteral("drop database if exists %1 with (force)").arg(Db)).Execute();
        for (const char *user : {"ivanov", "petrov", "kozlov", "sidorov", "outsider"})
            kv::TDbQuery(s.get(), QStringLiteral("drop role if exists %1").arg(User(QLatin1String(user)))).Execute();
    }
    // The guide's names made unique to this run: roles are shared by the whole server.
    QString User(const QString &name) const { return name + u'_' + Suffix; }
    QString Url() const { return kvtest::PgUrl(Db); }
    QString ForThisRun(QString text) const
    {
        text.replace(QStringLiteral("postgresql://db.example:5432/kv"), Url());
        for (const char *user : {"ivanov", "petrov", "kozlov", "sidorov"})
            text.replace(QRegularExpression(QStringLiteral("\\b%1\\b").arg(QLatin1String(user)),
                                            QRegularExpression::CaseInsensitiveOption),
                         User(QLatin1String(user)));
        return text;
    }
    // A shell script in the test's folder, where the guide's files and the repository's scripts and
    // docs are; the program on the path, the server's superuser for psql, the passwords as the
    // scripts and the guide's read take them.
    QProcess::ExitStatus RunShell(const QString &script, int &code, QString &err)
    {
        const QString file = Dir.filePath(QStringLiteral("steps.sh"));
        QFile f(file);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(script.toUtf8());
        f.close();
        QFile::link(QStringLiteral(KV_SOURCE_DIR "/scripts"), Dir.filePath(QStringLiteral("scripts")));
        QFile::link(QStringLiteral(KV_SOURCE_DIR "/docs"), Dir.filePath(QStringLiteral("docs")));
        QFile in(Dir.filePath(QStringLiteral("typed")));
        in.open(QIODevice::WriteOnly | QIODevice::Truncate);
        in.write((kPassword + u'\n').toUtf8());
        in.close();
        QProcess p;
        p.setWorkingDirectory(Dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("KV_PASSWORD"));
        env.insert(QStringLiteral("PATH"), QFileInfo(QStringLiteral(KV_KOLVAREN_EXE)).absolutePath() + u':' +
                                               env.value(QStringLiteral("PATH")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("PGUSER"), qEnvironmentVariable("KV_TEST_PG_USER"));
        env.insert(QStringLiteral("PGPASSWORD"), qEnvironmentVariable("KV_TEST_PG_PASSWORD"));
        env.insert(QStringLiteral("KV_PG_ADMIN_PASSWORD"), kPassword);
        env.insert(QStringLiteral("KV_PG_USER_PASSWORD"), kPassword);
        p.setProcessEnvironment(env);
        p.setStandardInputFile(in.fileName());
        p.start(QStringLiteral("bash"), {QStringLiteral("-e"), QStringLiteral("-o"), QStringLiteral("pipefail"), file});
        p.waitForFinished(300000);
        code = p.exitCode();
        err = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus();
    }
    kv::TDbSession *Session(const QString &name)
    {
        Sessions.push_back(kvtest::LogOnAs(User(name), kPassword, Url()));
        return Sessions.back().get();
    }
    // The user's main-window tab: its navigator over the tree his rights show.
    kv::TTaskSessionFrame *OpenTab(kv::TDbSession *s)
    {
        if (Workspace)
            kv::Free(Workspace);
        Workspace = new kv::TTaskSessionFrame(nullptr, s);
        Workspace->SetName(QStringLiteral("SessionFrame_0"));
        Workspace->resize(900, 600);
        Workspace->Init(0);
        return Workspace;
    }

    // A script of the user's run by the program's batch mode; its exit code.
    int RunScript(const QString &user, const QString &db, const QString &name, const QByteArray &sql)
    {
        QFile f(Dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly))
            return -1;
        f.write(sql);
        f.close();
        return kv::RunBatch({QStringLiteral("kolvaren"), QStringLiteral("USER:") + user, QStringLiteral("PASS:") + kPassword,
                             QStringLiteral("HOST:") + db, QStringLiteral("RUN_SCRIPT:") + f.fileName()});
    }
    // The example domain's task chosen in the user's tab, as he clicks it; its grid's data set (null
    // when he is not offered the task), with what showed meanwhile in Shown.
    kv::TTaskDataSet *OpenPhones(kv::TDbSession *s)
    {
        kv::TTaskSessionFrame *tab = OpenTab(s);
        QString taskId;
        for (const auto &[key, row] : tab->TreeFrame->Rows())
            if (row.Name == QStringLiteral("Телефоны отделов"))
                taskId = row.ID;
        if (taskId.isEmpty())
            return nullptr;
        tab->TreeFrame->SelectNode(taskId);
        auto *page = dynamic_cast<kv::TTaskPage *>(tab->PageOf(taskId));
        if (!page)
            return nullptr;
        for (int i = 0; i < 30; ++i)
            QApplication::processEvents();
        if (page->Messages())
            for (const kv::TTaskLogEntry &e : page->Messages()->Items())
                Shown << e.Text + u' ' + e.Details;
        return qobject_cast<kv::TTaskDataSet *>(page->LiveObject(3));
    }

    QTemporaryDir Dir;
    QTimer Dialogs;
    QStringList Shown;
    QString Suffix, Db;
    std::vector<std::unique_ptr<kv::TDbSession>> Sessions;
    kv::TTaskSessionFrame *Workspace = nullptr;
};

TEST_F(TeamSetupTest, TheGuidesStepsWorkAsWrittenAndTheUsersMeetTheirRights)
{
    if (qEnvironmentVariableIsEmpty("KV_TEST_PG_PORT"))
        GTEST_SKIP() << "KV_TEST_PG_* not set";
    Db = QStringLiteral("kvteam_") + Suffix;
    const TGuideSteps steps = GuideSection(QStringLiteral(KV_SOURCE_DIR "/docs/user-guide.md"),
                                           QStringLiteral("## PostgreSQL for a team"));
    ASSERT_GE(steps.Shell.size(), 2) << "the guide's team section lost its commands";
    ASSERT_EQ(steps.Files.keys(), (QStringList{QStringLiteral("phones.sql"), QStringLiteral("rights.sql")}));
    for (auto it = steps.Files.begin(); it != steps.Files.end(); ++it) {
        QFile f(Dir.filePath(it.key()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ForThisRun(it.value()).toUtf8());
    }
    int code = -1;
    QString err;
    ASSERT_EQ(RunShell(ForThisRun(steps.Shell.join(u'\n')), code, err), QProcess::NormalExit);
    ASSERT_EQ(code, 0) << err.toStdString();

    // petrov, with the right: the domain and its task in his tab, the administrator's rows in its grid
    kv::TDbSession *petrov = Session(QStringLiteral("petrov"));
    kv::TTaskDataSet *phones = OpenPhones(petrov);
    QStringList names;
    for (const auto &[key, row] : Workspace->TreeFrame->Rows())
        names << row.Name;
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Телефоны"), QStringLiteral("Телефоны отделов")}));
    ASSERT_NE(phones, nullptr);
    ASSERT_TRUE(phones->Active()) << Shown.join(u'|').toStdString();
    EXPECT_TRUE(Shown.isEmpty()) << Shown.join(u'|').toStdString();
    EXPECT_EQ(phones->RecordCount(), 2);
    phones->First();
    EXPECT_EQ(phones->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Бухгалтерия"));
    EXPECT_EQ(phones->FieldByName(QStringLiteral("PHONE"))->AsString(), QStringLiteral("+7 495 100-20-30"));
    // ... and adds one through the grid's data set: the table is his to write
    phones->Append();
    phones->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Приёмная"));
    phones->FieldByName(QStringLiteral("PHONE"))->SetAsString(QStringLiteral("+7 495 100-20-32"));
    phones->Post();
    petrov->Commit();
    EXPECT_EQ(kvtest::ValueOf(*Session(QStringLiteral("ivanov")), QStringLiteral("select count(*) from app.phones")), 3);
    // the prices he only reads, as the administrator's script narrowed them
    EXPECT_EQ(kvtest::ValueOf(*petrov, QStringLiteral("select count(*) from prices")), 0);
    EXPECT_THROW(kv::TDbQuery(petrov, QStringLiteral("insert into prices values ('Бумага', 250)")).Execute(), kv::Exception);
    petrov->Rollback();

    // kozlov, a user of the program without the right: no domain in his tab, and told why
    kv::TTaskSessionFrame *tab = OpenTab(Session(QStringLiteral("kozlov")));
    EXPECT_TRUE(tab->TreeFrame->Rows().empty());
    ASSERT_NE(tab->TreeFrame->EmptyLabel, nullptr);
    EXPECT_TRUE(tab->TreeFrame->EmptyLabel->Visible());

    // a server role outside the program's roles does not connect; let in, it reads nothing of the
    // company's tables
    {
        auto su = kvtest::LogOnAs(qEnvironmentVariable("KV_TEST_PG_USER"), qEnvironmentVariable("KV_TEST_PG_PASSWORD"), Url());
        kv::TDbQuery(su.get(), QStringLiteral("create role %1 login password 'pw'").arg(User(QStringLiteral("outsider")))).Execute();
        su->Commit();
        EXPECT_THROW(kvtest::LogOnAs(User(QStringLiteral("outsider")), QStringLiteral("pw"), Url()), kv::EDbError);
        kv::TDbQuery(su.get(), QStringLiteral("grant connect on database %1 to %2")
                                   .arg(Db, User(QStringLiteral("outsider"))))
            .Execute();
        su->Commit();
        auto outsider = kvtest::LogOnAs(User(QStringLiteral("outsider")), QStringLiteral("pw"), Url());
        for (const QString &sql : {QStringLiteral("select count(*) from app.phones"), QStringLiteral("select count(*) from phones"),
                                   QStringLiteral("create table app.mine (a integer)")}) {
            EXPECT_THROW(kvtest::ValueOf(*outsider, sql), kv::Exception) << sql.toStdString();
            outsider->Rollback();
        }
    }

    // sidorov, made an administrator by the guide's step, creates a table through the program: the
    // users read it at once
    ASSERT_EQ(RunScript(User(QStringLiteral("sidorov")), Url(), QStringLiteral("rooms.sql"),
                        "create table app.rooms (name varchar(40) primary key);\ninsert into app.rooms values ('101');\n"),
              kv::ExitOk);
    EXPECT_EQ(kvtest::ValueOf(*petrov, QStringLiteral("select count(*) from rooms")), 1);
    // and a table a script creates without the schema goes nowhere: kv stays closed
    EXPECT_NE(RunScript(User(QStringLiteral("sidorov")), Url(), QStringLiteral("loose.sql"), "create table loose (a integer);\n"),
              kv::ExitOk);
    EXPECT_EQ(kvtest::ValueOf(*petrov, QStringLiteral("select count(*) from pg_tables where tablename = 'loose'")), 0);
}

// A SQLite file is its own boundary: its administrator makes the same table without a schema and
// grants nothing, the guide's example domain runs there unchanged, and a right still decides what a
// user of the file is offered.
TEST_F(TeamSetupTest, OnASqliteFileTheExampleDomainRunsUnchanged)
{
    const QString file = Dir.filePath(QStringLiteral("desk.sqlite"));
    ASSERT_EQ(RunScript(QStringLiteral("admin"), file, QStringLiteral("phones.sql"),
                        "create table phones (id integer primary key, name varchar(200) not null, phone varchar(40));\n"
                        "insert into phones (name, phone) values ('Бухгалтерия', '+7 495 100-20-30'), ('Склад', '+7 495 100-20-31');\n"),
              kv::ExitOk);
    ASSERT_EQ(kv::RunBatch({QStringLiteral("kolvaren"), QStringLiteral("USER:admin"), QStringLiteral("PASS:") + kPassword,
                            QStringLiteral("HOST:") + file, QStringLiteral("LOAD_FILE:" KV_SOURCE_DIR "/docs/team/phones.dkvn")}),
              kv::ExitOk);
    // two users of the file, one with the right on the domain
    kv::TDbSession *admin = Sessions.emplace_back(kvtest::LogOnAs(QStringLiteral("admin"), kPassword, file)).get();
    ASSERT_EQ(sodium_init() >= 0, true);
    for (const char *user : {"PETROV", "KOZLOV"}) {
        char hash[crypto_pwhash_STRBYTES];
        ASSERT_EQ(crypto_pwhash_str(hash, "pw", 2, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN), 0);
        kv::TDbQuery q(admin, QStringLiteral("insert into kv.users (name, password_hash) values (:N, :H)"));
        q.DeclareVariable(QStringLiteral("N"), kv::otString);
        q.DeclareVariable(QStringLiteral("H"), kv::otString);
        q.SetVariable(QStringLiteral("N"), QString::fromLatin1(user));
        q.SetVariable(QStringLiteral("H"), QString::fromLatin1(hash));
        q.Execute();
    }
    kv::TDbQuery(admin, QStringLiteral("insert into kv.privilege (tag_id, name, ptype, domain_tag_id) "
                                       "select tag_id, 'PETROV', 1, tag_id from kv.list where ftype = 1 and name = 'Телефоны'"))
        .Execute();
    admin->Commit();

    kv::TDbSession *petrov = Sessions.emplace_back(kvtest::LogOnAs(QStringLiteral("PETROV"), QStringLiteral("pw"), file)).get();
    kv::TTaskDataSet *phones = OpenPhones(petrov);
    ASSERT_NE(phones, nullptr);
    ASSERT_TRUE(phones->Active()) << Shown.join(u'|').toStdString();
    EXPECT_EQ(phones->RecordCount(), 2);
    EXPECT_TRUE(Shown.isEmpty()) << Shown.join(u'|').toStdString();

    EXPECT_TRUE(OpenTab(Sessions.emplace_back(kvtest::LogOnAs(QStringLiteral("KOZLOV"), QStringLiteral("pw"), file)).get())
                    ->TreeFrame->Rows()
                    .empty());
}

} // namespace
