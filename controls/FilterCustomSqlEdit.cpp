/*
 * Keeps a filter's SQL text together with its bind list: the list is created with the object, and
 * SetOID gives both, and every bind held, the same owner ID.
 */
#include "controls/FilterCustomSqlEdit.h"

namespace kv {

TFilterCustomSQLBinds::TFilterCustomSQLBinds(QObject *owner)
    : TTaskCollection(TCollectionItemClass::Of<TFilterCustomSQLBind>(), owner)
{
}

TFilterCustomSQLEdit::TFilterCustomSQLEdit(QObject *parent)
    : TTaskPersistent(parent), m_binds(new TFilterCustomSQLBinds(this))
{
}

void TFilterCustomSQLEdit::SetOID(int oid)
{
    TTaskPersistent::SetOID(oid);
    m_binds->SetOID(oid);
    for (int i = 0; i < m_binds->Count(); ++i)
        m_binds->GetItem(i)->SetOID(oid);
}

} // namespace kv
