// Reading large results on demand: a query opens without reading everything, other statements run
// on the session while it is half-read, and transactions neither open nor lose rows because of it.
#include "DbFixture.h"

#include "platform/db/DbDataSet.h"

namespace kvtest {

using namespace kv;

namespace {

constexpr int kFetchRows = 100000;

class FetchTest : public EngineDbTest {
protected:
    void SetUp() override
    {
        EngineDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Exec(QStringLiteral("create table big (n integer primary key, name varchar(20))"));
        Exec(QStringLiteral("create table other (id integer)"));
        Exec(IsPg() ? QStringLiteral("insert into big select g, 'row ' || g from generate_series(1, %1) g").arg(kFetchRows)
                    : QStringLiteral("with recursive s(n) as (select 1 union all select n + 1 from s where n < %1) "
                                     "insert into big select n, 'row ' || n from s")
                          .arg(kFetchRows));
        session->Commit();
    }

    // Server cursors open on the session besides the one asking (PostgreSQL); -1 on SQLite.
    int OpenServerCursors() const
    {
        return IsPg() ? int(Value(QStringLiteral("select count(*) from pg_cursors where name <> '' "
                                                 "and statement not like '%from pg_cursors%'"))
                                .toLongLong())
                      : -1;
    }

    // Reads the query to its end from the current row; checks the rows come in order.
    static qint64 ReadToEnd(TDbQuery &q, qint64 expectFirst)
    {
        qint64 expect = expectFirst, n = 0;
        for (; !q.Eof(); q.Next(), ++n, ++expect)
            if (q.FieldAsInteger(0) != expect)
                return -1;
        return n;
    }
};

TEST_P(FetchTest, LargeQueryOpensAtOnceAndOtherStatementsRunWhileItIsHalfRead)
{
    TDbQuery q(session.get(), QStringLiteral("select n, name from big order by n"));
    q.Execute();
    EXPECT_FALSE(session->InTransaction()); // a plain select opens no transaction
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldAsInteger(0), 1);
    EXPECT_EQ(q.RowsProcessed(), 1);
    if (IsPg()) {
        EXPECT_EQ(OpenServerCursors(), 1); // the rest waits on the server
    }
    for (int i = 1; i < 1000; ++i)
        q.Next();
    EXPECT_EQ(q.FieldAsInteger(0), 1000);
    EXPECT_EQ(q.FieldAsString(1), QStringLiteral("row 1000"));
    EXPECT_EQ(q.RowsProcessed(), 1000);

    // other work on the same session, the transaction included
    EXPECT_EQ(Value(QStringLiteral("select count(*) from big where n <= 10")).toLongLong(), 10);
    TDbQuery ins(session.get(), QStringLiteral("insert into other values (:ID)"));
    ins.DeclareVariable(QStringLiteral("ID"), otInteger);
    ins.SetVariable(QStringLiteral("ID"), 1);
    ins.Execute();
    EXPECT_TRUE(session->InTransaction());
    session->Commit();
    EXPECT_FALSE(session->InTransaction());

    q.Next();
    EXPECT_EQ(ReadToEnd(q, 1001), kFetchRows - 1000);
    EXPECT_EQ(q.RowsProcessed(), kFetchRows);
    EXPECT_FALSE(session->InTransaction());
    if (IsPg()) {
        EXPECT_EQ(OpenServerCursors(), 0); // read to its end: closed on the server
    }

    // running again or dropping a half-read query ends its server cursor
    q.Execute();
    q.Execute();
    if (IsPg()) {
        EXPECT_EQ(OpenServerCursors(), 1);
    }
    {
        TDbQuery dropped(session.get(), QStringLiteral("select n from big"));
        dropped.Execute();
    }
    q.Close();
    if (IsPg()) {
        EXPECT_EQ(OpenServerCursors(), 0);
    }
}

TEST_P(FetchTest, RowsReadInsideATransactionSurviveItsEnd)
{
    for (const bool commit : {true, false}) {
        Exec(QStringLiteral("insert into other values (2)")); // opens the transaction
        ASSERT_TRUE(session->InTransaction());
        TDbQuery q(session.get(), QStringLiteral("select n from big order by n"));
        q.Execute();
        for (int i = 0; i < 300; ++i)
            q.Next();
        if (commit)
            session->Commit();
        else
            session->Rollback();
        EXPECT_FALSE(session->InTransaction());
        EXPECT_EQ(ReadToEnd(q, 301), kFetchRows - 300) << (commit ? "commit" : "rollback");
    }
    EXPECT_EQ(Value(QStringLiteral("select count(*) from other")).toLongLong(), 1);
}

TEST_P(FetchTest, AnErrorInALateRowLosesOnlyTheQuery)
{
    Exec(QStringLiteral("insert into other values (3)"));
    // PostgreSQL computes rows as they are read inside a transaction: the error comes with a later block
    TDbQuery q(session.get(), QStringLiteral("select n, 10 / (n - 5000) from big order by n"));
    bool failed = false;
    qint64 read = 0;
    try {
        for (q.Execute(); !q.Eof(); q.Next())
            ++read;
    } catch (const EDbError &) {
        failed = true;
    }
    if (IsPg()) {
        EXPECT_TRUE(failed);
        EXPECT_GT(read, 0);
        EXPECT_LT(read, 5000);
    }
    EXPECT_TRUE(session->InTransaction());
    EXPECT_EQ(Value(QStringLiteral("select count(*) from other")).toLongLong(), 1); // earlier work kept
    session->Commit();
    auto second = NewSession();
    TDbQuery seen(second.get(), QStringLiteral("select count(*) from other"));
    seen.Execute();
    EXPECT_EQ(seen.FieldAsInteger(0), 1);
}

// A cursor's close waits for the next statement; when a task's own rollback to a savepoint has
// dropped the cursor meanwhile, that close fails alone and the transaction goes on.
TEST_P(FetchTest, ACloseOfACursorDroppedByTheTasksOwnRollbackLosesNothing)
{
    if (!IsPg())
        GTEST_SKIP() << "server cursors";
    Exec(QStringLiteral("insert into other values (4)"));
    Exec(QStringLiteral("savepoint mine"));
    {
        TDbQuery q(session.get(), QStringLiteral("select n from big order by n"));
        q.Execute();
        EXPECT_EQ(q.FieldAsInteger(0), 1);
        Exec(QStringLiteral("rollback to savepoint mine")); // takes the cursor with it
    } // its close waits
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Value(QStringLiteral("select count(*) from other")).toLongLong(), 1) << round;
        EXPECT_TRUE(session->InTransaction());
    }
    TDbQuery small(session.get(), QStringLiteral("select n from big where n <= 3 order by n"));
    small.Execute();
    EXPECT_EQ(ReadToEnd(small, 1), 3);
    session->Commit();
    EXPECT_EQ(OpenServerCursors(), 0);
    auto second = NewSession();
    TDbQuery seen(second.get(), QStringLiteral("select count(*) from other where id = 4"));
    seen.Execute();
    EXPECT_EQ(seen.FieldAsInteger(0), 1);
}

