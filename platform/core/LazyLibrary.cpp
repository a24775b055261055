/*
 * Wraps dlopen and dlsym so that a failure arrives as an EFileError instead of a null pointer.
 */
#include "platform/core/LazyLibrary.h"

#include "platform/core/Exceptions.h"

#include <dlfcn.h>

namespace kv {

void *OpenSystemLibrary(const char *soname)
{
    // RTLD_NOW makes unresolved functions fail here rather than at a later call; RTLD_LOCAL keeps
    // the library's symbols out of the look-ups of libraries loaded afterwards.
    void *library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char *why = ::dlerror();
        throw EFileError(QStringLiteral("Не загружена библиотека %1: %2")
                             .arg(QString::fromLocal8Bit(soname), why ? QString::fromLocal8Bit(why) : QString()));
    }
    return library;
}

void *SystemLibraryCall(void *library, const char *soname, const char *name)
{
    void *call = ::dlsym(library, name);
    if (!call)
        throw EFileError(QStringLiteral("В библиотеке %1 нет функции %2").arg(QString::fromLocal8Bit(soname),
                                                                               QString::fromLatin1(name)));
    return call;
}

} // namespace kv
