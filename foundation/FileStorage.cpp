/*
 * Stores a file in the database as a header row plus numbered blocks, and reads it back with its
 * sizes and hash checked. Upload reads the whole stream into memory, hashes it, packs it if asked,
 * inserts the new header, then the blocks under that header's id, and deletes older headers of the
 * same name last. Download runs the other way and writes to the target only after the checks pass.
 * Both set the shared continue flag at their start, and DoStep lets the OnStep callback clear it
 * between steps and blocks.
 */
#include "foundation/FileStorage.h"

#include "foundation/Archive.h"
#include "foundation/OracleQuery.h"
#include "foundation/BuildCheck.h"
#include "foundation/Versions.h"
#include "platform/core/Notifier.h"
#include "platform/core/Zlib.h"
#include "platform/db/DbSession.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace kv {
namespace {

qint64 KB(qint64 bytes) { return bytes / 1024; }

void Console(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

void ConsoleProgress(qint64 n)
{
    if (n == 0)
        return;
    Console(QStringLiteral("|"));
    // The K figure and line break come only when the byte count is a multiple of 1024: 512000
    // prints the bar and 500 K, 500000 prints the bar alone.
    if (n % 1024 == 0)
        Console(QStringLiteral(" %1 K\r\n").arg(n / 1024));
}

} // namespace

QByteArray PackFileData(const QByteArray &data) { return ZPack(data, TZFormat::Zlib); }

// Succeeds only if the stream unpacks, uses up all of the packed bytes and gives exactly
// expectedSize bytes, so a tail after the packed data is refused too. On failure the caller's data
// is left unchanged.
bool UnpackFileData(const QByteArray &packed, qint64 expectedSize, QByteArray &data)
{
    if (expectedSize < 0)
        return false;
    TZUnpacked r = ZUnpack(packed, TZFormat::Zlib, expectedSize);
    if (r.Status != TZUnpacked::Ok || r.Consumed != packed.size() || r.Data.size() != expectedSize)
        return false;
    data = std::move(r.Data);
    return true;
}

TOracleFileStorage::TOracleFileStorage(TDbSession *session, int compressType, int blockSize)
    : CompressType(compressType), BlockSize(blockSize), Session(session)
{
}

// The callback receives m_continue itself by reference. Once it is cleared, later steps return
// false without asking again, until the next Upload or Download sets it.
bool TOracleFileStorage::DoStep(const QString &text)
{
    if (m_continue && OnStep)
        OnStep(text, m_continue);
    return m_continue;
}

void TOracleFileStorage::AddStep(const QString &text, int imageIndex)
{
    if (Progress.AddStep)
        Progress.AddStep(text, imageIndex);
    // Pending events are handled here so that the window can repaint during the transfer. Event
    // handlers therefore run in the middle of an upload or download.
    QCoreApplication::processEvents();
}

void TOracleFileStorage::StartProgress(qint64 total)
{
    if (Progress.Start)
        Progress.Start(total);
}

void TOracleFileStorage::SetProgress(qint64 total, qint64 done)
{
    ConsoleProgress(done);
    if (Progress.Progress)
        Progress.Progress(total, done);
    QCoreApplication::processEvents();
}

void TOracleFileStorage::error(const QString &text)
{
    Notify(NotifyKind::Error, QStringLiteral("TOracleFileStorage::error - %1").arg(text));
}

int TOracleFileStorage::UploadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    return Upload(path, file);
}

