/*
 * Packs byte arrays into gzip members and unpacks them under size limits, and on top of that reads
 * and writes text and exchange files, builds file dialog filters and XORs a stream with a key.
 * Reading runs from the file through a size check and UnpackText to GzipUnpack, which calls
 * UnpackMember until the input is used up. The limits are two process-wide atomics with setters,
 * read at call time. Passing a limit while loading text raises EFileError, while a damaged archive
 * is mostly reported by a false or null result.
 */
#include "foundation/Archive.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Notifier.h"
#include "platform/core/SafeFiles.h"
#include "platform/core/Zlib.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <atomic>

namespace kv {

namespace {
// Bits of the fourth header byte. All but FlagText announce an optional part after the ten fixed
// bytes, and the parts stand in a set order: extra, name, comment, header CRC.
constexpr unsigned char FlagText = 1, FlagHeaderCrc = 2, FlagExtra = 4, FlagName = 8, FlagComment = 16;

quint32 ReadLE32(const unsigned char *p)
{
    // Each byte is widened to quint32 before the shift; as a plain int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint32 ReadBE32(const unsigned char *p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
}

void AppendLE32(QByteArray &out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

void AppendBE32(QByteArray &out, quint32 v)
{
    for (int i = 3; i >= 0; --i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

void SetError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// One member starting at offset; on success moves offset past it and appends its data.
bool UnpackMember(const QByteArray &packed, qsizetype &offset, QByteArray &out, QString *error, qint64 maxSize,
                  bool *tooLarge)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(packed.constData());
    const qsizetype size = packed.size();
    qsizetype p = offset;
    // The length is tested first, so the later operands never read past the end. After the two
    // signature bytes, 8 is the deflate method, the one method accepted.
    if (size - p < 10 || bytes[p] != 0x1F || bytes[p + 1] != 0x8B || bytes[p + 2] != 8) {
        SetError(error, QStringLiteral("неверный заголовок архива"));
        return false;
    }
    const unsigned char flags = bytes[p + 3];
    // The three top flag bits are reserved by the gzip format. A set one may announce a part
    // unknown here, and the start of the data could then not be found.
    if (flags & 0xE0) {
        SetError(error, QStringLiteral("неверный заголовок архива"));
        return false;
    }
    const quint32 mtime = ReadBE32(bytes + p + 4);
    p += 10;
    auto truncated = [&] {
        SetError(error, QStringLiteral("неожиданный конец данных"));
        return false;
    };
    if (flags & FlagExtra) {
        if (size - p < 2)
            return truncated();
        // The length is little-endian and doesn't count its own two bytes: 05 00 skips five bytes
        // after them.
        const qsizetype xlen = bytes[p] | bytes[p + 1] << 8;
        p += 2;
        if (size - p < xlen)
            return truncated();
        p += xlen;
    }
    for (unsigned char zeroEnded : {FlagName, FlagComment}) {
        if (flags & zeroEnded) {
            while (p < size && bytes[p] != 0)
                ++p;
            if (p >= size)
                return truncated();
            ++p;
        }
    }
    if (flags & FlagHeaderCrc) {
        if (size - p < 2)
            return truncated();
        // The header CRC is stepped over, not compared.
        p += 2;
    }
    Q_UNUSED(FlagText);

    // a small file may unpack to gigabytes: stop at the limit, before memory runs out
    const qint64 limit = maxSize - qint64(out.size());
    // The limit covers all members together: with maxSize 100 and 60 bytes already in out, this
    // member may give 40 more. The clamp keeps a negative remainder from reaching ZUnpack.
    const TZUnpacked body = ZUnpack(packed.constData() + p, size - p, TZFormat::Raw, std::max<qint64>(limit, 0));
    if (body.Status == TZUnpacked::Truncated)
        return truncated();
    if (body.Status == TZUnpacked::TooLong) {
        if (tooLarge)
            *tooLarge = true;
        SetError(error, maxSize >= (qint64(1) << 20)
                            ? QStringLiteral("распакованные данные больше %1 МБ").arg(maxSize >> 20)
                            : QStringLiteral("распакованные данные больше %1 байт").arg(maxSize));
        return false;
    }
    if (body.Status != TZUnpacked::Ok) {
        SetError(error, body.Message.isEmpty() ? QStringLiteral("данные повреждены") : body.Message);
        return false;
    }
    const QByteArray &data = body.Data;
    // Consumed leads from the start of the deflate data to the eight-byte trailer, CRC-32 and then
    // length, both little-endian.
    p += body.Consumed;
    if (size - p < 8)
        return truncated();
    const quint32 crc = ReadLE32(bytes + p);
    const quint32 isize = ReadLE32(bytes + p + 4);
    p += 8;
    // Our own members prove their data by the Adler-32 in MTIME; others by CRC-32 and length.
    if (mtime != ZAdler32(data) && (crc != ZCrc32(data) || isize != quint32(data.size()))) {
        SetError(error, QStringLiteral("контрольная сумма не совпадает"));
        return false;
    }
    // out and offset change only here, after the checks, so a failed member leaves both as they
    // were.
    out.append(data);
    offset = p;
    return true;
}
} // namespace

bool GzipPack(const QByteArray &data, const QString &name, QByteArray &packed, QString *error)
{
    QByteArray body;
    try {
        // ZPack reports failure by an exception; it is turned into false and a text, with packed
        // left untouched.
        body = ZPack(data, TZFormat::Raw);
    } catch (const Exception &e) {
        SetError(error, e.Message());
        return false;
    }
    const QByteArray nameBytes = (name.isEmpty() ? QStringLiteral("1") : name).toUtf8();
    QByteArray out;
    // The 19 bytes are ten of fixed header, one zero ending the name and eight of trailer.
    out.reserve(body.size() + nameBytes.size() + 19);
    out.append(char(0x1F)).append(char(0x8B)).append(char(8)).append(char(FlagName));
    // The MTIME field carries the Adler-32 of the unpacked data instead of a time. It is
    // big-endian, unlike the trailer, and UnpackMember reads it back the same way, so the two must
    // change together.
    AppendBE32(out, ZAdler32(data));
    out.append(char(0)).append(char(0));
    out.append(nameBytes).append(char(0));
    out.append(body);
    AppendLE32(out, ZCrc32(data));
    AppendLE32(out, quint32(data.size()));
    packed = out;
    return true;
}

namespace {
std::atomic<qint64> g_maxUnpacked{qint64(256) << 20};
std::atomic<qint64> g_maxText{qint64(8) << 20};

QString SizeText(qint64 bytes)
{
    // Whole megabytes are rounded down: 1572864 bytes are shown as 1 МБ.
    return bytes >= (qint64(1) << 20) ? QStringLiteral("%1 МБ").arg(bytes >> 20) : QStringLiteral("%1 байт").arg(bytes);
}
} // namespace

qint64 MaxUnpackedSize() { return g_maxUnpacked.load(); }
// Zero or a negative size restores the default of 256 MB. The shift binds tighter than the
// conditional, so it applies to the default alone and bytes is taken as given.
void SetMaxUnpackedSize(qint64 bytes) { g_maxUnpacked.store(bytes > 0 ? bytes : qint64(256) << 20); }
qint64 MaxTextSize() { return g_maxText.load(); }
void SetMaxTextSize(qint64 bytes) { g_maxText.store(bytes > 0 ? bytes : qint64(8) << 20); }

QString TextTooLargeText(const QString &name)
{
    return QStringLiteral("Текст <%1> больше %2 (настройка \"MaxTextMB\"): он не загружен")
        .arg(name, SizeText(MaxTextSize()));
}

void CheckTextSize(qint64 size, const QString &name)
{
    // A text of exactly the limit still passes.
    if (size > MaxTextSize())
        throw EFileError(TextTooLargeText(name));
}

qint64 MaxExchangeFileSize() { return std::max(MaxUnpackedSize(), MaxTextSize()); }

QString ExchangeFileTooLargeText(const QString &name)
{
    return QStringLiteral("Файл <%1> больше %2 (настройка \"MaxUnpackedMB\"): он не загружен")
        .arg(name, SizeText(MaxExchangeFileSize()));
}

namespace {
// What passing the limit is told as: the text limit, or the limit of a whole exchange file.
EFileError TooLarge(const QString &name, qint64 limit)
{
    // The limit is recognised by its value, so when both limits are equal the text wording wins.
    return EFileError(limit == MaxTextSize() ? TextTooLargeText(name) : ExchangeFileTooLargeText(name));
}

// Unpacks a text within the limit: past it raises EFileError; a damaged archive gives false and the reason.
bool UnpackText(const QByteArray &bytes, QByteArray &data, const QString &name, QString &error, qint64 limit)
{
    bool tooLarge = false;
    if (GzipUnpack(bytes, data, &error, limit, &tooLarge))
        return true;
    if (tooLarge)
        throw TooLarge(name, limit);
    return false;
}
} // namespace

QByteArray TextBytes(const QByteArray &bytes, const QString &name)
{
    // The size is checked twice for an archive: here as packed, and again while unpacking against
    // the same limit.
    CheckTextSize(bytes.size(), name);
    if (!name.endsWith(ArchiveFileExt))
        return bytes;
    QByteArray data;
    QString error;
    if (!UnpackText(bytes, data, name, error, MaxTextSize()))
        throw EFileError(QStringLiteral("Ошибка распаковки файла <%1>: %2").arg(name, error));
    return data;
}

bool GzipUnpack(const QByteArray &packed, QByteArray &data, QString *error, qint64 limit, bool *tooLarge)
{
    // Cleared first, so that a true value afterwards can come only from this call.
    if (tooLarge)
        *tooLarge = false;
    const qint64 maxSize = limit > 0 ? limit : MaxUnpackedSize();
    QByteArray out;
    qsizetype offset = 0;
    // The body runs at least once, so empty input fails on the header instead of passing as empty
    // data. Bytes left after a member must form another valid member, or the whole call fails.
    do {
        if (!UnpackMember(packed, offset, out, error, maxSize, tooLarge))
            return false;
    } while (offset < packed.size());
    // Assigned only when every member has passed; on failure the caller's data keeps its old
    // content.
    data = out;
    return true;
}

bool PackToArchive(const QString &text, const QString &fileName, int compress)
{
    QByteArray bytes = text.toUtf8();
    // Only the value 1 packs; any other writes plain UTF-8. A packing failure notifies and returns
    // false, but a write failure raises EFileError, so callers must be ready for both.
    if (compress == 1) {
        QByteArray packed;
        QString error;
        // The stored name is the file name without its last suffix: "x.abc.def" gives "x.abc".
        if (!GzipPack(bytes, QFileInfo(fileName).completeBaseName(), packed, &error)) {
            Notify(NotifyKind::Error, QStringLiteral("Ошибка при упаковке данных в архив: %1").arg(error));
            return false;
        }
        bytes = packed;
    }
    QString error;
    if (!WriteFileNoLinks(fileName, bytes, &error))
        throw EFileError(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(fileName, error));
    return true;
}

QString UnpackErrorText(const QString &reason)
{
    return QStringLiteral("Ошибка при распаковке данных из архива: %1")
        .arg(reason.isEmpty() ? QStringLiteral("архив повреждён") : reason);
}

bool UnpackArchive(QBuffer &stream, const QString &fileName)
{
    // Another suffix counts as success and leaves the stream untouched. suffix() comes without its
    // dot, hence the dot put in front.
    if (QStringLiteral(".") + QFileInfo(fileName).suffix() != ArchiveFileExt)
        return true;
    // An open stream is unpacked from its current position; the bytes before it are dropped when
    // the result replaces the content.
    const qint64 from = stream.isOpen() ? stream.pos() : 0;
    QByteArray decoded;
    QString error;
    if (!GzipUnpack(stream.data().mid(from), decoded, &error)) {
        Notify(NotifyKind::Error, UnpackErrorText(error));
        return false;
    }
    // The mode must be taken before close() clears it, and the buffer must be closed because
    // QBuffer ignores setData while open.
    const QIODevice::OpenMode mode = stream.isOpen() ? stream.openMode() : QIODevice::ReadWrite;
    stream.close();
    stream.setData(decoded);
    stream.open(mode);
    stream.seek(0);
    return true;
}

std::unique_ptr<QBuffer> LoadArchiveFile(const QString &fileName, qint64 limit)
{
    if (limit <= 0)
        limit = MaxTextSize();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Не удалось открыть файл \"%1\": %2").arg(fileName, file.errorString()));
    if (file.size() > limit) // before reading: a huge file is not read at all
        throw TooLarge(fileName, limit);
    // One byte beyond the limit is asked for, so a file that grew after the size check, or whose
    // size was not reported, is still caught without reading it all.
    QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit)
        throw TooLarge(fileName, limit);
    if (QStringLiteral(".") + QFileInfo(fileName).suffix() == ArchiveFileExt) {
        QByteArray decoded;
        QString error;
        // A damaged archive gives null after a notification, so callers must test the pointer; a
        // failed open or a passed limit raises EFileError instead.
        if (!UnpackText(bytes, decoded, fileName, error, limit)) {
            Notify(NotifyKind::Error, UnpackErrorText(error));
            return nullptr;
        }
        bytes = decoded;
    }
    auto stream = std::make_unique<QBuffer>();
    stream->setData(bytes);
    stream->open(QIODevice::ReadWrite);
    stream->seek(0);
    return stream;
}

