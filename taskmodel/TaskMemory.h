#pragma once
// The memory object of a task (object type 43): the task's variable. One value of a declared type for the
// life of the opened task; data sets and scripts bind it, file objects carry their data through it.
// Every assignment fires etBeforeAssign (which may cancel) and etAfterAssign and tells the runner.
#include "platform/core/HandlerSlots.h"
#include "taskmodel/TaskEvents.h"
#include "taskmodel/TaskInterfaces.h"

#include <QByteArray>
#include <QVariant>

class QIODevice;

namespace kv {

class TDbQuery;

class TTaskMemory;
// A memory's change handler, in a block made when it is set (THandlerSlot): those of a design surface get none.
using TTaskMemoryChange = std::function<void(TTaskMemory *sender)>;
struct TTaskMemoryHandlers {
#define KV_TASK_MEMORY_HANDLERS(X) X(TTaskMemoryChange, OnChange)
    KV_HANDLER_SLOTS(TTaskMemoryHandlers, KV_TASK_MEMORY_HANDLERS)
#undef KV_TASK_MEMORY_HANDLERS
};

class TTaskMemory : public TTaskComponent, public ITaskObject, public ITaskValue, public TTaskMemoryHandlers, public ITaskHandlers {
    Q_OBJECT
    Q_PROPERTY(kv::TaskEnums::TMemoryType VarType READ VarType WRITE SetVarType)
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
public:
    QStringList UnsetHandlers() const override
    {
        return UnsetOf({{"OnChange", bool(OnChange)}});
    }
    explicit TTaskMemory(TComponent *owner = nullptr, THost *host = nullptr);

    TMemoryType VarType() const { return m_type; }
    void SetVarType(TMemoryType v) { m_type = v; }
    TTaskEvents *Events() const { return MadeWhenAsked(m_events, this); }

    void SetOID(int oid) override;
    void SetSink(TTaskEventSink sink) { m_sink = std::move(sink); }
    // Set by the runner: called after every assignment that went through.
    // OnChange: TTaskMemoryHandlers

    // The scalar value (blob and clob memories keep their data apart, see Data()).
    QVariant GetValue() const { return m_value; }
    // Stores the value unchanged whatever the type; true when a handler cancelled the last event.
    bool SetValue(const QVariant &value);
    // Blob and clob: the whole stream becomes the data. Other types: its text becomes a string value.
    bool LoadFromStream(QIODevice &stream);
    // Writes the data (blob, clob) or the value as text into the stream; no events.
    void SaveToLocator(QIODevice &target) const;
    const QByteArray &Data() const { return m_data; }

    // Declares the bind in the query with the memory's type and value; false (after a task message)
    // when no type is declared.
    bool DeclareVariable(TDbQuery &query, const QString &name);
    // "Clear" empties the memory (Null, or no data); other words do nothing.
    void CallFunction(const QString &function, bool &cancel) override;

    QVariant ObjectValue() override { return m_value; }
    bool DeclareObjectValue(TDbQuery *query, const QString &name) override { return query && DeclareVariable(*query, name); }
    // A script's value: blob and clob memories take it whole as their data (a value of another type its text),
    // the others as it is.
    void TakeObjectValue(const QVariant &value) override;
    // Its variable's type; a blob or clob is not compared.
    TTaskValueKind ValueKind() const override;

private:
    bool Fire(TEventType kind) { return FireTaskEvent(this, m_events, kind, m_sink); }
    template <class Change>
    bool Assign(Change change);

    TMemoryType m_type = mmtNone;
    mutable TTaskEvents *m_events = nullptr;
    TTaskEventSink m_sink;
    QVariant m_value;
    QByteArray m_data;
};

} // namespace kv
