#pragma once
// What a class says of itself through its meta-object: its own Q_CLASSINFO markers, its stored name, its place
// among other classes. Kept apart from the published-property lists so the class library's base (TPersistent)
// can name a class without knowing the property machinery built on top of it.
#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QString>

namespace kv {

// The class's own class info (not inherited), or an empty text.
QByteArray OwnClassInfo(const QMetaObject *mo, const char *name);
// Stored class name: the class's own "kv.ClassName" marker, else the C++ name without namespace.
QString ClassName(const QMetaObject *mo);
QString ClassName(const QObject *obj);
// Whether mo is cls or derives from it.
bool InheritsFrom(const QMetaObject *mo, const QMetaObject *cls);
// Whether the class is one of Qt's own (its properties are not published).
bool IsQtClass(const QMetaObject *mo);

} // namespace kv
