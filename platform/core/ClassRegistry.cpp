/*
 * Keeps one process-wide table of classes, found by case-folded stored name, and makes objects
 * from it. Registration fills an entry with the meta-object and maker; the palette place can be
 * set only after that, since it is written into the existing entry. Look-ups and changes of the
 * table run under one mutex, while makers run outside it.
 */
#include "platform/core/ClassRegistry.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <memory>
#include <vector>

namespace kv {

namespace {

struct TRegistry {
    QMutex lock;
    // Entries are never removed, so pointers handed out stay valid.
    std::vector<std::unique_ptr<TRegisteredClass>> classes;
    // By case-folded name: a task's build looks up a class for each of its objects.
    QHash<QString, TRegisteredClass *> byName;

    TRegisteredClass *find(const QString &name) const { return byName.value(name.toCaseFolded()); }
};

TRegistry &registry()
{
    static TRegistry r;
    return r;
}

} // namespace

void RegisterClass(const QMetaObject *mo, TClassMaker maker)
{
    if (!mo || !maker)
        throw EClassNotFound(QStringLiteral("Cannot register a class without its meta-object and maker"));
    const QString name = ClassName(mo);
    TRegistry &r = registry();
    QMutexLocker guard(&r.lock);
    // Searched through the registry itself, not FindClass: the lock is already held and the mutex
    // is not recursive, so FindClass would deadlock here. Names differing only in case count as
    // the same name.
    if (TRegisteredClass *known = r.find(name)) {
        // The first registration stands: a repeat keeps the old maker and the palette place
        // already set.
        if (known->MetaObject == mo)
            return;
        throw EClassNotFound(QStringLiteral("A class named %1 is already registered (%2)")
                                 .arg(name, QString::fromLatin1(known->MetaObject->className())));
    }
    auto entry = std::make_unique<TRegisteredClass>();
    entry->Name = name;
    entry->MetaObject = mo;
    entry->Maker = std::move(maker);
    // The map borrows the pointer, so it must be taken before the move below empties entry. The
    // object stays at its heap address when the vector grows.
    r.byName.insert(name.toCaseFolded(), entry.get());
    r.classes.push_back(std::move(entry));
}

void SetClassPalette(const QString &name, const QString &page, int imageIndex)
{
    TRegistry &r = registry();
    QMutexLocker guard(&r.lock);
    TRegisteredClass *c = r.find(name);
    if (!c)
        throw EClassNotFound(QStringLiteral("Class %1 not found").arg(name));
    c->PalettePage = page;
    c->ImageIndex = imageIndex;
}

const TRegisteredClass *FindClass(const QString &name)
{
    TRegistry &r = registry();
    QMutexLocker guard(&r.lock);
    return r.find(name);
}

const TRegisteredClass &GetClass(const QString &name)
{
    if (const TRegisteredClass *c = FindClass(name))
        return *c;
    throw EClassNotFound(QStringLiteral("Class %1 not found").arg(name));
}

bool IsClassRegistered(const QString &name) { return FindClass(name) != nullptr; }

QObject *CreateObject(const QString &className, TComponent *owner)
{
    // The maker runs outside the lock: constructors may register or look up classes themselves.
    const TClassMaker maker = GetClass(className).Maker;
    // An exception from the maker passes to the caller; the registry is not touched by it.
    return maker(owner);
}

QList<TRegisteredClass> RegisteredClasses()
{
    TRegistry &r = registry();
    QMutexLocker guard(&r.lock);
    QList<TRegisteredClass> out;
    out.reserve(qsizetype(r.classes.size()));
    for (const auto &c : r.classes)
        out.append(*c);
    return out;
}

} // namespace kv
