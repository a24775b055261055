#include "platform/core/Exceptions.h"
#include "platform/core/Zlib.h"

#include <QFile>
#include <QRandomGenerator>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#if defined(__SANITIZE_ADDRESS__)
#define KV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_ADDRESS_SANITIZER 1
#endif
#endif

using namespace kv;

namespace {

QByteArray Bytes(int size, quint32 seed, bool random)
{
    QRandomGenerator gen(seed);
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = random ? char(gen.bounded(256)) : char('a' + i % 7);
    return b;
}

// the limit test's helpers: that test cannot run under the address sanitizer
#ifndef KV_ADDRESS_SANITIZER
// A bare deflate stream of size zero bytes, made a megabyte at a time (a small stream of a large text).
QByteArray RawZeros(qint64 size)
{
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    const QByteArray chunk(1 << 20, '\0');
    QByteArray out;
    char buf[65536];
    for (qint64 done = 0; done < size; done += chunk.size()) {
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(chunk.constData()));
        zs.avail_in = uInt(chunk.size());
        const int flush = done + chunk.size() >= size ? Z_FINISH : Z_NO_FLUSH;
        do {
            zs.next_out = reinterpret_cast<Bytef *>(buf);
            zs.avail_out = sizeof(buf);
            deflate(&zs, flush);
            out.append(buf, qsizetype(sizeof(buf) - zs.avail_out));
        } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
    return out;
}

// The process's address space now, in bytes.
qint64 AddressSpace()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

// In a child process: the stream unpacked against a 64 MB limit with 48 MB of address space left; exits 0 when it
// is refused as too long with nothing held.
[[noreturn]] void UnpackWithinTheAddressSpaceLeft(const QByteArray &packed)
{
    const qint64 now = AddressSpace();
    const rlim_t most = rlim_t(now + (qint64(48) << 20));
    const rlimit limit{most, most};
    if (now == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
        std::_Exit(2);
    const TZUnpacked r = ZUnpack(packed, TZFormat::Raw, qint64(64) << 20);
    std::_Exit(r.Status == TZUnpacked::TooLong && r.Data.isEmpty() ? 0 : 1);
}
#endif

} // namespace

// A small stream that unpacks past the limit is refused having held none of its text: with the address space
// the process has now and 48 MB more, a 256 MB stream of zeros against a 64 MB limit ends as too long.
TEST(Zlib, AStreamPastTheLimitIsRefusedWithoutHoldingItsText)
{
#ifdef KV_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizer's shadow memory cannot live under an address-space limit";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QByteArray packed = RawZeros(qint64(256) << 20);
    ASSERT_LT(packed.size(), 2 << 20);
    EXPECT_EXIT(UnpackWithinTheAddressSpaceLeft(packed), ::testing::ExitedWithCode(0), "");
    // within the limit the text comes whole
    const TZUnpacked whole = ZUnpack(RawZeros(qint64(3) << 20), TZFormat::Raw, qint64(3) << 20);
    ASSERT_EQ(whole.Status, TZUnpacked::Ok);
    EXPECT_EQ(whole.Data, QByteArray(3 << 20, '\0'));
#endif
}

TEST(Zlib, RoundTripsInBothFormatsAndReportsWhatWentWrong)
{
    struct Case { TZFormat format; int size; bool random; int level; };
    const Case cases[] = {
        {TZFormat::Zlib, 0, false, -1},      {TZFormat::Zlib, 1, true, 9},     {TZFormat::Zlib, 200000, false, -1},
        {TZFormat::Raw, 0, false, -1},       {TZFormat::Raw, 70000, true, -1}, {TZFormat::Raw, 300000, false, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.format) << " " << c.size << " " << c.level);
        const QByteArray data = Bytes(c.size, quint32(c.size), c.random);
        const QByteArray packed = ZPack(data, c.format, c.level);
        if (!c.random && c.size > 1000) {
            EXPECT_LT(packed.size(), data.size() / 10);
        }

        // what follows the stream is left alone and not counted
        const TZUnpacked r = ZUnpack(packed + "tail", c.format);
        ASSERT_EQ(r.Status, TZUnpacked::Ok);
        EXPECT_EQ(r.Data, data);
        EXPECT_EQ(r.Consumed, packed.size());

        if (c.size > 0) {
            EXPECT_EQ(ZUnpack(packed, c.format, c.size - 1).Status, TZUnpacked::TooLong);
            EXPECT_EQ(ZUnpack(packed, c.format, c.size).Status, TZUnpacked::Ok);
        }
        EXPECT_EQ(ZUnpack(packed.left(packed.size() - 1), c.format).Status, TZUnpacked::Truncated);
    }
    // the zlib wrapper is what compress2 writes: a header byte that is not 0x78 is damage
    QByteArray bad = ZPack(Bytes(100, 1, true), TZFormat::Zlib);
    bad[0] = 0x11;
    const TZUnpacked damaged = ZUnpack(bad, TZFormat::Zlib);
    EXPECT_EQ(damaged.Status, TZUnpacked::Damaged);
    EXPECT_FALSE(damaged.Message.isEmpty());
    EXPECT_EQ(ZPack(QByteArray("abc"), TZFormat::Zlib), qCompress(QByteArray("abc"), -1).mid(4));
    EXPECT_THROW(ZPack(QByteArray("abc"), TZFormat::Zlib, 42), EFileError);
}

TEST(Zlib, Checksums)
{
    EXPECT_EQ(ZAdler32(QByteArray()), 1u);
    EXPECT_EQ(ZAdler32(QByteArray("Wikipedia")), 0x11E60398u);
    EXPECT_EQ(ZCrc32(QByteArray("123456789")), 0xCBF43926u);
}