// While a result is half-read, the session's own statements of every kind run without waiting for
// it (its DDL included), other sessions write the rows it reads, and it still reads every row.
TEST_P(FetchTest, AHalfReadResultKeepsNoStatementWaiting)
{
    TDbQuery q(session.get(), QStringLiteral("select n, name from big order by n"));
    q.Execute();
    for (int i = 1; i < 500; ++i)
        q.Next();
    EXPECT_EQ(q.FieldAsInteger(0), 500);
    EXPECT_FALSE(session->InTransaction());

    Exec(QStringLiteral("update big set name = 'mine' where n = 20"));
    session->Commit();
    EXPECT_EQ(Value(QStringLiteral("select name from big where n = 20")).toString(), QStringLiteral("mine"));
    if (IsPg()) { // SQLite's file lock: no other writer, no schema change while its statement reads
        auto second = NewSession();
        TDbQuery write(second.get(), QStringLiteral("update big set name = 'changed' where n = 10"));
        write.Execute();
        second->Commit();
        EXPECT_EQ(Value(QStringLiteral("select count(*) from big where name = 'changed'")).toLongLong(), 1);
        Exec(QStringLiteral("create table later (id integer)"));
        Exec(QStringLiteral("alter table big add column extra integer"));
        session->Commit();
    }

    q.Next();
    EXPECT_EQ(ReadToEnd(q, 501), kFetchRows - 500);
    if (IsPg()) {
        EXPECT_EQ(OpenServerCursors(), 0);
    }
}

// Plain selects that need the session's own connection on PostgreSQL (they write, or read what only
// it has) give what they give there.
TEST_P(FetchTest, SelectsOfTheSessionsOwnStateSeeIt)
{
    if (!IsPg())
        GTEST_SKIP() << "sequences and temporary tables of a server session";
    Exec(QStringLiteral("create sequence kv_seq"));
    Exec(QStringLiteral("create temporary table mine (id integer)"));
    Exec(QStringLiteral("insert into mine values (7)"));
    session->Commit();
    TDbQuery half(session.get(), QStringLiteral("select n from big order by n")); // a read going on meanwhile
    half.Execute();
    const struct {
        const char *sql;
        qint64 expected;
    } cases[] = {
        {"select nextval('kv_seq')", 1},
        {"select nextval('kv_seq')", 2},
        {"select currval('kv_seq')", 2},
        {"select id from mine", 7},
        {"select count(*) from big", kFetchRows},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Value(QString::fromLatin1(c.sql)).toLongLong(), c.expected) << c.sql;
        EXPECT_FALSE(session->InTransaction()) << c.sql;
    }
    EXPECT_EQ(ReadToEnd(half, 1), kFetchRows);
}

TEST_P(FetchTest, DataSetOpensWithTheFirstBlockAndReadsOnAfterOtherWork)
{
    TDbDataSet ds;
    ds.SetSession(session.get());
    ds.SetSQL(QStringLiteral("select n, name from big order by n"));
    ds.Open();
    EXPECT_FALSE(session->InTransaction());
    EXPECT_FALSE(ds.AllFetched());
    EXPECT_LT(ds.RecordCount(), kFetchRows);
    if (IsPg()) {
        EXPECT_EQ(OpenServerCursors(), 1);
    }

    TDbDataSet other;
    other.SetSession(session.get());
    other.SetSQL(QStringLiteral("select n, name from big where n <= 3 order by n"));
    other.Open();
    other.Last();
    EXPECT_EQ(other.FieldByName(QStringLiteral("N"))->AsInteger(), 3);

    ds.MoveBy(499);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("row 500"));
    ds.Last();
    EXPECT_EQ(ds.RecordCount(), kFetchRows);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("N"))->AsInteger(), kFetchRows);
    EXPECT_FALSE(session->InTransaction());
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Engines, FetchTest, ::testing::Values(TDbEngine::SQLite, TDbEngine::PostgreSQL), EngineName);

} // namespace kvtest
