#pragma once
// What every bind list of the task model answers alike (SQL edits, custom filter SQL): its items are
// TBaseBindItem descendants.
#include "taskmodel/Fields.h"

namespace kv {

// Whether some bind's Name, upper-cased, equals upperName exactly (callers pass it upper-cased).
bool BindNameExists(const TCollection *binds, const QString &upperName);
// Clears target, then appends one bind per bind of source, in order, with its Name, ObjectID and ObjectName.
void CopyBinds(TCollection *target, const TCollection *source);
// Whether some bind has no object (ObjectID 0).
bool HasUnboundBind(const TCollection *binds);
// The first bind naming the object, or null (0 finds the first unbound one).
TBaseBindItem *FindBindByObjectID(const TCollection *binds, int objectId);

} // namespace kv
