// Oracle-like transactions on both engines, and the TOCommit guard.
#include "DbFixture.h"

#include "platform/db/DbDataSet.h"
#include "platform/db/DbDriver.h"
#include "platform/db/DbScript.h"
#include "platform/db/TOCommit.h"

#include "platform/db/DbErrors.h"

#include "tests/common/SqliteShell.h"

#include <QElapsedTimer>
#include <algorithm>
#include <functional>
#include <malloc.h>

using namespace kv;

namespace kvtest {

class TxTest : public EngineDbTest {
protected:
    void SetUp() override
    {
        EngineDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Exec(QStringLiteral("create table t (id integer primary key, name varchar(20))"));
        session->Commit();
    }
    qint64 Count(TDbSession *s) const
    {
        TDbQuery q(s, QStringLiteral("select count(*) from t"));
        q.Execute();
        return q.FieldAsInteger(0);
    }
    // g: rows 1..rows named "row N", committed
    void MakeLargeTable(int rows) const
    {
        Exec(QStringLiteral("create table g (id integer primary key, name varchar(40))"));
        Exec(QStringLiteral("insert into g (id, name) select id, 'row ' || id from (with recursive s(id) as "
                            "(select 1 union all select id + 1 from s where id < %1) select id from s) n")
                 .arg(rows));
        session->Commit();
    }
    // the heap's bytes in use
    static double HeapInUse()
    {
        const struct mallinfo2 m = mallinfo2();
        return double(m.uordblks + m.hblkhd);
    }
    void Insert(int id) const
    {
        TDbQuery q(session.get(), QStringLiteral("insert into t (id, name) values (:ID, 'x')"));
        q.DeclareVariable(QStringLiteral("ID"), otInteger);
        q.SetVariable(QStringLiteral("ID"), id);
        q.Execute();
    }
};

TEST_P(TxTest, FirstDataChangeOpensTheTransactionUntilCommitOrRollback)
{
    auto other = NewSession();
    EXPECT_FALSE(session->InTransaction());
    EXPECT_EQ(Count(session.get()), 0);
    EXPECT_FALSE(session->InTransaction()); // a query opens none
    Insert(1);
    EXPECT_TRUE(session->InTransaction());
    EXPECT_EQ(Count(other.get()), 0); // not visible before commit
    session->Rollback();
    EXPECT_FALSE(session->InTransaction());
    EXPECT_EQ(Count(session.get()), 0);
    Insert(2);
    session->Commit();
    EXPECT_FALSE(session->InTransaction());
    EXPECT_EQ(Count(other.get()), 1);
    session->Commit(); // safe without a transaction
    session->Rollback();
}

TEST_P(TxTest, FailedStatementKeepsEarlierWork)
{
    Insert(1);
    EXPECT_THROW(Insert(1), EDbError); // duplicate key
    EXPECT_TRUE(session->InTransaction());
    EXPECT_THROW(Exec(QStringLiteral("select nosuch from t")), EDbError);
    Insert(2); // the transaction is usable after the errors
    session->Commit();
    auto other = NewSession();
    EXPECT_EQ(Count(other.get()), 2);
}

TEST_P(TxTest, FailedFirstStatementLeavesNoTransaction)
{
    Insert(1);
    session->Commit();
    EXPECT_THROW(Insert(1), EDbError);
    EXPECT_FALSE(session->InTransaction());
}

TEST_P(TxTest, TOCommitRollsBackOnEarlyExitAndCommitsExplicitly)
{
    auto work = [&](bool fail) {
        TOCommit guard(session.get());
        Insert(fail ? 10 : 20);
        if (fail)
            throw EAbort();
        guard.Commit();
        EXPECT_FALSE(guard.Armed);
    };
    EXPECT_THROW(work(true), EAbort);
    EXPECT_FALSE(session->InTransaction());
    work(false);
    EXPECT_EQ(Count(session.get()), 1);

    {
        TOCommit idle(session.get());
        idle.Commit(); // nothing open: stays armed
        EXPECT_TRUE(idle.Armed);
    }
    {
        TOCommit spent(session.get());
        Insert(30);
        spent.Commit();
        Insert(40); // after the commit: not the guard's business
    }
    EXPECT_TRUE(session->InTransaction());
    session->Commit();
    EXPECT_EQ(Count(session.get()), 3);
}

TEST_P(TxTest, AGuardWithoutASessionTouchesNoOtherOne)
{
    Insert(1);
    {
        TOCommit guard(nullptr);
        EXPECT_EQ(guard.Session, nullptr);
        guard.Commit(); // it has no session: the open work is not its business
    }
    EXPECT_TRUE(session->InTransaction());
    session->Rollback();
    EXPECT_EQ(Count(session.get()), 0);
}

TEST_P(TxTest, LogOffRollsBackAndOpenRowsSurviveNothing)
{
    Insert(1);
    TDbQuery q(session.get(), QStringLiteral("select id from t"));
    q.Execute();
    session->LogOff();
    EXPECT_FALSE(session->Connected());
    EXPECT_TRUE(q.Eof() || !q.FieldIsNull(0)); // no crash on a query of a closed session
    EXPECT_THROW(q.Execute(), EDbError);
    session->LogOn();
    EXPECT_EQ(Count(session.get()), 0);
    q.Execute(); // the query works again on the new connection
    EXPECT_TRUE(q.Eof());
}

TEST_P(TxTest, ScriptsMayEndTheirOwnTransactions)
{
    TDbScript script(session.get());
    script.SetLines(QStringLiteral("insert into t values (1, 'a');\ncommit;\ninsert into t values (2, 'b');\nrollback;\n"
                                   "insert into t values (3, 'c');\n"));
    QStringList errors;
    script.OnError = [&](const QString &s, const QString &m) { errors << s + QStringLiteral(": ") + m; };
    EXPECT_EQ(script.Execute(), 0) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(session->InTransaction());
    session->Rollback();
    EXPECT_EQ(Count(session.get()), 1);
}

// A read left between rows (a grid not fetched to its end) never stops this session's own writes, however
// the write begins: neither after another session (another program) has committed meanwhile, nor after
// this session's own commit, which ends no read. The read goes on to its end, every row once.
TEST_P(TxTest, AReadLeftBetweenRowsNeverStopsTheSessionsOwnWrites)
{
    Exec(QStringLiteral("create table g (id integer primary key)"));
    Exec(QStringLiteral("insert into g (id) select id from (%1) n")
             .arg(IsPg() ? QStringLiteral("select generate_series(1, 200) as id")
                         : QStringLiteral("with recursive s(id) as (select 1 union all select id + 1 from s where id < 200) "
                                          "select id from s")));
    session->Commit();
    int next = 0;
    struct Case {
        const char *name;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"a data change", [&] { Insert(++next); }},
        {"a transaction begun first", [&] {
             session->StartTransaction();
             Insert(++next);
         }},
        {"a statement run on the connection outside a transaction", [&] {
             auto cursor = session->Connection()->Prepare(QStringLiteral("insert into t (id, name) values (%1, 'raw')").arg(++next));
             cursor->Execute({}, false);
             cursor->FetchAll();
         }},
    };
    auto other = NewSession();
    int others = 5000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 before = Count(session.get());
        TDbQuery grid(session.get(), QStringLiteral("select id from g order by id"));
        grid.Execute();
        ASSERT_FALSE(grid.Eof());
        grid.Next();
        for (int step = 0; step < 3; ++step) {
            SCOPED_TRACE(step);
            if (step > 0) {
                TDbQuery theirs(other.get(), QStringLiteral("insert into t (id, name) values (:ID, 'other')"));
                theirs.DeclareVariable(QStringLiteral("ID"), otInteger);
                theirs.SetVariable(QStringLiteral("ID"), ++others);
                theirs.Execute();
                other->Commit();
            }
            try {
                c.write();
                session->Commit();
            } catch (const EDbError &e) {
                ADD_FAILURE() << "refused: " << e.Message().toStdString();
                session->Rollback();
            }
        }
        qint64 read = 1;
        for (; !grid.Eof(); grid.Next())
            ++read;
        EXPECT_EQ(read, 200);
        EXPECT_EQ(Count(other.get()), before + 5) << "both sessions' rows are there";
    }
}

