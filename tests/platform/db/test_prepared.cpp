// Statements kept prepared by the session and small selects read without a cursor: what the user
// sees stays what a fresh statement would give when tables change, statements fail inside a
// transaction, results grow, or a large result is half-read meanwhile.
#include "DbFixture.h"

#include <functional>
#include <limits>

namespace kvtest {

using namespace kv;

namespace {

constexpr int kPreparedBigRows = 20000;

class PreparedTest : public EngineDbTest {
protected:
    void SetUp() override
    {
        EngineDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Exec(QStringLiteral("create table pt (id integer primary key, name varchar(20))"));
        Exec(QStringLiteral("insert into pt values (1, 'one')"));
        Exec(QStringLiteral("insert into pt values (2, 'two')"));
        Exec(QStringLiteral("create table pbig (n integer primary key)"));
        Exec(IsPg() ? QStringLiteral("insert into pbig select g from generate_series(1, %1) g").arg(kPreparedBigRows)
                    : QStringLiteral("with recursive s(n) as (select 1 union all select n + 1 from s where n < %1) "
                                     "insert into pbig select n from s")
                          .arg(kPreparedBigRows));
        session->Commit();
    }

    // The rows of "select n from pbig where n <= :K order by n" for k, each checked in order; -1 when
    // one is out of place.
    static qint64 CountUpTo(TDbQuery &q, qint64 k)
    {
        q.SetVariable(QStringLiteral("K"), k);
        q.Execute();
        qint64 n = 0;
        for (; !q.Eof(); q.Next())
            if (q.FieldAsInteger(0) != ++n)
                return -1;
        return n;
    }

    // A value of a second session: what was committed.
    qint64 Committed(const QString &sql) const
    {
        auto second = NewSession();
        TDbQuery q(second.get(), sql);
        q.Execute();
        return q.FieldAsInteger(0);
    }
};

// A select and an insert run often enough to be kept prepared; then the table gains a column. Run
// again (by the same query object and by a new one), they see and fill the new column, outside and
// inside the session's transaction.
TEST_P(PreparedTest, AStatementKeptPreparedFollowsItsTableWhenItsColumnsChange)
{
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "inside a transaction" : "outside a transaction");
        const QString column = inTransaction ? QStringLiteral("second") : QStringLiteral("first");
        TDbQuery sel(session.get(), QStringLiteral("select * from pt where id = :ID"));
        sel.DeclareVariable(QStringLiteral("ID"), otInteger);
        TDbQuery ins(session.get(), QStringLiteral("insert into pt (id, name) select :ID, 'added'"));
        ins.DeclareVariable(QStringLiteral("ID"), otInteger);
        for (int round = 0; round < 3; ++round) {
            sel.SetVariable(0, 1);
            sel.Execute();
            ASSERT_FALSE(sel.Eof());
        }
        const int columnsBefore = sel.FieldCount();
        ins.SetVariable(0, inTransaction ? 20 : 10);
        ins.Execute();
        if (!inTransaction)
            session->Commit();
        Exec(QStringLiteral("alter table pt add column %1 integer default 5").arg(column));
        if (!inTransaction)
            session->Commit();
        EXPECT_EQ(session->InTransaction(), inTransaction);

        sel.SetVariable(0, 1);
        sel.Execute();
        ASSERT_FALSE(sel.Eof());
        EXPECT_EQ(sel.FieldCount(), columnsBefore + 1);
        EXPECT_EQ(sel.FieldAsInteger(column.toUpper()), 5);
        TDbQuery again(session.get(), QStringLiteral("select * from pt where id = :ID"));
        again.DeclareVariable(QStringLiteral("ID"), otInteger);
        again.SetVariable(0, 2);
        again.Execute();
        EXPECT_EQ(again.FieldAsString(QStringLiteral("NAME")), QStringLiteral("two"));
        EXPECT_EQ(again.FieldCount(), columnsBefore + 1);

        // the insert now leaves the new column to its default
        ins.SetVariable(0, inTransaction ? 21 : 11);
        ins.Execute();
        EXPECT_EQ(Value(QStringLiteral("select %1 from pt where id = %2").arg(column).arg(inTransaction ? 21 : 11)).toLongLong(), 5);
        EXPECT_TRUE(session->InTransaction());
        session->Commit();
    }
    EXPECT_EQ(Committed(QStringLiteral("select count(*) from pt where name = 'added'")), 4);
}

