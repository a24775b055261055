// The session workspace over the demo domain: the page cache, folder, domain and task pages, the
// backup settings and backups, and saving every task of the domain.
#include "tests/taskmodel/PairPassword.h"
#include "test_workspace_env.h"

#include "app/BackupRunner.h"
#include "app/DomainPage.h"
#include "app/FolderPage.h"
#include "app/PageFactory.h"
#include "app/TaskPage.h"
#include "components/SmallPieces.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskObjects.h"
#include "taskmodel/Task.h"
#include "foundation/PasswordSeal.h"
#include "components/Splash.h"
#include "app/PasswordDialog.h"
#include "foundation/Serializer.h"
#include "foundation/TaskScripts.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/ui/ComCtrls.h"
#include "taskmodel/Domain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace kv;
using kvtest::WorkspaceTest;

namespace {
QString RunTool(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(-1);
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

// A stranger's server on 127.0.0.1 that asks every client for its password in the clear, as a
// PostgreSQL server may, and keeps whatever arrives. It answers from a thread of its own: the
// program's log-on waits on the main thread.
class PasswordCatcher {
public:
    PasswordCatcher()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_fd, 8);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~PasswordCatcher()
    {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
    }
    int Port() const { return m_port; }
    int Connections() const { return m_connections; }
    QByteArray Received() const
    {
        std::lock_guard guard(m_lock);
        return m_received;
    }

private:
    void Serve()
    {
        while (!m_stop) {
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                return;
            ++m_connections;
            timeval limit{5, 0};
            ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            char buf[4096];
            const ssize_t n = ::recv(c, buf, sizeof buf, 0); // the start-up message (or an SSL request)
            Keep(buf, n);
            if (n >= 8 && buf[4] == 0x04 && buf[5] == char(0xd2)) { // SSL request: refused, start-up follows
                ::send(c, "N", 1, MSG_NOSIGNAL);
                Keep(buf, ::recv(c, buf, sizeof buf, 0));
            }
            const char cleartext[] = {'R', 0, 0, 0, 8, 0, 0, 0, 3};
            ::send(c, cleartext, sizeof cleartext, MSG_NOSIGNAL);
            Keep(buf, ::recv(c, buf, sizeof buf, 0)); // the password message, if one comes
            ::close(c);
        }
    }
    void Keep(const char *buf, ssize_t n)
    {
        if (n <= 0)
            return;
        std::lock_guard guard(m_lock);
        m_received.append(buf, n);
    }
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_lock;
    QByteArray m_received;
    std::thread m_thread;
};
} // namespace

class Workspace : public WorkspaceTest {
protected:
    // Makes the demo domain's export account the test's own database account.
    void SetExportAccount(const QString &password)
    {
        TDomain text;
        text.LoadFromText(LoadTaskScript(DomainID, Admin.get()));
        text.Options()->ExpOptions()->SetHost(Admin->LogonDatabase());
        text.Options()->ExpOptions()->SetUser(Admin->LogonUsername());
        text.Options()->ExpOptions()->SetPassword(password);
        SaveTaskScript(DomainID, text.SaveToText(false), false, Admin.get());
        Admin->Commit();
    }
    TTaskDomainFrame *DomainPage(TTaskSessionFrame *ws)
    {
        ws->TreeFrame->SelectNode(DomainID);
        return dynamic_cast<TTaskDomainFrame *>(ws->PageOf(DomainID));
    }
    // The stored domain text rewritten by a designer (modify role) with a plain update of the row.
    void RewriteDomainText(const std::function<void(QString &)> &change)
    {
        TDbSession *designer = LogOn(QStringLiteral("modify"));
        TDbQuery read(designer, QStringLiteral("select script from kv.script where list_id = :ID and date_history is null"));
        read.DeclareVariable(QStringLiteral("ID"), otInteger);
        read.SetVariable(QStringLiteral("ID"), DomainID.toLongLong());
        read.Execute();
        QString text = QString::fromUtf8(read.FieldAsBytes(0));
        read.Close();
        change(text);
        TDbQuery write(designer, QStringLiteral("update kv.script set script = :S where list_id = :ID and date_history is null"));
        write.DeclareVariable(QStringLiteral("S"), otBLOB);
        write.DeclareVariable(QStringLiteral("ID"), otInteger);
        write.SetVariable(QStringLiteral("S"), text.toUtf8());
        write.SetVariable(QStringLiteral("ID"), DomainID.toLongLong());
        write.Execute();
        designer->Commit();
    }
    // Fires the domain's own backup timer at once and waits until its backup has been tried.
    static void FireBackupTimer(TDomain *domain)
    {
        QTimer *timer = domain->Export()->Timer();
        ASSERT_NE(timer, nullptr);
        int fired = 0;
        auto backup = domain->Export()->OnExport;
        domain->Export()->OnExport = [&](TDomain *d, bool automatic) {
            ++fired;
            backup(d, automatic);
        };
        timer->start(1);
        EXPECT_TRUE(QTest::qWaitFor([&fired] { return fired > 0; }, 5000));
        domain->Export()->OnExport = backup;
        ASSERT_EQ(fired, 1);
    }
};

