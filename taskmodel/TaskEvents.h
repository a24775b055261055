#pragma once
// Events of task objects: an item says "when event E of this object happens, run function F on object B".
// Objects fire their events through FireTaskEvent into the runner's event sink, which may cancel.
#include "taskmodel/TaskBases.h"
#include "taskmodel/TaskEnums.h"

#include <functional>

namespace kv {

// The runner's command function: (sender, target object ID, cancel flag, function word).
using TTaskEventSink = std::function<void(QObject *sender, int objectId, bool &cancel, QString &function)>;

class TTaskEvent : public TTaskCollectionItem {
    Q_OBJECT
    Q_PROPERTY(kv::TaskEnums::TEventType Type READ Type WRITE SetType)
    Q_PROPERTY(int ObjectID READ ObjectID WRITE SetObjectID)
    Q_PROPERTY(QString Function READ Function WRITE SetFunction)
public:
    Q_INVOKABLE explicit TTaskEvent(TCollection *collection = nullptr);

    TEventType Type() const { return m_type; }
    void SetType(TEventType v) { m_type = v; }
    int ObjectID() const { return m_objectId; }
    void SetObjectID(int v) { m_objectId = v; }
    QString Function() const { return m_function; }
    void SetFunction(const QString &v) { m_function = v; }

private:
    TEventType m_type = etNone;
    int m_objectId = 0;
    QString m_function;
};

class TTaskEvents : public TTaskCollection {
    Q_OBJECT
public:
    // owner: the object or record the list belongs to.
    explicit TTaskEvents(QObject *owner = nullptr);
    TTaskEvent *GetItem(int index) const { return static_cast<TTaskEvent *>(Items(index)); }
    TTaskEvent *Add() { return static_cast<TTaskEvent *>(TCollection::Add()); }
    QObject *Owner() const { return parent(); }
};

// Hands every item of that kind with a target, in list order, to the sink; true as soon as one cancels.
// False for a null list or an unset sink. Exceptions of the sink pass through.
bool FireTaskEvent(QObject *sender, const TTaskEvents *events, TEventType kind, const TTaskEventSink &sink);

} // namespace kv
