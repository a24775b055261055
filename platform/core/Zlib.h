#pragma once
// The one zlib helper of the program: whole-buffer deflate and inflate in the zlib wrapper (RFC 1950,
// what compress2 and qCompress write after their length) or as bare deflate data (RFC 1951, the body
// of a gzip member). The stored formats (file blocks, packed streams, gzip archives) are built on it.
#include <QByteArray>
#include <QString>

namespace kv {

enum class TZFormat { Zlib, Raw };

// Packs data whole (level -1: zlib's default, 9: smallest); EFileError when zlib fails.
QByteArray ZPack(const QByteArray &data, TZFormat format, int level = -1);

struct TZUnpacked {
    enum TStatus { Ok, Truncated, Damaged, TooLong };
    TStatus Status = Damaged;
    QByteArray Data;
    qsizetype Consumed = 0; // bytes of the stream read (Ok: the stream's length)
    QString Message;        // zlib's text for damaged data, when it gave one
};

// Unpacks the one stream at the start of packed (bytes after it are left alone). With maxSize >= 0
// the stream is first counted without being kept: one longer than maxSize gives TooLong at the limit
// having held no more than a chunk of it; within it the data is unpacked into one buffer of its size.
// Only Ok carries Data.
TZUnpacked ZUnpack(const QByteArray &packed, TZFormat format, qint64 maxSize = -1);
TZUnpacked ZUnpack(const char *packed, qsizetype size, TZFormat format, qint64 maxSize = -1);

// zlib's checksums of the whole buffer.
quint32 ZAdler32(const QByteArray &data);
quint32 ZCrc32(const QByteArray &data);

} // namespace kv