int TOracleFileStorage::Upload(const QString &path, QIODevice &stream)
{
    m_continue = true;
    // A zero block size would make each block below empty, so written would never grow and the
    // loop would not end.
    if (BlockSize <= 0)
        throw Exception(QStringLiteral("Block size must be positive (%1)").arg(BlockSize));
    QByteArray data = stream.readAll();
    const qint64 fileSize = data.size();
    // The hash and fileSize are taken before packing, because Download compares them with the data
    // after unpacking.
    const QString hash = Sha256Hex(data);

    // Only type 1 packs; with another value the bytes are stored as they are, and Download
    // likewise unpacks only type 1.
    if (CompressType == 1) {
        if (!DoStep(QStringLiteral("Компрессия...")))
            return 0;
        Console(QStringLiteral("Compress..."));
        AddStep(QStringLiteral("Компрессия..."), 49);
        data = PackFileData(data);
        Console(QStringLiteral("Done... %1/%2\r\n").arg(fileSize).arg(data.size()));
    }
    // From here on sizes mean the bytes actually stored, which differ from fileSize when the data
    // was packed.
    const qint64 dataSize = data.size();

    if (!DoStep(QStringLiteral("Удаление старой версии")))
        return 0;
    const QString fileName = QFileInfo(path).fileName();
    QString version;
    // The version is optional: without a path, or when none can be loaded from it, the header gets
    // an empty text.
    if (!path.isEmpty()) {
        TMVersions v;
        if (v.Load(path))
            version = v.FileVersion;
    }
    if (!DoStep(QStringLiteral("Загрузка новой версии")))
        return 0;

    // The new header and its blocks are written first and the older header is removed last, so
    // that a cancelled or failed upload leaves the stored file as it was.
    TOQuery header(QStringLiteral("insert into kv.file_header(file_name, file_size, block_size, compress_type, "
                                  "compress_size, version, sha256)\nvalues(:P1, :P2, :P3, :P4, :P5, :P6, :P7) "
                                  "returning id into :ID"),
                   Session);
    header.DeclareAndSet(QStringLiteral("P1"), otString, fileName);
    header.DeclareAndSet(QStringLiteral("P2"), otInteger, fileSize);
    header.DeclareAndSet(QStringLiteral("P3"), otInteger, BlockSize);
    header.DeclareAndSet(QStringLiteral("P4"), otInteger, CompressType);
    header.DeclareAndSet(QStringLiteral("P5"), otInteger, dataSize);
    header.DeclareAndSet(QStringLiteral("P6"), otString, version);
    header.DeclareAndSet(QStringLiteral("P7"), otString, hash);
    // ID is an output variable that the returning clause fills; the blocks and both delete
    // statements below depend on it.
    header.GetQuery()->DeclareVariable(QStringLiteral("ID"), otInteger);
    header.GetQuery()->Execute();
    const qint64 headerId = header.GetQuery()->GetVariableAsInteger(QStringLiteral("ID"));

    // Deletes by the new id and not by name, since the older header of the same file is still
    // there and has to survive a cancel.
    auto dropNew = [&] {
        TOQuery drop(QStringLiteral("delete from kv.file_header where id = :ID"), Session);
        drop.DeclareAndSet(QStringLiteral("ID"), otInteger, headerId);
        drop.GetQuery()->Execute();
    };

    TOQuery items(QStringLiteral("insert into kv.file_items (file_header_id, item, item_num)\n"
                                 "values (:HEADER_ID, :P1, :P2)"),
                  Session);
    items.DeclareAndSet(QStringLiteral("HEADER_ID"), otInteger, headerId);
    // P1 and P2 are declared once and given new values for each block, while HEADER_ID stays the
    // same for the whole loop.
    items.GetQuery()->DeclareVariable(QStringLiteral("P1"), otLongRaw);
    items.GetQuery()->DeclareVariable(QStringLiteral("P2"), otInteger);
    StartProgress(dataSize);
    qint64 written = 0;
    int n = 0;
    // With dataSize 1200000 and BlockSize 500000 this writes items 0, 1 and 2 of 500000, 500000
    // and 200000 bytes. With dataSize 0 the loop is skipped and the header has no items.
    while (written < dataSize) {
        if (!DoStep(QStringLiteral("Загружено (%1 К из %2 К)").arg(KB(written)).arg(KB(dataSize)))) {
            dropNew();
            StartProgress(0);
            return 0;
        }
        const QByteArray block = data.mid(qsizetype(written), BlockSize);
        items.GetQuery()->SetVariable(QStringLiteral("P1"), block);
        items.GetQuery()->SetVariable(QStringLiteral("P2"), n);
        items.GetQuery()->Execute();
        ++n;
        // Advances by the real block length, since the last block may be shorter than BlockSize.
        written += block.size();
        SetProgress(dataSize, written);
    }
    StartProgress(0);
    if (written != dataSize) {
        error(QStringLiteral("v_DataSize != v_CurrentPos"));
        dropNew();
        return 0;
    }

    // The name is matched without regard to case, so storing Report.txt replaces REPORT.TXT. The
    // id condition keeps the header just written.
    TOQuery old(QStringLiteral("delete from kv.file_header\nwhere upper(file_name) = upper(:FILE_NAME) and id <> :ID"),
                Session);
    old.DeclareAndSet(QStringLiteral("FILE_NAME"), otString, fileName);
    old.DeclareAndSet(QStringLiteral("ID"), otInteger, headerId);
    old.GetQuery()->Execute();
    return 1;
}

