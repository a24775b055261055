/*
 * Tests the settings store end to end on real files: escaping, encodings, merging between writers,
 * access modes, refused files and writes kept back by TSettingsWrites. Values are often written
 * through one TMIni and read through a new one, so that the file and not the object's memory
 * answers. For contests between processes the test program starts itself again, with KV_INI_CHILD
 * variables that turn ChildProcessWriter into a writer. Tests that move XDG_CONFIG_HOME put it
 * back at their end, since the environment belongs to the whole process.
 */
#include "foundation/IniStore.h"
#include "foundation/Save.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Notifier.h"
#include "tests/common/Waits.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <functional>
#include <optional>

using namespace kv;

namespace {
// Gives the bytes as they stand, with no decoding, for exact comparison. Something that cannot be
// opened as a file, such as a folder, gives an empty array.
QByteArray ReadFileBytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
} // namespace

TEST(IniStore, AwkwardNamesAndValuesRoundTrip)
{
    struct Case {
        QString section, ident, value;
    };
    // Each row holds something that has a meaning in INI text: brackets, line breaks, an equals
    // sign, a leading semicolon, outer spaces or an empty name. The %41 row would come back as the
    // letter A from a store that decodes percent escapes without escaping the percent sign itself.
    const std::vector<Case> cases = {
        {"Kolvaren\\TaskForm\\Grid1", "Width", "120"},
        {"", "root", "value in the empty section"},
        {"a]b[c\nd", "x=y", "line1\nline2\r\n"},
        {"TaskSession\\kv", ";not a comment", "  padded  "},
        {"%41", "[ident", "%41 stays"},
        {QString::fromUtf8("Задачи\\Форма"), QString::fromUtf8("Ширина"), QString::fromUtf8("значение = с равенством")},
        {"Quillmar\\OracleLogon", "", "empty identifier"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("s.ini");
    {
        TMIni ini(path);
        for (const Case &c : cases)
            ini.WriteString(c.section, c.ident, c.value);
    }
    // Made after the writing object is gone, so the values have to come from the file.
    TMIni fresh(path);
    for (const Case &c : cases)
        EXPECT_EQ(fresh.Value(c.section, c.ident), c.value) << c.section.toStdString() << " / " << c.ident.toStdString();
    // One section line per section: nothing written broke the file.
    const QString text = QString::fromUtf8(ReadFileBytes(path));
    // A section line follows a line break, except one at the very start of the file, which the
    // second term adds. The seven rows use seven different sections, so the sum must be 7; a raw
    // line break in a section name or an identifier written as a bare [ident would spoil the
    // count.
    EXPECT_EQ(text.count(QStringLiteral("\n[")) + (text.startsWith(u'[') ? 1 : 0), qsizetype(cases.size()));
    EXPECT_TRUE(text.contains(QStringLiteral("[Kolvaren\\TaskForm\\Grid1]\nWidth=120\n")));
}

TEST(IniStore, LookupIgnoresCaseAndKeepsTheFirstSpelling)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.ini");
    TMIni ini(path);
    ini.WriteString("Main\\Form", "Left", "1");
    ini.WriteString("MAIN\\FORM", "LEFT", "2");
    EXPECT_EQ(ini.ReadString("main\\form", "left", "?"), "2");
    // The second write changed the value in place: there is still one section and one key, both
    // spelled as in the first write.
    EXPECT_EQ(QString::fromUtf8(ReadFileBytes(path)), QStringLiteral("[Main\\Form]\nLeft=2\n"));
    EXPECT_EQ(ini.ReadString("main\\form", "top", "def"), "def");
    EXPECT_EQ(ini.ReadString("other", "left", "def"), "def");
}

TEST(IniStore, IntegersAndBooleans)
{
    struct Case {
        QString text;
        int asInt; // with default -1
        bool asBool; // with default false
    };
    // The text must be a number as a whole, apart from outer spaces, or the default is used: 12a
    // does not become 12, and 99999999999 is beyond the int limit of 2147483647 and does not wrap.
    // $1F is hexadecimal, 1 * 16 + 15 = 31. A boolean is true for a number other than zero.
    const std::vector<Case> cases = {
        {"5", 5, true}, {"0", 0, false}, {"-12", -12, true}, {" 7 ", 7, true}, {"abc", -1, false},
        {"", -1, false}, {"$1F", 31, true}, {"0x10", 16, true}, {"12a", -1, false}, {"99999999999", -1, false},
    };
    QTemporaryDir dir;
    TMIni ini(dir.filePath("n.ini"));
    for (const Case &c : cases) {
        ini.WriteString("S", "v", c.text);
        EXPECT_EQ(ini.ReadInteger("S", "v", -1), c.asInt) << c.text.toStdString();
        EXPECT_EQ(ini.ReadBool("S", "v", false), c.asBool) << c.text.toStdString();
    }
    ini.WriteString("S", "v", "abc");
    // With the default turned to true the same text reads as true, which shows that the false for
    // abc in the table was the default and not a reading of the text.
    EXPECT_TRUE(ini.ReadBool("S", "v", true));
    EXPECT_TRUE(ini.ReadBool("S", "missing", true));
    ini.WriteBool("S", "b", true);
    ini.WriteInteger("S", "i", -3);
    EXPECT_EQ(ini.ReadString("S", "b", ""), "1");
    EXPECT_EQ(ini.ReadString("S", "i", ""), "-3");
}

TEST(IniStore, WritesMergeWithWhatOthersWroteMeanwhile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shared.ini");
    TMIni a(path), b(path);
    // This read must come before b writes. It gives a a view of the file without fromB, so a later
    // write by a that put out only its own view would lose b's value.
    EXPECT_EQ(a.ReadString("S", "x", "none"), "none"); // a has read the (empty) file
    b.WriteString("S", "fromB", "1");
    a.WriteString("S", "fromA", "2");
    TMIni c(path);
    EXPECT_EQ(c.ReadString("S", "fromA", ""), "2");
    EXPECT_EQ(c.ReadString("S", "fromB", ""), "1");

    // Writers in parallel, each with its own objects: no write is lost.
    const int writers = 4, perWriter = 20;
    // Four threads make 20 writes each, 80 in all, to one file. Each write has to read, merge and
    // replace the file as one step; if two of them overlapped, the later one would drop the key of
    // the earlier.
    QList<QThread *> threads;
    for (int w = 0; w < writers; ++w)
        threads << QThread::create([path, w] {
            // A new TMIni for each write leaves no object shared between threads and nothing
            // remembered from one write to the next.
            for (int i = 0; i < perWriter; ++i)
                TMIni(path).WriteInteger(QStringLiteral("W%1").arg(w), QStringLiteral("k%1").arg(i), i);
        });
    for (QThread *t : threads)
        t->start();
    for (QThread *t : threads) {
        ASSERT_TRUE(t->wait(60000));
        delete t;
    }
    TMIni check(path);
    for (int w = 0; w < writers; ++w)
        for (int i = 0; i < perWriter; ++i)
            EXPECT_EQ(check.ReadInteger(QStringLiteral("W%1").arg(w), QStringLiteral("k%1").arg(i), -1), i);
    // The lock file is gone once no writer is at work.
    EXPECT_FALSE(QFile::exists(path + ".lock"));
}

TEST(IniStore, ReadsWindows1251FilesAndHandEditedLines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("old.ini");
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // These bytes are not valid UTF-8, so the file has to be read in the old code page. The
        // comment, the line without an equals sign, the CRLF ends and the spaces around the name
        // and the value must not get in the way.
        f.write("; comment\r\n[\xc7\xe0\xe4\xe0\xf7\xe8]\r\n  Name = \xc8\xe2\xe0\xed \r\nbroken line\r\n");
    }
    TMIni ini(path);
    EXPECT_EQ(ini.ReadString(QString::fromUtf8("задачи"), "name", ""), QString::fromUtf8("Иван"));
}

