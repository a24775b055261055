#pragma once
// The bytes of an ".ico" file of one square icon filled with a colour, as the task-model tests use them.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>

namespace kvtest {

inline QByteArray IcoBytes(int size, Qt::GlobalColor color = Qt::green)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray ico;
    QBuffer buffer(&ico);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "ico").write(image);
    return ico;
}

// An ".ico" file whose one entry is a whole PNG of the given size, its directory saying 256 (a zero byte),
// as a planted icon does it: the bytes stay small, the picture does not.
inline QByteArray IcoWithPngEntry(int size)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const auto le = [](quint32 v, int n) {
        QByteArray b;
        for (int i = 0; i < n; ++i)
            b += char((v >> (8 * i)) & 0xff);
        return b;
    };
    return le(0, 2) + le(1, 2) + le(1, 2) + QByteArray(4, '\0') + le(1, 2) + le(32, 2) + le(quint32(png.size()), 4) +
           le(22, 4) + png;
}

} // namespace kvtest
