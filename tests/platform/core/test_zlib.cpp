#include "platform/core/Exceptions.h"
#include "platform/core/Zlib.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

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

} // namespace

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