TEST(IniStore, UnwritableFileRaises)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath("file"));
    blocker.open(QIODevice::WriteOnly);
    blocker.close();
    // Making the store on an impossible path does not raise; only the write does, which is why
    // this line stands outside the EXPECT_THROW.
    TMIni ini(dir.filePath("file/inside.ini")); // a folder that is a file
    EXPECT_THROW(ini.WriteString("S", "a", "b"), EFileError);
}

TEST(IniStore, DefaultLocations)
{
    QTemporaryDir home;
    // qgetenv gives an empty array both for an unset variable and for an empty one, so in either
    // case the variable ends up unset below.
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    EXPECT_EQ(TMReg::DefaultFileName(), home.path() + "/Quillmar/registry.ini");
    EXPECT_TRUE(TMIni::DefaultFileName().endsWith("/test_foundation.ini"));
    if (old.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", old);
}

TEST(IniStore, SettingsAreTheUsersAlone)
{
    QTemporaryDir home;
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    // Asking for the name has to make the Quillmar folder too: QFile does not create missing
    // folders, so the open below would fail without it.
    const QString path = TMReg::DefaultFileName();
    {
        QFile loose(path); // a file left readable by an earlier version
        ASSERT_TRUE(loose.open(QIODevice::WriteOnly));
        loose.setPermissions(loose.permissions() | QFileDevice::ReadOther | QFileDevice::ReadGroup);
    }
    TMIni ini(path);
    // The write must take away the access that the group and others were given above, not carry it
    // over from the old file.
    ini.WriteString("Proxy", "User", "ivanov");
    // Only the bits of the group and of others are compared. Qt also reports the owner's bits and
    // those of the current user, which are rightly set.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                        QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFile::permissions(path) & others, QFileDevice::Permissions());
    EXPECT_EQ(QFile::permissions(home.path() + "/Quillmar") & others, QFileDevice::Permissions());
    if (old.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", old);
}

// Run by the tests below in child processes; does nothing on its own.
TEST(IniStore, ChildProcessWriter)
{
    // In an ordinary run of all tests the variable is not set and the test is skipped; the parent
    // tests set it only in the environment of the child.
    const QString file = qEnvironmentVariable("KV_INI_CHILD_FILE");
    if (file.isEmpty())
        GTEST_SKIP() << "only run as a child process";
    const QString section = qEnvironmentVariable("KV_INI_CHILD_SECTION");
    // Three keys are rewritten in turn, with the letter and the length changing each time: i = 30
    // writes v0 as 100002 letters e, since 30 % 7 = 2 and 30 % 26 = 4. A mixture of an old and a
    // new value would therefore show as two different letters. The loop has no end of its own, so
    // the parent must kill the process.
    if (qEnvironmentVariableIsSet("KV_INI_CHILD_FOREVER")) {
        // large values, each of one letter throughout, until killed
        for (int i = 0;; ++i)
            TMIni(file).WriteString(section, QStringLiteral("v%1").arg(i % 3), QString(100000 + i % 7, QChar(u'a' + i % 26)));
    }
    for (int i = 0; i < 25; ++i)
        TMIni(file).WriteInteger(section, QStringLiteral("k%1").arg(i), i);
}

TEST(IniStore, TwoProcessesDoNotLoseEachOthersWrites)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shared.ini");
    QList<QProcess *> children;
    // Both children are started before either is waited for, so that their writes can overlap.
    for (const char *section : {"P1", "P2"}) {
        auto *p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KV_INI_CHILD_FILE", path);
        env.insert("KV_INI_CHILD_SECTION", section);
        // The child is this same Qt program; the offscreen platform lets it start where there is
        // no display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p->setProcessEnvironment(env);
        p->start(QCoreApplication::applicationFilePath(), {"--gtest_filter=IniStore.ChildProcessWriter"});
        children << p;
    }
    for (QProcess *p : children) {
        ASSERT_TRUE(p->waitForFinished(120000));
        // The exit code shows only that the child ran without a failed check. Whether its writes
        // survived is seen from the 25 keys of each section below.
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardOutput().toStdString();
        delete p;
    }
    TMIni check(path);
    for (const char *section : {"P1", "P2"})
        for (int i = 0; i < 25; ++i)
            EXPECT_EQ(check.ReadInteger(section, QStringLiteral("k%1").arg(i), -1), i) << section << i;
}

// The settings file follows the rule of every text file: UTF-8, or the old code page throughout. A file
// that mixes both reads as empty, is said once, and is never written over, so nothing in it is lost.
TEST(IniStore, AFileOfMixedEncodingsIsReadAsEmptyAndNeverOverwritten)
{
    // The writable rows must keep their Cyrillic value through a write of another key, whichever
    // encoding they began in. The mixed row has a Name that is good UTF-8 by itself, yet it reads
    // as the default because the file is judged as a whole.
    struct Case {
        const char *name;
        QByteArray bytes;
        QString value; // what Kolvaren/Name reads; empty: the default
        bool writable;
    };
    const Case cases[] = {
        {"UTF-8", QByteArray("[Kolvaren]\nName=") + QStringLiteral("Заказы").toUtf8() + "\n", QStringLiteral("Заказы"), true},
        {"the old code page throughout", QByteArray("[Kolvaren]\nName=\xc7\xe0\xea\xe0\xe7\xfb\n"), QStringLiteral("Заказы"), true},
        {"both", QByteArray("[Kolvaren]\nName=") + QStringLiteral("Заказы").toUtf8() + "\nOld=\xc7\xe0\n", QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("s.ini");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        TMIni ini(path);
        EXPECT_EQ(ini.ReadString(QStringLiteral("Kolvaren"), QStringLiteral("Name"), QString()), c.value);
        if (c.writable) {
            ini.WriteString(QStringLiteral("Kolvaren"), QStringLiteral("Other"), QStringLiteral("1"));
            // Read by a new store after the write, so a value damaged while the file was rewritten
            // would show here.
            EXPECT_EQ(TMIni(path).ReadString(QStringLiteral("Kolvaren"), QStringLiteral("Name"), QString()), c.value);
        } else {
            EXPECT_THROW(ini.WriteString(QStringLiteral("Kolvaren"), QStringLiteral("Other"), QStringLiteral("1")), EFileError);
            // The bytes are compared, not the values, since the store reads this file as empty and
            // could not show a loss.
            EXPECT_EQ(ReadFileBytes(path), c.bytes);
        }
    }
}

// A writer killed at any moment leaves the settings whole: each value is the old one or the new one,
// never a part, and the next writer is not held by the lock the dead one had.
TEST(IniStore, AWriterKilledMidWriteLeavesTheFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.ini");
    // A small value that the child does not touch. It must survive each kill, although every write
    // of the child replaces the file that holds it.
    TMIni(path).WriteString("Kept", "name", "before");
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KV_INI_CHILD_FILE", path);
        env.insert("KV_INI_CHILD_SECTION", "Big");
        env.insert("KV_INI_CHILD_FOREVER", "1");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=IniStore.ChildProcessWriter"});
        ASSERT_TRUE(child.waitForStarted(60000));
        // killed at a different point of its writes each round
        ASSERT_TRUE(kvtest::WaitUntil([&] { return QFileInfo(path).size() > 100000; }, 60000));
        // The delay grows from 0 to 35 ms over the six rounds, moving the kill along the child's
        // cycle of writes.
        QThread::msleep(7 * round);
        child.kill();
        // The dead process must be gone before the file is looked at, or a last write could still
        // change it.
        ASSERT_TRUE(child.waitForFinished(60000));
        TMIni check(path);
        EXPECT_EQ(check.ReadString("Kept", "name", ""), "before");
        for (int v = 0; v < 3; ++v) {
            const QString value = check.ReadString("Big", QStringLiteral("v%1").arg(v), "");
            // An empty value means that the key had not been written when the child was killed,
            // which is allowed.
            if (value.isEmpty())
                continue;
            // The child writes 100000 to 100006 letters, so a shorter value has been cut off.
            EXPECT_GE(value.size(), 100000);
            // The value is whole if its first letter fills all of it.
            EXPECT_EQ(value.count(value.front()), value.size()) << "a value written in part";
        }
        QElapsedTimer next;
        next.start();
        // The killed child may have left its lock behind. This write has to get past it within the
        // five seconds allowed below, and still be read back.
        TMIni(path).WriteString("Kept", "after", QString::number(round));
        EXPECT_LT(next.elapsed(), 5000) << "the dead writer's lock held the next one";
        EXPECT_EQ(TMIni(path).ReadString("Kept", "after", ""), QString::number(round));
    }
}

// While writes are kept, every store reads them back at once and the file stays as it was; when the last
// keeper goes, each file is replaced once, its kept values merged into what another writer put there meanwhile.
TEST(IniStore, KeptWritesAreReadBackAtOnceAndReplaceEachFileOnce)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("registry.ini")), second = dir.filePath(QStringLiteral("other.ini"));
    // Written before the keeper exists, so it reaches the disk at once and gives the file a state
    // to compare with.
    TMIni(first).WriteString(QStringLiteral("Main"), QStringLiteral("Left"), QStringLiteral("5"));
    const QByteArray before = ReadFileBytes(first);
    {
        // The outer keeper spans the whole block, so its end, not the end of the inner one, is the
        // moment when the files are written.
        TSettingsWrites outer;
        {
            TSettingsWrites inner; // an inner keeper writes nothing when it goes
            // Each store here is a temporary that is gone after its write, so the kept values must
            // live outside the TMIni objects. The last of the ten writes wins: 100 + 9 = 109.
            for (int i = 0; i < 10; ++i)
                TMIni(first).WriteInteger(QStringLiteral("Main"), QStringLiteral("Width"), 100 + i);
            TMIni(first).WriteString(QStringLiteral("Grid\\Columns"), QStringLiteral("Name"), QStringLiteral("120"));
            TMIni(second).WriteBool(QStringLiteral("Split"), QStringLiteral("Open"), true);
        }
        EXPECT_TRUE(TSettingsWrites::Active());
        // The inner keeper has gone by now, but neither file has been touched: the first has its
        // old bytes and the second does not exist yet.
        EXPECT_EQ(ReadFileBytes(first), before);
        EXPECT_FALSE(QFileInfo::exists(second));
        // Kept values follow the same rule of ignoring case as values from the file.
        EXPECT_EQ(TMIni(first).ReadInteger(QStringLiteral("main"), QStringLiteral("width"), 0), 109);
        // Left was not written under the keeper, so it is read from the file beneath the kept
        // values.
        EXPECT_EQ(TMIni(first).ReadInteger(QStringLiteral("Main"), QStringLiteral("Left"), 0), 5);
        EXPECT_TRUE(TMIni(second).ReadBool(QStringLiteral("Split"), QStringLiteral("Open"), false));
        // another program writes the file meanwhile: its value stays
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KV_INI_CHILD_FILE", first);
        env.insert("KV_INI_CHILD_SECTION", "Other");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=IniStore.ChildProcessWriter"});
        // The child has no keeper of its own and writes straight to the file. It must finish
        // inside this block, so that its keys are there before the outer keeper merges.
        ASSERT_TRUE(child.waitForFinished(120000));
        ASSERT_EQ(child.exitCode(), 0);
    }
    EXPECT_FALSE(TSettingsWrites::Active());
    TMIni check(first);
    EXPECT_EQ(check.ReadInteger(QStringLiteral("Main"), QStringLiteral("Width"), 0), 109);
    EXPECT_EQ(check.ReadInteger(QStringLiteral("Main"), QStringLiteral("Left"), 0), 5);
    EXPECT_EQ(check.ReadString(QStringLiteral("Grid\\Columns"), QStringLiteral("Name"), QString()), QStringLiteral("120"));
    // k24 is the child's last key. It is still here only if the merge began from the file as it
    // stood at the end, not from what was read before the child ran.
    EXPECT_EQ(check.ReadInteger(QStringLiteral("Other"), QStringLiteral("k24"), -1), 24);
    EXPECT_TRUE(TMIni(second).ReadBool(QStringLiteral("Split"), QStringLiteral("Open"), false));
    // no temporary file is left beside them
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
        EXPECT_TRUE(name == QStringLiteral("registry.ini") || name == QStringLiteral("other.ini") || name.endsWith(QStringLiteral(".lock")))
            << name.toStdString();
}

