// Stream packing and the data-set list of a session.
#include "DbFixture.h"

#include "platform/db/DbPack.h"

using namespace kv;

TEST(DbPack, PackAndUnpackRoundTripAndDamageIsAnError)
{
    const std::vector<QByteArray> samples = {QByteArray(), QByteArray("a"), QByteArray(1000000, 'x'),
                                             QByteArray("\x00\x01\x02\xff", 4)};
    for (const QByteArray &s : samples) {
        const QByteArray packed = PackStream(s);
        EXPECT_EQ(UnpackStream(packed), s);
    }
    EXPECT_LT(PackStream(QByteArray(1000000, 'x')).size(), 10000);
    QByteArray broken = PackStream(QByteArray(5000, 'y'));
    broken[10] = char(broken[10] ^ 0x55);
    broken.chop(3);
    EXPECT_THROW(UnpackStream(broken), EFileError);
}

TEST(DbSessionDataSets, AttachedInOrderAndForgottenWhenDestroyed)
{
    TDbSession s;
    auto *a = new QObject;
    QObject b;
    s.AttachDataSet(a);
    s.AttachDataSet(&b);
    s.AttachDataSet(a); // once only
    EXPECT_EQ(s.DataSets(), (QList<QObject *>{a, &b}));
    delete a;
    EXPECT_EQ(s.DataSets(), QList<QObject *>{&b});
    s.DetachDataSet(&b);
    EXPECT_TRUE(s.DataSets().isEmpty());
}

namespace kvtest {

TEST_P(DbTest, OracleStyleDerivedTablesRunOnBothEngines)
{
    TDbQuery q(session.get(), QStringLiteral("select count(*) from (select 1 as a union all select 2) where 1 = 1"));
    q.Execute();
    EXPECT_EQ(q.FieldAsInteger(0), 2);
}

} // namespace kvtest
