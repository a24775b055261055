/*
 * Reads and writes remembered settings through one of two stores, and builds the key paths they
 * are filed under. The constructor makes at most one store from the kind, and both reads and
 * writes reach it through Store(). Typed writes become text and meet in Write(). The process-wide
 * default kind and the key hook live in this unit; GetSaveKey() calls the hook, when one is set,
 * for the component and for each owner it visits.
 */
#include "foundation/Save.h"

#include "platform/core/Component.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Notifier.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {
TSaveType g_defaultSaveType = stNone;

// A function-local static is built on first use, so the hook can be reached even while other
// units' globals are still being initialised.
TSaveKeyHook &Hook()
{
    static TSaveKeyHook hook;
    return hook;
}

constexpr int RootTag = 1111;

bool IsApplication(const TComponent *c)
{
    return c->Self() == QCoreApplication::instance() || c->ClassName() == QStringLiteral("TApplication");
}

// Drops the time of day by cutting toward zero: 45000.75 gives 45000, -1.5 gives -1. The limits
// are tested before the cast because converting a double outside int's range is undefined.
int WholeDays(TDateTime value)
{
    const double days = std::trunc(value);
    if (days > INT_MAX)
        return INT_MAX;
    if (days < INT_MIN)
        return INT_MIN;
    return int(days);
}
} // namespace

// Kind stNone leaves both Reg and Ini null; Store() then returns null, integer and string reads
// give back their default and writes do nothing.
TSave::TSave(TComponent *owner, int kind, const QString &key) : Kind(kind), Key(key), Owner(owner)
{
    if (kind == stNone)
        Notify(NotifyKind::Error, QStringLiteral("Нельзя выбирать тип <mNone>"));
    else if (kind == stRegistry)
        Reg = std::make_unique<TMReg>();
    else if (kind == stIniFile)
        Ini = std::make_unique<TMIni>(TMIni::DefaultFileName());
    if (key.isEmpty())
        Notify(NotifyKind::Error,
               QStringLiteral("Пустой путь сохранения <Key = NULL> возможно не вызван Load() в классе <%1>")
                   .arg(owner ? owner->Name() : QString()));
}

TSave::~TSave() = default;

TMIni *TSave::Store() const
{
    if (Reg)
        return Reg.get();
    return Ini.get();
}

int TSave::ReadInteger(const QString &ident, int def)
{
    TMIni *store = Store();
    return store ? store->ReadInteger(Key, ident, def) : def;
}

bool TSave::ReadBool(const QString &ident, bool def)
{
    TMIni *store = Store();
    return store ? store->ReadBool(Key, ident, def) : false;
}

QString TSave::ReadString(const QString &ident, const QString &def)
{
    TMIni *store = Store();
    return store ? store->ReadString(Key, ident, def) : def;
}

// Blanks around the number are ignored, so " 12 " counts; a missing entry, empty text, words or a
// number too large for int do not.
bool TSave::HoldsInteger(const QString &ident)
{
    TMIni *store = Store();
    const std::optional<QString> value = store ? store->Value(Key, ident) : std::nullopt;
    bool number = false;
    if (value)
        value->trimmed().toInt(&number);
    return number;
}

int TSave::ReadWithin(const QString &ident, int def, int lo, int hi)
{
    // nothing remembered: the program's own size stands as it gave it
    TMIni *store = Store();
    if (!store || !store->Value(Key, ident))
        return def;
    // A remembered 5000 read with limits 0 and 1200 comes back as 1200.
    return Within(store->ReadInteger(Key, ident, def), lo, hi);
}

TDateTime TSave::ReadDateTime(const QString &ident, TDateTime def)
{
    // The default loses its time of day here too, matching what WriteDateTime() stores in this
    // kind.
    if (Reg)
        return TDateTime(Reg->ReadInteger(Key, ident, WholeDays(def)));
    if (Ini) {
        const auto text = Ini->Value(Key, ident);
        TDateTime value = 0;
        if (text && TryStrToDateTime(*text, value))
            return value;
        // Reached when the entry is missing or its text does not parse as a date and time.
        return def;
    }
    return Now();
}

void TSave::Write(const QString &ident, const QString &value)
{
    TMIni *store = Store();
    if (!store)
        return;
    // remembered state is written from closes and destructors: a file that cannot take it was told about once
    // by the store and is left alone, and the window goes on closing
    try {
        store->WriteString(Key, ident, value);
    } catch (const EFileError &) {
    }
}

void TSave::WriteInteger(const QString &ident, int value) { Write(ident, QString::number(value)); }

void TSave::WriteBool(const QString &ident, bool value) { Write(ident, value ? QStringLiteral("1") : QStringLiteral("0")); }

void TSave::WriteString(const QString &ident, const QString &value) { Write(ident, value); }

void TSave::WriteDateTime(const QString &ident, TDateTime value)
{
    // The registry keeps whole days only; the INI file the date and time as text.
    if (Reg)
        Write(ident, QString::number(WholeDays(value)));
    else if (Ini)
        Write(ident, DateTimeToStr(value));
}

void CheckSettingsStore(int kind)
{
    if (kind == stRegistry)
        TMIni::CheckStore(TMReg::DefaultFileName());
    else if (kind == stIniFile)
        TMIni::CheckStore(TMIni::DefaultFileName());
}

// The lower limit is applied last, so it wins when the limits cross: Within(50, 100, 80) gives
// 100. std::clamp would be undefined there.
int Within(int value, int lo, int hi) { return std::max(lo, std::min(value, hi)); }

TSaveType DefaultSaveType(int kind)
{
    // As 0 is also stNone, a call can only query the default or replace it, not set it back to
    // stNone.
    if (kind != 0)
        g_defaultSaveType = TSaveType(kind);
    return g_defaultSaveType;
}

TSaveKeyHook SetSaveKeyHook(TSaveKeyHook hook)
{
    TSaveKeyHook old = std::move(Hook());
    Hook() = std::move(hook);
    return old;
}

QString GetSaveKey(TComponent *component)
{
    if (!component)
        return QString();
    const TSaveKeyHook &hook = Hook();
    QString path = component->Name();
    bool stop = false;
    if (hook)
        hook(component, path, stop);
    // Tested after the hook, so even a root component can be renamed; a path ended here or in the
    // loop carries no executable name.
    if (component->Tag() == RootTag || stop)
        return path;
    for (TComponent *owner = component->Owner(); owner && !IsApplication(owner); owner = owner->Owner()) {
        QString name = owner->Name();
        // Cuts the name from "_step_" on, so owners "Main_step_1" and "Main_step_2" share the key
        // "Main". The component's own name is not cut.
        const qsizetype step = name.indexOf(QStringLiteral("_step_"), 0, Qt::CaseSensitive);
        if (step >= 0)
            name.truncate(step);
        stop = false;
        if (hook)
            hook(owner, name, stop);
        // Keeps a nameless owner's level in the path, unless the hook has supplied a name.
        if (name.isEmpty())
            name = QStringLiteral("null");
        path = name + u'\\' + path;
        if (owner->Tag() == RootTag || stop)
            return path;
    }
    // The walk ran out of owners or met the application: Edit1 owned by Main in app.exe gives
    // "app\Main\Edit1".
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + u'\\' + path;
}

} // namespace kv
