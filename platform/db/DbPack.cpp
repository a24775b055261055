/*
 * Packs bytes as a 4-byte length followed by zlib data, and unpacks them again, accepting the
 * result only when its size equals the stored length.
 */
#include "platform/db/DbPack.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Zlib.h"

namespace kv {

QByteArray PackStream(const QByteArray &data)
{
    const quint32 n = quint32(data.size());
    QByteArray out;
    // The highest byte goes first: 300 bytes of data give 00 00 01 2C.
    out.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    return out + ZPack(data, TZFormat::Zlib, 9);
}

QByteArray UnpackStream(const QByteArray &packed)
{
    // Empty input gives empty data, while one to three bytes cannot hold the length and raise.
    if (packed.isEmpty())
        return {};
    if (packed.size() < 4)
        throw EFileError(QStringLiteral("Packed data is damaged"));
    const auto *b = reinterpret_cast<const uchar *>(packed.constData());
    const qint64 size = qint64(quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]));
    const TZUnpacked r = ZUnpack(packed.constData() + 4, packed.size() - 4, TZFormat::Zlib, size);
    if (r.Status != TZUnpacked::Ok || r.Data.size() != size)
        throw EFileError(QStringLiteral("Packed data is damaged"));
    return r.Data;
}

} // namespace kv
