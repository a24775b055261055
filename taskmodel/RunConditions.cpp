/*
 * Evaluates trees of conditions, renders them as text, copies them and prunes a report tree with
 * their help. The tree is a flat list: FK_ID holds the ID of the enclosing group, 0 stands for the
 * top, and siblings combine in list order. Evaluation has the list's OnGetValue handler fetch an
 * item's value just before the item compares it with its meanings. FilterReportTree evaluates the
 * condition list of enabled source items, copies those that pass, then removes what has lost its
 * place.
 */
#include "taskmodel/RunConditions.h"

#include "taskmodel/ConditionText.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/Task.h"

#include "foundation/Values.h"
#include "platform/core/Published.h"

namespace kv {

// ---- meanings

TMeaningItem::TMeaningItem(TCollection *collection) : TCollectionItem(collection) {}

TMeaningItems::TMeaningItems(QObject *owner) : TCollection(TCollectionItemClass::Of<TMeaningItem>(), owner) {}

TMeaningItem *TMeaningItems::AddItem(const QString &value, const QString &name)
{
    auto *item = static_cast<TMeaningItem *>(Add());
    item->SetValue(value);
    item->SetName(name);
    return item;
}

// Stops at the first match, so a duplicate of the value further on stays; a value that is absent
// changes nothing.
void TMeaningItems::DeleteValue(const QString &value)
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->Value() == value) {
            Delete(i);
            return;
        }
}

// ---- conditions

TConditionItem::TConditionItem(TCollection *collection)
    : TCollectionItem(collection), m_meanings(new TMeaningItems(this))
{
}

QString TConditionItem::GetConditionText()
{
    // The text shows the Names of the meanings, while TRunConditionItem::Check compares their
    // Values.
    QStringList names;
    for (int i = 0; i < m_meanings->Count(); ++i)
        names << m_meanings->GetItem(i)->Name();
    return ConditionItemText(m_group, m_operation, m_condition, m_subject, names);
}

TRunConditionItem::TRunConditionItem(TCollection *collection) : TConditionItem(collection) {}

// Stores the subject in the item as a side effect, so a later call with another task, or with
// none, overwrites it.
QString TRunConditionItem::GetConditionText(const TTask *task)
{
    static const QString none = QStringLiteral("(None)");
    const TTaskCollectionObject *row = task ? task->Objects()->FindByID(m_objectId) : nullptr;
    if (!row)
        SetSubjectText(none + QStringLiteral(" -> ") + none);
    else if (ObjectTypeHas(row->TypeCode(), &TObjectTypeInfo::ConditionNamesMember))
        SetSubjectText(row->Caption() + QStringLiteral(" -> ") + (m_valueName.isEmpty() ? none : m_valueName));
    else
        SetSubjectText(row->Caption());
    // The qualified call matters: an unqualified one would reach the override, which calls this
    // method with a null task, and so recurse without end.
    return TConditionItem::GetConditionText();
}

bool TRunConditionItem::Check() const
{
    QStringList values;
    for (int i = 0; i < Meanings()->Count(); ++i)
        values << Meanings()->GetItem(i)->Value();
    // Several meanings turn a test for equality into one for membership: vctEqually with the
    // meanings 1 and 2 becomes vctContains against "1,2". Other kinds of condition pass unchanged,
    // and the stored ConditionType is not touched.
    int condition = ConditionType();
    if (Meanings()->Count() > 1) {
        if (condition == TaskEnums::vctEqually)
            condition = TaskEnums::vctContains;
        else if (condition == TaskEnums::vctNotEqually)
            condition = TaskEnums::vctNotContains;
    }
    return CheckValueCondition(m_value, condition, values.join(QLatin1Char(',')), QVariant(0));
}

// ---- lists

TRunConditionItems::TRunConditionItems(QObject *owner)
    : TCollection(TCollectionItemClass::Of<TRunConditionItem>(), owner)
{
}