TEST_P(Workspace, SixthTaskPageClosesTheEarliest)
{
    // a sixth task beside the five of the demo
    const QString extra = InsertTreeNode(QStringLiteral("Шестая"), 3, DomainID, Admin.get(), 0, kvtest::DemoDomainTagID, false);
    InsertTaskScript(extra, LoadTaskScript(Ids[QStringLiteral("Города")].ID, Admin.get()), Admin.get());
    kvtest::Exec(*Admin, QStringLiteral("update kv.list set hide = 0"));
    Admin->Commit();
    TTaskSessionFrame *ws = Open(Admin.get());
    const QStringList order = {"Города", "Состояния заказов", "Клиенты", "Заказы", "Строки заказов", "Шестая"};
    auto idOf = [&](const QString &name) {
        for (const auto &[k, row] : ws->TreeFrame->Rows())
            if (row.Name == name)
                return row.ID;
        return QString();
    };
    auto taskPages = [&] {
        int n = 0;
        for (const auto &[k, e] : ws->Pages())
            n += e.NodeType == 3 && e.PageFrame;
        return n;
    };
    for (int i = 0; i < 5; ++i)
        ws->TreeFrame->SelectNode(idOf(order[i]));
    EXPECT_EQ(taskPages(), 5);
    auto *first = dynamic_cast<TTaskPage *>(ws->PageOf(idOf(order[0])));
    ASSERT_NE(first, nullptr);
    // shown again: no new page, a refresh, and still the earliest one
    ws->TreeFrame->SelectNode(idOf(order[0]));
    EXPECT_EQ(ws->PageOf(idOf(order[0])), first);
    EXPECT_EQ(first->RefreshCount(), 1);
    EXPECT_TRUE(first->Visible());
    ws->TreeFrame->SelectNode(idOf(QStringLiteral("Продажи"))); // folders never count
    ws->TreeFrame->SelectNode(idOf(order[5]));
    EXPECT_EQ(taskPages(), 5);
    EXPECT_EQ(ws->PageOf(idOf(order[0])), nullptr) << "the page opened first was closed";
    EXPECT_NE(ws->PageOf(idOf(order[1])), nullptr);
    EXPECT_NE(ws->PageOf(idOf(QStringLiteral("Продажи"))), nullptr);
    EXPECT_NE(ws->PageOf(DomainID), nullptr);
    // only the selected page is shown
    int shown = 0;
    for (const auto &[k, e] : ws->Pages())
        shown += e.PageFrame && e.PageFrame->Visible();
    EXPECT_EQ(shown, 1);
}

TEST_P(Workspace, FolderPageListsDirectChildren)
{
    TTaskSessionFrame *ws = Open(Admin.get());
    ws->TreeFrame->SelectNode(Ids[QStringLiteral("Продажи")].ID);
    auto *page = dynamic_cast<TTaskFolderFrame *>(ws->PageOf(Ids[QStringLiteral("Продажи")].ID));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Name(), QStringLiteral("FolderFrame_%1_%2").arg(kvtest::DemoDomainTagID).arg(Ids[QStringLiteral("Продажи")].TagID));
    EXPECT_EQ(page->FolderLabel->Caption(), QStringLiteral("[%1] - Продажи").arg(Ids[QStringLiteral("Продажи")].ID));
    QStringList items;
    for (int i = 0; i < page->ListView->ItemCount(); ++i)
        items << page->ListView->Items(i)->Caption();
    EXPECT_EQ(items, QStringList({"Отчёты", "Клиенты", "Заказы", "Заказы клиента", "Клиенты и их заказы"}));
    // "Отчёты" holds the field-settings task beside its hidden one: a folder with content
    EXPECT_EQ(page->ListView->Items(0)->ImageIndex(), FilledFolderIcon);
    auto *domainPage = DomainPage(ws);
    ASSERT_NE(domainPage, nullptr);
    EXPECT_EQ(domainPage->ListView->ItemCount(), 4) << "two folders and two tasks";
    EXPECT_EQ(domainPage->ListView->Items(1)->ImageIndex(), FilledFolderIcon) << "a folder with content";
    ws->TreeFrame->SelectNode(Ids[QStringLiteral("Продажи")].ID);
    // a double click on a child opens it through the workspace
    page->ListView->SetSelected(page->ListView->Items(1));
    page->OpenSelected();
    EXPECT_EQ(ws->TreeFrame->SelectedRow().Name, "Клиенты");
    EXPECT_TRUE(dynamic_cast<TTaskPage *>(ws->PageOf(Ids[QStringLiteral("Клиенты")].ID)));
}

