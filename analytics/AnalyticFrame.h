#pragma once
// The frame of one analytic of an analytic view: its tool bars and editors, the raw and displayed
// result sets with their grid, the chart and its menus, and the selection filter of the current result
// row. The run (TAnalyticQuery) and the processing of the results (TAnalyticResults) are helpers it owns;
// a print (TAnalyticPrint) is made for each print. Also the user's display options of one analytic item
// (TAnalyticParam), shared by every frame of that item.
#include "analytics/AnalyticModel.h"
#include "analytics/AnalyticValues.h"
#include "components/BaseForms.h"
#include "platform/core/Colors.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Controls.h"
#include "taskmodel/TaskEvents.h"

#include <QDateTime>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace kv {

class TAnalyticChart;
class TAnalyticDataSet;
class TAnalyticDBGrid;
class TAnalyticQuery;
class TAnalyticResults;
class TChartAxis;
class TChartSeries;
class TBaseTreeView;
class TColumnEh;
class TComboBox;
class TDataSet;
class TDataSource;
class TDBDateTimeEditEh;
class TDbQuery;
class TField;
class TFlatPanel;
class TMenuItem;
class TMNetScapePanel;
class TMToolBar;
class TPopupMenu;
class TStringList;
class TToolButton;
class TTreeNode;

// The user's field layout of an analytic item's displayed results (stored as "TOptions").
class TAnalyticParamOptions : public TBaseOptions {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassName", "TOptions")
public:
    Q_INVOKABLE explicit TAnalyticParamOptions(QObject *parent = nullptr) : TBaseOptions(parent) {}
};

// One user's display options of one analytic item: never shown, owned by the view and named
// "Param_%d" by it. Every setter stores a new value only and then tells OnChange.
class TAnalyticParam : public TControlT<QWidget> {
    Q_OBJECT
public:
    using TOptions = TAnalyticParamOptions;

    explicit TAnalyticParam(TComponent *owner = nullptr);
    ~TAnalyticParam() override;

    TDiagramType DiagramType() const { return m_diagramType; }
    void SetDiagramType(TDiagramType v);
    TSeriesType SeriesType() const { return m_seriesType; }
    void SetSeriesType(TSeriesType v);
    // Comma text of the result field names ("FIELD_%d") checked for the chart.
    QString CheckFields() const { return m_checkFields; }
    void SetCheckFields(const QString &v);
    bool AllValue() const { return m_allValue; }
    void SetAllValue(bool v);
    bool XValue() const { return m_xValue; }
    void SetXValue(bool v);
    bool MDI() const { return m_mdi; }
    void SetMDI(bool v);
    // Not stored: start of the left, right and first field axes, and the free end of the field
    // axes, in percent.
    int AxisStart() const { return m_axisStart; }
    void SetAxisStart(int v);
    int AxisEndMargin() const { return m_axisEndMargin; }
    void SetAxisEndMargin(int v);
    TOptions *Options() const { return m_options.get(); }
    QString GroupingField() const { return m_groupingField; }
    void SetGroupingField(const QString &v);
    // -1 hidden, 0 left, 1 right, 2 top, 3 bottom.
    int ChartLegendAlign() const { return m_chartLegendAlign; }
    void SetChartLegendAlign(int v);
    bool ChartMarks() const { return m_chartMarks; }
    void SetChartMarks(bool v);

    TNotifyEvent OnChange;

    // The Fields of Options become one entry per field of the data set; returns their number.
    int CaptureFields(TDataSet *dataSet);
    // The serializer text of the Fields of Options, on one line (no CR, TAB or LF).
    QString OptionsText() const;

private:
    // Keeps a new value and tells OnChange; an equal value changes nothing.
    template <class T> void Store(T &field, const T &value);

    TDiagramType m_diagramType = dtHistogram;
    TSeriesType m_seriesType = stBar;
    QString m_checkFields;
    bool m_allValue = false;
    bool m_xValue = false;
    bool m_mdi = false;
    int m_axisStart = 5;
    int m_axisEndMargin = 0;
    std::unique_ptr<TOptions> m_options;
    QString m_groupingField;
    int m_chartLegendAlign = 2;
    bool m_chartMarks = true;
};

// The step count of a frame's tool bar: changed by its up/down buttons only, every key press is
// swallowed so that a typed count cannot slip past the limits.
class TButtonsStepCountEdit : public TStepCountEdit {
    Q_OBJECT
public:
    explicit TButtonsStepCountEdit(TComponent *owner = nullptr) : TStepCountEdit(owner) {}

protected:
    void keyPressEvent(QKeyEvent *e) override;
};

// The chart objects of one charted analytic field.
struct TAnalyticSeries {
    TAnalyticField *AnalyticField = nullptr; // the entry's key
    TField *Field = nullptr;                 // its result column in BaseMemoryDSet
    TChartSeries *Series = nullptr;
    TChartAxis *Axis = nullptr;
    TAction *Action = nullptr; // checked: the field is charted
};