int TOracleFileStorage::Download(const QString &fileName, QIODevice &target)
{
    m_continue = true;
    if (!DoStep(QStringLiteral("Выгрузка новой версии")))
        return Failed;

    // Several headers may share a name, for instance while an upload has not yet removed the old
    // one; the descending order makes the highest id win, and only that row is read.
    TOQuery header(QStringLiteral("select id, file_size, block_size, compress_type, compress_size, sha256\n"
                                  "from kv.file_header\nwhere upper(file_name) = upper(:FILE_NAME)\norder by id desc"),
                   Session);
    header.DeclareAndSet(QStringLiteral("FILE_NAME"), otString, fileName);
    TDbQuery &h = *header.GetQuery();
    h.Execute();
    if (h.Eof()) {
        Notify(NotifyKind::Error, QStringLiteral("Файл %1 не найден").arg(fileName));
        return Failed;
    }
    const qint64 id = h.FieldAsInteger(0);
    const qint64 fileSize = h.FieldAsInteger(1);
    // This overwrites the object's own BlockSize, so a later Upload through the same object cuts
    // blocks of the downloaded file's size. The reading below does not need it.
    BlockSize = int(h.FieldAsInteger(2));
    const int compressType = int(h.FieldAsInteger(3));
    const qint64 compressSize = h.FieldAsInteger(4);
    // Brought to trimmed lower case for the comparison with the computed hash; a blank column
    // becomes an empty text, which skips that comparison.
    const QString hash = h.FieldAsString(5).trimmed().toLower();
    h.Close();
    // sizes are read from the database: a header claiming more than any file may unpack to is refused
    // before anything is allocated for it
    if (fileSize < 0 || compressSize < 0 || fileSize > MaxUnpackedSize() || compressSize > MaxUnpackedSize()) {
        // Reports the larger of the two sizes, in bytes; the shift by 20 turns the limit into
        // megabytes.
        error(QStringLiteral("Размер файла %1 в базе данных (%2 байт) больше допустимого (%3 МБ)")
                  .arg(fileName)
                  .arg(std::max(fileSize, compressSize))
                  .arg(MaxUnpackedSize() >> 20));
        return Failed;
    }

    TOQuery items(QStringLiteral("select item from kv.file_items where file_header_id = :HEADER_ID\norder by item_num"),
                  Session);
    items.DeclareAndSet(QStringLiteral("HEADER_ID"), otInteger, id);
    items.GetQuery()->SetReadBuffer(1);
    TDbQuery &q = *items.GetQuery();
    q.Execute();
    StartProgress(fileSize);
    QByteArray buffer;
    qint64 read = 0;
    // The blocks have to arrive in item_num order, because they are simply joined end to end.
    for (; !q.Eof(); q.Next()) {
        if (!DoStep(QStringLiteral("Выгружено (%1 К из %2 К)").arg(KB(read)).arg(KB(compressSize))))
            return Failed;
        const QByteArray block = q.FieldAsBytes(0);
        // Counted before the block is appended, so the buffer never grows beyond compressSize.
        read += block.size();
        if (read > compressSize)
            break; // more blocks than the header says: refused below
        buffer.append(block);
        SetProgress(compressSize, read);
    }
    q.Close();
    // Catches missing blocks as well as the surplus that ended the loop early.
    if (compressSize != read) {
        error(QStringLiteral("v_DataSize != v_CurrentPos"));
        return Failed;
    }
    if (compressType == 1) {
        if (!DoStep(QStringLiteral("Декомпрессия...")))
            return Failed;
        Console(QStringLiteral("Decompress..."));
        AddStep(QStringLiteral("Декомпрессия: %1 K -> %2 K").arg(KB(compressSize)).arg(KB(fileSize)), 202);
        QByteArray unpacked;
        if (!UnpackFileData(buffer, fileSize, unpacked)) {
            error(QStringLiteral("v_FileSize != v_MS->Size"));
            return Failed;
        }
        Console(QStringLiteral("Done... %1/%2\r\n").arg(buffer.size()).arg(unpacked.size()));
        buffer = unpacked;
    }
    // For a file stored unpacked this is the first comparison with fileSize; unpacked data has
    // already passed the same test.
    if (buffer.size() != fileSize) {
        error(QStringLiteral("v_FileSize != v_MS->Size"));
        return Failed;
    }
    // headers written before the hash was kept have none; every other one must match
    if (!hash.isEmpty() && hash != Sha256Hex(buffer)) {
        error(QStringLiteral("SHA-256 of the file differs from the stored one"));
        return Failed;
    }
    // A short write counts as a failure, though part of the data may then already be in the
    // target.
    if (target.write(buffer) != buffer.size()) {
        error(QStringLiteral("!v_CorrectWrite"));
        return Failed;
    }
    // Rewinds so that the caller can read the file from its start; sequential devices cannot seek.
    if (!target.isSequential())
        target.seek(0);
    // Success may be 0 here, for a file stored as is, so callers must compare with Failed and not
    // test for zero as with Upload.
    return compressType;
}

} // namespace kv
