#pragma once
// Icon bytes as the task text keeps them: Base64 in lines of 76 characters separated by CR LF, and the
// size of an ".ico" file read from its directory.
#include "platform/core/Exceptions.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

namespace kv {

QString EncodeIconBase64(const QByteArray &bytes);
QByteArray DecodeIconBase64(const QString &text);

struct TIconSize {
    int Width = 0;
    int Height = 0;
};

// Size of the first image of an icon file; raises EInvalidGraphic when the bytes are no icon.
TIconSize ReadIconSize(const QByteArray &bytes);

// Decodes the first image of an icon file; raises EInvalidGraphic when it cannot be decoded, or when the
// image its own header describes is larger than maxSide a side (checked before anything is decoded).
QImage DecodeIcon(const QByteArray &bytes, int maxSide = 256);

} // namespace kv