class TTaskAnalyticFrame : public TMFrame {
    Q_OBJECT
public:
    // One bucket of a dynamic or state run.
    struct TDateList {
        QVariant DateBegin = 0;
        QVariant DateEnd = 0;
        QString Caption;
    };

    explicit TTaskAnalyticFrame(TComponent *owner = nullptr);
    ~TTaskAnalyticFrame() override;

    // ---- members ----
    TAnalyticType FAnalyticType = atNone;
    TAnalyticItem *FItem = nullptr;
    TAnalyticItem *FBaseItem = nullptr;
    int FObjectID = 0;
    TTaskEventSink FEventSink;
    QString FSourceSQL;
    QString FSelectionSQL;
    std::unique_ptr<TAnalyticValues> FValues;
    TAnalyticParam *FParam = nullptr;
    TGroupingItem *FGroupingItem = nullptr;
    TAnalyticDateField *FDateField = nullptr;
    bool FRunning = false;
    bool FStopRequested = false;
    bool FTreeChangeEnabled = true;
    bool FFilling = false;
    int FSelectedPoint = -1;
    int FSelectedIndex = 0;
    int FCheckedCount = 0;
    // One entry per enabled analytic field, in the order of the analytic's fields.
    std::vector<TAnalyticSeries> FFieldSeries;
    std::map<TChartSeries *, TColor> FPointColors;
    // In the order the actions were made.
    std::vector<std::pair<TAction *, TDiagramType>> FDiagramActions;
    std::vector<std::pair<TAction *, TSeriesType>> FSeriesActions;
    QList<TMenuItem *> FLegendItems;
    std::map<int, TDateList> FDateLists;
    std::unique_ptr<TStringList> FOtherGroups;
    TChartSeries *FPercentSeries = nullptr;

    // ---- controls (null when the kind has none) ----
    TFlatPanel *ChartPanel = nullptr;
    TMNetScapePanel *RightPanel = nullptr;
    TBaseTreeView *GroupingTreeView = nullptr;
    TMNetScapePanel *GroupingGridPanel = nullptr;
    TMToolBar *ToolBar = nullptr;
    TButtonsStepCountEdit *StepCountEdit = nullptr;
    TComboBox *StepTypeEdit = nullptr;
    TDBDateTimeEditEh *DateOne = nullptr;
    TDBDateTimeEditEh *DateTwo = nullptr;
    TComboBox *DateFieldEdit = nullptr;
    TMToolBar *ChartToolBar = nullptr;
    TAnalyticDBGrid *Grid = nullptr;
    TAnalyticChart *Chart = nullptr;
    TAnalyticDataSet *BaseMemoryDSet = nullptr;
    TAnalyticDataSet *MemoryDSet = nullptr;
    TDataSource *MemorySource = nullptr;
    TField *FIndexField = nullptr;
    TField *FGroupField = nullptr;
    TToolButton *FDiagramButton = nullptr;
    TToolButton *FSeriesButton = nullptr;
    TToolButton *FSubAnalyticButton = nullptr;
    TPopupMenu *FieldsMenu = nullptr;
    TPopupMenu *FunctionsMenu = nullptr;
    TPopupMenu *DiagramMenu = nullptr;
    TPopupMenu *SeriesMenu = nullptr;
    TPopupMenu *SubAnalyticMenu = nullptr;

    // ---- actions ----
    TAction *PrintAction = nullptr;
    TAction *XValueAction = nullptr;
    TAction *InfoFilterAction = nullptr;
    TAction *MDIAction = nullptr;
    TAction *AllValueAction = nullptr;
    TAction *ActiveAction = nullptr;
    TAction *ChartMarksAction = nullptr;
    TAction *SaveDefaultAction = nullptr;
    TAction *RestoreDefaultAction = nullptr;

    // ---- print references: the orientation buttons while the print dialog lives ----
    TToolButton *PortraitButton = nullptr;
    TToolButton *LandscapeButton = nullptr;

    // ---- helpers: the run and the processing of its results ----
    std::unique_ptr<TAnalyticQuery> QuerySide;
    std::unique_ptr<TAnalyticResults> ResultsSide;

    // ---- hooks of the owner; each may be unset and is then skipped ----
    std::function<void(TDbQuery *query)> OnQuery;
    std::function<void(TTaskAnalyticFrame *frame)> OnSelectionChanged;
    std::function<void(TTaskAnalyticFrame *frame)> OnExecute;
    std::function<void(TTaskAnalyticFrame *frame, int analyticId)> OnSubAnalytic;
    std::function<void(TTaskAnalyticFrame *frame, int analyticId, TAnalyticItem *&item)> OnFindItem;
    std::function<void(TTaskAnalyticFrame *frame, TAnalyticDate *source, QString &date)> OnDefaultDate;
    std::function<void(TTaskAnalyticFrame *frame)> OnPanelResize;
    std::function<void(TAnalyticParam *param)> OnParamChanged;
    std::function<void(TTaskAnalyticFrame *frame, int objectId, bool flag)> OnSaveDefaultOptions;
    std::function<void(TTaskAnalyticFrame *frame)> OnRestoreDefaultOptions;