// A settings folder the program makes is the user's alone; one that stands keeps the mode the user gave it, a
// folder made read-only by hand included.
TEST(IniStore, TheSettingsFolderIsTheUsersAloneOnlyWhenTheProgramMakesIt)
{
    const auto all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                     QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
                     QFileDevice::ExeOther;
    struct Case {
        const char *name;
        // With no value the folder is not made beforehand, and the program has to make it.
        std::optional<QFileDevice::Permissions> standing; // the folder as it stands before the program starts
        QFileDevice::Permissions after;
    };
    const auto own = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    const auto shared = own | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    const Case cases[] = {
        {"none yet", std::nullopt, own},
        {"readable by all", shared, shared},
        {"read-only", QFileDevice::ReadOwner | QFileDevice::ExeOwner, QFileDevice::ReadOwner | QFileDevice::ExeOwner},
    };
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        const QString folder = home.filePath("Quillmar");
        if (c.standing) {
            ASSERT_TRUE(QDir().mkpath(folder));
            // The mode is set after the folder is made because mkpath gives it the default mode,
            // which the umask may narrow.
            ASSERT_TRUE(QFile::setPermissions(folder, *c.standing));
        }
        // every start asks where the settings are
        for (int start = 0; start < 2; ++start)
            EXPECT_EQ(QFileInfo(TMReg::DefaultFileName()).absolutePath(), folder);
        // The mask drops the bits that Qt reports for the current user, which would make the
        // comparison fail.
        EXPECT_EQ(QFile::permissions(folder) & all, c.after);
        // Gives the owner write access again, without which nothing inside the folder could be
        // deleted when home goes.
        QFile::setPermissions(folder, own);
    }
    if (old.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", old);
}

