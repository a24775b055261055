#pragma once
// Version information of our executables: the block kv_version_block() links into each of them,
// read from the running program or from another executable file.
#include <QByteArray>
#include <QString>
#include <optional>

namespace kv {

class TMVersions {
public:
    bool Loaded = false;
    QString FileVersion;
    QString LegalCopyright;
    QString ProductName;
    QString FileDescription;
    QString CompanyName;

    TMVersions() = default;
    explicit TMVersions(const QString &fileName) { Load(fileName); }

    // Reads the version block of the file (the running executable when the name is empty). False,
    // with the strings left as they were, for a file without a block or without a translation.
    bool Load(const QString &fileName = QString());

    // The value at path + "\" + name of a version block's data (names compared without case).
    static std::optional<QString> QueryString(const QByteArray &versionData, const QString &path,
                                              const QString &name);

    // "[Версия:<FileVersion>] <build date> <build time>" with the running program's build stamp,
    // such as "Mar 05 2021" and "09:41:07".
    QString GetVersionText() const;

    // The block's data (without its markers) found in the bytes of an executable; empty when none.
    static QByteArray FindVersionData(const QByteArray &fileBytes);
};

} // namespace kv
