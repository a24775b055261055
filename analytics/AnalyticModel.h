#pragma once
// The stored definition of an analytic view: a tree of items, each a folder or an analytic of one of three
// kinds (grouping, dynamic, state) with its value columns, date ranges, sub-analytics and chart settings.
// Written into the task text as published properties of the view object and read back by the serializer;
// the view, its frames and the designer's editors read it.
#include "controls/BaseChart.h"
#include "controls/TaskSqlEdit.h"
#include "platform/core/Colors.h"
#include "platform/grid/GridTypes.h"
#include "platform/ui/UiTypes.h"
#include "taskmodel/Fields.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/TaskBases.h"
#include "taskmodel/TaskEnums.h"
#include "taskmodel/TaskEvents.h"

#include <QPointer>
#include <initializer_list>

class QValueAxis;

namespace kv {

class TDataSet;
class TTaskDataSet;
class TAnalyticValues;

namespace AnalyticEnums {
Q_NAMESPACE

// Stored by value name: names and order are part of the task text.
enum TAnalyticType { atNone, atFolder, atGrouping, atDynamic, atState };
Q_ENUM_NS(TAnalyticType)

enum TDiagramType { dtHistogram, dtParetoAsc, dtParetoDesc, dtCumulative };
Q_ENUM_NS(TDiagramType)

enum TSeriesType { stLines, stBar, stPie, stPoint, stArea, stCandle };
Q_ENUM_NS(TSeriesType)

// Ordered from the shortest step to the longest; code compares them by this order.
enum TStepAnalyticType { satSec, satMinute, satHour, satDay, satWeek, satMonth, satYear };
Q_ENUM_NS(TStepAnalyticType)

} // namespace AnalyticEnums

// The set of steps is stored by the same value names as the steps; its members are one bit per step
// (bit n for the step of value n), kept in a namespace of their own so that the names do not clash.
namespace AnalyticStepSet {
Q_NAMESPACE
enum TStepAnalyticTypeBit {
    satSec = 0x1, satMinute = 0x2, satHour = 0x4, satDay = 0x8, satWeek = 0x10, satMonth = 0x20, satYear = 0x40
};
Q_DECLARE_FLAGS(TStepAnalyticTypes, TStepAnalyticTypeBit)
Q_FLAG_NS(TStepAnalyticTypes)
} // namespace AnalyticStepSet
Q_DECLARE_OPERATORS_FOR_FLAGS(AnalyticStepSet::TStepAnalyticTypes)

using AnalyticEnums::TAnalyticType;
using AnalyticEnums::TDiagramType;
using AnalyticEnums::TSeriesType;
using AnalyticEnums::TStepAnalyticType;
using AnalyticStepSet::TStepAnalyticTypes;
using enum AnalyticEnums::TAnalyticType;
using enum AnalyticEnums::TDiagramType;
using enum AnalyticEnums::TSeriesType;
using enum AnalyticEnums::TStepAnalyticType;

// Set helpers over the step order.
inline constexpr int StepTypeCount = 7;
inline AnalyticStepSet::TStepAnalyticTypeBit StepBit(TStepAnalyticType step)
{
    return AnalyticStepSet::TStepAnalyticTypeBit(1 << int(step));
}
inline bool InStepSet(TStepAnalyticTypes set, TStepAnalyticType step) { return set.testFlag(StepBit(step)); }
TStepAnalyticTypes StepSet(std::initializer_list<TStepAnalyticType> steps);
// The members of the set in ascending order.
QList<TStepAnalyticType> StepSetMembers(TStepAnalyticTypes set);
// The steps a new dynamic or state analytic offers: day, week, month and year.
TStepAnalyticTypes DefaultStepTypes();

// ---- chart settings ----

// One axis range: each end either automatic or a fixed value.
class TChartScaled : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool MinAutomatic READ MinAutomatic WRITE SetMinAutomatic)
    Q_PROPERTY(bool MaxAutomatic READ MaxAutomatic WRITE SetMaxAutomatic)
    Q_PROPERTY(float MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(float MaxValue READ MaxValue WRITE SetMaxValue)
public:
    Q_INVOKABLE explicit TChartScaled(QObject *parent = nullptr);

    bool MinAutomatic() const { return m_minAutomatic; }
    void SetMinAutomatic(bool v) { m_minAutomatic = v; }
    bool MaxAutomatic() const { return m_maxAutomatic; }
    void SetMaxAutomatic(bool v) { m_maxAutomatic = v; }
    float MinValue() const { return m_minValue; }
    void SetMinValue(float v) { m_minValue = v; }
    float MaxValue() const { return m_maxValue; }
    void SetMaxValue(float v) { m_maxValue = v; }

    Q_INVOKABLE bool IsMinAutomaticStored() const { return !m_minAutomatic; }
    Q_INVOKABLE bool IsMaxAutomaticStored() const { return !m_maxAutomatic; }
    Q_INVOKABLE bool IsMinValueStored() const { return m_minValue != 0; }
    Q_INVOKABLE bool IsMaxValueStored() const { return m_maxValue != 0; }

    void Assign(TPersistent *source) override;

private:
    bool m_minAutomatic = true;
    bool m_maxAutomatic = true;
    float m_minValue = 0;
    float m_maxValue = 0;
};