// Starting from 0 makes the first ID 1, which keeps 0 free as the mark of the top level. Gaps are
// not filled: IDs 1 and 4 give 5. Once the item with the highest ID is deleted, its number is
// given out again.
int TRunConditionItems::GetNextID() const
{
    int maxId = 0;
    for (int i = 0; i < Count(); ++i)
        maxId = std::max(maxId, GetItem(i)->ID());
    return maxId + 1;
}

// The new item is a plain condition, not a group, with no object and no meanings; the caller fills
// in the rest. groupId is not checked against the list.
TRunConditionItem *TRunConditionItems::AddItem(int groupId, TOperationType operation)
{
    const int id = GetNextID();
    TRunConditionItem *item = Add();
    item->SetID(id);
    item->SetFK_ID(groupId);
    item->SetOperationType(operation);
    return item;
}

// Without a handler pass keeps the caller's value, and the item is then compared by whatever Value
// it already holds.
void TRunConditionItems::DoGetValue(TRunConditionItem *item, bool &pass)
{
    if (m_onGetValue)
        m_onGetValue(this, item, pass);
}

bool TRunConditionItems::Evaluate(int groupId) { return EvaluateLevel(groupId, 0); }

// Groups nest by FK_ID; the depth bound stops a group that names itself (or a cycle) from recursing forever.
bool TRunConditionItems::EvaluateLevel(int groupId, int depth)
{
    // Distinct groups can nest no deeper than the number of items, so a greater depth can only
    // come from a cycle.
    if (depth > Count())
        return false;
    bool result = false;
    bool first = true;
    for (int i = 0; i < Count(); ++i) {
        TRunConditionItem *item = GetItem(i);
        if (item->FK_ID() != groupId)
            continue;
        bool value;
        if (item->Group()) {
            value = EvaluateLevel(item->ID(), depth + 1);
        } else {
            bool pass = false;
            DoGetValue(item, pass);
            value = pass ? true : item->Check();
        }
        // AND binds tighter than OR: result holds the current run of ANDed items, and an OR closes
        // that run. "false or true and false" restarts the run with true at the OR and ends false;
        // "true or false and false" returns true at the OR. The operation of the first item is
        // ignored, and a later item with otNone is evaluated without changing the result.
        if (first) {
            result = value;
        } else if (item->OperationType() == otOr) {
            if (result)
                return true;
            result = value;
        } else if (item->OperationType() == otAnd) {
            // value is already computed here, so the handler is asked for the item even when the
            // run is already false.
            result = result && value;
        }
        first = false;
    }
    return result;
}

void TRunConditionItems::BuildText(QString &text, const QString &separator, int groupId, const TTask *task)
{
    BuildLevel(text, separator, groupId, 0, task);
}

void TRunConditionItems::BuildLevel(QString &text, const QString &separator, int groupId, int depth, const TTask *task)
{
    if (depth > Count())
        return;
    for (int i = 0; i < Count(); ++i) {
        TRunConditionItem *item = GetItem(i);
        if (item->FK_ID() != groupId)
            continue;
        if (item->OperationType() != otNone)
            text += separator;
        if (!item->Group()) {
            text += item->GetConditionText(task);
        } else {
            // Groups directly under the top level stay bare; with group 1 at the top and group 3
            // inside it, only the text of 3 gets parentheses.
            if (groupId != 0)
                text += QLatin1Char('(');
            BuildLevel(text, separator, item->ID(), depth + 1, task);
            if (groupId != 0)
                text += QLatin1Char(')');
        }
    }
}

TTaskRunning::TTaskRunning(QObject *parent) : TTaskPersistent(parent), m_runEnabled(new TRunConditionItems(this)) {}

// Source and target must be different lists, because target is cleared before anything is read. A
// null source leaves target empty. IDs are copied, not renumbered, so the FK_ID links still hold
// in the copy.
void CopyRunConditions(const TRunConditionItems *source, TRunConditionItems *target)
{
    if (!target)
        return;
    target->Clear();
    for (int i = 0; source && i < source->Count(); ++i) {
        const TRunConditionItem *from = source->GetItem(i);
        TRunConditionItem *to = target->Add();
        to->SetID(from->ID());
        to->SetFK_ID(from->FK_ID());
        to->SetGroup(from->Group());
        to->SetOperationType(from->OperationType());
        to->SetConditionType(from->ConditionType());
        to->SetObjectID(from->ObjectID());
        to->SetValueName(from->ValueName());
        for (int m = 0; m < from->Meanings()->Count(); ++m)
            to->Meanings()->AddItem(from->Meanings()->GetItem(m)->Value(), from->Meanings()->GetItem(m)->Name());
    }
}

