#pragma once
// The table of task object types: value names, the class each type is built as, and the function words
// each type answers to.
#include "platform/core/ClassRegistry.h"
#include "taskmodel/TaskEnums.h"

#include <QString>
#include <QStringList>

namespace kv {

constexpr int ObjectTypeCount = 61;

// Value name of a type code ("obtDataSet"); empty for a code outside the enumeration.
QString ObjectTypeName(int type);

// Type code of a value name, compared without regard to case like the type information's look-up;
// -1 when the name is no value name.
int ObjectTypeByName(const QString &name);

// Class name of the live object of a type ("TTaskDataSet"); empty for obtNone, obtImageList and codes
// outside the enumeration.
QString ObjectTypeClassName(int type);

// The registered class of a type (ClassRegistry.h); null while the layer that builds it has not registered
// it (RegisterTaskModelClasses and the layers above) and for types without a class.
const TRegisteredClass *ObjectTypeClass(int type);

// Creates the live object of a type with its owner; EClassNotFound when the type has no registered class.
QObject *CreateTaskObject(int type, TComponent *owner);

// Function words of a type, in their fixed order; empty for types without functions.
QStringList ObjectFunctions(int type);

// Appends the function words of a type to the list; nothing is cleared first, a null list does nothing.
template <class TList>
void GetObjectFunctions(int type, TList *list)
{
    if (!list)
        return;
    for (const QString &word : ObjectFunctions(type))
        list->Add(word);
}

inline void GetObjectFunctions(int type, QStringList *list)
{
    if (list)
        list->append(ObjectFunctions(type));
}

// Value name of an event kind ("etAfterPost"); empty outside the enumeration.
QString EventTypeName(int type);
// Event kind of a value name (case-insensitive); -1 when unknown.
int EventTypeByName(const QString &name);

} // namespace kv
