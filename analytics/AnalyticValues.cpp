/*
 * Keeps the conditions behind an analytic result as lists of grouping and date values with ready
 * SQL text, and fills the step, date and grouping controls. A value is either prior, meaning
 * inherited, or the run's own. CopyFrom takes over another object's values as prior ones,
 * ClearValues(false) removes just the own ones, and GetSQLCondition joins either the prior values
 * or the whole set with "and". The grouping helpers look into the same lists to leave out fields
 * that already have a value, so the values must be in place before a tree is filled.
 */
#include "analytics/AnalyticValues.h"

#include "controls/DataEdits.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QTimer>

namespace kv {

// A step not listed here gives an empty name, which FillStepTypes would show as a blank entry.
QString StepTypeName(TStepAnalyticType step)
{
    switch (step) {
    case satSec: return QStringLiteral("Секунда");
    case satMinute: return QStringLiteral("Минута");
    case satHour: return QStringLiteral("Час");
    case satDay: return QStringLiteral("Сутки");
    case satWeek: return QStringLiteral("Неделя");
    case satMonth: return QStringLiteral("Месяц");
    case satYear: return QStringLiteral("Год");
    }
    return QString();
}

// Governs both the width of NextPeriodBound and the format set by SetDateEditKind, so a new step
// shorter than a day has to be added here.
bool StepHasTime(TStepAnalyticType step) { return step == satSec || step == satMinute || step == satHour; }

namespace {

// Appends part with " and " in front unless the text is still empty.
void AppendCondition(QString &text, const QString &part)
{
    if (!text.isEmpty())
        text += QStringLiteral(" and ");
    text += part;
}

// The conditions of the values of a list (every one, or the inherited ones only).
QString ConditionOf(const TCollection *values, bool all)
{
    QString text;
    for (TCollectionItem *item : values->ItemList()) {
        auto *value = static_cast<TResultValue *>(item);
        // The parts are joined without brackets, so a value whose text contains an "or" has to
        // bring its own.
        if (all || value->IsPrior())
            AppendCondition(text, value->SQLValue());
    }
    return text;
}

// Removes every value (all) or the own ones.
void ClearValuesOf(TCollection *values, bool all)
{
    values->BeginUpdate();
    // Runs backwards because a deletion moves the later items down: after deleting item 1 of
    // three, the old item 2 sits at 1 and a forward loop would step over it.
    for (int i = values->Count() - 1; i >= 0; --i)
        if (all || !static_cast<TResultValue *>(values->Items(i))->IsPrior())
            values->Delete(i);
    values->EndUpdate();
}

} // namespace

TResultValue::TResultValue(TCollection *collection) : TTaskCollectionItem(collection) {}

TGroupingValue::TGroupingValue(TCollection *collection) : TResultValue(collection) {}

QString TGroupingValue::GetText() const
{
    // The field name stands in for a missing caption; caption "City" and value "Oslo" give "City:
    // Oslo".
    return (m_fieldCaption.isEmpty() ? m_fieldName : m_fieldCaption) + QStringLiteral(": ") + m_value;
}

TGroupingValues::TGroupingValues(QObject *owner) : TTaskCollection(TCollectionItemClass::Of<TGroupingValue>(), owner) {}

// Appends without looking for an earlier value of the same field. The value is the text for
// display, while sqlValue is what enters the condition.
TGroupingValue *TGroupingValues::Add(const QString &fieldName, const QString &fieldCaption, bool isPrior,
                                     const QString &value, const QString &sqlValue)
{
    auto *item = static_cast<TGroupingValue *>(TCollection::Add());
    item->SetFieldName(fieldName);
    item->SetFieldCaption(fieldCaption);
    item->SetIsPrior(isPrior);
    item->SetValue(value);
    item->SetSQLValue(sqlValue);
    return item;
}

// Compares names exactly, case included, and returns the first match. The tree and count helpers
// take null as "this field is still free".
TGroupingValue *TGroupingValues::FindByFieldName(const QString &name) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->FieldName() == name)
            return GetItem(i);
    return nullptr;
}

QString TGroupingValues::GetSQLCondition(bool all) const { return ConditionOf(this, all); }

