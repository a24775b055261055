#pragma once
// The run values of one analytic: the step and period, the chosen date range and the results the user drilled
// into, each as a ready SQL condition. Own values were chosen in the current view; inherited ones (IsPrior)
// came from the view a sub-analytic was opened from. Also the small helpers that fill the choice lists of the
// analytic frames and dialogs.
#include "analytics/AnalyticModel.h"
#include "platform/core/SysUtils.h"
#include "platform/ui/ControlProps.h"

#include <QSpinBox>
#include <QVariant>

namespace kv {

class TComboBox;
class TDBDateTimeEditEh;
class TTreeNode;
class TTreeView;

// Caption of the group of the rows beyond the Pareto cut.
inline const QString ParetoRestCaption = QStringLiteral("Менее 20%");
// Caption of the group of the rows whose grouping value is null.
inline const QString NoDataCaption = QStringLiteral("Нет данных");

// The name of a step in the step lists ("Секунда" ... "Год").
QString StepTypeName(TStepAnalyticType step);
// Seconds, minutes and hours are chosen with a time; the other steps by date only.
bool StepHasTime(TStepAnalyticType step);

class TResultValue : public TTaskCollectionItem {
    Q_OBJECT
    Q_PROPERTY(bool IsPrior READ IsPrior WRITE SetIsPrior)
    Q_PROPERTY(QString SQLValue READ SQLValue WRITE SetSQLValue)
public:
    Q_INVOKABLE explicit TResultValue(TCollection *collection = nullptr);

    // Inherited from the view this one was opened from.
    bool IsPrior() const { return m_isPrior; }
    void SetIsPrior(bool v) { m_isPrior = v; }
    // The SQL condition the value stands for.
    QString SQLValue() const { return m_sqlValue; }
    void SetSQLValue(const QString &v) { m_sqlValue = v; }

private:
    bool m_isPrior = false;
    QString m_sqlValue;
};

class TGroupingValue : public TResultValue {
    Q_OBJECT
    Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(QString FieldCaption READ FieldCaption WRITE SetFieldCaption)
    Q_PROPERTY(QString Value READ Value WRITE SetValue)
public:
    Q_INVOKABLE explicit TGroupingValue(TCollection *collection = nullptr);

    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString &v) { m_fieldName = v; }
    QString FieldCaption() const { return m_fieldCaption; }
    void SetFieldCaption(const QString &v) { m_fieldCaption = v; }
    QString Value() const { return m_value; }
    void SetValue(const QString &v) { m_value = v; }

    // "<caption or field name>: <value>".
    QString GetText() const;

private:
    QString m_fieldName, m_fieldCaption, m_value;
};

class TGroupingValues : public TTaskCollection {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TGroupingValues(QObject *owner = nullptr);
    TGroupingValue *GetItem(int index) const { return static_cast<TGroupingValue *>(Items(index)); }
    // Appends without looking for a value of the same column.
    TGroupingValue *Add(const QString &fieldName, const QString &fieldCaption, bool isPrior, const QString &value,
                        const QString &sqlValue);
    // First value of the column (case-sensitive), or null.
    TGroupingValue *FindByFieldName(const QString &name) const;
    // The conditions of every value (all) or of the inherited ones, joined by " and ".
    QString GetSQLCondition(bool all) const;
    // The texts of the same values, one per line.
    QString GetText(bool all) const;
    // Removes every value (all) or the own ones only.
    void ClearValues(bool all);
};

class TDateMeaning : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(double Value READ Value WRITE SetValue)
public:
    Q_INVOKABLE explicit TDateMeaning(QObject *parent = nullptr);

    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString &v) { m_fieldName = v; }
    TDateTime Value() const { return m_value; }
    void SetValue(TDateTime v) { m_value = v; }

private:
    QString m_fieldName;
    TDateTime m_value = 0;
};

class TDateValue : public TResultValue {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(kv::TDateMeaning *DateOne READ DateOne)
    Q_PROPERTY(kv::TDateMeaning *DateTwo READ DateTwo)
public:
    Q_INVOKABLE explicit TDateValue(TCollection *collection = nullptr);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString &v) { m_caption = v; }
    // The start column and the start of the period; the end column and its end.
    TDateMeaning *DateOne() const { return m_dateOne; }
    TDateMeaning *DateTwo() const { return m_dateTwo; }

private:
    QString m_caption;
    TDateMeaning *m_dateOne;
    TDateMeaning *m_dateTwo;
};

class TDateValues : public TTaskCollection {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TDateValues(QObject *owner = nullptr);
    TDateValue *GetItem(int index) const { return static_cast<TDateValue *>(Items(index)); }
    // Overwrites the first value of the same columns whose period encloses the new one, else appends.
    TDateValue *AddOrNarrow(const QString &caption, const QString &sqlValue, bool isPrior, const QString &fieldOne,
                            TDateTime dateOne, const QString &fieldTwo, TDateTime dateTwo);
    QString GetSQLCondition(bool all) const;
    void ClearValues(bool all);
};

// The chosen date range and period as texts (the values are date texts).
class TResultDate : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString FieldOne READ FieldOne WRITE SetFieldOne)
    Q_PROPERTY(QString ValueOne READ ValueOne WRITE SetValueOne)
    Q_PROPERTY(QString FieldTwo READ FieldTwo WRITE SetFieldTwo)
    Q_PROPERTY(QString ValueTwo READ ValueTwo WRITE SetValueTwo)
