#pragma once
// The change-of-properties object of a task (object type 50): a list of property changes of other
// objects. "Execute" fires its events around the apply closure of the runner, which alone reaches the
// live objects by ID.
#include "taskmodel/RunConditions.h"
#include "taskmodel/TaskEvents.h"
#include "taskmodel/TaskInterfaces.h"

namespace kv {

// Where the new value of one property change comes from.
class TPropMeanings : public TTaskPersistent {
    Q_OBJECT
    Q_PROPERTY(int ObjectID READ ObjectID WRITE SetObjectID)
    Q_PROPERTY(QString ObjectName READ ObjectName WRITE SetObjectName)
    Q_PROPERTY(kv::TaskEnums::TPropMeaningType MeaningType READ MeaningType WRITE SetMeaningType)
    Q_PROPERTY(kv::TaskEnums::TPropValueType ValueType READ ValueType WRITE SetValueType)
    Q_PROPERTY(kv::TMeaningItems *Values READ Values)
public:
    explicit TPropMeanings(QObject *parent = nullptr);

    int ObjectID() const { return m_objectId; }
    void SetObjectID(int v) { m_objectId = v; }
    QString ObjectName() const { return m_objectName; }
    void SetObjectName(const QString &v) { m_objectName = v; }
    TPropMeaningType MeaningType() const { return m_meaningType; }
    void SetMeaningType(TPropMeaningType v) { m_meaningType = v; }
    TPropValueType ValueType() const { return m_valueType; }
    void SetValueType(TPropValueType v) { m_valueType = v; }
    TMeaningItems *Values() const { return m_values; }

    Q_INVOKABLE bool IsObjectIDStored() const { return m_objectId != 0; }
    Q_INVOKABLE bool IsObjectNameStored() const { return !m_objectName.isEmpty(); }
    Q_INVOKABLE bool IsMeaningTypeStored() const { return m_meaningType != pmtConstant; }
    Q_INVOKABLE bool IsValueTypeStored() const { return m_valueType != pvtAssign; }

private:
    int m_objectId = 0;
    QString m_objectName;
    TPropMeaningType m_meaningType = pmtConstant;
    TPropValueType m_valueType = pvtAssign;
    TMeaningItems *m_values;
};

class TChangePropItem : public TTaskCollectionItem {
    Q_OBJECT
    Q_PROPERTY(int ObjectID READ ObjectID WRITE SetObjectID)
    Q_PROPERTY(QString PropName READ PropName WRITE SetPropName)
    Q_PROPERTY(kv::TPropMeanings *Meanings READ Meanings)
public:
    Q_INVOKABLE explicit TChangePropItem(TCollection *collection = nullptr);

    int ObjectID() const { return m_objectId; }
    void SetObjectID(int v) { m_objectId = v; }
    // The property path: names of nested object properties joined by " - ", outermost first.
    QString PropName() const { return m_propName; }
    void SetPropName(const QString &v) { m_propName = v; }
    TPropMeanings *Meanings() const { return m_meanings; }
    void SetOID(int oid) override;

private:
    int m_objectId = 0;
    QString m_propName;
    TPropMeanings *m_meanings;
};

class TChangePropItems : public TTaskCollection {
    Q_OBJECT
public:
    explicit TChangePropItems(QObject *owner = nullptr);
    TChangePropItem *GetItem(int index) const { return static_cast<TChangePropItem *>(Items(index)); }
    TChangePropItem *Add() { return static_cast<TChangePropItem *>(TCollection::Add()); }
};

class TTaskChangeProp : public TTaskComponent, public ITaskObject, public ITaskHandlers {
    Q_OBJECT
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
    Q_PROPERTY(kv::TChangePropItems *Items READ Items)
public:
    QStringList UnsetHandlers() const override
    {
        return UnsetOf({{"OnApply", bool(OnApply)}});
    }
    explicit TTaskChangeProp(TComponent *owner = nullptr, THost *host = nullptr);

    TTaskEvents *Events() const { return m_events; }
    TChangePropItems *Items() const { return m_items; }

    void SetOID(int oid) override;
    void SetSink(TTaskEventSink sink) { m_sink = std::move(sink); }
    // Set by the runner: applies the items in order; sets cancel and stops at the first error.
    std::function<void(TTaskChangeProp *sender, bool &cancel)> OnApply;

    // "Execute": etBeforeExecute (a cancel reaches the caller), the apply, and etAfterExecute unless
    // the apply failed.
    void CallFunction(const QString &function, bool &cancel) override;

private:
    bool Fire(TEventType kind) { return FireTaskEvent(this, m_events, kind, m_sink); }
    TTaskEvents *m_events;
    TChangePropItems *m_items;
    TTaskEventSink m_sink;
};

} // namespace kv
