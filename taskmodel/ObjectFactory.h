#pragma once
// The object factory: turns a row of a task into the live object of its type, as the type's descriptor
// (ObjectTypes.h) says: how the type is made, and what only the class knows (its ID method, its event
// sink, placing a control on its parent, steps after the properties are read), which the layer that
// builds the class registered with the class itself.
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/TaskEvents.h"

#include <functional>

namespace kv {

class TTask;
class TTaskCollectionObject;
class THost;

// The stand-in for a type whose class is not registered yet: (type, owner, parent, name). The
// control layer registers a maker that shows the class it stands for; the factory reads the row's
// properties into it (geometry and the like) and marks it (IsTaskPlaceholder).
using TTaskPlaceholderMaker = std::function<QObject *(int type, TComponent *owner, TComponent *parent,
                                                       const QString &name)>;
void SetTaskPlaceholderMaker(TTaskPlaceholderMaker maker);
bool IsTaskPlaceholder(const QObject *object);

// The live object of a row: owner first, then name, placement, ID and sink, then the row's
// properties, then the class's steps after reading. Null for obtNone, obtImageList, a separator
// whose parent takes none, and codes outside the enumeration; a type without a registered class
// gives the placeholder (null when none is registered). With a null owner the caller frees it.
QObject *CreateTaskObject(TComponent *owner, TComponent *parent, const TTaskCollectionObject *row,
                          const TTaskEventSink &sink, TTask *task);

// The row text of a live object: its type's stored property list (TObjectClassHooks::Properties).
QString TaskObjectToText(QObject *object, int type);

// "Ошибка преобразования к <class> [ID = n]" of a row: the class is the part of the row's class
// name before its first "_".
QString ObjectTypeErrorText(const TTaskCollectionObject *row);
// That text in the error box of the host (none given: the host of the row's task).
void ShowObjectTypeError(const TTaskCollectionObject *row, THost *host = nullptr);

// The class part of a class of the task model with a named object: ID and sink through the class's own
// SetOID and SetSink.
template <class T> TObjectClassHooks NamedObjectHooks()
{
    TObjectClassHooks p;
    p.SetOID = [](QObject *o, int oid) {
        if (auto *t = qobject_cast<T *>(o))
            t->SetOID(oid);
    };
    if constexpr (requires(T *t, TTaskEventSink s) { t->SetSink(s); })
        p.SetSink = [](QObject *o, const TTaskEventSink &sink) {
            if (auto *t = qobject_cast<T *>(o))
                t->SetSink(sink);
        };
    return p;
}

// The same with the type's one stored property list (";"-separated).
template <class T> TObjectClassHooks NamedObjectHooks(const char *properties)
{
    TObjectClassHooks p = NamedObjectHooks<T>();
    p.Properties = QString::fromLatin1(properties);
    return p;
}

} // namespace kv
