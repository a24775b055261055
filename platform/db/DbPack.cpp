#include "platform/db/DbPack.h"

#include "platform/core/Exceptions.h"

namespace kv {

QByteArray PackStream(const QByteArray &data) { return qCompress(data, 9); }

QByteArray UnpackStream(const QByteArray &packed)
{
    if (packed.isEmpty())
        return {};
    QByteArray out = qUncompress(packed);
    // qUncompress answers damaged data with an empty array; an empty original packs to 4+ bytes
    // whose length header is 0
    const bool emptyOriginal = packed.size() >= 4 && packed.left(4) == QByteArray(4, '\0');
    if (out.isEmpty() && !emptyOriginal)
        throw EFileError(QStringLiteral("Packed data is damaged"));
    return out;
}

} // namespace kv