class TChartMarks : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(int DrawEvery READ DrawEvery WRITE SetDrawEvery)
    Q_PROPERTY(kv::chart::TSeriesMarksStyle Style READ Style WRITE SetStyle)
    Q_PROPERTY(kv::ui::TAlignment TextAlign READ TextAlign WRITE SetTextAlign)
    Q_PROPERTY(bool MultiLine READ MultiLine WRITE SetMultiLine)
public:
    Q_INVOKABLE explicit TChartMarks(QObject *parent = nullptr);

    bool Visible() const { return m_visible; }
    void SetVisible(bool v) { m_visible = v; }
    int DrawEvery() const { return m_drawEvery; }
    void SetDrawEvery(int v) { m_drawEvery = v; }
    chart::TSeriesMarksStyle Style() const { return m_style; }
    void SetStyle(chart::TSeriesMarksStyle v) { m_style = v; }
    ui::TAlignment TextAlign() const { return m_textAlign; }
    void SetTextAlign(ui::TAlignment v) { m_textAlign = v; }
    bool MultiLine() const { return m_multiLine; }
    void SetMultiLine(bool v) { m_multiLine = v; }

    Q_INVOKABLE bool IsVisibleStored() const { return !m_visible; }
    Q_INVOKABLE bool IsDrawEveryStored() const { return m_drawEvery != 1; }
    Q_INVOKABLE bool IsStyleStored() const { return m_style != chart::smsValue; }
    Q_INVOKABLE bool IsTextAlignStored() const { return m_textAlign != ui::taCenter; }
    Q_INVOKABLE bool IsMultiLineStored() const { return m_multiLine; }

private:
    bool m_visible = true;
    int m_drawEvery = 1;
    chart::TSeriesMarksStyle m_style = chart::smsValue;
    ui::TAlignment m_textAlign = ui::taCenter;
    bool m_multiLine = false;
};

class TChartOptions : public TTaskPersistent {
    Q_OBJECT
    Q_PROPERTY(kv::TChartMarks *Marks READ Marks)
    Q_PROPERTY(kv::TChartScaled *ScaledLeft READ ScaledLeft)
    Q_PROPERTY(kv::TChartScaled *ScaledRight READ ScaledRight)
public:
    Q_INVOKABLE explicit TChartOptions(QObject *parent = nullptr);

    TChartMarks *Marks() const { return m_marks; }
    TChartScaled *ScaledLeft() const { return m_scaledLeft; }
    TChartScaled *ScaledRight() const { return m_scaledRight; }

private:
    TChartMarks *m_marks;
    TChartScaled *m_scaledLeft;
    TChartScaled *m_scaledRight;
};

// Names of the dynamic properties that ApplyChartScaled leaves on an axis: whether each end follows the data.
inline constexpr const char *AxisMinAutomaticProperty = "kvMinAutomatic";
inline constexpr const char *AxisMaxAutomaticProperty = "kvMaxAutomatic";

// Sets the axis from the scale: a fixed end takes its value; an automatic end follows the values of the
// series attached to the axis (its flag stays on the axis, see the property names above, so that the chart
// applies it again after new data). An axis without data keeps Qt's range for its automatic ends.
void ApplyChartScaled(QValueAxis *axis, const TChartScaled *scaled);
// Sets the automatic ends of the axis again from its series (after the series changed).
void UpdateAutomaticAxisRange(QValueAxis *axis);

