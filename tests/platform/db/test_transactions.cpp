// Oracle-like transactions on both engines, and the TOCommit guard.
#include "DbFixture.h"

#include "platform/db/DbDriver.h"
#include "platform/db/DbScript.h"
#include "platform/db/TOCommit.h"

#include "platform/db/DbErrors.h"

#include "tests/common/SqliteShell.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <functional>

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
// this session's own commit, which ends no read. The read goes on to its end with the rows it began with.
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

// A write after another program has committed reads the rest of a read left between rows into memory first (SQLite
// cannot begin a write on the state that read stands on). Every value comes back as the statement gave it — each kind,
// an empty text and blob, a date text in a declared and an undeclared column, a row larger than the memory's blocks —
// and the rows stay those of the state the read began with; a long such read says how far it is, and that it ended.
TEST_P(TxTest, ARestReadIntoMemoryBeforeAWriteKeepsEveryValueAndTheReadsOwnState)
{
    if (IsPg())
        GTEST_SKIP() << "a read between rows holds a state of the file on SQLite only";
    Exec(QStringLiteral("create table kinds (id integer primary key, r real, t varchar(300), d date, b blob, big text)"));
    Exec(QStringLiteral(
        "insert into kinds (id, r, t, d, b, big) select i, case when i % 7 = 0 then null else i * 0.5 end, "
        "'строка ' || i || substr(printf('%.250c', 'x'), 1, i % 250), "
        "case when i % 5 = 0 then null else date('2025-01-01', '+' || (i % 300) || ' days') end, "
        "case when i % 40 = 0 then zeroblob(0) else randomblob(i % 40) end, "
        "case when i = 1500 then printf('%.600000c', 'y') when i = 1501 then '' end "
        "from (with recursive s(i) as (select 1 union all select i + 1 from s where i < 3000) select i from s) n"));
    session->Commit();
    const QString sql = QStringLiteral("select id, r, t, d, b, big, substr(d, 1, 10) as u, '' as e, id / 3.0 as q "
                                       "from kinds order by id");
    auto Rows = [](TDbQuery &q) {
        std::vector<QVariantList> rows;
        for (; !q.Eof(); q.Next()) {
            QVariantList r;
            for (int c = 0; c < q.FieldCount(); ++c)
                r.append(q.Field(c));
            rows.push_back(r);
        }
        return rows;
    };
    auto other = NewSession();
    TDbQuery expected(other.get(), sql);
    expected.Execute();
    expected.Next();
    const std::vector<QVariantList> want = Rows(expected);
    ASSERT_EQ(want.size(), 2999u);

    struct Told {
        qint64 rows;
        bool over;
    };
    std::vector<Told> told;
    SetDbReadProgressDelayMs(0);
    SetDbReadProgressHook([&](qint64 rows, bool over) { told.push_back({rows, over}); });
    const auto restore = qScopeGuard([] {
        SetDbReadProgressHook({});
        SetDbReadProgressDelayMs(200);
    });

    TDbQuery grid(session.get(), sql);
    grid.Execute();
    grid.Next();
    // the other program changes rows the read has not reached
    {
        TDbQuery theirs(other.get(), QStringLiteral("update kinds set t = 'их', r = -1 where id in (2, 1500, 3000)"));
        theirs.Execute();
        other->Commit();
    }
    ASSERT_NO_THROW(Insert(1));
    session->Commit();
    ASSERT_FALSE(told.empty()) << "a long read said how far it was";
    EXPECT_TRUE(told.back().over);
    EXPECT_GE(told.back().rows, 2048);
    EXPECT_FALSE(told.front().over);

    const std::vector<QVariantList> got = Rows(grid);
    ASSERT_EQ(got.size(), want.size());
    for (size_t row = 0; row < want.size(); ++row)
        for (int c = 0; c < want[row].size(); ++c) {
            const QVariant &w = want[row][c], &g = got[row][c];
            ASSERT_EQ(g.typeId(), w.typeId()) << "row " << row + 2 << " column " << c;
            ASSERT_EQ(g.isNull(), w.isNull()) << "row " << row + 2 << " column " << c;
            ASSERT_TRUE(g == w) << "row " << row + 2 << " column " << c << ": " << g.toString().left(40).toStdString()
                                << " for " << w.toString().left(40).toStdString();
        }
    EXPECT_EQ(Value(QStringLiteral("select t from kinds where id = 1500")).toString(), QStringLiteral("их"));
}

INSTANTIATE_TEST_SUITE_P(Engines, TxTest, ::testing::Values(TDbEngine::SQLite, TDbEngine::PostgreSQL), EngineName);

} // namespace kvtest