// Remembered state is written from closes and destructors. A file that cannot be read or written is told once,
// in Russian, and left as it is: no write raises, whether at once or kept for the program's end, and nothing more
// is tried on it in the run.
TEST(IniStore, ARefusedFileIsToldOnceAndNeverWritten)
{
    struct Case {
        const char *name;
        // Puts something unusable at the path. It returns nothing because the ASSERT macros inside
        // need a void function; as they leave only the lambda, the call below is wrapped so that a
        // failure also ends the test.
        std::function<void(const QString &file)> make;
        const char *reason;
    };
    const Case cases[] = {
        {"not UTF-8",
         [](const QString &file) {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray("[Kolvaren]\nName=") + QStringLiteral("Заказы").toUtf8() + "\nOld=\xc7\xe0\xff\n");
         },
         "не в кодировке UTF-8"},
        {"a folder in its place",
         [](const QString &file) { ASSERT_TRUE(QDir().mkpath(file)); },
         "на месте файла стоит папка"},
    };
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    QStringList told;
    // Takes the place of the real notifier and collects the texts. It refers to the local list
    // told, so the former notifier must be put back before the test returns.
    const NotifierFn kept = SetNotifier([&](NotifyKind, const QString &, const QString &text) {
        told << text;
        return true;
    });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own home and so its own file, and its messages are counted from zero.
        told.clear();
        QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        const QString file = TMReg::DefaultFileName();
        ASSERT_NO_FATAL_FAILURE(c.make(file));
        const QByteArray bytes = ReadFileBytes(file);
        // Looks at the file before the first write, so the refusal is already known when the saves
        // below are made.
        CheckSettingsStore(stRegistry); // the start's look
        EXPECT_TRUE(TMIni::Refused(file));
        // Covers both ways of writing: the first two go out at once, while Shown is kept by atEnd
        // and put out when its block ends, still inside this check.
        EXPECT_NO_THROW({
            TSave save(nullptr, stRegistry, QStringLiteral("Kolvaren\\Form"));
            save.WriteInteger(QStringLiteral("Width"), 800);
            save.WriteString(QStringLiteral("Name"), QStringLiteral("Заказы"));
            {
                TSettingsWrites atEnd;
                TSave(nullptr, stRegistry, QStringLiteral("Kolvaren\\Other")).WriteBool(QStringLiteral("Shown"), true);
            }
        });
        // For the folder case both sides are empty, since a folder cannot be read as a file; there
        // the check says only that no readable file took its place.
        EXPECT_EQ(ReadFileBytes(file), bytes);
        // The look at the start and the three writes after it together give one message, not one
        // each.
        ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
        EXPECT_TRUE(told[0].contains(QString::fromUtf8(c.reason))) << told[0].toStdString();
        EXPECT_TRUE(told[0].contains(QStringLiteral("Настройки не сохраняются"))) << told[0].toStdString();
    }
    SetNotifier(kept);
    if (old.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", old);
}
