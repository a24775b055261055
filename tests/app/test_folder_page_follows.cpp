// A folder's page in the main window follows what the designers' window does to the tree while it is open: a
// folder made under it, a task renamed in it and the folder deleted again show among its icons at once, without
// opening the page again. Tried by mouse and keys on the demo database.
#include "DemoWindowEnv.h"
#include "NavigatorGestures.h"

#include "app/DesignerForm.h"
#include "app/DomainPage.h"
#include "app/FolderPage.h"
#include "app/MainForm.h"
#include "app/Navigator.h"
#include "app/SessionTabs.h"
#include "app/Workspace.h"
#include "app/WorkspaceHost.h"
#include "components/SmallPieces.h"
#include "components/TreeViews.h"
#include "platform/ui/ComCtrls.h"
#include "tests/common/ModalAnswers.h"
#include "tests/designer/Gestures.h"

#include <QMenu>
#include <QMessageBox>

using namespace kv;

namespace {

QStringList Captions(TTaskFolderFrame *page)
{
    QStringList out;
    for (int i = 0; i < page->ListView->ItemCount(); ++i)
        out << page->ListView->Items(i)->Caption();
    return out;
}

// The one visible folder page of the workspace (a domain's page is a folder page too: not that one).
TTaskFolderFrame *VisibleFolderPage(TTaskSessionFrame *ws)
{
    for (TTaskFolderFrame *p : ws->findChildren<TTaskFolderFrame *>())
        if (p->isVisible() && !dynamic_cast<TTaskDomainFrame *>(p))
            return p;
    return nullptr;
}

} // namespace

class FolderPageFollowsTest : public DemoFeaturesTest {};

TEST_F(FolderPageFollowsTest, AFolderMadeATaskRenamedAndAFolderDeletedInTheDesignersWindowShowOnTheOpenFolderPage)
{
    QString db;
    TMainForm *main = nullptr;
    TTaskSessionFrame *ws = OpenDemoWorkspace(db, main);
    ASSERT_NE(ws, nullptr);

    // the folder "Справочники" chosen in the main window's navigator: its page shows its tasks
    TTreeNode *folder = kvtest::NavNode(ws->TreeFrame->TreeView, QStringLiteral("Справочники"));
    ASSERT_NE(folder, nullptr);
    kvtest::ClickNode(ws->TreeFrame->TreeView, folder);
    TTaskFolderFrame *page = nullptr;
    ASSERT_TRUE(kvtest::WaitFor([&] { return (page = VisibleFolderPage(ws)) != nullptr; }));
    ASSERT_TRUE(Captions(page).contains(QStringLiteral("Города"))) << Captions(page).join(u',').toStdString();
    ASSERT_FALSE(Captions(page).contains(QStringLiteral("Склад")));

    TDesignerForm *designers = kvtest::ShowDesigners(main);
    ASSERT_NE(designers, nullptr);
    TTaskTreeFrame *nav = designers->DesignerFrame->TreeFrame;
    TTreeView *tree = nav->TreeView;

    // "Создать" ▾ "Папку" under the same folder, the name typed
    ASSERT_NE(kvtest::NavNode(tree, QStringLiteral("Справочники")), nullptr);
    kvtest::ClickNode(tree, kvtest::NavNode(tree, QStringLiteral("Справочники")));
    ASSERT_TRUE(kvtest::WaitFor([&] { return tree->Selected() && tree->Selected()->Text().startsWith(QStringLiteral("Справочники")); }, 3000))
        << (tree->Selected() ? tree->Selected()->Text().toStdString() : std::string("nothing chosen"));
    kv::TToolButton *create = kvtest::ButtonCaptioned(nav, QStringLiteral("Создать"));
    ASSERT_NE(create, nullptr);
    {
        // the name typed and "inside the chosen folder" ticked
        bool inside = false;
        kvtest::TShownWatcher<TCreateDialog> named([&](TCreateDialog *d) {
            kvtest::TypeOver(d->Edit->Widget(), QStringLiteral("Склад"));
            if (d->CheckBox->Visible() && !d->CheckBox->Checked())
                kvtest::ClickButton(d->CheckBox->Widget());
            inside = d->CheckBox->Checked();
            kvtest::ClickButton(d->OKButton->Widget());
        });
        ASSERT_TRUE(kvtest::PickFromButtonMenu(create, QStringLiteral("Папку")));
        ASSERT_TRUE(kvtest::WaitFor([&] { return kvtest::NavNode(tree, QStringLiteral("Склад")) != nullptr; }));
        EXPECT_TRUE(inside);
    }
    for (const auto &[k, r] : nav->Rows()) {
        if (r.Name == QStringLiteral("Склад")) {
            EXPECT_EQ(r.FK_ID, page->Node().ID) << "made under the folder of the page";
        }
    }
    EXPECT_TRUE(kvtest::WaitFor([&] { return Captions(page).contains(QStringLiteral("Склад")); }, 3000))
        << Captions(page).join(u',').toStdString();

    // the task "Города" renamed from the node's menu (a right click)
    {
        TTreeNode *task = kvtest::NavNode(tree, QStringLiteral("Города"));
        ASSERT_NE(task, nullptr);
        kvtest::ClickNode(tree, task);
        kvtest::TNameAnswers names({QStringLiteral("Города и сёла")});
        kvtest::TMenuPick pick(QStringLiteral("Переименовать задачу"));
        // as the window system delivers it: the press, then the menu's own event
        QWidget *window = tree->viewport()->window();
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, Qt::NoModifier,
                          tree->viewport()->mapTo(window, kvtest::NodePoint(tree, task)));
        ASSERT_TRUE(kvtest::WaitFor([&] { return pick.Picked; }, 5000)) << pick.Seen.join(u',').toStdString();
        ASSERT_TRUE(kvtest::WaitFor([&] { return kvtest::NavNode(tree, QStringLiteral("Города и сёла")) != nullptr; }));
    }
    EXPECT_TRUE(kvtest::WaitFor([&] { return Captions(page).contains(QStringLiteral("Города и сёла")); }, 3000))
        << Captions(page).join(u',').toStdString();
    EXPECT_FALSE(Captions(page).contains(QStringLiteral("Города")));

    // the new folder deleted again by the bar's delete button, the question answered "Да" by a click
    {
        TTreeNode *made = kvtest::NavNode(tree, QStringLiteral("Склад"));
        ASSERT_NE(made, nullptr);
        kvtest::ClickNode(tree, made);
        kv::TToolButton *remove = kvtest::ButtonCaptioned(nav, QStringLiteral("Удалить папку"));
        ASSERT_NE(remove, nullptr);
        int asked = 0;
        kvtest::TShownWatcher<QMessageBox> yes([&](QMessageBox *box) {
            ++asked;
            kvtest::ClickButton(box->button(QMessageBox::Yes));
        });
        kvtest::ClickButton(remove);
        ASSERT_TRUE(kvtest::WaitFor([&] { return kvtest::NavNode(tree, QStringLiteral("Склад")) == nullptr; }));
        EXPECT_EQ(asked, 1);
    }
    EXPECT_TRUE(kvtest::WaitFor([&] { return !Captions(page).contains(QStringLiteral("Склад")); }, 3000))
        << Captions(page).join(u',').toStdString();
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(VisibleFolderPage(ws), page) << "the same page, not one opened again";
    QApplication::processEvents();
    EXPECT_TRUE(main->grab().save(kvtest::ScreenshotPath(QStringLiteral("folder-page-follows.png"))));
    designers->Close();
}