// SQLite calls no busy handler for a write begun while a read of the connection stands between rows (a grid read
// in blocks): the program waits itself, as long as every write waits. The file held a moment by another program
// (the sqlite3 shell): the write goes through once it lets go; held longer than the wait: refused, "База данных
// занята", after the wait and not before.
TEST_P(TxTest, AWriteWaitsForAFileAnotherProgramHoldsWhileAReadStandsBetweenRows)
{
    if (IsPg())
        GTEST_SKIP() << "the file's one write lock is SQLite's";
    const QString db = TDbSession::SqliteFilePath(session->LogonDatabase());
    Exec(QStringLiteral("insert into t (id, name) select id, 'r' from (with recursive s(id) as (select 100 union all "
                        "select id + 1 from s where id < 400) select id from s) n"));
    session->Commit();
    struct Restore {
        ~Restore() { SetDbBusyWaitMs(0); }
    } restore;
    {
        TDbQuery grid(session.get(), QStringLiteral("select id from t order by id"));
        grid.Execute();
        grid.Next();
        TShellHoldingTheFile other(db, 0.8);
        ASSERT_TRUE(other.Held());
        SetDbBusyWaitMs(8000); // the wait, where it happens
        QElapsedTimer clock;
        clock.start();
        EXPECT_NO_THROW(Insert(1)) << "waited for the other program";
        EXPECT_GE(clock.elapsed(), 200) << "it did wait";
        session->Commit();
    }
    {
        TDbQuery grid(session.get(), QStringLiteral("select id from t order by id"));
        grid.Execute();
        grid.Next();
        TShellHoldingTheFile other(db, 4);
        ASSERT_TRUE(other.Held());
        SetDbBusyWaitMs(500);
        QElapsedTimer clock;
        clock.start();
        try {
            Insert(2);
            ADD_FAILURE() << "not refused";
        } catch (const EDbError &e) {
            EXPECT_TRUE(DbErrorSentence(e).startsWith(QStringLiteral("База данных занята"))) << e.Message().toStdString();
        }
        EXPECT_GE(clock.elapsed(), 450) << "refused after the wait";
        EXPECT_LT(clock.elapsed(), 3500) << "and not later than it";
        session->Rollback();
    }
}