// ---- value columns ----

class TAnalyticField : public TTaskCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString SQLText READ SQLText WRITE SetSQLText)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(kv::TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(bool Default READ Default WRITE SetDefault)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(kv::grid::TFooterValueType FooterValueType READ FooterValueType WRITE SetFooterValueType)
    Q_PROPERTY(kv::TChartScaled *ChartScaled READ ChartScaled)
public:
    Q_INVOKABLE explicit TAnalyticField(TCollection *collection = nullptr);

    QString SQLText() const { return m_sql; }
    void SetSQLText(const QString &v) { m_sql = v; }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &v) { m_caption = v; }
    TColor Color() const { return m_color; }
    void SetColor(TColor v) { m_color = v; }
    bool Default() const { return m_default; }
    void SetDefault(bool v) { m_default = v; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool v) { m_enabled = v; }
    grid::TFooterValueType FooterValueType() const { return m_footer; }
    void SetFooterValueType(grid::TFooterValueType v) { m_footer = v; }
    TChartScaled *ChartScaled() const { return m_chartScaled; }

    Q_INVOKABLE bool IsColorStored() const { return m_color != clNone; }
    Q_INVOKABLE bool IsDefaultStored() const { return m_default; }
    Q_INVOKABLE bool IsEnabledStored() const { return !m_enabled; }
    Q_INVOKABLE bool IsFooterValueTypeStored() const { return m_footer != grid::fvtNon; }

    // "FIELD_%d" of the 1-based position in the collection; results name their value columns by it.
    QString Key() const;
    QString DisplayName() const override;

private:
    QString m_sql, m_caption;
    TColor m_color = clNone;
    bool m_default = false;
    bool m_enabled = true;
    grid::TFooterValueType m_footer = grid::fvtNon;
    TChartScaled *m_chartScaled;
};

class TAnalyticFields : public TTaskCollection {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TAnalyticFields(QObject *owner = nullptr);
    TAnalyticField *GetItem(int index) const { return static_cast<TAnalyticField *>(Items(index)); }
    TAnalyticField *Add() { return static_cast<TAnalyticField *>(TCollection::Add()); }
    // Case-sensitive; null when no field has the key.
    TAnalyticField *FindByKey(const QString &key) const;
};

// ---- date ranges ----

class TAnalyticDate : public TTaskPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Field READ Field WRITE SetField)
    Q_PROPERTY(kv::TTaskSQLEdit *DefaultSQLText READ DefaultSQLText)
public:
    Q_INVOKABLE explicit TAnalyticDate(QObject *parent = nullptr);

    QString Field() const { return m_field; }
    void SetField(const QString &v) { m_field = v; }
    TTaskSQLEdit *DefaultSQLText() const { return m_defaultSql; }

    void SetOID(int oid) override;

private:
    QString m_field;
    TTaskSQLEdit *m_defaultSql;
};

class TAnalyticDateField : public TTaskCollectionItem {
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(kv::TAnalyticDate *FieldOne READ FieldOne)
    Q_PROPERTY(kv::TAnalyticDate *FieldTwo READ FieldTwo)
public:
    Q_INVOKABLE explicit TAnalyticDateField(TCollection *collection = nullptr);
    ~TAnalyticDateField() override;

    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool v) { m_enabled = v; }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &v) { m_caption = v; }
    // Null until the item is put into a collection.
    TAnalyticDate *FieldOne() const { return m_fieldOne; }
    TAnalyticDate *FieldTwo() const { return m_fieldTwo; }

    Q_INVOKABLE bool IsEnabledStored() const { return !m_enabled; }

    // Makes FieldOne and FieldTwo the first time the item joins a collection.
    void SetCollection(TCollection *collection) override;
    void SetOID(int oid) override;
    QString DisplayName() const override;

private:
    void MakeDates();
    bool m_enabled = true;
    QString m_caption;
    TAnalyticDate *m_fieldOne = nullptr;
    TAnalyticDate *m_fieldTwo = nullptr;
};

class TAnalyticDateFields : public TTaskCollection {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TAnalyticDateFields(QObject *owner = nullptr);
    TAnalyticDateField *GetItem(int index) const { return static_cast<TAnalyticDateField *>(Items(index)); }
    TAnalyticDateField *Add() { return static_cast<TAnalyticDateField *>(TCollection::Add()); }
    int CountEnabled() const;
};

