#include "platform/ui/ViewsModule.h"

#include "platform/core/Exceptions.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace kv::views {

namespace {

// Only the program's own folder and the build's: never a path from the environment or the current folder.
QStringList ModuleFolders()
{
    return {QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath(), QStringLiteral(KV_VIEWS_MODULE_DIR)};
}

IViewsModule *OpenModule()
{
    const QString name = QStringLiteral(KV_VIEWS_MODULE_FILE);
    QString path;
    for (const QString &folder : ModuleFolders()) {
        const QString candidate = QDir(folder).filePath(name);
        if (!folder.isEmpty() && QFileInfo(candidate).isFile()) {
            path = candidate;
            break;
        }
    }
    if (path.isEmpty())
        throw EFileError(QStringLiteral("Не найден модуль %1 (искали в %2)")
                             .arg(name, ModuleFolders().join(QStringLiteral(", "))));
    void *library = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char *why = ::dlerror();
        throw EFileError(QStringLiteral("Не загружен модуль %1: %2")
                             .arg(path, why ? QString::fromLocal8Bit(why) : QString()));
    }
    using TEntry = IViewsModule *(*)();
    auto entry = reinterpret_cast<TEntry>(::dlsym(library, "kv_views_module"));
    IViewsModule *module = entry ? entry() : nullptr;
    if (!module || module->InterfaceVersion() != kInterfaceVersion)
        throw EFileError(QStringLiteral("Модуль %1 собран не для этой программы").arg(path));
    return module;
}

} // namespace

const IViewsModule &Views()
{
    static IViewsModule *const module = OpenModule();
    return *module;
}

} // namespace kv::views
