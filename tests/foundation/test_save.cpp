/*
 * Checks how a component's chain of owners becomes a settings key, and how values written under a
 * key read back from the registry file and the INI file. The key tests build small owner trees and
 * compare whole paths, with and without a hook that renames or stops the walk. The storage tests
 * first create a sandbox, so that they neither see nor leave real settings, and capture the
 * messages that the TSave constructor reports. The key hook and the default kind belong to the
 * whole process, so the tests that change them put them back.
 */
#include "foundation/Save.h"
#include "platform/core/Component.h"
#include "platform/core/SysUtils.h"
#include "NotifyCapture.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv;

namespace {
// Points the user's config folder at a temporary one and removes the INI file beside the test
// program, for the scope of a test. CTest runs tests of one program in parallel processes that all
// share that INI file, so the sandbox holds a lock beside it for its whole life.
class SettingsSandbox {
public:
    SettingsSandbox() : m_old(qgetenv("XDG_CONFIG_HOME")), m_lock(TMIni::DefaultFileName() + ".sandbox")
    {
        // Zero turns off expiry by age, so a test running longer than QLockFile's default of 30
        // seconds keeps its lock.
        m_lock.setStaleLockTime(0);
        m_lock.lock();
        qputenv("XDG_CONFIG_HOME", m_home.path().toUtf8());
        // Only after the lock is held: earlier, this could delete the file while a parallel test
        // is using it.
        QFile::remove(TMIni::DefaultFileName());
    }
    ~SettingsSandbox()
    {
        // The lock is still held here, since members are destroyed after this body; the next test
        // to get it finds no INI file.
        QFile::remove(TMIni::DefaultFileName());
        // qgetenv() gives an empty array for an unset variable too, so a variable that was set but
        // empty ends up unset.
        if (m_old.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_old);
    }
    QString RegistryText() const
    {
        // A file that cannot be opened reads as empty text, so a check for its content fails in
        // the ordinary way.
        QFile f(TMReg::DefaultFileName());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    QTemporaryDir m_home;
    QByteArray m_old;
    QLockFile m_lock;
};

// With a null owner the component is the top of a tree; the tests free only that one.
TNonVisualComponent *Make(TComponent *owner, const QString &name, int tag = 0)
{
    auto *c = Create<TNonVisualComponent>(owner);
    c->SetName(name);
    c->SetTag(tag);
    return c;
}

QString ExeName() { return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName(); }
} // namespace

TEST(Save, KeyPathFromTheOwnerChain)
{
    TNonVisualComponent *form = Make(nullptr, "TaskForm");
    TNonVisualComponent *panel = Make(form, "Panel_step_3");
    TNonVisualComponent *unnamed = Make(panel, "");
    TNonVisualComponent *grid = Make(unnamed, "Grid1_step_2");
    TNonVisualComponent *root = Make(form, "Root", 1111);
    TNonVisualComponent *inRoot = Make(root, "Edit");
    TNonVisualComponent *tagged = Make(panel, "Own", 1111);
    TNonVisualComponent *noName = Make(form, "");

    struct Case {
        TComponent *component;
        QString key;
    };
    // The walk joins names from the top owner down, with the program's name in front. An owner
    // loses its "_step_3" while the component asked about keeps its own "_step_2", and an unnamed
    // owner becomes "null" while an unnamed component leaves a trailing backslash. Tag 1111 ends
    // the walk at that component and drops the program's name: "Root\Edit".
    const std::vector<Case> cases = {
        {grid, ExeName() + "\\TaskForm\\Panel\\null\\Grid1_step_2"},
        {Make(form, "Grid1"), ExeName() + "\\TaskForm\\Grid1"},
        {inRoot, "Root\\Edit"},
        {root, "Root"},     // its own tag ends the walk at once
        {tagged, "Own"},
        {noName, ExeName() + "\\TaskForm\\"},
        {form, ExeName() + "\\TaskForm"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetSaveKey(c.component), c.key);
    EXPECT_EQ(GetSaveKey(nullptr), QString());
    Free(form);
}

TEST(Save, KeyNameHookRenamesAndStops)
{
    TNonVisualComponent *main = Make(nullptr, "MainForm");
    TNonVisualComponent *session = Make(main, "SessionFrame_1");
    TNonVisualComponent *task = Make(session, "TaskFrame_1_2");
    TNonVisualComponent *grid = Make(task, "Grid");
    QStringList asked;
    // The names are recorded before they are changed, which shows the order of the calls: from the
    // component upwards. After the stop at the session, the main form is not asked and the
    // program's name is not added.
    TSaveKeyHook old = SetSaveKeyHook([&](TComponent *c, QString &name, bool &stop) {
        asked << name;
        if (c == session) {
            name = "TaskSession\\kv";
            stop = true;
        } else if (c == task) {
            name = "OrdersTask"; // a task that names its section; the walk goes on
        }
    });
    EXPECT_EQ(GetSaveKey(grid), "TaskSession\\kv\\OrdersTask\\Grid");
    EXPECT_EQ(asked, (QStringList{"Grid", "TaskFrame_1_2", "SessionFrame_1"}));
    SetSaveKeyHook([&](TComponent *c, QString &name, bool &stop) { stop = c == grid; name = "Only"; });
    EXPECT_EQ(GetSaveKey(grid), "Only");
    // The hooks capture local variables by reference, so none may stay set after this test ends.
    SetSaveKeyHook(old);
    EXPECT_EQ(GetSaveKey(grid), ExeName() + "\\MainForm\\SessionFrame_1\\TaskFrame_1_2\\Grid");
    Free(main);
}

TEST(Save, NoneKindReportsOnceAndReturnsDefaults)
{
    SettingsSandbox sandbox;
    // Created before the TSave, because the report comes from its constructor.
    NotifyCapture capture;
    const TDateTime before = Now();
    TSave save(nullptr, stNone, "A\\B");
    EXPECT_EQ(capture.messages, QStringList{QStringLiteral("Нельзя выбирать тип <mNone>")});
    EXPECT_EQ(save.ReadInteger("i", 7), 7);
    EXPECT_EQ(save.ReadString("s", "d"), "d");
    // Unlike integers and strings, a Boolean ignores the default given and reads as false; a date
    // ignores 100.5 and reads as the current time, hence the bounds on both sides.
    EXPECT_FALSE(save.ReadBool("b", true));
    const TDateTime read = save.ReadDateTime("t", 100.5);
    EXPECT_GE(read, before);
    EXPECT_LE(read, Now());
    save.WriteInteger("i", 1);
    save.WriteString("s", "x");
    save.WriteBool("b", true);
    save.WriteDateTime("t", 1);
    EXPECT_FALSE(QFile::exists(TMReg::DefaultFileName()));
    EXPECT_FALSE(QFile::exists(TMIni::DefaultFileName()));
    EXPECT_EQ(capture.messages.size(), 1);
    // A kind that is none of the known ones reads in the same way: the integer's default, but
    // false for the Boolean.
    TSave other(nullptr, 7, "A");
    EXPECT_EQ(other.ReadInteger("i", 3), 3);
    EXPECT_FALSE(other.ReadBool("b", true));
}

TEST(Save, ValuesRoundTripInBothKinds)
{
    SettingsSandbox sandbox;
    for (int kind : {int(stRegistry), int(stIniFile)}) {
        {
            // The writer is destroyed before the reading starts, so the values must come from what
            // it stored. The reader spells the key in lower case, and "width" too, to show that
            // letter case does not matter.
            TSave save(nullptr, kind, "Kolvaren\\TaskForm\\Grid1");
            save.WriteInteger("Width", -120);
            save.WriteBool("Visible", true);
            save.WriteString("Caption", QString::fromUtf8("Заказы <все>"));
            save.WriteDateTime("When", 45000.75);
            save.WriteDateTime("Midnight", 45000.0);
            save.WriteDateTime("Early", -1.25); // 29.12.1899 06:00
        }
        TSave save(nullptr, kind, "kolvaren\\taskform\\grid1");
        EXPECT_EQ(save.ReadInteger("width", 0), -120) << kind;
        EXPECT_TRUE(save.ReadBool("Visible", false)) << kind;
        EXPECT_EQ(save.ReadString("Caption", ""), QString::fromUtf8("Заказы <все>")) << kind;
        // The registry keeps whole days, the INI file the time of day too.
        EXPECT_EQ(save.ReadDateTime("When", 0), kind == stRegistry ? 45000.0 : 45000.75) << kind;
        EXPECT_EQ(save.ReadString("When", ""), kind == stRegistry ? QString("45000") : DateTimeToStr(45000.75)) << kind;
        EXPECT_EQ(save.ReadDateTime("Midnight", 0), 45000.0) << kind;
        // The registry drops the time towards zero: -1.25 becomes -1, where rounding down would
        // give -2.
        EXPECT_EQ(save.ReadDateTime("Early", 0), kind == stRegistry ? -1.0 : -1.25) << kind;
        EXPECT_EQ(save.ReadInteger("Missing", 5), 5) << kind;
        // The default is cut to whole days as well, 12.5 to 12.
        EXPECT_EQ(save.ReadDateTime("Missing", 12.5), kind == stRegistry ? 12.0 : 12.5) << kind;
        EXPECT_EQ(save.ReadString("Missing", "d"), "d") << kind;
    }
    EXPECT_TRUE(sandbox.RegistryText().contains("[Kolvaren\\TaskForm\\Grid1]\n"));
}

TEST(Save, UnreadableValuesGiveDefaults)
{
    SettingsSandbox sandbox;
    for (int kind : {int(stRegistry), int(stIniFile)}) {
        TSave save(nullptr, kind, "K");
        save.WriteString("five", "5");
        save.WriteString("abc", "abc");
        // Any readable non-zero number may stand for true; "abc" is tried with both defaults, so a
        // fixed answer could not pass.
        EXPECT_TRUE(save.ReadBool("five", false)) << kind;
        EXPECT_FALSE(save.ReadBool("abc", false)) << kind;
        EXPECT_TRUE(save.ReadBool("abc", true)) << kind;
        EXPECT_EQ(save.ReadInteger("abc", -1), -1) << kind;
        EXPECT_EQ(save.ReadDateTime("abc", 3.25), kind == stRegistry ? 3.0 : 3.25) << kind;
    }
}

TEST(Save, EmptyKeyReportsTheOwnerAndUsesTheRoot)
{
    SettingsSandbox sandbox;
    TNonVisualComponent *owner = Make(nullptr, "Grid7");
    for (int kind : {int(stRegistry), int(stIniFile)}) {
        // A new capture for each kind, so that each sees only its own message.
        NotifyCapture capture;
        TSave save(owner, kind, "");
        EXPECT_EQ(capture.messages,
                  QStringList{QStringLiteral("Пустой путь сохранения <Key = NULL> возможно не вызван Load() в классе <Grid7>")});
        save.WriteInteger("x", 4);
        EXPECT_EQ(save.ReadInteger("x", 0), 4);
    }
    // With an empty key the value is still stored, under a section with an empty name.
    EXPECT_TRUE(sandbox.RegistryText().startsWith("[]\nx=4\n"));
    NotifyCapture capture;
    TSave noOwner(nullptr, stRegistry, "");
    EXPECT_EQ(capture.messages,
              QStringList{QStringLiteral("Пустой путь сохранения <Key = NULL> возможно не вызван Load() в классе <>")});
    Free(owner);
}

TEST(Save, ProcessDefaultKind)
{
    const TSaveType was = DefaultSaveType();
    EXPECT_EQ(DefaultSaveType(stRegistry), stRegistry);
    EXPECT_EQ(DefaultSaveType(0), stRegistry);
    EXPECT_EQ(DefaultSaveType(stIniFile), stIniFile);
    // Without an argument the call returns the kind set last and leaves it in force.
    EXPECT_EQ(DefaultSaveType(), stIniFile);
    // Puts the earlier kind back for later tests in this process; stNone is not handed back, and
    // stRegistry takes its place.
    DefaultSaveType(was == stNone ? stRegistry : was);
}
