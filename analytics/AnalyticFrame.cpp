/*
 * Builds and drives a frame that shows the result of an analytic query as a chart beside a grid,
 * in a grouping, dynamic or state form. BuildControls stores the kind, items and parameters first
 * and then creates tool bar, result sets, grid, chart and menus, each step using what the earlier
 * ones made. Running the query and filling the results are delegated to QuerySide and ResultsSide,
 * while commands that change the charted data store their choice in FParam and call FillResults.
 * Scrolling the grid or clicking a chart point leads to BuildSelectionFilter, which writes the SQL
 * for the rows behind the current result into FSelectionSQL and raises OnSelectionChanged.
 * FFilling and FTreeChangeEnabled stop the handlers from answering changes the frame makes itself.
 */
#include "analytics/AnalyticFrame.h"

#include "analytics/AnalyticChart.h"
#include "analytics/AnalyticDataSet.h"
#include "analytics/AnalyticQuery.h"
#include "analytics/AnalyticResults.h"
#include "analytics/SelectDialogs.h"
#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "components/SmallPieces.h"
#include "components/SplitPanels.h"
#include "components/ToolBar.h"
#include "components/TreeViews.h"
#include "controls/DataEdits.h"
#include "foundation/Guards.h"
#include "foundation/Host.h"
#include "foundation/PkgUtl.h"
#include "foundation/Serializer.h"
#include "foundation/SqlHelpers.h"
#include "platform/core/Cursors.h"
#include "platform/core/Strings.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbDialect.h"
#include "platform/db/DbSession.h"
#include "platform/grid/GridColumns.h"
#include "platform/grid/GridParts.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>

