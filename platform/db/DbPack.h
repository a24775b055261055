#pragma once
// Stream packing of stored files (compress type 1): zlib data behind its 4-byte big-endian length, as
// written by this program (platform/core/Zlib.h). Unpacking damaged data raises EFileError.
#include <QByteArray>

namespace kv {

QByteArray PackStream(const QByteArray &data);
QByteArray UnpackStream(const QByteArray &packed);

} // namespace kv
