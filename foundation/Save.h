#pragma once
// The settings store: a short-lived object made for one owner component, one store kind and one
// key path, used for a few reads or writes. Key paths come from the owner chain (GetSaveKey); the
// store kind of the whole process is set once at start-up (DefaultSaveType).
#include "foundation/IniStore.h"
#include "platform/core/SysUtils.h"

#include <QString>
#include <functional>
#include <memory>

namespace kv {

class TComponent;

enum TSaveType { stNone = 0, stRegistry = 1, stIniFile = 2 };

class TSave {
public:
    TSave(TComponent *owner, int kind, const QString &key);
    ~TSave();
    TSave(const TSave &) = delete;
    TSave &operator=(const TSave &) = delete;

    int ReadInteger(const QString &ident, int def);
    bool ReadBool(const QString &ident, bool def);
    QString ReadString(const QString &ident, const QString &def);
    TDateTime ReadDateTime(const QString &ident, TDateTime def);
    // A remembered size, place, width or index read back within what its window can hold now (see Within); with
    // nothing remembered, def as it is.
    int ReadWithin(const QString &ident, int def, int lo, int hi);
    // Whether an integer is remembered under the name.
    bool HoldsInteger(const QString &ident);

    // Writes never raise: a settings file that cannot take them is told about once and left alone for the run.
    void WriteInteger(const QString &ident, int value);
    void WriteBool(const QString &ident, bool value);
    void WriteString(const QString &ident, const QString &value);
    void WriteDateTime(const QString &ident, TDateTime value);

    std::unique_ptr<TMIni> Ini; // for stIniFile
    std::unique_ptr<TMReg> Reg; // for stRegistry
    int Kind = stNone;
    QString Key;
    TComponent *Owner = nullptr;

private:
    TMIni *Store() const; // the file behind either kind, or null
    void Write(const QString &ident, const QString &value);
};

// What a remembered size, splitter place, column width or selected index may be when it is read back: kept by a
// larger window, typed into the file or left by an object since deleted, it would otherwise size a part beyond
// its window or pick what is not there. Clamped to lo..hi; a hi below lo (a window too small to hold the
// least) gives lo.
int Within(int value, int lo, int hi);

// The start's look at the settings file of that store kind: one that cannot be read or written is said now, once,
// and left alone for the run.
void CheckSettingsStore(int kind);

// With a kind other than 0 it becomes the process default; the current default is returned.
TSaveType DefaultSaveType(int kind = 0);

// The key-name hook the main window installs: it may replace the name proposed for a component
// and may stop the walk up the owner chain.
using TSaveKeyHook = std::function<void(TComponent *component, QString &name, bool &stop)>;
// Installs the hook (an empty function removes it) and returns the previous one.
TSaveKeyHook SetSaveKeyHook(TSaveKeyHook hook);

// The key path of a component: executable name, owner names and the component's name joined by
// "\", cut short by an owner with Tag 1111 or by the hook.
QString GetSaveKey(TComponent *component);

} // namespace kv
