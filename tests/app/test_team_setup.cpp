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

QString TestPgUrl(const QString &db)
{
    return QStringLiteral("postgresql://%1:%2/%3")
        .arg(qEnvironmentVariable("KV_TEST_PG_HOST", QStringLiteral("127.0.0.1")), qEnvironmentVariable("KV_TEST_PG_PORT"), db);
}

std::unique_ptr<kv::TDbSession> LogOnAs(const QString &user, const QString &pass, const QString &db)
{
    auto s = std::make_unique<kv::TDbSession>();
    s->SetLogonUsername(user);
    s->SetLogonPassword(pass);
    s->SetLogonDatabase(db);
    s->LogOn();
    return s;
}

qint64 CountOf(kv::TDbSession &s, const QString &sql)
{
    kv::TDbQuery q(&s, sql);
    q.Execute();
    return q.FieldAsInteger(0);
}

const QString kPassword = QStringLiteral("o'neil; -- \"x\"");

class TeamSetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("KV_TEST_PG_PORT"))
            GTEST_SKIP() << "KV_TEST_PG_* not set";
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
        Db = QStringLiteral("kvteam_") + Suffix;
    }
    void TearDown() override
    {
        if (Workspace)
            kv::Free(Workspace);
        Sessions.clear();
        if (Db.isEmpty())
            return;
        auto s = LogOnAs(qEnvironmentVariable("KV_TEST_PG_USER"), qEnvironmentVariable("KV_TEST_PG_PASSWORD"),
                         TestPgUrl(qEnvironmentVariable("KV_TEST_PG_DB")));
        kv::TDbQuery(s.get(), QStringLiteral("drop database if exists %1 with (force)").arg(Db)).Execute();
        for (const char *user : {"ivanov", "petrov", "kozlov", "sidorov", "outsider"})
            kv::TDbQuery(s.get(), QStringLiteral("drop role if exists %1").arg(User(QLatin1String(user)))).Execute();
    }
    // The guide's names made unique to this run: roles are shared by the whole server.
    QString User(const QString &name) const { return name + u'_' + Suffix; }
    QString Url() const { return TestPgUrl(Db); }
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
        Sessions.push_back(LogOnAs(User(name), kPassword, Url()));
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

    QTemporaryDir Dir;
    QTimer Dialogs;
    QStringList Shown;
    QString Suffix, Db;
    std::vector<std::unique_ptr<kv::TDbSession>> Sessions;
    kv::TTaskSessionFrame *Workspace = nullptr;
};

TEST_F(TeamSetupTest, TheGuidesStepsWorkAsWrittenAndTheUsersMeetTheirRights)
{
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
    kv::TTaskSessionFrame *tab = OpenTab(petrov);
    QString taskId;
    QStringList names;
    for (const auto &[key, row] : tab->TreeFrame->Rows()) {
        names << row.Name;
        if (row.Name == QStringLiteral("Телефоны отделов"))
            taskId = row.ID;
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Телефоны"), QStringLiteral("Телефоны отделов")}));
    ASSERT_FALSE(taskId.isEmpty());
    tab->TreeFrame->SelectNode(taskId);
    auto *page = dynamic_cast<kv::TTaskPage *>(tab->PageOf(taskId));
    ASSERT_NE(page, nullptr);
    auto *phones = qobject_cast<kv::TTaskDataSet *>(page->LiveObject(3));
    ASSERT_NE(phones, nullptr);
    for (int i = 0; i < 30; ++i)
        QApplication::processEvents();
    QStringList log;
    if (page->Messages())
        for (const kv::TTaskLogEntry &e : page->Messages()->Items())
            log << e.Text + u' ' + e.Details;
    ASSERT_TRUE(phones->Active()) << (log + Shown).join(u'|').toStdString();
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
    EXPECT_EQ(CountOf(*Session(QStringLiteral("ivanov")), QStringLiteral("select count(*) from app.phones")), 3);
    // the prices he only reads, as the administrator's script narrowed them
    EXPECT_EQ(CountOf(*petrov, QStringLiteral("select count(*) from prices")), 0);
    EXPECT_THROW(kv::TDbQuery(petrov, QStringLiteral("insert into prices values ('Бумага', 250)")).Execute(), kv::Exception);
    petrov->Rollback();

    // kozlov, a user of the program without the right: no domain in his tab, and told why
    tab = OpenTab(Session(QStringLiteral("kozlov")));
    EXPECT_TRUE(tab->TreeFrame->Rows().empty());
    ASSERT_NE(tab->TreeFrame->EmptyLabel, nullptr);
    EXPECT_TRUE(tab->TreeFrame->EmptyLabel->Visible());

    // a server role outside the program's roles reads nothing of the company's tables
    {
        auto su = LogOnAs(qEnvironmentVariable("KV_TEST_PG_USER"), qEnvironmentVariable("KV_TEST_PG_PASSWORD"), Url());
        kv::TDbQuery(su.get(), QStringLiteral("create role %1 login password 'pw'").arg(User(QStringLiteral("outsider")))).Execute();
        su->Commit();
        auto outsider = LogOnAs(User(QStringLiteral("outsider")), QStringLiteral("pw"), Url());
        for (const QString &sql : {QStringLiteral("select count(*) from app.phones"), QStringLiteral("select count(*) from phones"),
                                   QStringLiteral("create table app.mine (a integer)")}) {
            EXPECT_THROW(CountOf(*outsider, sql), kv::Exception) << sql.toStdString();
            outsider->Rollback();
        }
    }

    // sidorov, made an administrator by the guide's step, creates a table through the program: the
    // users read it at once
    QFile rooms(Dir.filePath(QStringLiteral("rooms.sql")));
    ASSERT_TRUE(rooms.open(QIODevice::WriteOnly));
    rooms.write("create table app.rooms (name varchar(40) primary key);\ninsert into app.rooms values ('101');\n");
    rooms.close();
    ASSERT_EQ(kv::RunBatch({QStringLiteral("kolvaren"), QStringLiteral("USER:") + User(QStringLiteral("sidorov")),
                            QStringLiteral("PASS:") + kPassword, QStringLiteral("HOST:") + Url(),
                            QStringLiteral("RUN_SCRIPT:") + rooms.fileName()}),
              kv::ExitOk);
    EXPECT_EQ(CountOf(*petrov, QStringLiteral("select count(*) from rooms")), 1);
    // and a table a script creates without the schema goes nowhere: kv stays closed
    QFile intoKv(Dir.filePath(QStringLiteral("kv.sql")));
    ASSERT_TRUE(intoKv.open(QIODevice::WriteOnly));
    intoKv.write("create table loose (a integer);\n");
    intoKv.close();
    EXPECT_NE(kv::RunBatch({QStringLiteral("kolvaren"), QStringLiteral("USER:") + User(QStringLiteral("sidorov")),
                            QStringLiteral("PASS:") + kPassword, QStringLiteral("HOST:") + Url(),
                            QStringLiteral("RUN_SCRIPT:") + intoKv.fileName()}),
              kv::ExitOk);
    EXPECT_EQ(CountOf(*petrov, QStringLiteral("select count(*) from pg_tables where tablename = 'loose'")), 0);
}

} // namespace
