#pragma once
// Bases of every task object and of its records: each carries the owner object ID (OID) and hands it
// down through SetOID. The OID is never published: in the task text it is the row's ID.
#include "foundation/Host.h"
#include "platform/core/Collection.h"
#include "platform/core/Component.h"
#include "platform/core/Persistent.h"

namespace kv {

// A collection item that takes the OID of its collection when it is inserted.
class TTaskCollectionItem : public TCollectionItem {
    Q_OBJECT
public:
    explicit TTaskCollectionItem(TCollection *collection = nullptr);

    // Moving into a collection clears the OID first; the collection's Notify then sets it again.
    void SetCollection(TCollection *collection) override;
    virtual void SetOID(int oid) { m_oid = oid; }
    int OID() const { return m_oid; }

private:
    int m_oid = 0;
};

// A collection whose new items take its OID. Items already held are not touched by SetOID.
class TTaskCollection : public TCollection {
    Q_OBJECT
public:
    explicit TTaskCollection(TCollectionItemClass itemClass, QObject *owner = nullptr);

    virtual void SetOID(int oid) { m_oid = oid; }
    int OID() const { return m_oid; }

protected:
    void Notify(TCollectionItem *item, TCollectionNotification action) override;

private:
    int m_oid = 0;
};

// A holder's collection made when first asked for, with the holder's OID: the many objects of a design
// surface mostly hold none.
template <class C, class Holder>
C *MadeWhenAsked(C *&held, const Holder *holder)
{
    if (!held) {
        held = new C(const_cast<Holder *>(holder));
        held->SetOID(holder->OID());
    }
    return held;
}

// Base of the non-visual task objects.
// A run-time object of a task; it speaks to the user through the host it was made with (none
// given: its owner's).
class TTaskComponent : public TNonVisualComponent, public THostHolder {
    Q_OBJECT
public:
    explicit TTaskComponent(TComponent *owner = nullptr, THost *host = nullptr);

    virtual void SetOID(int oid) { m_oid = oid; }
    int OID() const { return m_oid; }
    THost *Host() const override { return m_host; }

private:
    int m_oid = 0;
    THost *m_host;
};

// Base of the option records of task objects.
class TTaskPersistent : public TPersistent {
    Q_OBJECT
public:
    explicit TTaskPersistent(QObject *parent = nullptr);

    virtual void SetOID(int oid) { m_oid = oid; }
    int OID() const { return m_oid; }

private:
    int m_oid = 0;
};

// The OID on a control: the control layers build TTaskControl as TTaskControlT<TWinControl>, so that the
// task model itself needs no widgets.
template <class TWinControlBase>
class TTaskControlT : public TWinControlBase {
public:
    using TWinControlBase::TWinControlBase;

    virtual void SetOID(int oid) { m_oid = oid; }
    int OID() const { return m_oid; }

private:
    int m_oid = 0;
};

} // namespace kv
