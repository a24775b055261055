/*
 * Checks packing text into gzip members, unpacking them from streams and files, the limits on
 * unpacked and text size, and two smaller helpers: the file dialog filters and the XOR scrambler.
 * Expected bytes come from three sides: a member spelled out in hex, members assembled here around
 * raw deflate data, and the gzip tools run as processes, which therefore have to be on the path.
 * The size limits are set through free functions and outlive a test, so a test that lowers one
 * passes 0 at its end to bring the default back.
 */
#include "foundation/Archive.h"
#include "platform/core/Exceptions.h"
#include "NotifyCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace kv;

namespace {
// fromHex skips characters that are not hex digits, so a typo in a literal gives shorter bytes and
// not an error.
QByteArray Hex(const char *hex) { return QByteArray::fromHex(hex); }

// A failed open is reported with EXPECT because the fatal ASSERT macros work only in functions
// returning void; the caller then compares against empty bytes.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// The file is closed when f leaves scope, so the bytes are on disk before the caller reads the
// path back. A failed ASSERT leaves only this helper, not the test that called it.
void WriteAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The member of "abc" named x.tkvn, byte for byte.
const QByteArray AbcMember = Hex("1f8b0808024d0127" "0000" "782e746b766e00" "4b4c4a0600" "c2412435" "03000000");

// Negative window bits make zlib write bare deflate data without its own header and checksum,
// which is what a gzip member holds between header and trailer. The output is sized with
// deflateBound, so one deflate call with Z_FINISH is enough and no loop is needed.
QByteArray RawDeflate(const QByteArray &data)
{
    z_stream zs{};
    deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&zs, uLong(data.size()))), '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    // total_out is read before deflateEnd gives up the stream state.
    out.resize(int(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// The gzip trailer stores its numbers lowest byte first: 0x12345678 becomes 78 56 34 12.
QByteArray Le32(quint32 v)
{
    QByteArray b;
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
    return b;
}

// A standard member as other tools write it: a time in MTIME, extra field, comment and header CRC.
QByteArray ForeignMember(const QByteArray &data, quint32 crcOverride = 0)
{
    // Flag byte 0x16 is 0x02 (header CRC), 0x04 (extra field) and 0x10 (comment). There is no
    // 0x08, so no name follows, and the optional fields must come in just the order appended
    // below.
    QByteArray m = Hex("1f8b0816" "00e1f505" "0003");
    // The extra field starts with its own length, 2 in little-endian form, and then has that many
    // bytes.
    m += Hex("0200") + "ab";  // extra field
    m += QByteArray("c") + '\0'; // comment
    m += Hex("0000");        // header CRC (not checked)
    m += RawDeflate(data);
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
    // An override of 0 means the true CRC, so 0 itself cannot be forced as a wrong value.
    m += Le32(crcOverride ? crcOverride : crc);
    m += Le32(quint32(data.size()));
    return m;
}
} // namespace

TEST(Archive, PackedAbcIsByteExact)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("x.tkvn.gz");
    // Flag 1 asks for packing; the hex comparison makes a mismatch readable in the test output.
    EXPECT_TRUE(PackToArchive(QStringLiteral("abc"), path, 1));
    EXPECT_EQ(ReadAll(path).toHex(), AbcMember.toHex());
}

