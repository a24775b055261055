#pragma once
// Our own INI-format settings files. Both kinds of the settings store write them: the "registry"
// (Quillmar/registry.ini in the user's config folder, key paths as section names) and the INI file
// named like the executable. Every write re-reads the file under a lock file, merges its one value
// and replaces the file atomically, so two processes do not lose each other's writes. While a
// TSettingsWrites lives, writes wait in memory and each file is replaced once when it goes.
#include <QString>
#include <QVector>
#include <optional>

namespace kv {

class TFileLock;

class TMIni {
public:
    explicit TMIni(const QString &fileName);
    virtual ~TMIni() = default;

    const QString &FileName() const { return m_fileName; }

    // Sections and identifiers are found without regard to case, as on the original platform.
    std::optional<QString> Value(const QString &section, const QString &ident);
    QString ReadString(const QString &section, const QString &ident, const QString &def);
    int ReadInteger(const QString &section, const QString &ident, int def);
    bool ReadBool(const QString &section, const QString &ident, bool def);

    // Raises EFileError when the file cannot be locked or written, or was refused earlier in the run: a file
    // that could not be read or written is told once (through the notifier) and left alone until the program ends.
    void WriteString(const QString &section, const QString &ident, const QString &value);
    void WriteInteger(const QString &section, const QString &ident, int value);
    void WriteBool(const QString &section, const QString &ident, bool value);

    // Reads the file and makes sure its folder takes the writes, as a start does before the first of them:
    // a file refused is said now, not at a close.
    static void CheckStore(const QString &fileName);
    // Whether the file was refused for the run.
    static bool Refused(const QString &fileName);

    // The INI file of the program: beside the executable, named like it with ".ini", or in the
    // user's config folder (Quillmar/) when the executable's folder is not writable.
    static QString DefaultFileName();

    // Decimal with an optional sign (blanks around allowed), or hexadecimal after "$" or "0x".
    static std::optional<int> ParseInteger(const QString &text);

    struct Entry {
        QString ident;
        QString value;
    };
    struct Section {
        QString name;
        QVector<Entry> entries;
    };

    // The text of a file and back; exposed for the tests of the format.
    static QVector<Section> Parse(const QString &text);
    static QString Format(const QVector<Section> &sections);

private:
    friend class TSettingsWrites;
    void Load();
    // Locks the file, merges the values into what is on disk now and replaces it in one durable write.
    static QVector<Section> WriteValues(const QString &fileName, const QVector<Section> &values);
    // Takes the lock of the file, its folder made first; refuses the file when either cannot be.
    static void LockStore(const QString &fileName, TFileLock &lock);
    QString m_fileName;
    bool m_loaded = false;
    QVector<Section> m_sections;
};

// While one lives, the settings writes of the process are kept in memory: every store reads them back
// at once, and when the outermost one goes each file written is replaced once, its values merged into
// what is on disk then (a crash before leaves the file as it was). Closing the program writes its many
// windows' settings so, in one durable write. Main thread only.
class TSettingsWrites {
public:
    TSettingsWrites();
    ~TSettingsWrites(); // a file that cannot be written is told through the notifier
    TSettingsWrites(const TSettingsWrites &) = delete;
    TSettingsWrites &operator=(const TSettingsWrites &) = delete;
    // Whether writes are being kept now.
    static bool Active();
};

// The registry of the current user under the key "Quillmar\": section names are the key paths.
class TMReg : public TMIni {
public:
    TMReg() : TMIni(DefaultFileName()) {}
    explicit TMReg(const QString &fileName) : TMIni(fileName) {}

    static QString DefaultFileName();
};

// The user's config folder of the program (…/Quillmar), created when missing, then for the user alone (mode 700).
QString QuillmarConfigFolder();

} // namespace kv
