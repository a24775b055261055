#pragma once
// A cast from a QObject to a class it derives from beside QObject, with the cast's result kept per class.
#include <QHash>
#include <QObject>

#include <climits>
#include <cstddef>
#include <typeinfo>

namespace kv {

// The cast walks the class tree each time and comes out the same for every object of one class: building
// a task asks it several times of every object. A class under construction or destruction is a class of
// its own here, as it is to the cast.
template <class To>
To *CachedCrossCast(const QObject *object)
{
    if (!object)
        return nullptr;
    constexpr std::ptrdiff_t kNone = PTRDIFF_MIN;
    thread_local QHash<const std::type_info *, std::ptrdiff_t> offsets;
    const std::type_info *type = &typeid(*object);
    auto it = offsets.constFind(type);
    if (it == offsets.constEnd()) {
        const auto *to = dynamic_cast<const To *>(object);
        it = offsets.insert(type, to ? reinterpret_cast<const char *>(to) - reinterpret_cast<const char *>(object) : kNone);
    }
    if (*it == kNone)
        return nullptr;
    return reinterpret_cast<To *>(const_cast<char *>(reinterpret_cast<const char *>(object)) + *it);
}

} // namespace kv