namespace kv {

namespace {

// The type code of CreateResultField for a result field.
int ResultTypeCode(const TField *field)
{
    // BuildResultSets uses this to give each MemoryDSet field the kind of its source in
    // BaseMemoryDSet. It passes 3 for FIELD_INDEX, 6 for the value fields and 1 for FIELD_GROUP
    // directly, so a change of these codes has to be made in both places.
    switch (field->DataType()) {
    case ftInteger:
    case ftSmallint:
    case ftLargeint:
        return 3;
    case ftFloat:
        return 6;
    case ftDateTime:
        return 11;
    default:
        return 1;
    }
}

// Moves the controls a tool bar got since the last call to its end, in the order they were made:
// a control placed into a bar takes its place by Left, which would put it first.
class TBarAppender {
public:
    // Whatever the bar holds at construction counts as placed already, so Flush leaves it where it
    // stands.
    explicit TBarAppender(TToolBar *bar) : m_bar(bar), m_seen(bar->ControlList()) {}
    void Flush()
    {
        // The loop walks its own copy of the list, so realigning a control inside it cannot
        // disturb the iteration.
        const QList<TControl *> now = m_bar->ControlList();
        for (TControl *c : now)
            if (!m_seen.contains(c)) {
                // an aligned control keeps its place in the row: moved unaligned, then aligned again
                const TAlign align = c->Align();
                // The order is settled when the alignment comes back, by the Left set in between:
                // 1 << 20 is 1048576 pixels, to the right of any real control, so the control
                // lands last.
                c->SetAlign(alNone);
                c->SetLeft(1 << 20);
                c->SetAlign(align);
                m_seen.append(c);
            }
    }

private:
    // Not owned. The bar has to outlive the appender, which holds because the callers keep the
    // appender as a local variable.
    TToolBar *m_bar;
    // Controls that have had their place, those present at construction included; one listed here
    // is not moved again.
    QList<TControl *> m_seen;
};

// Gives the title of the FIELD_GROUP column. The default branch serves the state kind.
QString GroupCaptionOf(TAnalyticType kind)
{
    switch (kind) {
    case atGrouping:
        return QStringLiteral("Группировка");
    case atDynamic:
        return QStringLiteral("Динамика");
    default:
        return QStringLiteral("Состояние");
    }
}

} // namespace

// ---- TTaskAnalyticFrame: construction ----

TTaskAnalyticFrame::TTaskAnalyticFrame(TComponent *owner)
    : TMFrame(owner), FValues(std::make_unique<TAnalyticValues>()), FOtherGroups(std::make_unique<TStringList>()),
      QuerySide(std::make_unique<TAnalyticQuery>(*this)), ResultsSide(std::make_unique<TAnalyticResults>(*this))
{
    // Binds a member function to this frame as a notify event. The result holds a bare this, which
    // is sound as long as the actions do not outlive the frame; they are created with the frame as
    // their owner.
    auto handler = [this](void (TTaskAnalyticFrame::*method)(QObject *)) -> TNotifyEvent {
        return [this, method](QObject *sender) { (this->*method)(sender); };
    };
    // The button's enabled state comes from PrintActionUpdate, which serves the sub-analytic
    // button as well.
    PrintAction = CreateAction(
        this, QStringLiteral("PrintAction"), QStringLiteral("Печать"), [this](QObject *) { PrintActionUpdate(); },
        [this](QObject *) { Print(); }, 107, QStringLiteral("Печать"));
    // Created without caption, hint or picture: XValueActionUpdate supplies hint and picture,
    // since both depend on the current state of FParam. MDIAction and AllValueAction below work
    // the same way.
    XValueAction = CreateAction(this, QStringLiteral("XValueAction"), QString(),
                                handler(&TTaskAnalyticFrame::XValueActionUpdate),
                                handler(&TTaskAnalyticFrame::XValueActionExecute), -1, QString());
    InfoFilterAction = CreateAction(this, QStringLiteral("InfoFilterAction"), QStringLiteral("Условие фильтра"),
                                    nullptr, handler(&TTaskAnalyticFrame::InfoFilterActionExecute), 251,
                                    QStringLiteral("Условие фильтра"));
    MDIAction = CreateAction(this, QStringLiteral("MDIAction"), QString(), handler(&TTaskAnalyticFrame::MDIActionUpdate),
                             handler(&TTaskAnalyticFrame::MDIActionExecute), -1, QString());
    AllValueAction = CreateAction(this, QStringLiteral("AllValueAction"), QString(),
                                  handler(&TTaskAnalyticFrame::AllValueActionUpdate),
                                  handler(&TTaskAnalyticFrame::AllValueActionExecute), -1, QString());
    // One action both starts and stops a run; ActiveActionUpdate changes its caption with
    // FRunning.
    ActiveAction = CreateAction(this, QStringLiteral("ActiveAction"), QString(),
                                handler(&TTaskAnalyticFrame::ActiveActionUpdate),
                                handler(&TTaskAnalyticFrame::ActiveActionExecute), 128, QString());
    ChartMarksAction = CreateAction(this, QStringLiteral("ChartMarksAction"), QStringLiteral("Маркировки"), nullptr,
                                    handler(&TTaskAnalyticFrame::ChartMarksActionExecute), -1,
                                    QStringLiteral("Маркировки"));
    // Available to every user, unlike SaveDefaultAction, which BuildMenus creates after a check of
    // the user's rights.
    RestoreDefaultAction =
        CreateAction(this, QStringLiteral("RestoreDefaultAction"), QStringLiteral("Восстановить настройки"), nullptr,
                     handler(&TTaskAnalyticFrame::RestoreDefaultActionExecute), -1,
                     QStringLiteral("Восстановить настройки"));
}

// Defaulted here, where the includes above make the classes held by the unique_ptr members
// complete, as their deletion requires.
TTaskAnalyticFrame::~TTaskAnalyticFrame() = default;

void TTaskAnalyticFrame::ExecuteQuery() { QuerySide->Execute(); }

QDateTime TTaskAnalyticFrame::DefaultDate(TAnalyticDate *source) { return QuerySide->DefaultDate(source); }

// Panels are fitted after a successful fill only, because FitResultPanels measures the rows and
// columns the fill has just produced. The result tells callers whether a selection filter can be
// built from the new rows.
bool TTaskAnalyticFrame::FillResults()
{
    const bool filled = ResultsSide->FillResults();
    if (filled)
        FitResultPanels();
    return filled;
}

void TTaskAnalyticFrame::ApplyFieldOptions(TOptionsFields *fields) { ResultsSide->ApplyFieldOptions(fields); }

// Printing and sub-analytics both need at least one result row. The sub-analytic button has no
// action of its own, so its state is set here along with the print action's.
void TTaskAnalyticFrame::PrintActionUpdate()
{
    const bool enabled = MemoryDSet && MemoryDSet->Active() && !MemoryDSet->IsEmpty();
    if (PrintAction)
        PrintAction->SetEnabled(enabled);
    if (FSubAnalyticButton)
        FSubAnalyticButton->SetEnabled(enabled);
}


// The item's own fields win when it differs from the base item and has at least one; otherwise the
// base item's are used. The result is null when there is no base item or it has no analytic, so
// callers test it.
TAnalyticFields *TTaskAnalyticFrame::AnalyticFields() const
{
    if (FItem && FItem != FBaseItem && FItem->Analytic() && FItem->Analytic()->Fields()->Count() > 0)
        return FItem->Analytic()->Fields();
    return FBaseItem && FBaseItem->Analytic() ? FBaseItem->Analytic()->Fields() : nullptr;
}

// Same fallback as AnalyticFields, but the test counts enabled entries: an item whose date fields
// are all disabled uses those of the base item. The base item's set is returned even when none of
// it is enabled, so callers check CountEnabled themselves.
TAnalyticDateFields *TTaskAnalyticFrame::AnalyticDateFields() const
{
    if (FItem && FItem != FBaseItem && FItem->Analytic() && FItem->Analytic()->DateFields()->CountEnabled() > 0)
        return FItem->Analytic()->DateFields();
    return FBaseItem && FBaseItem->Analytic() ? FBaseItem->Analytic()->DateFields() : nullptr;
}

// Creates the whole content of the frame. A non-null values means the frame starts from conditions
// handed over by its caller; null means it starts from the defaults of the base item. The members
// set at the top are read by the build steps below, so they have to be assigned first.
void TTaskAnalyticFrame::BuildControls(TAnalyticType kind, TAnalyticItem *baseItem, const QString &sourceSQL,
                                       TAnalyticValues *values, TAnalyticParam *param, TAnalyticItem *item)
{
    FAnalyticType = kind;
    FBaseItem = baseItem;
    FItem = item;
    FParam = param;
    FSourceSQL = sourceSQL;
    // Copied before the tree and the editors are built, since both read FValues and not the
    // argument.
    if (values)
        FValues->CopyFrom(values);

    ChartPanel = SetupControl(new TFlatPanel(this), QStringLiteral("ChartPanel"), this, alClient);
    RightPanel = SetupControl(new TMNetScapePanel(this), QStringLiteral("RightPanel"), this, alRight);
    RightPanel->SetHotSpotVisible(false);
    RightPanel->OnResize = [this](QObject *sender) { PanelResize(sender); };
    RightPanel->KeepWithinParent(); // its width is the view's remembered one

    // The grid goes straight into the right panel, except for grouping, where the tree fills that
    // panel and the grid gets a sized panel of its own below it.
    TWinControl *gridParent = RightPanel;
    if (kind == atGrouping) {
        GroupingTreeView = SetupControl(new TBaseTreeView(this), QStringLiteral("GroupingTreeView"), RightPanel, alClient);
        GroupingTreeView->SetReadOnly(true);
        GroupingTreeView->SetImages(GetImageList(16));
        if (TGroupingAnalytic *grouping = FItem ? FItem->AsGrouping() : nullptr)
            FillGroupingTree(GroupingTreeView, grouping->GroupingItems(), FValues.get(), 0, nullptr);
        // Runs over the finished tree, so that a selected field node shows its own picture while
        // folders keep theirs.
        for (TTreeNode *node = GroupingTreeView->GetFirstNode(); node; node = node->GetNext())
            node->SetSelectedIndex(GroupingTreeSelectedIndex(node));
        // Attached after filling, so building the tree cannot start a run. Selections made by code
        // later on are held back by FTreeChangeEnabled.
        GroupingTreeView->OnChange = [this](QObject *, TTreeNode *node) { GroupingTreeChange(node); };
        GroupingGridPanel =
            SetupControl(new TMNetScapePanel(this), QStringLiteral("GroupingGridPanel"), RightPanel, alBottom);
        GroupingGridPanel->SetHotSpotVisible(false);
        GroupingGridPanel->OnResize = [this](QObject *sender) { PanelResize(sender); };
        GroupingGridPanel->KeepWithinParent();
        gridParent = GroupingGridPanel;
    }

    // The editors are created here and given their values by the next call, which skips those this
    // kind of analytic does not have.
    BuildToolBar();
    SetInitialEditorValues(values);

    ChartToolBar = SetupControl(new TMToolBar(this), QStringLiteral("ChartToolBar"), this, alLeft);
    ChartToolBar->SetVertical(true);
    ChartToolBar->SetImages(GetImageList(16));

    // Has to come before the data source, which needs MemoryDSet, and before BuildMenus, which
    // puts FieldsMenu on a button.
    BuildResultSets();

    MemorySource = new TDataSource(this);
    MemorySource->SetName(QStringLiteral("MemorySource"));
    MemorySource->SetDataSet(MemoryDSet);
    Grid = new TAnalyticDBGrid(this);
    // Both grid handlers are attached before the grid gets its data source, so columns created
    // from then on pass through GridColumnCreated and receive their footer type.
    Grid->OnColumnToggled = [this](TDataSet *dataSet) { ResultLayoutChanged(dataSet); };
    Grid->OnCreateColumn = [this](QObject *sender, TColumnEh *column) { GridColumnCreated(sender, column); };
    SetupControl(Grid, QStringLiteral("Grid"), gridParent, alClient);
    Grid->SetDataSource(MemorySource);

    Chart = SetupControl(new TAnalyticChart(this), QStringLiteral("Chart"), ChartPanel, alClient);
    ApplyLegend();
    Chart->OnClickSeries = [this](TChartSeries *series, int index, Qt::MouseButton button,
                                  Qt::KeyboardModifiers shift, int x, int y) {
        ChartClickSeries(series, index, button, shift, x, y);
    };
    Chart->LeftAxis()->SetStartPosition(FParam->AxisStart());
    Chart->RightAxis()->SetStartPosition(FParam->AxisStart());

    // Fills FDiagramActions and FSeriesActions, which the check marks below depend on.
    BuildMenus(values);

    if (kind == atGrouping)
        for (const auto &[action, type] : FSeriesActions)
            action->SetChecked(type == FParam->SeriesType());
    // For the dynamic kind the menu offers histogram and cumulative only, so a stored Pareto type
    // leaves no diagram action checked.
    if (kind == atGrouping || kind == atDynamic)
        for (const auto &[action, type] : FDiagramActions)
            action->SetChecked(type == FParam->DiagramType());
    // the bar's pictures come from the update handlers (the method and series buttons show the checked
    // choice's): run them now, as a button without a picture shows its long caption and widens the whole
    // bar until the first idle pass
    for (TAction *action : {XValueAction, MDIAction, AllValueAction})
        action->Update();

    // A stored field is selected silently, without asking. With none stored, ChooseGroupingItem
    // takes the single candidate or opens the dialog, and a cancelled dialog leaves FGroupingItem
    // null.
    if (kind == atGrouping) {
        if (!FParam->GroupingField().isEmpty())
            SelectStoredGroupingField();
        else
            ChooseGroupingItem();
    }
}

// Creates the run button and the editors the kind needs. Each added control is followed by a
// Flush, so the bar keeps the order in which the code adds them; a new control without its Flush
// would be placed with the next one.
void TTaskAnalyticFrame::BuildToolBar()
{
    ToolBar = SetupControl(new TMToolBar(this), QStringLiteral("ToolBar"), ChartPanel, alTop);
    ToolBar->SetImages(GetImageList(16));
    // Hidden while it fills, so the repeated realignment in TBarAppender is not shown step by
    // step.
    ToolBar->SetVisible(false);
    // Shown again however the filling ends.
    struct TShowAgain {
        // Not owned; the bar belongs to the frame and outlives this local guard.
        TToolBar *Bar;
        ~TShowAgain() { Bar->SetVisible(true); }
    } showAgain{ToolBar};

    TBarAppender bar(ToolBar);
    ToolBar->AddToolButton(ActiveAction, nullptr, tbsButton);
    bar.Flush();
    ToolBar->AddToolButton(nullptr, nullptr, tbsButton);
    bar.Flush();

    const TAnalyticDateFields *dateFields = AnalyticDateFields();
    const bool hasRanges = dateFields && dateFields->CountEnabled() > 0;
    // A grouping without enabled date fields gets no date editors at all, so DateFieldEdit,
    // DateOne and DateTwo may be null and later code tests them. The dynamic and state kinds get
    // them in any case.
    if (FAnalyticType != atGrouping || hasRanges) {
        DateFieldEdit = new TComboBox(this);
        DateFieldEdit->SetName(QStringLiteral("DateFieldEdit"));
        DateFieldEdit->SetStyle(csDropDownList);
        DateFieldEdit->Constraints()->SetMinWidth(80);
        DateFieldEdit->Constraints()->SetMaxWidth(300);
        DateFieldEdit->SetAlign(alLeft);
        DateFieldEdit->SetParent(ToolBar);
        DateFieldEdit->OnChange = [this](QObject *) { DateFieldEditChange(); };
        bar.Flush();
        AddToolBarSplitter(ToolBar, true);
        bar.Flush();
        AddToolBarLabel(ToolBar, QStringLiteral("с"));
        bar.Flush();
        DateOne = new TDBDateTimeEditEh(this);
        DateOne->SetName(QStringLiteral("DateOne"));
        DateOne->Constraints()->SetMinWidth(80);
        DateOne->Constraints()->SetMaxWidth(150);
        DateOne->SetAlign(alLeft);
        DateOne->SetParent(ToolBar);
        bar.Flush();
        AddToolBarSplitter(ToolBar, true);
        bar.Flush();
        AddToolBarLabel(ToolBar, QStringLiteral("по"));
        bar.Flush();
        DateTwo = new TDBDateTimeEditEh(this);
        DateTwo->SetName(QStringLiteral("DateTwo"));
        DateTwo->Constraints()->SetMinWidth(80);
        DateTwo->Constraints()->SetMaxWidth(150);
        DateTwo->SetAlign(alLeft);
        DateTwo->SetParent(ToolBar);
        bar.Flush();
        AddToolBarSplitter(ToolBar, true);
        bar.Flush();
    }
    // Grouping has no steps, so StepTypeEdit and StepCountEdit stay unset for it.
    if (FAnalyticType == atDynamic || FAnalyticType == atState) {
        AddToolBarLabel(ToolBar, QStringLiteral("Шаг"));
        bar.Flush();
        StepTypeEdit = new TComboBox(this);
        StepTypeEdit->SetName(QStringLiteral("StepTypeEdit"));
        StepTypeEdit->SetStyle(csDropDownList);
        StepTypeEdit->SetWidth(80);
        StepTypeEdit->Constraints()->SetMinWidth(60);
        StepTypeEdit->Constraints()->SetMaxWidth(200);
        StepTypeEdit->SetAlign(alLeft);
        StepTypeEdit->SetParent(ToolBar);
        StepTypeEdit->OnChange = [this](QObject *) { StepTypeEditChange(); };
        bar.Flush();
        AddToolBarSplitter(ToolBar, true);
        bar.Flush();
        AddToolBarLabel(ToolBar, QStringLiteral("Кол-во"));
        bar.Flush();
        StepCountEdit = new TButtonsStepCountEdit(this);
        StepCountEdit->SetName(QStringLiteral("StepCountEdit"));
        StepCountEdit->setAlignment(Qt::AlignCenter);
        // The range has to precede the width below, which is measured for the largest count the
        // box can show.
        StepCountEdit->setRange(1, 1000);
        StepCountEdit->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        // the least the box measures for its largest count and its arrows, in the height of the bar's row
        StepCountEdit->SetWidth(StepCountEdit->minimumSizeHint().width());
        StepCountEdit->SetHeight(std::max(StepCountEdit->minimumSizeHint().height(),
                                          std::min(StepCountEdit->sizeHint().height(), ToolBar->ButtonHeight())));
        StepCountEdit->SetAutoSelect(false);
        StepCountEdit->SetAlign(alLeft);
        StepCountEdit->SetParent(ToolBar);
        bar.Flush();
        AddToolBarSplitter(ToolBar, false);
        bar.Flush();
    }
}

// Gives the editors their first values from FValues when the caller handed values over, and from
// the defaults otherwise. The step type is settled first, because it decides the kind of the date
// editors.
void TTaskAnalyticFrame::SetInitialEditorValues(TAnalyticValues *values)
{
    TStepDefaults defaults;
    const bool stepped = FBaseItem && GetStepDefaults(FBaseItem->Analytic(), defaults);
    // Without passed values the count is the base item's default, or 1 when it defines no steps.
    if (StepCountEdit)
        StepCountEdit->SetValue(values ? FValues->StepParam()->Count() : (stepped ? defaults.DefaultStepCount : 1));
    if (StepTypeEdit) {
        // The defaults go into FValues before the list is filled, as FillStepTypes reads the
        // permitted types and the current one from there.
        if (!values && stepped) {
            FValues->StepParam()->SetType(defaults.DefaultStepType);
            FValues->StepParam()->SetTypes(defaults.StepTypes);
        }
        FillStepTypes(StepTypeEdit, FValues->StepParam()->Types(), FValues->StepParam()->Type());
    }
    const TAnalyticDateFields *dateFields = AnalyticDateFields();
    if (DateFieldEdit) {
        FillDateFields(DateFieldEdit, dateFields);
        // The stored index has to reach the box before UpdateDateField runs, because that call
        // writes the box's index back into FValues and would overwrite the stored one.
        if (values && DateFieldEdit->Items()->Count() > 0)
            DateFieldEdit->SetItemIndex(FValues->DateIndex());
        UpdateDateField();
    }
    if (!DateOne || !DateTwo)
        return;
    // Grouping has no step editor, so its dates are edited by day.
    const TStepAnalyticType kindStep =
        (FAnalyticType == atDynamic || FAnalyticType == atState) ? FValues->StepParam()->Type() : satDay;
    // The kind is set before the widths are computed below, since the width asked for depends on
    // the date format shown.
    SetDateEditKind(DateOne, kindStep);
    SetDateEditKind(DateTwo, kindStep);
    // as wide as a date of the chosen kind and the calendar's button need, so that the bar's rows hold more
    for (TDBDateTimeEditEh *edit : {DateOne, DateTwo})
        edit->SetWidth(std::clamp(edit->sizeHint().width(), edit->Constraints()->MinWidth(),
                                  edit->Constraints()->MaxWidth()));
    const bool hasRanges = dateFields && dateFields->CountEnabled() > 0;
    if (values) {
        // A range the calling frame never chose leaves the editors empty.
        TDateTime one = 0, two = 0;
        // DateParam holds its dates as text, as SetDateParam writes them. Text that does not parse
        // leaves this editor alone and does not affect the other.
        if (TryStrToDateTime(FValues->DateParam()->ValueOne(), one))
            DateOne->SetValue(DateTimeToQDateTime(one));
        if (TryStrToDateTime(FValues->DateParam()->ValueTwo(), two))
            DateTwo->SetValue(DateTimeToQDateTime(two));
    } else if (hasRanges) {
        // FDateField was set by UpdateDateField above and can be null when no entry of the box is
        // selected; the editors then stay empty.
        if (FDateField) {
            DateOne->SetValue(DefaultDate(FDateField->FieldOne()));
            DateTwo->SetValue(DefaultDate(FDateField->FieldTwo()));
        }
    } else {
        // With no date fields to take defaults from, both ends start at the present moment. The
        // second copies the first, so the two are equal instead of differing by the time between
        // two clock readings.
        DateOne->SetValue(QDateTime::currentDateTime());
        DateTwo->SetValue(DateOne->Value());
    }
}

// Creates the two in-memory result sets, with one value column and one menu action for each
// enabled field. MemoryDSet mirrors the fields of BaseMemoryDSet and is the one the grid shows.
// The checked actions and FParam's list of checked fields are brought into agreement here, so a
// fill starts with a chartable field if there is one.
void TTaskAnalyticFrame::BuildResultSets()
{
    BaseMemoryDSet = new TAnalyticDataSet(this);
    BaseMemoryDSet->SetName(QStringLiteral("BaseMemoryDSet"));
    FIndexField = CreateResultField(BaseMemoryDSet, QStringLiteral("FIELD_INDEX"), QStringLiteral("№"), 3);
    FGroupField = CreateResultField(BaseMemoryDSet, QStringLiteral("FIELD_GROUP"), GroupCaptionOf(FAnalyticType), 1);

    FieldsMenu = new TPopupMenu(this);
    FieldsMenu->SetName(QStringLiteral("FieldsMenu"));
    if (TAnalyticFields *fields = AnalyticFields())
        for (int i = 0; i < fields->Count(); ++i) {
            TAnalyticField *field = fields->GetItem(i);
            if (!field->Enabled())
                continue;
            // The number is the field's position among all fields, disabled ones included: with
            // the second of three disabled, the columns are FIELD_1 and FIELD_3. Enabling or
            // disabling a field therefore does not rename the others.
            const QString name = QStringLiteral("FIELD_%1").arg(i + 1);
            TField *result = CreateResultField(BaseMemoryDSet, name, field->Caption(), 6);
            TAction *action =
                CreateAction(this, QStringLiteral("Action_Field_%1").arg(name), field->Caption(), nullptr,
                             [this](QObject *sender) { FieldActionExecute(sender); }, -1, QString());
            AddMenuItem(FieldsMenu, action);
            // The order of this list is the order of the menu and decides which field is taken
            // when just one may be charted. The two null members are set elsewhere; users of
            // Series test it for null.
            FFieldSeries.push_back({field, result, nullptr, nullptr, action});
        }

    // Takes the checks from FParam; the two steps after it correct a selection that the diagram
    // type or the field list does not allow.
    ApplyCheckFields();
    const auto isChecked = [](const TAnalyticSeries &s) { return s.Action->Checked(); };
    if (FAnalyticType == atGrouping && FParam->DiagramType() != dtHistogram &&
        FParam->DiagramType() != dtCumulative) {
        // One field only for the Pareto methods.
        TAnalyticSeries *first = nullptr;
        // The first checked field keeps its mark and the later ones lose theirs: A, B and C
        // checked become A alone, and FParam is given the same name below.
        for (TAnalyticSeries &s : FFieldSeries)
            if (isChecked(s)) {
                if (!first)
                    first = &s;
                else
                    s.Action->SetChecked(false);
            }
        if (first)
            FParam->SetCheckFields(first->Field->FieldName());
    }
    // Nothing stored, or nothing stored that still exists, falls back to the first field, so the
    // chart is not left without a series.
    if (!FFieldSeries.empty() && std::none_of(FFieldSeries.begin(), FFieldSeries.end(), isChecked)) {
        FFieldSeries.front().Action->SetChecked(true);
        FParam->SetCheckFields(FFieldSeries.front().Field->FieldName());
    }

    MemoryDSet = new TAnalyticDataSet(this);
    MemoryDSet->SetName(QStringLiteral("MemoryDSet"));
    for (int i = 0; i < BaseMemoryDSet->FieldCount(); ++i) {
        TField *source = BaseMemoryDSet->Fields(i);
        TField *copy = CreateResultField(MemoryDSet, source->FieldName(), source->DisplayLabel(), ResultTypeCode(source));
        // Hidden from the user but still needed: SyncChartToRow, ChartClickSeries and
        // BuildSelectionFilter find the current row by this field.
        if (source == FIndexField)
            copy->SetVisible(false);
    }
    // Applied before the layout handler is attached below, so restoring the stored columns is not
    // reported back as a change made by the user.
    ApplyFieldOptions(FParam->Options()->Fields());
    MemoryDSet->AfterScroll = [this](TDataSet *dataSet) { MemoryDSetAfterScroll(dataSet); };
    MemoryDSet->OnLayoutChanged = [this](TDataSet *dataSet) { ResultLayoutChanged(dataSet); };
}

// Creates the popup menus and then the buttons of the chart's tool bar that open them. It needs
// FieldsMenu from BuildResultSets and the step and grouping values already in FValues. A non-null
// values adds the button that shows or hides the filter box.
void TTaskAnalyticFrame::BuildMenus(TAnalyticValues *values)
{
    TCustomImageList *images = GetImageList(16);

    FunctionsMenu = new TPopupMenu(this);
    FunctionsMenu->SetName(QStringLiteral("FunctionsMenu"));
    FunctionsMenu->SetImages(images);
    TMenuItem *legend = AddPopupMenuItem(FunctionsMenu, QStringLiteral("Легенда"), 0);
    // The second number is the value stored as ChartLegendAlign: -1 hides the legend and 0 to 3
    // name its side. The 0 beside the dash has no effect, because the separator is skipped before
    // its tag is read.
    const std::pair<const char *, int> legendItems[] = {
        {"Выключить", -1}, {"-", 0}, {"Слева", 0}, {"Справа", 1}, {"Вверху", 2}, {"Внизу", 3}};
    for (const auto &[caption, tag] : legendItems) {
        TMenuItem *menuItem = AddSubMenuItemTagged(legend, QString::fromUtf8(caption), tag);
        if (menuItem->IsLine())
            continue;
        menuItem->SetChecked(tag == FParam->ChartLegendAlign());
        menuItem->OnClick = [this](QObject *sender) { LegendItemClick(sender); };
        FLegendItems.append(menuItem);
    }
    ChartMarksAction->SetChecked(FParam->ChartMarks());
    AddMenuItem(FunctionsMenu, ChartMarksAction);
    AddMenuItem(FunctionsMenu, nullptr);
    THost *host = HostOf(this);
    // Saving changes the shared defaults, so the command exists only for users who pass this
    // check; for the others SaveDefaultAction is not created.
    if (host && CanModifyUsers(*host)) {
        SaveDefaultAction = CreateAction(this, QStringLiteral("SaveDefaultAction"), QStringLiteral("Сохранить настройки"),
                                         nullptr, [this](QObject *sender) { SaveDefaultActionExecute(sender); }, -1,
                                         QStringLiteral("Сохранить настройки"));
        AddMenuItem(FunctionsMenu, SaveDefaultAction);
    }
    AddMenuItem(FunctionsMenu, RestoreDefaultAction);

    if (FAnalyticType == atGrouping || FAnalyticType == atDynamic) {
        DiagramMenu = new TPopupMenu(this);
        DiagramMenu->SetName(QStringLiteral("DiagramMenu"));
        DiagramMenu->SetImages(images);
        const auto addDiagram = [this](const QString &caption, TDiagramType type, int image) {
            TAction *action = CreateAction(
                this, QStringLiteral("Action_Diagram_%1").arg(int(type)), caption,
                [this](QObject *sender) { DiagramActionUpdate(sender); },
                [this](QObject *sender) { DiagramActionExecute(sender); }, image, caption);
            // The pairs are what CheckOnlyExecuted and CheckedDiagramAction search, so an action
            // missing here would never count as chosen.
            FDiagramActions.emplace_back(action, type);
            AddMenuItem(DiagramMenu, action);
        };
        addDiagram(QStringLiteral("Гистограмма"), dtHistogram, 79);
        // The Pareto methods are offered for grouping only, the one kind that also gets the button
        // for all values.
        if (FAnalyticType == atGrouping) {
            addDiagram(QStringLiteral("Парето"), dtParetoAsc, 78);
            addDiagram(QStringLiteral("Парето"), dtParetoDesc, 80);
        }
        addDiagram(QStringLiteral("Накопительная"), dtCumulative, 81);
    }

    if (FAnalyticType == atGrouping) {
        SeriesMenu = new TPopupMenu(this);
        SeriesMenu->SetName(QStringLiteral("SeriesMenu"));
        SeriesMenu->SetImages(images);
        const std::tuple<const char *, TSeriesType, int> series[] = {
            {"Столбики", stBar, 73}, {"Круговая", stPie, 72}, {"Точечная", stPoint, 75}};
        for (const auto &[caption, type, image] : series) {
            const QString text = QString::fromUtf8(caption);
            TAction *action =
                CreateAction(this, QStringLiteral("Action_Series_%1").arg(int(type)), text, nullptr,
                             [this](QObject *sender) { SeriesActionExecute(sender); }, image, text);
            FSeriesActions.emplace_back(action, type);
            AddMenuItem(SeriesMenu, action);
        }
    }

    // Null when the frame has no item or the item has no analytic; hasLinks then keeps menu and
    // button away, and FSubAnalyticButton stays unset.
    TSubAnalyticItems *links =
        FItem && FItem->Analytic() ? FItem->Analytic()->SubAnalytic()->SubItems() : nullptr;
    const bool hasLinks = links && links->Count() > 0;
    if (hasLinks) {
        SubAnalyticMenu = new TPopupMenu(this);
        SubAnalyticMenu->SetName(QStringLiteral("SubAnalyticMenu"));
        SubAnalyticMenu->SetImages(images);
        for (int i = 0; i < links->Count(); ++i) {
            TSubAnalyticItem *link = links->GetItem(i);
            if (!link->Enabled())
                continue;
            // The link holds just an identifier; the owner of the frame resolves it through
            // OnFindItem. A link nobody resolves is left out of the menu.
            TAnalyticItem *found = nullptr;
            if (OnFindItem)
                OnFindItem(this, link->AnalyticID(), found);
            if (!found)
                continue;
            TAction *action = CreateAction(this, QStringLiteral("SubAnalytic_%1").arg(i), found->Caption(), nullptr,
                                           [this](QObject *sender) { SubAnalyticActionExecute(sender); },
                                           found->GetImageIndex(), QString());
            // The identifier travels in the tag, from which SubAnalyticActionExecute hands it to
            // the owner.
            action->SetTag(link->AnalyticID());
            TGroupingAnalytic *grouping = found->AsGrouping();
            // A grouping target is offered when at least two of its fields are still free under
            // the current values; with a count of 1 it gets no menu entry. Targets of other kinds
            // are listed without this test.
            if (!grouping || CountFreeGroupingFields(grouping->GroupingItems(), FValues.get()) >= 2)
                AddMenuItem(SubAnalyticMenu, action);
        }
    }

    TBarAppender bar(ChartToolBar);
    if (hasLinks) {
        FSubAnalyticButton =
            ChartToolBar->AddToolButton(QStringLiteral("Выполнить подзапрос"), 76, SubAnalyticMenu, tbsDropDown);
        bar.Flush();
    }
    ChartToolBar->AddToolButton(PrintAction, nullptr, tbsButton);
    bar.Flush();
    ChartToolBar->AddToolButton(QStringLiteral("Выбрать значения по оси Y"), 71, FieldsMenu, tbsDropDown);
    bar.Flush();
    if (FAnalyticType == atGrouping) {
        // Created without a picture. AllValueActionUpdate gives this button the picture of the
        // checked series type, and XValueActionUpdate does the same for the diagram button below.
        FSeriesButton = ChartToolBar->AddToolButton(QStringLiteral("Выбрать тип диаграммы"), -1, SeriesMenu, tbsDropDown);
        bar.Flush();
    }
    if (FAnalyticType == atGrouping || FAnalyticType == atDynamic) {
        FDiagramButton = ChartToolBar->AddToolButton(QStringLiteral("Выбрать метод построения диаграммы"), -1,
                                                     DiagramMenu, tbsDropDown);
        bar.Flush();
    }
    if (FAnalyticType == atGrouping) {
        ChartToolBar->AddToolButton(AllValueAction, nullptr, tbsButton);
        bar.Flush();
    }
    ChartToolBar->AddToolButton(MDIAction, nullptr, tbsButton);
    bar.Flush();
    if (values) {
        // A frame without passed values has no handed-over conditions to display, so it gets no
        // such button.
        ChartToolBar->AddToolButton(InfoFilterAction, nullptr, tbsButton);
        InfoFilterAction->SetChecked(true);
        bar.Flush();
    }
    ChartToolBar->AddToolButton(XValueAction, nullptr, tbsButton);
    bar.Flush();
    ChartToolBar->AddToolButton(QStringLiteral("Функции"), 62, FunctionsMenu, tbsDropDown);
    bar.Flush();
}

// Used both when the chart is built and after a click in the legend menu, so the two paths treat
// the stored value alike.
void TTaskAnalyticFrame::ApplyLegend()
{
    if (!Chart)
        return;
    const int align = FParam->ChartLegendAlign();
    Chart->SetLegendVisible(align != -1);
    // a stored place the chart does not know puts the legend at the top, where it starts
    if (align != -1)
        Chart->SetLegendAlignment(align >= 0 && align <= 3 ? chart::TLegendAlignment(align) : chart::laTop);
}

// ---- grouping field and editors ----

void TTaskAnalyticFrame::SelectGroupingNode(TGroupingItem *item)
{
    if (!GroupingTreeView)
        return;
    // Compares item pointers, so the item has to be the very object the nodes were filled with,
    // not one with an equal field name.
    for (TTreeNode *node = GroupingTreeView->GetFirstNode(); node; node = node->GetNext())
        if (NodeGroupingItem(node) == item) {
            // Selecting a node can raise the tree's change event. ChooseGroupingItem keeps
            // FTreeChangeEnabled false around this call, so that no run starts from it.
            GroupingTreeView->SetSelected(node);
            return;
        }
}

// Restores the field remembered in FParam without starting a run. If no node carries that field
// name, the selection and FGroupingItem stay as they were. The tree must exist, which limits the
// call to the grouping kind.
void TTaskAnalyticFrame::SelectStoredGroupingField()
{
    TBusy quiet(FTreeChangeEnabled, false);
    for (TTreeNode *node = GroupingTreeView->GetFirstNode(); node; node = node->GetNext()) {
        TGroupingItem *item = NodeGroupingItem(node);
        if (item && item->FieldName() == FParam->GroupingField()) {
            GroupingTreeView->SetSelected(node);
            FGroupingItem = item;
            return;
        }
    }
}

// Makes sure a grouping field is chosen before a run. An item already chosen is kept; otherwise a
// sole candidate is taken without asking, and with two or more free fields the user picks one. It
// returns false for an analytic that is not a grouping and when the dialog gives no item.
bool TTaskAnalyticFrame::ChooseGroupingItem()
{
    if (FGroupingItem && !FGroupingItem->Folder())
        return true;
    TGroupingAnalytic *grouping = FItem ? FItem->AsGrouping() : nullptr;
    if (!grouping)
        return false;
    {
        // The guard covers the dialog branch too, since that one also selects a node; the block
        // ends it before the choice is stored.
        TBusy quiet(FTreeChangeEnabled, false);
        if (CountFreeGroupingFields(grouping->GroupingItems(), FValues.get()) < 2) {
            if (GroupingTreeView)
                for (TTreeNode *node = GroupingTreeView->GetFirstNode(); node; node = node->GetNext()) {
                    TGroupingItem *item = NodeGroupingItem(node);
                    if (item && !item->Folder()) {
                        GroupingTreeView->SetSelected(node);
                        FGroupingItem = item;
                        break;
                    }
                }
        } else {
            std::unique_ptr<TSelectGroupingDialog> dialog(new TSelectGroupingDialog(this));
            // A cancelled dialog leaves FGroupingItem null, so the next call asks again, and the
            // field name stored in FParam is not touched.
            FGroupingItem = dialog->Execute(grouping->GroupingItems(), FValues.get());
            if (!FGroupingItem)
                return false;
            SelectGroupingNode(FGroupingItem);
        }
    }
    if (FGroupingItem)
        FParam->SetGroupingField(FGroupingItem->FieldName());
    return true;
}

// Copies the choice of the date box into FValues and FDateField. A null FDateField tells
// BuildSelectionFilter to add no date condition.
void TTaskAnalyticFrame::UpdateDateField()
{
    const TAnalyticDateFields *dateFields = AnalyticDateFields();
    if (dateFields && dateFields->CountEnabled() > 0 && DateFieldEdit) {
        FValues->SetDateIndex(DateFieldEdit->ItemIndex());
        FDateField = ComboDateField(DateFieldEdit, DateFieldEdit->ItemIndex());
    } else {
        FDateField = nullptr;
    }
}

// A click on a field node stores the field and asks the owner for a new run. Folders group fields
// and cannot be grouped by, so selecting one changes nothing.
void TTaskAnalyticFrame::GroupingTreeChange(TTreeNode *node)
{
    if (!FTreeChangeEnabled)
        return;
    TGroupingItem *item = NodeGroupingItem(node);
    if (!item || item->Folder())
        return;
    FGroupingItem = item;
    FParam->SetGroupingField(item->FieldName());
    if (OnExecute)
        OnExecute(this);
}

// Field nodes get picture 55 when selected; a folder keeps the picture it has, and a null node
// gives -1, meaning none.
int TTaskAnalyticFrame::GroupingTreeSelectedIndex(TTreeNode *node) const
{
    TGroupingItem *item = NodeGroupingItem(node);
    if (item && !item->Folder())
        return 55;
    return node ? node->ImageIndex() : -1;
}

// Switches the step and the kind of both date editors together, so that the dates can be entered
// at the precision of the step. It does not start a run; the new step takes effect with the next
// one.
void TTaskAnalyticFrame::StepTypeEditChange()
{
    if (!StepTypeEdit || StepTypeEdit->ItemIndex() < 0)
        return;
    const TStepAnalyticType step = ComboStepType(StepTypeEdit, StepTypeEdit->ItemIndex());
    FValues->StepParam()->SetType(step);
    if (DateOne)
        SetDateEditKind(DateOne, step);
    if (DateTwo)
        SetDateEditKind(DateTwo, step);
}

void TTaskAnalyticFrame::DateFieldEditChange()
{
    UpdateDateField();
}

// ---- chart and current row ----

int TTaskAnalyticFrame::HighlightPoints(double xValue)
{
    // Darkens the point with this X value in each active series and gives the formerly selected
    // point its own colour back. It returns the position of the match, the last one if several
    // series have it and 0 if none has. FSelectedPoint still names the old point while this runs;
    // callers assign the result to it afterwards.
    int result = 0;
    if (!Chart)
        return result;
    for (TChartSeries *series : Chart->SeriesList()) {
        if (!series->Active())
            continue;
        for (int i = 0; i < series->Count(); ++i) {
            // An exact comparison of floating-point numbers works here because the callers pass a
            // value read from a series' own XValue.
            if (series->XValue(i) != xValue)
                continue;
            // The old colour is restored before the new one is read. Selecting the same point
            // twice therefore saves its true colour again, where the other order would save the
            // darkened one and darken it further each time.
            if (FSelectedPoint >= 0 && FSelectedPoint < series->Count()) {
                const auto saved = FPointColors.find(series);
                if (saved != FPointColors.end())
                    series->SetValueColor(FSelectedPoint, saved->second);
            }
            const TColor color = series->ValueColor(i);
            // One colour per series is enough, as a series has one highlighted point at a time.
            FPointColors[series] = color;
            series->SetValueColor(i, DarkenColor(color));
            result = i;
        }
    }
    return result;
}

// Highlights the chart point that belongs to the grid's current row, the opposite direction to
// ChartClickSeries.
void TTaskAnalyticFrame::SyncChartToRow()
{
    if (!Chart || !MemoryDSet || IsEmptyDataSet(MemoryDSet))
        return;
    TField *index = MemoryDSet->FindField(QStringLiteral("FIELD_INDEX"));
    if (!index || IsNullField(index))
        return;
    FSelectedIndex = index->AsInteger();
    // The first field with a series supplies the X value; HighlightPoints then finds the matching
    // point in the other series itself, which is why the loop ends after one.
    for (const TAnalyticSeries &entry : FFieldSeries) {
        if (!entry.Series)
            continue;
        // FIELD_INDEX counts from 1 and chart points from 0, so the row with index 4 belongs to
        // point 3. A row beyond the end of the series leaves the highlight unchanged.
        if (FSelectedIndex - 1 >= 0 && FSelectedIndex - 1 < entry.Series->Count())
            FSelectedPoint = HighlightPoints(entry.Series->XValue(FSelectedIndex - 1));
        break;
    }
}

void TTaskAnalyticFrame::MemoryDSetAfterScroll(TDataSet *)
{
    // While FFilling is set the row moves by program, as in ChartClickSeries, and whoever set the
    // flag takes care of chart and filter.
    if (FFilling)
        return;
    SyncChartToRow();
    BuildSelectionFilter();
}

void TTaskAnalyticFrame::ChartClickSeries(TChartSeries *series, int pointIndex, Qt::MouseButton,
                                          Qt::KeyboardModifiers, int, int)
{
    if (!series || pointIndex < 0 || pointIndex >= series->Count())
        return;
    // Locate below scrolls the data set. With the flag set, the scroll handler does nothing, so
    // the point is not highlighted again and the filter is built once.
    TBusy filling(FFilling, true);
    FSelectedPoint = HighlightPoints(series->XValue(pointIndex));
    // Back from the chart's count to that of the rows: a click on point 0 looks for FIELD_INDEX 1.
    FSelectedIndex = pointIndex + 1;
    // The filter is rebuilt only if the row was found, since it is derived from the current row
    // and would otherwise describe a different one than the point clicked.
    if (MemoryDSet && !IsEmptyDataSet(MemoryDSet) &&
        MemoryDSet->Locate(QStringLiteral("FIELD_INDEX"), FSelectedIndex))
        BuildSelectionFilter();
}

} // namespace kv

