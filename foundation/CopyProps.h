#pragma once
// Copying published properties between two objects of the same class, by name, into nested objects
// and appending copies of collection items.
#include <QObject>
#include <QString>

namespace kv {

// Names of the object's published properties, sorted by name and joined by ","; every kind but
// events, characters, class references, pointers and procedures.
QString GetPublishedPropNames(const QObject *object);

// Copies the named properties (comma text; empty = GetPublishedPropNames(source)) from source to
// target. Objects of different classes: the message "Нельзя копировать объект разных типов" and
// nothing copied (at any depth, for that pair only). Collections get copies of the source's items
// appended; string lists take the source's lines; other objects are copied property by property.
// Values go by name (enumerations and sets as names); a value the target cannot take raises
// EConvertError / EPropertyError. Without explicit names, read-only values and component names are
// left alone (a component name must stay unique among its owner's).
void CopyProperties(QObject *source, QObject *target, const QString &names = QString());

} // namespace kv