QString AddAllFilesFilter(const QString &filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList masks;
    // Captions and masks alternate, so masks have odd indexes: "A|*.a|B|*.b" gives "*.a;*.b" for
    // the combined entry put in front. With fewer than two masks the filter comes back unchanged.
    for (int i = 1; i < parts.size(); i += 2)
        masks << parts[i];
    if (masks.size() < 2)
        return filter;
    return QStringLiteral("Все доступные файлы (*.*)|%1").arg(masks.join(u';')) + u'|' + filter;
}

namespace {
QString FileFilter(const QString &plain, const QString &packed, const QString &ext)
{
    // With ext ".t" and an archive extension ".z", the packed entry shows (*.z) but its mask is
    // *.t.z.
    return plain.arg(ext, ext) + u'|' + packed.arg(ArchiveFileExt, ext, ArchiveFileExt);
}
} // namespace

QString AreaFileFilter()
{
    return FileFilter(QStringLiteral("Область (*%1)|*%2"), QStringLiteral("Область (Архив) (*%1)|*%2%3"), DomainFileExt);
}

QString TaskFileFilter()
{
    return FileFilter(QStringLiteral("Задача (*%1)|*%2"), QStringLiteral("Задача (Архив) (*%1)|*%2%3"), TaskFileExt);
}

void XorStream(QIODevice &source, QIODevice &destination, const QString &key)
{
    // Tested before either stream is touched; an empty key would also make the remainder below
    // divide by zero.
    if (key.isEmpty())
        throw Exception(QStringLiteral("Пустой ключ скремблирования"));
    if (!source.isSequential())
        source.seek(0);
    QByteArray bytes = source.readAll();
    const qsizetype n = key.size();
    // The key starts at its second character and wraps: with "abc", bytes 0, 1 and 2 meet b, c and
    // a. Only the low byte of each character is used. XOR undoes itself, so a second pass with the
    // same key restores the data.
    for (qsizetype p = 0; p < bytes.size(); ++p)
        bytes[p] = char(uchar(bytes[p]) ^ uchar(key[(p + 1) % n].unicode() & 0xFF));
    // Written at the destination's current position, then rewound so that the caller can read from
    // the start.
    destination.write(bytes);
    destination.seek(0);
}

} // namespace kv
