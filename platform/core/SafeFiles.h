#pragma once
// Writing files where other local users may plant names. In a folder only the user can change (his
// own, writable by nobody else) a file is replaced whole through a temporary copy, as an editor
// does. Anywhere else a name that is a symbolic link is refused, a new file is created exclusively,
// and an existing one is overwritten only when it is the user's own plain file with one name.
#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace kv {

// True when only the user (and root) can add, remove or rename entries of the folder.
bool IsOwnFolder(const QString &folder);

// Writes the whole file; permissions, when given, are set before anybody can open it. False with
// the reason in error when it was not written.
bool WriteFileNoLinks(const QString &path, const QByteArray &bytes, QString *error,
                      QFileDevice::Permissions permissions = {});

} // namespace kv