public:
    Q_INVOKABLE explicit TResultDate(QObject *parent = nullptr);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString &v) { m_caption = v; }
    QString FieldOne() const { return m_fieldOne; }
    void SetFieldOne(const QString &v) { m_fieldOne = v; }
    QString ValueOne() const { return m_valueOne; }
    void SetValueOne(const QString &v) { m_valueOne = v; }
    QString FieldTwo() const { return m_fieldTwo; }
    void SetFieldTwo(const QString &v) { m_fieldTwo = v; }
    QString ValueTwo() const { return m_valueTwo; }
    void SetValueTwo(const QString &v) { m_valueTwo = v; }

    void Assign(TPersistent *source) override;

private:
    QString m_caption, m_fieldOne, m_valueOne, m_fieldTwo, m_valueTwo;
};

class TStepParam : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(kv::AnalyticEnums::TStepAnalyticType Type READ Type WRITE SetType)
    Q_PROPERTY(kv::AnalyticStepSet::TStepAnalyticTypes Types READ Types WRITE SetTypes)
    Q_PROPERTY(int Count READ Count WRITE SetCount)
public:
    Q_INVOKABLE explicit TStepParam(QObject *parent = nullptr);

    TStepAnalyticType Type() const { return m_type; }
    void SetType(TStepAnalyticType v) { m_type = v; }
    // The steps offered.
    TStepAnalyticTypes Types() const { return m_types; }
    void SetTypes(TStepAnalyticTypes v) { m_types = v; }
    // Steps per period.
    int Count() const { return m_count; }
    void SetCount(int v) { m_count = v; }

    void Assign(TPersistent *source) override;

private:
    TStepAnalyticType m_type = satDay;
    TStepAnalyticTypes m_types;
    int m_count = 1;
};

class TAnalyticValues : public TTaskPersistent {
    Q_OBJECT
    Q_PROPERTY(kv::TStepParam *StepParam READ StepParam)
    Q_PROPERTY(int DateIndex READ DateIndex WRITE SetDateIndex)
    Q_PROPERTY(kv::TResultDate *DateParam READ DateParam)
    Q_PROPERTY(kv::TGroupingValues *Grouping READ Grouping)
    Q_PROPERTY(kv::TDateValues *Date READ Date)
public:
    Q_INVOKABLE explicit TAnalyticValues(QObject *parent = nullptr);

    TStepParam *StepParam() const { return m_stepParam; }
    // Position of the chosen date range among the enabled ones (FillDateFields); -1 none.
    int DateIndex() const { return m_dateIndex; }
    void SetDateIndex(int v) { m_dateIndex = v; }
    TResultDate *DateParam() const { return m_dateParam; }
    TGroupingValues *Grouping() const { return m_grouping; }
    TDateValues *Date() const { return m_date; }

    // Takes the step, date index and range of the source and adds its values as inherited ones; the values
    // already present stay.
    void CopyFrom(const TAnalyticValues *source);
    // The date condition and the grouping condition joined by " and " (each with the same all).
    QString GetSQLCondition(bool all) const;
    void ClearValues(bool all);

private:
    TStepParam *m_stepParam;
    int m_dateIndex = -1;
    TResultDate *m_dateParam;
    TGroupingValues *m_grouping;
    TDateValues *m_date;
};

// The number of steps per period of the analytic tool bars and dialogs: whole numbers with up/down buttons,
// from 1 to 1000 unless set otherwise.
class TStepCountEdit : public TControlT<QSpinBox> {
    Q_OBJECT
    KV_CONTROL_HEAD
    KV_P_Enabled KV_P_TabOrder KV_P_Visible
public:
    explicit TStepCountEdit(TComponent *owner = nullptr);
    KV_CONTROL_STORED_TESTS

    int Value() const { return value(); }
    void SetValue(int v) { setValue(v); }
    // Off: focusing the editor leaves its text unselected.
    bool AutoSelect() const { return m_autoSelect; }
    void SetAutoSelect(bool v) { m_autoSelect = v; }

    TNotifyEvent OnChange;

protected:
    void focusInEvent(QFocusEvent *event) override;

private:
    bool m_autoSelect = true;
};

// The exclusive end of a period whose last moment (seconds, minutes, hours: plus one second) or last day
// (other steps: plus one day) is date; the queries compare "< :D2" with it. A date-time variant.
QVariant NextPeriodBound(TDateTime date, TStepAnalyticType step);
// Date and time for the seconds, minutes and hours steps, date only for the others.
void SetDateEditKind(TDBDateTimeEditEh *edit, TStepAnalyticType step);
// Appends the names of the steps of the set in ascending order, each with its step as the item's object,
// then selects the item of current, or the first one.
void FillStepTypes(TComboBox *combo, TStepAnalyticTypes types, TStepAnalyticType current);
// The step carried by a combo item filled by FillStepTypes.
TStepAnalyticType ComboStepType(const TComboBox *combo, int index);
// Appends the caption of every enabled date range with the range as object; selects the first item.
void FillDateFields(TComboBox *combo, const TAnalyticDateFields *dateFields);
// The date range carried by a combo item filled by FillDateFields (null for no item).
TAnalyticDateField *ComboDateField(const TComboBox *combo, int index);
// Adds the items below parentId that can still be grouped by as children of parentNode (null: top level),
// with the item as the node's data; folders show image 19, fields 54. values must not be null.
void FillGroupingTree(TTreeView *tree, const TGroupingItems *items, const TAnalyticValues *values, int parentId,
                      TTreeNode *parentNode);
// The grouping item a node of such a tree holds (null for none).
TGroupingItem *NodeGroupingItem(const TTreeNode *node);
// The fields (not folders) not grouped by in the values yet.
int CountFreeGroupingFields(const TGroupingItems *items, const TAnalyticValues *values);
// The application's message box with the text, no caption and the error icon.
void ErrorBox(const QString &text);

} // namespace kv
