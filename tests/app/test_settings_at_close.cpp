// Closing the main window writes the settings file once, whatever windows were open: each window and
// control remembers its place as it goes, and the file is replaced (locked, written to a temporary
// file, synced, renamed) a single time after the last of them; what they wrote is all in it.
#include "DemoWindowEnv.h"
#include "FolderWatch.h"
#include "NavigatorGestures.h"

#include "app/DesignerForm.h"
#include "foundation/IniStore.h"

using namespace kv;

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
        // the temporary file's move out stands between two moves in, which the kernel would otherwise merge
        kvtest::TFolderWatch watch(QFileInfo(file).absolutePath(), IN_MOVED_FROM | IN_MOVED_TO);
        ASSERT_TRUE(watch.Valid());
        // the close box, then the program frees its windows and data modules
        f->Widget()->close();
        QApplication::processEvents();
        EXPECT_FALSE(f->Visible());
        kv::Free(f);
        FreeModules();
        EXPECT_EQ(watch.Names(IN_MOVED_TO).count(QFileInfo(file).fileName()), 1);

        // what the windows wrote at close is on disk: the main window's size
        const QString section = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + QStringLiteral("\\MainForm");
        EXPECT_EQ(TMReg(file).ReadInteger(section, QStringLiteral("Width"), 0), 1010);

        for (const QString &name : QDir(Dir()).entryList({QStringLiteral("demo.*")}, QDir::Files))
            QFile::remove(QDir(Dir()).filePath(name));
    }
}
