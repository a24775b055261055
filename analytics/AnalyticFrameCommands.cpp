// The frame's display commands (charted fields, diagram method, series type, X values, several
// diagrams, all values, filter box, legend) and its run/stop, marks, sub-analytic, layout, footer,
// visibility and default-layout commands.
#include "analytics/AnalyticChart.h"
#include "analytics/AnalyticDataSet.h"
#include "analytics/AnalyticFrame.h"
#include "components/ToolBar.h"
#include "platform/db/DataSet.h"
#include "platform/grid/GridColumns.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Menus.h"

namespace kv {

namespace {

// Diagram kinds that can chart more than one field at once. FieldActionExecute uses this to choose
// between toggling and exclusive selection, and DiagramActionUpdate to decide what stays enabled.
bool SeveralFieldsDiagram(TDiagramType type)
{
    return type == dtHistogram || type == dtCumulative;
}

// The words are in the genitive because XValueActionUpdate places them after "№ ". Any kind other
// than grouping or dynamic gets the state word.
QString KindWord(TAnalyticType kind)
{
    switch (kind) {
    case atGrouping:
        return QStringLiteral("группировки");
    case atDynamic:
        return QStringLiteral("динамики");
    default:
        return QStringLiteral("состояния");
    }
}

// Checks the executed action of a group and unchecks the others; false when it is none of them.
template <class T> bool CheckOnlyExecuted(const std::vector<std::pair<TAction *, T>> &actions, QObject *sender, T &chosen)
{
    // When the sender is not in the group, chosen keeps the caller's initial value, so callers
    // must test the result before using it.
    bool found = false;
    for (const auto &[action, type] : actions) {
        action->SetChecked(action == sender);
        if (action == sender) {
            chosen = type;
            found = true;
        }
    }
    return found;
}

} // namespace

// The pointer leads into FFieldSeries itself, so it must not be kept across a rebuild of that
// list.
TAnalyticSeries *TTaskAnalyticFrame::SeriesOfAction(QObject *action)
{
    for (TAnalyticSeries &entry : FFieldSeries)
        if (entry.Action == action)
            return &entry;
    return nullptr;
}

TAction *TTaskAnalyticFrame::CheckedDiagramAction() const
{
    for (const auto &[action, type] : FDiagramActions)
        if (action->Checked())
            return action;
    return nullptr;
}

TAction *TTaskAnalyticFrame::CheckedSeriesAction() const
{
    for (const auto &[action, type] : FSeriesActions)
        if (action->Checked())
            return action;
    return nullptr;
}

// Restores the field checks from the comma-separated list in the parameters and returns how many
// fields matched. Names are trimmed and compared without case, so "FIELD_1, field_3" checks both
// fields when they exist and returns 2; names with no matching field are ignored.
int TTaskAnalyticFrame::ApplyCheckFields()
{
    QStringList names;
    for (const QString &name : FParam->CheckFields().split(QLatin1Char(',')))
        names << name.trimmed();
    int count = 0;
    for (TAnalyticSeries &entry : FFieldSeries) {
        const bool checked = names.contains(entry.Field->FieldName(), Qt::CaseInsensitive);
        entry.Action->SetChecked(checked);
        if (checked)
            ++count;
    }
    return count;
}

// ---- display commands ----

void TTaskAnalyticFrame::FieldActionExecute(QObject *sender)
{
    TAnalyticSeries *executed = SeriesOfAction(sender);
    if (!executed)
        return;
    QStringList names;
    // Dynamic and state analytics, and grouping ones under a histogram or cumulative diagram,
    // toggle the clicked field and keep the others. A grouping analytic under a Pareto diagram
    // takes the other branch, where the clicked field replaces the previous choice.
    if (FAnalyticType != atGrouping || SeveralFieldsDiagram(FParam->DiagramType())) {
        executed->Action->SetChecked(!executed->Action->Checked());
        for (const TAnalyticSeries &entry : FFieldSeries)
            if (entry.Action->Checked())
                names << entry.Field->FieldName();
        if (names.isEmpty()) {
            // The last charted field stays charted.
            executed->Action->SetChecked(true);
            names << executed->Field->FieldName();
        }
    } else {
        for (TAnalyticSeries &entry : FFieldSeries)
            entry.Action->SetChecked(&entry == executed);
        names << executed->Field->FieldName();
    }
    // Names follow the order of FFieldSeries, not the order of clicks, and use the separator that
    // ApplyCheckFields splits on.
    FParam->SetCheckFields(names.join(QLatin1Char(',')));
    FillResults();
}

void TTaskAnalyticFrame::DiagramActionExecute(QObject *sender)
{
    TDiagramType chosen = dtHistogram;
    if (!CheckOnlyExecuted(FDiagramActions, sender, chosen))
        return;
    FParam->SetDiagramType(chosen);
    // The selection filter is rebuilt only when FillResults returns true.
    if (FillResults())
        BuildSelectionFilter();
}

void TTaskAnalyticFrame::DiagramActionUpdate(QObject *sender)
{
    for (const auto &[action, type] : FDiagramActions)
        if (action == sender) {
            // With one checked field each diagram is available, and with none they are all
            // disabled. With two, dtHistogram and dtCumulative stay enabled while dtParetoAsc and
            // dtParetoDesc are disabled.
            action->SetEnabled(FCheckedCount == 1 || (FCheckedCount > 1 && SeveralFieldsDiagram(type)));
            return;
        }
}

void TTaskAnalyticFrame::SeriesActionExecute(QObject *sender)
{
    TSeriesType chosen = stBar;
    if (!CheckOnlyExecuted(FSeriesActions, sender, chosen))
        return;
    FParam->SetSeriesType(chosen);
    FillResults();
}

void TTaskAnalyticFrame::XValueActionExecute(QObject *)
{
    FParam->SetXValue(!FParam->XValue());
    FillResults();
}

void TTaskAnalyticFrame::XValueActionUpdate(QObject *)
{
    // The hint names what the next click will show, not the current state. With the flag off, a
    // dynamic analytic gives "Вывести № динамики на оси X"; with it on, the text offers the data
    // instead.
    const bool on = FParam->XValue();
    XValueAction->SetHint(QStringLiteral("Вывести %1%2 на оси X")
                              .arg(on ? QStringLiteral("данные") : QStringLiteral("№ "),
                                   on ? QString() : KindWord(FAnalyticType)));
    XValueAction->SetImageIndex(on ? 41 : 42);
    // This update also keeps the diagram button's picture equal to that of the checked diagram
    // action, and sets it only when it differs.
    if (FDiagramButton)
        if (TAction *checked = CheckedDiagramAction(); checked && FDiagramButton->ImageIndex() != checked->ImageIndex())
            FDiagramButton->SetImageIndex(checked->ImageIndex());
}

void TTaskAnalyticFrame::MDIActionExecute(QObject *)
{
    FParam->SetMDI(!FParam->MDI());
    if (FillResults())
        BuildSelectionFilter();
}

void TTaskAnalyticFrame::MDIActionUpdate(QObject *)
{
    const bool on = FParam->MDI();
    MDIAction->SetHint(QStringLiteral("Вывести %1")
                           .arg(on ? QStringLiteral("на одной диаграмме") : QStringLiteral("на нескольких диаграммах")));
    MDIAction->SetImageIndex(on ? 132 : 193);
    // Splitting into several diagrams needs at least two checked fields, and a pie series rules it
    // out whatever the count.
    MDIAction->SetEnabled(FCheckedCount > 1 && FParam->SeriesType() != stPie);
}

void TTaskAnalyticFrame::AllValueActionExecute(QObject *)
{
    FParam->SetAllValue(!FParam->AllValue());
    if (FillResults())
        BuildSelectionFilter();
}

void TTaskAnalyticFrame::AllValueActionUpdate(QObject *)
{
    // The kind is taken from the checked diagram action rather than from FParam, so with no
    // diagram checked the command is disabled.
    bool pareto = false;
    if (TAction *checked = CheckedDiagramAction())
        for (const auto &[action, type] : FDiagramActions)
            if (action == checked)
                pareto = type == dtParetoAsc || type == dtParetoDesc;
    AllValueAction->SetEnabled(pareto);
    const bool on = FParam->AllValue();
    // The percentage is the one a click switches to: 80 while all values are shown, 100 while they
    // are not.
    AllValueAction->SetHint(QStringLiteral("Вывести %1% данных").arg(on ? 80 : 100));
    AllValueAction->SetImageIndex(on ? 125 : 124);
    // The series button's picture is refreshed here too, following the checked series action.
    if (FSeriesButton)
        if (TAction *checked = CheckedSeriesAction())
            FSeriesButton->SetImageIndex(checked->ImageIndex());
}

void TTaskAnalyticFrame::InfoFilterActionExecute(QObject *)
{
    InfoFilterAction->SetChecked(!InfoFilterAction->Checked());
    // The filter box needs both the check and a non-empty grouping text. The check is flipped even
    // without a chart.
    if (Chart)
        Chart->Shape()->SetActive(InfoFilterAction->Checked() && !FValues->Grouping()->GetText(false).isEmpty());
}

void TTaskAnalyticFrame::LegendItemClick(QObject *sender)
{
    auto *clicked = qobject_cast<TMenuItem *>(sender);
    if (!clicked || !FLegendItems.contains(clicked))
        return;
    for (TMenuItem *item : FLegendItems)
        item->SetChecked(item == clicked);
    // The item's Tag carries the alignment value, so it must be set when the legend menu is built.
    // It is stored before ApplyLegend runs.
    FParam->SetChartLegendAlign(clicked->Tag());
    ApplyLegend();
}

// ---- frame commands ----

void TTaskAnalyticFrame::ActiveActionExecute(QObject *)
{
    // One action both starts and stops. During a run it only raises FStopRequested and returns, so
    // OnExecute is not entered a second time; the running code has to notice the flag itself.
    if (FRunning) {
        FStopRequested = true;
        return;
    }
    if (OnExecute)
        OnExecute(this);
}

void TTaskAnalyticFrame::ActiveActionUpdate(QObject *)
{
    ActiveAction->SetCaption(FRunning ? QStringLiteral("Остановить выполнение запроса")
                                      : QStringLiteral("Выполнить запрос"));
}

void TTaskAnalyticFrame::ChartMarksActionExecute(QObject *)
{
    ChartMarksAction->SetChecked(!ChartMarksAction->Checked());
    const bool on = ChartMarksAction->Checked();
    FParam->SetChartMarks(on);
    // Marks are switched directly on the existing series, without a refill; fields that have no
    // series are skipped.
    for (const TAnalyticSeries &entry : FFieldSeries)
        if (entry.Series)
            entry.Series->Marks()->SetVisible(on);
}

void TTaskAnalyticFrame::SubAnalyticActionExecute(QObject *sender)
{
    // The action's Tag tells the handler which sub-analytic to open.
    auto *action = qobject_cast<TAction *>(sender);
    if (action && OnSubAnalytic)
        OnSubAnalytic(this, action->Tag());
}

void TTaskAnalyticFrame::PanelResize(QObject *)
{
    if (OnPanelResize)
        OnPanelResize(this);
}

void TTaskAnalyticFrame::ResultLayoutChanged(QObject *sender)
{
    auto *dataSet = qobject_cast<TAnalyticDataSet *>(sender);
    if (!dataSet)
        return;
    // The layout is captured before the notification so that the listener receives parameters that
    // already hold it.
    FParam->CaptureFields(dataSet);
    if (OnParamChanged)
        OnParamChanged(FParam);
}

void TTaskAnalyticFrame::GridColumnCreated(QObject *, TColumnEh *column)
{
    if (!column)
        return;
    TAnalyticFields *fields = AnalyticFields();
    // Columns are matched by the "FIELD_n" key of a value column, so columns with other names keep
    // their own footer.
    if (TAnalyticField *field = fields ? fields->FindByKey(column->FieldName()) : nullptr)
        column->Footer()->ValueType = field->FooterValueType();
}

void TTaskAnalyticFrame::SetVisible(bool v)
{
    // Without this test, repeated calls with the same value would fire the show or hide event
    // again.
    if (v == Visible())
        return;
    // The base changes the visibility first, so event handlers run with the frame already in its
    // new state. With no current item, or an item without an analytic, no event is fired.
    TMFrame::SetVisible(v);
    TBaseAnalytic *analytic = CurrentItem() ? CurrentItem()->Analytic() : nullptr;
    if (analytic)
        FireTaskEvent(this, analytic->Events(), v ? etShow : etHide, FEventSink);
}

void TTaskAnalyticFrame::SaveDefaultOptions(bool flag)
{
    // The item's own default layout is rewritten from the current result fields before the handler
    // is called, so the handler can rely on it.
    if (FItem)
        FItem->DefaultOptions()->Fields()->FromDataSet(MemoryDSet);
    if (OnSaveDefaultOptions)
        OnSaveDefaultOptions(this, FObjectID, flag);
}

void TTaskAnalyticFrame::RestoreDefaultOptions()
{
    // Reverse of SaveDefaultOptions: the item's stored layout is applied to the fields first, then
    // the handler is told.
    if (FItem)
        ApplyFieldOptions(FItem->DefaultOptions()->Fields());
    if (OnRestoreDefaultOptions)
        OnRestoreDefaultOptions(this);
}

void TTaskAnalyticFrame::SaveDefaultActionExecute(QObject *)
{
    SaveDefaultOptions(true);
}

void TTaskAnalyticFrame::RestoreDefaultActionExecute(QObject *)
{
    RestoreDefaultOptions();
}

} // namespace kv
