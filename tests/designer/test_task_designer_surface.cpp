// The task designer's design surface on both engines: the demo task "Заказы" open on it, objects placed from
// the palette, moved, sized, selected by a band, changed together in the inspector and deleted, with the
// task's rows following every step; the rules of the tool bar; a cancelled designer leaving the rows.
#include "TaskDesignerEnv.h"
#include "DesignerAnswers.h"
#include "DesignSurfaceEnv.h"

#include "components/SmallPieces.h"
#include "components/TreeViews.h"
#include "controls/TaskActions.h"
#include "controls/TaskBars.h"
#include "controls/TaskButtons.h"
#include "controls/TaskFilters.h"
#include "designer/DesignFrame.h"
#include "designer/Palette.h"
#include "inspector/ClassInspector.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/Task.h"
#include "tests/common/ModalAnswers.h"
#include "tests/common/Screenshots.h"

#include <QFontMetrics>
#include <QStyle>
#include <QTabBar>

using namespace kv;

namespace kvtest {

class SurfaceDesigner : public TaskDesignerTest {
protected:
    void TearDown() override
    {
        DesignerManager()->Reset();
        TaskDesignerTest::TearDown();
    }
    // The designer on "Заказы", shown, with the root's surface in the centre.
    TTaskDesignerDialog *Open()
    {
        D = Designer(TaskID);
        D->Show();
        QApplication::processEvents();
        EXPECT_NE(D->Surface(), nullptr);
        return D;
    }
    TzFormDesigner *Surface() { return D->Surface()->Designer; }
    QWidget *Overlay() { return Surface()->Overlay(); }
    QObject *LiveOf(int id)
    {
        for (const auto &[object, row] : D->Centre().Objects())
            if (row->ID() == id)
                return object;
        return nullptr;
    }
    TControl *CtlOf(int id) { return dynamic_cast<TControl *>(AsComponent(LiveOf(id))); }
    QRect At(QObject *o) { return Surface()->ComponentRect(o); }
    QRect At(int id) { return At(LiveOf(id)); }
    // The user presses the class's palette button and clicks on the surface, then names the object.
    TTaskCollectionObject *Drop(int type, const QPoint &at, const QString &name) { return Drop(type, QRect(at, at), name); }
    // The same with the new object's size drawn by the mouse.
    TTaskCollectionObject *Drop(int type, const QRect &area, const QString &name)
    {
        auto *palette = D->findChild<TPaletteTab *>();
        EXPECT_NE(palette, nullptr);
        if (!palette)
            return nullptr;
        QTest::mouseClick(palette->ButtonOf(type), Qt::LeftButton);
        EXPECT_EQ(DesignerManager()->DroppingType(), type);
        const int next = D->Task()->Objects()->GetNextID();
        int asked = 0;
        TShownWatcher<TCreateDialog> answer([&](TCreateDialog *d) {
            ++asked;
            d->Edit->SetText(name);
            d->OKButton->Click();
        });
        if (area.size().isEmpty())
            ClickMouse(Overlay(), area.topLeft());
        else
            DragMouse(Overlay(), area.topLeft(), area.bottomRight());
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(DesignerManager()->DroppingType(), 0) << "the drop resets the palette";
        return D->Task()->Objects()->FindByID(next);
    }
    // A panel placed over the orders with two buttons placed into it.
    void PanelWithTwoButtons(TTaskCollectionObject *&panel, TTaskCollectionObject *&one, TTaskCollectionObject *&two)
    {
        panel = Drop(obtPanel, QRect(At(4).topLeft() + QPoint(40, 40), QSize(240, 160)), QStringLiteral("Панель"));
        if (!panel)
            return;
        const QRect p = At(panel->ID());
        one = Drop(obtButton, p.topLeft() + QPoint(16, 16), QStringLiteral("Первая"));
        two = Drop(obtButton, p.topLeft() + QPoint(16, 56), QStringLiteral("Вторая"));
    }
    bool RowExists(const TTaskCollectionObject *row)
    {
        for (int i = 0; i < D->Task()->Objects()->Count(); ++i)
            if (D->Task()->Objects()->GetItem(i) == row)
                return true;
        return false;
    }
    // Every pair stands for a row of the task and a component the surface shows.
    void ExpectMapWhole()
    {
        for (const auto &[object, row] : D->Centre().Objects()) {
            EXPECT_TRUE(RowExists(row));
            EXPECT_TRUE(Surface()->IsDesigned(object) || D->Surface()->Surface->ClientWidget()->isAncestorOf(
                                                              qobject_cast<QWidget *>(object)) ||
                        AsComponent(object)->Owner() == static_cast<TComponent *>(D->Centre().DesignRoot()));
        }
    }
    TTaskDesignerDialog *D = nullptr;
};

// A panel and a button placed from the palette get rows under the object they were dropped on, with the text
// of their listed properties; moving and sizing the button with the mouse and the keys rewrites its row.
TEST_P(SurfaceDesigner, PlacesFromThePaletteMovesAndSizesIntoTheRows)
{
    Open();
    const QRect grid = At(4);
    TTaskCollectionObject *panel = Drop(obtPanel, QRect(grid.topLeft() + QPoint(40, 40), QSize(240, 160)), QStringLiteral("Панель итогов"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->FK_ID(), 1);
    EXPECT_EQ(panel->TypeCode(), int(obtPanel));
    EXPECT_EQ(panel->Caption(), QStringLiteral("Панель итогов"));
    QObject *panelLive = LiveOf(panel->ID());
    ASSERT_NE(panelLive, nullptr);
    EXPECT_EQ(panel->XML(), TaskObjectToText(panelLive, obtPanel));

    const QRect p = At(panelLive);
    TTaskCollectionObject *button = Drop(obtButton, p.topLeft() + QPoint(20, 20), QStringLiteral("Пересчитать"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->FK_ID(), panel->ID()) << "the panel dropped on is the parent";
    auto *live = qobject_cast<TTaskButton *>(LiveOf(button->ID()));
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->Parent(), dynamic_cast<TControl *>(AsComponent(panelLive)));
    EXPECT_EQ(live->Caption(), QStringLiteral("Пересчитать"));
    EXPECT_EQ(button->XML(), TaskObjectToText(live, obtButton));
    EXPECT_TRUE(button->XML().contains(QStringLiteral("Пересчитать")));
    EXPECT_EQ(TTaskDesignerDialog::NodeRow(D->TreeView()->Selected()), button) << "the tree shows the new object";
    EXPECT_EQ(D->InspectedObject(), live);

    // moved by the mouse, on the grid, then a pixel by Ctrl and an arrow
    const QRect b = At(live);
    DragMouse(Overlay(), b.center(), b.center() + QPoint(27, 14));
    EXPECT_EQ(live->Left() % 8, 0);
    EXPECT_TRUE(button->XML().contains(QStringLiteral("<Left>%1</Left>").arg(live->Left())));
    EXPECT_TRUE(button->XML().contains(QStringLiteral("<Top>%1</Top>").arg(live->Top())));
    QTest::keyClick(Overlay(), Qt::Key_Right, Qt::ControlModifier);
    EXPECT_TRUE(button->XML().contains(QStringLiteral("<Left>%1</Left>").arg(live->Left())));
    // sized by its bottom-right handle, then by Shift and an arrow
    const QRect s = At(live);
    DragMouse(Overlay(), s.bottomRight() + QPoint(1, 1), s.bottomRight() + QPoint(40, 24));
    EXPECT_TRUE(button->XML().contains(QStringLiteral("<Width>%1</Width>").arg(live->Width())));
    EXPECT_TRUE(button->XML().contains(QStringLiteral("<Height>%1</Height>").arg(live->Height())));
    const int height = live->Height();
    QTest::keyClick(Overlay(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(live->Height(), height + 1);
    EXPECT_TRUE(button->XML().contains(QStringLiteral("<Height>%1</Height>").arg(height + 1)));
    EXPECT_EQ(button->XML(), TaskObjectToText(live, obtButton));
}

// A band drawn with Ctrl inside the panel selects its two buttons; the inspector shows what they have in
// common and a font size set there reaches both objects and both rows.
TEST_P(SurfaceDesigner, ABandSelectsTwoControlsWhoseCommonFontIsChangedTogether)
{
    Open();
    TTaskCollectionObject *panel = nullptr, *one = nullptr, *two = nullptr;
    PanelWithTwoButtons(panel, one, two);
    ASSERT_TRUE(panel && one && two);
    const QRect a = At(one->ID()), b = At(two->ID());
    DragMouse(Overlay(), QPoint(a.left() - 6, a.top() - 6), QPoint(std::max(a.right(), b.right()) + 6, b.bottom() + 6),
              Qt::ControlModifier);
    ASSERT_EQ(Surface()->GetSelCount(), 2);
    int size = D->ClassInspector()->IndexOfPath(QStringLiteral("Font"));
    ASSERT_GE(size, 0) << "the font is common to both";
    D->ClassInspector()->SetExpanded(size, true);
    size = D->ClassInspector()->IndexOfPath(QStringLiteral("Font.Size"));
    ASSERT_GE(size, 0);
    ASSERT_TRUE(D->ClassInspector()->SetValue(size, QStringLiteral("14")));
    for (TTaskCollectionObject *row : {one, two}) {
        auto *live = qobject_cast<TTaskButton *>(LiveOf(row->ID()));
        ASSERT_NE(live, nullptr);
        EXPECT_EQ(live->Font()->Size(), 14);
        EXPECT_EQ(row->XML(), TaskObjectToText(live, obtButton));
    }
}

// Deleting asks first; a panel deleted with its buttons takes their rows and every pair of theirs along, and
// the tree shows the editor root again. Several selected objects are asked about once.
TEST_P(SurfaceDesigner, DeletingAPanelTakesItsChildrenRowsAndPairsAlong)
{
    Open();
    TTaskCollectionObject *panel = nullptr, *one = nullptr, *two = nullptr;
    PanelWithTwoButtons(panel, one, two);
    ASSERT_TRUE(panel && one && two);
    const int panelId = panel->ID(), oneId = one->ID(), twoId = two->ID();
    const int rows = D->Task()->Objects()->Count();

    ClickMouse(Overlay(), At(panelId).bottomRight() - QPoint(6, 6));
    ASSERT_EQ(Surface()->GetSel(0), LiveOf(panelId));
    Host.Answers = {mrNo};
    QTest::keyClick(Overlay(), Qt::Key_Delete);
    ASSERT_EQ(Host.Boxes.size(), 1);
    EXPECT_EQ(Host.Boxes[0].Text, QStringLiteral("Удалить объект <Панель>"));
    EXPECT_EQ(Host.Boxes[0].Buttons, TBoxButtons::YesNo);
    EXPECT_EQ(D->Task()->Objects()->Count(), rows);
    EXPECT_NE(LiveOf(oneId), nullptr);

    Host.Answers = {mrYes};
    QTest::keyClick(Overlay(), Qt::Key_Delete);
    EXPECT_EQ(D->Task()->Objects()->Count(), rows - 3);
    for (int id : {panelId, oneId, twoId}) {
        EXPECT_EQ(D->Task()->Objects()->FindByID(id), nullptr) << id;
        EXPECT_EQ(LiveOf(id), nullptr) << id;
    }
    ExpectMapWhole();
    EXPECT_EQ(TTaskDesignerDialog::NodeRow(D->TreeView()->Selected())->ID(), 1) << "the editor root is selected";
    // the surface goes on working on what is left
    DragMouse(Overlay(), At(4).center(), At(4).center());
    ExpectMapWhole();

    // two objects at once: one question
    ClickMouse(Overlay(), At(4).center());
    ClickMouse(Overlay(), At(6).center(), Qt::ShiftModifier);
    ASSERT_EQ(Surface()->GetSelCount(), 2);
    Host.Boxes.clear();
    Host.Answers = {mrYes};
    QTest::keyClick(Overlay(), Qt::Key_Delete);
    ASSERT_EQ(Host.Boxes.size(), 1);
    EXPECT_EQ(Host.Boxes[0].Text, QStringLiteral("Удалить выделенные объекты"));
    EXPECT_EQ(D->Task()->Objects()->FindByID(4), nullptr);
    EXPECT_EQ(D->Task()->Objects()->FindByID(6), nullptr);
    ExpectMapWhole();
}

// The tool bar's rules: its buttons are neither moved nor sized, its filters are sized but not moved, and
// neither an action nor a separator is dropped onto it from the palette; a tool button stands for its action.
TEST_P(SurfaceDesigner, ToolBarButtonsAndFiltersKeepTheirPlaces)
{
    Open();
    QObject *action = LiveOf(21);
    QObject *button = D->SurfaceSide()->GetTaskObject(action);
    ASSERT_TRUE(qobject_cast<TTaskToolButton *>(button));
    auto *tool = dynamic_cast<TControl *>(AsComponent(button));
    const QRect before = tool->BoundsRect();
    DragMouse(Overlay(), At(button).center(), At(button).center() + QPoint(40, 30));
    QTest::keyClick(Overlay(), Qt::Key_Right, Qt::ControlModifier);
    QTest::keyClick(Overlay(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(tool->BoundsRect(), before);
    EXPECT_EQ(Surface()->GetSel(0), button);
    EXPECT_EQ(TTaskDesignerDialog::NodeRow(D->TreeView()->Selected())->ID(), 21) << "the button stands for its action";
    EXPECT_EQ(D->InspectedObject(), action);

    auto *filter = CtlOf(25);
    ASSERT_NE(filter, nullptr);
    const QRect f = filter->BoundsRect();
    DragMouse(Overlay(), At(25).center(), At(25).center() + QPoint(48, 0));
    QTest::keyClick(Overlay(), Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(filter->Left(), f.left());
    QTest::keyClick(Overlay(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(filter->Width(), f.width() + 1) << "a filter on a tool bar is sized";

    const int rows = D->Task()->Objects()->Count();
    for (int type : {int(obtAction), int(obtToolSeparator)}) {
        QTest::mouseClick(D->findChild<TPaletteTab *>()->ButtonOf(type), Qt::LeftButton);
        SendMouse(Overlay(), QEvent::MouseMove, At(20).topLeft() + QPoint(300, 6), Qt::NoButton);
        EXPECT_EQ(Overlay()->cursor().shape(), Qt::ForbiddenCursor) << type;
        ClickMouse(Overlay(), At(20).topLeft() + QPoint(300, 6));
        EXPECT_EQ(D->Task()->Objects()->Count(), rows) << type;
        DesignerManager()->Reset();
    }
    // a button may go onto the root, not onto the tool bar
    QTest::mouseClick(D->findChild<TPaletteTab *>()->ButtonOf(obtButton), Qt::LeftButton);
    SendMouse(Overlay(), QEvent::MouseMove, At(20).topLeft() + QPoint(300, 6), Qt::NoButton);
    EXPECT_EQ(Overlay()->cursor().shape(), Qt::ForbiddenCursor);
    SendMouse(Overlay(), QEvent::MouseMove, At(4).center(), Qt::NoButton);
    EXPECT_EQ(Overlay()->cursor().shape(), Qt::CrossCursor);
}

// An insertion into a container the designer does not know is refused: no row, no object.
TEST_P(SurfaceDesigner, AnInsertWithoutAKnownContainerIsRefused)
{
    Open();
    TTaskCollectionObject *panel = Drop(obtPanel, QRect(At(4).topLeft() + QPoint(40, 40), QSize(240, 160)), QStringLiteral("Панель"));
    ASSERT_NE(panel, nullptr);
    QObject *live = LiveOf(panel->ID());
    D->Centre().UnmapRows({D->Centre().RowOf(live)});
    const int rows = D->Task()->Objects()->Count();
    const int children = dynamic_cast<TWinControl *>(AsComponent(live))->ControlCount();
    int asked = 0;
    TShownWatcher<TCreateDialog> answer([&](TCreateDialog *d) {
        ++asked;
        d->CancelButton->Click();
    });
    QTest::mouseClick(D->findChild<TPaletteTab *>()->ButtonOf(obtButton), Qt::LeftButton);
    ClickMouse(Overlay(), At(live).topLeft() + QPoint(16, 16));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(D->Task()->Objects()->Count(), rows);
    EXPECT_EQ(dynamic_cast<TWinControl *>(AsComponent(live))->ControlCount(), children);
}

// Whatever was done on the surface, a cancelled designer leaves the stored task as it was.
TEST_P(SurfaceDesigner, ACancelledDesignerLeavesTheRowsAsTheyWere)
{
    const QString before = CurrentText();
    Open();
    TTaskCollectionObject *panel = Drop(obtPanel, QRect(At(4).topLeft() + QPoint(40, 40), QSize(240, 160)), QStringLiteral("Панель"));
    ASSERT_NE(panel, nullptr);
    DragMouse(Overlay(), At(panel->ID()).center(), At(panel->ID()).center() + QPoint(32, 32));
    ClickMouse(Overlay(), At(6).center());
    Host.Answers = {mrYes};
    QTest::keyClick(Overlay(), Qt::Key_Delete);
    ASSERT_EQ(D->Task()->Objects()->FindByID(6), nullptr);
    D->Hide();
    Host.Answers = {mrOk};
    TCommentAnswer none;
    TDesignerAnswerer click(none, false, [this] { Host.Answers << mrOk; });
    EXPECT_EQ(D->ShowModal(), mrCancel);
    EXPECT_EQ(CurrentText(), before);
    // a new designer shows the rows as they were
    TTaskDesignerDialog *again = Designer(TaskID);
    auto *stored = Create<TTask>(nullptr);
    stored->LoadFromText(before);
    ASSERT_EQ(again->Task()->Objects()->Count(), stored->Objects()->Count());
    for (int i = 0; i < stored->Objects()->Count(); ++i)
        EXPECT_EQ(again->Task()->Objects()->GetItem(i)->GetRowText(), stored->Objects()->GetItem(i)->GetRowText());
    Free(stored);
    // designer windows close in the reverse order of opening
    Free(again);
}

// A button dragged from one panel into another takes its row along: the new panel's object becomes its parent,
// its place in the new panel is written, the tree shows it there and the change is noted. A drop onto the tool
// bar, which lays its objects out itself, is refused and changes nothing.
TEST_P(SurfaceDesigner, AButtonDraggedIntoAnotherPanelTakesItsRowAlong)
{
    Open();
    TTaskCollectionObject *panel = nullptr, *one = nullptr, *two = nullptr;
    PanelWithTwoButtons(panel, one, two);
    ASSERT_TRUE(panel && one && two);
    TTaskCollectionObject *other =
        Drop(obtPanel, QRect(At(panel->ID()).bottomLeft() + QPoint(0, 32), QSize(240, 120)), QStringLiteral("Другая"));
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->FK_ID(), 1);
    auto *live = dynamic_cast<TControl *>(AsComponent(LiveOf(one->ID())));
    ASSERT_NE(live, nullptr);

    const QRect target = At(other->ID());
    DragMouse(Overlay(), At(one->ID()).topLeft() + QPoint(4, 4), target.topLeft() + QPoint(48 + 4, 40 + 4));
    EXPECT_EQ(live->Parent(), CtlOf(other->ID()));
    EXPECT_EQ(one->FK_ID(), other->ID());
    EXPECT_EQ(one->XML(), TaskObjectToText(LiveOf(one->ID()), obtButton));
    EXPECT_TRUE(one->XML().contains(QStringLiteral("<Left>%1</Left>").arg(live->Left())));
    EXPECT_TRUE(one->XML().contains(QStringLiteral("<Top>%1</Top>").arg(live->Top())));
    EXPECT_LE(std::abs(live->Left() - 48), 8);
    kv::TTreeNode *node = NodeOf(D, one->ID());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(TTaskDesignerDialog::NodeRow(node->Parent()), other) << "the tree shows it under the new panel";
    EXPECT_EQ(TTaskDesignerDialog::NodeRow(D->TreeView()->Selected()), one);
    EXPECT_TRUE(D->Task()->Options()->GetChangesText().contains(QStringLiteral("<перенесен>")));
    EXPECT_EQ(two->FK_ID(), panel->ID()) << "the other button stays";
    ExpectMapWhole();
    QApplication::processEvents();
    EXPECT_TRUE(D->grab().save(ScreenshotPath(QStringLiteral("designer-button-moved-into-panel-%1.png").arg(QString::fromStdString(GetParam())))));

    // onto the tool bar: refused, nothing moves
    auto *second = dynamic_cast<TControl *>(AsComponent(LiveOf(two->ID())));
    const QRect before = second->BoundsRect();
    const QString xml = two->XML();
    DragMouse(Overlay(), At(two->ID()).topLeft() + QPoint(4, 4), At(20).topLeft() + QPoint(300, 6));
    EXPECT_EQ(second->Parent(), CtlOf(panel->ID()));
    EXPECT_EQ(second->BoundsRect(), before);
    EXPECT_EQ(two->FK_ID(), panel->ID());
    EXPECT_EQ(two->XML(), xml);
}

// A page control placed with two pages: clicking the second page's tab shows it, and a button placed on it
// from the palette, or dragged there, stands under that page in the rows.
TEST_P(SurfaceDesigner, APageShownByItsTabTakesWhatIsPlacedOnIt)
{
    Open();
    TTaskCollectionObject *pages =
        Drop(obtPageControl, QRect(At(4).topLeft() + QPoint(40, 40), QSize(320, 200)), QStringLiteral("Страницы"));
    ASSERT_NE(pages, nullptr);
    auto *control = dynamic_cast<TPageControl *>(CtlOf(pages->ID()));
    ASSERT_NE(control, nullptr);
    const QRect area = At(pages->ID());
    TTaskCollectionObject *first = Drop(obtTabPage, area.center(), QStringLiteral("Первая"));
    // the next page goes onto the page control's row of tabs, beside the first one
    TTaskCollectionObject *second = Drop(obtTabPage, QPoint(area.right() - 24, area.top() + 8), QStringLiteral("Вторая"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->FK_ID(), pages->ID());
    EXPECT_EQ(second->FK_ID(), pages->ID());
    ASSERT_EQ(control->PageCount(), 2);
    control->SetActivePage(control->Pages(0));
    QApplication::processEvents();

    QTabBar *bar = control->tabBar();
    const auto tabAt = [&](int i) { return bar->tabRect(i).center() + bar->mapTo(D->Surface()->Surface->ClientWidget(), QPoint()); };
    ClickMouse(Overlay(), tabAt(1));
    EXPECT_EQ(control->ActivePage(), CtlOf(second->ID()));
    EXPECT_EQ(TTaskDesignerDialog::NodeRow(D->TreeView()->Selected()), pages) << "the page control is selected";

    const QRect page = At(second->ID());
    TTaskCollectionObject *button = Drop(obtButton, page.topLeft() + QPoint(16, 16), QStringLiteral("На второй"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->FK_ID(), second->ID());
    // a button of the first panel of the form dragged onto the shown page
    TTaskCollectionObject *outside =
        Drop(obtButton, QRect(area.bottomRight() + QPoint(24, 24), QSize(96, 24)), QStringLiteral("Снаружи"));
    ASSERT_NE(outside, nullptr);
    ASSERT_EQ(outside->FK_ID(), 1);
    DragMouse(Overlay(), At(outside->ID()).topLeft() + QPoint(4, 4), page.topLeft() + QPoint(16 + 4, 64 + 4));
    EXPECT_EQ(outside->FK_ID(), second->ID());
    EXPECT_EQ(CtlOf(outside->ID())->Parent(), CtlOf(second->ID()));
    QApplication::processEvents();
    EXPECT_TRUE(D->grab().save(ScreenshotPath(QStringLiteral("designer-second-page-%1.png").arg(QString::fromStdString(GetParam())))));

    // the first page again: the second page's buttons are out of sight
    ClickMouse(Overlay(), tabAt(0));
    EXPECT_EQ(control->ActivePage(), CtlOf(first->ID()));
    EXPECT_FALSE(CtlOf(button->ID())->Widget()->isVisible());
}

// The tab look set in the inspector shows on the surface at once: the bar goes to the side the orientation
// names and takes the cut shape, and the row keeps the new values.
TEST_P(SurfaceDesigner, ThePageControlShowsTheTabSideAndStyleSetInTheInspector)
{
    Open();
    TTaskCollectionObject *pages =
        Drop(obtPageControl, QRect(At(4).topLeft() + QPoint(40, 40), QSize(320, 200)), QStringLiteral("Страницы"));
    ASSERT_NE(pages, nullptr);
    auto *control = dynamic_cast<TTaskPageControl *>(CtlOf(pages->ID()));
    ASSERT_NE(control, nullptr);
    const QRect area = At(pages->ID());
    ASSERT_NE(Drop(obtTabPage, area.center(), QStringLiteral("Первая")), nullptr);
    ASSERT_NE(Drop(obtTabPage, QPoint(area.right() - 24, area.top() + 8), QStringLiteral("Вторая страница")), nullptr);
    ASSERT_EQ(control->PageCount(), 2);
    control->SetActivePageIndex(0);
    QTabBar *bar = control->tabBar();
    const auto tabAt = [&](int i) { return bar->tabRect(i).center() + bar->mapTo(D->Surface()->Surface->ClientWidget(), QPoint()); };
    ClickMouse(Overlay(), tabAt(0));
    ASSERT_EQ(TTaskDesignerDialog::NodeRow(D->TreeView()->Selected()), pages);

    const auto set = [&](const char *name, const char *value) {
        const int at = D->ClassInspector()->IndexOfPath(QString::fromLatin1(name));
        ASSERT_GE(at, 0) << name;
        ASSERT_TRUE(D->ClassInspector()->SetValue(at, QString::fromLatin1(value))) << name;
        QApplication::processEvents();
    };
    auto barRect = [&] { return QRect(bar->mapTo(control->Widget(), QPoint()), bar->size()); };
    auto page = [&] { return QRect(control->currentWidget()->mapTo(control->Widget(), QPoint()), control->currentWidget()->size()); };
    EXPECT_LE(barRect().bottom(), page().top());

    set("TabOrientation", "toBottom");
    EXPECT_GE(barRect().top(), page().bottom()) << "the tabs stand under the page";
    set("TabStyle", "tsDoubleSlant");
    EXPECT_EQ(bar->shape(), QTabBar::TriangularSouth);
    set("TabOrientation", "toLeft");
    EXPECT_LE(barRect().right(), page().left()) << "the tabs stand left of the page";
    EXPECT_EQ(bar->shape(), QTabBar::TriangularWest);
    EXPECT_TRUE(pages->XML().contains(QStringLiteral("<TabOrientation>toLeft</TabOrientation>"))) << pages->XML().toStdString();
    EXPECT_TRUE(pages->XML().contains(QStringLiteral("<TabStyle>tsDoubleSlant</TabStyle>")));
    EXPECT_EQ(pages->XML(), TaskObjectToText(control, obtPageControl));
    // every caption whole: the current one at the bold font, the other at the control's own
    QFont boldFont = control->font();
    boldFont.setBold(true);
    const int hspace = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
    for (int i = 0; i < bar->count(); ++i) {
        const QFontMetrics fm(i == bar->currentIndex() ? boldFont : control->font());
        EXPECT_GE(bar->tabRect(i).height(), fm.horizontalAdvance(bar->tabText(i)) + hspace) << i;
    }
    EXPECT_TRUE(D->Surface()->grab().save(ScreenshotPath(QStringLiteral("designer-page-tabs-left-%1.png").arg(QString::fromStdString(GetParam())))));
}

KV_DB_TEST_ENGINES(SurfaceDesigner);

} // namespace kvtest
