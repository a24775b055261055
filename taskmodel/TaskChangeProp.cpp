/*
 * Hands its object ID to its events and items, then runs "Execute" as before event, apply closure,
 * after event. Other function names are ignored without touching the cancel flag.
 */
#include "taskmodel/TaskChangeProp.h"

namespace kv {

TPropMeanings::TPropMeanings(QObject *parent) : TTaskPersistent(parent), m_values(new TMeaningItems(this)) {}

TChangePropItem::TChangePropItem(TCollection *collection)
    : TTaskCollectionItem(collection), m_meanings(new TPropMeanings(this))
{
}

void TChangePropItem::SetOID(int oid)
{
    TTaskCollectionItem::SetOID(oid);
    m_meanings->SetOID(oid);
}

TChangePropItems::TChangePropItems(QObject *owner) : TTaskCollection(TCollectionItemClass::Of<TChangePropItem>(), owner) {}

TTaskChangeProp::TTaskChangeProp(TComponent *owner, THost *host)
    : TTaskComponent(owner, host), m_events(new TTaskEvents(this)), m_items(new TChangePropItems(this))
{
}

void TTaskChangeProp::SetOID(int oid)
{
    TTaskComponent::SetOID(oid);
    m_events->SetOID(oid);
    m_items->SetOID(oid);
}

void TTaskChangeProp::CallFunction(const QString &function, bool &cancel)
{
    if (function != QLatin1String("Execute"))
        return;
    if (Fire(etBeforeExecute)) {
        cancel = true;
        return;
    }
    // A failed apply stays in this local flag: it suppresses the after event but is not passed on
    // as the caller's cancel. With no closure set, the after event still fires.
    bool failed = false;
    if (OnApply)
        OnApply(this, failed);
    if (!failed)
        Fire(etAfterExecute);
}

} // namespace kv
