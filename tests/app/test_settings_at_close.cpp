// Closing the main window writes the settings file once, whatever windows were open: each window and
// control remembers its place as it goes, and the file is replaced (locked, written to a temporary
// file, synced, renamed) a single time after the last of them; what they wrote is all in it.
#include "DemoWindowEnv.h"
#include "NavigatorGestures.h"

#include "app/DesignerForm.h"
#include "foundation/IniStore.h"

#include <QTest>

#include <sys/inotify.h>
#include <unistd.h>

using namespace kv;

namespace {

// How many times a file of the folder was renamed into place while it watched.
class TReplaceWatch {
public:
    explicit TReplaceWatch(const QString &folder)
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            // the temporary file's move out stands between two moves in, which the kernel would otherwise merge
            inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_MOVED_FROM | IN_MOVED_TO);
    }
    ~TReplaceWatch()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool Valid() const { return m_fd >= 0; }
    int Replaces(const QString &name)
    {
        alignas(inotify_event) char buf[8192];
        for (;;) {
            const ssize_t n = read(m_fd, buf, sizeof buf);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(buf + at);
                if ((e->mask & IN_MOVED_TO) && e->len > 0 && QFile::decodeName(e->name) == name)
                    ++m_count;
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        return m_count;
    }

private:
    int m_fd = -1;
    int m_count = 0;
};

} // namespace

class SettingsAtCloseTest : public DemoFeaturesTest {};

TEST_F(SettingsAtCloseTest, ClosingTheMainWindowWritesTheSettingsFileOnce)
{
    struct Case {
        const char *name;
        std::function<void(TMainForm *)> open; // the windows the user opened before closing
    };
    const Case cases[] = {
        {"the main window alone", [](TMainForm *) {}},
        {"two task pages", [this](TMainForm *f) {
             ASSERT_NE(OpenTask(f, QStringLiteral("Клиенты")), nullptr);
             ASSERT_NE(OpenTask(f, QStringLiteral("Карточка клиента")), nullptr);
         }},
        {"a task page and the designers' window", [this](TMainForm *f) {
             ASSERT_NE(OpenTask(f, QStringLiteral("Клиенты")), nullptr);
             ASSERT_NE(kvtest::ShowDesigners(f), nullptr);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString db;
        TMainForm *f = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
        ASSERT_NE(f, nullptr);
        f->resize(1010, 690);
        ASSERT_NO_FATAL_FAILURE(c.open(f));
        QApplication::processEvents();

        const QString file = TMReg::DefaultFileName();
        TReplaceWatch watch(QFileInfo(file).absolutePath());
        ASSERT_TRUE(watch.Valid());
        // the close box, then the program frees its windows and data modules
        f->Widget()->close();
        QApplication::processEvents();
        EXPECT_FALSE(f->Visible());
        kv::Free(f);
        FreeModules();
        EXPECT_EQ(watch.Replaces(QFileInfo(file).fileName()), 1);

        // what the windows wrote at close is there: the main window's size
        TMReg stored(file);
        bool found = false;
        for (const TMIni::Section &s : TMIni::Parse(QString::fromUtf8([&] {
                 QFile in(file);
                 return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
             }())))
            for (const TMIni::Entry &e : s.entries)
                if (s.name.endsWith(QStringLiteral("\\MainForm"), Qt::CaseInsensitive) && e.ident == QStringLiteral("Width"))
                    found = e.value == QStringLiteral("1010");
        EXPECT_TRUE(found) << "the main window's width written at close";

        for (const QString &name : QDir(Dir()).entryList({QStringLiteral("demo.*")}, QDir::Files))
            QFile::remove(QDir(Dir()).filePath(name));
    }
}
