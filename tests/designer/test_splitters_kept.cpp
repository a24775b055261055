// The splitters a user drags stand where the last opening left them, both engines: the events dialog of an action
// and the binds dialog of a data set opened again and again from their rows, and the SQL script's bind list shown
// again and again (another object selected between, then the designer opened again). At each later opening a drag started where the bar stood takes
// the bar, the panel made narrower and wider by turns.
#include "Gestures.h"
#include "TaskDesignerEnv.h"

#include "components/SplitPanels.h"
#include "designer/DesignFrame.h"
#include "designer/SqlScriptFrames.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"

#include <QGuiApplication>
#include <QScreen>

namespace kvtest {

using namespace kv;

namespace {

constexpr int kScript = 900;

// Where a panel's bar and the inspector's column line beside it stand on the screen.
struct TSplitPlaces {
    QPoint Bar;    // a point of the panel's size bar, above its hot spot
    int Column;    // the x of the inspector's line between names and values
    int PanelSize; // the panel's width
    bool operator==(const TSplitPlaces &) const = default;
};

std::ostream &operator<<(std::ostream &out, const TSplitPlaces &p)
{
    return out << "bar (" << p.Bar.x() << ", " << p.Bar.y() << "), column " << p.Column << ", width " << p.PanelSize;
}

TSplitPlaces PlacesOf(TNetScapeSplit *panel, TClassInspector *inspector)
{
    QApplication::processEvents();
    const QRect bar = panel->GetSizeBarRect();
    return {panel->mapToGlobal(QPoint(bar.center().x(), bar.top() + bar.height() / 6)),
            inspector->PaintBox()->mapToGlobal(QPoint(inspector->SplitterPos(), 0)).x(), panel->Width()};
}

// A drag of 24 pixels started at a point of the screen, narrowing the panel or widening it: true when the panel
// took it.
bool DragTakesPanel(TNetScapeSplit *panel, const QPoint &global, bool narrower)
{
    const int before = panel->Width();
    const QPoint toward((panel->Align() == alLeft) == narrower ? -12 : 12, 0);
    QWidget *w = panel;
    const QPoint start = w->mapFromGlobal(global);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, start);
    for (const QPoint &at : {start + toward, start + 2 * toward}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
    }
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, start + 2 * toward);
    QApplication::processEvents();
    return panel->Width() != before;
}

// Each opening's places: as it opened, and after a drag started where the bar stood when last seen (narrowing the
// panel, then widening it, by turns).
struct TOpenings {
    std::vector<TSplitPlaces> Opened, Left;
    std::vector<bool> Taken;
    void Visit(TNetScapeSplit *panel, TClassInspector *inspector)
    {
        Opened.push_back(PlacesOf(panel, inspector));
        if (!Left.empty())
            Taken.push_back(DragTakesPanel(panel, Left.back().Bar, Left.size() % 2 == 1));
        Left.push_back(PlacesOf(panel, inspector));
    }
    void Check(size_t openings) const
    {
        ASSERT_EQ(Opened.size(), openings);
        for (size_t i = 1; i < openings; ++i)
            EXPECT_EQ(Opened[i], Left[i - 1]) << "opening " << i + 1 << " stands where opening " << i << " was left";
        EXPECT_EQ(Taken, std::vector<bool>(openings - 1, true)) << "a drag where the bar stood takes it";
    }
};

struct TRowDialog {
    int object;
    const char *row, *dialog, *pane, *inspector;
};

class SplittersKept : public TaskDesignerTest {
protected:
    void SetUp() override
    {
        TaskDesignerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // an SQL script beside the orders, bound to their key
        TTask task;
        task.LoadFromText(CurrentText());
        Data = task.Objects()->FindByID(3)->FK_ID();
        TTaskCollectionObject *row = task.Objects()->Add();
        row->SetID(kScript);
        row->SetFK_ID(Data);
        row->SetType(obtSQLScript);
        row->SetCaption(QStringLiteral("Новый телефон клиента"));
        row->SetXML(QStringLiteral("<TTaskSQLScript>\n\t<SQLText>update demo_customers set phone = '+7 901' where id = :ID</SQLText>\n"
                                   "\t<Binds>\n\t\t<TTaskSQLScriptBind>\n\t\t\t<ObjectID>3</ObjectID>\n\t\t\t<ObjectName>ID</ObjectName>\n"
                                   "\t\t\t<Name>ID</Name>\n\t\t</TTaskSQLScriptBind>\n\t</Binds>\n</TTaskSQLScript>"));
        SaveTaskScript(TaskID, task.SaveToText(false), false, Admin.get());
        Admin->Commit();
    }
    int Data = 0; // the data of the orders' form, where the script stands
    // An object selected, the button of its row pressed four times.
    void OpenFourTimes(const TRowDialog &c);
};

} // namespace