// ---- sub-analytics ----

class TSubAnalyticItem : public TTaskCollectionItem {
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(int AnalyticID READ AnalyticID WRITE SetAnalyticID)
public:
    Q_INVOKABLE explicit TSubAnalyticItem(TCollection *collection = nullptr);

    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool v) { m_enabled = v; }
    // The ID of another item of the same view that opens from a result of this analytic.
    int AnalyticID() const { return m_analyticId; }
    void SetAnalyticID(int v) { m_analyticId = v; }

    Q_INVOKABLE bool IsEnabledStored() const { return !m_enabled; }

private:
    bool m_enabled = true;
    int m_analyticId = 0;
};

class TSubAnalyticItems : public TTaskCollection {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TSubAnalyticItems(QObject *owner = nullptr);
    TSubAnalyticItem *GetItem(int index) const { return static_cast<TSubAnalyticItem *>(Items(index)); }
    TSubAnalyticItem *Add() { return static_cast<TSubAnalyticItem *>(TCollection::Add()); }
};

class TSubAnalyticOptions : public TTaskPersistent {
    Q_OBJECT
    Q_PROPERTY(kv::TSubAnalyticItems *SubItems READ SubItems)
public:
    Q_INVOKABLE explicit TSubAnalyticOptions(QObject *parent = nullptr);
    TSubAnalyticItems *SubItems() const { return m_subItems; }
    void SetOID(int oid) override;

private:
    TSubAnalyticItems *m_subItems;
};

// ---- grouping columns ----

class TGroupingItem : public TTaskCollectionItem {
    Q_OBJECT
    Q_PROPERTY(int ID READ ID WRITE SetID)
    Q_PROPERTY(int FK_ID READ FK_ID WRITE SetFK_ID)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(kv::TaskEnums::TCreateFieldType FieldType READ FieldType WRITE SetFieldType)
    Q_PROPERTY(kv::TaskEnums::TLookupType LookupType READ LookupType WRITE SetLookupType)
    Q_PROPERTY(int LookupNum READ LookupNum WRITE SetLookupNum)
    Q_PROPERTY(QString LookupSQLText READ LookupSQLText WRITE SetLookupSQLText)
    Q_PROPERTY(bool Folder READ Folder WRITE SetFolder)
public:
    Q_INVOKABLE explicit TGroupingItem(TCollection *collection = nullptr);

    int ID() const { return m_id; }
    void SetID(int v) { m_id = v; }
    int FK_ID() const { return m_fkId; }
    void SetFK_ID(int v) { m_fkId = v; }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &v) { m_caption = v; }
    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString &v) { m_fieldName = v; }
    bool Folder() const { return m_folder; }
    void SetFolder(bool v) { m_folder = v; }

    // While a field description is linked these read the description; writing sets the item's own value.
    TCreateFieldType FieldType() const;
    void SetFieldType(TCreateFieldType v) { m_fieldType = v; }
    TLookupType LookupType() const;
    void SetLookupType(TLookupType v) { m_lookupType = v; }
    int LookupNum() const;
    void SetLookupNum(int v) { m_lookupNum = v; }
    QString LookupSQLText() const;
    void SetLookupSQLText(const QString &v) { m_lookupSql = v; }

    // The item's own values, whatever the link.
    TCreateFieldType OwnFieldType() const { return m_fieldType; }
    TLookupType OwnLookupType() const { return m_lookupType; }
    int OwnLookupNum() const { return m_lookupNum; }
    QString OwnLookupSQLText() const { return m_lookupSql; }

    // The field description of the bound data set with the same FieldName (run time only), or null.
    TTaskField *BoundField() const { return m_boundField; }
    void SetBoundField(TTaskField *field) { m_boundField = field; }

    Q_INVOKABLE bool IsCaptionStored() const { return !m_caption.isEmpty(); }
    Q_INVOKABLE bool IsLookupTypeStored() const { return m_lookupType != ltNone; }
    Q_INVOKABLE bool IsLookupNumStored() const { return m_lookupNum != 0; }
    Q_INVOKABLE bool IsLookupSQLTextStored() const { return !m_lookupSql.isEmpty(); }
    Q_INVOKABLE bool IsFolderStored() const { return m_folder; }

    // Caption, or FieldName when the caption is empty.
    QString GetDisplayText() const;
    QString DisplayName() const override { return GetDisplayText(); }

