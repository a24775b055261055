/*
 * Searches and copies bind lists through the base collection type, casting each item on the way,
 * so lists of different bind classes share one set of helpers. The searches treat a null list as
 * an empty one.
 */
#include "taskmodel/BindLists.h"

namespace kv {

namespace {

TBaseBindItem *BindAt(const TCollection *binds, int index) { return qobject_cast<TBaseBindItem *>(binds->Items(index)); }

} // namespace

bool BindNameExists(const TCollection *binds, const QString &upperName)
{
    for (int i = 0; binds && i < binds->Count(); ++i)
        if (TBaseBindItem *b = BindAt(binds, i); b && b->Name().toUpper() == upperName)
            return true;
    return false;
}

void CopyBinds(TCollection *target, const TCollection *source)
{
    // The target is emptied before the source is read, so the two must be different lists: copying
    // a list onto itself would leave it empty.
    target->Clear();
    for (int i = 0; source && i < source->Count(); ++i) {
        const TBaseBindItem *from = BindAt(source, i);
        auto *to = qobject_cast<TBaseBindItem *>(target->Add());
        if (!from || !to)
            continue;
        to->SetName(from->Name());
        to->SetObjectID(from->ObjectID());
        to->SetObjectName(from->ObjectName());
    }
}

bool HasUnboundBind(const TCollection *binds) { return FindBindByObjectID(binds, 0) != nullptr; }

TBaseBindItem *FindBindByObjectID(const TCollection *binds, int objectId)
{
    for (int i = 0; binds && i < binds->Count(); ++i)
        if (TBaseBindItem *b = BindAt(binds, i); b && b->ObjectID() == objectId)
            return b;
    return nullptr;
}

} // namespace kv