// Puts one value on a line, with no line break at the end; with all false just the prior values
// are listed.
QString TGroupingValues::GetText(bool all) const
{
    QString text;
    for (int i = 0; i < Count(); ++i) {
        const TGroupingValue *value = GetItem(i);
        if (!all && !value->IsPrior())
            continue;
        if (!text.isEmpty())
            text += QLatin1Char('\n');
        text += value->GetText();
    }
    return text;
}

void TGroupingValues::ClearValues(bool all) { ClearValuesOf(this, all); }

TDateMeaning::TDateMeaning(QObject *parent) : TPersistent(parent) {}

// Both ends get this value as their parent, so they are freed together with it.
TDateValue::TDateValue(TCollection *collection)
    : TResultValue(collection), m_dateOne(new TDateMeaning(this)), m_dateTwo(new TDateMeaning(this))
{
}

TDateValues::TDateValues(QObject *owner) : TTaskCollection(TCollectionItemClass::Of<TDateValue>(), owner) {}

// Replaces the first value on the same two fields whose range contains the new one, or else adds a
// value. With 1 January to 1 February stored, 10 to 11 January overwrites it, while 20 January to
// 10 February reaches outside and becomes a second condition joined by "and". An equal range
// counts as contained, so repeating a call makes no duplicate.
TDateValue *TDateValues::AddOrNarrow(const QString &caption, const QString &sqlValue, bool isPrior,
                                     const QString &fieldOne, TDateTime dateOne, const QString &fieldTwo,
                                     TDateTime dateTwo)
{
    TDateValue *target = nullptr;
    for (int i = 0; i < Count() && !target; ++i) {
        TDateValue *v = GetItem(i);
        if (v->DateOne()->FieldName() == fieldOne && v->DateTwo()->FieldName() == fieldTwo &&
            v->DateOne()->Value() <= dateOne && v->DateTwo()->Value() >= dateTwo)
            target = v;
    }
    // Field names are set for a new value only, as a match already has the same ones.
    if (!target) {
        target = static_cast<TDateValue *>(TCollection::Add());
        target->DateOne()->SetFieldName(fieldOne);
        target->DateTwo()->SetFieldName(fieldTwo);
    }
    // The search above compares the dates and the condition uses the SQL text, so both are
    // replaced together.
    target->SetCaption(caption);
    target->SetSQLValue(sqlValue);
    target->DateOne()->SetValue(dateOne);
    target->DateTwo()->SetValue(dateTwo);
    target->SetIsPrior(isPrior);
    return target;
}

QString TDateValues::GetSQLCondition(bool all) const { return ConditionOf(this, all); }

void TDateValues::ClearValues(bool all) { ClearValuesOf(this, all); }

TResultDate::TResultDate(QObject *parent) : TPersistent(parent) {}

