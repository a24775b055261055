// Stream packing and the data-set list of a session.
#include "DbFixture.h"

#include "platform/db/DbPack.h"

using namespace kv;

// Packs and unpacks an empty array, a single byte, a long run and bytes with an embedded zero,
// then damages a packed array and expects an error instead of wrong data.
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
    // Flipping bits with a non-zero mask changes the byte whatever it was, and the cut below also
    // removes the end of the data.
    broken[10] = char(broken[10] ^ 0x55);
    broken.chop(3);
    EXPECT_THROW(UnpackStream(broken), EFileError);
}

TEST(DbSessionDataSets, AttachedInOrderAndForgottenWhenDestroyed)
{
    TDbSession s;
    // On the heap because it is deleted halfway; b lives on the stack and is detached by hand,
    // which covers both ways out of the list.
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

// Names match without regard to case or a leading colon, so both declarations meet in one variable
// and the later type wins.
TEST(DbQueryVariables, NamesStatesAndErrorsWithoutADatabase)
{
    TDbQuery q;
    q.DeclareVariable(QStringLiteral(":Id"), otInteger);
    q.DeclareVariable(QStringLiteral("ID"), otFloat); // the same variable, new type
    EXPECT_EQ(q.VariableCount(), 1);
    EXPECT_EQ(q.VariableIndex(QStringLiteral(":id")), 0);
    EXPECT_EQ(q.VariableIndex(QStringLiteral("other")), -1);
    EXPECT_EQ(q.VariableType(0), otFloat);
    EXPECT_EQ(q.VariableName(0), QStringLiteral("ID"));
    const QVariant fresh = q.GetVariable(QStringLiteral("id"));
    EXPECT_TRUE(fresh.isValid() && fresh.isNull()); // declared: Null
    // Null and Unassigned are different states here: a declared variable starts as Null, and an
    // invalid QVariant turns it into Unassigned, which cannot be read as an integer.
    q.SetVariable(QStringLiteral("id"), QVariant());
    EXPECT_FALSE(q.GetVariable(QStringLiteral("id")).isValid()); // Unassigned is kept apart
    EXPECT_THROW(q.SetVariable(QStringLiteral("nope"), 1), EDbError);
    EXPECT_THROW(q.GetVariableAsInteger(QStringLiteral("id")), EConvertError);
    q.SetSQL(QStringLiteral("select 1"));
    try {
        q.Execute();
        ADD_FAILURE() << "ran without a session";
    } catch (const EDbError &e) {
        EXPECT_EQ(e.ErrorCode(), 3114);
    }
    // After the failed run the query reads as finished and without fields, so a row loop over it
    // ends at once.
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.FieldCount(), 0);
}

namespace kvtest {

TEST_P(EngineDbTest, OracleStyleDerivedTablesRunOnBothEngines)
{
    TDbQuery q(session.get(), QStringLiteral("select count(*) from (select 1 as a union all select 2) where 1 = 1"));
    q.Execute();
    EXPECT_EQ(q.FieldAsInteger(0), 2);
}

} // namespace kvtest