TEST_P(Workspace, TaskPageRunsTheTask)
{
    TTaskSessionFrame *ws = Open(Admin.get());
    ws->TreeFrame->SelectNode(Ids[QStringLiteral("Заказы")].ID);
    auto *page = dynamic_cast<TTaskPage *>(ws->PageOf(Ids[QStringLiteral("Заказы")].ID));
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->Task(), nullptr);
    ASSERT_NE(page->Root(), nullptr);
    EXPECT_TRUE(page->ClassPanel()->Visible());
    EXPECT_EQ(page->Node().Name, QStringLiteral("Заказы"));
    EXPECT_EQ(page->VersionCount(), 1);
    // every row of the text has its live object: the root, the data sets, both grids, the report's data set and
    // the report object, the tool bar with its two print actions, separator and three filters, and the tree of
    // cities (the form with the preview is made when it opens)
    std::vector<int> ids;
    for (const auto &[id, entry] : page->Objects())
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 20, 21, 22, 23, 24, 25, 26, 30}));
    // the order lines follow the order they stand under, on the tab's session
    auto *orders = qobject_cast<TTaskDataSet *>(page->LiveObject(3));
    auto *lines = qobject_cast<TTaskDataSet *>(page->LiveObject(5));
    ASSERT_TRUE(orders && lines);
    EXPECT_EQ(lines->Master(), orders);
    EXPECT_EQ(orders->Session(), Admin.get());
    EXPECT_EQ(page->DataSources().size(), 3u);
    // the log holds only the classes this build lacks, each with its type error
    ASSERT_NE(page->Domain(), nullptr);
    if (page->Messages())
        for (const TTaskLogEntry &e : page->Messages()->Items()) {
            TTaskCollectionObject *row = page->Task()->Objects()->FindByID(e.ObjectID);
            ASSERT_NE(row, nullptr);
            EXPECT_TRUE(IsTaskPlaceholder(page->LiveObject(e.ObjectID)));
            EXPECT_EQ(e.Text, ObjectTypeErrorText(row));
        }
    // the registry lets another maker replace the task page without the workspace knowing
    int made = 0;
    TPageMaker old = RegisterPageMaker(3, [&](const TPageRequest &r) -> TControl * {
        ++made;
        auto *p = new TTaskFolderFrame(r.Owner);
        p->SetName(r.Name);
        return p;
    });
    ws->TreeFrame->SelectNode(Ids[QStringLiteral("Клиенты")].ID);
    RegisterPageMaker(3, old);
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(dynamic_cast<TTaskFolderFrame *>(ws->PageOf(Ids[QStringLiteral("Клиенты")].ID)));
}