// A grid left between the rows of a large table when another program commits: the session's next write ends the
// grid's old read at once, holding none of the rows the grid has not fetched, and the grid goes on with every row it
// began with once, those it had not fetched as they are now.
TEST_P(TxTest, AWriteAfterAnotherProgramsCommitEndsAGridsOldReadWithoutReadingItsRest)
{
    if (IsPg())
        GTEST_SKIP() << "a PostgreSQL read keeps no state of the database that stops a write";
    constexpr int kRows = 100000;
    constexpr int kLater = 90000; // a row the grid has not fetched
    MakeLargeTable(kRows);
    auto other = NewSession();
    struct Case {
        const char *name;
        QString theirs; // besides a new name of the later row
    };
    const Case cases[] = {
        {"a row not fetched changed", {}},
        {"a row added before the grid's place", QStringLiteral("insert into g (id, name) values (0, 'theirs')")},
        {"a fetched row taken away", QStringLiteral("delete from g where id = 3")},
        {"the rows about the grid's place changed", QStringLiteral("update g set name = 'theirs' where id between 51 and 200")},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<qint64> began;
        {
            TDbQuery q(session.get(), QStringLiteral("select id from g order by id"));
            for (q.Execute(); !q.Eof(); q.Next())
                began.push_back(q.FieldAsInteger(0));
        }
        TDbDataSet grid;
        grid.SetSession(session.get());
        grid.SetSQL(QStringLiteral("select id, name from g order by id"));
        grid.Open();
        grid.SetRecNo(50);
        ASSERT_LT(grid.RecordCount(), 1000) << "the grid fetches as it goes";
        const QString later = QStringLiteral("theirs %1").arg(++round);
        for (const QString &sql : {c.theirs, QStringLiteral("update g set name = '%1' where id = %2").arg(later).arg(kLater)})
            if (!sql.isEmpty())
                TDbQuery(other.get(), sql).Execute();
        other->Commit();

        const double before = HeapInUse();
        const qint64 edited = grid.FieldByName(QStringLiteral("ID"))->AsInteger();
        grid.Edit();
        const QString mine = QStringLiteral("mine %1").arg(round);
        grid.FieldByName(QStringLiteral("NAME"))->SetAsString(mine);
        ASSERT_NO_THROW(grid.Post());
        session->Commit();
        EXPECT_LT(HeapInUse() - before, 2e6) << "the write read the grid's remaining rows into memory";

        std::vector<qint64> ids;
        ids.reserve(began.size());
        QString laterShown;
        for (grid.First(); !grid.Eof(); grid.Next()) {
            ids.push_back(grid.FieldByName(QStringLiteral("ID"))->AsInteger());
            if (ids.back() == kLater)
                laterShown = grid.FieldByName(QStringLiteral("NAME"))->AsString();
        }
        EXPECT_EQ(ids.size(), began.size());
        const auto differs = std::mismatch(ids.begin(), ids.end(), began.begin(), began.end());
        EXPECT_TRUE(differs.first == ids.end()) << "every row once, in order: row " << (differs.first - ids.begin())
                                                << " is " << (differs.first == ids.end() ? 0 : *differs.first);
        EXPECT_EQ(laterShown, later) << "a row not fetched is read as it is now";
        EXPECT_EQ(Value(QStringLiteral("select name from g where id = %1").arg(edited)).toString(), mine);
    }
}

