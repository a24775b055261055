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

QImage DecodeIcon(const QByteArray &bytes)
{
    ReadIconSize(bytes);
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
