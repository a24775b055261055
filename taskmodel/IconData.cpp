#include "taskmodel/IconData.h"

#include <QBuffer>
#include <QImageReader>

namespace kv {

QString EncodeIconBase64(const QByteArray &bytes)
{
    const QByteArray flat = bytes.toBase64();
    QString out;
    out.reserve(flat.size() + flat.size() / 76 * 2);
    for (qsizetype i = 0; i < flat.size(); i += 76) {
        if (i > 0)
            out += QStringLiteral("\r\n");
        out += QString::fromLatin1(flat.mid(i, 76));
    }
    return out;
}

QByteArray DecodeIconBase64(const QString &text)
{
    // Line breaks (and any other character outside the alphabet) are skipped by the default mode.
    return QByteArray::fromBase64(text.toLatin1());
}

TIconSize ReadIconSize(const QByteArray &bytes)
{
    // ICONDIR: reserved 0, type 1 (icon), count >= 1; then 16-byte entries starting with width, height.
    const auto u16 = [&](int at) { return quint16(uchar(bytes[at]) | (uchar(bytes[at + 1]) << 8)); };
    if (bytes.size() < 6 + 16 || u16(0) != 0 || u16(2) != 1 || u16(4) == 0)
        throw EInvalidGraphic(QStringLiteral("Неверный формат иконки"));
    TIconSize size;
    size.Width = uchar(bytes[6]) == 0 ? 256 : uchar(bytes[6]);
    size.Height = uchar(bytes[7]) == 0 ? 256 : uchar(bytes[7]);
    return size;
}

namespace {

// The size the first entry really holds, read from its own header without decoding it: an entry may be a
// whole PNG file, whose header, not the directory's bytes, says what the decoder would make.
QSize FirstEntrySize(const QByteArray &bytes)
{
    const auto u32 = [&](qsizetype at) {
        return quint32(uchar(bytes[at])) | quint32(uchar(bytes[at + 1])) << 8 | quint32(uchar(bytes[at + 2])) << 16 |
               quint32(uchar(bytes[at + 3])) << 24;
    };
    const quint32 length = u32(6 + 8), offset = u32(6 + 12);
    if (offset >= quint32(bytes.size()) || length > quint32(bytes.size()) - offset || length < 16)
        throw EInvalidGraphic(QStringLiteral("Неверный формат иконки"));
    const QByteArray entry = QByteArray::fromRawData(bytes.constData() + offset, qsizetype(length));
    if (entry.startsWith("\x89PNG\r\n\x1a\n")) {
        QBuffer buffer;
        buffer.setData(entry);
        buffer.open(QIODevice::ReadOnly);
        return QImageReader(&buffer, "png").size();
    }
    // a bitmap's own header: width, then the height of the picture and its mask together
    const auto i32 = [&](qsizetype at) { return qint32(u32(offset + at)); };
    return QSize(i32(4), i32(8) / 2);
}

} // namespace

QImage DecodeIcon(const QByteArray &bytes, int maxSide)
{
    ReadIconSize(bytes);
    const QSize size = FirstEntrySize(bytes);
    if (!size.isValid() || size.isEmpty())
        throw EInvalidGraphic(QStringLiteral("Неверный формат иконки"));
    if (size.width() > maxSide || size.height() > maxSide)
        throw EInvalidGraphic(QStringLiteral("Иконка %1x%2 больше размера списка (%3)").arg(size.width()).arg(size.height()).arg(maxSide));
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    QImage image = reader.read();
    if (image.isNull())
        throw EInvalidGraphic(QStringLiteral("Неверный формат иконки"));
    return image;
}

} // namespace kv