namespace kv {

namespace {
// Collects the analytic frames at any depth below the widget. findChildren does not report the
// widget it starts from, so that one is tested separately.
QList<TTaskAnalyticFrame *> AnalyticFramesAt(QWidget *widget)
{
    QList<TTaskAnalyticFrame *> frames;
    if (!widget)
        return frames;
    frames = widget->findChildren<TTaskAnalyticFrame *>();
    if (auto *self = qobject_cast<TTaskAnalyticFrame *>(widget))
        frames << self;
    return frames;
}
} // namespace

// Tells whether a query is still running in the widget or below it; unlike WaitForAnalyticRuns it
// does not ask the run to stop.
bool AnalyticRunsUnder(QWidget *widget)
{
    for (TTaskAnalyticFrame *frame : AnalyticFramesAt(widget))
        if (frame->FRunning)
            return true;
    return false;
}

// Asks every running frame under the widget to stop and reports whether there was one. On true the
// caller should give up its work for now: again is called once after about 50 ms and can repeat
// the check. On false, again is not called and the caller goes on directly.
bool WaitForAnalyticRuns(QWidget *widget, QObject *context, std::function<void()> again)
{
    bool running = false;
    for (TTaskAnalyticFrame *frame : AnalyticFramesAt(widget))
        if (frame->FRunning) {
            frame->FStopRequested = true;
            running = true;
        }
    // Waiting through the event loop lets the running query notice the request, which a blocking
    // loop would prevent. The timer is tied to context, so again is not called if that object is
    // destroyed first.
    if (running)
        QTimer::singleShot(50, context, [again = std::move(again)] { SafeCall(again); });
    return running;
}


// The frame's display commands (charted fields, diagram method, series type, X values, several
// diagrams, all values, filter box, legend) and its run/stop, marks, sub-analytic, layout, footer,
// visibility and default-layout commands.

namespace {

// Histogram and cumulative diagrams can show several fields at once; the Pareto methods take one.
// The field commands and the enabling of the diagram commands both rest on this rule.
bool SeveralFieldsDiagram(TDiagramType type)
{
    return type == dtHistogram || type == dtCumulative;
}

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
    // The loop runs to the end instead of stopping at the match, because the remaining actions
    // still have to lose their marks. When the sender is not in the group, chosen keeps the value
    // the caller gave it.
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

// The result points into FFieldSeries, so it must not be kept past a change of that list. Null
// means the action belongs to no field.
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

// Sets the check marks from the comma-separated names in FParam and returns how many fields
// matched. Blanks and letter case are ignored, so "SUM, qty" checks both SUM and QTY. Names
// without a field are passed over, and fields not named lose their mark.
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
    // Works in two ways: where several fields may be charted the click toggles one of them,
    // otherwise it replaces the selection. Either way the marks and the names in FParam end up
    // equal before the refill.
    TAnalyticSeries *executed = SeriesOfAction(sender);
    if (!executed)
        return;
    QStringList names;
    if (FAnalyticType != atGrouping || SeveralFieldsDiagram(FParam->DiagramType())) {
        // With A and B checked, a click on B stores "A"; a further click on A would leave no name,
        // so A is checked again and stored.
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
    FParam->SetCheckFields(names.join(QLatin1Char(',')));
    FillResults();
}

// Stores the new method before refilling. A refill can change the rows and the current one, so the
// selection filter is rebuilt, but only when there are results to build it from.
void TTaskAnalyticFrame::DiagramActionExecute(QObject *sender)
{
    TDiagramType chosen = dtHistogram;
    if (!CheckOnlyExecuted(FDiagramActions, sender, chosen))
        return;
    FParam->SetDiagramType(chosen);
    if (FillResults())
        BuildSelectionFilter();
}

void TTaskAnalyticFrame::DiagramActionUpdate(QObject *sender)
{
    for (const auto &[action, type] : FDiagramActions)
        if (action == sender) {
            // With one charted field each method is available; with three, just those that can
            // show several; with none, no method can be chosen.
            action->SetEnabled(FCheckedCount == 1 || (FCheckedCount > 1 && SeveralFieldsDiagram(type)));
            return;
        }
}

void TTaskAnalyticFrame::SeriesActionExecute(QObject *sender)
{
    TSeriesType chosen = stBar;
    // A sender outside the series group leaves FParam and the results untouched.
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

// Hint and picture describe what a click will do, not the present state: while X values are shown,
// the hint offers the data, and otherwise the number of the group, step or state.
void TTaskAnalyticFrame::XValueActionUpdate(QObject *)
{
    const bool on = FParam->XValue();
    XValueAction->SetHint(QStringLiteral("Вывести %1%2 на оси X")
                              .arg(on ? QStringLiteral("данные") : QStringLiteral("№ "),
                                   on ? QString() : KindWord(FAnalyticType)));
    XValueAction->SetImageIndex(on ? 41 : 42);
    // The diagram button has no update handler of its own, so it takes the checked method's
    // picture here. The comparison avoids setting the same picture again on each update.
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

// The hint names the state a click leads to, so it offers a single diagram while several are
// shown. Splitting needs more than one charted field and is not available for pies.
void TTaskAnalyticFrame::MDIActionUpdate(QObject *)
{
    const bool on = FParam->MDI();
    MDIAction->SetHint(QStringLiteral("Вывести %1")
                           .arg(on ? QStringLiteral("на одной диаграмме") : QStringLiteral("на нескольких диаграммах")));
    MDIAction->SetImageIndex(on ? 132 : 193);
    MDIAction->SetEnabled(FCheckedCount > 1 && FParam->SeriesType() != stPie);
}

void TTaskAnalyticFrame::AllValueActionExecute(QObject *)
{
    FParam->SetAllValue(!FParam->AllValue());
    if (FillResults())
        BuildSelectionFilter();
}

// Showing all values or the leading 80 percent is a choice of the Pareto methods, so the action is
// disabled for the others. While all values are shown, the hint offers 80, otherwise 100.
void TTaskAnalyticFrame::AllValueActionUpdate(QObject *)
{
    bool pareto = false;
    if (TAction *checked = CheckedDiagramAction())
        for (const auto &[action, type] : FDiagramActions)
            if (action == checked)
                pareto = type == dtParetoAsc || type == dtParetoDesc;
    AllValueAction->SetEnabled(pareto);
    const bool on = FParam->AllValue();
    AllValueAction->SetHint(QStringLiteral("Вывести %1% данных").arg(on ? 80 : 100));
    AllValueAction->SetImageIndex(on ? 125 : 124);
    // Updates the picture of the series button as well, which has no update handler of its own.
    if (FSeriesButton)
        if (TAction *checked = CheckedSeriesAction())
            FSeriesButton->SetImageIndex(checked->ImageIndex());
}

void TTaskAnalyticFrame::InfoFilterActionExecute(QObject *)
{
    InfoFilterAction->SetChecked(!InfoFilterAction->Checked());
    // The box appears only if there is grouping text to put into it, even when the button is
    // pressed.
    if (Chart)
        Chart->Shape()->SetActive(InfoFilterAction->Checked() && !FValues->Grouping()->GetText(false).isEmpty());
}

// Makes the legend entries behave as one exclusive choice. The separator was not added to
// FLegendItems, and a sender that is not in the list is ignored.
void TTaskAnalyticFrame::LegendItemClick(QObject *sender)
{
    auto *clicked = qobject_cast<TMenuItem *>(sender);
    if (!clicked || !FLegendItems.contains(clicked))
        return;
    for (TMenuItem *item : FLegendItems)
        item->SetChecked(item == clicked);
    FParam->SetChartLegendAlign(clicked->Tag());
    ApplyLegend();
}

// ---- frame commands ----

void TTaskAnalyticFrame::ActiveActionExecute(QObject *)
{
    // During a run the same button just raises the stop request and returns; the running query has
    // to notice the flag. Starting a second run from here is not possible while FRunning is set.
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
    // Switches the labels on the existing series, so no refill is needed. Fields that are not
    // charted have no series and are skipped.
    for (const TAnalyticSeries &entry : FFieldSeries)
        if (entry.Series)
            entry.Series->Marks()->SetVisible(on);
}

void TTaskAnalyticFrame::SubAnalyticActionExecute(QObject *sender)
{
    auto *action = qobject_cast<TAction *>(sender);
    if (action && OnSubAnalytic)
        OnSubAnalytic(this, action->Tag());
}

// Widens and heightens the panels so that the grid shows its columns and rows, after taking back
// unused column width. Panels only grow here and do not shrink, and the growth is limited by half
// the frame's width and by the space the tree needs.
void TTaskAnalyticFrame::FitResultPanels()
{
    // Before the first layout the widths are 0, and measuring against them would give meaningless
    // sizes.
    if (!Grid || !RightPanel || Width() <= 0 || RightPanel->Width() <= 0 || !MemoryDSet || !MemoryDSet->Active())
        return;
    Grid->updateGeometry();
    // Delivers the pending layout requests at once, so the header length and visible width read
    // below are those of the new results.
    QApplication::sendPostedEvents(Grid->Widget());
    // a column wider than its title, texts and total (a stored width) first gives its slack back while the
    // columns pass the grid's visible width
    QFont boldCells = Grid->font(), boldTitles = Grid->TitleHeader()->font();
    // Texts are measured in bold, so that a title or total drawn in bold fits as well.
    boldCells.setBold(true);
    boldTitles.setBold(true);
    const QFontMetrics cells(boldCells), titles(boldTitles);
    for (TColumnEh *c : Grid->Columns()) {
        // Measured anew for each column, because the columns before it may already have given back
        // enough.
        const int overflow = Grid->horizontalHeader()->length() - Grid->viewport()->width();
        if (overflow <= 0)
            break;
        if (!c->Field() || Grid->isColumnHidden(c->Index()))
            continue;
        // A title with several levels is separated by bars, and just its last part stands above
        // this column. The 24 and 10 added here and below leave room around the text.
        int need = titles.horizontalAdvance(c->Title()->Caption.split(QLatin1Char('|')).last()) + 24;
        for (int r = 0; r < MemoryDSet->BufferedRows(); ++r)
            need = std::max(need, cells.horizontalAdvance(MemoryDSet->DisplayText(r, c->Field())) + 10);
        need = std::max(need, cells.horizontalAdvance(Grid->FooterText(0, c)) + 10);
        const int has = Grid->columnWidth(c->Index());
        // A column gives back no more than is missing: 200 wide with a need of 120 and an overflow
        // of 50, it becomes 150; with an overflow of 100 it stops at 120.
        if (has > need)
            Grid->setColumnWidth(c->Index(), std::max(need, has - overflow));
    }
    // the columns past the grid's visible width, with the room a vertical scroll bar takes when one comes
    const int columns = Grid->horizontalHeader()->length();
    const int seen = Grid->viewport()->width();
    if (columns > seen) {
        const int bar = Grid->verticalScrollBar()->isVisible() ? 0 : Grid->verticalScrollBar()->sizeHint().width();
        // A panel of 450 with columns of 500, a visible width of 400 and a bar of 16 asks for 566.
        // In a frame 1600 wide it gets that; in one 1000 wide it gets 500, half the frame.
        const int wanted = std::min(RightPanel->Width() + columns - seen + bar, Width() / 2);
        if (wanted > RightPanel->Width())
            RightPanel->SetWidth(wanted);
    }
    // The height is adjusted for grouping alone, where grid and tree share the right panel.
    if (!GroupingGridPanel || !GroupingTreeView)
        return;
    // The panel may just have been widened, which can change the height left for the rows, so
    // pending layout events are delivered once more before measuring.
    QApplication::sendPostedEvents(Grid->Widget());
    // every row of the results, but not more than the tree leaves: its nodes and a spare line
    const int rows = MemoryDSet->RecordCount();
    const int rowHeight = Grid->verticalHeader()->defaultSectionSize();
    // The lower limit of 1 keeps the division defined if the grid reports no row height.
    const int shownRows = Grid->viewport()->height() / std::max(1, rowHeight);
    if (shownRows >= rows)
        return;
    int nodes = 0;
    for (TTreeNode *n = GroupingTreeView->GetFirstNode(); n; n = n->GetNext())
        ++nodes;
    const QAbstractItemView *tree = GroupingTreeView;
    // An empty tree has no first row and gives a negative hint; the font's height then stands in
    // for it.
    const int line = std::max(tree->sizeHintForRow(0), GroupingTreeView->fontMetrics().height());
    const int treeNeed = (nodes + 1) * line + 2 * GroupingTreeView->frameWidth();
    const int room = RightPanel->Height() - treeNeed - GroupingGridPanel->SizeBarWidth();
    // With 20 rows, 8 of them visible at 20 pixels each, a panel of 200 wants 440. If the tree
    // leaves a room of 300 it gets 300, and if the room is below 200 the test that follows keeps
    // its height.
    const int wanted = std::min(GroupingGridPanel->Height() + (rows - shownRows) * rowHeight, room);
    if (wanted > GroupingGridPanel->Height())
        GroupingGridPanel->SetHeight(wanted);
}

void TTaskAnalyticFrame::PanelResize(QObject *)
{
    if (OnPanelResize)
        OnPanelResize(this);
}

// Records the column layout of the results in FParam and reports the change, so that the owner can
// store it. Both the grid's column switching and the data set's own layout event lead here.
void TTaskAnalyticFrame::ResultLayoutChanged(QObject *sender)
{
    auto *dataSet = qobject_cast<TAnalyticDataSet *>(sender);
    if (!dataSet)
        return;
    FParam->CaptureFields(dataSet);
    if (OnParamChanged)
        OnParamChanged(FParam);
}

void TTaskAnalyticFrame::GridColumnCreated(QObject *, TColumnEh *column)
{
    if (!column)
        return;
    TAnalyticFields *fields = AnalyticFields();
    // Columns without an analytic field behind them keep the footer they were created with.
    if (TAnalyticField *field = fields ? fields->FindByKey(column->FieldName()) : nullptr)
        column->Footer()->ValueType = field->FooterValueType();
}

// Returns early when nothing changes, so the show and hide events of the item's analytic fire once
// per real change. They fire after the base class has switched the frame.
void TTaskAnalyticFrame::SetVisible(bool v)
{
    if (v == Visible())
        return;
    TMFrame::SetVisible(v);
    TBaseAnalytic *analytic = CurrentItem() ? CurrentItem()->Analytic() : nullptr;
    if (analytic)
        FireTaskEvent(this, analytic->Events(), v ? etShow : etHide, FEventSink);
}

// Takes the present column layout from MemoryDSet into the item's defaults before the owner is
// notified, so the owner finds the new defaults in place.
void TTaskAnalyticFrame::SaveDefaultOptions(bool flag)
{
    if (FItem)
        FItem->DefaultOptions()->Fields()->FromDataSet(MemoryDSet);
    if (OnSaveDefaultOptions)
        OnSaveDefaultOptions(this, FObjectID, flag);
}

// Applies the item's default column layout first and then lets the owner restore what it keeps
// itself; the owner is told even when there is no item.
void TTaskAnalyticFrame::RestoreDefaultOptions()
{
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


// The selection filter of an analytic frame: the SQL that selects the rows of the bound data set behind
// the current result row, with the row's conditions kept as the frame's own run values.

namespace {

// Null when the frame has no host, so callers have to allow for a missing session.
TDbSession *SessionOf(const TTaskAnalyticFrame *frame)
{
    THost *host = HostOf(frame);
    return host ? host->Session() : nullptr;
}

// A date constant of the frame's database (the engines' own form, seconds kept).
QString DateConstant(const TTaskAnalyticFrame *frame, TDateTime value)
{
    // Without a session the dialect for no engine is used, so a literal is produced in any case.
    const TDbSession *session = SessionOf(frame);
    return TDbDialect::For(session ? session->Engine() : TDbEngine::None).DateLiteral(DateTimeToQDateTime(value));
}

// Brings the forms a date arrives in to one number, with 0 standing for no date. A value that is
// neither a date nor null is read as a number, and one that cannot be converted also gives 0.
TDateTime VariantDate(const QVariant &value)
{
    if (IsNullOrUnassigned(value))
        return 0;
    if (value.typeId() == QMetaType::QDateTime)
        return QDateTimeToDateTime(value.toDateTime());
    if (value.typeId() == QMetaType::QDate)
        return QDateToDateTime(value.toDate());
    return value.toDouble();
}

// An absent editor gives the same 0 as an empty one, so callers test a single value.
TDateTime EditValue(TDBDateTimeEditEh *edit) { return edit ? VariantDate(edit->Value()) : 0; }

// Collects the literals or codes of several groups and the null test of the empty ones.
struct TGroupConditions {
    // Ready SQL constants or lookup codes, inserted into the condition as they are.
    QStringList Literals;
    // Filled when one of the groups is the empty one, since a null cannot be matched by a list of
    // values.
    QString NullTest;
    bool Missing = false; // a name without a code: it matches no row

    // Joins list and null test with "or" when both are present and returns the one that exists
    // otherwise. An empty result means no restriction at all, so names that have no code must not
    // end as one: with no literals and Missing set, the list part becomes "1 = 2" and selects
    // nothing.
    QString Condition(const QString &column) const
    {
        TStringList lines;
        BuildInConditions(&lines, Literals, column);
        QString in = lines.ToStringList().join(u'\n');
        if (in.isEmpty() && Missing)
            in = QStringLiteral("1 = 2");
        if (!in.isEmpty() && !NullTest.isEmpty())
            return SQLOr(in, NullTest);
        return in.isEmpty() ? NullTest : in;
    }
};

// The codes of a lookup name; a name without a code (NamesToCodes says so) adds none.
void AddCodes(TTaskAnalyticFrame *frame, const TGroupingItem *item, const QString &name, TGroupConditions &out)
{
    // One name can stand for several codes, and all of them are collected.
    const std::unique_ptr<TStringList> codes =
        NamesToCodes(SessionOf(frame), int(item->LookupType()), name, item->LookupNum(),
                     LookupSourceToSQL(item->LookupSQLText(), QStringLiteral("name")), QStringLiteral("NAME"));
    for (int i = 0; i < codes->Count(); ++i) {
        // The text "null" in the list marks a name without a code. It sets a flag instead of
        // becoming a literal, so it does not end up among the values compared with the column.
        if (codes->Get(i).compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
            out.Missing = true;
        else
            out.Literals << codes->Get(i);
    }
}

// Returns the SQL condition on the grouping column for the current result row, or an empty string
// if there is nothing to restrict. The marked rows are tested first, because the text they show is
// a label and not a value of the column.
QString GroupingCondition(TTaskAnalyticFrame *frame, TField *indexField, TField *groupField)
{
    const TGroupingItem *item = frame->FGroupingItem;
    if (!item)
        return {};
    const QString column = item->FieldName();
    const bool lookup = item->LookupType() != ltNone;
    if (frame->ResultsSide->IsMarkedRow(indexField, gmtNoData))
        return SQLIsNull(column);
    if (frame->ResultsSide->IsMarkedRow(indexField, gmtOther)) {
        // The row of other groups covers all groups listed in FOtherGroups, so its condition is
        // built from each of them: an empty name gives the null test, lookup names give codes, and
        // the rest become literals of the field's type.
        TGroupConditions groups;
        for (int i = 0; i < frame->FOtherGroups->Count(); ++i) {
            const QString text = frame->FOtherGroups->Get(i);
            if (text.isEmpty())
                groups.NullTest = SQLIsNull(column);
            else if (lookup)
                AddCodes(frame, item, text, groups);
            else
                groups.Literals << ValueToSQL(int(item->FieldType()), text);
        }
        return groups.Condition(column);
    }
    // For a lookup field the row shows a name while the column holds a code, so the name has to be
    // translated back.
    if (lookup) {
        TGroupConditions groups;
        AddCodes(frame, item, groupField->AsString(), groups);
        return groups.Condition(column);
    }
    if (!groupField->IsNull()) {
        const QString literal = ValueToSQL(int(item->FieldType()), groupField->AsString());
        // A value that yields no literal is treated as missing and compared with a null test, as
        // an equality without a right side would not be valid SQL.
        return literal.isEmpty() ? SQLIsNull(column) : SQLEquals(column, literal);
    }
    return {};
}

// Stores the range with the names of its fields as text, the form in which SetInitialEditorValues
// reads it when values are handed to another frame.
void SetDateParam(TAnalyticValues *values, const TAnalyticDateField *dates, TDateTime one, TDateTime two)
{
    TResultDate *param = values->DateParam();
    param->SetCaption(dates->Caption());
    param->SetFieldOne(dates->FieldOne()->Field());
    param->SetValueOne(DateTimeToStr(one));
    param->SetFieldTwo(dates->FieldTwo()->Field());
    param->SetValueTwo(DateTimeToStr(two));
}

} // namespace

// Builds FSelectionSQL for the current row: the source query as a subselect, followed by the row's
// conditions. Grouping adds a condition on its column and, if given, on the dates; dynamic adds
// the period of the row; state takes the source rows unrestricted. The same conditions go into
// FValues, and listeners are told at the end.
void TTaskAnalyticFrame::BuildSelectionFilter()
{
    // Pending events are handled before the fields are looked up, so the row read below is the one
    // that is current afterwards.
    if (TApplication *app = Application())
        app->ProcessMessages();
    TField *groupField = MemoryDSet ? MemoryDSet->FindField(QStringLiteral("FIELD_GROUP")) : nullptr;
    TField *indexField = MemoryDSet ? MemoryDSet->FindField(QStringLiteral("FIELD_INDEX")) : nullptr;
    // Has to precede the Add and AddOrNarrow calls below, which collect the conditions of the
    // current row.
    FValues->ClearValues(false);
    // Without a source query there is nothing to select from; listeners are not notified in this
    // case.
    if (FSourceSQL.isEmpty())
        return;
    // The source stands on lines of its own, so a line comment at its end cannot swallow the
    // closing parenthesis.
    FSelectionSQL = QStringLiteral("select * from (\n%1\n)").arg(FSourceSQL);
    const TStepAnalyticType step = FValues->StepParam()->Type();
    if (!MemoryDSet || !MemoryDSet->Active() || MemoryDSet->IsEmpty() || !indexField || indexField->IsNull()) {
        // Without a current row the query stays valid and keeps its columns but returns no rows.
        FSelectionSQL = QStringLiteral("%1 where 1 = 2").arg(FSelectionSQL);
    } else if (FAnalyticType == atGrouping) {
        const QString condition = GroupingCondition(this, indexField, groupField);
        // An empty condition leaves the select without a where clause. A condition that is not
        // empty also proves that FGroupingItem is set, since GroupingCondition returns an empty
        // one without it.
        if (!condition.isEmpty()) {
            FValues->Grouping()->Add(FGroupingItem->FieldName(), FGroupingItem->Caption(), false, groupField->AsString(),
                                     condition);
            TAnalyticDateFields *dateFields = AnalyticDateFields();
            const TDateTime one = EditValue(DateOne);
            const TDateTime two = EditValue(DateTwo);
            // an empty date editor leaves the rows unrestricted by date
            if (dateFields && dateFields->CountEnabled() > 0 && FDateField && one != 0 && two != 0) {
                SetDateParam(FValues.get(), FDateField, one, two);
                const QString fieldOne = FDateField->FieldOne()->Field();
                const QString fieldTwo = FDateField->FieldTwo()->Field();
                // The upper end is exclusive: dates count in days, so a second date of 31 March at
                // midnight gives "less than 1 April" and includes the whole of the 31st.
                FValues->Date()->AddOrNarrow(
                    FDateField->Caption(),
                    QStringLiteral("%1 >= %2 and %3 < %4")
                        .arg(fieldOne, DateConstant(this, one), fieldTwo, DateConstant(this, two + 1)),
                    false, fieldOne, one, fieldTwo, VariantDate(NextPeriodBound(two, step)));
            }
            // Both texts are inserted by one arg call, which does not search the inserted text
            // again. A "%2" inside the source query therefore stays as it is, where two chained
            // calls would replace it.
            FSelectionSQL = QStringLiteral("%1 where %2").arg(FSelectionSQL, FValues->GetSQLCondition(true));
        }
    } else if (FAnalyticType == atDynamic && FDateField) {
        // The row's index leads to the period it was computed for, so the dates come from the
        // stored bounds and not from the caption shown in the group column.
        const TDateList &bucket = FDateLists[int(indexField->AsInteger())];
        const TDateTime begin = VariantDate(bucket.DateBegin);
        const TDateTime end = VariantDate(bucket.DateEnd);
        // The start of the period after the bucket's end, used as an exclusive bound, so times
        // within the last day or hour still belong to the bucket.
        const TDateTime bound = VariantDate(NextPeriodBound(end, step));
        SetDateParam(FValues.get(), FDateField, begin, end);
        const QString fieldOne = FDateField->FieldOne()->Field();
        // Both limits apply to the first date field, which is why %1 appears twice in the pattern;
        // the second field is passed along for the stored condition.
        FValues->Date()->AddOrNarrow(
            FDateField->Caption(),
            QStringLiteral("%1 >= %2 and %1 < %3").arg(fieldOne, DateConstant(this, begin), DateConstant(this, bound)),
            false, fieldOne, begin, FDateField->FieldTwo()->Field(), bound);
        FSelectionSQL = QStringLiteral("%1 where %2").arg(FSelectionSQL, FValues->GetSQLCondition(true));
    }
    // Shows the wait cursor until the function ends, as listeners may run the new query inside the
    // event.
    TWait wait(crSQLWait);
    if (OnSelectionChanged)
        OnSelectionChanged(this);
}

} // namespace kv
