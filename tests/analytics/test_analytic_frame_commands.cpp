// The analytic frame's commands on a built frame: charted fields, diagram methods and their enabled
// rules, hints and images, legend, filter box, run and stop, marks, visibility events, footers, the
// default layout and the chart's highlight of the current result row.
#include "tests/analytics/test_analytic_frame_env.h"

#include "components/ControlHelpers.h"
#include "foundation/Guards.h"
#include "platform/grid/GridColumns.h"

#include <QApplication>

using namespace kv;

namespace {

// Builds analytic frames from small prepared items and parameters, drives their actions and
// handlers directly, and checks the effect in three places: the stored parameter, the visible
// controls and what the owner is told. The inherited fixture supplies Build, NewParam and the
// sample items, along with recorders such as executed, events, saved and restored that tests read
// after a step. Many tests write frame state such as FCheckedCount, FRunning or FFieldSeries by
// hand, which sets up a situation without running a query. Steps inside a test build on each
// other, because counters and toggles carry over from one step to the next.
class AnalyticFrameCommands : public kvtest::AnalyticFrameTest {
protected:
    // The cast is unchecked and callers use the result at once, so the name must be that of an
    // existing TAction, for example "Action_Series_2".
    TAction *Action(TTaskAnalyticFrame *f, const QString &name)
    {
        return static_cast<TAction *>(f->FindComponent(name));
    }
    // The parameter is filled before Build, so the frame starts with this diagram and these
    // charted fields instead of being switched to them later. The checked argument is a
    // comma-separated list of field names.
    TTaskAnalyticFrame *GroupingFrame(TDiagramType diagram, const QString &checked)
    {
        TAnalyticParam *param = NewParam();
        param->SetDiagramType(diagram);
        param->SetCheckFields(checked);
        param->SetGroupingField(QStringLiteral("CITY"));
        return Build(SalesGrouping(), param);
    }
    // Raw and displayed rows: one per group, values given per field.
    static void AddRows(TTaskAnalyticFrame *f, const QList<std::tuple<QString, double, double>> &rows)
    {
        // Rows go into BaseMemoryDSet only. A test that needs series on the chart calls
        // FillResults afterwards, as the marks test does.
        f->BaseMemoryDSet->Open();
        int index = 0;
        for (const auto &[group, one, three] : rows) {
            f->BaseMemoryDSet->Append();
            // The pre-increment numbers rows from 1, so three rows get FIELD_INDEX 1, 2 and 3.
            f->BaseMemoryDSet->FieldByName(QStringLiteral("FIELD_INDEX"))->SetAsInteger(++index);
            f->BaseMemoryDSet->FieldByName(QStringLiteral("FIELD_GROUP"))->SetAsString(group);
            f->BaseMemoryDSet->FieldByName(QStringLiteral("FIELD_1"))->SetAsFloat(one);
            f->BaseMemoryDSet->FieldByName(QStringLiteral("FIELD_3"))->SetAsFloat(three);
            f->BaseMemoryDSet->Post();
        }
    }
};

TEST_P(AnalyticFrameCommands, FieldCommandReplacesForParetoAndAddsOtherwise)
{
    struct Case {
        TAnalyticType kind;
        TDiagramType diagram;
        const char *before;
        const char *executed;
        const char *after;
    };
    // Pareto charts a single field, so the command replaces: FIELD_1 becomes FIELD_3, and
    // repeating the current field leaves it. The other methods toggle: FIELD_1 is removed from
    // "FIELD_1,FIELD_3", but a sole checked field cannot be removed. Adding FIELD_1 to FIELD_3
    // gives "FIELD_1,FIELD_3", so the list follows field order, not the order of clicks.
    const Case cases[] = {
        {atGrouping, dtParetoAsc, "FIELD_1", "FIELD_3", "FIELD_3"},
        {atGrouping, dtParetoDesc, "FIELD_3", "FIELD_3", "FIELD_3"},
        {atGrouping, dtHistogram, "FIELD_1", "FIELD_3", "FIELD_1,FIELD_3"},
        {atGrouping, dtCumulative, "FIELD_1,FIELD_3", "FIELD_1", "FIELD_3"},
        {atDynamic, dtHistogram, "FIELD_3", "FIELD_1", "FIELD_1,FIELD_3"},
        {atDynamic, dtCumulative, "FIELD_1", "FIELD_1", "FIELD_1"}, // the last one stays
        {atState, dtHistogram, "FIELD_1,FIELD_3", "FIELD_3", "FIELD_1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before + std::string(" ") + c.executed);
        // A fresh parameter for each case keeps the fields changed by one case out of the next.
        TAnalyticParam *param = NewParam();
        param->SetDiagramType(c.diagram);
        param->SetCheckFields(QString::fromUtf8(c.before));
        param->SetGroupingField(QStringLiteral("CITY"));
        // Grouping has its own sample item; the dynamic and state kinds share SalesDynamic, which
        // takes the kind as its argument.
        TTaskAnalyticFrame *f = Build(c.kind == atGrouping ? SalesGrouping() : SalesDynamic(c.kind), param);
        Action(f, QStringLiteral("Action_Field_") + QString::fromUtf8(c.executed))->Execute();
        EXPECT_EQ(param->CheckFields().toStdString(), std::string(c.after));
        // The stored list and the checks on the frame are compared separately, since either could
        // change without the other.
        EXPECT_EQ(CheckedFields(f).join(u',').toStdString(), std::string(c.after));
    }
}

TEST_P(AnalyticFrameCommands, DiagramAndMDIEnabledByCheckedCount)
{
    TTaskAnalyticFrame *f = GroupingFrame(dtHistogram, QStringLiteral("FIELD_1,FIELD_3"));
    struct Case {
        int checked;
        TSeriesType series;
        const char *diagrams; // histogram, pareto asc, pareto desc, cumulative
        bool mdi;
    };
    // One counted field allows all four methods. From two on, both Pareto methods drop out, which
    // gives "1001". Several diagrams need at least two fields and a series type other than pie, so
    // count 2 passes with bars and fails with stPie.
    const Case cases[] = {
        {0, stBar, "0000", false}, // nothing counted yet
        {1, stBar, "1111", false},
        {2, stBar, "1001", true},
        {2, stPie, "1001", false},
        {3, stPoint, "1001", true},
    };
    for (const Case &c : cases) {
        // The count is overwritten by hand, so one frame covers counts 0 to 3 although its
        // parameter charts two fields.
        f->FCheckedCount = c.checked;
        f->FParam->SetSeriesType(c.series);
        QString enabled;
        // The digits are collected in the order of FDiagramActions, so that order must match the
        // one noted beside the diagrams member. Reordering the actions would break the expected
        // strings.
        for (const auto &[action, type] : f->FDiagramActions) {
            // Enabled is read only after Update, so that it reflects the count and series type
            // just set.
            action->Update();
            enabled += action->Enabled() ? u'1' : u'0';
        }
        EXPECT_EQ(enabled.toStdString(), std::string(c.diagrams)) << c.checked;
        f->MDIAction->Update();
        EXPECT_EQ(f->MDIAction->Enabled(), c.mdi) << c.checked;
    }
}

TEST_P(AnalyticFrameCommands, HintsAndImagesNameWhatTheCommandDoes)
{
    TTaskAnalyticFrame *f = GroupingFrame(dtParetoAsc, QStringLiteral("FIELD_1"));
    TTaskAnalyticFrame *d = Build(SalesDynamic());
    TTaskAnalyticFrame *s = Build(SalesDynamic(atState));
    // Hints, images and enabled states are compared only after an Update, so this is called again
    // whenever the test has changed the frame.
    const auto update = [](TTaskAnalyticFrame *frame) {
        for (TAction *a : {frame->XValueAction, frame->MDIAction, frame->AllValueAction, frame->ActiveAction})
            a->Update();
    };
    update(f);
    update(d);
    update(s);
    // The same command words its hint by the kind of analytic: grouping, dynamics or state.
    EXPECT_EQ(f->XValueAction->Hint(), QStringLiteral("Вывести № группировки на оси X"));
    EXPECT_EQ(d->XValueAction->Hint(), QStringLiteral("Вывести № динамики на оси X"));
    EXPECT_EQ(s->XValueAction->Hint(), QStringLiteral("Вывести № состояния на оси X"));
    // Image and hint describe what the next execution would do, not the current state. With the
    // option off the hint offers numbers on the X axis; once it is on, the hint offers the data
    // again and the image goes from 42 to 41.
    EXPECT_EQ(f->XValueAction->ImageIndex(), 42);
    EXPECT_EQ(f->FDiagramButton->ImageIndex(), 78); // the checked Pareto method's image
    EXPECT_EQ(f->MDIAction->Hint(), QStringLiteral("Вывести на нескольких диаграммах"));
    EXPECT_EQ(f->MDIAction->ImageIndex(), 193);
    EXPECT_EQ(f->AllValueAction->Hint(), QStringLiteral("Вывести 100% данных"));
    EXPECT_EQ(f->AllValueAction->ImageIndex(), 124);
    EXPECT_TRUE(f->AllValueAction->Enabled());
    EXPECT_EQ(f->FSeriesButton->ImageIndex(), 73);
    EXPECT_EQ(f->ActiveAction->Caption(), QStringLiteral("Выполнить запрос"));

    // the diagram count of two charted fields makes the several-diagrams command available
    f->FCheckedCount = 2;
    update(f);
    f->XValueAction->Execute();
    f->MDIAction->Execute();
    // This has to run while the Pareto method is still selected; after the switch to cumulative
    // below, the command is disabled.
    f->AllValueAction->Execute();
    EXPECT_TRUE(f->FParam->XValue());
    EXPECT_TRUE(f->FParam->MDI());
    EXPECT_TRUE(f->FParam->AllValue());
    // The number at the end of the name picks the choice: series 2 is stPie and diagram 3 is
    // dtCumulative. The checks below on items numbered 1 make sure that a new choice does not
    // leave another one checked.
    Action(f, QStringLiteral("Action_Series_2"))->Execute();
    Action(f, QStringLiteral("Action_Diagram_3"))->Execute();
    EXPECT_EQ(f->FParam->SeriesType(), stPie);
    EXPECT_EQ(f->FParam->DiagramType(), dtCumulative);
    EXPECT_FALSE(Action(f, QStringLiteral("Action_Series_1"))->Checked());
    EXPECT_FALSE(Action(f, QStringLiteral("Action_Diagram_1"))->Checked());
    update(f);
    EXPECT_EQ(f->XValueAction->Hint(), QStringLiteral("Вывести данные на оси X"));
    EXPECT_EQ(f->XValueAction->ImageIndex(), 41);
    EXPECT_EQ(f->FDiagramButton->ImageIndex(), 81);
    EXPECT_EQ(f->MDIAction->Hint(), QStringLiteral("Вывести на одной диаграмме"));
    EXPECT_EQ(f->MDIAction->ImageIndex(), 132);
    EXPECT_EQ(f->AllValueAction->Hint(), QStringLiteral("Вывести 80% данных"));
    EXPECT_EQ(f->AllValueAction->ImageIndex(), 125);
    EXPECT_FALSE(f->AllValueAction->Enabled()); // not a Pareto method now
    EXPECT_EQ(f->FSeriesButton->ImageIndex(), 72);
    // The caption depends on FRunning alone here, so setting the flag is enough to get the stop
    // wording without a query.
    f->FRunning = true;
    f->ActiveAction->Update();
    EXPECT_EQ(f->ActiveAction->Caption(), QStringLiteral("Остановить выполнение запроса"));
    // Put back so that the frame is not left marked as running when the test ends.
    f->FRunning = false;
}

TEST_P(AnalyticFrameCommands, LegendItemsFormOneRadioGroup)
{
    TTaskAnalyticFrame *f = Build(SalesDynamic());
    // Asserted rather than expected, because the items are indexed up to 4 below.
    ASSERT_EQ(f->FLegendItems.size(), 5);
    EXPECT_TRUE(f->FLegendItems[3]->Checked()); // "Вверху"
    EXPECT_TRUE(f->Chart->LegendVisible());
    EXPECT_EQ(f->Chart->LegendAlignment(), chart::laTop);
    f->FLegendItems[0]->Click(); // "Выключить"
    EXPECT_FALSE(f->Chart->LegendVisible());
    // The stored value is the item's index minus one: item 0, the hidden legend, gives -1, and
    // item 4, the bottom one, gives 3.
    EXPECT_EQ(f->FParam->ChartLegendAlign(), -1);
    f->FLegendItems[4]->Click(); // "Внизу"
    EXPECT_TRUE(f->Chart->LegendVisible());
    EXPECT_EQ(f->Chart->LegendAlignment(), chart::laBottom);
    EXPECT_EQ(f->FParam->ChartLegendAlign(), 3);
    // Collecting every checked caption, instead of testing one item, also catches an earlier
    // choice that stayed checked.
    QStringList checked;
    for (TMenuItem *item : f->FLegendItems)
        if (item->Checked())
            checked << item->Caption();
    EXPECT_EQ(checked, QStringList{QStringLiteral("Внизу")});
    // a stored hidden legend is hidden from the start
    TAnalyticParam *param = NewParam();
    param->SetChartLegendAlign(-1);
    TTaskAnalyticFrame *g = Build(SalesDynamic(), param);
    EXPECT_FALSE(g->Chart->LegendVisible());
    EXPECT_TRUE(g->FLegendItems[0]->Checked());
}

TEST_P(AnalyticFrameCommands, FilterBoxNeedsInheritedConditions)
{
    // An empty set of inherited values is passed explicitly, so the frame has no condition to show
    // in the box.
    TAnalyticValues none;
    TTaskAnalyticFrame *f = Build(SalesDynamic(), nullptr, &none);
    ASSERT_TRUE(f->InfoFilterAction->Checked());
    // The action starts checked, so the first Execute switches the box off and the second switches
    // it on again.
    f->InfoFilterAction->Execute(); // off
    EXPECT_FALSE(f->Chart->Shape()->Active());
    f->InfoFilterAction->Execute(); // on, but nothing inherited to show
    // The check records the user's wish, while the box also needs content: here the action is
    // checked and the shape still stays inactive.
    EXPECT_TRUE(f->InfoFilterAction->Checked());
    EXPECT_FALSE(f->Chart->Shape()->Active());

    TAnalyticValues city;
    // One inherited condition is enough. The same off and on sequence now ends with an active
    // shape.
    city.Grouping()->Add(QStringLiteral("CITY"), QStringLiteral("Город"), false, QStringLiteral("Тверь"),
                         QStringLiteral("CITY = 'Тверь'"));
    TTaskAnalyticFrame *g = Build(SalesDynamic(), nullptr, &city);
    g->InfoFilterAction->Execute();
    EXPECT_FALSE(g->Chart->Shape()->Active());
    g->InfoFilterAction->Execute();
    EXPECT_TRUE(g->Chart->Shape()->Active());
}

TEST_P(AnalyticFrameCommands, RunActionRunsOrOnlyAsksToStop)
{
    TTaskAnalyticFrame *f = Build(SalesDynamic());
    // While a query runs, the action only raises FStopRequested: the owner is not called and no
    // message box appears.
    f->FRunning = true;
    f->ActiveAction->Execute();
    EXPECT_TRUE(f->FStopRequested);
    EXPECT_EQ(executed, 0);
    EXPECT_TRUE(hooks.Boxes.isEmpty());
    f->FRunning = false;
    // Both flags are cleared by hand, because no real run is there to end and reset them. The
    // later check then shows that starting a run does not itself request a stop.
    f->FStopRequested = false;
    f->ActiveAction->Execute();
    EXPECT_EQ(executed, 1);
    EXPECT_FALSE(f->FStopRequested);
    // With the callback empty the action must neither call it nor raise the stop flag, so executed
    // stays at 1.
    f->OnExecute = nullptr;
    f->ActiveAction->Execute(); // no owner to ask: nothing
    EXPECT_EQ(executed, 1);
    EXPECT_FALSE(f->FStopRequested);
}

TEST_P(AnalyticFrameCommands, MarksFollowTheSwitchExceptThePercentLine)
{
    TTaskAnalyticFrame *f = Build(SalesDynamic());
    // without results only the option and the check change
    f->ChartMarksAction->Execute();
    EXPECT_FALSE(f->ChartMarksAction->Checked());
    EXPECT_FALSE(f->FParam->ChartMarks());
    f->ChartMarksAction->Execute();
    EXPECT_TRUE(f->FParam->ChartMarks());

    TTaskAnalyticFrame *g = GroupingFrame(dtParetoAsc, QStringLiteral("FIELD_1"));
    // The values are deliberately unsorted, 50, 20 and 30, with a sum of 100.
    AddRows(g, {{QStringLiteral("а"), 50, 1}, {QStringLiteral("б"), 20, 2}, {QStringLiteral("в"), 30, 3}});
    // FillResults has to succeed first, since the field series and the percent series are
    // dereferenced below.
    ASSERT_TRUE(g->FillResults());
    ASSERT_NE(g->FFieldSeries[0].Series, nullptr);
    ASSERT_NE(g->FPercentSeries, nullptr);
    // The percent line's own setting is remembered instead of assumed, then compared after
    // switching off and on, so the test holds whichever default the line has.
    const bool percentMarks = g->FPercentSeries->Marks()->Visible();
    EXPECT_TRUE(g->FFieldSeries[0].Series->Marks()->Visible());
    g->ChartMarksAction->Execute();
    EXPECT_FALSE(g->FFieldSeries[0].Series->Marks()->Visible());
    EXPECT_EQ(g->FPercentSeries->Marks()->Visible(), percentMarks);
    g->ChartMarksAction->Execute();
    EXPECT_TRUE(g->FFieldSeries[0].Series->Marks()->Visible());
    EXPECT_EQ(g->FPercentSeries->Marks()->Visible(), percentMarks);
}

TEST_P(AnalyticFrameCommands, VisibilityFiresShowAndHideOnce)
{
    TAnalyticItem *item = SalesDynamic();
    TTaskEvents *ev = item->Analytic()->Events();
    // One event for each direction, both with object 5, so the recorder yields "5:Скрытие" for
    // hiding and "5:Показ" for showing.
    for (auto [type, function] : {std::pair{etShow, "Показ"}, std::pair{etHide, "Скрытие"}}) {
        TTaskEvent *e = ev->Add();
        e->SetType(type);
        e->SetObjectID(5);
        e->SetFunction(QString::fromUtf8(function));
    }
    TTaskAnalyticFrame *f = Build(item);
    ASSERT_TRUE(f->Visible());
    // The frame is already visible, so this is no change and must fire nothing. The repeated
    // SetVisible(false) below checks the same for hiding.
    f->SetVisible(true);
    EXPECT_TRUE(events.isEmpty());
    f->SetVisible(false);
    f->SetVisible(false);
    EXPECT_EQ(events, QStringList{QStringLiteral("5:Скрытие")});
    EXPECT_FALSE(f->Visible());
    f->SetVisible(true);
    EXPECT_EQ(events, (QStringList{QStringLiteral("5:Скрытие"), QStringLiteral("5:Показ")}));
}

TEST_P(AnalyticFrameCommands, FootersFollowTheFieldsAndLayoutIsStored)
{
    TTaskAnalyticFrame *f = Build(SalesDynamic());
    f->MemoryDSet->Open();
    struct Case {
        const char *field;
        grid::TFooterValueType footer;
    };
    // Each field has its own footer kind: none for the group name, a sum for FIELD_1 and a count
    // for FIELD_3.
    for (const Case &c : {Case{"FIELD_GROUP", grid::fvtNon}, Case{"FIELD_1", grid::fvtSum},
                          Case{"FIELD_3", grid::fvtCount}}) {
        TColumnEh *column = f->Grid->FindColumn(QString::fromLatin1(c.field));
        ASSERT_NE(column, nullptr) << c.field;
        EXPECT_EQ(column->Footer()->ValueType, c.footer) << c.field;
    }
    // The row number is a field of the data set but gets no grid column, so it must not be found
    // here.
    EXPECT_EQ(f->Grid->FindColumn(QStringLiteral("FIELD_INDEX")), nullptr);

    // a layout change of the displayed results is stored and handed to the owner
    f->MemoryDSet->FieldByName(QStringLiteral("FIELD_3"))->SetVisible(false);
    ASSERT_FALSE(paramsStored.isEmpty());
    EXPECT_EQ(paramsStored.last(), f->FParam);
    TOptionsFields *stored = f->FParam->Options()->Fields();
    // Four fields are stored, the hidden FIELD_INDEX included, which puts FIELD_3 at index 3.
    ASSERT_EQ(stored->Count(), 4);
    EXPECT_EQ(stored->GetItem(3)->Name(), QStringLiteral("FIELD_3"));
    EXPECT_FALSE(stored->GetItem(3)->Visible());
    // only the analytic result sets count
    const int before = paramsStored.size();
    // A data set unknown to the frame, and then null, must both be ignored without another store.
    TDataSet other;
    f->ResultLayoutChanged(&other);
    f->ResultLayoutChanged(nullptr);
    EXPECT_EQ(paramsStored.size(), before);
}

TEST_P(AnalyticFrameCommands, DefaultLayoutIsSavedWholeAndRestoredThroughTheOwner)
{
    TAnalyticItem *item = SalesDynamic();
    TTaskAnalyticFrame *f = Build(item);
    f->MemoryDSet->Open();
    f->MemoryDSet->FieldByName(QStringLiteral("FIELD_1"))->SetDisplayWidth(33);
    f->MemoryDSet->FieldByName(QStringLiteral("FIELD_3"))->SetVisible(false);

    // nothing saved yet: restoring changes nothing and still tells the owner
    f->RestoreDefaultAction->Execute();
    EXPECT_EQ(restored, 1);
    EXPECT_FALSE(f->MemoryDSet->FieldByName(QStringLiteral("FIELD_3"))->Visible());
    EXPECT_EQ(f->MemoryDSet->FieldByName(QStringLiteral("FIELD_1"))->DisplayWidth(), 33);

    ASSERT_NE(f->SaveDefaultAction, nullptr);
    f->SaveDefaultAction->Execute();
    // The part after the colon follows the flag of SaveDefaultOptions: the action records 1, and
    // the direct call with false further down records 0.
    EXPECT_EQ(saved, QStringList{QStringLiteral("77:1")});
    TOptionsFields *defaults = item->DefaultOptions()->Fields();
    // Whole means hidden fields too: FIELD_INDEX is saved as item 0, and FIELD_1 is item 2 with
    // its width of 33.
    ASSERT_EQ(defaults->Count(), 4);
    EXPECT_EQ(defaults->GetItem(0)->Name(), QStringLiteral("FIELD_INDEX"));
    EXPECT_FALSE(defaults->GetItem(0)->Visible());
    EXPECT_FALSE(defaults->GetItem(3)->Visible());
    EXPECT_EQ(defaults->GetItem(2)->Width(), 33);
    f->SaveDefaultOptions(false);
    EXPECT_EQ(saved.last(), QStringLiteral("77:0"));

    // the user changes the layout; the defaults bring it back and the restored layout is stored
    f->MemoryDSet->FieldByName(QStringLiteral("FIELD_3"))->SetVisible(true);
    f->MemoryDSet->FieldByName(QStringLiteral("FIELD_1"))->SetDisplayWidth(50);
    f->RestoreDefaultOptions();
    EXPECT_EQ(restored, 2);
    EXPECT_FALSE(f->MemoryDSet->FieldByName(QStringLiteral("FIELD_3"))->Visible());
    EXPECT_EQ(f->MemoryDSet->FieldByName(QStringLiteral("FIELD_1"))->DisplayWidth(), 33);
    // The parameter's stored layout is checked as well as the data set, because a restore must
    // also replace the layout kept for the user.
    EXPECT_FALSE(f->FParam->Options()->Fields()->FindByName(QStringLiteral("FIELD_3"))->Visible());
}

TEST_P(AnalyticFrameCommands, PanelResizeAndSubAnalyticReachTheOwner)
{
    TTaskAnalyticFrame *f = GroupingFrame(dtHistogram, QStringLiteral("FIELD_1"));
    int resized = 0;
    f->OnPanelResize = [&resized](TTaskAnalyticFrame *) { ++resized; };
    form.show();
    QApplication::processEvents();
    // Showing the form and processing events may already resize panels, so the count restarts
    // before the two deliberate changes.
    resized = 0;
    f->RightPanel->SetWidth(f->RightPanel->Width() + 40);
    f->GroupingGridPanel->SetHeight(f->GroupingGridPanel->Height() + 20);
    // At least one call for each panel. Layout may cause more, so an exact count would be fragile.
    EXPECT_GE(resized, 2);
    f->SubAnalyticActionExecute(f->PrintAction);
    EXPECT_EQ(subAnalytics.size(), 1); // an action: its tag goes to the owner
    EXPECT_EQ(subAnalytics.last(), 0);
    // A sender that is not an action is ignored, so the list keeps its single entry.
    f->SubAnalyticActionExecute(f->FieldsMenu);
    EXPECT_EQ(subAnalytics.size(), 1);
}

TEST_P(AnalyticFrameCommands, ClickAndRowMoveHighlightTheRowsPoints)
{
    TTaskAnalyticFrame *f = Build(SalesDynamic(atState));
    int selections = 0;
    f->OnSelectionChanged = [&selections](TTaskAnalyticFrame *) { ++selections; };
    // two charted fields, three points each, drawn in their own colours
    TChartSeries *one = f->Chart->AddSeries(chart::skBar);
    TChartSeries *two = f->Chart->AddSeries(chart::skPoint);
    for (int x = 1; x <= 3; ++x) {
        // X runs from 1 like FIELD_INDEX, while point indexes run from 0: row 2 is point 1 in both
        // series. Explicit colours let the test tell a darkened point from a restored one.
        one->AddXY(x, x * 10, QString(), TColor(0x0000C8));
        two->AddXY(x, x * 5, QString(), TColor(0x643200));
    }
    // The series are attached by hand, so highlighting can be tested without FillResults.
    f->FFieldSeries[0].Series = one;
    f->FFieldSeries[1].Series = two;
    {
        // Holds FFilling true for this block only. The appends and First move the current row, and
        // without the flag those moves would count as selections.
        TBusy filling(f->FFilling, true);
        f->MemoryDSet->Open();
        for (int i = 1; i <= 3; ++i) {
            f->MemoryDSet->Append();
            f->MemoryDSet->FieldByName(QStringLiteral("FIELD_INDEX"))->SetAsInteger(i);
            f->MemoryDSet->FieldByName(QStringLiteral("FIELD_GROUP"))->SetAsString(QString::number(i));
            f->MemoryDSet->Post();
        }
        f->MemoryDSet->First();
    }
    EXPECT_EQ(selections, 0); // row moves while filling are ignored

    // Clicking point 1 of the second series means X = 2, so the grid goes to row 2 and point 1
    // darkens in both series, not just the clicked one.
    f->ChartClickSeries(two, 1, Qt::RightButton, {}, 0, 0);
    EXPECT_EQ(f->FSelectedIndex, 2);
    EXPECT_EQ(f->FSelectedPoint, 1);
    EXPECT_EQ(f->MemoryDSet->FieldByName(QStringLiteral("FIELD_INDEX"))->AsInteger(), 2);
    EXPECT_EQ(one->ValueColor(1), DarkenColor(TColor(0x0000C8)));
    EXPECT_EQ(two->ValueColor(1), DarkenColor(TColor(0x643200)));
    // The click also moves the current row, yet the owner must hear of a single selection, not
    // two.
    EXPECT_EQ(selections, 1);
    EXPECT_FALSE(f->FFilling);

    // moving to another row moves the highlight and restores the old points
    f->MemoryDSet->Next();
    EXPECT_EQ(f->FSelectedIndex, 3);
    EXPECT_EQ(f->FSelectedPoint, 2);
    EXPECT_EQ(one->ValueColor(1), TColor(0x0000C8));
    EXPECT_EQ(two->ValueColor(1), TColor(0x643200));
    EXPECT_EQ(one->ValueColor(2), DarkenColor(TColor(0x0000C8)));
    EXPECT_EQ(selections, 2);
    // an X value with no point highlights nothing
    EXPECT_EQ(f->HighlightPoints(9), 0);
}

// GoogleTest runs TEST_P bodies only for instantiated parameters, so a new TEST_P on this fixture
// is covered by this line.
KV_DB_TEST_ENGINES(AnalyticFrameCommands);

} // namespace
