// The navigator of a session workspace over the demo domain: rows by rights, hidden rows, list mode
// and the selection and expansion remembered between runs.
#include "test_workspace_env.h"

#include "app/DomainPage.h"
#include "app/TaskPage.h"
#include "platform/ui/ComCtrls.h"
#include "taskmodel/Domain.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"
#include "taskmodel/Domains.h"
#include "tests/platform/net/LocalServers.h"

#include <QElapsedTimer>
#include <QTimer>

using namespace kv;
using kvtest::WorkspaceTest;

class Navigator : public WorkspaceTest {};

TEST_P(Navigator, RowsByRightsAndHiddenRowsOnlyInDesignMode)
{
    const std::set<QString> dicsPart = {"Демонстрация", "Справочники", "Города", "Состояния заказов"};
    const std::set<QString> visible = {"Демонстрация", "Справочники", "Продажи", "Отчёты", "Города",
                                       "Состояния заказов", "Клиенты", "Заказы", "Панели и формы",
                                       "Модальная форма", "Настройка полей", "Заказы клиента", "Клиенты и их заказы"};
    struct Case {
        QString user; // empty: the administrator who made the database
        std::set<QString> expected;
    };
    const std::vector<Case> cases = {{QString(), visible}, {QStringLiteral("modify"), visible}, {QStringLiteral("plain"), dicsPart}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user.toStdString());
        TTaskSessionFrame *ws = Open(c.user.isEmpty() ? Admin.get() : LogOn(c.user));
        EXPECT_EQ(Names(ws->TreeFrame->Rows()), c.expected);
        EXPECT_EQ(ws->TreeFrame->TreeView->NodeCount(), int(c.expected.size()));
        if (!c.user.isEmpty()) {
            EXPECT_EQ(ws->IsModify, c.user == QLatin1String("modify"));
        }
    }
    // design mode (hidden rows shown) is the only way to see the hidden task
    TProgramHost designer(Admin.get()); // the designer's tree reads on the tab's session
    designer.SetSchemaUserID(1);
    auto *nav = new TTaskTreeFrame(nullptr);
    nav->Host = &designer;
    nav->SetName(QStringLiteral("DesignTree"));
    nav->Privilege = true;
    nav->Load(QString(), true);
    std::set<QString> all = visible;
    all.insert(QStringLiteral("Строки заказов"));
    EXPECT_EQ(Names(nav->Rows()), all);
    Free(nav);
}

// A user without any right sees an empty navigator and, above it, why and who can change that.
TEST_P(Navigator, AUserWithoutRightsIsToldWhyTheListIsEmpty)
{
    CreateUser(QStringLiteral("nobody"), {});
    TTaskSessionFrame *ws = Open(LogOn(QStringLiteral("nobody")));
    EXPECT_TRUE(ws->TreeFrame->Rows().empty());
    ASSERT_NE(ws->TreeFrame->EmptyLabel, nullptr);
    EXPECT_TRUE(ws->TreeFrame->EmptyLabel->Visible());
    EXPECT_TRUE(ws->TreeFrame->EmptyLabel->Caption().contains(QStringLiteral("не выдано прав")))
        << ws->TreeFrame->EmptyLabel->Caption().toStdString();
    // the administrator sees his tree and no such text
    TTaskSessionFrame *admin = Open(Admin.get());
    EXPECT_FALSE(admin->TreeFrame->Rows().empty());
    EXPECT_TRUE(!admin->TreeFrame->EmptyLabel || !admin->TreeFrame->EmptyLabel->Visible());
}

TEST_P(Navigator, ListModeWithUpItem)
{
    TTaskSessionFrame *ws = Open(Admin.get());
    ws->SetListShowType(lstList);
    TTaskTreeFrame *nav = ws->TreeFrame;
    ASSERT_NE(nav->ListView, nullptr);
    EXPECT_EQ(nav->TreeView, nullptr);
    auto captions = [&] {
        QStringList out;
        for (int i = 0; i < nav->ListView->ItemCount(); ++i)
            out << nav->ListView->Items(i)->Caption();
        return out;
    };
    // a click: the navigator acts once the view is done with the item
    auto choose = [&](int index) {
        nav->ListView->SetSelected(nav->ListView->Items(index));
        QCoreApplication::processEvents();
    };
    nav->SelectNode(Ids[QStringLiteral("Продажи")].ID);
    EXPECT_EQ(captions(), QStringList({"...", "Справочники", "Продажи", "Панели и формы", "Модальная форма"}))
        << "a selected node is shown among its siblings";
    EXPECT_EQ(nav->ListView->Items(2)->ImageIndex(), FilledFolderIcon);
    // choosing a folder shows its children with "..." first
    choose(2);
    EXPECT_EQ(captions(), QStringList({"...", "Отчёты", "Клиенты", "Заказы", "Заказы клиента", "Клиенты и их заказы"}));
    EXPECT_EQ(nav->SelectedRow().Name, "Продажи");
    EXPECT_TRUE(ws->PageOf(Ids[QStringLiteral("Продажи")].ID)) << "the selection opened the folder page";
    // "..." goes one level up, and from the children of a domain back to the domains
    choose(0);
    EXPECT_EQ(captions(), QStringList({"...", "Справочники", "Продажи", "Панели и формы", "Модальная форма"}));
    choose(0);
    EXPECT_EQ(captions(), QStringList({"Демонстрация"}));
    EXPECT_EQ(nav->SelectedRow().Name, "Демонстрация");
}

