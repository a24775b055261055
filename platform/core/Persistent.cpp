/*
 * Copying goes through two virtual calls: Assign hands the work to the source's AssignTo, and the
 * base AssignTo ends it with an error.
 */
#include "platform/core/Persistent.h"

#include "platform/core/Exceptions.h"
#include "platform/core/ClassInfo.h"

namespace kv {

TPersistent::TPersistent(QObject *parent) : QObject(parent) {}
TPersistent::~TPersistent() = default;

void TPersistent::Assign(TPersistent *source)
{
    if (source) {
        source->AssignTo(this);
        return;
    }
    // No source: the object becomes its own destination, which AssignTo reports as "nil".
    AssignTo(this);
}

void TPersistent::AssignTo(TPersistent *dest)
{
    const QString from = dest == this ? QStringLiteral("nil") : ClassName();
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2").arg(from, dest->ClassName()));
}

QString TPersistent::ClassName() const { return kv::ClassName(this); }

QObject *TPersistent::GetOwner() const { return nullptr; }

} // namespace kv