// Inside the session's transaction a statement fails at its preparation or at its run: only that
// statement is lost, the same statements run again afterwards, and the commit keeps the rest.
TEST_P(PreparedTest, AStatementFailingInsideATransactionLosesOnlyItself)
{
    Exec(QStringLiteral("insert into pt values (3, 'three')")); // opens the transaction
    ASSERT_TRUE(session->InTransaction());
    // abs of the smallest integer overflows on both engines
    TDbQuery divide(session.get(), QStringLiteral("select 10 + abs(:K) from pt where id = 1"));
    divide.DeclareVariable(QStringLiteral("K"), otInteger);
    TDbQuery ins(session.get(), QStringLiteral("insert into pt values (:ID, 'more')"));
    ins.DeclareVariable(QStringLiteral("ID"), otInteger);
    const struct {
        const char *what;
        std::function<void()> fail;
    } cases[] = {
        {"a run failing", [&] {
             divide.SetVariable(0, std::numeric_limits<qint64>::min());
             divide.Execute();
         }},
        {"a preparation failing", [&] { Exec(QStringLiteral("select no_such_column from pt")); }},
        {"a key taken", [&] {
             ins.SetVariable(0, 1);
             ins.Execute();
         }},
        {"a statement after a failed one", [&] { Exec(QStringLiteral("select abs(-9223372036854775807 - 1) from pt")); }},
    };
    int next = 100;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (int round = 0; round < 3; ++round) { // kept prepared before the failure
            divide.SetVariable(0, 0);
            divide.Execute();
            EXPECT_EQ(divide.FieldAsInteger(0), 10);
            ins.SetVariable(0, next++);
            ins.Execute();
        }
        EXPECT_THROW(c.fail(), EDbError);
        EXPECT_TRUE(session->InTransaction());
        divide.SetVariable(0, 0);
        divide.Execute();
        EXPECT_EQ(divide.FieldAsInteger(0), 10);
        ins.SetVariable(0, next++);
        ins.Execute();
        EXPECT_EQ(Value(QStringLiteral("select count(*) from pt")).toLongLong(), next - 100 + 3);
    }
    session->Commit();
    EXPECT_EQ(Committed(QStringLiteral("select count(*) from pt")), next - 100 + 3);
}

// A small select runs again and again, once failing, while a large result is half-read; the large
// one reads on to its end, and no transaction stays open.
TEST_P(PreparedTest, SmallSelectsRunWhileALargeResultIsHalfRead)
{
    TDbQuery large(session.get(), QStringLiteral("select n from pbig order by n"));
    large.Execute();
    for (int i = 1; i < 700; ++i)
        large.Next();
    ASSERT_EQ(large.FieldAsInteger(0), 700);
    TDbQuery small(session.get(), QStringLiteral("select name, abs(:K) from pt where id = :ID"));
    small.DeclareVariable(QStringLiteral("ID"), otInteger);
    small.DeclareVariable(QStringLiteral("K"), otInteger);
    for (int round = 0; round < 20; ++round) {
        small.SetVariable(QStringLiteral("ID"), round % 2 + 1);
        small.SetVariable(QStringLiteral("K"), round == 10 ? std::numeric_limits<qint64>::min() : 0);
        if (round == 10) {
            EXPECT_THROW(small.Execute(), EDbError);
            continue;
        }
        small.Execute();
        EXPECT_EQ(small.FieldAsString(0), round % 2 ? QStringLiteral("two") : QStringLiteral("one")) << round;
        EXPECT_FALSE(session->InTransaction()) << round;
        large.Next();
    }
    qint64 expect = 700 + 19;
    for (; !large.Eof(); large.Next())
        ASSERT_EQ(large.FieldAsInteger(0), expect++);
    EXPECT_EQ(expect, kPreparedBigRows + 1);
    EXPECT_FALSE(session->InTransaction());
}

// A select whose results were small grows past the first block and shrinks again: every run gives
// all its rows in order, outside and inside the session's transaction, also while the grown one is
// half-read.
TEST_P(PreparedTest, ASelectWhoseResultGrowsGivesAllItsRows)
{
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "inside a transaction" : "outside a transaction");
        if (inTransaction)
            Exec(QStringLiteral("insert into pt values (9, 'nine')"));
        TDbQuery q(session.get(), QStringLiteral("select n from pbig where n <= :K order by n"));
        q.DeclareVariable(QStringLiteral("K"), otInteger);
        for (const qint64 k : {3, 5, 5000, 2, kPreparedBigRows, 1, 7})
            EXPECT_EQ(CountUpTo(q, k), k) << k;
        q.SetVariable(QStringLiteral("K"), kPreparedBigRows);
        q.Execute();
        q.Next();
        TDbQuery other(session.get(), QStringLiteral("select n from pbig where n <= :K order by n"));
        other.DeclareVariable(QStringLiteral("K"), otInteger);
        EXPECT_EQ(CountUpTo(other, 4), 4);
        qint64 n = 2;
        for (; !q.Eof(); q.Next())
            ASSERT_EQ(q.FieldAsInteger(0), n++);
        EXPECT_EQ(n, kPreparedBigRows + 1);
        EXPECT_EQ(session->InTransaction(), inTransaction);
    }
    session->Commit();
}