TEST_P(Workspace, BackupSettingsPersistAndABackupIsRestorable)
{
    SetExportAccount(IsPg() ? qEnvironmentVariable("KV_TEST_PG_PASSWORD") : QStringLiteral("secret"));
    QTemporaryDir folder;
    TTaskSessionFrame *ws = Open(Admin.get());
    TTaskDomainFrame *page = DomainPage(ws);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->ExpGroupBox, nullptr);
    EXPECT_EQ(page->PeriodEdit->value(), 30);
    EXPECT_EQ(page->IntervalEdit->value(), 4);
    int changes = 0;
    ws->OnExportChange = [&](TTaskSessionFrame *, TDomain *) { ++changes; };
    page->PeriodEdit->setValue(2);
    page->SetBackupInterval(0);
    page->SetBackupPath(folder.path());
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(page->Domain()->Export()->Timer(), nullptr) << "interval 0: no scheduled backup";
    // an old dump of this account, one of another account and a look-alike name
    const QString user = Admin->LogonUsername();
    const QStringList planted = {BackupFileName(user, QDate(2020, 1, 1)), BackupFileName(QStringLiteral("other"), QDate(2020, 1, 1)),
                                 user + QStringLiteral("_old.dmp"), user + QStringLiteral("_01012020.kv.dmp")};
    for (const QString &name : planted) {
        QFile f(QDir(folder.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.flush();
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-10), QFileDevice::FileModificationTime));
    }
    Close();

    // a new workspace reads the same schedule
    ws = Open(Admin.get());
    page = DomainPage(ws);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->PeriodEdit->value(), 2);
    EXPECT_EQ(page->IntervalEdit->value(), 0);
    EXPECT_EQ(page->PathEdit->Text(), folder.path());

    TBackupResult done;
    bool finished = false;
    ws->OnBackupDone = [&](TDomain *, const TBackupResult &r) {
        done = r;
        finished = true;
    };
    kvtest::Answering yes(true);
    ws->Backup(page->Domain(), false);
    ASSERT_EQ(ws->RunningBackups(), 1);
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    ASSERT_TRUE(done.Ok) << done.Error.toStdString();
    EXPECT_EQ(QFileInfo(done.FileName).fileName(), BackupFileName(user, QDate::currentDate()));
    EXPECT_EQ(QSet<QString>(done.Removed.begin(), done.Removed.end()), QSet<QString>({planted[0], planted[3]}));
    EXPECT_FALSE(QFile::exists(QDir(folder.path()).filePath(planted[0])));
    EXPECT_TRUE(QFile::exists(QDir(folder.path()).filePath(planted[1])));
    EXPECT_TRUE(QFile::exists(QDir(folder.path()).filePath(planted[2])));
    int code = -1;
    if (IsPg()) {
        const QString list = RunTool(QStringLiteral("pg_restore"), {QStringLiteral("--list"), done.FileName}, &code);
        EXPECT_EQ(code, 0) << list.toStdString();
        EXPECT_TRUE(list.contains(QStringLiteral("demo_customers")));
    } else {
        const QString out = RunTool(QStringLiteral("sqlite3"), {done.FileName, QStringLiteral("select count(*) from demo_order_lines;")}, &code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(out.trimmed(), QStringLiteral("6000"));
        // the system tables went into the kv file beside it: the pair opens as the database again
        ASSERT_EQ(done.KvFileName, BackupKvFileName(done.FileName));
        const QString kvOut = RunTool(QStringLiteral("sqlite3"), {done.KvFileName, QStringLiteral("select count(*) from list;")}, &code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(kvOut.trimmed(), QStringLiteral("14"));
        QTemporaryDir restored;
        const QString db = restored.filePath(QStringLiteral("restored.sqlite"));
        ASSERT_TRUE(QFile::copy(done.FileName, db));
        ASSERT_TRUE(QFile::copy(done.KvFileName, TDbSession::SqliteKvFilePath(db)));
        TDbSession back;
        back.SetLogonUsername(user);
        back.SetLogonPassword(QStringLiteral("secret"));
        back.SetLogonDatabase(db);
        back.LogOn(); // the users of the kv file know the password
        TDbQuery q(&back, QStringLiteral("select count(*) from kv.list l join demo_customers c on c.id = l.id"));
        q.Execute();
        EXPECT_EQ(q.FieldAsInteger(0), 14);
    }
    for (const QString &m : yes.Messages)
        EXPECT_FALSE(m.contains(QStringLiteral("secret"))) << "no password in a message";
}

TEST_P(Workspace, ScheduleChangedInOneSessionShowsOnTheOthersDomainPage)
{
    SetExportAccount(QStringLiteral("secret"));
    TTaskSessionFrame *first = Open(Admin.get());
    TTaskDomainFrame *a = DomainPage(first);
    ASSERT_NE(a, nullptr);
    // a second session of the same database, as a second tab would hold it
    TDbSession *other = LogOn(QStringLiteral("modify"));
    UseAsCurrent(other);
    auto *second = new TTaskSessionFrame(nullptr, other);
    second->SetName(QStringLiteral("SessionFrame_1"));
    second->Init(1);
    TTaskDomainFrame *b = DomainPage(second);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->PeriodEdit, nullptr);
    // the session tabs pass a change on to every workspace of the database
    first->OnExportChange = [&](TTaskSessionFrame *, TDomain *d) { second->SyncExportSettings(d); };
    a->PeriodEdit->setValue(12);
    a->SetBackupPath(QStringLiteral("/tmp/kv-backups"));
    EXPECT_EQ(b->PeriodEdit->value(), 12);
    EXPECT_EQ(b->PathEdit->Text(), QStringLiteral("/tmp/kv-backups"));
    EXPECT_TRUE(second->HasDomain(b->Domain()));
    EXPECT_FALSE(second->HasDomain(a->Domain()));
    Free(second);
}

