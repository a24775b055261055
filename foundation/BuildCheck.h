#pragma once
// What an update accepts as a new program build: exactly the bytes that were stored (size and
// SHA-256 both match), signed by the key the program was built with (BuildSignature.h), and a file
// carrying our version block. Both the log-on check and the
// updater ask the same questions, so they share this.
#include <QByteArray>
#include <QString>

namespace kv {

QString Sha256Hex(const QByteArray &data);

// Empty when the bytes are acceptable, otherwise the reason (Russian, for the user). The hash is
// required; the version, when given, must be the FileVersion of the block.
QString CheckBuildBytes(const QByteArray &bytes, const QString &sha256, qint64 size,
                        const QString &version = QString());
QString CheckBuildFile(const QString &path, const QString &sha256, qint64 size, const QString &version = QString());

// The expected hash and size as one command-line argument ("sha256:<hex>:<size>") and back.
QString BuildStampText(const QString &sha256, qint64 size);
bool ParseBuildStamp(const QString &text, QString *sha256, qint64 *size);

// A new folder in the temporary folder that only the user may enter (mode 0700), named prefix and
// a random tail; empty when it cannot be made.
QString MakePrivateTempDir(const QString &prefix);

} // namespace kv
