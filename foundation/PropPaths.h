#pragma once
// Checking, reading, finding, setting and listing published properties by name or by a path of
// names ("Font - Color"), as the designer, the inspector and the task runner reach them.
#include "platform/core/Published.h"
#include "platform/core/Strings.h"

#include <QObject>
#include <QString>

namespace kv {

// True when the object's class publishes the property; otherwise the message
// "У объекта %s отсутствуют проперть <%s>" (title "ВНИМАНИЕ!") and false.
bool CheckPublishedProp(const QObject *object, const QString &name);
// The held object, -1, or an empty text when the check fails.
QObject *GetObjectPropChecked(const QObject *object, const QString &name);
qint64 GetOrdPropChecked(const QObject *object, const QString &name);
QString GetStrPropChecked(const QObject *object, const QString &name);

// Follows a path of names separated by " - " (or commas). Returns the description of the last
// name with its instance and name; at the first missing name, one message and the description of
// the previous name (invalid for the first), the out values untouched. When the last property is
// an object property, the instance is the object it holds. A null object in the middle of the path
// stops there without a message.
TPropInfo FindPropPath(QObject *component, const QString &path, QObject **instance, QString *name);

// Sets a property from text by its kind: integers in decimal (colours also by name, "clRed"),
// Booleans true for a non-zero integer, other enumerations by ordinal, floats with "," or ".",
// strings as they are; other kinds untouched. Always true; bad texts raise EConvertError.
bool SetPropFromText(const TPropInfo &prop, QObject *instance, const QString &name, const QString &text);

// Adds the paths of the object's published properties, sorted by name per level; object
// properties are expanded ("Font - Color") instead of listed. filter: names to take at this level
// (absent = all); prefix: the path so far.
void ListPropertyPaths(const QObject *object, TStrings *list, const TStrings *filter = nullptr,
                       const QString &prefix = QString());

} // namespace kv
