// The updater's step machine on real files: the build is checked, written beside the program and
// renamed over it; failures are retried up to ten times; whatever fails, the old program is whole.
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "updater/UpdaterForm.h"
#include "updater_test_env.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/inotify.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace kv;
using namespace kvtest;

namespace {

// A small installation on disk: the old program in one folder, the new build under the same file
// name in another. The builds are real scripts, so the program the updater starts can report who
// it is and what it was given.
struct Install {
    QTemporaryDir temp;
    QString appDir, buildDir, program, build;
    QByteArray oldBytes, newBytes;

    Install()
    {
        appDir = temp.filePath(QStringLiteral("app"));
        buildDir = temp.filePath(QStringLiteral("private"));
        QDir().mkpath(appDir);
        QDir().mkpath(buildDir);
        program = QDir(appDir).filePath(QStringLiteral("kolvaren"));
        build = QDir(buildDir).filePath(QStringLiteral("kolvaren"));
        // The tag becomes the first line the script writes to args.txt, which is how the tests
        // tell whether the old or the new program was started.
        oldBytes = ScriptBuild(QStringLiteral("old"), QStringLiteral("1.0.0.1"));
        newBytes = ScriptBuild(QStringLiteral("new"), QStringLiteral("1.0.0.2"));
        WriteFile(program, oldBytes);
        WriteFile(build, newBytes);
    }
    // The command line in the order the updater expects: its own path, the program, the build, the
    // users, the stamp and the hosts. Tests spoil single entries by index, so [1] is the program
    // and [4] the stamp; a change of order here breaks them.
    QStringList Args(const QString &stamp) const
    {
        return {QDir(buildDir).filePath(QStringLiteral("kolvaren-updater")), program, build, QStringLiteral("ANNA,\"Пётр Ильич\""),
                stamp, QStringLiteral("/srv/a.sqlite,postgresql://db:5432/kv")};
    }
    // The stamp is made from the bytes in memory, not from the file, so a build changed on disk
    // afterwards no longer matches it.
    QStringList Args() const { return Args(BuildStampText(Sha256Hex(newBytes), newBytes.size())); }
    // Waits for the file the started program leaves beside itself, up to the default of 60
    // seconds. The first entry is the tag, the rest are the arguments; an empty list means that
    // nothing reported in time.
    QStringList StartedArgs() const
    {
        return QString::fromUtf8(WaitForFile(QDir(appDir).filePath(QStringLiteral("args.txt"))))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

// Takes the direct children only, not the levels below them.
QStringList Texts(TTreeNode *node)
{
    QStringList out;
    for (int i = 0; i < node->Count(); ++i)
        out << node->Item(i)->Text();
    return out;
}

QStringList RootTexts(TTreeView *tree)
{
    QStringList out;
    for (int i = 0; i < tree->TopCount(); ++i)
        out << tree->TopItem(i)->Text();
    return out;
}

} // namespace

TEST(Updater, WrongArgumentsShowEveryEntryWithoutPasswordsAndWriteNothing)
{
    // The right number is five arguments after the updater's own path, so this tries one too few
    // and one too many.
    for (int count : {4, 6}) {
        Install s;
        QStringList args = s.Args().mid(0, 1) + QStringList{s.program, s.build, QStringLiteral("pass:\"секрет\"")};
        // Four entries are there already. For a count of 4 only "x4" is added, for 6 it is "x4" to
        // "x6", giving 5 and 7 entries with the updater's own path.
        while (args.size() < count + 1)
            args << QStringLiteral("x%1").arg(args.size());
        TUpdaterMainForm form;
        form.SetArguments(args);
        form.Show();
        EXPECT_FALSE(form.Timer->Enabled());
        ASSERT_EQ(form.TreeView->TopCount(), 1);
        TTreeNode *root = form.TreeView->TopItem(0);
        EXPECT_EQ(root->Text(), QStringLiteral("Ошибка в параметрах командной строки!"));
        EXPECT_EQ(root->Count(), count + 1) << "one line per entry, the updater's own path first";
        EXPECT_EQ(root->Item(0)->Text(), args[0]);
        EXPECT_EQ(root->Item(3)->Text(), QStringLiteral("pass:***"));
        // The timer is off, so the tick is made by hand: even then nothing may be written, logged
        // or replaced.
        form.TimerTimer();
        form.Close();
        EXPECT_FALSE(QFile::exists(form.LogPath())) << "nothing logged, no log file";
        EXPECT_EQ(ReadFile(s.program), s.oldBytes);
        EXPECT_TRUE(QFile::exists(s.build));
    }
}

TEST(Updater, GoodBuildReplacesTheProgramAndStartsItWithoutPasswords)
{
    Install s;
    TUpdaterMainForm form;
    form.SetArguments(s.Args());
    form.Show();
    EXPECT_TRUE(form.Timer->Enabled());
    // The tests call TimerTimer themselves instead of waiting these two seconds for each tick.
    EXPECT_EQ(form.Timer->Interval(), 2000);
    EXPECT_EQ(form.Caption(), QStringLiteral("Обновление модуля: %1").arg(s.program));
    form.TimerTimer();
    EXPECT_TRUE(form.Installed());
    EXPECT_TRUE(form.Started());
    EXPECT_EQ(ReadFile(s.program), s.newBytes);
    // The build file was written for its owner alone (0x7700), but the installed program must be
    // readable and executable for everyone. The mask drops the top owner digit and leaves 0x755 to
    // compare for user, group and others.
    EXPECT_EQ(QFileInfo(s.program).permissions() & 0x0fff, QFile::Permissions(0x7755) & 0x0fff);
    const QStringList started = s.StartedArgs();
    EXPECT_EQ(started, (QStringList{QStringLiteral("new"), QStringLiteral("user:ANNA,\"Пётр Ильич\""),
                                    QStringLiteral("host:/srv/a.sqlite,postgresql://db:5432/kv")}));
    // A single tick does the whole job when nothing fails: check, transfer and start.
    EXPECT_EQ(RootTexts(form.TreeView), (QStringList{QStringLiteral("Проверка файла: kolvaren"),
                                                     QStringLiteral("Перенос файла[1]: kolvaren"),
                                                     QStringLiteral("Запускаем...")}));
    // the log: every line once, LF only, no line feed after the last one
    const QByteArray log = ReadFile(form.LogPath());
    EXPECT_EQ(log, QStringLiteral("Проверка файла: kolvaren\nУспешно...\nПеренос файла[1]: kolvaren\nУспешно...\n"
                                  "Запускаем...")
                       .toUtf8());
    EXPECT_FALSE(log.contains('\r'));
    // The copy written beside the program has a name starting with a dot, so it is listed only
    // with the Hidden filter.
    EXPECT_TRUE(QDir(s.appDir).entryList({QStringLiteral(".kolvaren.update-*")}, QDir::Files | QDir::Hidden).isEmpty());
    form.TimerTimer(); // later ticks do nothing
    EXPECT_EQ(form.TreeView->TopCount(), 3);
}

// The program's name never stands empty or half written: the folder sees the new build renamed over the
// old program, never the old one deleted first or written in place; a reader that had it open keeps
// the old bytes.
TEST(Updater, TheNewBuildIsRenamedOverTheOldProgramInOneStep)
{
    Install s;
    // Non-blocking, so that the read loop below ends once the queue is empty instead of waiting
    // for another event.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The folder is watched, not the program file, because a rename over a name is an event of the
    // folder. The watch has to stand before the form gets to work, or early events would be
    // missed.
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(s.appDir).constData(),
                                  IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE),
              0);
    // This handle stays on the old file. A rename only points the name at another file, while a
    // write in place would show through here.
    QFile running(s.program);
    ASSERT_TRUE(running.open(QIODevice::ReadOnly));
    TUpdaterMainForm form;
    form.SetArguments(s.Args());
    form.Show();
    form.TimerTimer();
    ASSERT_TRUE(form.Installed());
    QStringList programEvents;
    char buffer[16384];
    // One read may return several events of different lengths, so the inner loop steps through
    // them by the header size plus the length of the name that follows.
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (char *p = buffer; p < buffer + n;) {
            const auto *e = reinterpret_cast<const inotify_event *>(p);
            // Events for other names in the folder, such as the temporary copy, the log or
            // args.txt, are skipped.
            if (e->len && QString::fromUtf8(e->name) == QLatin1String("kolvaren"))
                programEvents << (e->mask & IN_DELETE ? "deleted" : e->mask & IN_MOVED_TO ? "renamed over"
                                  : e->mask & IN_MOVED_FROM                                ? "moved away"
                                  : e->mask & IN_CREATE                                    ? "created"
                                                                                           : "written");
            p += sizeof(inotify_event) + e->len;
        }
    ::close(watch);
    EXPECT_EQ(programEvents, QStringList{QStringLiteral("renamed over")});
    EXPECT_EQ(running.readAll(), s.oldBytes);
    EXPECT_EQ(ReadFile(s.program), s.newBytes);
}