// More statements than the session keeps prepared, inside and outside a transaction, and the
// session's own "deallocate all": every statement still gives its value, and the transaction its rows.
TEST_P(PreparedTest, ManyStatementsAndDroppedOnesGiveTheirValues)
{
    const int kinds = 300;
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "inside a transaction" : "outside a transaction");
        if (inTransaction)
            Exec(QStringLiteral("insert into pt values (8, 'eight')"));
        for (int round = 0; round < 2; ++round)
            for (int k = 0; k < kinds; ++k)
                ASSERT_EQ(Value(QStringLiteral("select count(*) + %1 from pt").arg(k)).toLongLong(), k + (inTransaction ? 3 : 2))
                    << k;
        TDbQuery q(session.get(), QStringLiteral("select name from pt where id = :ID"));
        q.DeclareVariable(QStringLiteral("ID"), otInteger);
        for (int round = 0; round < 3; ++round) {
            q.SetVariable(0, 2);
            q.Execute();
        }
        if (IsPg())
            Exec(QStringLiteral("deallocate all"));
        q.SetVariable(0, 1);
        q.Execute();
        EXPECT_EQ(q.FieldAsString(0), QStringLiteral("one"));
        EXPECT_EQ(session->InTransaction(), inTransaction);
    }
    session->Commit();
    EXPECT_EQ(Committed(QStringLiteral("select count(*) from pt where id = 8")), 1);
}

// A statement made anew by a query object of its own each time (as one insert per row of an import
// is) binds, returns and counts as a data change every time as the first one did; a substitution still
// takes each query's own value.
TEST_P(PreparedTest, TheSameTextInNewQueriesRunsAsTheFirstDid)
{
    const QString text = QStringLiteral("insert into pt (id, name) values (:ID, :NAME) returning id into :NEW_ID");
    QString engineText;
    for (int id = 30; id < 33; ++id) {
        SCOPED_TRACE(id);
        TDbQuery q(session.get(), text);
        q.DeclareVariable(QStringLiteral("ID"), otInteger);
        q.DeclareVariable(QStringLiteral("NAME"), otString);
        q.DeclareVariable(QStringLiteral("NEW_ID"), otInteger);
        q.SetVariable(QStringLiteral("ID"), id);
        q.SetVariable(QStringLiteral("NAME"), QStringLiteral("row %1").arg(id));
        q.Execute();
        EXPECT_EQ(q.GetVariableAsInteger(QStringLiteral("NEW_ID")), id);
        EXPECT_EQ(q.BoundNames(), QStringList({QStringLiteral("ID"), QStringLiteral("NAME")}));
        if (engineText.isEmpty())
            engineText = q.EngineSQL();
        EXPECT_EQ(q.EngineSQL(), engineText);
        EXPECT_TRUE(session->InTransaction()); // each one a data change that opens or joins the transaction
    }
    EXPECT_EQ(Value(QStringLiteral("select count(*) from pt where id >= 30")).toLongLong(), 3);
    session->Rollback();
    EXPECT_EQ(Committed(QStringLiteral("select count(*) from pt where id >= 30")), 0);

    const QString substituted = QStringLiteral("select name from pt where id = &K");
    for (const auto &[k, name] : {std::pair(1, "one"), std::pair(2, "two")}) {
        TDbQuery q(session.get(), substituted);
        q.DeclareVariable(QStringLiteral("K"), otSubst);
        q.SetVariable(QStringLiteral("K"), k);
        q.Execute();
        EXPECT_EQ(q.FieldAsString(0), QLatin1String(name));
        EXPECT_TRUE(q.EngineSQL().contains(QString::number(k)));
    }
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Engines, PreparedTest, ::testing::Values(TDbEngine::SQLite, TDbEngine::PostgreSQL), EngineName);

} // namespace kvtest
