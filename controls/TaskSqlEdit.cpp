/*
 * Keeps an SQL text's bind list: name lookup, copying and the unbound test go to the shared bind
 * helpers, while the edit hands its object ID down.
 */
#include "controls/TaskSqlEdit.h"

namespace kv {

TTaskSQLEditBinds::TTaskSQLEditBinds(QObject *owner)
    : TTaskCollection(TCollectionItemClass::Of<TTaskSQLEditBind>(), owner)
{
}

bool TTaskSQLEditBinds::Exists(const QString &upperName) const { return BindNameExists(this, upperName); }

void TTaskSQLEditBinds::CopyFrom(const TTaskSQLEditBinds *source) { CopyBinds(this, source); }

bool TTaskSQLEditBinds::HasUnbound() const { return HasUnboundBind(this); }

TTaskSQLEdit::TTaskSQLEdit(QObject *parent) : TTaskPersistent(parent), m_binds(new TTaskSQLEditBinds(this)) {}

void TTaskSQLEdit::SetOID(int oid)
{
    TTaskPersistent::SetOID(oid);
    // The list's own SetOID reaches only binds added later.
    m_binds->SetOID(oid);
    // Binds already in the list when the ID arrives get it here.
    for (int i = 0; i < m_binds->Count(); ++i)
        m_binds->GetItem(i)->SetOID(oid);
}

} // namespace kv