// In each case one thing is wrong and the rest is kept valid, so that the expected reason can only
// come from the check it is meant for.
TEST(Updater, RefusedBuildsLeaveTheOldProgramAndStartItWithoutItsUpdateCheck)
{
    struct Case {
        const char *name;
        // May change the files, the arguments or both, before the form sees them.
        std::function<void(Install &, QStringList &)> spoil;
        const char *reason;
    };
    const std::vector<Case> cases = {
        {"damaged bytes",
         [](Install &s, QStringList &) {
             QByteArray b = s.newBytes;
             // The xor changes the byte but not the length, so the size still agrees and only the
             // checksum can notice.
             b[20] = char(b[20] ^ 0x55);
             WriteFile(s.build, b);
         },
         "SHA-256"},
        {"other size",
         [](Install &s, QStringList &a) { a[4] = BuildStampText(Sha256Hex(s.newBytes), s.newBytes.size() + 1); },
         "размер"},
        {"no version block",
         [](Install &s, QStringList &a) {
             const QByteArray b = Signed("#!/bin/sh\nexit 0\n");
             WriteFile(s.build, b);
             // The stamp is made anew for the changed build; with the old one the checksum would
             // refuse it before the version block mattered.
             a[4] = BuildStampText(Sha256Hex(b), b.size());
         },
         "блока версии"},
        {"another product",
         [](Install &s, QStringList &a) {
             const QByteArray b = ScriptBuild(QStringLiteral("x"), QStringLiteral("1.0.0.2"), QStringLiteral("Bolvanta"));
             WriteFile(s.build, b);
             a[4] = BuildStampText(Sha256Hex(b), b.size());
         },
         "не является сборкой"},
        {"no stamp", [](Install &, QStringList &a) { a[4] = QStringLiteral("\\\"secret\\\""); }, "контрольной суммы"},
        {"missing build", [](Install &s, QStringList &) { QFile::remove(s.build); }, "не открывается"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Install s;
        QStringList args = s.Args();
        c.spoil(s, args);
        TUpdaterMainForm form;
        form.SetArguments(args);
        form.Show();
        form.TimerTimer();
        EXPECT_FALSE(form.Installed());
        EXPECT_EQ(ReadFile(s.program), s.oldBytes);
        ASSERT_GE(form.TreeView->TopCount(), 2);
        const QStringList children = Texts(form.TreeView->TopItem(0));
        // The reason and the abort line, both under the check, which is the first root line. The
        // next root line is already the start of the old program, so no transfer was tried.
        ASSERT_EQ(children.size(), 2);
        EXPECT_TRUE(children[0].contains(QString::fromUtf8(c.reason))) << children[0].toStdString();
        EXPECT_EQ(children[1], QStringLiteral("Обновление прервано"));
        EXPECT_EQ(form.TreeView->TopItem(1)->Text(), QStringLiteral("Запускаем прежнюю версию..."));
        const QStringList started = s.StartedArgs();
        ASSERT_FALSE(started.isEmpty());
        EXPECT_EQ(started.first(), QStringLiteral("old"));
        // Without this argument the old program could find the same update again and come straight
        // back here.
        EXPECT_TRUE(started.contains(QStringLiteral("NOT_UPDATE")));
        EXPECT_FALSE(form.Timer->Enabled());
    }
}

TEST(Updater, FolderTheUserCannotWriteIsRefusedAtOnce)
{
    Install s;
    QStringList args = s.Args();
    // No files can be created in /sys, not even by root, so the test also holds where ordinary
    // folder permissions would be ignored.
    args[1] = QStringLiteral("/sys/kolvaren-updater-test");
    TUpdaterMainForm form;
    form.SetArguments(args);
    form.Show();
    form.TimerTimer();
    EXPECT_FALSE(form.Installed());
    EXPECT_EQ(form.ErrorCount(), 0) << "a system install is not retried";
    // The build itself passed its check, so the refusal stands under the second root line, the
    // transfer.
    const QStringList children = Texts(form.TreeView->TopItem(1));
    ASSERT_GE(children.size(), 2);
    EXPECT_TRUE(children[0].contains(QStringLiteral("нет права записи в папку программы \"/sys\""))) << children[0].toStdString();
    EXPECT_EQ(children[1], QStringLiteral("Обновление прервано"));
}

TEST(Updater, FailedWritesAreRetriedAndTheCountCarriesOver)
{
    Install s;
    TUpdaterMainForm form;
    form.SetArguments(s.Args());
    form.Show();
    // two ticks where the copy cannot be written whole (file size limit), then one that works
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit kept{};
    getrlimit(RLIMIT_FSIZE, &kept);
    rlimit small = kept;
    // Only the soft limit is lowered to 16 bytes, so it can be raised again below. With SIGXFSZ
    // ignored, a write beyond it fails with an error instead of ending the process.
    small.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &small);
    form.TimerTimer();
    form.TimerTimer();
    // The limit holds for the whole process, so it is lifted before anything else is written or
    // checked.
    setrlimit(RLIMIT_FSIZE, &kept);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(form.ErrorCount(), 2);
    EXPECT_EQ(ReadFile(s.program), s.oldBytes) << "the old program is whole after each failure";
    EXPECT_TRUE(QDir(s.appDir).entryList({QStringLiteral(".kolvaren.update-*")}, QDir::Files | QDir::Hidden).isEmpty());
    form.TimerTimer();
    EXPECT_TRUE(form.Installed());
    // The check is done once and not repeated. The number in brackets is the failures so far plus
    // one, so two failures make the good transfer the third.
    EXPECT_EQ(RootTexts(form.TreeView),
              (QStringList{QStringLiteral("Проверка файла: kolvaren"), QStringLiteral("Перенос файла[1]: kolvaren"),
                           QStringLiteral("Перенос файла[2]: kolvaren"), QStringLiteral("Перенос файла[3]: kolvaren"),
                           QStringLiteral("Запускаем...")}));
    EXPECT_TRUE(Texts(form.TreeView->TopItem(1)).first().startsWith(QStringLiteral("Ошибка при переносе файла: kolvaren  errno: ")));
    EXPECT_EQ(ReadFile(s.program), s.newBytes);
    EXPECT_EQ(s.StartedArgs().value(0), QStringLiteral("new"));
}

