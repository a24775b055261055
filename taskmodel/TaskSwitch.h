#pragma once
// The switch object of a task (object type 46): a tree of groups, conditions and called objects whose
// conditions form IF / ELSE IF / ELSE chains per level. "Execute" walks it and calls other objects'
// functions through the runner's sink, stopping after the first call unless told to go on.
#include "taskmodel/RunConditions.h"
#include "taskmodel/TaskEvents.h"
#include "taskmodel/TaskInterfaces.h"

namespace kv {

class TTaskSwitchItem : public TTaskCollectionItem {
    Q_OBJECT
    Q_PROPERTY(int ID READ ID WRITE SetID)
    Q_PROPERTY(int FK_ID READ FK_ID WRITE SetFK_ID)
    Q_PROPERTY(kv::TaskEnums::TSwitchItemType Type READ Type WRITE SetType)
    Q_PROPERTY(kv::TaskEnums::TOperationType Operation READ Operation WRITE SetOperation)
    Q_PROPERTY(kv::TRunConditionItems *Condition READ Condition)
    Q_PROPERTY(int ObjectID READ ObjectID WRITE SetObjectID)
    Q_PROPERTY(QString Function READ Function WRITE SetFunction)
public:
    Q_INVOKABLE explicit TTaskSwitchItem(TCollection *collection = nullptr);

    int ID() const { return m_id; }
    void SetID(int v) { m_id = v; }
    int FK_ID() const { return m_fkId; }
    void SetFK_ID(int v) { m_fkId = v; }
    TSwitchItemType Type() const { return m_type; }
    void SetType(TSwitchItemType v) { m_type = v; }
    TOperationType Operation() const { return m_operation; }
    void SetOperation(TOperationType v) { m_operation = v; }
    TRunConditionItems *Condition() const { return m_condition; }
    int ObjectID() const { return m_objectId; }
    void SetObjectID(int v) { m_objectId = v; }
    QString Function() const { return m_function; }
    void SetFunction(const QString &v) { m_function = v; }

    Q_INVOKABLE bool IsFK_IDStored() const { return m_fkId != 0; }
    Q_INVOKABLE bool IsTypeStored() const { return m_type != sitGroup; }
    Q_INVOKABLE bool IsOperationStored() const { return m_operation != otNone; }
    Q_INVOKABLE bool IsObjectIDStored() const { return m_objectId != 0; }
    Q_INVOKABLE bool IsFunctionStored() const { return !m_function.isEmpty(); }

    // The item as the designer shows it, with called objects looked up in the given task (none: every
    // object is missing).
    QString GetText(const TTask *task) const;

private:
    int m_id = 0, m_fkId = 0, m_objectId = 0;
    TSwitchItemType m_type = sitGroup;
    TOperationType m_operation = otNone;
    TRunConditionItems *m_condition;
    QString m_function;
};

class TTaskSwitchItems : public TTaskCollection {
    Q_OBJECT
public:
    explicit TTaskSwitchItems(QObject *owner = nullptr);
    TTaskSwitchItem *GetItem(int index) const { return static_cast<TTaskSwitchItem *>(Items(index)); }
    // A new item with the next free ID (the largest plus 1).
    TTaskSwitchItem *Add(int fkId, TSwitchItemType type, TOperationType operation);
};

class TTaskSwitch : public TTaskComponent, public ITaskObject, public ITaskHandlers {
    Q_OBJECT
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
    Q_PROPERTY(kv::TTaskSwitchItems *Items READ Items)
    Q_PROPERTY(kv::TaskEnums::TSwitchExecuteType ExecuteType READ ExecuteType WRITE SetExecuteType)
public:
    QStringList UnsetHandlers() const override
    {
        return UnsetOf({{"OnGetValue", bool(m_onGetValue)}});
    }
    explicit TTaskSwitch(TComponent *owner = nullptr, THost *host = nullptr);

    TTaskEvents *Events() const { return m_events; }
    TTaskSwitchItems *Items() const { return m_items; }
    TSwitchExecuteType ExecuteType() const { return m_executeType; }
    void SetExecuteType(TSwitchExecuteType v) { m_executeType = v; }
    Q_INVOKABLE bool IsExecuteTypeStored() const { return m_executeType != setOnlyFirst; }

    void SetOID(int oid) override;
    void SetSink(TTaskEventSink sink) { m_sink = std::move(sink); }
    // The runner's value source for the conditions; handed to every item's condition list.
    void SetOnGetValue(TConditionValueEvent fn);

    // "Execute" walks the tree between etBeforeExecute (which may cancel) and etAfterExecute.
    void CallFunction(const QString &function, bool &cancel) override;

private:
    bool Fire(TEventType kind) { return FireTaskEvent(this, m_events, kind, m_sink); }
    void Walk(int parentId, int depth);
    void RunChild(const TTaskSwitchItem *item, int depth);

    TTaskEvents *m_events;
    TTaskSwitchItems *m_items;
    TSwitchExecuteType m_executeType = setOnlyFirst;
    TTaskEventSink m_sink;
    TConditionValueEvent m_onGetValue;
    bool m_stop = false;
};

} // namespace kv
