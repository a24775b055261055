#pragma once
// The one compressed file format of the program (a gzip member whose MTIME carries the Adler-32 of
// the data) and the file helpers around it: packing texts to files, unpacking ".gz" streams,
// dialog filters of task and domain files, and the keyed byte transformation of the encryptor.
#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <memory>

namespace kv {

inline const QString DomainFileExt = QStringLiteral(".dkvn");
inline const QString TaskFileExt = QStringLiteral(".tkvn");
inline const QString ArchiveFileExt = QStringLiteral(".gz");

// One gzip member of the data: FNAME = name ("1" when empty), MTIME = Adler-32 of the data (most
// significant byte first), raw deflate at zlib's default level, CRC-32 and length trailer.
// Returns false (with the reason in error) when the compressor fails.
bool GzipPack(const QByteArray &data, const QString &name, QByteArray &packed, QString *error = nullptr);

// Decodes every gzip member of packed into data. Members whose MTIME is the Adler-32 of their data
// are ours; any other member must match its CRC-32 and length. False (reason in error) on a damaged
// or foreign stream; data is then left untouched.
// Unpacking stops with an error once the data would pass limit (0: MaxUnpackedSize()); tooLarge then says so.
bool GzipUnpack(const QByteArray &packed, QByteArray &data, QString *error = nullptr, qint64 limit = 0,
                bool *tooLarge = nullptr);
// The most bytes any gzip input may unpack to (the setting "MaxUnpackedMB", 256 MB by default);
// 0 or less sets the default back.
qint64 MaxUnpackedSize();
void SetMaxUnpackedSize(qint64 bytes);
// The most bytes one task or domain text may have, read from a file, an exchange file or a download, and
// what a ".gz" of one may unpack to (the setting "MaxTextMB", 8 MB by default); 0 or less sets the default back.
qint64 MaxTextSize();
void SetMaxTextSize(qint64 bytes);
// What the user is told when the text of name passes MaxTextSize().
QString TextTooLargeText(const QString &name);
// Raises EFileError (TextTooLargeText) when size passes MaxTextSize().
void CheckTextSize(qint64 size, const QString &name);
// The most bytes an exchange file may have as a whole, packed or unpacked: MaxUnpackedSize() (each task or
// domain text in it is held to MaxTextSize() when it is read), and what the user is told past it.
qint64 MaxExchangeFileSize();
QString ExchangeFileTooLargeText(const QString &name);
// The text bytes of a file or download named name: unpacked when the name ends exactly in ".gz", each step within
// MaxTextSize(). A text that passes it raises EFileError (TextTooLargeText); a damaged archive EFileError too.
QByteArray TextBytes(const QByteArray &bytes, const QString &name);

// Writes the text (system code page) to the file, as one gzip member when compress is 1. A failing
// compressor is shown and gives false with nothing written; a file that cannot be written raises
// EFileError.
bool PackToArchive(const QString &text, const QString &fileName, int compress);

// For a file name ending exactly in ".gz": replaces the stream's content by the member decoded from
// its current position and rewinds it. Other names leave the stream as it is. False (after a
// message) when decoding fails; the stream then keeps its content.
bool UnpackArchive(QBuffer &stream, const QString &fileName);
// What the user is told when packed data cannot be unpacked ("архив повреждён" when no reason is known).
QString UnpackErrorText(const QString &reason);

// The file's content (a task, domain or list text), unpacked when its name ends in ".gz", at position 0; null when
// unpacking failed. A file that cannot be opened, or whose content passes the limit (0: MaxTextSize(); an exchange
// file's reader gives MaxExchangeFileSize()), raises EFileError.
std::unique_ptr<QBuffer> LoadArchiveFile(const QString &fileName, qint64 limit = 0);

QString AddAllFilesFilter(const QString &filter);
QString AreaFileFilter();
QString TaskFileFilter();

// Byte p of the source (read from its start) XOR the low byte of key[(p + 1) % key length], written
// at the destination's position; the destination is rewound. An empty key raises kv::Exception.
void XorStream(QIODevice &source, QIODevice &destination, const QString &key);

} // namespace kv
