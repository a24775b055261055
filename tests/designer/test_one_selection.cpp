// The task designer's selected object is one, its owner's, both engines: whatever gesture selects, places,
// removes, moves or renames (a click in the tree or on the surface, a palette class placed, a node dropped on
// another, a delete, a rename by F2, a move up), the object tree's node, the surface's selection, the
// inspector's object and the remembered choice all stand for it. A placement the rule refuses is refused alike
// from the tree, the surface and the palette's drag, with the status line's word.
#include "Gestures.h"
#include "TaskDesignerEnv.h"

#include "../common/ModalAnswers.h"
#include "components/SmallPieces.h"
#include "components/ToolBar.h"
#include "designer/DesignedTask.h"
#include "designer/DesignFrame.h"
#include "designer/FormDesigner.h"
#include "designer/TaskDesignerSurface.h"
#include "designer/TaskDesignerTree.h"
#include "foundation/Save.h"
#include "inspector/ClassInspector.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"

#include <QLineEdit>
#include <QScreen>

namespace kvtest {

using namespace kv;

namespace {

class OneSelection : public TaskDesignerTest {
protected:
    void TearDown() override
    {
        DesignerManager()->Reset(); // a class left chosen would place at the next test's first click
        TaskDesignerTest::TearDown();
    }
    static QPoint OnScreen(QWidget *w, const QPoint &p)
    {
        const QRect screen = w->screen()->geometry().adjusted(4, 4, -4, -4);
        const QPoint g = w->mapToGlobal(p);
        return w->mapFromGlobal(QPoint(std::clamp(g.x(), screen.left(), screen.right()),
                                       std::clamp(g.y(), screen.top(), screen.bottom())));
    }
    // A point of a live object of the surface, in the surface's overlay.
    static QPoint OnOverlay(TTaskDesignerDialog *d, QWidget *w, const QPoint &at)
    {
        QWidget *overlay = d->Surface()->Designer->Overlay();
        return overlay->mapFrom(d->Widget(), w->mapTo(d->Widget(), at));
    }
    void DragPaletteButton(TTaskDesignerDialog *d, int type, QWidget *onto, const QPoint &at)
    {
        TToolButton *button = ShowPaletteButton(d->PaletteTab(), type);
        ASSERT_NE(button, nullptr) << type;
        DragTo(button->Widget(), button->Widget()->rect().center(), onto, at);
    }
    // The row a live object of the centre stands for (a tool button: its action's), or null.
    static const TTaskCollectionObject *RowOfObject(TTaskDesignerDialog *d, QObject *object)
    {
        if (!object)
            return nullptr;
        auto it = d->Centre().Objects().find(object);
        if (it == d->Centre().Objects().end())
            it = d->Centre().Objects().find(d->SurfaceSide()->GetTaskObject(object));
        return it == d->Centre().Objects().end() ? nullptr : it->second;
    }
    // Every view stands for the owner's selected object.
    void ExpectViewsFollow(TTaskDesignerDialog *d, int expected)
    {
        QApplication::processEvents();
        const int selected = d->Designed()->SelectedID();
        EXPECT_EQ(selected, expected) << "the owner's selection";
        const TTaskCollectionObject *node = TTaskDesignerDialog::NodeRow(d->TreeView()->Selected());
        EXPECT_EQ(node ? node->ID() : 0, selected) << "the tree's node";
        const TTaskCollectionObject *inspected = RowOfObject(d, d->ClassInspector()->Inspected());
        EXPECT_EQ(inspected ? inspected->ID() : 0, selected) << "the inspector's object";
        EXPECT_EQ(d->InspectedObject(), d->ClassInspector()->Inspected()) << "the window reads the inspector's";
        if (TDesignFrame *surface = d->Surface()) {
            TzFormDesigner *fd = surface->Designer;
            const TTaskCollectionObject *shown = fd->GetSelCount() > 0 ? RowOfObject(d, fd->GetSel(0))
                                                                       : RowOfObject(d, d->Centre().DesignRoot()->Widget());
            EXPECT_EQ(shown ? shown->ID() : 0, selected) << "the surface's selection (none: the designed root)";
        }
        if (d->SaveKind() != stNone) {
            TSave save(d, d->SaveKind(), d->SettingsKey());
            EXPECT_EQ(save.ReadInteger(QStringLiteral("SelectedObject_%1").arg(d->TaskID()), 0), selected)
                << "the remembered choice";
        }
    }
};

} // namespace

// A table of gestures, each from the state the one before left: after each, the tree, the surface, the
// inspector and the remembered choice show the owner's selected object.
TEST_P(OneSelection, EveryGestureLeavesTheViewsOnTheOwnersSelection)
{
    TMessageBoxAnswerer boxes;
    boxes.Answer = [](const QString &) { return IDYES; };
    TTaskDesignerDialog *d = Shown(TaskID);
    struct TGesture {
        const char *name;
        std::function<int()> run; // the ID the gesture selects
    };
    const TGesture gestures[] = {
        {"a tree click on a grid",
         [&] {
             ClickNode(d->TreeView(), NodeOf(d, 6));
             return 6;
         }},
        {"a surface click on the other grid",
         [&] {
             EXPECT_NE(d->Surface(), nullptr);
             QWidget *grid = OnSurface(d, 4);
             EXPECT_NE(grid, nullptr);
             if (!d->Surface() || !grid)
                 return 0;
             ClickAt(d->Surface()->Designer->Overlay(), OnOverlay(d, grid, QPoint(grid->width() / 2, grid->height() / 2)));
             return 4;
         }},
        {"a data set placed from the palette onto the root's node",
         [&] {
             TNameAnswers names({QStringLiteral("Набор владельца")});
             ChoosePaletteClass(d->PaletteTab(), obtDataSet);
             ClickNode(d->TreeView(), NodeOf(d, 1));
             EXPECT_TRUE(WaitFor([&] { return Named(d, QStringLiteral("Набор владельца")) != nullptr; }));
             const TTaskCollectionObject *made = Named(d, QStringLiteral("Набор владельца"));
             return made ? made->ID() : 0;
         }},
        {"a button placed from the palette onto the form on the surface",
         [&] {
             ClickNode(d->TreeView(), NodeOf(d, 4));
             EXPECT_NE(d->Surface(), nullptr);
             if (!d->Surface())
                 return 0;
             QWidget *overlay = d->Surface()->Designer->Overlay();
             TNameAnswers names({QStringLiteral("Кнопка владельца")});
             ChoosePaletteClass(d->PaletteTab(), obtButton);
             ClickAt(overlay, OnScreen(overlay, QPoint(overlay->width() / 2, overlay->height() / 2)));
             EXPECT_TRUE(WaitFor([&] { return Named(d, QStringLiteral("Кнопка владельца")) != nullptr; }));
             const TTaskCollectionObject *made = Named(d, QStringLiteral("Кнопка владельца"));
             return made ? made->ID() : 0;
         }},
        {"a data set's node dropped onto another data set",
         [&] {
             TShownWatcher<TDragDropDialog> move([](TDragDropDialog *dialog) {
                 dialog->Group->SetItemIndex(0);
                 ClickButton(dialog->OKButton->Widget());
             });
             DragTo(d->TreeView()->viewport(), NodePoint(d->TreeView(), NodeOf(d, 7)), d->TreeView()->viewport(),
                    NodePoint(d->TreeView(), NodeOf(d, 3)));
             EXPECT_TRUE(WaitFor([&] { return RowOf(d, 7)->FK_ID() == 3; }));
             return 7;
         }},
        {"the report deleted by the tree's command",
         [&] {
             ClickNode(d->TreeView(), NodeOf(d, 8));
             ClickButton(ButtonOf(d->LeftToolBar()->Widget(), d->TreeSide()->DeleteAction)->Widget());
             EXPECT_TRUE(WaitFor([&] { return RowOf(d, 8) == nullptr; }));
             return 3; // the previous sibling in "Данные" now that 7 stands under 3
         }},
        {"a grid renamed by F2",
         [&] {
             ClickNode(d->TreeView(), NodeOf(d, 6));
             QTest::keyClick(d->TreeView(), Qt::Key_F2);
             auto *editor = d->TreeView()->viewport()->findChild<QLineEdit *>();
             EXPECT_NE(editor, nullptr);
             if (editor)
                 TypeOver(editor, QStringLiteral("Строки владельца\n"));
             EXPECT_TRUE(WaitFor([&] { return RowOf(d, 6)->Caption() == QStringLiteral("Строки владельца"); }));
             return 6;
         }},
        {"the grid moved up by the tree's command",
         [&] {
             ClickButton(ButtonOf(d->LeftToolBar()->Widget(), d->TreeSide()->UpMoveAction)->Widget());
             return 6;
         }},
        {"a tree click on the tool bar",
         [&] {
             ClickNode(d->TreeView(), NodeOf(d, 20));
             return 20;
         }},
    };
    for (const TGesture &g : gestures) {
        SCOPED_TRACE(g.name);
        const int expected = g.run();
        ExpectViewsFollow(d, expected);
    }
}

// One placement refused by the rule, tried from every side: a button onto the tool bar (its objects are actions
// and filters) clicked onto its node in the tree, clicked onto it on the surface, and its palette button dragged
// onto either; an action clicked onto the tool bar on the surface, where the bar lays out its own. Each places
// nothing, asks no name, leaves every view on the owner's selection, and the status line gives the same word.
TEST_P(OneSelection, ARefusedPlacementIsRefusedAlikeFromEverySide)
{
    TTaskDesignerDialog *d = Shown(TaskID);
    ClickNode(d->TreeView(), NodeOf(d, 4));
    ASSERT_NE(d->Surface(), nullptr);
    QWidget *overlay = d->Surface()->Designer->Overlay();
    QWidget *bar = OnSurface(d, 20);
    ASSERT_NE(bar, nullptr);
    const QPoint barSpot(bar->width() - 6, bar->height() / 2);
    struct TTry {
        const char *name;
        int type;
        bool click; // the class chosen first, then a click; else its palette button dragged
        std::function<void()> run;
    };
    const TTry tries[] = {
        {"a button clicked onto the tool bar's node", obtButton, true,
         [&] { ClickNode(d->TreeView(), NodeOf(d, 20)); }},
        {"a button clicked onto the tool bar on the surface", obtButton, true,
         [&] { ClickAt(overlay, OnOverlay(d, bar, barSpot)); }},
        {"a button's palette button dragged onto the tool bar's node", obtButton, false,
         [&] { DragPaletteButton(d, obtButton, d->TreeView()->viewport(), NodePoint(d->TreeView(), NodeOf(d, 20))); }},
        {"a button's palette button dragged onto the tool bar on the surface", obtButton, false,
         [&] { DragPaletteButton(d, obtButton, overlay, OnScreen(overlay, OnOverlay(d, bar, barSpot))); }},
        {"an action clicked onto the tool bar on the surface", obtAction, true,
         [&] { ClickAt(overlay, OnOverlay(d, bar, barSpot)); }},
    };
    QString first;
    for (const TTry &t : tries) {
        SCOPED_TRACE(t.name);
        ClickNode(d->TreeView(), NodeOf(d, 4));
        ASSERT_NE(d->Surface(), nullptr);
        overlay = d->Surface()->Designer->Overlay();
        bar = OnSurface(d, 20);
        ASSERT_NE(bar, nullptr);
        const int count = d->Task()->Objects()->Count();
        d->ShowStatus(QString());
        TNameAnswers names({QStringLiteral("не спрошено")});
        if (t.click)
            ChoosePaletteClass(d->PaletteTab(), t.type);
        t.run();
        QApplication::processEvents();
        EXPECT_EQ(d->Task()->Objects()->Count(), count) << "nothing placed";
        EXPECT_TRUE(names.Captions.isEmpty()) << "no name asked";
        // a click on a node selects it, a click on the surface selects nothing new: the views stand on the owner's
        ExpectViewsFollow(d, d->Designed()->SelectedID());
        const QString status = d->StatusLine()->SimpleText();
        EXPECT_TRUE(status.startsWith(QStringLiteral("Здесь не ставится"))) << status.toStdString();
        EXPECT_TRUE(status.contains(ObjectTypeInfo(t.type)->PaletteCaption)) << status.toStdString();
        if (t.type == obtButton) {
            if (first.isEmpty())
                first = status;
            EXPECT_EQ(status, first) << "the same word from every side";
        }
        DesignerManager()->Reset();
    }
}

KV_DB_TEST_ENGINES(OneSelection);

} // namespace kvtest