// An object selected, the button of its row pressed four times (the events of "Печать", the binds of the orders): the
// dialog's pane and its inspector's column stand where the last opening left them, and a drag started where the bar
// stood takes it.
void SplittersKept::OpenFourTimes(const TRowDialog &c)
{
    TTaskDesignerDialog *d = Shown(TaskID);
    {
        SCOPED_TRACE(c.dialog);
        ClickNode(d->TreeView(), NodeOf(d, c.object));
        TOpenings openings;
        int shown = 0;
        TShownWatcher<TMDialog> answer([&](TMDialog *f) {
            if (f->Name() != QLatin1String(c.dialog))
                return;
            ++shown;
            auto *pane = dynamic_cast<TNetScapeSplit *>(f->FindComponent(QLatin1String(c.pane)));
            auto *inspector = dynamic_cast<TClassInspector *>(f->FindComponent(QLatin1String(c.inspector)));
            if (pane && inspector)
                openings.Visit(pane, inspector);
            ClickButton(f->CancelButton->isVisible() ? f->CancelButton->Widget() : f->OKButton->Widget());
        });
        for (int opening = 1; opening <= 4; ++opening) {
            ASSERT_TRUE(PressInspectorRowButton(d->ClassInspector(), QLatin1String(c.row)));
            ASSERT_TRUE(WaitFor([&] { return shown == opening && !QApplication::activeModalWidget(); }, 10000))
                << "opening " << opening;
        }
        openings.Check(4);
    }
}

TEST_P(SplittersKept, TheEventsDialogOpensWithItsBarsWhereTheyWere)
{
    OpenFourTimes({21, "Events", "EventsDialog", "LeftPanel", "ClassInspector"});
}

// The binds dialog is designed wider than a screen below the designer's least size (800 wide offscreen by default),
// where a second opening is fitted to the screen: its bars are checked on an office screen
// (SplittersKept.OnALargeScreen, where the events dialog is checked too: there it grows at its first opening, and
// the next opening, centred, stands where the grown one stood only if that width was kept).
TEST_P(SplittersKept, TheBindsDialogOpensWithItsBarsWhereTheyWere)
{
    if (QGuiApplication::primaryScreen()->availableGeometry().width() < 1000)
        GTEST_SKIP() << "checked on an office screen";
    OpenFourTimes({3, "Binds", "DataSetBindsDialog", "BindPanel", "BindInspector"});
}

// The script selected, the form's data selected, the script again, three times; then the designer closed and opened
// again on it:
// its bind pane and the inspector's column stand where the last opening left them, and a drag started where the
// bar stood takes it.
TEST_P(SplittersKept, TheBindListOpensWithItsBarsWhereTheyWere)
{
    TOpenings openings;
    auto showScript = [&](TTaskDesignerDialog *d) {
        ClickNode(d->TreeView(), NodeOf(d, kScript));

        auto *frame = d->Group() ? dynamic_cast<TDesignSQLScriptFrame *>(d->Group()->Frame) : nullptr;
        ASSERT_NE(frame, nullptr);
        auto *pane = dynamic_cast<TNetScapeSplit *>(frame->FindComponent(QStringLiteral("BindPanel")));
        ASSERT_NE(pane, nullptr);
        openings.Visit(pane, frame->BindInspector);
        ClickNode(d->TreeView(), NodeOf(d, Data));
    };
    TTaskDesignerDialog *first = Shown(TaskID);
    for (int opening = 1; opening <= 3; ++opening)
        ASSERT_NO_FATAL_FAILURE(showScript(first));
    Free(first);
    TTaskDesignerDialog *second = Shown(TaskID);
    ASSERT_NO_FATAL_FAILURE(showScript(second));
    openings.Check(4);
}

KV_DB_TEST_ENGINES(SplittersKept);

} // namespace kvtest