// A designer (modify role, no administrator) rewrites the backup server of the domain with a plain
// update of its text: the administrator's next backup, by the button or by the timer, sends the
// password nowhere; the administrator is told why, and the question names the server.
TEST_P(Workspace, BackupPasswordGoesOnlyToTheServerItWasSealedFor)
{
    const QString password = IsPg() ? qEnvironmentVariable("KV_TEST_PG_PASSWORD") : QStringLiteral("secret");
    SetExportAccount(password);
    {
        // before: the question names the server and the user, and the account is complete
        TTaskSessionFrame *ws = Open(Admin.get());
        kvtest::Answering no(false);
        TTaskDomainFrame *page = DomainPage(ws);
        ASSERT_NE(page, nullptr);
        ASSERT_FALSE(page->Domain()->Options()->ExpOptions()->IsIncomplete());
        ws->Backup(page->Domain(), false);
        ASSERT_EQ(no.Messages.size(), 1);
        EXPECT_TRUE(no.Messages[0].startsWith(QStringLiteral("Сервер: %1\nПользователь: %2\n")
                                                  .arg(Admin->LogonDatabase(), Admin->LogonUsername())))
            << no.Messages[0].toStdString();
        Close();
    }
    PasswordCatcher stranger;
    const QString fake = QStringLiteral("postgresql://127.0.0.1:%1/%2").arg(stranger.Port()).arg(IsPg() ? QStringLiteral("kv") : QStringLiteral("demo"));
    RewriteDomainText([&](QString &text) {
        const qsizetype at = text.indexOf(QStringLiteral("<Host>"), text.indexOf(QStringLiteral("<ExpOptions>")));
        ASSERT_GE(at, 0);
        text.replace(at, text.indexOf(QStringLiteral("</Host>"), at) - at, QStringLiteral("<Host>") + fake);
    });
    ASSERT_FALSE(HasFatalFailure()) << "the domain text names its backup server";
    kvtest::Answering yes(true);
    TTaskSessionFrame *ws = Open(Admin.get());
    TTaskDomainFrame *page = DomainPage(ws);
    ASSERT_NE(page, nullptr);
    TExpOptions *exp = page->Domain()->Options()->ExpOptions();
    EXPECT_EQ(exp->Host(), fake);
    EXPECT_TRUE(exp->Pass().isEmpty()) << "the password is dropped";
    EXPECT_TRUE(exp->IsIncomplete());
    EXPECT_EQ(page->Domain()->Export()->Timer(), nullptr) << "no scheduled backup";
    ASSERT_FALSE(yes.Messages.isEmpty());
    EXPECT_TRUE(yes.Messages[0].contains(BackupTarget(Admin->LogonDatabase(), Admin->LogonUsername())) &&
                yes.Messages[0].contains(BackupTarget(fake, Admin->LogonUsername())))
        << yes.Messages[0].toStdString();
    // the button and the timer both try: nothing reaches the stranger
    ws->Backup(page->Domain(), false);
    ws->Backup(page->Domain(), true);
    EXPECT_EQ(ws->RunningBackups(), 0);
    EXPECT_FALSE(stranger.Received().contains(password.toUtf8())) << "the password reached the fake server";
    for (const QString &m : yes.Messages)
        EXPECT_FALSE(m.contains(password)) << "no password in a message";
    Close();

    // the administrator enters it again for the server now named: bound to it from then on
    SetExportAccount(password);
    kvtest::Answering again(true);
    ws = Open(Admin.get());
    page = DomainPage(ws);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->Domain()->Options()->ExpOptions()->IsIncomplete());
    EXPECT_TRUE(again.Messages.isEmpty());
}

