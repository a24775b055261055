// The real program on a settings file it cannot read or write, as a user's desk may hold one: bytes that are not
// UTF-8, a folder in its place, a settings folder the user made read-only, a file nobody may read. The start says
// once, in Russian, why settings are not kept; a phone is typed into "Карточка клиента", the designers' window is
// opened from the menu "Свойства" and left by Escape, the session tab is closed by its button with "Да" and the
// program is closed: nothing ends the program, and the settings folder is as the user left it, modes included.
//
// The tests run as root, whom neither a file of mode 000 nor a read-only folder stops: those two cases run with
// the thread's override of file rights put down (TWithoutRightsOverride), as a user without the right.
#include "CardGestures.h"
#include "DemoWindowEnv.h"
#include "NavigatorGestures.h"

#include "app/WorkspaceHost.h"
#include "foundation/IniStore.h"
#include "platform/ui/Forms.h"
#include "taskmodel/TaskDataSet.h"
#include "tests/common/FileRights.h"

#include <QDirIterator>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <optional>

using namespace kv;

namespace {

// Everything under the folder, itself included: each entry's kind, mode and bytes.
QStringList Snapshot(const QString &folder)
{
    QStringList entries;
    const auto describe = [&](const QString &path) {
        const QFileInfo info(path);
        QString line = QStringLiteral("%1 %2 %3")
                           .arg(QDir(folder).relativeFilePath(path), info.isDir() ? QStringLiteral("folder") : QStringLiteral("file"))
                           .arg(int(info.permissions()) & 0x7077, 4, 16); // the owner's, group's and others' rights
        if (info.isFile()) {
            QFile f(path);
            line += f.open(QIODevice::ReadOnly) ? QStringLiteral(" ") + QString::fromLatin1(f.readAll().toHex()) : QStringLiteral(" <unread>");
        }
        entries << line;
    };
    describe(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        describe(it.next());
    entries.sort();
    return entries;
}

// A settings file as the program keeps it, with a user's history and places in it.
QByteArray KeptSettings()
{
    return QStringLiteral("[Kolvaren\\MainForm]\nWidth=1010\nHeight=690\nTop=40\nLeft=60\n\n[TaskSession\\DEMO\\TreePanel]\n"
                          "Width=310\n\n[Logon]\nLogon0=Иванов@demo\n")
        .toUtf8();
}

class SettingsUnusable : public DemoFeaturesTest {
protected:
    // The designers' window opened as a user opens it, "Свойства", then "Дизайнер задач", and left by Escape.
    // Whether it showed.
    static bool DesignersLeftByEscape(TMainForm *f)
    {
        return RunWithModal([f] { kvtest::PickMainMenuItem(f, QStringLiteral("Свойства"), QStringLiteral("Дизайнер задач")); },
                            [](QWidget *w) {
                                // the key goes where the window system sends it: the focus of the window once active
                                kvtest::WaitFor([w] { return QApplication::activeWindow() == w; }, 10000);
                                QWidget *focus = QApplication::focusWidget();
                                if (dynamic_cast<TDesignerForm *>(TControl::FromWidget(w)))
                                    QTest::keyClick(focus && focus->window() == w ? focus : w, Qt::Key_Escape);
                                QApplication::processEvents();
                            });
    }
};

} // namespace

TEST_F(SettingsUnusable, TheProgramKeepsGoingSaysWhyOnceAndLeavesTheFileAsItWas)
{
    struct Case {
        const char *name;
        std::function<void(const QString &folder, const QString &file)> make;
        bool asUserWithoutRights; // the case needs rights a root process passes over
        const char *reason;       // what the message says of the cause
    };
    const Case cases[] = {
        {"bytes that are not UTF-8",
         [](const QString &, const QString &file) {
             // a user's 2,968 bytes: words of UTF-8 and bytes that are no text at all
             QByteArray bytes = KeptSettings();
             QRandomGenerator random(98);
             while (bytes.size() < 2968)
                 bytes.append(char(random.bounded(256)));
             bytes.append('\xff');
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(bytes);
         },
         false, "не в кодировке UTF-8"},
        {"a folder in its place",
         [](const QString &, const QString &file) {
             ASSERT_TRUE(QDir().mkpath(file));
             QFile inside(file + QStringLiteral("/notes.txt"));
             ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
             inside.write("kept");
         },
         false, "на месте файла стоит папка"},
        {"a read-only settings folder",
         [](const QString &folder, const QString &file) {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(KeptSettings());
             f.close();
             ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                           QFileDevice::ExeGroup));
         },
         true, "нельзя записать: нет прав доступа"},
        {"a file nobody may read",
         [](const QString &, const QString &file) {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(KeptSettings());
             f.close();
             ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::Permissions()));
         },
         true, "не прочитан — нет прав доступа"},
    };
    QString db;
    ASSERT_NO_FATAL_FAILURE(MakeDemoDatabase(db));
    InstallMessageBoxNotifier(); // as the program shows its messages
    struct TNotifierBack {
        ~TNotifierBack() { SetNotifier({}); }
    } notifierBack;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // the desk of this case: its own config folder
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        const QString folder = home.filePath(QStringLiteral("Quillmar"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = TMReg::DefaultFileName();
        ASSERT_EQ(QFileInfo(file).absolutePath(), folder);
        ASSERT_NO_FATAL_FAILURE(c.make(folder, file));
        const QStringList before = Snapshot(folder);
        std::optional<kvtest::TWithoutRightsOverride> withoutRights;
        if (c.asUserWithoutRights) {
            withoutRights.emplace();
            // the case holds: the file cannot be read, or nothing can be put in the folder
            ASSERT_FALSE(QFile(file).open(QIODevice::ReadOnly) && QFile(folder + QStringLiteral("/probe")).open(QIODevice::WriteOnly));
        }
        Boxes.clear();

        TMainForm *f = nullptr;
        StartProgram(db, f);
        ASSERT_NE(f, nullptr);
        f->resize(1100, 700);
        QApplication::processEvents();
        // work typed into a task page
        TTaskPage *page = OpenTask(f, QStringLiteral("Карточка клиента"));
        ASSERT_NE(page, nullptr);
        auto *card = qobject_cast<TTaskDBInspector *>(page->LiveObject(5));
        ASSERT_NE(card, nullptr);
        const QString typed = QStringLiteral("+7 (900) 555-98");
        ASSERT_NE(kvtest::TypeIntoCard(card, QStringLiteral("PHONE"), typed), nullptr);
        ASSERT_EQ(kvtest::CardShows(card, QStringLiteral("PHONE")), typed);
        // the designers' window, left by Escape: the program and the page are still there
        QPointer<QWidget> pageShown(page->Widget());
        EXPECT_TRUE(DesignersLeftByEscape(f));
        EXPECT_TRUE(f->Widget()->isVisible());
        EXPECT_TRUE(pageShown && pageShown->isVisible());
        // the session tab closed by its button, "Да" to every question
        QWidget *closeTab = f->SessionStrip->TabSessionControl->tabButton(0, QTabBar::RightSide);
        ASSERT_NE(closeTab, nullptr);
        QTest::mouseClick(closeTab, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(f->SessionStrip->TabCount(), 0);
        // and the program closed as the close box closes it
        f->Widget()->close();
        QApplication::processEvents();
        EXPECT_FALSE(f->Visible());
        kv::Free(f);
        FreeModules();
        withoutRights.reset();

        EXPECT_EQ(Snapshot(folder), before) << "the settings folder is as the user left it";
        QStringList told;
        for (const kvtest::TBoxCall &b : Boxes)
            if (b.text.contains(QStringLiteral("астройк")) || b.text.contains(file))
                told << b.text;
        ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
        EXPECT_TRUE(told[0].contains(QString::fromUtf8(c.reason))) << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral("не сохраняются"))) << told[0].toStdString();
        // the system's own words of the cause stay out: they are not the user's language
        static const QRegularExpression latinWords(QStringLiteral("\\b[A-Za-z]{3,} [A-Za-z]{2,}\\b"));
        EXPECT_FALSE(latinWords.match(told[0]).hasMatch()) << told[0].toStdString();
        EXPECT_FALSE(told[0].contains(QStringLiteral("занят"))) << told[0].toStdString();

        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}
