/*
 * Rewrites a finished .xlsx package in memory so that chosen hidden sheets become very hidden. It
 * finds the zip end record, walks the central directory and copies each entry with a fresh local
 * header, changing the content of xl/workbook.xml alone. Local parts and directory entries grow in
 * two separate buffers, which are joined with a corrected end record and written back under the
 * same name. Nothing is written until the whole package has been rebuilt, so a damaged input
 * throws first.
 */
#include "platform/excel/XlsxPatch.h"

#include "platform/core/SafeFiles.h"
#include "platform/core/Zlib.h"
#include "platform/excel/XlsxWriter.h"

#include <QFile>
#include <QtEndian>

namespace kv {

namespace {

// Offsets come from the file itself, so the range is checked before each read and a damaged
// package ends in EXlsxError.
quint16 U16(const QByteArray &b, qsizetype at)
{
    if (at < 0 || at + 2 > b.size())
        throw EXlsxError(QStringLiteral("Файл книги повреждён"));
    return qFromLittleEndian<quint16>(b.constData() + at);
}

quint32 U32(const QByteArray &b, qsizetype at)
{
    if (at < 0 || at + 4 > b.size())
        throw EXlsxError(QStringLiteral("Файл книги повреждён"));
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// These two check no bounds: the buffer must already reach past the field. Here that is a 30-byte
// header, a directory entry of at least 46 bytes and a 22-byte end record.
void Put16(QByteArray &b, qsizetype at, quint16 v) { qToLittleEndian<quint16>(v, b.data() + at); }
void Put32(QByteArray &b, qsizetype at, quint32 v) { qToLittleEndian<quint32>(v, b.data() + at); }

QString XmlEscaped(const QString &s)
{
    return s.toHtmlEscaped(); // & < > " as the writer escapes them
}

// state="hidden" of each named sheet element becomes state="veryHidden".
QByteArray Patched(const QByteArray &xml, const QStringList &names)
{
    QString text = QString::fromUtf8(xml);
    for (const QString &name : names) {
        // The closing quote is part of the search, so "Sheet1" doesn't match "Sheet10".
        const QString open = QStringLiteral("<sheet name=\"%1\"").arg(XmlEscaped(name));
        const qsizetype at = text.indexOf(open);
        if (at < 0)
            continue;
        const qsizetype end = text.indexOf(u'>', at);
        // The state must lie before the end of this element, otherwise the attribute of a later
        // sheet would be changed.
        const qsizetype state = text.indexOf(QStringLiteral("state=\"hidden\""), at);
        if (state > 0 && state < end)
            text.replace(state, 14, QStringLiteral("state=\"veryHidden\""));
    }
    return text.toUtf8();
}

} // namespace

void MarkSheetsVeryHidden(const QString &fileName, const QStringList &sheetNames)
{
    QFile in(fileName);
    if (!in.open(QIODevice::ReadOnly))
        throw EXlsxError(QStringLiteral("Не удалось прочитать файл %1").arg(fileName));
    const QByteArray zip = in.readAll();
    in.close();

    // the end record: the last signature within the comment's reach
    qsizetype eocd = -1;
    // An end record is 22 bytes plus a comment of at most 65535, so the search runs backwards over
    // just that stretch.
    for (qsizetype i = zip.size() - 22; i >= 0 && i >= zip.size() - 22 - 65535; --i)
        if (U32(zip, i) == 0x06054b50) {
            eocd = i;
            break;
        }
    if (eocd < 0)
        throw EXlsxError(QStringLiteral("Файл %1 не является книгой").arg(fileName));
    const int count = U16(zip, eocd + 10);
    qsizetype cd = U32(zip, eocd + 16);

    QByteArray out, central;
    for (int n = 0; n < count; ++n) {
        if (U32(zip, cd) != 0x02014b50)
            throw EXlsxError(QStringLiteral("Файл книги повреждён"));
        const int nameLen = U16(zip, cd + 28), extraLen = U16(zip, cd + 30), commentLen = U16(zip, cd + 32);
        QByteArray entry = zip.mid(cd, 46 + nameLen + extraLen + commentLen);
        const QByteArray name = zip.mid(cd + 46, nameLen);
        const qsizetype local = U32(zip, cd + 42);
        // The local header has its own name and extra lengths, which may differ from those in the
        // directory, and the data starts after the local ones.
        const int localName = U16(zip, local + 26), localExtra = U16(zip, local + 28);
        quint32 crc = U32(zip, cd + 16), packedSize = U32(zip, cd + 20), size = U32(zip, cd + 24);
        const int method = U16(zip, cd + 10);
        QByteArray data = zip.mid(local + 30 + localName + localExtra, packedSize);
        if (name == "xl/workbook.xml") {
            QByteArray xml = data;
            // Method 8 is raw deflate. The part is unpacked for the change and packed again the
            // same way; other data is taken as it stands.
            if (method == 8) {
                const TZUnpacked u = ZUnpack(data, TZFormat::Raw);
                if (u.Status != TZUnpacked::Ok)
                    throw EXlsxError(QStringLiteral("Файл книги повреждён"));
                xml = u.Data;
            }
            xml = Patched(xml, sheetNames);
            crc = ZCrc32(xml);
            size = quint32(xml.size());
            data = method == 8 ? ZPack(xml, TZFormat::Raw) : xml;
            packedSize = quint32(data.size());
        }
        // Bit 3 would send a reader to a data descriptor after the data, and none is copied.
        const quint16 flags = U16(zip, cd + 8) & ~quint16(0x8); // sizes are in the header now
        QByteArray header(30, '\0');
        Put32(header, 0, 0x04034b50);
        Put16(header, 4, U16(zip, cd + 6));
        Put16(header, 6, flags);
        Put16(header, 8, quint16(method));
        Put16(header, 10, U16(zip, cd + 12));
        Put16(header, 12, U16(zip, cd + 14));
        Put32(header, 14, crc);
        Put32(header, 18, packedSize);
        Put32(header, 22, size);
        Put16(header, 26, quint16(nameLen));
        Put16(header, 28, 0);
        Put16(entry, 8, flags);
        Put32(entry, 16, crc);
        Put32(entry, 20, packedSize);
        Put32(entry, 24, size);
        // The new offset must be taken before the entry is appended to out.
        Put32(entry, 42, quint32(out.size()));
        out += header + name + data;
        central += entry;
        cd += entry.size();
    }
    QByteArray end = zip.mid(eocd, 22);
    // The entry count stays valid because each entry is kept; the directory's size and offset
    // change, and the archive comment is dropped.
    Put32(end, 12, quint32(central.size()));
    Put32(end, 16, quint32(out.size()));
    Put16(end, 20, 0);
    out += central + end;

    QString error;
    if (!WriteFileNoLinks(fileName, out, &error))
        throw EXlsxError(QStringLiteral("Не удалось записать файл %1: %2").arg(fileName, error));
}

} // namespace kv
