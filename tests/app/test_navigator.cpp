// The navigator of a session workspace over the demo domain: rows by rights, hidden rows, list mode
// and the selection and expansion remembered between runs.
#include "test_workspace_env.h"

#include "platform/ui/ComCtrls.h"

using namespace kv;
using kvtest::WorkspaceTest;

class Navigator : public WorkspaceTest {};

TEST_P(Navigator, RowsByRightsAndHiddenRowsOnlyInDesignMode)
{
    const std::set<QString> dicsPart = {"Демонстрация", "Справочники", "Города", "Состояния заказов"};
    const std::set<QString> visible = {"Демонстрация", "Справочники", "Продажи", "Отчёты", "Города",
                                       "Состояния заказов", "Клиенты", "Заказы"};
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
        if (!c.user.isEmpty())
            EXPECT_EQ(ws->IsModify, c.user == QLatin1String("modify"));
    }
    // design mode (hidden rows shown) is the only way to see the hidden task
    UseAsCurrent(Admin.get());
    auto *nav = new TTaskTreeFrame(nullptr);
    nav->SetName(QStringLiteral("DesignTree"));
    nav->Privilege = true;
    nav->Load(QString(), true);
    std::set<QString> all = visible;
    all.insert(QStringLiteral("Строки заказов"));
    EXPECT_EQ(Names(nav->Rows()), all);
    Free(nav);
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
    EXPECT_EQ(captions(), QStringList({"...", "Справочники", "Продажи"})) << "a selected node is shown among its siblings";
    EXPECT_EQ(nav->ListView->Items(2)->ImageIndex(), FilledFolderIcon);
    // choosing a folder shows its children with "..." first
    choose(2);
    EXPECT_EQ(captions(), QStringList({"...", "Отчёты", "Клиенты", "Заказы"}));
    EXPECT_EQ(nav->SelectedRow().Name, "Продажи");
    EXPECT_TRUE(ws->PageOf(Ids[QStringLiteral("Продажи")].ID)) << "the selection opened the folder page";
    // "..." goes one level up, and from the children of a domain back to the domains
    choose(0);
    EXPECT_EQ(captions(), QStringList({"...", "Справочники", "Продажи"}));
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
        if (n->Text() == QStringLiteral("Продажи"))
            EXPECT_TRUE(n->Expanded());
        if (n->Text() == QStringLiteral("Справочники"))
            EXPECT_FALSE(n->Expanded());
    }
    // a remembered node that is gone selects the first node
    Close();
    kvtest::Exec(*Admin, QStringLiteral("delete from kv.list where id = ") + Ids[QStringLiteral("Заказы")].ID);
    Admin->Commit();
    ws = Open(Admin.get());
    EXPECT_EQ(ws->TreeFrame->SelectedRow().Name, "Демонстрация");
}

KV_DB_TEST_ENGINES(Navigator);
