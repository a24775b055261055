#include "platform/core/Zlib.h"

#include "platform/core/Exceptions.h"

#include <zlib.h>

namespace kv {

namespace {

int WindowBits(TZFormat format) { return format == TZFormat::Raw ? -MAX_WBITS : MAX_WBITS; }

} // namespace

QByteArray ZPack(const QByteArray &data, TZFormat format, int level)
{
    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, WindowBits(format), 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw EFileError(QStringLiteral("Packing failed (%1)").arg(QString::fromLatin1(zs.msg ? zs.msg : "deflateInit2")));
    QByteArray out(qsizetype(deflateBound(&zs, uLong(data.size()))), Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    const QString message = QString::fromLatin1(zs.msg ? zs.msg : "");
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        throw EFileError(QStringLiteral("Packing failed (zlib %1) %2").arg(rc).arg(message).trimmed());
    return out;
}

TZUnpacked ZUnpack(const QByteArray &packed, TZFormat format, qint64 maxSize)
{
    return ZUnpack(packed.constData(), packed.size(), format, maxSize);
}

namespace {

// Inflates the stream at the start of packed; sink receives the data chunk by chunk and returns false
// to stop (then the result is TooLong). The result's Data is left empty.
template <typename Sink>
TZUnpacked Inflate(const char *packed, qsizetype size, TZFormat format, Sink sink)
{
    TZUnpacked r;
    z_stream zs{};
    if (inflateInit2(&zs, WindowBits(format)) != Z_OK) {
        r.Message = QString::fromLatin1(zs.msg ? zs.msg : "inflateInit2");
        return r;
    }
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed));
    zs.avail_in = uInt(size);
    int rc = Z_OK;
    char chunk[65536];
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef *>(chunk);
        zs.avail_out = sizeof(chunk);
        rc = inflate(&zs, Z_NO_FLUSH);
        if (!sink(chunk, qsizetype(sizeof(chunk) - zs.avail_out))) {
            r.Status = TZUnpacked::TooLong;
            inflateEnd(&zs);
            return r;
        }
    }
    r.Consumed = qsizetype(zs.next_in - reinterpret_cast<const Bytef *>(packed));
    r.Message = QString::fromLatin1(zs.msg ? zs.msg : "");
    inflateEnd(&zs);
    if (rc == Z_STREAM_END)
        r.Status = TZUnpacked::Ok;
    else if (rc == Z_BUF_ERROR)
        r.Status = TZUnpacked::Truncated; // the input ended inside the stream
    else
        r.Status = TZUnpacked::Damaged;
    return r;
}

} // namespace

TZUnpacked ZUnpack(const char *packed, qsizetype size, TZFormat format, qint64 maxSize)
{
    if (maxSize < 0) {
        QByteArray data;
        TZUnpacked r = Inflate(packed, size, format, [&data](const char *chunk, qsizetype n) {
            data.append(chunk, n);
            return true;
        });
        r.Data = std::move(data);
        return r;
    }
    // a small input may unpack to gigabytes: counted first, chunk by chunk, holding none of it, so that
    // one past the limit costs no memory; then unpacked into a buffer of exactly its size
    qint64 total = 0;
    TZUnpacked counted = Inflate(packed, size, format, [&total, maxSize](const char *, qsizetype n) {
        total += n;
        return total <= maxSize;
    });
    if (counted.Status != TZUnpacked::Ok)
        return counted;
    QByteArray data;
    data.reserve(qsizetype(total));
    TZUnpacked r = Inflate(packed, size, format, [&data](const char *chunk, qsizetype n) {
        data.append(chunk, n);
        return true;
    });
    r.Data = std::move(data);
    return r;
}

quint32 ZAdler32(const QByteArray &data)
{
    const uLong a = adler32(0L, Z_NULL, 0);
    return quint32(adler32_z(a, reinterpret_cast<const Bytef *>(data.constData()), size_t(data.size())));
}

quint32 ZCrc32(const QByteArray &data)
{
    const uLong c = crc32(0L, Z_NULL, 0);
    return quint32(crc32_z(c, reinterpret_cast<const Bytef *>(data.constData()), size_t(data.size())));
}

} // namespace kv