TEST_P(Navigator, SelectionAndExpansionSurviveARestart)
{
    TTaskSessionFrame *ws = Open(Admin.get());
    TTaskTreeFrame *nav = ws->TreeFrame;
    TTreeNode *sales = nullptr;
    for (TTreeNode *n = nav->TreeView->GetFirstNode(); n; n = n->GetNext())
        if (n->Text() == QStringLiteral("Продажи"))
            sales = n;
    ASSERT_NE(sales, nullptr);
    sales->Expand(false);
    nav->SelectNode(Ids[QStringLiteral("Заказы")].ID);
    EXPECT_EQ(nav->SelectedRow().Name, "Заказы");
    Close();

    ws = Open(Admin.get());
    nav = ws->TreeFrame;
    EXPECT_EQ(nav->SelectedRow().Name, "Заказы");
    EXPECT_TRUE(ws->PageOf(Ids[QStringLiteral("Заказы")].ID)) << "the restored node's page is open";
    for (TTreeNode *n = nav->TreeView->GetFirstNode(); n; n = n->GetNext()) {
        if (n->Text() == QStringLiteral("Продажи")) {
            EXPECT_TRUE(n->Expanded());
        }
        if (n->Text() == QStringLiteral("Справочники")) {
            EXPECT_FALSE(n->Expanded());
        }
    }
    // a remembered node that is gone selects the first node
    Close();
    kvtest::Exec(*Admin, QStringLiteral("delete from kv.list where id = ") + Ids[QStringLiteral("Заказы")].ID);
    Admin->Commit();
    ws = Open(Admin.get());
    EXPECT_EQ(ws->TreeFrame->SelectedRow().Name, "Демонстрация");
}

TEST_P(Navigator, DomainFilesFollowTheDatabaseRows)
{
    // the process-wide list holds this file alone for the test
    struct TKeep {
        QString text = GetDomains()->SaveToText();
        ~TKeep() { GetDomains()->LoadFromText(text); }
    } keep;
    GetDomains()->Items()->Clear();
    GetDomains()->Items()->Add()->SetURL(kvtest::DemoFile(QStringLiteral("demo.dkvn")));
    GetDomains()->FetchItems();
    ASSERT_TRUE(GetDomains()->HasLoadedItems()) << GetDomains()->Items()->GetItem(0)->Error.toStdString();
    TTaskSessionFrame *ws = Open(Admin.get());
    int fromDb = 0, fromFile = 0;
    QString fileDomain, fileTask;
    for (const auto &[key, row] : ws->TreeFrame->Rows()) {
        if (row.Source == 1) {
            EXPECT_EQ(fromFile, 0) << "the file's rows come after the database's";
            ++fromDb;
            continue;
        }
        ++fromFile;
        if (row.FType == 1)
            fileDomain = row.ID;
        if (row.Name == QStringLiteral("Клиенты"))
            fileTask = row.ID;
    }
    EXPECT_EQ(fromDb, 13);
    EXPECT_EQ(fromFile, 14);
    EXPECT_TRUE(fileDomain.startsWith(QStringLiteral("0_")));
    // the file's domain opens its page without a tool bar and without a backup schedule
    ws->TreeFrame->SelectNode(fileDomain);
    auto *page = dynamic_cast<TTaskDomainFrame *>(ws->PageOf(fileDomain));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->ToolBar, nullptr);
    EXPECT_FALSE(page->Domain()->Export()->OnExport);
    // a task of the file shows the objects of the text the file carries
    ws->TreeFrame->SelectNode(fileTask);
    auto *task = dynamic_cast<TTaskPage *>(ws->PageOf(fileTask));
    ASSERT_NE(task, nullptr);
    ASSERT_NE(task->Task(), nullptr);
    EXPECT_EQ(task->Objects().size(), size_t(task->Task()->Objects()->Count())) << "every row has its live object";
    EXPECT_NE(task->Root(), nullptr);
    // design mode works on the database alone
    TProgramHost designer(Admin.get()); // the designer's tree reads on the tab's session
    designer.SetSchemaUserID(1);
    auto *nav = new TTaskTreeFrame(nullptr);
    nav->Host = &designer;
    nav->SetName(QStringLiteral("DesignTree"));
    nav->Load(QString(), true);
    for (const auto &[key, row] : nav->Rows())
        EXPECT_EQ(row.Source, 1);
    Free(nav);
}