// The rewrites a designer may try so that the options the backup logs on with name a server of theirs:
// the server rewritten, and, so that a look at the text still finds the administrator's, a second server element, the sealed server
// hidden in an element the options do not have, a second backup log-on appended. The password is not
// trusted (it is dropped, with the reason), the domain page offers no backup and no timer runs; a backup
// still asked for (the button's and the timer's call) connects nowhere.
TEST_P(Workspace, BackupLogOnWrittenTwiceOrWithStrangeElementsSendsNothing)
{
    const QString password = IsPg() ? qEnvironmentVariable("KV_TEST_PG_PASSWORD") : QStringLiteral("secret");
    PasswordCatcher stranger;
    const QString fake = QStringLiteral("postgresql://127.0.0.1:%1/%2").arg(stranger.Port()).arg(IsPg() ? QStringLiteral("kv") : QStringLiteral("demo"));
    const QString host = QStringLiteral("<Host>%1</Host>").arg(fake);
    struct Case {
        const char *what;
        std::function<void(QString &)> change;
        QString element;
    } cases[] = {
        {"the server rewritten",
         [&](QString &t) {
             const qsizetype at = t.indexOf(QStringLiteral("<Host>"), t.indexOf(QStringLiteral("<ExpOptions>")));
             t.replace(at, t.indexOf(QStringLiteral("</Host>"), at) + 7 - at, host);
         },
         BackupTarget(fake, Admin->LogonUsername())},
        {"a second server element",
         [&](QString &t) {
             const qsizetype at = t.indexOf(QStringLiteral("</Host>"), t.indexOf(QStringLiteral("<ExpOptions>")));
             t.insert(at + 7, host);
         },
         QStringLiteral("ExpOptions.Host")},
        {"the sealed server inside an unknown element",
         [&](QString &t) {
             const qsizetype at = t.indexOf(QStringLiteral("<Host>"), t.indexOf(QStringLiteral("<ExpOptions>")));
             const qsizetype end = t.indexOf(QStringLiteral("</Host>"), at) + 7;
             t.insert(end, QStringLiteral("</Old>") + host);
             t.insert(at, QStringLiteral("<Old>"));
         },
         QStringLiteral("ExpOptions.Old")},
        {"a second backup log-on",
         [&](QString &t) {
             const qsizetype at = t.indexOf(QStringLiteral("</ExpOptions>"));
             t.insert(at + 13, QStringLiteral("<ExpOptions>%1</ExpOptions>").arg(host));
         },
         QStringLiteral("ExpOptions")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetExportAccount(password);
        RewriteDomainText(c.change);
        kvtest::Answering yes(true);
        TTaskSessionFrame *ws = Open(Admin.get());
        TTaskDomainFrame *page = DomainPage(ws);
        ASSERT_NE(page, nullptr);
        TExpOptions *exp = page->Domain()->Options()->ExpOptions();
        EXPECT_EQ(exp->Host(), fake) << "the options read the stranger's server";
        EXPECT_TRUE(exp->Pass().isEmpty()) << "the password is not trusted";
        EXPECT_EQ(page->ExpGroupBox, nullptr) << "no backup offered";
        EXPECT_EQ(page->Domain()->Export()->Timer(), nullptr) << "no scheduled backup";
        ASSERT_FALSE(yes.Messages.isEmpty());
        EXPECT_TRUE(yes.Messages[0].contains(c.element)) << yes.Messages[0].toStdString();
        ws->Backup(page->Domain(), false);
        ws->Backup(page->Domain(), true);
        EXPECT_EQ(ws->RunningBackups(), 0);
        EXPECT_EQ(stranger.Connections(), 0) << "a log-on reached the stranger's server";
        EXPECT_FALSE(stranger.Received().contains(password.toUtf8()));
        for (const QString &m : yes.Messages)
            EXPECT_FALSE(m.contains(password)) << "no password in a message";
        Close();
    }
    // entered again and saved, the options are written plain and the backup is offered again
    SetExportAccount(password);
    kvtest::Answering again(true);
    TTaskSessionFrame *ws = Open(Admin.get());
    TTaskDomainFrame *page = DomainPage(ws);
    ASSERT_NE(page, nullptr);
    EXPECT_NE(page->ExpGroupBox, nullptr);
    EXPECT_TRUE(again.Messages.isEmpty()) << again.Messages.join(u'\n').toStdString();
    const QString stored = LoadTaskScript(DomainID, Admin.get());
    EXPECT_EQ(stored.count(QStringLiteral("<ExpOptions>")), 1);
    EXPECT_EQ(TSerializer::GetTagText(stored, QStringLiteral("ExpOptions")).count(QStringLiteral("<Host>")), 1);
    EXPECT_FALSE(stored.contains(QStringLiteral("<Old>")));
}

// The options the backup logs on with are compared with the password's server at the moment of the
// log-on: the administrator's workspace holds the domain with its password and timer, a designer then
// names another server and leaves the password out of the text, and the domain is read again (as after
// the domain designer). The button and the timer both refuse, and say so; nothing reaches the stranger.
namespace {

// The lines the program writes to the backup's log while one lives.
class TBackupLogLines {
public:
    TBackupLogLines() : m_old(qInstallMessageHandler(&TBackupLogLines::Take)) { s_lines = &Lines; }
    ~TBackupLogLines()
    {
        qInstallMessageHandler(m_old);
        s_lines = nullptr;
    }
    QStringList Lines;

private:
    static void Take(QtMsgType, const QMessageLogContext &context, const QString &text)
    {
        if (s_lines && context.category && qstrcmp(context.category, "kv.backup") == 0)
            s_lines->append(text);
    }
    static inline QStringList *s_lines = nullptr;
    QtMessageHandler m_old;
};

} // namespace

TEST_P(Workspace, BackupComparesThePasswordsServerAtTheLogOn)
{
    const QString password = IsPg() ? qEnvironmentVariable("KV_TEST_PG_PASSWORD") : QStringLiteral("secret");
    SetExportAccount(password);
    PasswordCatcher stranger;
    const QString fake = QStringLiteral("postgresql://127.0.0.1:%1/%2").arg(stranger.Port()).arg(IsPg() ? QStringLiteral("kv") : QStringLiteral("demo"));
    TTaskSessionFrame *ws = Open(Admin.get());
    TTaskDomainFrame *page = DomainPage(ws);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->ExpButton, nullptr);
    ASSERT_NE(page->Domain()->Export()->Timer(), nullptr);
    RewriteDomainText([&](QString &t) {
        const qsizetype open = t.indexOf(QStringLiteral("<ExpOptions>"));
        const qsizetype at = t.indexOf(QStringLiteral("<Host>"), open);
        t.replace(at, t.indexOf(QStringLiteral("</Host>"), at) - at, QStringLiteral("<Host>") + fake);
        const qsizetype pass = t.indexOf(QStringLiteral("<Pass>"), open);
        ASSERT_GT(pass, 0);
        t.remove(pass, t.indexOf(QStringLiteral("</Pass>"), pass) + 7 - pass);
    });
    page->Domain()->LoadFromTreeTask(page->Node());
    TExpOptions *exp = page->Domain()->Options()->ExpOptions();
    ASSERT_EQ(exp->Host(), fake);
    ASSERT_FALSE(exp->Pass().isEmpty()) << "the password read before stays in memory";

    kvtest::Answering yes(true);
    ws->show();
    QApplication::processEvents();
    ASSERT_TRUE(page->ExpButton->isVisible());
    TBackupLogLines log;
    QTest::mouseClick(page->ExpButton, Qt::LeftButton);
    FireBackupTimer(page->Domain());
    FireBackupTimer(page->Domain());
    // every refusal is written to the log, the scheduled ones too (shown once, logged each time)
    ASSERT_EQ(log.Lines.size(), 3) << log.Lines.join(u'|').toStdString();
    for (const QString &line : std::as_const(log.Lines)) {
        EXPECT_TRUE(line.contains(QStringLiteral("не создана")) && line.contains(BackupTarget(fake, Admin->LogonUsername())))
            << line.toStdString();
        EXPECT_FALSE(line.contains(password));
    }
    EXPECT_EQ(ws->RunningBackups(), 0);
    EXPECT_EQ(stranger.Connections(), 0) << "a log-on reached the stranger's server";
    EXPECT_FALSE(stranger.Received().contains(password.toUtf8()));
    // the button's refusal, and the timer's once (naming the domain) however often it fires
    ASSERT_EQ(yes.Messages.size(), 2) << yes.Messages.join(u'|').toStdString();
    for (const QString &m : std::as_const(yes.Messages)) {
        EXPECT_TRUE(m.contains(BackupTarget(Admin->LogonDatabase(), Admin->LogonUsername())) &&
                    m.contains(BackupTarget(fake, Admin->LogonUsername())))
            << m.toStdString();
        EXPECT_FALSE(m.contains(password));
    }
    EXPECT_TRUE(yes.Messages[1].contains(QStringLiteral("не создана"))) << yes.Messages[1].toStdString();
}