// ---- report tree filter

namespace {

// Reads through the published property, so the tree functions work with any item class that
// publishes the name.
int ordOf(const QObject *item, const char *name) { return int(GetOrdProp(item, QString::fromLatin1(name))); }

TCollectionItem *firstWithFk(const TCollection *items, int fk)
{
    for (TCollectionItem *item : items->ItemList())
        if (ordOf(item, "FK_ID") == fk)
            return item;
    return nullptr;
}

// The first child of each level decides: a template below it, through first children only.
bool hasTemplateBelow(const TCollection *items, int folderId)
{
    // Follows one child per step; the bound ends the walk when folders refer to each other in a
    // circle.
    for (int steps = 0; steps <= items->Count(); ++steps) {
        const TCollectionItem *child = firstWithFk(items, folderId);
        if (!child)
            return false;
        if (ordOf(child, "Type") == rttTemplate)
            return true;
        folderId = ordOf(child, "ID");
    }
    return false;
}

} // namespace

// Target is not cleared, so rows already in it take part in the pruning and in the count.
int FilterReportTree(const TCollection *source, TCollection *target)
{
    if (!source || !target || source->Count() == 0)
        return 0;
    for (TCollectionItem *item : source->ItemList()) {
        bool pass = GetOrdProp(item, QStringLiteral("Enabled")) != 0;
        if (pass) {
            auto *condition = qobject_cast<TRunConditionItems *>(GetObjectProp(item, QStringLiteral("Condition")));
            // An empty list has to be tested apart: Evaluate answers false for a level without
            // items, which would hide reports that have no condition.
            pass = !condition || condition->Count() == 0 || condition->Evaluate(0);
        }
        if (!pass)
            continue;
        TCollectionItem *copy = target->Add();
        SetOrdProp(copy, QStringLiteral("ID"), ordOf(item, "ID"));
        SetOrdProp(copy, QStringLiteral("FK_ID"), ordOf(item, "FK_ID"));
        SetOrdProp(copy, QStringLiteral("Type"), ordOf(item, "Type"));
        SetStrProp(copy, QStringLiteral("Caption"), GetStrProp(item, QStringLiteral("Caption")));
    }

    // IDs are gathered first and deleted afterwards, so all the checks see the same unpruned copy.
    // If folder 1 was disabled, template 2 with FK_ID 1 finds no parent in target and is marked;
    // an item with FK_ID 0 needs no parent.
    QList<int> marked;
    for (const TCollectionItem *item : target->ItemList()) {
        const int type = ordOf(item, "Type");
        const int fk = ordOf(item, "FK_ID");
        if (type != rttFolder) {
            if (fk == 0)
                continue;
            bool parentFolder = false;
            for (const TCollectionItem *other : target->ItemList())
                if (ordOf(other, "Type") == rttFolder && ordOf(other, "ID") == fk) {
                    parentFolder = true;
                    break;
                }
            if (!parentFolder)
                marked << ordOf(item, "ID");
        } else if (!hasTemplateBelow(target, ordOf(item, "ID"))) {
            marked << ordOf(item, "ID");
        }
    }
    // Looks each ID up afresh, since a deletion shifts the indexes of the items behind it.
    for (int id : marked)
        for (int i = 0; i < target->Count(); ++i)
            if (ordOf(target->Items(i), "ID") == id) {
                target->Delete(i);
                break;
            }

    int templates = 0;
    for (const TCollectionItem *item : target->ItemList())
        if (ordOf(item, "Type") == rttTemplate)
            ++templates;
    return templates == 0 ? 0 : templates == 1 ? 2 : 1;
}

} // namespace kv
