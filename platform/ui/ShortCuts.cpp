/*
 * Translates key combinations between three forms: the short-cut word, its text and Qt's keys. The
 * word is the hub: TextToShortCut and KeyToShortCut build it, ShortCutToText and
 * ShortCutToKeySequence take it apart. KeyName is the one source of key names, and the table for
 * parsing is made from it, so text written here can be read back. A key that has no counterpart
 * yields 0 or an empty result, and its modifiers are dropped with it.
 */
#include "platform/ui/ShortCuts.h"
#include <QHash>

namespace kv {

namespace {

QString KeyName(int vk)
{
    switch (vk) {
    case vkBack: return QStringLiteral("BkSp");
    case vkTab: return QStringLiteral("Tab");
    case vkReturn: return QStringLiteral("Enter");
    case vkEscape: return QStringLiteral("Esc");
    case vkSpace: return QStringLiteral("Space");
    case vkPrior: return QStringLiteral("Page Up");
    case vkNext: return QStringLiteral("Page Down");
    case vkEnd: return QStringLiteral("End");
    case vkHome: return QStringLiteral("Home");
    case vkLeft: return QStringLiteral("Left");
    case vkUp: return QStringLiteral("Up");
    case vkRight: return QStringLiteral("Right");
    case vkDown: return QStringLiteral("Down");
    case vkInsert: return QStringLiteral("Ins");
    case vkDelete: return QStringLiteral("Del");
    default: break;
    }
    // These codes equal the ASCII digits and letters. The numpad range further down gives the same
    // digit names, so "5" stands for both 0x35 and 0x65.
    if (vk >= 0x30 && vk <= 0x39)
        return QString(QChar('0' + vk - 0x30));
    if (vk >= 0x41 && vk <= 0x5A)
        return QString(QChar('A' + vk - 0x41));
    if (vk >= 0x60 && vk <= 0x69)
        return QString(QChar('0' + vk - 0x60));
    // The range ends at F24: 0x87 - 0x70 + 1 = 24.
    if (vk >= vkF1 && vk <= 0x87)
        return QStringLiteral("F%1").arg(vk - vkF1 + 1);
    return QString();
}

// Keys in the order the class library lists them; the first match of a name wins.
const QHash<QString, int> &NameTable()
{
    static const QHash<QString, int> table = [] {
        QHash<QString, int> t;
        // QHash::insert replaces an earlier value, so the lowest code wins: "0" is first stored as
        // 0x60, then overwritten with 0x30.
        for (int vk = 0xFF; vk >= 1; --vk) { // downwards: letters/digits over numpad duplicates
            const QString n = KeyName(vk);
            if (!n.isEmpty())
                t.insert(n.toUpper(), vk);
        }
        return t;
    }();
    return table;
}

} // namespace

TShortCut ShortCut(int key, TShiftState shift)
{
    // The mask keeps a large key value from spilling into the modifier bits. Mouse buttons in
    // shift are ignored.
    TShortCut sc = TShortCut(key & 0xFF);
    if (shift & ssShift)
        sc |= scShift;
    if (shift & ssCtrl)
        sc |= scCtrl;
    if (shift & ssAlt)
        sc |= scAlt;
    return sc;
}

QString ShortCutToText(TShortCut sc)
{
    const QString name = KeyName(sc & 0xFF);
    if (name.isEmpty())
        return QString();
    QString s;
    if (sc & scShift)
        s += QStringLiteral("Shift+");
    if (sc & scCtrl)
        s += QStringLiteral("Ctrl+");
    if (sc & scAlt)
        s += QStringLiteral("Alt+");
    return s + name;
}

TShortCut TextToShortCut(const QString &text)
{
    QString rest = text.trimmed();
    TShortCut mods = 0;
    // Prefixes are taken off in whatever order they come. "ctrl+shift+a" gives 0x4000 | 0x2000 |
    // 0x41 = 0x6041, which ShortCutToText writes as "Shift+Ctrl+A".
    for (;;) {
        if (rest.startsWith(QLatin1String("Shift+"), Qt::CaseInsensitive)) {
            mods |= scShift;
            rest = rest.mid(6);
        } else if (rest.startsWith(QLatin1String("Ctrl+"), Qt::CaseInsensitive)) {
            mods |= scCtrl;
            rest = rest.mid(5);
        } else if (rest.startsWith(QLatin1String("Alt+"), Qt::CaseInsensitive)) {
            mods |= scAlt;
            rest = rest.mid(4);
        } else
            break;
    }
    const auto it = NameTable().constFind(rest.toUpper());
    // Modifiers without a known key count as nothing: "Ctrl+" leaves an empty name and returns 0,
    // as does "Ctrl+ A", since inner spaces are not trimmed.
    if (it == NameTable().constEnd())
        return 0;
    return TShortCut(mods | *it);
}

int VirtualKeyFromQt(int k)
{
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return 0x41 + (k - Qt::Key_A);
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return 0x30 + (k - Qt::Key_0);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return vkF1 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Backspace: return vkBack;
    case Qt::Key_Tab: return vkTab;
    case Qt::Key_Return: case Qt::Key_Enter: return vkReturn;
    case Qt::Key_Escape: return vkEscape;
    case Qt::Key_Space: return vkSpace;
    case Qt::Key_PageUp: return vkPrior;
    case Qt::Key_PageDown: return vkNext;
    case Qt::Key_End: return vkEnd;
    case Qt::Key_Home: return vkHome;
    case Qt::Key_Left: return vkLeft;
    case Qt::Key_Up: return vkUp;
    case Qt::Key_Right: return vkRight;
    case Qt::Key_Down: return vkDown;
    case Qt::Key_Insert: return vkInsert;
    case Qt::Key_Delete: return vkDelete;
    default: return 0;
    }
}

