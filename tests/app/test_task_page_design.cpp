// A task changed from its own page, as a user does it in the main window on the demo database: the task chosen in
// the navigator, a right click on its page, "Дизайнер задачи", a button moved on the form, "Сохранить", a comment,
// OK. The menu that started it belongs to the task's surface, which the new version replaces: the program stays up
// and the page runs the new version with the button where it was put.
#include "DemoWindowEnv.h"
#include "NavigatorGestures.h"

#include "app/WorkspaceHost.h"
#include "components/TreeViews.h"
#include "controls/TaskButtons.h"
#include "designer/DesignFrame.h"
#include "designer/FormDesigner.h"
#include "designer/SavedMeanwhileDialog.h"
#include "designer/TaskDesigner.h"
#include "foundation/TaskScripts.h"
#include "platform/db/DbSession.h"
#include "taskmodel/Task.h"

#include <QMenu>

using namespace kv;

namespace kvtest {

class TaskPageDesign : public DemoFeaturesTest {
protected:
    // The demo in the main window, the task chosen by a click in the navigator of its first session tab, its page on
    // screen.
    void OpenDemoPage(const QString &name, TMainForm *&f, TTaskSessionFrame *&ws, TTaskPage *&page)
    {
        QString db;
        ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
        f->resize(1200, 800);
        QApplication::processEvents();
        auto *host = dynamic_cast<TWorkspaceHost *>(f->SessionStrip->Workspace(0));
        ws = host ? host->Frame() : nullptr;
        ASSERT_NE(ws, nullptr);
        TTreeView *tree = ws->TreeFrame->TreeView;
        TTreeNode *node = NavNode(tree, name);
        ASSERT_NE(node, nullptr);
        ClickNode(tree, node);
        const QString id = RowId(ws, name);
        ASSERT_TRUE(WaitFor([&] { return (page = dynamic_cast<TTaskPage *>(ws->PageOf(id))) && page->Task(); }));
        ASSERT_TRUE(WaitFor([&] { return page->Widget()->isVisible(); }));
    }
    // The main window still up and no message shown; then closed.
    void CloseDemo(TMainForm *f)
    {
        EXPECT_TRUE(f->Widget()->isVisible()) << "the main window is still up";
        for (const TBoxCall &b : Boxes)
            ADD_FAILURE() << "a message showed: " << b.text.toStdString();
        kv::Free(f);
        FreeModules();
    }
    static QString RowId(TTaskSessionFrame *ws, const QString &name)
    {
        for (const auto &[key, row] : ws->TreeFrame->Rows())
            if (row.Name == name)
                return row.ID;
        return QString();
    }
    // A right click on the page, as the window system delivers it, and the item of its menu named so (null, with
    // the menu's items in seen, when there is none).
    static QAction *PageMenuItem(TMainForm *f, TTaskPage *page, const QString &text, QMenu *&menu, QStringList &seen)
    {
        QWidget *window = f->Widget()->window();
        const QPoint at = page->Widget()->mapTo(window, page->Widget()->rect().center());
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
        menu = nullptr;
        if (!WaitFor([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; }, 5000))
            return nullptr;
        for (QAction *a : menu->actions()) {
            seen << a->text();
            if (a->text().remove(u'&') == text)
                return a;
        }
        return nullptr;
    }
};

TEST_F(TaskPageDesign, SavedFromThePageMenuTheTaskComesBackChanged)
{
    // the task chosen by a click in the navigator
    TMainForm *f = nullptr;
    TTaskSessionFrame *ws = nullptr;
    TTaskPage *page = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemoPage(QStringLiteral("Действия и редакторы"), f, ws, page));
    const int version = page->Task()->Options()->Version();

    // in the task designer: a button of the task moved to the right, "Сохранить"
    int buttonId = 0;
    QRect before;
    bool designed = false;
    TShownWatcher<TTaskDesignerDialog> designer([&](TTaskDesignerDialog *d) {
        d->SetBounds(10, 10, 1300, 850);
        d->Widget()->activateWindow();
        QApplication::processEvents();
        TTaskCollectionObject *buttonRow = nullptr;
        QObject *button = nullptr;
        for (const auto &[object, row] : d->Centre().Objects())
            if (row->TypeCode() == obtButton && dynamic_cast<TTaskButton *>(object)) {
                buttonRow = row;
                button = object;
                break;
            }
        ASSERT_NE(buttonRow, nullptr) << "the task has a button";
        buttonId = buttonRow->ID();
        if (auto *running = qobject_cast<QWidget *>(page->LiveObject(buttonId)))
            before = running->geometry();
        TTaskCollectionObject *top = d->Task()->Objects()->FindTopObject(buttonId);
        ASSERT_NE(top, nullptr);
        TTreeNode *formNode = NodeNamed(d->TreeView(), top->Caption());
        ASSERT_NE(formNode, nullptr) << top->Caption().toStdString();
        ClickNode(d->TreeView(), formNode);
        ASSERT_TRUE(WaitFor([&] { return d->Surface() != nullptr; }));
        QWidget *overlay = d->Surface()->Designer->Overlay();
        const QRect at = d->Surface()->Designer->ComponentRect(button);
        ASSERT_FALSE(at.isEmpty());
        const QString xml = buttonRow->XML();
        DragTo(overlay, at.center(), overlay, at.center() + QPoint(48, 0));
        EXPECT_NE(buttonRow->XML(), xml) << "the move is written into the button's row";
        designed = true;
        ClickButton(d->OKButton->Widget()); // "Сохранить"
    });
    TCommentTyped comment;
    comment.Text = QStringLiteral("Кнопка ниже");

