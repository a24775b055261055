// A panel that keeps its unanchored objects in its centre, on both engines: a label placed on it by the user's
// hands and saved through the designer leaves every object of the panel where the designer showed it; the
// designer opened again shows each at the same place.
#include "Gestures.h"
#include "TaskDesignerEnv.h"

#include "designer/DesignFrame.h"
#include "designer/FormDesigner.h"
#include "platform/ui/Controls.h"
#include "taskmodel/TaskObjects.h"

#include <map>

namespace kvtest {

using namespace kv;

namespace {

class CentredObjectsSaved : public TaskDesignerTest {
protected:
    void SetUp() override
    {
        TaskDesignerTest::SetUp();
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
        for (const auto &[object, row] : d->ObjectMap()) {
            if (row->ID() != Panel && row->FK_ID() != Panel)
                continue;
            if (auto *c = dynamic_cast<TControl *>(AsComponent(object)))
                out[row->ID()] = QRect(c->Left(), c->Top(), c->Width(), c->Height());
        }
        return out;
    }
    QString PanelsID;
    static constexpr int Panel = 10;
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
                    TNameAnswers names({name});
                    ClickAt(overlay, QPoint(rect.left() + 40, rect.bottom() - 40));
                    ASSERT_TRUE(WaitFor([&] { return Named(w, name) != nullptr; }));
                    QApplication::processEvents();
                    ASSERT_EQ(Named(w, name)->FK_ID(), Panel);
                } else {
                    // the centre's label taken to the panel's lower left corner
                    QWidget *label = OnSurface(w, 12);
                    ASSERT_NE(label, nullptr);
                    const QRect from = surface->Designer->ComponentRect(label);
                    ASSERT_FALSE(from.isEmpty());
                    DragTo(overlay, from.center(), overlay, QPoint(rect.left() + 60, rect.bottom() - 30));
                    QApplication::processEvents();
                    ASSERT_NE(surface->Designer->ComponentRect(label).center(), from.center()) << "the drag moved nothing";
                }
                before = PanelBounds(w);
            };
            ASSERT_EQ(d->ShowModal(), kv::mrOk);
            ASSERT_EQ(answer.Shown, 1);
        }
        ASSERT_GE(before.size(), 3u) << "the panel and its labels";

        TTaskDesignerDialog *again = Designer(PanelsID);
        again->SetBounds(20, 20, 1400, 900);
        again->Show();
        QApplication::processEvents();
        ClickNode(again->TreeView(), NodeOf(again, Panel));
        QApplication::processEvents();
        const std::map<int, QRect> after = PanelBounds(again);
        for (const auto &[id, rect] : before) {
            SCOPED_TRACE(id);
            ASSERT_TRUE(after.count(id));
            EXPECT_EQ(after.at(id), rect);
        }
        again->Hide();
        QApplication::processEvents();
    }
}

KV_DB_TEST_ENGINES(CentredObjectsSaved);

} // namespace kvtest
