#include "platform/ui/ViewsModule.h"

#include "platform/core/Exceptions.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

// The module's bytes inside the program (views/CMakeLists.txt).
extern "C" {
extern const char kv_views_module_begin[];
extern const char kv_views_module_end[];
}

namespace kv::views {

namespace {

const char *const ModuleName = KV_VIEWS_MODULE_FILE;

QString ErrnoText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

bool WriteAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// A memory file holding the bytes, sealed so that nothing changes them before or while the loader reads them; -1
// where the system makes none that may be run.
int MemoryFile(const char *data, size_t size)
{
    constexpr unsigned flags = MFD_CLOEXEC | MFD_ALLOW_SEALING;
    int fd = -1;
#ifdef MFD_EXEC
    // asked for explicitly: a system may make memory files not executable unless asked
    fd = ::memfd_create(ModuleName, flags | MFD_EXEC);
    if (fd < 0 && errno != EINVAL)
        return -1;
#endif
    if (fd < 0) // a kernel older than the flag
        fd = ::memfd_create(ModuleName, flags);
    if (fd < 0)
        return -1;
    if (!WriteAll(fd, data, size) ||
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void *Open(const QByteArray &path, QString *why)
{
    void *library = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char *text = ::dlerror();
        *why = text ? QString::fromLocal8Bit(text) : QString();
    }
    return library;
}

// Where memory files cannot be run: a file of its own in a folder only the user enters, removed once loaded.
void *OpenFromPrivateFile(const char *data, size_t size, QString *why)
{
    QByteArray folder = QFile::encodeName(QDir::tempPath()) + "/kolvaren-views-XXXXXX";
    if (!::mkdtemp(folder.data())) {
        *why = ErrnoText(errno);
        return nullptr;
    }
    const QByteArray path = folder + '/' + ModuleName;
    void *library = nullptr;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
    if (fd < 0)
        *why = ErrnoText(errno);
    else if (!WriteAll(fd, data, size) || ::close(fd) != 0)
        *why = ErrnoText(errno);
    else
        library = Open(path, why);
    ::unlink(path.constData());
    ::rmdir(folder.constData());
    return library;
}

IViewsModule *OpenModule()
{
    const char *begin = kv_views_module_begin;
    const size_t size = size_t(kv_views_module_end - kv_views_module_begin);
    QString why;
    void *library = nullptr;
    if (const int fd = MemoryFile(begin, size); fd >= 0) {
        library = Open("/proc/self/fd/" + QByteArray::number(fd), &why);
        ::close(fd); // the loader keeps its own mapping
    }
    if (!library)
        library = OpenFromPrivateFile(begin, size, &why);
    if (!library)
        throw EFileError(QStringLiteral("Не загружен модуль %1 программы: %2").arg(QLatin1String(ModuleName), why));
    using TEntry = IViewsModule *(*)();
    auto entry = reinterpret_cast<TEntry>(::dlsym(library, "kv_views_module"));
    IViewsModule *module = entry ? entry() : nullptr;
    if (!module)
        throw EFileError(QStringLiteral("Модуль %1 программы повреждён").arg(QLatin1String(ModuleName)));
    return module;
}

} // namespace

QString ModuleFileName() { return QLatin1String(ModuleName); }

const IViewsModule &Views()
{
    static IViewsModule *const module = OpenModule();
    return *module;
}

} // namespace kv::views
