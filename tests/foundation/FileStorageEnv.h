#pragma once
// Helpers of the file storage tests (here and in tests/components).
#include "foundation/FileStorage.h"

#include <QBuffer>
#include <QRandomGenerator>

namespace kvtest {

inline QByteArray RandomBytes(int size, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray b(size, Qt::Uninitialized);
    for (char &c : b)
        c = char(gen.bounded(256));
    return b;
}

// Stores data under the name (the folder is ignored), on the session.
inline int UploadBytes(kv::TDbSession *session, const QString &name, const QByteArray &data, int compress,
                       int blockSize = 1000)
{
    kv::TOracleFileStorage fs(session, compress, blockSize);
    QBuffer in;
    in.setData(data);
    in.open(QIODevice::ReadOnly);
    return fs.Upload(QStringLiteral("/no/such/folder/") + name, in);
}

} // namespace kvtest
