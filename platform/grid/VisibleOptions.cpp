/*
 * Creates the nested records with their owner as parent and passes an object ID down, so one
 * SetOID on the top record also reaches the progress, gradient and Gantt records.
 */
#include "platform/grid/VisibleOptions.h"

namespace kv {

TProgressOptionsEh::TProgressOptionsEh(QObject *parent)
    : TVisibleRecordEh(parent), m_gradient(new TProgressGradientColor(this))
{
}

void TProgressOptionsEh::SetOID(int oid)
{
    TVisibleRecordEh::SetOID(oid);
    m_gradient->SetOID(oid);
}

TVisibleOptionsEh::TVisibleOptionsEh(QObject *parent)
    : TVisibleRecordEh(parent), m_progress(new TProgressOptionsEh(this)), m_gantt(new TGanttOptionsEh(this))
{
}

void TVisibleOptionsEh::SetOID(int oid)
{
    TVisibleRecordEh::SetOID(oid);
    m_progress->SetOID(oid);
    m_gantt->SetOID(oid);
}

} // namespace kv