private:
    int m_id = 0;
    int m_fkId = 0;
    QString m_caption, m_fieldName;
    TCreateFieldType m_fieldType = cftNone;
    TLookupType m_lookupType = ltNone;
    int m_lookupNum = 0;
    QString m_lookupSql;
    bool m_folder = false;
    QPointer<TTaskField> m_boundField;
};

class TGroupingItems : public TTaskCollection {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TGroupingItems(QObject *owner = nullptr);
    TGroupingItem *GetItem(int index) const { return static_cast<TGroupingItem *>(Items(index)); }
    TGroupingItem *Add() { return static_cast<TGroupingItem *>(TCollection::Add()); }
    int NextID() const;
    // A new item with ID = NextID; its FieldName stays empty.
    TGroupingItem *AddItem(int fkId, const QString &caption, bool folder);
    // Case-sensitive; null when none.
    TGroupingItem *FindByFieldName(const QString &name) const;
    TGroupingItem *FindByID(int id) const;
    // Whether some field below the parent, at any depth, is not grouped by in the values yet (values null:
    // any field counts).
    bool HasFreeField(int parentId, const TAnalyticValues *values) const;
};

// ---- analytics ----

class TBaseAnalytic : public TTaskPersistent {
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
    Q_PROPERTY(kv::TRunConditionItems *Condition READ Condition)
    Q_PROPERTY(kv::TAnalyticFields *Fields READ Fields)
    Q_PROPERTY(kv::TAnalyticDateFields *DateFields READ DateFields)
    Q_PROPERTY(kv::TSubAnalyticOptions *SubAnalytic READ SubAnalytic)
    Q_PROPERTY(kv::TChartOptions *ChartOptions READ ChartOptions)
public:
    Q_INVOKABLE explicit TBaseAnalytic(QObject *parent = nullptr);
    ~TBaseAnalytic() override;

    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool v) { m_enabled = v; }
    TTaskEvents *Events() const { return m_events; }
    TRunConditionItems *Condition() const { return m_condition; }
    TAnalyticFields *Fields() const { return m_fields; }
    TAnalyticDateFields *DateFields() const { return m_dateFields; }
    TSubAnalyticOptions *SubAnalytic() const { return m_subAnalytic; }
    TChartOptions *ChartOptions() const { return m_chartOptions; }

    Q_INVOKABLE bool IsEnabledStored() const { return !m_enabled; }

    // Not to Condition: run conditions name other objects themselves.
    void SetOID(int oid) override;

private:
    bool m_enabled = true;
    TTaskEvents *m_events;
    TRunConditionItems *m_condition;
    TAnalyticFields *m_fields;
    TAnalyticDateFields *m_dateFields;
    TSubAnalyticOptions *m_subAnalytic;
    TChartOptions *m_chartOptions;
};

class TGroupingAnalytic : public TBaseAnalytic {
    Q_OBJECT
    Q_PROPERTY(kv::AnalyticEnums::TDiagramType DefaultDiagram READ DefaultDiagram WRITE SetDefaultDiagram)
    Q_PROPERTY(kv::AnalyticEnums::TSeriesType DefaultSeries READ DefaultSeries WRITE SetDefaultSeries)
    Q_PROPERTY(kv::TGroupingItems *GroupingItems READ GroupingItems)
    Q_PROPERTY(QString SQLText READ SQLText WRITE SetSQLText)
public:
    Q_INVOKABLE explicit TGroupingAnalytic(QObject *parent = nullptr);

    TDiagramType DefaultDiagram() const { return m_defaultDiagram; }
    void SetDefaultDiagram(TDiagramType v) { m_defaultDiagram = v; }
    TSeriesType DefaultSeries() const { return m_defaultSeries; }
    void SetDefaultSeries(TSeriesType v) { m_defaultSeries = v; }
    TGroupingItems *GroupingItems() const { return m_groupingItems; }
    QString SQLText() const { return m_sql; }
    void SetSQLText(const QString &v) { m_sql = v; }

    Q_INVOKABLE bool IsDefaultDiagramStored() const { return m_defaultDiagram != dtHistogram; }
    Q_INVOKABLE bool IsDefaultSeriesStored() const { return m_defaultSeries != stBar; }