// The stored name loses the folder and only the last extension, so "x.tkvn.gz" gives "x.tkvn" and
// the dot in "sub.dir" does not count. For ".gz" nothing is left, and "1" is written in its place.
// Non-Latin names are stored as UTF-8.
TEST(Archive, NameFieldIsFileNameWithoutFolderAndLastExtension)
{
    struct Case {
        QString file;
        QByteArray name;
    };
    const std::vector<Case> cases = {
        {"data", "data"},
        {"x.tkvn.gz", "x.tkvn"},
        {"sub.dir/report.txt", "report"},
        {QString::fromUtf8("отчёт.gz"), QString::fromUtf8("отчёт").toUtf8()},
        {".gz", "1"},
    };
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("sub.dir"));
    for (const Case &c : cases) {
        const QString path = dir.filePath(c.file);
        ASSERT_TRUE(PackToArchive(QStringLiteral("abc"), path, 1));
        const QByteArray bytes = ReadAll(path);
        // The fixed gzip header is 10 bytes long, so the name starts at offset 10; taking one byte
        // more than the name also proves the terminating zero.
        EXPECT_EQ(bytes.mid(10, c.name.size() + 1), c.name + '\0') << c.file.toStdString();
    }
    QByteArray packed;
    // An empty name given straight to GzipPack falls back to "1" as well.
    ASSERT_TRUE(GzipPack("abc", QString(), packed));
    EXPECT_EQ(packed.mid(10, 2), QByteArray("1") + '\0');
}

TEST(Archive, PlainWriteIgnoresOtherFlags)
{
    QTemporaryDir dir;
    // Only flag 1 packs; other values write the UTF-8 text as it is, with "<" and ">" unescaped.
    // The rounds share one path, so the later ones also overwrite an existing file.
    for (int flag : {0, 2, -1}) {
        const QString path = dir.filePath("plain.tkvn");
        ASSERT_TRUE(PackToArchive(QString::fromUtf8("текст <a>"), path, flag));
        EXPECT_EQ(ReadAll(path), QString::fromUtf8("текст <a>").toUtf8());
    }
}

