#pragma once
// Stream packing of stored files (compress type 1): zlib data behind a 4-byte length, as written by
// this program. Unpacking damaged data raises EFileError.
#include <QByteArray>

namespace kv {

QByteArray PackStream(const QByteArray &data);
QByteArray UnpackStream(const QByteArray &packed);

} // namespace kv
