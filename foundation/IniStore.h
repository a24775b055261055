#pragma once
// Our own INI-format settings files. Both kinds of the settings store write them: the "registry"
// (Quillmar/registry.ini in the user's config folder, key paths as section names) and the INI file
// named like the executable. Every write re-reads the file under a lock file, merges its one value
// and replaces the file atomically, so two processes do not lose each other's writes.
#include <QString>
#include <QVector>
#include <optional>

namespace kv {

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

    // Raises EFileError when the file cannot be locked or written.
    void WriteString(const QString &section, const QString &ident, const QString &value);
    void WriteInteger(const QString &section, const QString &ident, int value);
    void WriteBool(const QString &section, const QString &ident, bool value);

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
    void Load();
    QString m_fileName;
    bool m_loaded = false;
    QVector<Section> m_sections;
};

// The registry of the current user under the key "Quillmar\": section names are the key paths.
class TMReg : public TMIni {
public:
    TMReg() : TMIni(DefaultFileName()) {}
    explicit TMReg(const QString &fileName) : TMIni(fileName) {}

    static QString DefaultFileName();
};

// The user's config folder of the program (…/Quillmar), created when missing.
QString QuillmarConfigFolder();

} // namespace kv