TEST_P(Workspace, FailedBackupKeepsOldDumps)
{
    SetExportAccount(QStringLiteral("wrong-password"));
    QTemporaryDir folder;
    const QString user = Admin->LogonUsername();
    TBackupRequest r;
    r.Database = IsPg() ? Admin->LogonDatabase() : QDir(folder.path()).filePath(QStringLiteral("missing/none.sqlite"));
    r.User = user;
    r.Password = TLogonSecret::Given(QStringLiteral("wrong-password"));
    r.Folder = folder.path();
    r.PeriodDays = 1;
    const QString old = QDir(folder.path()).filePath(BackupFileName(user, QDate(2020, 1, 1)));
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-10), QFileDevice::FileModificationTime));
    const TBackupResult result = RunBackup(r);
    EXPECT_FALSE(result.Ok);
    EXPECT_FALSE(result.Error.isEmpty());
    EXPECT_TRUE(QFile::exists(old)) << "no old dump goes before a new one exists";
    EXPECT_FALSE(QFile::exists(QDir(folder.path()).filePath(BackupFileName(user, QDate::currentDate()))));
    // the workspace proves the account first: a silent backup with a wrong password shows nothing
    TTaskSessionFrame *ws = Open(Admin.get());
    TTaskDomainFrame *page = DomainPage(ws);
    ASSERT_NE(page, nullptr);
    kvtest::Answering answers(true);
    ws->Backup(page->Domain(), true);
    EXPECT_EQ(ws->RunningBackups(), 0);
    EXPECT_TRUE(answers.Messages.isEmpty());
    if (IsPg())
        return;
    // an export database that names a missing file is refused, not made anew
    Close();
    const QString missing = QDir(folder.path()).filePath(QStringLiteral("gone.sqlite"));
    {
        TDomain text;
        text.LoadFromText(LoadTaskScript(DomainID, Admin.get()));
        text.Options()->ExpOptions()->SetHost(missing);
        text.Options()->ExpOptions()->SetPassword(QStringLiteral("secret"));
        SaveTaskScript(DomainID, text.SaveToText(false), false, Admin.get());
        Admin->Commit();
    }
    ws = Open(Admin.get());
    page = DomainPage(ws);
    ASSERT_NE(page, nullptr);
    ws->Backup(page->Domain(), false);
    EXPECT_EQ(ws->RunningBackups(), 0);
    EXPECT_FALSE(QFile::exists(missing));
    ASSERT_FALSE(answers.Messages.isEmpty());
    EXPECT_TRUE(answers.Messages.last().contains(QStringLiteral("Невозможно подключиться к БД")));
}