    void SetOID(int oid) override;
    // Links every grouping item to the description of its FieldName in the data set's BaseFields (or
    // clears the link when there is none); null clears every link.
    void BindFields(TTaskDataSet *dataSet);

private:
    TDiagramType m_defaultDiagram = dtHistogram;
    TSeriesType m_defaultSeries = stBar;
    TGroupingItems *m_groupingItems;
    QString m_sql;
};

// The steps part shared by dynamic and state analytics: the step a new view starts with, the steps it offers and
// the steps per period. The published properties and their stored tests stay in each class, in its own order.
class TAnalyticSteps {
public:
    TStepAnalyticType DefaultStepType() const { return m_defaultStepType; }
    void SetDefaultStepType(TStepAnalyticType v) { m_defaultStepType = v; }
    TStepAnalyticTypes StepTypes() const { return m_stepTypes; }
    void SetStepTypes(TStepAnalyticTypes v) { m_stepTypes = v; }
    int DefaultStepCount() const { return m_defaultStepCount; }
    void SetDefaultStepCount(int v) { m_defaultStepCount = v; }

protected:
    bool DefaultStepTypeStored() const { return m_defaultStepType != satDay; }
    bool DefaultStepCountStored() const { return m_defaultStepCount != 1; }

private:
    TStepAnalyticType m_defaultStepType = satDay;
    TStepAnalyticTypes m_stepTypes = DefaultStepTypes();
    int m_defaultStepCount = 1;
};

class TDynamicAnalytic : public TBaseAnalytic, public TAnalyticSteps {
    Q_OBJECT
    Q_PROPERTY(kv::AnalyticEnums::TDiagramType DefaultDiagram READ DefaultDiagram WRITE SetDefaultDiagram)
    Q_PROPERTY(kv::AnalyticEnums::TStepAnalyticType DefaultStepType READ DefaultStepType WRITE SetDefaultStepType)
    Q_PROPERTY(kv::AnalyticStepSet::TStepAnalyticTypes StepTypes READ StepTypes WRITE SetStepTypes)
    Q_PROPERTY(int DefaultStepCount READ DefaultStepCount WRITE SetDefaultStepCount)
public:
    Q_INVOKABLE explicit TDynamicAnalytic(QObject *parent = nullptr);

    TDiagramType DefaultDiagram() const { return m_defaultDiagram; }
    void SetDefaultDiagram(TDiagramType v) { m_defaultDiagram = v; }

    Q_INVOKABLE bool IsDefaultDiagramStored() const { return m_defaultDiagram != dtHistogram; }
    Q_INVOKABLE bool IsDefaultStepTypeStored() const { return DefaultStepTypeStored(); }
    Q_INVOKABLE bool IsDefaultStepCountStored() const { return DefaultStepCountStored(); }

private:
    TDiagramType m_defaultDiagram = dtHistogram;
};

class TStateAnalytic : public TBaseAnalytic, public TAnalyticSteps {
    Q_OBJECT
    Q_PROPERTY(kv::AnalyticEnums::TStepAnalyticType DefaultStepType READ DefaultStepType WRITE SetDefaultStepType)
    Q_PROPERTY(kv::AnalyticStepSet::TStepAnalyticTypes StepTypes READ StepTypes WRITE SetStepTypes)
    Q_PROPERTY(int DefaultStepCount READ DefaultStepCount WRITE SetDefaultStepCount)
public:
    Q_INVOKABLE explicit TStateAnalytic(QObject *parent = nullptr);

    Q_INVOKABLE bool IsDefaultStepTypeStored() const { return DefaultStepTypeStored(); }
    Q_INVOKABLE bool IsDefaultStepCountStored() const { return DefaultStepCountStored(); }
};

// The steps part of a dynamic or a state analytic; null for any other.
const TAnalyticSteps *AnalyticSteps(const TBaseAnalytic *analytic);

// The steps part of a dynamic or a state analytic as values (false for a grouping one or none).
struct TStepDefaults {
    TStepAnalyticType DefaultStepType = satDay;
    TStepAnalyticTypes StepTypes;
    int DefaultStepCount = 1;
};
bool GetStepDefaults(const TBaseAnalytic *analytic, TStepDefaults &defaults);

// ---- field layouts ----