// A domain server that trickles its file keeps neither the window nor its navigator waiting: the event loop runs
// while the file comes, and the file's rows join the open navigator when it has come.
TEST_P(Navigator, DomainFilesFetchedWhileTheWindowRuns)
{
    struct TKeep {
        QString text = GetDomains()->SaveToText();
        ~TKeep() { GetDomains()->LoadFromText(text); }
    } keep;
    QTemporaryDir certs;
    const QString cert = certs.filePath(QStringLiteral("cert.pem")), key = certs.filePath(QStringLiteral("key.pem"));
    const QString made = kvtest::MakeLocalCertificate(cert, key);
    ASSERT_TRUE(made.isEmpty()) << made.toStdString();
    KV_START_SERVER(https, QStringLiteral("https"), kvtest::DemoFile(QString()), cert, key, QStringLiteral("http://127.0.0.1:1"));
    struct TTrust {
        QByteArray old = qgetenv("SSL_CERT_FILE");
        ~TTrust() { old.isEmpty() ? qunsetenv("SSL_CERT_FILE") : qputenv("SSL_CERT_FILE", old); }
    } trust;
    qputenv("SSL_CERT_FILE", cert.toUtf8());
    // first, the navigator of a tab whose session has logged off: it keeps the window's navigator, which
    // follows it, from nothing that comes
    TDbSession *gone = LogOn(QStringLiteral("modify"));
    TProgramHost goneHost(gone);
    goneHost.SetSchemaUserID(1);
    auto *goneNav = new TTaskTreeFrame(nullptr);
    goneNav->Host = &goneHost;
    goneNav->SetName(QStringLiteral("LoggedOffTree"));
    goneNav->Load(QString(), false);
    gone->LogOff();
    struct TFreeNav {
        TTaskTreeFrame *nav;
        ~TFreeNav() { Free(nav); }
    } freeNav{goneNav};
    TTaskSessionFrame *ws = Open(Admin.get());
    auto fileRows = [ws] {
        int n = 0;
        for (const auto &[key, row] : ws->TreeFrame->Rows())
            n += row.Source == 2;
        return n;
    };
    GetDomains()->Items()->Clear();
    GetDomains()->Items()->Add()->SetURL(https.Https(QStringLiteral("trickle/demo.dkvn")));
    QElapsedTimer clock;
    clock.start();
    GetDomains()->FetchItemsInBackground();
    EXPECT_TRUE(GetDomains()->Fetching());
    EXPECT_EQ(fileRows(), 0);
    int ticks = 0, ticksWhilePending = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++ticks;
        if (GetDomains()->Fetching())
            ++ticksWhilePending;
    });
    tick.start(0);
    while (GetDomains()->Fetching() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    tick.stop();
    ASSERT_FALSE(GetDomains()->Fetching());
    EXPECT_GT(ticksWhilePending, 10) << "the window's timers ran while the file came";
    EXPECT_TRUE(GetDomains()->Items()->GetItem(0)->Error.isEmpty()) << GetDomains()->Items()->GetItem(0)->Error.toStdString();
    EXPECT_EQ(fileRows(), 14) << "the navigator shows the file once it has come";

    // a list loaded again while a fetch is under way drops what the earlier fetch brings
    GetDomains()->FetchItemsInBackground();
    GetDomains()->LoadFromText(GetDomains()->SaveToText());
    bool fetched = false;
    QObject::connect(GetDomains(), &TDomains::Fetched, ws, [&] { fetched = true; });
    clock.restart();
    while (clock.elapsed() < 4000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(fetched);
    EXPECT_TRUE(GetDomains()->Items()->GetItem(0)->Text.isEmpty());
}

KV_DB_TEST_ENGINES(Navigator);