TEST(Archive, MtimeIsZlibAdler32AndGzipToolsAcceptTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("report.xml.gz");
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += QString::fromUtf8("<Строка>%1</Строка>\n").arg(i);
    ASSERT_TRUE(PackToArchive(text, path, 1));
    const QByteArray bytes = ReadAll(path);
    const QByteArray data = text.toUtf8();
    // Adler-32 starts from 1, not from 0 as CRC-32 does.
    const quint32 adler = quint32(adler32(1, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
    const auto *b = reinterpret_cast<const unsigned char *>(bytes.constData());
    // The checksum sits in the four MTIME bytes, highest byte first, although gzip itself reads
    // that field lowest byte first. For "abc" the bytes are 02 4d 01 27. Unsigned bytes are needed
    // here, as a signed char above 0x7F would spread its sign over the result.
    EXPECT_EQ(quint32(b[4]) << 24 | quint32(b[5]) << 16 | quint32(b[6]) << 8 | b[7], adler);

    QProcess test;
    // gzip -t unpacks without writing and checks CRC and length, so an outside tool confirms that
    // a checksum in the time field does no harm.
    test.start(QStringLiteral("gzip"), {QStringLiteral("-t"), path});
    // This is also false when the program cannot be started, so a machine without gzip fails here.
    ASSERT_TRUE(test.waitForFinished(30000));
    EXPECT_EQ(test.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(test.exitCode(), 0) << test.readAllStandardError().toStdString();

    QProcess gunzip;
    gunzip.start(QStringLiteral("gunzip"), {QStringLiteral("-c"), path});
    ASSERT_TRUE(gunzip.waitForFinished(30000));
    EXPECT_EQ(gunzip.exitCode(), 0);
    EXPECT_EQ(gunzip.readAllStandardOutput(), data);
}

TEST(Archive, UnpackAcceptsOursAndSoundForeignMembersAndRefusesDamage)
{
    QByteArray gzipTool;
    {
        QProcess gz;
        gz.start(QStringLiteral("gzip"), {QStringLiteral("-c")});
        gz.write("abc");
        // gzip reads its input to the end; without closing the channel it would wait for more
        // until the timeout.
        gz.closeWriteChannel();
        ASSERT_TRUE(gz.waitForFinished(30000));
        gzipTool = gz.readAllStandardOutput();
    }
    QByteArray badAdler = AbcMember;
    // Byte 7 is the last of the four MTIME bytes.
    badAdler[7] = char(badAdler[7] ^ 1); // CRC-32 and length still prove the data
    QByteArray badBoth = AbcMember;
    badBoth[7] = char(badBoth[7] ^ 1);
    // The trailer is 8 bytes, CRC then length, so size - 8 is the first CRC byte. With both
    // checksums wrong nothing vouches for the data, and the member must be refused.
    badBoth[badBoth.size() - 8] = char(badBoth[badBoth.size() - 8] ^ 1);
    QByteArray badData = AbcMember;
    // In the 30-byte member the header takes 10 bytes and the name with its zero 7, so deflate
    // data begins at 17 and this damages its second byte.
    badData[18] = char(0xFF);

    struct Case {
        const char *name;
        QByteArray bytes;
        bool ok;
        QByteArray data;
    };
    // One matching checksum is enough: a foreign member has a real time in MTIME and passes by its
    // CRC. Members that follow each other are joined, but other bytes after a member spoil the
    // whole input. Empty input is refused too, not taken as empty text.
    const std::vector<Case> cases = {
        {"ours", AbcMember, true, "abc"},
        {"two members", AbcMember + AbcMember, true, "abcabc"},
        {"gzip tool", gzipTool, true, "abc"},
        {"extra, comment, header crc", ForeignMember("hello"), true, "hello"},
        {"foreign with bad crc", ForeignMember("hello", 0x12345678), false, {}},
        {"mtime not adler but crc good", badAdler, true, "abc"},
        {"mtime and crc bad", badBoth, false, {}},
        {"corrupt deflate data", badData, false, {}},
        {"truncated", AbcMember.left(AbcMember.size() - 3), false, {}},
        {"header only", AbcMember.left(12), false, {}},
        {"not gzip", "plain text", false, {}},
        {"empty", "", false, {}},
        {"trailing garbage", AbcMember + "zz", false, {}},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        // A new capture for each case keeps the message count starting from zero.
        NotifyCapture capture;
        QBuffer stream;
        stream.setData(c.bytes);
        stream.open(QIODevice::ReadWrite);
        // The name matters only for its ".gz" ending, which makes the stream subject to unpacking.
        EXPECT_EQ(UnpackArchive(stream, QStringLiteral("a/b.tkvn.gz")), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(stream.data(), c.data) << c.name;
            EXPECT_EQ(stream.pos(), 0) << c.name;
            EXPECT_TRUE(capture.messages.isEmpty()) << c.name;
        } else {
            // On failure the stream keeps its packed bytes, and the user is told exactly once.
            EXPECT_EQ(stream.data(), c.bytes) << c.name;
            ASSERT_EQ(capture.messages.size(), 1) << c.name;
            EXPECT_TRUE(capture.messages[0].startsWith(QStringLiteral("Ошибка при распаковке данных из архива: "))) << c.name;
        }
        // Loading the same bytes from a file follows the same road.
        const QString path = dir.filePath("f.gz");
        WriteAll(path, c.bytes);
        std::unique_ptr<QBuffer> loaded = LoadArchiveFile(path);
        // Damaged contents give a null pointer here, while a file that cannot be opened raises
        // EFileError.
        EXPECT_EQ(loaded != nullptr, c.ok) << c.name;
        if (loaded) {
            EXPECT_EQ(loaded->data(), c.data) << c.name;
            EXPECT_EQ(loaded->pos(), 0) << c.name;
        }
    }
}

// The match is case-sensitive and looks at the file name alone, so "x.GZ", a bare "gz" and a
// folder called "dir.gz" leave the bytes packed. Not unpacking still counts as success.
TEST(Archive, OnlyExactGzExtensionIsUnpacked)
{
    struct Case {
        QString file;
        bool unpacked;
    };
    const std::vector<Case> cases = {{"x.gz", true}, {"x.GZ", false}, {"x.tkvn", false}, {"gz", false}, {"dir.gz/x", false}};
    for (const Case &c : cases) {
        QBuffer stream;
        stream.setData(AbcMember);
        stream.open(QIODevice::ReadOnly);
        EXPECT_TRUE(UnpackArchive(stream, c.file));
        EXPECT_EQ(stream.data(), c.unpacked ? QByteArray("abc") : AbcMember) << c.file.toStdString();
    }
}

// Bytes before the position, here the 4 of "HEAD", are not part of the archive and are gone from
// the result. The contents are replaced even though the buffer was opened read-only, and reading
// then starts at 0.
TEST(Archive, UnpackStartsAtTheStreamsPosition)
{
    QBuffer stream;
    stream.setData(QByteArray("HEAD") + AbcMember);
    stream.open(QIODevice::ReadOnly);
    stream.seek(4);
    EXPECT_TRUE(UnpackArchive(stream, QStringLiteral("x.gz")));
    EXPECT_EQ(stream.data(), QByteArray("abc"));
    EXPECT_EQ(stream.readAll(), QByteArray("abc"));
}

// Packing does not create missing folders.
TEST(Archive, FileErrorsAreRaised)
{
    QTemporaryDir dir;
    EXPECT_THROW(LoadArchiveFile(dir.filePath("missing.gz")), EFileError);
    EXPECT_THROW(PackToArchive(QStringLiteral("abc"), dir.filePath("no/such/dir/x.gz"), 1), EFileError);
}

TEST(Archive, DialogFilters)
{
    struct Case {
        QString in, out;
    };
    // The combined entry is added only for two or more complete pairs of title and mask. One pair,
    // an empty filter and an odd number of parts come back unchanged.
    const std::vector<Case> cases = {
        {"A|*.a|B|*.b", QString::fromUtf8("Все доступные файлы (*.*)|*.a;*.b|A|*.a|B|*.b")},
        {"A|*.a", "A|*.a"},
        {"", ""},
        {"A|*.a|B", "A|*.a|B"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AddAllFilesFilter(c.in), c.out) << c.in.toStdString();
    EXPECT_EQ(AreaFileFilter(), QString::fromUtf8("Область (*.dkvn)|*.dkvn|Область (Архив) (*.gz)|*.dkvn.gz"));
    EXPECT_EQ(TaskFileFilter(), QString::fromUtf8("Задача (*.tkvn)|*.tkvn|Задача (Архив) (*.gz)|*.tkvn.gz"));
}

TEST(Archive, XorStreamUsesTheKeyShiftedByOne)
{
    struct Case {
        QByteArray source;
        QString key;
        QByteArray expected;
    };
    // The key is used from its second character on and wraps round: zeros under "AB" give B A B A.
    // A one-letter key wraps to itself, so 00 01 02 with "A" (0x41) gives 41 40 43.
    const std::vector<Case> cases = {
        {Hex("000102"), "A", Hex("414043")},
        {Hex("00000000"), "AB", Hex("42414241")},
        {Hex("0000"), QString::fromUtf8("ЖZ"), QByteArray("Z") + char(0x16)}, // Ж is U+0416: low byte 0x16
        {"", "key", ""},
    };
    for (const Case &c : cases) {
        QBuffer src, dst;
        src.setData(c.source);
        src.open(QIODevice::ReadOnly);
        src.seek(src.size()); // read from the beginning whatever the position
        dst.open(QIODevice::ReadWrite);
        XorStream(src, dst, c.key);
        EXPECT_EQ(dst.data().toHex(), c.expected.toHex()) << c.key.toStdString();
        EXPECT_EQ(dst.pos(), 0);
        QBuffer back;
        back.open(QIODevice::ReadWrite);
        // XOR undoes itself, so a second pass with the same key must restore the source; it reads
        // dst directly.
        XorStream(dst, back, c.key);
        EXPECT_EQ(back.data(), c.source);
    }
    QBuffer a, b;
    a.open(QIODevice::ReadOnly);
    b.open(QIODevice::ReadWrite);
    try {
        // The empty key is refused even though the source has no bytes to scramble.
        XorStream(a, b, QString());
        ADD_FAILURE() << "an empty key scrambled";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Пустой ключ скремблирования")) << "the scrambler's own word, not encryption";
    }
}

TEST(Archive, AGzipBombStopsAtTheLimit)
{
    // 16 MB of zeros pack into a few kilobytes; with a 1 MB limit unpacking stops early
    QByteArray packed;
    ASSERT_TRUE(GzipPack(QByteArray(16 << 20, '\0'), QStringLiteral("bomb"), packed));
    EXPECT_LT(packed.size(), 1 << 16);
    SetMaxUnpackedSize(1 << 20);
    QByteArray data("kept");
    QString error;
    EXPECT_FALSE(GzipUnpack(packed, data, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("больше 1 МБ"))) << error.toStdString();
    // A refused unpack leaves the caller's output as it was.
    EXPECT_EQ(data, QByteArray("kept"));
    SetMaxUnpackedSize(0); // the default again
    EXPECT_EQ(MaxUnpackedSize(), qint64(256) << 20);
    EXPECT_TRUE(GzipUnpack(packed, data, &error)) << error.toStdString();
    EXPECT_EQ(data.size(), 16 << 20);
}

// One task or domain text is bounded, plain or packed: a small ".gz" that unpacks past the limit and a plain text past it
// are refused with the limit named, before anything reads on; texts within it load as they are.
TEST(Archive, ATextPastTheTextLimitIsRefusedPlainOrPacked)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Small enough that the cases stay cheap: one byte below the limit loads, one byte above it is
    // refused.
    SetMaxTextSize(1 << 20);
    auto write = [&dir](const QString &name, const QByteArray &data, bool gz) {
        QByteArray bytes = data;
        if (gz) {
            EXPECT_TRUE(GzipPack(data, name, bytes));
        }
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QByteArray within((1 << 20) - 1, 'a');
    struct Case {
        QString name;
        QByteArray data;
        bool gz;
        bool refused;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("within.tkvn"), within, false, false},
        {QStringLiteral("within.tkvn.gz"), within, true, false},
        {QStringLiteral("plain.tkvn"), QByteArray((1 << 20) + 1, 'a'), false, true},
        {QStringLiteral("bomb.dkvn.gz"), QByteArray(64 << 20, '\0'), true, true}, // some 64 KB unpacking to 64 MB
    };
    for (const Case &c : cases) {
        const QString path = write(c.name, c.data, c.gz);
        if (c.gz) {
            // The packed file itself is below the limit, so a check of the size on disk alone
            // would let the bomb through.
            EXPECT_LT(QFileInfo(path).size(), 1 << 20) << c.name.toStdString();
        }
        // Both ways in are tried: 0 loads by path, 1 hands over bytes already read together with a
        // name. The refusal names whatever the caller gave, the full path or the bare name.
        for (int via = 0; via < 2; ++via) {
            QString error;
            QByteArray got;
            try {
                if (via == 0) {
                    const auto stream = LoadArchiveFile(path);
                    ASSERT_NE(stream, nullptr) << c.name.toStdString();
                    got = stream->data();
                } else {
                    QFile f(path);
                    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                    got = TextBytes(f.readAll(), c.name);
                }
            } catch (const EFileError &e) {
                error = e.Message();
            }
            EXPECT_EQ(!error.isEmpty(), c.refused) << c.name.toStdString() << " " << via;
            if (c.refused) {
                EXPECT_EQ(error, QStringLiteral("Текст <%1> больше 1 МБ (настройка \"MaxTextMB\"): он не загружен")
                                     .arg(via == 0 ? path : c.name));
            } else {
                EXPECT_EQ(got, within) << c.name.toStdString();
            }
        }
    }
    // a damaged archive is still told as damaged
    const QString broken = write(QStringLiteral("broken.tkvn.gz"), "not packed", false);
    NotifyCapture shown;
    EXPECT_EQ(LoadArchiveFile(broken), nullptr);
    EXPECT_THROW(TextBytes("not packed", QStringLiteral("broken.tkvn.gz")), EFileError);
    SetMaxTextSize(0); // the default again
    EXPECT_EQ(MaxTextSize(), qint64(8) << 20);
}