    // a right click on the page and a click on the menu's "Дизайнер задачи", both as the window system delivers
    // them: the menu's own mouse event runs the designer and what follows the save
    QMenu *menu = nullptr;
    QStringList seen;
    QAction *item = PageMenuItem(f, page, QStringLiteral("Дизайнер задачи"), menu, seen);
    ASSERT_NE(item, nullptr) << seen.join(u'|').toStdString();
    ASSERT_TRUE(item->isEnabled());
    // the reopened task makes a new surface and menu; the old menu is still inside its click when the command
    // returns: its item lives to tell the next listener it was triggered only if the menu was not freed under it
    const QPointer<QMenu> picked(menu);
    bool menuFinished = false;
    QObject::connect(item, &QAction::triggered, [&] { menuFinished = true; });
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
    ASSERT_TRUE(WaitFor([&] { return designed && comment.Shown == 1; }, 60000));
    EXPECT_TRUE(menuFinished) << "the menu was freed inside its own click";
    EXPECT_TRUE(WaitFor([&] { return picked.isNull(); })) << "the old menu goes once its click is over";

    // the page runs the new version, the button where the designer put it
    ASSERT_TRUE(WaitFor([&] { return page->Task() && page->Task()->Options()->Version() == version + 1; }))
        << TaskText(page);
    ASSERT_TRUE(WaitFor([&] { return qobject_cast<QWidget *>(page->LiveObject(buttonId)) != nullptr; }));
    auto *moved = qobject_cast<QWidget *>(page->LiveObject(buttonId));
    ASSERT_TRUE(before.isValid());
    EXPECT_GT(moved->x(), before.x()) << "the button stands further right than before";
    EXPECT_TRUE(page->Widget()->isVisible());
    CloseDemo(f);
}

// The designer opened from a task's page, another designer saving the task meanwhile: the refused save kept as a new
// task, the navigator names it and goes to it, and its page shows the new task, the work in it.
TEST_F(TaskPageDesign, ATaskKeptAsNewFromThePageOpensInItsOwnPage)
{
    const QString name = QStringLiteral("Действия и редакторы"), kept = QStringLiteral("Действия (моя версия)");
    TMainForm *f = nullptr;
    TTaskSessionFrame *ws = nullptr;
    TTaskPage *page = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemoPage(name, f, ws, page));
    const QString oldId = page->Node().ID;

    int designers = 0;
    TShownWatcher<TTaskDesignerDialog> designer([&](TTaskDesignerDialog *d) {
        ++designers;
        // the other designer's save, made while this window is open
        TDbSession *other = d->Session();
        SaveTaskScriptChecked(oldId, LoadTaskScript(oldId, other) + QStringLiteral("\n"), StoredTaskScript(oldId, other), false,
                              other, QStringLiteral("Задачу <%1>").arg(name));
        other->Commit();
        d->Modified = true;
        ClickButton(d->OKButton->Widget()); // "Сохранить"
    });
    TCommentTyped comment;
    comment.Text = QStringLiteral("Моя версия");
    TShownWatcher<TSavedMeanwhileDialog> keep([](TSavedMeanwhileDialog *o) { ClickButton(o->OKButton->Widget()); });
    TNameAnswers names({kept});
    QMenu *menu = nullptr;
    QStringList seen;
    QAction *item = PageMenuItem(f, page, QStringLiteral("Дизайнер задачи"), menu, seen);
    ASSERT_NE(item, nullptr) << seen.join(u'|').toStdString();
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
    ASSERT_TRUE(WaitFor([&] { return designers == 1 && comment.Shown == 1 && names.Names.isEmpty(); }, 60000));

    const QString newId = RowId(ws, kept);
    ASSERT_FALSE(newId.isEmpty()) << "the navigator names the new task";
    EXPECT_NE(newId, oldId);
    TTaskPage *shown = nullptr;
    EXPECT_TRUE(WaitFor([&] {
        shown = dynamic_cast<TTaskPage *>(ws->PageOf(newId));
        return shown && shown->Task() && shown->Widget()->isVisible();
    })) << "the new task's page is shown";
    if (shown && shown->Task()) {
        EXPECT_EQ(shown->Task()->ListID(), newId);
    }
    EXPECT_EQ(ws->TreeFrame->SelectedRow().ID, newId) << "the navigator stands on the new task";
    CloseDemo(f);
}

} // namespace kvtest
