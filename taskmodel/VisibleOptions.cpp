/*
 * Creates nested option objects as children of the object that holds them, and passes an OID set
 * on the outer object down the tree so that its parts agree.
 */
#include "taskmodel/VisibleOptions.h"

namespace kv {

TProgressOptionsEh::TProgressOptionsEh(QObject *parent)
    : TTaskPersistent(parent), m_gradient(new TProgressGradientColor(this))
{
}

void TProgressOptionsEh::SetOID(int oid)
{
    TTaskPersistent::SetOID(oid);
    m_gradient->SetOID(oid);
}

TVisibleOptionsEh::TVisibleOptionsEh(QObject *parent)
    : TTaskPersistent(parent), m_progress(new TProgressOptionsEh(this)), m_gantt(new TGanttOptionsEh(this))
{
}

void TVisibleOptionsEh::SetOID(int oid)
{
    TTaskPersistent::SetOID(oid);
    m_progress->SetOID(oid);
    m_gantt->SetOID(oid);
}

} // namespace kv
