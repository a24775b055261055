#pragma once
// The bytes of a file as they lie on disk: golden texts and exchange files compared byte for byte.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace kvtest {

// Empty when the file cannot be read.
inline QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A file of the test program's data folder.
inline QByteArray DataFileBytes(const char *name)
{
    return FileBytes(QStringLiteral(KV_TEST_DATA_DIR "/") + QLatin1String(name));
}

} // namespace kvtest