TEST(Updater, EleventhFailureAbortsAndTheOldProgramStays)
{
    Install s;
    // the program's place holds a folder: every rename over it fails
    QStringList args = s.Args();
    const QString blocked = QDir(s.appDir).filePath(QStringLiteral("blocked"));
    // A file cannot be renamed over a folder, so every attempt fails at its last step, after the
    // copy was written.
    QDir().mkpath(blocked + QStringLiteral("/inner"));
    args[1] = blocked;
    TUpdaterMainForm form;
    form.SetArguments(args);
    form.Show();
    // Ten failures are allowed and the timer goes on; the eleventh goes over the limit and aborts.
    for (int i = 0; i < 11; ++i)
        form.TimerTimer();
    EXPECT_EQ(form.ErrorCount(), 11);
    EXPECT_FALSE(form.Installed());
    EXPECT_FALSE(form.Timer->Enabled());
    EXPECT_TRUE(QFileInfo(blocked).isDir());
    ASSERT_GE(form.TreeView->TopCount(), 12);
    for (int i = 1; i <= 11; ++i)
        EXPECT_EQ(form.TreeView->TopItem(i)->Text(), QStringLiteral("Перенос файла[%1]: kolvaren").arg(i));
    const QStringList last = Texts(form.TreeView->TopItem(11));
    // The error of this attempt, then the line about the exceeded limit, then the abort.
    ASSERT_EQ(last.size(), 3);
    EXPECT_EQ(last[1], QStringLiteral("Кол-во ошибок превысило допустимое число - 10"));
    EXPECT_EQ(last[2], QStringLiteral("Обновление прервано"));
    EXPECT_EQ(form.TreeView->TopItem(12)->Text(), QStringLiteral("Запускаем прежнюю версию..."));
    form.TimerTimer();
    EXPECT_EQ(form.ErrorCount(), 11) << "nothing runs after the abort";
    const QByteArray log = ReadFile(form.LogPath());
    // The program path is a folder here, so starting it may fail as well; the log may then have a
    // line about that after the start line.
    EXPECT_TRUE(log.endsWith(QStringLiteral("Запускаем прежнюю версию...").toUtf8()) ||
                log.contains(QStringLiteral("не запущена").toUtf8()));
    EXPECT_FALSE(log.contains('\r'));
}