// The same grid when the session's own work is undone: the rollback reads none of the rest into memory, and the rows
// the grid had not fetched show the table without the work undone.
TEST_P(TxTest, ARollbackWithAGridBetweenRowsReadsNoneOfItsRestAndShowsNothingUndone)
{
    if (IsPg())
        GTEST_SKIP() << "a PostgreSQL cursor keeps its rows in a snapshot of its own";
    constexpr int kRows = 100000;
    constexpr int kLater = 90000;
    MakeLargeTable(kRows);
    Exec(QStringLiteral("update g set name = 'undone' where id = %1").arg(kLater));
    ASSERT_TRUE(session->InTransaction());
    TDbQuery grid(session.get(), QStringLiteral("select id, name from g order by id"));
    grid.Execute();
    for (int i = 0; i < 50; ++i)
        grid.Next();
    const double before = HeapInUse();
    session->Rollback();
    EXPECT_LT(HeapInUse() - before, 2e6) << "the rollback read the grid's remaining rows into memory";
    qint64 expected = 51;
    QString later;
    for (; !grid.Eof(); grid.Next(), ++expected) {
        ASSERT_EQ(grid.FieldAsInteger(0), expected);
        if (expected == kLater)
            later = grid.FieldAsString(1);
    }
    EXPECT_EQ(expected, kRows + 1);
    EXPECT_EQ(later, QStringLiteral("row %1").arg(kLater));
}

INSTANTIATE_TEST_SUITE_P(Engines, TxTest, ::testing::Values(TDbEngine::SQLite, TDbEngine::PostgreSQL), EngineName);

} // namespace kvtest