static int QtKeyFromVirtual(int vk)
{
    if (vk >= 0x41 && vk <= 0x5A)
        return Qt::Key_A + (vk - 0x41);
    if (vk >= 0x30 && vk <= 0x39)
        return Qt::Key_0 + (vk - 0x30);
    // Numpad digits share Qt's digit keys, so a trip through Qt brings 0x65 back as 0x35.
    if (vk >= 0x60 && vk <= 0x69)
        return Qt::Key_0 + (vk - 0x60);
    if (vk >= vkF1 && vk <= 0x87)
        return Qt::Key_F1 + (vk - vkF1);
    // Searches through VirtualKeyFromQt, so the named keys are paired in one place. A key added to
    // that switch must be added to this list too. Key_Enter is left out because Key_Return already
    // stands for vkReturn.
    for (int k : {Qt::Key_Backspace, Qt::Key_Tab, Qt::Key_Return, Qt::Key_Escape, Qt::Key_Space, Qt::Key_PageUp,
                  Qt::Key_PageDown, Qt::Key_End, Qt::Key_Home, Qt::Key_Left, Qt::Key_Up, Qt::Key_Right,
                  Qt::Key_Down, Qt::Key_Insert, Qt::Key_Delete})
        if (VirtualKeyFromQt(k) == vk)
            return k;
    return 0;
}

QKeySequence ShortCutToKeySequence(TShortCut sc)
{
    const int key = QtKeyFromVirtual(sc & 0xFF);
    if (!key)
        return QKeySequence();
    Qt::KeyboardModifiers m;
    if (sc & scShift)
        m |= Qt::ShiftModifier;
    if (sc & scCtrl)
        m |= Qt::ControlModifier;
    if (sc & scAlt)
        m |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(m, Qt::Key(key)));
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons)
{
    TShiftState s;
    if (mods & Qt::ShiftModifier)
        s |= ssShift;
    if (mods & Qt::ControlModifier)
        s |= ssCtrl;
    if (mods & Qt::AltModifier)
        s |= ssAlt;
    if (buttons & Qt::LeftButton)
        s |= ssLeft;
    if (buttons & Qt::RightButton)
        s |= ssRight;
    if (buttons & Qt::MiddleButton)
        s |= ssMiddle;
    return s;
}

TShortCut KeyToShortCut(int qtKey, Qt::KeyboardModifiers mods)
{
    const int vk = VirtualKeyFromQt(qtKey);
    // A modifier pressed alone, such as Key_Shift, has no code here and gives 0, not a word
    // holding just modifier bits.
    if (!vk)
        return 0;
    return ShortCut(vk, ShiftStateOf(mods));
}

} // namespace kv