void TResultDate::Assign(TPersistent *source)
{
    // The cast yields null for a null source or another class, and the base class then deals with
    // it.
    auto *s = qobject_cast<TResultDate *>(source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    m_caption = s->m_caption;
    m_fieldOne = s->m_fieldOne;
    m_valueOne = s->m_valueOne;
    m_fieldTwo = s->m_fieldTwo;
    m_valueTwo = s->m_valueTwo;
}

TStepParam::TStepParam(QObject *parent) : TPersistent(parent) {}

void TStepParam::Assign(TPersistent *source)
{
    auto *s = qobject_cast<TStepParam *>(source);
    if (!s) {
        TPersistent::Assign(source);
        return;
    }
    m_type = s->m_type;
    m_types = s->m_types;
    m_count = s->m_count;
}

TAnalyticValues::TAnalyticValues(QObject *parent)
    : TTaskPersistent(parent), m_stepParam(new TStepParam(this)), m_dateParam(new TResultDate(this)),
      m_grouping(new TGroupingValues(this)), m_date(new TDateValues(this))
{
}

// Adds to what is already here: grouping values are appended, so a caller wanting a plain copy
// clears the lists first. A null source changes nothing.
void TAnalyticValues::CopyFrom(const TAnalyticValues *source)
{
    if (!source)
        return;
    m_stepParam->Assign(source->StepParam());
    m_dateIndex = source->DateIndex();
    m_dateParam->Assign(source->DateParam());
    for (int i = 0; i < source->Grouping()->Count(); ++i) {
        const TGroupingValue *v = source->Grouping()->GetItem(i);
        // Marked as prior whatever the source's flag says, so a later ClearValues(false) keeps it.
        m_grouping->Add(v->FieldName(), v->FieldCaption(), true, v->Value(), v->SQLValue());
    }
    for (int i = 0; i < source->Date()->Count(); ++i) {
        const TDateValue *v = source->Date()->GetItem(i);
        // Going through AddOrNarrow merges nested ranges on the way: a year followed by a month
        // within it leaves just the month.
        m_date->AddOrNarrow(v->Caption(), v->SQLValue(), true, v->DateOne()->FieldName(), v->DateOne()->Value(),
                            v->DateTwo()->FieldName(), v->DateTwo()->Value());
    }
}

QString TAnalyticValues::GetSQLCondition(bool all) const
{
    QString text = m_date->GetSQLCondition(all);
    const QString grouping = m_grouping->GetSQLCondition(all);
    // An empty grouping part is skipped, since appending it would leave a trailing "and" after the
    // dates.
    if (!grouping.isEmpty())
        AppendCondition(text, grouping);
    return text;
}

// Touches the two lists only; the step, the date index and the date parameter keep their values.
void TAnalyticValues::ClearValues(bool all)
{
    m_date->ClearValues(all);
    m_grouping->ClearValues(all);
}

// ---- helpers of the frames and dialogs ----

TStepCountEdit::TStepCountEdit(TComponent *owner) : TControlT<QSpinBox>(owner)
{
    SetTabStop(true);
    setRange(1, 1000);
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // OnChange is looked up when the signal fires, so it can be assigned after construction. Qt
    // also emits valueChanged when code changes the number, not just on user input.
    QObject::connect(this, &QSpinBox::valueChanged, this, [this] {
        if (OnChange)
            SafeCall([this] { OnChange(this); });
    });
}

void TStepCountEdit::focusInEvent(QFocusEvent *event)
{
    // The base handler goes first because it may select the text, which the lines below then undo.
    TControlT<QSpinBox>::focusInEvent(event);
    if (!m_autoSelect)
        lineEdit()->deselect();
}

// Gives the exclusive end of a period from its last second or last day, not from its start. An
// hour ending at 10:59:59 gives 11:00:00, and a month ending on 31 January gives 1 February. Dates
// count in days, so 1.0 / 86400.0 is one second.
QVariant NextPeriodBound(TDateTime date, TStepAnalyticType step)
{
    const TDateTime bound = StepHasTime(step) ? date + 1.0 / 86400.0 : date + 1.0;
    return QVariant(DateTimeToQDateTime(bound));
}

void SetDateEditKind(TDBDateTimeEditEh *edit, TStepAnalyticType step)
{
    if (!edit)
        return;
    edit->setDisplayFormat(StepHasTime(step) ? QStringLiteral("dd.MM.yyyy HH:mm:ss") : QStringLiteral("dd.MM.yyyy"));
}

// Appends the allowed steps without clearing the combo. The step is stored with its entry, so
// ComboStepType reads it back by index, not by caption.
void FillStepTypes(TComboBox *combo, TStepAnalyticTypes types, TStepAnalyticType current)
{
    int selected = -1;
    for (TStepAnalyticType step : StepSetMembers(types)) {
        const int index = combo->Items()->AddObjectInt(StepTypeName(step), qintptr(step));
        if (step == current)
            selected = index;
    }
    // A current step that is not among the allowed ones falls back to the first entry.
    if (combo->Items()->Count() > 0)
        combo->SetItemIndex(selected >= 0 ? selected : 0);
}

TStepAnalyticType ComboStepType(const TComboBox *combo, int index)
{
    // The index is used as given, so the caller must pass that of an existing entry.
    return TStepAnalyticType(combo->Items()->ObjectInt(index));
}

void FillDateFields(TComboBox *combo, const TAnalyticDateFields *dateFields)
{
    for (int i = 0; i < dateFields->Count(); ++i) {
        TAnalyticDateField *field = dateFields->GetItem(i);
        // Disabled fields are left out, so combo and collection positions can differ: with the
        // second of three fields disabled, entry 1 is field 2. ComboDateField therefore goes by
        // the stored pointer.
        if (field->Enabled())
            combo->Items()->AddObject(field->Caption(), field);
    }
    if (combo->Items()->Count() > 0)
        combo->SetItemIndex(0);
}

TAnalyticDateField *ComboDateField(const TComboBox *combo, int index)
{
    // Also covers -1, the index of a combo without a selection.
    if (index < 0 || index >= combo->Items()->Count())
        return nullptr;
    return static_cast<TAnalyticDateField *>(combo->Items()->Objects(index));
}

namespace {

// A chain of folders is never deeper than the number of items; a deeper walk met a cycle of
// FK_IDs in the definition and stops there.
bool HasFreeFieldBelow(const TGroupingItems *items, int parentId, const TAnalyticValues *values, int depth)
{
    // With three items the calls at depths 0 to 3 do their work, enough for three nested folders,
    // and depth 4 ends the walk.
    if (depth > items->Count())
        return false;
    bool result = false;
    for (int i = 0; i < items->Count(); ++i) {
        const TGroupingItem *item = items->GetItem(i);
        if (item->FK_ID() != parentId)
            continue;
        if (item->Folder()) {
            // Descends only while nothing has been found, as one free field below is enough.
            if (!result)
                result = HasFreeFieldBelow(items, item->ID(), values, depth + 1);
        } else if (!values || !values->Grouping()->FindByFieldName(item->FieldName())) {
            result = true;
        }
    }
    return result;
}

// Adds the children of one parent and then, through recursion, theirs. Here values must not be
// null, whereas HasFreeFieldBelow takes null as "no field is used".
void FillGroupingLevel(TTreeView *tree, const TGroupingItems *items, const TAnalyticValues *values, int parentId,
                       TTreeNode *parentNode, int depth)
{
    if (depth > items->Count())
        return;
    for (int i = 0; i < items->Count(); ++i) {
        TGroupingItem *item = items->GetItem(i);
        if (item->FK_ID() != parentId)
            continue;
        // A folder appears only if a free field lies somewhere below it, so the tree shows no
        // folder that leads nowhere.
        const bool add = item->Folder() ? HasFreeFieldBelow(items, item->ID(), values, depth + 1)
                                        : !values->Grouping()->FindByFieldName(item->FieldName());
        if (!add)
            continue;
        // The node carries the item's pointer, which NodeGroupingItem reads back, so the items
        // must outlive the tree's nodes.
        TTreeNode *node = tree->AddChild(parentNode, item->GetDisplayText(), item);
        const int image = item->Folder() ? 19 : 54;
        // Both indexes get the same image, so the icon does not change on selection.
        node->SetImageIndex(image);
        node->SetSelectedIndex(image);
        // Called for fields too, so items whose FK_ID names a field hang below that field.
        FillGroupingLevel(tree, items, values, item->ID(), node, depth + 1);
    }
}

} // namespace

bool TGroupingItems::HasFreeField(int parentId, const TAnalyticValues *values) const
{
    return HasFreeFieldBelow(this, parentId, values, 0);
}

// Adds below parentNode without emptying the tree; a caller that refills it has to clear the old
// nodes first.
void FillGroupingTree(TTreeView *tree, const TGroupingItems *items, const TAnalyticValues *values, int parentId,
                      TTreeNode *parentNode)
{
    FillGroupingLevel(tree, items, values, parentId, parentNode, 0);
}

TGroupingItem *NodeGroupingItem(const TTreeNode *node) { return node ? static_cast<TGroupingItem *>(node->Data()) : nullptr; }

// Goes through the flat list without following FK_ID, so a field counts wherever it hangs. Null
// values make each field count as free.
int CountFreeGroupingFields(const TGroupingItems *items, const TAnalyticValues *values)
{
    int n = 0;
    for (int i = 0; i < items->Count(); ++i) {
        const TGroupingItem *item = items->GetItem(i);
        if (!item->Folder() && !(values && values->Grouping()->FindByFieldName(item->FieldName())))
            ++n;
    }
    return n;
}

void ErrorBox(const QString &text) { Application()->MessageBox(text, QString(), MB_ICONERROR); }

} // namespace kv
