/*
 * Answers questions about a class from its meta-object alone: the name it is stored under, whether
 * it descends from another class, and whether it is one of Qt's. Stored names are worked out on
 * first request and then kept per thread, so asking for one takes no lock.
 */
#include "platform/core/ClassInfo.h"

#include <QHash>
#include <cstring>

namespace kv {

QByteArray OwnClassInfo(const QMetaObject *mo, const char *name)
{
    // Starting at the offset skips inherited entries; from 0, a subclass without its own marker
    // would take its base's stored name.
    for (int i = mo->classInfoOffset(); i < mo->classInfoCount(); ++i)
        if (qstrcmp(mo->classInfo(i).name(), name) == 0)
            return QByteArray(mo->classInfo(i).value());
    return QByteArray();
}

namespace {
QString WorkOutClassName(const QMetaObject *mo)
{
    const QByteArray stored = OwnClassInfo(mo, "kv.ClassName");
    if (!stored.isEmpty())
        return QString::fromLatin1(stored);
    const QByteArray name(mo->className());
    // "kv::TTask" has its last "::" at 2, so the text from 4 on, "TTask", remains.
    const int colon = name.lastIndexOf("::");
    return QString::fromLatin1(colon >= 0 ? name.mid(colon + 2) : name);
}
} // namespace

QString ClassName(const QMetaObject *mo)
{
    if (!mo)
        return QString();
    // asked for each object read or written (a design surface reads thousands): worked out once a class
    thread_local QHash<const QMetaObject *, QString> names;
    if (const auto it = names.constFind(mo); it != names.cend())
        return *it;
    return *names.insert(mo, WorkOutClassName(mo));
}

QString ClassName(const QObject *obj) { return obj ? ClassName(obj->metaObject()) : QString(); }

bool InheritsFrom(const QMetaObject *mo, const QMetaObject *cls)
{
    for (; mo; mo = mo->superClass())
        if (mo == cls)
            return true;
    return false;
}

bool IsQtClass(const QMetaObject *mo)
{
    const char *name = mo->className();
    // Tested first, so the program's own classes are ruled out before the look at the leading
    // letters.
    if (qstrncmp(name, "kv::", 4) == 0)
        return false;
    // Qt's own classes: QObject, QWidget, QLineEdit, QtCharts::..., Qt...
    return name[0] == 'Q' && !strstr(name, "::") ? true : qstrncmp(name, "Qt", 2) == 0;
}

} // namespace kv