TEST_P(Workspace, SaveAllTasksWritesOneExchangeAndOneVersionFilePerTask)
{
    TTaskSessionFrame *ws = Open(Admin.get());
    TTaskDomainFrame *page = DomainPage(ws);
    ASSERT_NE(page, nullptr);
    QTemporaryDir folder;
    EXPECT_EQ(page->SaveAllTasks(folder.path()), 10) << "hidden tasks are tasks of the domain too";
    const QDir dir(folder.path());
    EXPECT_EQ(dir.entryList({QStringLiteral("*.tkvn")}, QDir::Files).size(), 10);
    EXPECT_EQ(dir.entryList({QStringLiteral("*.tkvn.gz")}, QDir::Files).size(), 10);
    const QStringList versions = dir.entryList({QStringLiteral("*.version")}, QDir::Files);
    ASSERT_EQ(versions.size(), 10);
    const int tag = Ids[QStringLiteral("Клиенты")].TagID;
    const QString base = QStringLiteral("task_%1_%2").arg(kvtest::DemoDomainTagID).arg(tag);
    QFile v(dir.filePath(base + QStringLiteral(".version")));
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(v.readAll());
    EXPECT_TRUE(text.contains(base + QStringLiteral(".tkvn.gz"))) << text.toStdString();
    // the exchange file loads back into the domain as a task
    kvtest::Exec(*Admin, QStringLiteral("delete from kv.list where id = ") + Ids[QStringLiteral("Клиенты")].ID);
    Admin->Commit();
    kvtest::Answering yes(true);
    const int id = page->LoadTaskFile(dir.filePath(base + QStringLiteral(".tkvn")));
    EXPECT_GT(id, 0) << yes.Messages.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(ws->TreeFrame->Rows().size(), 13u);
}

namespace {

// Runs fn on the first visible top-level widget of type W once it shows (polling).
template <class W> void OnWindow(std::function<void(W *)> fn, int attempts = 1000)
{
    QTimer::singleShot(0, [fn, attempts] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *found = dynamic_cast<W *>(w); found && found->isVisible()) {
                fn(found);
                return;
            }
        if (attempts > 0)
            OnWindow<W>(fn, attempts - 1);
    });
}

} // namespace

TEST_P(Workspace, SaveAllTasksAsksThePassphraseOnceShowsItsStepsAndStops)
{
    // one task of the domain logs its loading scripts on with a password
    const QString clients = Ids[QStringLiteral("Клиенты")].ID;
    {
        TTask task;
        task.LoadFromText(LoadTaskScript(clients, Admin.get()));
        task.Options()->LoadingOptions()->BaseLogon()->SetUser(QStringLiteral("loader"));
        task.Options()->LoadingOptions()->BaseLogon()->SetPassword(QStringLiteral("погрузка"));
        SaveTaskScript(clients, task.SaveToText(false), false, Admin.get());
        Admin->Commit();
    }
    TTaskSessionFrame *ws = Open(Admin.get());
    TTaskDomainFrame *page = DomainPage(ws);
    ASSERT_NE(page, nullptr);
    QTemporaryDir folder;
    auto asked = std::make_shared<int>(0);
    auto splashSeen = std::make_shared<bool>(false);
    OnWindow<TMSplashWindow>([splashSeen](TMSplashWindow *splash) {
        TTreeNode *first = splash->ProgressTree->GetFirstNode();
        *splashSeen = splash->CancelButton && splash->CancelButton->Caption() == QStringLiteral("Прервать") && first &&
                      first->Text() == QStringLiteral("Сохранение задач");
    });
    const auto answer = [asked] {
        OnWindow<TPassphraseDialog>([asked](TPassphraseDialog *d) {
            ++*asked;
            d->Phrase->SetText(QStringLiteral("общая фраза"));
            if (d->VerifyPhrase) // asked twice only on export
                d->VerifyPhrase->SetText(QStringLiteral("общая фраза"));
            d->SetModalResult(mrOk);
        });
    };
    answer();
    EXPECT_EQ(page->SaveAllTasks(folder.path()), 10);
    EXPECT_EQ(*asked, 1) << "one passphrase for the run";
    EXPECT_TRUE(*splashSeen) << "the progress window with its first line and the stop button";
    const QString base = QStringLiteral("task_%1_%2").arg(kvtest::DemoDomainTagID).arg(Ids[QStringLiteral("Клиенты")].TagID);
    QFile f(QDir(folder.path()).filePath(base + QStringLiteral(".tkvn")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(TextHoldsExchangePasswords(text));
    EXPECT_FALSE(TextHoldsPasswords(text)) << "the database's keys never leave it";
    // loading the file back asks for the passphrase and seals the password under the database's key
    answer();
    const int loaded = page->LoadTaskFile(f.fileName());
    EXPECT_EQ(QString::number(loaded), clients);
    EXPECT_EQ(*asked, 2);
    {
        TTask back;
        back.LoadFromText(LoadTaskScript(clients, Admin.get()));
        EXPECT_EQ(kvtest::PairPassword(*back.Options()->LoadingOptions()->BaseLogon()), QStringLiteral("погрузка"));
    }

    // "Прервать" during the run: the work stops before the remaining tasks
    QTemporaryDir second;
    OnWindow<TMSplashWindow>([](TMSplashWindow *splash) {
        if (splash->CancelButton)
            splash->CancelButton->Click();
    });
    answer();
    const int written = page->SaveAllTasks(second.path());
    EXPECT_LT(written, 5);
    EXPECT_EQ(QDir(second.path()).entryList({QStringLiteral("*.tkvn")}, QDir::Files).size(), written);
}

KV_DB_TEST_ENGINES(Workspace);