    // ---- construction and controls ----
    // Builds every control, data set, action and menu of the frame; once, after the hooks.
    void BuildControls(TAnalyticType kind, TAnalyticItem *baseItem, const QString &sourceSQL,
                       TAnalyticValues *values, TAnalyticParam *param, TAnalyticItem *item);
    TAnalyticItem *CurrentItem() const { return FItem; }
    // The item's own fields when it was opened from another item and has any, else the base item's.
    TAnalyticFields *AnalyticFields() const;
    TAnalyticDateFields *AnalyticDateFields() const;
    // Makes sure a grouping field is chosen; false when the user cancelled the choice.
    bool ChooseGroupingItem();
    void UpdateDateField();
    void GroupingTreeChange(TTreeNode *node);
    // The selected image of a node: 55 for a grouping field, else its own image.
    int GroupingTreeSelectedIndex(TTreeNode *node) const;
    void StepTypeEditChange();
    void DateFieldEditChange();

    // ---- display commands ----
    void FieldActionExecute(QObject *sender);
    void DiagramActionExecute(QObject *sender);
    void DiagramActionUpdate(QObject *sender);
    void SeriesActionExecute(QObject *sender);
    void XValueActionExecute(QObject *sender);
    void XValueActionUpdate(QObject *sender);
    void MDIActionExecute(QObject *sender);
    void MDIActionUpdate(QObject *sender);
    void AllValueActionExecute(QObject *sender);
    void AllValueActionUpdate(QObject *sender);
    void InfoFilterActionExecute(QObject *sender);
    void LegendItemClick(QObject *sender);
    // Checks the field actions named in CheckFields, unchecks the others; the number checked.
    int ApplyCheckFields();

    // ---- frame commands and layout handlers ----
    void ActiveActionExecute(QObject *sender);
    void ActiveActionUpdate(QObject *sender);
    void ChartMarksActionExecute(QObject *sender);
    void SubAnalyticActionExecute(QObject *sender);
    void PanelResize(QObject *sender);
    // Widens the right panel until the results' columns stand whole in the grid (up to half the frame) and
    // heightens the grid's pane until its rows show (the grouping tree keeping its nodes); never narrows.
    void FitResultPanels();
    void ResultLayoutChanged(QObject *sender);
    void GridColumnCreated(QObject *sender, TColumnEh *column);
    // Showing or hiding fires the analytic's etShow or etHide once per change.
    void SetVisible(bool v) override;
    void SaveDefaultOptions(bool flag);
    void RestoreDefaultOptions();
    void SaveDefaultActionExecute(QObject *sender);
    void RestoreDefaultActionExecute(QObject *sender);

    // ---- chart and current row ----
    // Darkens the points at the X value; the index of the last matched point, 0 when none.
    int HighlightPoints(double xValue);
    void SyncChartToRow();
    void MemoryDSetAfterScroll(TDataSet *dataSet);
    void ChartClickSeries(TChartSeries *series, int pointIndex, Qt::MouseButton button,
                          Qt::KeyboardModifiers shift, int x, int y);

    // ---- run and results (QuerySide, ResultsSide) ----
    void ExecuteQuery();
    QDateTime DefaultDate(TAnalyticDate *source);
    bool FillResults();
    void ApplyFieldOptions(TOptionsFields *fields);

    // ---- selection filter ----
    void BuildSelectionFilter();

    // ---- print (a TAnalyticPrint for each print) ----
    void Print();
    void PrintActionUpdate();

private:
    void BuildToolBar();
    void SetInitialEditorValues(TAnalyticValues *values);
    void BuildResultSets();
    void BuildGridAndChart();
    void BuildMenus(TAnalyticValues *values);
    void SelectStoredGroupingField();
    void SelectGroupingNode(TGroupingItem *item);
    TAnalyticSeries *SeriesOfAction(QObject *action);
    TAction *CheckedDiagramAction() const;
    TAction *CheckedSeriesAction() const;
    void ApplyLegend();
};

// True while an analytic run of a frame at or under the widget is on the stack.
bool AnalyticRunsUnder(QWidget *widget);
// Whatever frees the widget (closing its tab or page, evicting or reopening its task) must not free an
// analytic frame under it while its run is on the stack: the runs are asked to stop and `again` is
// called a moment later. True when the caller must stop now and let `again` do the work.
bool WaitForAnalyticRuns(QWidget *widget, QObject *context, std::function<void()> again);

} // namespace kv
