// A panel that keeps its unanchored objects in its centre, on both engines: whatever the user's hands change
// there (a label placed, dragged, deleted, sized, moved in or out, copied or loaded in) and saves through the
// designer leaves every object of the panel where the designer showed it; the designer opened again shows each
// at the same place.
#include "Gestures.h"
#include "TaskDesignerEnv.h"

#include "components/ToolBar.h"
#include "designer/DesignFrame.h"
#include "designer/FormDesigner.h"
#include "designer/ObjectFiles.h"
#include "inspector/ClassInspector.h"
#include "platform/ui/Controls.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/TaskObjects.h"
#include "tests/common/ModalAnswers.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <functional>
#include <map>

namespace kvtest {

using namespace kv;

namespace {

// Performs user gestures on a panel of centred labels in the task designer, saves, opens the
// stored task again and compares the objects' rectangles. The gesture runs inside save.Work while
// ShowModal is blocking, and the rectangles are recorded there after the gesture, just before the
// save. ExpectShownAgainAsBefore then reads the task into another designer and matches objects by
// row ID, which holds across the two openings where pointers would not. The place-and-drag test
// runs both gestures on the task made in SetUp, so the drag starts from a panel already holding
// the placed label; the route test gives each gesture a stored copy of its own.
class CentredObjectsSaved : public TaskDesignerTest {
protected:
    void SetUp() override
    {
        TaskDesignerTest::SetUp();
        // A skip raised in the base SetUp returns only from that function, so it has to be checked
        // here before the database is used.
        if (IsSkipped())
            return;
        PanelsID = kv::InsertTreeNode(QStringLiteral("Панели и формы"), 3, DomainID, Admin.get(), 0, 20001, true);
        kv::InsertTaskScript(PanelsID, DemoTaskText(QStringLiteral("Панели и формы")), Admin.get());
        Admin->Commit();
    }
    // Every control of the panel and the panel itself, by row ID, as the surface shows them.
    std::map<int, QRect> PanelBounds(TTaskDesignerDialog *d)
    {
        std::map<int, QRect> out;
        for (const auto &[object, row] : d->Centre().Objects()) {
            // Keeps the panel and its direct children; an object nested deeper, inside a child, is
            // left out.
            if (row->ID() != Panel && row->FK_ID() != Panel)
                continue;
            // Rows whose object is not a control have no bounds and are passed over.
            if (auto *c = dynamic_cast<TControl *>(AsComponent(object)))
                out[row->ID()] = QRect(c->Left(), c->Top(), c->Width(), c->Height());
        }
        return out;
    }
    // The task opened again and its panel shown: every object of before stands where it stood.
    void ExpectShownAgainAsBefore(const QString &id, const std::map<int, QRect> &before,
                                  const std::function<std::map<int, QRect>(TTaskDesignerDialog *)> &bounds)
    {
        const auto text = [](const QRect &r) {
            return QStringLiteral("(%1, %2) %3x%4").arg(r.left()).arg(r.top()).arg(r.width()).arg(r.height()).toStdString();
        };
        TTaskDesignerDialog *again = Designer(id);
        // The same size as the window in which the first rectangles were taken, so a difference
        // comes from the stored task and not from a larger or smaller surface.
        again->SetBounds(20, 20, 1400, 900);
        again->Show();
        QApplication::processEvents();
        ClickNode(again->TreeView(), NodeOf(again, Panel));
        QApplication::processEvents();
        const std::map<int, QRect> after = bounds(again);
        // The loop below walks only the earlier objects; comparing the sizes also catches an
        // object that appears just in the reopened task.
        EXPECT_EQ(after.size(), before.size());
        for (const auto &[object, rect] : before) {
            SCOPED_TRACE(object);
            // Fatal, because at() on a missing row would throw instead of reporting which object
            // is gone.
            ASSERT_TRUE(after.count(object));
            EXPECT_EQ(after.at(object), rect) << "shown at " << text(after.at(object)) << ", was " << text(rect);
        }
        again->Hide();
        QApplication::processEvents();
    }
    // The rectangle of a row's object on the surface's overlay.
    static QRect OnOverlay(TTaskDesignerDialog *d, int id)
    {
        QWidget *w = OnSurface(d, id);
        // The result is in the overlay's coordinates, the ones the mouse gestures use. A row
        // without a widget on the surface gives an empty rectangle, which pick refuses.
        return w ? d->Surface()->Designer->ComponentRect(w) : QRect();
    }
    // A fresh copy of the task, for one gesture.
    QString FreshTask(int n)
    {
        // The number goes into both the name and the 20100 + n argument, so copies differ from one
        // another and from the task of SetUp: n = 3 gives "Панели и формы 3" and 20103.
        const QString id = kv::InsertTreeNode(QStringLiteral("Панели и формы %1").arg(n), 3, DomainID, Admin.get(), 0,
                                              20100 + n, true);
        kv::InsertTaskScript(id, DemoTaskText(QStringLiteral("Панели и формы")), Admin.get());
        Admin->Commit();
        return id;
    }
    QString PanelsID;
    // These are row IDs inside the demo task's text. If that text is renumbered, these have to
    // follow, as does the bare 3 used below for the header's label.
    static constexpr int Panel = 10;
    static constexpr int Label3D = 11; // the wide one, above
    static constexpr int Label = 12;   // the narrow one, below
    static constexpr int Header = 2;   // a panel that does not centre, with its label 3
};

} // namespace

TEST_P(CentredObjectsSaved, APlacedOrDraggedLabelLeavesThePanelsObjectsWhereTheyStood)
{
    const QString name = QStringLiteral("Новая надпись");
    // each gesture on the panel, then "Сохранить": the objects of the panel as the designer showed them
    enum class TGesture { Place, Drag };
    for (const TGesture gesture : {TGesture::Place, TGesture::Drag}) {
        SCOPED_TRACE(gesture == TGesture::Place ? "a label placed" : "a label dragged");
        std::map<int, QRect> before;
        {
            TTaskDesignerDialog *d = Designer(PanelsID);
            d->SetBounds(20, 20, 1400, 900);
            TCommentAnswer answer;
            answer.Text = QStringLiteral("надпись на панели");
            TDesignerAnswerer save(answer, true, [this] { Host.Answers << kv::mrOk; });
            // Work is set before ShowModal because that call blocks until the dialog closes. A
            // failed ASSERT inside leaves only this lambda; before then stays empty, and the size
            // check after the dialog catches it.
            save.Work = [&](TTaskDesignerDialog *w) {
                ClickNode(w->TreeView(), NodeOf(w, Panel));
                TDesignFrame *surface = w->Surface();
                ASSERT_NE(surface, nullptr);
                QWidget *panel = OnSurface(w, Panel);
                ASSERT_NE(panel, nullptr);
                QWidget *overlay = surface->Designer->Overlay();
                const QRect rect = surface->Designer->ComponentRect(panel);
                ASSERT_FALSE(rect.isEmpty());
                if (gesture == TGesture::Place) {
                    ChoosePaletteClass(w->PaletteTab(), obtLabel);
                    // Placing a label asks for its name, so the answer has to be ready before the
                    // click.
                    TNameAnswers names({name});
                    ClickAt(overlay, QPoint(rect.left() + 40, rect.bottom() - 40));
                    ASSERT_TRUE(WaitFor([&] { return Named(w, name) != nullptr; }));
                    QApplication::processEvents();
                    // Confirms that the label became a child of the panel; landing on another
                    // parent would leave the panel's block untouched and prove nothing.
                    ASSERT_EQ(Named(w, name)->FK_ID(), Panel);
                } else {
                    // the centre's label taken to the panel's lower left corner
                    QWidget *label = OnSurface(w, 12);
                    ASSERT_NE(label, nullptr);
                    const QRect from = surface->Designer->ComponentRect(label);
                    ASSERT_FALSE(from.isEmpty());
                    DragTo(overlay, from.center(), overlay, QPoint(rect.left() + 60, rect.bottom() - 30));
                    QApplication::processEvents();
                    // A drag that missed would leave everything in place and let the final
                    // comparison pass without testing anything.
                    ASSERT_NE(surface->Designer->ComponentRect(label).center(), from.center()) << "the drag moved nothing";
                }
                // Taken after the gesture: what has to survive the save is the layout the designer
                // shows now, not the one from before the change.
                before = PanelBounds(w);
            };
            ASSERT_EQ(d->ShowModal(), kv::mrOk);
            ASSERT_EQ(answer.Shown, 1);
        }
        // The panel and its two original labels make three; the placing round adds a fourth.
        ASSERT_GE(before.size(), 3u) << "the panel and its labels";
        ExpectShownAgainAsBefore(PanelsID, before, [this](TTaskDesignerDialog *w) { return PanelBounds(w); });
    }
}

// Every way the set or the extent of the panel's objects changes, each on a fresh copy of the task: after the
// gesture and "Сохранить", the designer opened again shows every object of the panel (and those that left it)
// where the designer showed them before the save.
TEST_P(CentredObjectsSaved, EveryChangeOfThePanelsBlockLeavesItsObjectsWhereTheyStood)
{
    TMessageBoxAnswerer boxes; // the tree's delete asks
    boxes.Answer = [](const QString &) { return IDYES; };
    QTemporaryDir dir;
    // Has no extension: the save is answered with this bare name, and the later load adds
    // ObjectFileExt to it.
    const QString file = dir.filePath(QStringLiteral("надпись"));
    using TGesture = std::function<void(TTaskDesignerDialog *)>;
    const auto overlayOf = [](TTaskDesignerDialog *w) { return w->Surface()->Designer->Overlay(); };
    // a click on an object of the surface selects it, the overlay taking the keys
    const auto pick = [overlayOf](TTaskDesignerDialog *w, int id) {
        QWidget *overlay = overlayOf(w);
        const QRect r = OnOverlay(w, id);
        ASSERT_FALSE(r.isEmpty()) << id;
        ClickAt(overlay, r.center());
        // The arrow and Delete keys are sent to the overlay, so it takes the focus once the click
        // has selected the object.
        overlay->setFocus();
        QApplication::processEvents();
    };
    const auto keys = [overlayOf](TTaskDesignerDialog *w, Qt::Key key, Qt::KeyboardModifiers mods, int times) {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(overlayOf(w), key, mods);
        QApplication::processEvents();
    };
    const auto typed = [](TTaskDesignerDialog *w, const char *prop, const QString &value) {
        ASSERT_TRUE(TypeInspectorValue(w->ClassInspector(), QString::fromLatin1(prop), value, true)) << prop;
    };
    const auto toolButton = [](TTaskDesignerDialog *w, TAction *action) {
        // the command as the tool bar offers it once the window has been idle
        ASSERT_TRUE(WaitFor([action] { return action->Enabled(); })) << action->Name().toStdString();
        ClickButton(ButtonOf(w->LeftToolBar()->Widget(), action)->Widget());
        QApplication::processEvents();
    };
    const auto treeDrag = [](TTaskDesignerDialog *w, TTreeNode *from, TTreeNode *to) {
        // The watcher is set up before the drag, because the drop opens this dialog and waits for
        // it. Item 0 is the choice that makes the dragged row a child of the target, as the parent
        // checks in the two tree routes confirm.
        TShownWatcher<TDragDropDialog> move([](TDragDropDialog *dialog) {
            dialog->Group->SetItemIndex(0);
            ClickButton(dialog->OKButton->Widget());
        });
        // both in sight first: bringing one there may move the other
        NodePoint(w->TreeView(), from);
        NodePoint(w->TreeView(), to);
        QApplication::processEvents();
        // Both points are computed again here, since the calls above were made for their scrolling
        // and the second may have shifted the first node.
        const QPoint start = NodePoint(w->TreeView(), from), end = NodePoint(w->TreeView(), to);
        DragTo(w->TreeView()->viewport(), start, w->TreeView()->viewport(), end);
        QApplication::processEvents();
    };
    // Name serves both as the trace shown on a failure and as the comment entered when the task is
    // saved.
    struct TRoute {
        const char *Name;
        TGesture Gesture;
    };
    // The gestures capture the helpers and the file name by reference, so the list may not outlive
    // this test. Most routes check their own effect, so that one which did nothing is reported
    // where it happened.
    const std::vector<TRoute> routes = {
        {"the lower label deleted by its key",
         [&](TTaskDesignerDialog *w) {
             pick(w, Label);
             // Deleting by key on the surface asks through Host, so its answer is queued before
             // the key is sent; the tree's delete is answered by the message box handler set up at
             // the top of the test.
             Host.Answers << kv::mrYes;
             keys(w, Qt::Key_Delete, Qt::NoModifier, 1);
             ASSERT_EQ(RowOf(w, Label), nullptr);
         }},
        {"the wide label deleted by the tool bar",
         [&](TTaskDesignerDialog *w) {
             ClickNode(w->TreeView(), NodeOf(w, Label3D));
             toolButton(w, w->TreeSide()->DeleteAction);
             ASSERT_EQ(RowOf(w, Label3D), nullptr);
         }},
        {"the lower label deleted by the tree's menu",
         [&](TTaskDesignerDialog *w) {
             ClickNode(w->TreeView(), NodeOf(w, Label));
             const QPoint at = NodePoint(w->TreeView(), NodeOf(w, Label));
             QContextMenuEvent e(QContextMenuEvent::Mouse, at, w->TreeView()->viewport()->mapToGlobal(at));
             QApplication::sendEvent(w->TreeView()->viewport(), &e);
             QMenu *menu = nullptr;
             // The predicate also stores the menu it finds. A popup that is not a QMenu makes the
             // cast null, and the wait goes on.
             ASSERT_TRUE(WaitFor([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); }, 5000));
             QAction *item = nullptr;
             // The ampersand that marks a shortcut letter is stripped from a copy of the text
             // before comparing, so the item is found with or without one.
             for (QAction *a : menu->actions())
                 if (a->text().remove(u'&') == QStringLiteral("Удалить"))
                     item = a;
             ASSERT_NE(item, nullptr);
             QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
             ASSERT_TRUE(WaitFor([&] { return RowOf(w, Label) == nullptr; }));
         }},
        {"the lower label dragged out onto the header",
         [&](TTaskDesignerDialog *w) {
             QWidget *overlay = overlayOf(w);
             const QRect from = OnOverlay(w, Label), header = OnOverlay(w, Header);
             DragTo(overlay, from.center(), overlay, QPoint(header.right() - 80, header.center().y()));
             QApplication::processEvents();
             // The parent is checked, not just the position: a label merely drawn over the header
             // would still belong to the panel.
             ASSERT_EQ(RowOf(w, Label)->FK_ID(), Header);
         }},
        {"the lower label moved left by the keys",
         [&](TTaskDesignerDialog *w) {
             pick(w, Label);
             keys(w, Qt::Key_Left, Qt::ControlModifier, 30);
         }},
        {"the lower label moved right by the keys, inside the block",
         [&](TTaskDesignerDialog *w) {
             pick(w, Label);
             keys(w, Qt::Key_Right, Qt::ControlModifier, 20);
         }},
        {"the wide label sized by the keys",
         [&](TTaskDesignerDialog *w) {
             pick(w, Label3D);
             keys(w, Qt::Key_Right, Qt::ShiftModifier, 40);
             keys(w, Qt::Key_Down, Qt::ShiftModifier, 20);
         }},
        {"the wide label sized by its right handle",
         [&](TTaskDesignerDialog *w) {
             pick(w, Label3D);
             QWidget *overlay = overlayOf(w);
             const QRect r = OnOverlay(w, Label3D);
             // The stored form is kept because a label that fits itself to its text may end with
             // the size it began with, so comparing rectangles could not tell whether the drag
             // reached it.
             const QString was = RowOf(w, Label3D)->XML();
             // QRect::right() is left + width - 1, so one more is the true edge: left 100 and
             // width 50 give right() 149 and the handle at 150.
             const QPoint handle(r.right() + 1, r.center().y());
             DragTo(overlay, handle, overlay, handle + QPoint(90, 0));
             QApplication::processEvents();
             // a label that sizes itself to its text takes its size back, as the load gives it
             ASSERT_NE(RowOf(w, Label3D)->XML(), was) << "the handle reached nothing";
         }},
        {"the wide label's width typed in the inspector",
         [&](TTaskDesignerDialog *w) {
             ClickNode(w->TreeView(), NodeOf(w, Label3D));
             typed(w, "Width", QStringLiteral("420"));
         }},
        {"the wide label's height typed in the inspector",
         [&](TTaskDesignerDialog *w) {
             ClickNode(w->TreeView(), NodeOf(w, Label3D));
             typed(w, "Height", QStringLiteral("90"));
         }},
        {"the lower label's left typed in the inspector, inside the block",
         [&](TTaskDesignerDialog *w) {
             ClickNode(w->TreeView(), NodeOf(w, Label));
             // Added to the label's present position, so the typed value is a real move wherever
             // centring has put the label; the top route does the same with 70.
             typed(w, "Left", QString::number(OnSurface(w, Label)->x() + 40));
         }},
        {"the lower label's top typed in the inspector",
         [&](TTaskDesignerDialog *w) {
             ClickNode(w->TreeView(), NodeOf(w, Label));
             typed(w, "Top", QString::number(OnSurface(w, Label)->y() + 70));
         }},
        {"the lower label's caption written longer in its text dialog",
         [&](TTaskDesignerDialog *w) {
             ClickNode(w->TreeView(), NodeOf(w, Label));
             // Set up before the row's button is pressed, as the text dialog opens from that
             // press. Other dialogs of this class are ignored by their name.
             TShownWatcher<TMDialog> dialog([](TMDialog *m) {
                 if (m->Name() != QStringLiteral("StrDlgProperty"))
                     return;
                 auto *memo = m->findChild<TMemo *>();
                 ASSERT_NE(memo, nullptr);
                 TypeOver(memo, QStringLiteral("Надпись центра, ставшая намного длиннее объёмной надписи над ней"));
                 ClickButton(m->OKButton->Widget());
             });
             ASSERT_TRUE(PressInspectorRowButton(w->ClassInspector(), QStringLiteral("Caption")));
             QApplication::processEvents();
             // Looks in the row's XML and not at the widget, since the row is what gets saved.
             ASSERT_TRUE(RowOf(w, Label)->XML().contains(QStringLiteral("ставшая намного длиннее")));
         }},
        {"the lower label aligned to the bottom in the inspector",
         [&](TTaskDesignerDialog *w) {
             ClickNode(w->TreeView(), NodeOf(w, Label));
             ASSERT_TRUE(PickInspectorValue(w->ClassInspector(), QStringLiteral("Align"), QStringLiteral("alBottom")));
             QApplication::processEvents();
         }},
        {"the lower label renamed in the tree",
         [&](TTaskDesignerDialog *w) {
             ClickNode(w->TreeView(), NodeOf(w, Label));
             // Changes a caption in the tree and no bounds, so this route covers a save in which
             // the block itself was not touched.
             RenameSelectedNode(w->TreeView(), QStringLiteral("Нижняя надпись"));
             ASSERT_EQ(RowOf(w, Label)->Caption(), QStringLiteral("Нижняя надпись"));
         }},
        {"the wide label copied beside itself",
         [&](TTaskDesignerDialog *w) {
             const int count = w->Task()->Objects()->Count();
             ClickNode(w->TreeView(), NodeOf(w, Label3D));
             toolButton(w, w->TreeSide()->CopyObjectAction);
             ASSERT_EQ(w->Task()->Objects()->Count(), count + 1);
         }},
        {"the header's label loaded into the panel from an object file",
         [&](TTaskDesignerDialog *w) {
             ClickNode(w->TreeView(), NodeOf(w, 3));
             {
                 // The inner scope ends this answerer before the one for loading is made, so the
                 // two file dialogs never have competing answers.
                 TFileDialogAnswerer answer(file, 1);
                 toolButton(w, w->TreeSide()->SaveObjectToFileAction);
             }
             const int count = w->Task()->Objects()->Count();
             TFileDialogAnswerer answer(file + ObjectFileExt, 1);
             TShownWatcher<TLoadObjectDialog> place([](TLoadObjectDialog *p) {
                 // Goes through the whole tree of the dialog and clicks the panel's node, so the
                 // loaded object becomes its child. Nodes without a row give null and are skipped.
                 for (TTreeNode *n = p->TreeFrame->GetFirstNode(); n; n = n->GetNext())
                     if (const TTaskCollectionObject *row = TTaskDesignerDialog::NodeRow(n); row && row->ID() == Panel)
                         ClickAt(p->TreeFrame->viewport(), NodePoint(p->TreeFrame, n));
                 ClickButton(p->OKButton);
             });
             toolButton(w, w->TreeSide()->LoadObjectFromFileAction);
             ASSERT_EQ(w->Task()->Objects()->Count(), count + 1);
         }},
        {"the header's label moved into the panel in the tree",
         [&](TTaskDesignerDialog *w) {
             treeDrag(w, NodeOf(w, 3), NodeOf(w, Panel));
             ASSERT_TRUE(WaitFor([&] { return RowOf(w, 3)->FK_ID() == Panel; }));
         }},
        {"the lower label moved out onto the header in the tree",
         [&](TTaskDesignerDialog *w) {
             treeDrag(w, NodeOf(w, Label), NodeOf(w, Header));
             ASSERT_TRUE(WaitFor([&] { return RowOf(w, Label)->FK_ID() == Header; }));
         }},
    };
    // every object of the panel, those that left it and those that came, as the surface shows them
    const auto shown = [this](TTaskDesignerDialog *w) {
        // Wider than PanelBounds: the three known labels are kept whatever their parent is. When
        // the lower label is moved onto the header its parent becomes 2, yet it is still recorded
        // and compared; a deleted label is absent both before and after.
        std::map<int, QRect> out;
        for (const auto &[object, row] : w->Centre().Objects()) {
            const int id = row->ID();
            if (id != Panel && row->FK_ID() != Panel && id != Label3D && id != Label && id != 3)
                continue;
            if (auto *c = dynamic_cast<TControl *>(AsComponent(object)))
                out[id] = QRect(c->Left(), c->Top(), c->Width(), c->Height());
        }
        return out;
    };
    // one route: a fatal failure ends that route alone
    const auto walk = [&](const TRoute &route, const QString &id) {
        std::map<int, QRect> before;
        {
            TTaskDesignerDialog *d = Designer(id);
            d->SetBounds(20, 20, 1400, 900);
            TCommentAnswer answer;
            answer.Text = QString::fromUtf8(route.Name);
            TDesignerAnswerer save(answer, true, [this] { Host.Answers << kv::mrOk; });
            save.Work = [&](TTaskDesignerDialog *w) {
                // Selecting the panel first brings up the surface that the gestures reach through
                // w->Surface().
                ClickNode(w->TreeView(), NodeOf(w, Panel));
                ASSERT_NE(w->Surface(), nullptr);
                route.Gesture(w);
                // the panel shown again, as the user looks at it before the save
                ClickNode(w->TreeView(), NodeOf(w, Panel));
                QApplication::processEvents();
                before = shown(w);
            };
            ASSERT_EQ(d->ShowModal(), kv::mrOk);
            // The comment is asked for once when there is something to save; a count of 0 shows
            // that the gesture changed nothing in the task.
            ASSERT_EQ(answer.Shown, 1) << "nothing changed";
        }
        // A lower bound than the three of the other test, because some routes delete a label.
        ASSERT_GE(before.size(), 2u) << "the panel and what stands in it";
        ExpectShownAgainAsBefore(id, before, shown);
    };
    int n = 0;
    for (const TRoute &route : routes) {
        SCOPED_TRACE(route.Name);
        // The number is raised before use, so the copies start at 1 and no route sees what an
        // earlier one saved.
        walk(route, FreshTask(++n));
    }
}

// Instantiates the parameterised tests for the database engines; a TEST_P without an instantiation
// would not run.
KV_DB_TEST_ENGINES(CentredObjectsSaved);

} // namespace kvtest
