/*
 * Walks a flat list of items as a tree, each naming its parent by FK_ID, and calls other objects
 * through the sink. Walk goes through one level and keeps its IF / ELSE IF / ELSE state, while
 * RunChild carries out what a chosen condition leads to and may enter Walk again. Both share
 * m_stop, which ends the loops of all levels at once and is cleared at the start of each run.
 */
#include "taskmodel/TaskSwitch.h"

#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"

namespace kv {

TTaskSwitchItem::TTaskSwitchItem(TCollection *collection)
    : TTaskCollectionItem(collection), m_condition(new TRunConditionItems(this))
{
}


QString TTaskSwitchItem::GetText(const TTask *task) const
{
    static const QString none = QStringLiteral("(None)");
    if (m_type == sitGroup && m_operation == otNone)
        return QStringLiteral("(...)");
    if (m_type == sitCondition) {
        if (m_operation != otIf && m_operation != otElsIf)
            return QStringLiteral("ИНАЧЕ");
        QString text;
        m_condition->BuildText(text, QStringLiteral(" "), 0, task);
        return (m_operation == otIf ? QStringLiteral("ЕСЛИ") : QStringLiteral("ИНАЧЕ ЕСЛИ")) + u' ' + text;
    }
    if (m_objectId == 0)
        return QStringLiteral("[Объект отсутствует]");
    const TTaskCollectionObject *row = task ? task->Objects()->FindByID(m_objectId) : nullptr;
    if (!row)
        return none + QStringLiteral(" -> ") + none;
    return row->Caption() + QStringLiteral(" -> ") + (m_function.isEmpty() ? none : m_function);
}

TTaskSwitchItems::TTaskSwitchItems(QObject *owner) : TTaskCollection(TCollectionItemClass::Of<TTaskSwitchItem>(), owner) {}

TTaskSwitchItem *TTaskSwitchItems::Add(int fkId, TSwitchItemType type, TOperationType operation)
{
    // Gaps are not filled: IDs 1 and 3 give 4, an empty list gives 1. An ID of 0 is never handed
    // out, since FK_ID 0 marks the top level.
    int next = 0;
    for (int i = 0; i < Count(); ++i)
        next = std::max(next, GetItem(i)->ID());
    auto *item = static_cast<TTaskSwitchItem *>(TCollection::Add());
    item->SetID(next + 1);
    item->SetFK_ID(fkId);
    item->SetType(type);
    item->SetOperation(operation);
    return item;
}

TTaskSwitch::TTaskSwitch(TComponent *owner, THost *host)
    : TTaskComponent(owner, host), m_events(new TTaskEvents(this)), m_items(new TTaskSwitchItems(this))
{
}

void TTaskSwitch::SetOID(int oid)
{
    TTaskComponent::SetOID(oid);
    m_events->SetOID(oid);
    m_items->SetOID(oid);
}

// Reaches only the items present now; Add does not pass the source on, so set it once the items
// are in place.
void TTaskSwitch::SetOnGetValue(TConditionValueEvent fn)
{
    m_onGetValue = std::move(fn);
    for (int i = 0; i < m_items->Count(); ++i)
        m_items->GetItem(i)->Condition()->SetOnGetValue(m_onGetValue);
}

void TTaskSwitch::CallFunction(const QString &function, bool &cancel)
{
    if (function != QLatin1String("Execute"))
        return;
    if (Fire(etBeforeExecute)) {
        cancel = true;
        return;
    }
    m_stop = false;
    Walk(0, 0);
    Fire(etAfterExecute);
}

// A stored tree whose groups name each other would walk forever: no real tree is deeper than its items.
void TTaskSwitch::Walk(int parentId, int depth)
{
    if (depth > m_items->Count())
        return;
    // True once a condition of the current chain has held; local, so a nested level does not
    // disturb its parent's chain. With IF false, ELSE IF true, ELSE: the second runs and sets it,
    // the third is skipped.
    bool chain = false;
    for (int i = 0; i < m_items->Count() && !m_stop; ++i) {
        const TTaskSwitchItem *item = m_items->GetItem(i);
        if (item->FK_ID() != parentId)
            continue;
        if (item->Type() == sitGroup) {
            Walk(item->ID(), depth + 1);
        } else if (item->Type() == sitCondition) {
            const TOperationType op = item->Operation();
            // An IF starts a new chain whatever came before. An ELSE IF is not even evaluated once
            // an earlier branch has held.
            if (op == otIf || (op == otElsIf && !chain)) {
                chain = false;
                if (item->Condition()->Evaluate(0)) {
                    RunChild(item, depth);
                    chain = true;
                }
            } else if (op != otElsIf && !chain) {
                // Any operation other than IF and ELSE IF counts as ELSE here, otNone included.
                RunChild(item, depth);
            }
        }
    }
}

void TTaskSwitch::RunChild(const TTaskSwitchItem *item, int depth)
{
    // Only the first child in list order counts; further children of the same condition are
    // ignored.
    const TTaskSwitchItem *child = nullptr;
    for (int i = 0; i < m_items->Count() && !child; ++i)
        if (m_items->GetItem(i)->FK_ID() == item->ID())
            child = m_items->GetItem(i);
    if (!child)
        return;
    if (child->Type() == sitGroup) {
        Walk(child->ID(), depth + 1);
        return;
    }
    // Nothing is called, so m_stop stays unset and the walk goes on even under setOnlyFirst.
    if (child->ObjectID() == 0 || !m_sink)
        return;
    bool cancel = false;
    QString function = child->Function();
    m_sink(this, child->ObjectID(), cancel, function);
    if (cancel || m_executeType == setOnlyFirst)
        m_stop = true;
}

} // namespace kv
