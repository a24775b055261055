#pragma once
// The object factory: turns a row of a task into the live object of its type. The task model
// knows the construction legend of every type; what only the class knows (its ID method, its
// event sink, placing a control on its parent, steps after the properties are read) the layer
// that builds the class registers here with the class itself.
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/TaskEvents.h"

#include <functional>

namespace kv {

class TTask;
class TTaskCollectionObject;
class THost;

// What the factory asks of the class of one type. Unset members are steps the class lacks.
struct TTaskClassProtocol {
    // Stores the object ID (and passes it on to the owned records).
    std::function<void(QObject *object, int oid)> SetOID;
    // Stores the event sink.
    std::function<void(QObject *object, const TTaskEventSink &sink)> SetSink;
    // A control: names it and places it on the parent (alignment none); unset: named only.
    std::function<void(QObject *object, const QString &name, TComponent *parent)> Place;
    // Before the properties are read (the row's caption of a tab page).
    std::function<void(QObject *object, const TTaskCollectionObject &row)> BeforeRead;
    // After the properties are read: images, check boxes, inner controls.
    std::function<void(QObject *object, const TTaskCollectionObject &row, TComponent *parent, TTask *task)> AfterRead;
    // Whether the object may be made under that parent (unset: any); a tool separator only under a tool bar.
    std::function<bool(TComponent *parent)> AcceptsParent;
    // The properties written into the row's text (";"-separated; empty: every stored one; "????" names
    // none, so nothing is written).
    QString Properties;
};

// Registers the protocol of a type (replacing the previous one).
void RegisterTaskClassProtocol(int type, TTaskClassProtocol protocol);
const TTaskClassProtocol *TaskClassProtocol(int type);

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

// The row text of a live object: its class's property list (TTaskClassProtocol::Properties).
QString TaskObjectToText(QObject *object, int type);

// "Ошибка преобразования к <class> [ID = n]" of a row: the class is the part of the row's class
// name before its first "_".
QString ObjectTypeErrorText(const TTaskCollectionObject *row);
// That text in the error box of the host (none given: the host of the row's task).
void ShowObjectTypeError(const TTaskCollectionObject *row, THost *host = nullptr);

// Registers the protocol of a class of the task model with a named object: ID and sink through
// the class's own SetOID and SetSink.
template <class T> TTaskClassProtocol NamedObjectProtocol()
{
    TTaskClassProtocol p;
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

} // namespace kv
