#include "controls/TaskSqlEdit.h"

namespace kv {

TTaskSQLEditBinds::TTaskSQLEditBinds(QObject *owner)
    : TTaskCollection(TCollectionItemClass::Of<TTaskSQLEditBind>(), owner)
{
}

bool TTaskSQLEditBinds::Exists(const QString &upperName) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->Name().toUpper() == upperName)
            return true;
    return false;
}

void TTaskSQLEditBinds::CopyFrom(const TTaskSQLEditBinds *source)
{
    Clear();
    if (!source)
        return;
    for (int i = 0; i < source->Count(); ++i) {
        const TTaskSQLEditBind *from = source->GetItem(i);
        TTaskSQLEditBind *to = Add();
        to->SetName(from->Name());
        to->SetObjectID(from->ObjectID());
        to->SetObjectName(from->ObjectName());
    }
}

bool TTaskSQLEditBinds::HasUnbound() const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->ObjectID() == 0)
            return true;
    return false;
}

TTaskSQLEdit::TTaskSQLEdit(QObject *parent) : TTaskPersistent(parent), m_binds(new TTaskSQLEditBinds(this)) {}

void TTaskSQLEdit::SetOID(int oid)
{
    TTaskPersistent::SetOID(oid);
    // The list's own SetOID reaches only binds added later.
    m_binds->SetOID(oid);
    for (int i = 0; i < m_binds->Count(); ++i)
        m_binds->GetItem(i)->SetOID(oid);
}

} // namespace kv
