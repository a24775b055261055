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

} // namespace kvtest