class TOptionsField : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
public:
    Q_INVOKABLE explicit TOptionsField(TCollection *collection = nullptr);

    QString Name() const { return m_name; }
    void SetName(const QString &v) { m_name = v; }
    int Width() const { return m_width; }
    void SetWidth(int v) { m_width = v; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool v) { m_visible = v; }
    QString DisplayName() const override { return m_name; }

private:
    QString m_name;
    int m_width = 0;
    bool m_visible = true;
};

class TOptionsFields : public TCollection {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TOptionsFields(QObject *owner = nullptr);
    TOptionsField *GetItem(int index) const { return static_cast<TOptionsField *>(Items(index)); }
    TOptionsField *Add(const QString &name, int width, bool visible);
    // Clears the list and adds one entry per field of the data set (name, display width, visibility) in
    // field order; the number of fields.
    int FromDataSet(TDataSet *dataSet);
    // Clears the list and appends a copy of every entry of the source in order.
    void CopyFrom(const TOptionsFields *source);
    TOptionsField *FindByName(const QString &name) const;
};

// A field layout of a result grid; the item's default layout and a user's saved one derive from it.
class TBaseOptions : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(kv::TOptionsFields *Fields READ Fields)
public:
    Q_INVOKABLE explicit TBaseOptions(QObject *parent = nullptr);
    TOptionsFields *Fields() const { return m_fields; }
    void Assign(TPersistent *source) override;

private:
    TOptionsFields *m_fields;
};

// TAnalyticItem::TDefaultOptions: the default field layout of an item's result grid.
class TAnalyticItemDefaultOptions : public TBaseOptions {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassName", "TDefaultOptions")
public:
    Q_INVOKABLE explicit TAnalyticItemDefaultOptions(QObject *parent = nullptr) : TBaseOptions(parent) {}
};

// ---- the item tree ----

class TAnalyticItem : public TTaskCollectionItem {
    Q_OBJECT
    Q_PROPERTY(int ID READ ID WRITE SetID)
    Q_PROPERTY(int FK_ID READ FK_ID WRITE SetFK_ID)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(kv::AnalyticEnums::TAnalyticType Type READ Type WRITE SetType)
    Q_PROPERTY(kv::TBaseAnalytic *Analytic READ Analytic)
    Q_PROPERTY(kv::TAnalyticItemDefaultOptions *DefaultOptions READ DefaultOptions)
public:
    using TDefaultOptions = TAnalyticItemDefaultOptions;

    Q_INVOKABLE explicit TAnalyticItem(TCollection *collection = nullptr);
    ~TAnalyticItem() override;

    int ID() const { return m_id; }
    void SetID(int v) { m_id = v; }
    int FK_ID() const { return m_fkId; }
    void SetFK_ID(int v) { m_fkId = v; }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &v) { m_caption = v; }
    TAnalyticType Type() const { return m_type; }
    // A new kind frees the old analytic and makes a fresh one (none for atNone and atFolder).
    void SetType(TAnalyticType value);
    TBaseAnalytic *Analytic() const { return m_analytic; }
    TDefaultOptions *DefaultOptions() const { return m_defaultOptions; }

    TGroupingAnalytic *AsGrouping() const;
    TDynamicAnalytic *AsDynamic() const;
    TStateAnalytic *AsState() const;

    // Position in the 16-pixel image list: folder 19, grouping 132, dynamic 131, state 134, else -1.
    int GetImageIndex() const;
    // Properties the designer hides when it shows the item in the inspector.
    QString GetPropertyList() const;
    QString DisplayName() const override { return m_caption; }

private:
    int m_id = 0;
    int m_fkId = 0;
    QString m_caption;
    TAnalyticType m_type = atNone;
    TBaseAnalytic *m_analytic = nullptr;
    TDefaultOptions *m_defaultOptions;
};

class TAnalyticItems : public TTaskCollection {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TAnalyticItems(QObject *owner = nullptr);
    TAnalyticItem *GetItem(int index) const { return static_cast<TAnalyticItem *>(Items(index)); }
    TAnalyticItem *Add() { return static_cast<TAnalyticItem *>(TCollection::Add()); }
    int NextID() const;
    // A new item with ID = NextID whose analytic object exists at once.
    TAnalyticItem *AddItem(int fkId, TAnalyticType type, const QString &caption);
    // First item in collection order with the ID; null when none.
    TAnalyticItem *FindByID(int id) const;
    // That item's caption, or an empty text.
    QString GetCaption(int id) const;
};

} // namespace kv
