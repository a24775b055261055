// The metadata probe of a query on both engines: columns of a good query, errors of the database,
// texts refused before they reach it, a query stopped at its time limit, and the session's own work
// left as it was, in or out of a transaction.
#include "taskmodel/SqlProbe.h"
#include "tests/foundation/test_db_env.h"

#include <QElapsedTimer>

using namespace kv;

namespace {

class SqlProbeTest : public kvtest::DbTest {
protected:
    void SetUp() override
    {
        kvtest::DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        kvtest::Exec(*Admin, QStringLiteral("drop table if exists sp_rows"));
        kvtest::Exec(*Admin, QStringLiteral("create table sp_rows (id integer primary key, name varchar(20), price float, made %1)")
                                 .arg(IsPg() ? QStringLiteral("timestamp") : QStringLiteral("date")));
        kvtest::Exec(*Admin, QStringLiteral("insert into sp_rows (id, name, price) values (1, 'one', 1.5)"));
        kvtest::Exec(*Admin, QStringLiteral("insert into sp_rows (id, name, price) values (2, 'two', 2.5)"));
        Admin->Commit();
    }
    QStringList Names(const std::vector<TSqlProbeColumn> &columns)
    {
        QStringList out;
        for (const TSqlProbeColumn &c : columns)
            out << c.Name;
        return out;
    }
};

TEST_P(SqlProbeTest, GoodQueriesGiveTheirColumnsOnce)
{
    const struct {
        const char *sql;
        const char *names;
    } cases[] = {
        {"select id, name as Title, price from sp_rows", "ID,TITLE,PRICE"},
        {"select * from sp_rows;", "ID,NAME,PRICE,MADE"},
        {"select id, name from sp_rows -- a comment to the end of the text", "ID,NAME"},
        {"select r.id, r.name from (select id, name from sp_rows) r order by 1", "ID,NAME"},
        {"with t as (select id, price from sp_rows) select id, price, id as \"Id\" from t", "ID,PRICE"},
        {"select id from sp_rows where id in (select id from sp_rows) /*ADD_FILTER*/", "ID"},
    };
    for (const auto &c : cases) {
        const auto columns = ProbeSqlColumns(Admin.get(), QString::fromUtf8(c.sql));
        EXPECT_EQ(Names(columns).join(u','), QLatin1String(c.names)) << c.sql;
        EXPECT_FALSE(Admin->InTransaction()) << c.sql;
    }
    const auto typed = ProbeSqlColumns(Admin.get(), QStringLiteral("select id, name, price, made from sp_rows"));
    ASSERT_EQ(typed.size(), 4u);
    EXPECT_EQ(typed[0].Type, otInteger);
    EXPECT_EQ(typed[1].Type, otString);
    EXPECT_EQ(typed[2].Type, otFloat);
    EXPECT_EQ(typed[3].Type, otDate);
    EXPECT_EQ(FindProbeColumn(typed, QStringLiteral("Price")), 2);
    EXPECT_EQ(FindProbeColumn(typed, QStringLiteral("nothing")), -1);
}

TEST_P(SqlProbeTest, BindsAreTypedNulls)
{
    // ":ID is null" alone tells PostgreSQL no type: the declared one must go with the null
    const QString sql = QStringLiteral("select id, name from sp_rows where (id = :ID or :ID is null) and "
                                       "(made >= :FROM_DATE or :FROM_DATE is null) and (name = :NAME or :name is null) "
                                       "and (price > :P or :P is null)");
    const auto columns = ProbeSqlColumns(Admin.get(), sql,
                                         {{QStringLiteral("ID"), otInteger}, {QStringLiteral(":FROM_DATE"), otDate},
                                          {QStringLiteral("name"), otString}, {QStringLiteral("P"), otFloat}});
    EXPECT_EQ(Names(columns).join(u','), QLatin1String("ID,NAME"));
    // a list bind tested with "= any" is left to the engine
    const auto listed = ProbeSqlColumns(Admin.get(), QStringLiteral("select id from sp_rows where id = any(:IDS)"),
                                        {{QStringLiteral("IDS"), otObject}});
    EXPECT_EQ(Names(listed).join(u','), QLatin1String("ID"));
    // ... whatever type its bind was given
    const auto anyOf = ProbeSqlColumns(Admin.get(), QStringLiteral("select id from sp_rows where id = ANY ( :IDS ) or :IDS is null"),
                                       {{QStringLiteral("IDS"), otFloat}});
    EXPECT_EQ(Names(anyOf).join(u','), QLatin1String("ID"));
}

TEST_P(SqlProbeTest, DatabaseErrorsEscapeAndLeaveNoTransaction)
{
    const struct {
        const char *sql;
        int code; // 0: any
    } cases[] = {
        {"select id from from sp_rows", 0},
        {"select nope from sp_rows", 904},
        {"select id from sp_nothing", 942},
        {"select id from sp_rows where (id = 1", 0},
    };
    for (const auto &c : cases) {
        try {
            ProbeSqlColumns(Admin.get(), QString::fromUtf8(c.sql));
            ADD_FAILURE() << "no error: " << c.sql;
        } catch (const EDbError &e) {
            if (c.code) {
                EXPECT_EQ(e.ErrorCode(), c.code) << c.sql << ": " << e.what();
            }
        }
        EXPECT_FALSE(Admin->InTransaction()) << c.sql;
    }
    EXPECT_EQ(Count(QStringLiteral("select count(*) from sp_rows")), 2); // the session still works
}

TEST_P(SqlProbeTest, DataChangesAndSeveralStatementsNeverRun)
{
    const char *texts[] = {
        "delete from sp_rows",
        "update sp_rows set name = 'x'",
        "insert into sp_rows (id) values (3)",
        "select 1 as n; delete from sp_rows",
        "select id from sp_rows) kv_x; delete from sp_rows; select * from (select 1",
        "with d as (delete from sp_rows returning id) select id from d",
        "drop table sp_rows",
        "create table sp_other (n integer)",
        "  -- only a comment\n",
        "",
    };
    for (const char *t : texts) {
        EXPECT_THROW(ProbeSqlColumns(Admin.get(), QString::fromUtf8(t)), ESqlProbeRefused) << t;
        EXPECT_FALSE(Admin->InTransaction()) << t;
    }
    EXPECT_EQ(Count(QStringLiteral("select count(*) from sp_rows where name in ('one', 'two')")), 2);
}

// Nothing of the text runs: a text that closes the wrapper's parenthesis and goes on with a query of its own
// (an endless one, a function with effects a rollback does not undo) gives its columns at once, and a
// "for share" takes no lock.
TEST_P(SqlProbeTest, ATextThatEscapesTheWrapperRunsNothing)
{
    const QString endless = QStringLiteral("select 1 as n) a union all select n from (with recursive r(n) as "
                                           "(select 1 union all select n + 1 from r) select n from r");
    QElapsedTimer clock;
    clock.start();
    std::vector<TSqlProbeColumn> columns;
    EXPECT_NO_THROW(columns = ProbeSqlColumns(Admin.get(), endless, {}, 60000));
    EXPECT_EQ(Names(columns).join(u','), QLatin1String("N"));
    EXPECT_LT(clock.elapsed(), 30000) << "the endless query ran";
    EXPECT_FALSE(Admin->InTransaction());
    if (!IsPg())
        return;
    // a sequence's step survives any rollback: it shows whether the function ran
    kvtest::Exec(*Admin, QStringLiteral("drop sequence if exists sp_seq"));
    kvtest::Exec(*Admin, QStringLiteral("create sequence sp_seq"));
    Admin->Commit();
    columns = ProbeSqlColumns(Admin.get(), QStringLiteral("select 1 as n) a union all select nextval('sp_seq')::int as n "
                                                          "from (select 1 as x"));
    EXPECT_EQ(Names(columns).join(u','), QLatin1String("N"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from sp_seq where is_called")), 0) << "nextval ran";
    // inside the session's open work a "for share" leaves the rows free for another session
    kvtest::Exec(*Admin, QStringLiteral("insert into sp_rows (id, name) values (8, 'open')"));
    ASSERT_TRUE(Admin->InTransaction());
    EXPECT_EQ(Names(ProbeSqlColumns(Admin.get(), QStringLiteral("select id from sp_rows where id = 1 for share"))).join(u','),
              QLatin1String("ID"));
    std::unique_ptr<TDbSession> other = kvtest::PgDatabase::Instance().Superuser(kvtest::PgDatabase::Instance().Name());
    kvtest::Exec(*other, QStringLiteral("set lock_timeout = '5s'"));
    EXPECT_NO_THROW(kvtest::Exec(*other, QStringLiteral("update sp_rows set name = 'free' where id = 1"))) << "the row was locked";
    other->Rollback();
    Admin->Rollback();
}

TEST_P(SqlProbeTest, SlowQueryStopsAtItsLimit)
{
    // only the server's preparation can wait: for a table another session holds locked (a SQLite text is
    // prepared from the schema it has read, and runs nothing)
    if (!IsPg())
        GTEST_SKIP() << "nothing of the text runs on SQLite, so nothing there waits";
    std::unique_ptr<TDbSession> other;
    other = kvtest::PgDatabase::Instance().Superuser(kvtest::PgDatabase::Instance().Name());
    other->StartTransaction();
    kvtest::Exec(*other, QStringLiteral("lock table sp_rows in access exclusive mode"));
    const QString sql = QStringLiteral("select id, name from sp_rows");
    try {
        ProbeSqlColumns(Admin.get(), sql, {}, 300);
        ADD_FAILURE() << "the probe ran to its end";
    } catch (const ESqlProbeTimeout &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("0.3 с"))) << e.what();
    }
    EXPECT_FALSE(Admin->InTransaction());
    if (other)
        other->Rollback();
    // the limit ended with the probe
    EXPECT_EQ(Count(QStringLiteral("with recursive c(n) as (select 1 union all select n + 1 from c where n < 300000) "
                                   "select count(*) from c")),
              300000);
}

TEST_P(SqlProbeTest, OpenWorkOfTheSessionStays)
{
    kvtest::Exec(*Admin, QStringLiteral("insert into sp_rows (id, name) values (7, 'mine')"));
    ASSERT_TRUE(Admin->InTransaction());
    EXPECT_EQ(Names(ProbeSqlColumns(Admin.get(), QStringLiteral("select name from sp_rows"))).join(u','), QLatin1String("NAME"));
    EXPECT_THROW(ProbeSqlColumns(Admin.get(), QStringLiteral("select nope from sp_rows")), EDbError);
    EXPECT_THROW(ProbeSqlColumns(Admin.get(), QStringLiteral("delete from sp_rows")), ESqlProbeRefused);
    ASSERT_TRUE(Admin->InTransaction());
    Admin->Commit();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from sp_rows where id = 7")), 1);
}

KV_DB_TEST_ENGINES(SqlProbeTest);

} // namespace
