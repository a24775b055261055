// The form designer on its own: the mouse and the keys of the user on a surface that shows real task
// controls, and what the surface reports to its listener.
#include "DesignSurfaceEnv.h"

#include "controls/TaskActions.h"
#include "controls/TaskBars.h"
#include "controls/TaskButtons.h"

#include <gtest/gtest.h>

namespace kvtest {

namespace {

struct TReported {
    QList<TModifiedType> Kinds;
    int AfterSelect = 0, AfterDelete = 0;
};

class FormDesignerTest : public DesignSurfaceTest {
protected:
    void SetUp() override
    {
        DesignSurfaceTest::SetUp();
        AddRow(1, 0, obtRoot, QStringLiteral("Главная форма"));
        AddRow(2, 1, obtPanel, QStringLiteral("Панель"));
        AddRow(3, 2, obtButton, QStringLiteral("Кнопка в панели"));
        AddRow(4, 1, obtButton, QStringLiteral("Кнопка 1"));
        AddRow(5, 1, obtButton, QStringLiteral("Кнопка 2"));
        AddRow(6, 1, obtToolBar, QStringLiteral("Панель кнопок"));
        AddRow(7, 6, obtAction, QStringLiteral("Действие"));
        AddRow(8, 6, obtFilterEdit, QStringLiteral("Фильтр"));
        AddRow(9, 1, obtPopupMenu, QStringLiteral("Меню"));
        AddRow(10, 1, obtContainer, QStringLiteral("Данные"));
        AddRow(11, 10, obtTimer, QStringLiteral("Таймер"));
        Frame->OnModified = [this](QObject *, QObject *, TModifiedType kind, bool &accept) {
            Reported.Kinds << kind;
            if (Refuse.contains(kind))
                accept = false;
        };
        Frame->OnAfterSelect = [this](QObject *) { ++Reported.AfterSelect; };
        Frame->OnAfterDelete = [this](QObject *) { ++Reported.AfterDelete; };
    }
    void BuildAll()
    {
        Build(1);
        Root->SetBounds(0, 0, 640, 440);
        Ctl(2)->SetBounds(16, 48, 240, 160);
        Ctl(3)->SetBounds(16, 16, 96, 32);
        Ctl(4)->SetBounds(320, 64, 96, 32);
        Ctl(5)->SetBounds(320, 128, 96, 32);
        qobject_cast<TTaskToolBar *>(Live.at(6).data())->ArrangeObjects();
        QApplication::processEvents();
        Reported = {};
    }
    TReported Reported;
    QList<TModifiedType> Refuse;
};

} // namespace

// Moving and sizing with the mouse snap to the grid and report one edit; Ctrl with an arrow moves by a
// pixel, Shift with an arrow sizes by a pixel.
TEST_F(FormDesignerTest, MouseAndKeysMoveAndSizeWithTheGrid)
{
    BuildAll();
    EXPECT_TRUE(Reported.Kinds.isEmpty()) << "activation reports nothing";
    const QRect b = At(4);
    DragMouse(Overlay(), b.center(), b.center() + QPoint(21, 13));
    ASSERT_EQ(Frame->Designer->GetSelCount(), 1);
    EXPECT_EQ(Frame->Designer->GetSel(0), Live.at(4).data());
    EXPECT_EQ(Ctl(4)->Left(), 344);
    EXPECT_EQ(Ctl(4)->Top(), 80);
    EXPECT_EQ(Ctl(4)->Width(), 96);
    EXPECT_EQ(Reported.Kinds, QList<TModifiedType>{mtEdit});

    // the bottom-right handle
    const QRect moved = At(4);
    DragMouse(Overlay(), moved.bottomRight() + QPoint(1, 1), moved.bottomRight() + QPoint(30, 20));
    EXPECT_EQ(Ctl(4)->Left(), 344);
    EXPECT_EQ(Ctl(4)->Width(), 128);
    EXPECT_EQ(Ctl(4)->Height(), 48);

    QTest::keyClick(Overlay(), Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(Overlay(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(Ctl(4)->Left(), 345);
    EXPECT_EQ(Ctl(4)->Top(), 79);
    QTest::keyClick(Overlay(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(Overlay(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(Ctl(4)->Width(), 127);
    EXPECT_EQ(Ctl(4)->Height(), 49);
    EXPECT_EQ(Reported.Kinds.size(), 6);
    // a plain arrow neither moves nor sizes
    QTest::keyClick(Overlay(), Qt::Key_Right);
    EXPECT_EQ(Ctl(4)->Left(), 345);
    EXPECT_EQ(Reported.Kinds.size(), 6);
}

// A band drawn on the root selects the controls it touches among the root's own; Shift adds and takes
// away one; a click on the root clears the selection.
TEST_F(FormDesignerTest, RubberBandAndShiftSelect)
{
    BuildAll();
    const QRect a = At(4), b = At(5);
    DragMouse(Overlay(), a.topLeft() - QPoint(8, 8), b.bottomRight() + QPoint(8, 8));
    ASSERT_EQ(Frame->Designer->GetSelCount(), 2);
    EXPECT_TRUE(Frame->Designer->IsSelected(Live.at(4).data()));
    EXPECT_TRUE(Frame->Designer->IsSelected(Live.at(5).data()));
    EXPECT_GE(Reported.AfterSelect, 1);

    ClickMouse(Overlay(), At(5).center(), Qt::ShiftModifier);
    EXPECT_EQ(Frame->Designer->GetSelCount(), 1);
    ClickMouse(Overlay(), At(2).center(), Qt::ShiftModifier);
    EXPECT_EQ(Frame->Designer->GetSelCount(), 2);
    // the panel's own button is the panel's child: a click selects it alone
    ClickMouse(Overlay(), At(3).center());
    EXPECT_EQ(Frame->Designer->GetSelCount(), 1);
    EXPECT_EQ(Frame->Designer->GetSel(0), Live.at(3).data());
    EXPECT_EQ(Frame->GetActiveContainer(), Ctl(2));
    // several selected move together
    ClickMouse(Overlay(), At(4).center());
    ClickMouse(Overlay(), At(5).center(), Qt::ShiftModifier);
    DragMouse(Overlay(), At(5).center(), At(5).center() + QPoint(0, 40));
    EXPECT_EQ(Ctl(4)->Top(), 104);
    EXPECT_EQ(Ctl(5)->Top(), 168);

    ClickMouse(Overlay(), QPoint(600, 400));
    EXPECT_EQ(Frame->Designer->GetSelCount(), 0);
    EXPECT_EQ(Frame->GetActiveContainer(), Root);
}

// The listener's answers hold: a refused move or size leaves the control where it was, with the mouse
// and with the keys.
TEST_F(FormDesignerTest, RefusedMovesAndSizesLeaveTheControl)
{
    BuildAll();
    QList<std::pair<QObject *, int>> asked;
    Frame->OnCanModify = [&](QObject *, QObject *c, bool &accept, int kind) {
        asked << std::pair(c, kind);
        if (c == Live.at(4).data() && kind < 2)
            accept = false;
    };
    const QRect b = At(4);
    DragMouse(Overlay(), b.center(), b.center() + QPoint(40, 40));
    EXPECT_EQ(Ctl(4)->Left(), 320);
    EXPECT_EQ(Ctl(4)->Top(), 64);
    QTest::keyClick(Overlay(), Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(Overlay(), Qt::Key_Right, Qt::ShiftModifier);
    DragMouse(Overlay(), b.bottomRight() + QPoint(1, 1), b.bottomRight() + QPoint(40, 40));
    EXPECT_EQ(Ctl(4)->BoundsRect(), QRect(320, 64, 96, 32));
    EXPECT_FALSE(Reported.Kinds.contains(mtEdit));
    EXPECT_TRUE(asked.contains(std::pair(Live.at(4).data(), 0)));
    EXPECT_TRUE(asked.contains(std::pair(Live.at(4).data(), 1)));
    EXPECT_TRUE(asked.contains(std::pair(Live.at(4).data(), 2)));
}

// Delete asks first: refused, everything stays; accepted, the selected controls go with their children,
// and the surface reports the deletion and the new (empty) selection.
TEST_F(FormDesignerTest, DeleteAsksAndTakesChildrenAlong)
{
    BuildAll();
    ClickMouse(Overlay(), At(2).topLeft() + QPoint(4, 4));
    ASSERT_EQ(Frame->Designer->GetSel(0), Live.at(2).data());
    Refuse = {mtDelete};
    QTest::keyClick(Overlay(), Qt::Key_Delete);
    EXPECT_EQ(Reported.Kinds, QList<TModifiedType>{mtDelete});
    EXPECT_TRUE(Live.at(2) && Live.at(3));
    EXPECT_EQ(Reported.AfterDelete, 0);

    Refuse.clear();
    QTest::keyClick(Overlay(), Qt::Key_Delete);
    EXPECT_FALSE(Live.at(2));
    EXPECT_FALSE(Live.at(3));
    EXPECT_TRUE(Live.at(4));
    EXPECT_EQ(Reported.AfterDelete, 1);
    EXPECT_EQ(Frame->Designer->GetSelCount(), 0);
}

// A chosen class is inserted where the user clicks, into the control under the mouse, asked about
// twice (may it go there, may it stay); a refused one is gone again.
TEST_F(FormDesignerTest, InsertGoesIntoTheContainerUnderTheMouse)
{
    BuildAll();
    QString chosen = QStringLiteral("TTaskButton");
    Frame->Designer->InsertClass = [&] { return chosen; };
    Frame->Designer->InsertDone = [&] { chosen.clear(); };
    QObject *insertInto = nullptr;
    Frame->OnDragInsert = [&](QObject *, QObject *c, bool &accept) {
        insertInto = c;
        accept = true;
    };
    QObject *inserted = nullptr;
    Frame->OnModified = [&](QObject *, QObject *obj, TModifiedType kind, bool &) {
        if (kind == mtInsert)
            inserted = obj;
    };
    const QRect panel = At(2);
    ClickMouse(Overlay(), panel.topLeft() + QPoint(150, 90));
    EXPECT_EQ(insertInto, Live.at(2).data());
    ASSERT_NE(inserted, nullptr);
    auto *button = dynamic_cast<TTaskButton *>(AsComponent(inserted));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Parent(), Ctl(2));
    EXPECT_EQ(button->Left(), 152);
    EXPECT_EQ(button->Top(), 88);
    EXPECT_EQ(Frame->GetActiveContainer(), Ctl(2));
    EXPECT_TRUE(chosen.isEmpty());
    EXPECT_EQ(Frame->Designer->GetSel(0), inserted);

    // refused where it would go
    chosen = QStringLiteral("TTaskButton");
    Frame->OnDragInsert = [&](QObject *, QObject *, bool &accept) { accept = false; };
    const int before = static_cast<TWinControl *>(Ctl(2))->ControlCount();
    ClickMouse(Overlay(), panel.topLeft() + QPoint(40, 120));
    EXPECT_EQ(static_cast<TWinControl *>(Ctl(2))->ControlCount(), before);
    // refused once made
    Frame->OnDragInsert = nullptr;
    Frame->OnModified = [&](QObject *, QObject *, TModifiedType kind, bool &accept) { accept = kind != mtInsert; };
    ClickMouse(Overlay(), panel.topLeft() + QPoint(40, 120));
    EXPECT_EQ(static_cast<TWinControl *>(Ctl(2))->ControlCount(), before);
}

// Nothing of a designed control runs: neither the clicks and keys sent to the control itself nor those
// on the surface reach its handlers.
TEST_F(FormDesignerTest, DesignedControlsAreInert)
{
    BuildAll();
    auto *button = dynamic_cast<TTaskButton *>(Ctl(4));
    ASSERT_NE(button, nullptr);
    int clicks = 0;
    button->OnClick = [&](QObject *) { ++clicks; };
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Space);
    button->setFocus();
    QApplication::processEvents();
    QTest::keyClick(button, Qt::Key_Space);
    // the user's mouse lands on the surface's overlay, not on the control under it
    EXPECT_EQ(Frame->Surface->ClientWidget()->childAt(At(4).center()), Overlay());
    ClickMouse(Overlay(), At(4).center());
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(Overlay()->hasFocus() || !button->hasFocus());
    // an inserted control is inert as well
    Frame->Designer->InsertClass = [] { return QStringLiteral("TTaskButton"); };
    QObject *made = Frame->Designer->InsertComponent(QStringLiteral("TTaskButton"), Root, QRect(400, 300, 0, 0));
    auto *other = dynamic_cast<TTaskButton *>(AsComponent(made));
    ASSERT_NE(other, nullptr);
    other->OnClick = [&](QObject *) { ++clicks; };
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_EQ(clicks, 0);
}

// Non-visual objects show as icons that can be selected and moved but not sized; an action on a tool
// bar shows through its button; containers and what stands under them are not on the surface.
TEST_F(FormDesignerTest, NonVisualObjectsShowAsIcons)
{
    BuildAll();
    EXPECT_EQ(Live.count(11), 0u);
    TComponentIcon *menu = Frame->Designer->IconOf(Live.at(9).data());
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(Frame->Designer->IconOf(Live.at(7).data()), nullptr);
    auto *action = qobject_cast<TTaskAction *>(Live.at(7).data());
    ASSERT_NE(action, nullptr);
    ASSERT_GT(action->ClientCount(), 0);

    const QRect r = Frame->Designer->ComponentRect(Live.at(9).data());
    ClickMouse(Overlay(), r.center());
    ASSERT_EQ(Frame->Designer->GetSelCount(), 1);
    EXPECT_EQ(Frame->Designer->GetSel(0), Live.at(9).data());
    EXPECT_FALSE(Frame->Designer->CanResize(Live.at(9).data()));
    QTest::keyClick(Overlay(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(Frame->Designer->ComponentRect(Live.at(9).data()).top(), r.top() - 1);

    // the hint asks the listener with the icon itself
    QObject *askedFor = nullptr;
    Frame->OnGetComponentHint = [&](QObject *, QObject *c, QString &hint, bool &) {
        askedFor = c;
        hint = QStringLiteral("меню");
    };
    EXPECT_EQ(Frame->Designer->ComponentHint(Live.at(9).data()), QStringLiteral("меню"));
    EXPECT_EQ(askedFor, menu);

    // freeing the object takes its icon along
    QPointer<TComponentIcon> icon(menu);
    Free(AsComponent(Live.at(9).data()));
    EXPECT_FALSE(icon);
    EXPECT_EQ(Frame->Designer->GetSelCount(), 0);
}

} // namespace kvtest

namespace kvtest {

// With nothing selected the root shows its right and bottom handles and is sized by them.
TEST_F(FormDesignerTest, TheRootIsSizedByItsEdgesWhenNothingIsSelected)
{
    BuildAll();
    ASSERT_EQ(Frame->Designer->GetSelCount(), 0);
    const QRect r = At(1);
    DragMouse(Overlay(), r.bottomRight() + QPoint(1, 1), r.bottomRight() + QPoint(-60, 30));
    EXPECT_EQ(Root->Width(), 576);
    EXPECT_EQ(Root->Height(), 472);
    EXPECT_EQ(Reported.Kinds, QList<TModifiedType>{mtEdit});
    EXPECT_EQ(Frame->Designer->GetSelCount(), 0);
}

} // namespace kvtest

namespace kvtest {

// A control dragged onto another container goes into it where it was let go, on the grid of that container;
// dragged out again it goes back onto the root. A drop the listener refuses moves nothing; a drop onto a
// control that takes no controls leaves the control in its own container.
TEST_F(FormDesignerTest, ADraggedControlGoesIntoTheContainerItIsDroppedOn)
{
    BuildAll();
    QList<std::pair<QObject *, QObject *>> asked; // (moved, container under the mouse)
    bool refuse = false;
    Frame->OnDragOver = [&](QObject *, QObject *source, int, int, TDragState, bool &accept) {
        asked << std::make_pair(source, Frame->Designer->ControlAtMouse());
        accept = !refuse;
    };
    // the button on the root into the panel
    const QRect b = At(4), panel = At(2);
    const QPoint grip = b.topLeft() + QPoint(4, 4);
    const QPoint into = panel.topLeft() + QPoint(120 + 4, 96 + 4);
    DragMouse(Overlay(), grip, into);
    EXPECT_EQ(Ctl(4)->Parent(), Ctl(2));
    EXPECT_EQ(Ctl(4)->Left() % 8, 0);
    EXPECT_EQ(Ctl(4)->Top() % 8, 0);
    EXPECT_LE(std::abs(At(4).left() - (panel.left() + 120)), 8);
    EXPECT_LE(std::abs(At(4).top() - (panel.top() + 96)), 8);
    EXPECT_EQ(Ctl(4)->Width(), 96) << "the size goes along";
    EXPECT_EQ(Reported.Kinds, QList<TModifiedType>{mtEdit});
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked.last(), std::make_pair(Live.at(4).data(), Live.at(2).data()));
    EXPECT_EQ(Frame->GetActiveContainer(), Ctl(2));
    EXPECT_TRUE(Frame->Designer->IsSelected(Live.at(4).data()));

    // back onto the root, beside the panel
    Reported = {};
    const QRect now = At(4);
    DragMouse(Overlay(), now.topLeft() + QPoint(4, 4), QPoint(panel.right() + 64, panel.bottom() + 40));
    EXPECT_EQ(Ctl(4)->Parent(), static_cast<TControl *>(Root));
    EXPECT_EQ(Reported.Kinds, QList<TModifiedType>{mtEdit});

    // refused: neither its container nor its place change, nothing reported
    refuse = true;
    Reported = {};
    const QRect before = Ctl(4)->BoundsRect();
    DragMouse(Overlay(), At(4).topLeft() + QPoint(4, 4), panel.topLeft() + QPoint(60, 60));
    EXPECT_EQ(Ctl(4)->Parent(), static_cast<TControl *>(Root));
    EXPECT_EQ(Ctl(4)->BoundsRect(), before);
    EXPECT_TRUE(Reported.Kinds.isEmpty());

    // a button takes no controls: one dropped on another stays on the root, without asking
    refuse = false;
    asked.clear();
    DragMouse(Overlay(), At(5).topLeft() + QPoint(4, 4), At(4).topLeft() + QPoint(8, 8));
    EXPECT_EQ(Ctl(5)->Parent(), static_cast<TControl *>(Root));
    EXPECT_TRUE(asked.isEmpty());
    // the panel dragged by its own body stays where it stands in the tree: nothing asks about itself
    DragMouse(Overlay(), At(2).bottomRight() - QPoint(8, 8), At(2).bottomRight() + QPoint(24, 24));
    EXPECT_EQ(Ctl(2)->Parent(), static_cast<TControl *>(Root));
    EXPECT_EQ(Ctl(3)->Parent(), Ctl(2)) << "what stands on a moved container goes along";
}

// Clicking a page control's tab shows that page and selects the page control; what is dropped on the shown
// page, from the palette or dragged there, goes into that page.
TEST_F(FormDesignerTest, ATabClickedShowsItsPageForDesigning)
{
    AddRow(12, 1, obtPageControl, QStringLiteral("Страницы"));
    AddRow(13, 12, obtTabPage, QStringLiteral("Первая"));
    AddRow(14, 12, obtTabPage, QStringLiteral("Вторая"));
    AddRow(15, 14, obtButton, QStringLiteral("На второй"));
    BuildAll();
    auto *pages = dynamic_cast<TPageControl *>(Ctl(12));
    ASSERT_NE(pages, nullptr);
    pages->SetBounds(280, 200, 320, 200);
    static_cast<TTabSheet *>(Ctl(13))->SetCaption(QStringLiteral("Первая"));
    static_cast<TTabSheet *>(Ctl(14))->SetCaption(QStringLiteral("Вторая"));
    pages->SetActivePage(static_cast<TTabSheet *>(Ctl(13)));
    QApplication::processEvents();
    ASSERT_FALSE(Ctl(15)->Widget()->isVisible());

    QTabBar *bar = pages->tabBar();
    const auto tabAt = [&](int i) {
        return bar->tabRect(i).center() + bar->mapTo(Frame->Surface->ClientWidget(), QPoint());
    };
    ClickMouse(Overlay(), tabAt(1));
    EXPECT_EQ(pages->ActivePage(), Ctl(14));
    EXPECT_TRUE(Ctl(15)->Widget()->isVisible()) << "the second page's button can be designed";
    EXPECT_EQ(Frame->Designer->GetSel(0), Live.at(12).data());
    EXPECT_EQ(Frame->GetActiveContainer(), Ctl(14));
    EXPECT_TRUE(Reported.Kinds.isEmpty()) << "showing a page changes nothing of the task";
    // the button on it is selected and moved like any other
    ClickMouse(Overlay(), At(15).center());
    EXPECT_EQ(Frame->Designer->GetSel(0), Live.at(15).data());

    // a button dragged from the root onto the shown page
    const QRect page = At(14);
    DragMouse(Overlay(), At(5).topLeft() + QPoint(4, 4), page.topLeft() + QPoint(160 + 4, 96 + 4));
    EXPECT_EQ(Ctl(5)->Parent(), Ctl(14));
    // a button from the palette onto it
    QString chosen = QStringLiteral("TTaskButton");
    Frame->Designer->InsertClass = [&] { return chosen; };
    Frame->Designer->InsertDone = [&] { chosen.clear(); };
    ClickMouse(Overlay(), page.topLeft() + QPoint(24, 24));
    ASSERT_EQ(Frame->Designer->GetSelCount(), 1);
    auto *made = dynamic_cast<TControl *>(AsComponent(Frame->Designer->GetSel(0)));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Parent(), Ctl(14));

    // back to the first page: the second page's controls are out of sight and out of reach
    ClickMouse(Overlay(), tabAt(0));
    EXPECT_EQ(pages->ActivePage(), Ctl(13));
    EXPECT_FALSE(Ctl(5)->Widget()->isVisible());
    EXPECT_NE(Frame->Designer->ComponentAt(page.topLeft() + QPoint(168, 104)), Live.at(5).data());
}

} // namespace kvtest
