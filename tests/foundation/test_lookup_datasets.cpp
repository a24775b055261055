// Lookup data sets over kv.cons and kv.dics, lookup descriptions of the base data set, the shared
// cache, data-set guards and the SQL helpers that run statements, on both engines.
#include "NotifyCapture.h"

#include "foundation/DataSetGuards.h"
#include "foundation/LookupDataSets.h"
#include "foundation/SqlHelpers.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbSession.h"
#include "platform/db/KvSchema.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// Inserts the database name into the URL as it stands, without escaping, so callers pass plain
// names. The port falls back to 5432 but the host has no fallback, which is why SetUp checks
// KV_TEST_PG_HOST before anything calls this.
QString PgUrl(const QString &db)
{
    return QStringLiteral("postgresql://%1:%2/%3")
        .arg(qEnvironmentVariable("KV_TEST_PG_HOST"), qEnvironmentVariable("KV_TEST_PG_PORT", QStringLiteral("5432")), db);
}

std::unique_ptr<TDbSession> Logon(const QString &db, const QString &user, const QString &password)
{
    auto s = std::make_unique<TDbSession>();
    s->SetLogonDatabase(db);
    s->SetLogonUsername(user);
    s->SetLogonPassword(password);
    s->LogOn();
    return s;
}

// Runs each test once per engine, against a database created for that test alone, so tests may
// delete rows and change lists without disturbing one another.
class LookupTest : public ::testing::TestWithParam<TDbEngine> {
protected:
    // The order matters: the database must exist before the logon, the schema before the rows, and
    // the cache is taken last because it belongs to the logged-on session.
    void SetUp() override
    {
        if (GetParam() == TDbEngine::PostgreSQL) {
            // Skipping returns from SetUp with session still null and m_pgName empty. The test
            // body is then not run, but TearDown is, so it has to cope with both.
            if (qEnvironmentVariableIsEmpty("KV_TEST_PG_HOST"))
                GTEST_SKIP() << "KV_TEST_PG_HOST is not set";
            // A random 64-bit number in hex keeps parallel runs on one server apart. The letters
            // in front and the lower-case digits make a name that needs no quoting in SQL. It is
            // stored before the database is created, so TearDown also covers a failed creation.
            m_pgName = QStringLiteral("kvl_%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
            auto admin = Admin();
            TDbQuery(admin.get(), QStringLiteral("create database ") + m_pgName).Execute();
            session = Logon(PgUrl(m_pgName), qEnvironmentVariable("KV_TEST_PG_USER"), qEnvironmentVariable("KV_TEST_PG_PASSWORD"));
        } else {
            ASSERT_TRUE(m_dir.isValid());
            session = Logon(m_dir.filePath(QStringLiteral("l.sqlite")), QStringLiteral("tester"), QStringLiteral("pw"));
        }
        CreateKvSchema(*session);
        // The rows are picked to be told apart: list 12 has two current codes and the obsolete 3,
        // and code 4 sits in list 13. In dictionary 5, row 11 is a group and row 12 a child of 10.
        // Order 2 uses the obsolete status 3, and order 3 has no colour.
        for (const char *sql : {"insert into kv.cons (id, grp_id, name, old) values (1, 12, 'Open', 0)",
                                "insert into kv.cons (id, grp_id, name, old) values (2, 12, 'Closed', 0)",
                                "insert into kv.cons (id, grp_id, name, old) values (3, 12, 'Archived', 1)",
                                "insert into kv.cons (id, grp_id, name, old) values (4, 13, 'Other', 0)",
                                "insert into kv.dics (id, dic, fk_id, is_grp, name, old) values (10, 5, null, 0, 'Red', 0)",
                                "insert into kv.dics (id, dic, fk_id, is_grp, name, old) values (11, 5, null, 1, 'Group', 0)",
                                "insert into kv.dics (id, dic, fk_id, is_grp, name, old) values (12, 5, 10, 0, 'Child', 0)",
                                "insert into kv.dics (id, dic, fk_id, is_grp, name, old) values (13, 5, null, 0, 'Blue', 0)",
                                "create table orders (id integer primary key, status integer, colour integer)",
                                "insert into orders values (1, 2, 13)", "insert into orders values (2, 3, 10)",
                                "insert into orders values (3, 1, null)"})
            TDbQuery(session.get(), QString::fromUtf8(sql)).Execute();
        // Without the commit a second session on the same database, as in
        // EachSessionHasItsOwnListsBoundToIt, would not see the rows.
        session->Commit();
        cache = TLookupDataSetCache::Of(session.get());
    }
    // The session goes first, so that the test's own connection is closed before its database is
    // dropped or its directory removed.
    void TearDown() override
    {
        session.reset();
        // Empty for SQLite and for a skipped run, where there is nothing to drop. The temporary
        // admin session lives until the end of the whole statement, so the raw pointer stays valid
        // through Execute; force ends connections that are still open.
        if (!m_pgName.isEmpty())
            TDbQuery(Admin().get(), QStringLiteral("drop database if exists %1 with (force)").arg(m_pgName)).Execute();
    }
    // Connects to another database on the same server, since PostgreSQL cannot drop the database a
    // connection is using.
    static std::unique_ptr<TDbSession> Admin()
    {
        return Logon(PgUrl(qEnvironmentVariable("KV_TEST_PG_DB", QStringLiteral("postgres"))),
                     qEnvironmentVariable("KV_TEST_PG_USER"), qEnvironmentVariable("KV_TEST_PG_PASSWORD"));
    }
    // Reads an open data set from its first row and leaves it at the end, so the caller's position
    // is lost. A field without a value gives an empty string.
    static QStringList Column(TDataSet &ds, const QString &field)
    {
        QStringList out;
        for (ds.First(); !ds.Eof(); ds.Next())
            out << ds.FieldByName(field)->AsString();
        return out;
    }

    // Declared before m_dir and therefore destroyed after it; the reset in TearDown is what closes
    // the SQLite file before its directory is deleted.
    std::unique_ptr<TDbSession> session;
    TLookupDataSetCache *cache = nullptr; // the session's own
    QTemporaryDir m_dir;
    // Stays empty unless a PostgreSQL database was to be created; TearDown takes that as the sign
    // of whether to drop one.
    QString m_pgName;
};

} // namespace

TEST_P(LookupTest, ConsAndDicsDataSets)
{
    // Order 2 sorts by the second column, the name, hence Archived, Closed, Open although their
    // codes are 3, 2, 1. The obsolete code is part of the list; the old column is selected so that
    // a user of the list can filter on it.
    TConsDataSet cons(nullptr, session.get(), 2, QStringLiteral("STATUS_NAME"), 12);
    EXPECT_EQ(cons.SQLText(), QStringLiteral("select id, name STATUS_NAME, old from kv.cons\nwhere grp_id = 12\norder by 2"));
    cons.Open();
    EXPECT_EQ(Column(cons, "STATUS_NAME"), (QStringList{"Archived", "Closed", "Open"}));
    EXPECT_EQ(cons.FieldByName("ID")->DisplayLabel(), QStringLiteral("Код"));
    EXPECT_EQ(cons.FieldByName("STATUS_NAME")->DisplayLabel(), QStringLiteral("Значение"));
    EXPECT_EQ(cons.FieldByName("STATUS_NAME")->DisplayWidth(), 1000);
    cons.Close();
    // The number is an order code and not simply a column: 1 gives column 1 descending, while 7
    // gives column 2 descending. The comparison is exact, down to the trailing space after the
    // first.
    cons.SetOrder(1);
    EXPECT_TRUE(cons.SQLText().endsWith(QStringLiteral("order by 1 desc ")));
    cons.SetOrder(7);
    EXPECT_TRUE(cons.SQLText().endsWith(QStringLiteral("order by 2 desc")));

    // Of the four rows of dictionary 5, row 11 drops out as a group and row 12 because it hangs
    // under row 10, which leaves 10 and 13.
    TDicsDataSet dics(nullptr, session.get(), 0, QStringLiteral("COLOUR_NAME"), 5);
    dics.Open();
    EXPECT_EQ(Column(dics, "COLOUR_NAME"), (QStringList{"Red", "Blue"})); // top level, no groups
    // an alias is written into the SQL: only plain names
    EXPECT_THROW(TConsDataSet(nullptr, session.get(), 0, QStringLiteral("x, (select 1) y"), 12), EDatabaseError);
}

TEST_P(LookupTest, LookupFieldsThroughTheSharedCache)
{
    TBaseOracleDataSet orders;
    orders.SetSession(session.get());
    orders.SetSQL(QStringLiteral("select id, status, colour from orders order by id"));
    auto *id = new TIntegerField(&orders);
    orders.DefineField(id, QStringLiteral("ID"), QString());
    auto *status = new TIntegerField(&orders);
    orders.DefineField(status, QStringLiteral("STATUS"), QStringLiteral("Статус"));
    auto *statusName = new TStringField(&orders);
    orders.DefineField(statusName, QStringLiteral("STATUS_NAME"), QStringLiteral("Статус"));
    auto *colour = new TIntegerField(&orders);
    orders.DefineField(colour, QStringLiteral("COLOUR"), QStringLiteral("Цвет"));
    auto *colourName = new TStringField(&orders);
    orders.DefineField(colourName, QStringLiteral("COLOUR_NAME"), QStringLiteral("Цвет"));
    // The last argument picks the table: 1 stands for kv.cons and 2 for kv.dics, as the ncon and
    // ndic expressions below show. The number before it is the list or dictionary within that
    // table.
    orders.AddLookupInfo(status, statusName, 12, 1);
    orders.AddLookupInfo(colour, colourName, 5, 2);
    orders.AddLookupInfo(status, colourName, 99, 1); // a second description: the first one wins
    // Ties the name field to a list from the session's cache. AddLookupInfo only describes the
    // link, while this call gives the field its LookupDataSet.
    orders.SetupLookupField(status, statusName, session.get(), 0, 1, 12);
    orders.SetupLookupField(colour, colourName, session.get(), 0, 2, 5);

    EXPECT_FALSE(id->Visible());
    EXPECT_TRUE(id->ReadOnly());
    EXPECT_EQ(id->Tag(), 100);
    EXPECT_EQ(statusName->Size(), 300);
    // no width of their own: a grid fits them to their title and values
    EXPECT_FALSE(statusName->HasDisplayWidth());
    EXPECT_FALSE(status->HasDisplayWidth());
    EXPECT_EQ(status->Name(), QStringLiteral("STATUS"));
    // A constant is looked up by code and list number, a dictionary entry by its code alone. Field
    // names are found whatever their case, and a field without a description, such as ID, stands
    // for itself.
    EXPECT_EQ(orders.GetLookupExpression("STATUS_NAME"), QStringLiteral("ncon(STATUS, 12)"));
    EXPECT_EQ(orders.GetLookupExpression("colour_name"), QStringLiteral("ndic(COLOUR)"));
    EXPECT_EQ(orders.GetLookupExpression("ID"), QStringLiteral("ID"));
    // The link can be followed both ways: a key field is its own key, STATUS_NAME leads to STATUS,
    // and COLOUR leads to its name field.
    EXPECT_EQ(orders.GetKeyField(status), status);
    EXPECT_EQ(orders.GetKeyField("STATUS_NAME"), status);
    EXPECT_EQ(orders.GetLookupField("COLOUR"), colourName);
    // Still 5 and not 99, because the later description of the same name field did not replace the
    // earlier one.
    EXPECT_EQ(orders.GetLookupInfo("COLOUR_NAME", true).LookupNumber, 5);
    EXPECT_EQ(orders.IndexOfLookupInfo(id, false), -1);
    EXPECT_TRUE(orders.RefreshOptions().testFlag(TDbDataSet::roAfterInsert));

    // one shared data set per table, name, number, session index and order
    EXPECT_EQ(cache->GetConsDataSet(12, "STATUS_NAME", 0), statusName->LookupDataSet());
    EXPECT_NE(cache->GetConsDataSet(12, "STATUS_NAME", 2), statusName->LookupDataSet());
    // Two lists come from the SetupLookupField calls and the third from the request with 2 just
    // above; the request with 0 found an existing list and added none.
    EXPECT_EQ(cache->Count(), 3);

    statusName->LookupDataSet()->Open();
    colourName->LookupDataSet()->Open();
    orders.Open();
    // Orders 1, 2 and 3 have the statuses 2, 3 and 1, so the names follow the orders and not the
    // list. The full list still names the obsolete code 3.
    EXPECT_EQ(Column(orders, "STATUS_NAME"), (QStringList{"Closed", "Archived", "Open"}));
    EXPECT_EQ(Column(orders, "COLOUR_NAME"), (QStringList{"Blue", "Red", ""}));
    // narrowed to current codes: the obsolete one shows no name until widened again
    auto *statuses = static_cast<TDbDataSet *>(statusName->LookupDataSet());
    // The list is shared through the cache, so the narrowed SQL would reach its other users too;
    // the full text is kept to put it back.
    const QString full = statuses->SQL();
    statuses->Close();
    statuses->SetSQL(QStringLiteral("select * from (%1) kv_r where old = 0").arg(full));
    statuses->Open();
    // orders is not reopened, yet the second name turns blank: names are looked up in the list's
    // current rows as the cursor moves.
    EXPECT_EQ(Column(orders, "STATUS_NAME"), (QStringList{"Closed", "", "Open"}));
    statuses->Close();
    statuses->SetSQL(full);
    statuses->Open();
    EXPECT_EQ(Column(orders, "STATUS_NAME"), (QStringList{"Closed", "Archived", "Open"}));
}

TEST_P(LookupTest, EachSessionHasItsOwnListsBoundToIt)
{
    // a task's own session on the same database beside the tab's session
    auto task = Logon(session->LogonDatabase(), session->LogonUsername(), session->LogonPassword());
    // Same number, name and last argument as the request to the task's cache below, so the session
    // is the one thing that can make the two lists differ.
    TConsDataSet *mainList = cache->GetConsDataSet(12, "STATUS_NAME", 0);
    TLookupDataSetCache *taskCache = TLookupDataSetCache::Of(task.get());
    TConsDataSet *taskList = taskCache->GetConsDataSet(12, "STATUS_NAME", 0);
    EXPECT_NE(taskCache, cache);
    EXPECT_NE(taskList, mainList);
    EXPECT_EQ(mainList->Session(), session.get());
    EXPECT_EQ(taskList->Session(), task.get());
    EXPECT_EQ(TLookupDataSetCache::Of(task.get()), taskCache);
    {
        // a data set's lookup field takes the list of the data set's session
        TBaseOracleDataSet orders;
        // Lives in an inner block so that it is destroyed before the task's session and the list
        // its field points to.
        orders.SetSession(task.get());
        auto *status = new TIntegerField(&orders);
        orders.DefineField(status, QStringLiteral("STATUS"), QStringLiteral("Статус"));
        auto *statusName = new TStringField(&orders);
        orders.DefineField(statusName, QStringLiteral("STATUS_NAME"), QStringLiteral("Статус"));
        orders.SetupLookupField(status, statusName, task.get(), 0, 1, 12);
        EXPECT_EQ(statusName->LookupDataSet(), taskList);
        // Without a session there is no cache to take a list from, and the call throws instead of
        // falling back to another session's list.
        EXPECT_THROW(orders.SetupLookupField(status, statusName, nullptr, 0, 1, 12), Exception);
    }
    taskList->Open();
    // A QPointer turns null when its object is destroyed, so it can be asked after the reset, when
    // taskList itself must no longer be used.
    const QPointer<TConsDataSet> gone(taskList);
    task.reset(); // the task's session goes and takes its lists along; the tab's lists stay
    EXPECT_TRUE(gone.isNull());
    mainList->Open();
    // With 0 as the last argument the names come in code order, 1 to 3, unlike the sort by name in
    // ConsAndDicsDataSets.
    EXPECT_EQ(Column(*mainList, "STATUS_NAME"), (QStringList{"Open", "Closed", "Archived"}));
}

TEST_P(LookupTest, NamesToCodes)
{
    // The position of each name counts: the values 0 to 3 are passed on and choose where the name
    // is searched.
    enum { ltNone, ltCon, ltDic, ltCustom };
    // Must exist before the first call, since it collects the messages that unknown names cause.
    NotifyCapture notes;
    EXPECT_EQ(NamesToCodes(session.get(), ltCon, "Closed", 12, QString(), QString())->ToStringList(), QStringList{"2"});
    EXPECT_EQ(NamesToCodes(session.get(), ltDic, "Blue", 5, QString(), QString())->ToStringList(), QStringList{"13"});
    // With no list to search, the name itself becomes the result as a quoted SQL literal, its
    // inner quote doubled.
    EXPECT_EQ(NamesToCodes(session.get(), ltNone, "it's", 0, QString(), QString())->ToStringList(), QStringList{"'it''s'"});
    const QString custom = QStringLiteral("select id, name from kv.cons where grp_id = :G");
    // Comparing grp_id with null matches no row, so Other is not found although row 4 bears that
    // name. The result is the word null, and a message is recorded.
    EXPECT_EQ(NamesToCodes(session.get(), ltCustom, "Other", 0, custom, "name")->ToStringList(), QStringList{"null"}); // :G bound null
    // The whole text is compared as one name, quotes included. Were it pasted into the statement,
    // the condition would hold for each row and codes would come back.
    EXPECT_EQ(NamesToCodes(session.get(), ltCustom, "x' or '1'='1", 0, QStringLiteral("select id, name from kv.cons"), "name")->ToStringList(),
              QStringList{"null"});
    EXPECT_EQ(NamesToCodes(session.get(), ltCustom, "Other", 0, QStringLiteral("select id, name from kv.cons"), "name")->ToStringList(),
              QStringList{"4"});
    // The last text must be a plain column name; an expression is refused with an exception before
    // any name is searched.
    EXPECT_THROW(NamesToCodes(session.get(), ltCustom, "Other", 0, custom, "1=1 or name"), EConvertError);
    // unreported: no code and no message
    EXPECT_TRUE(NamesToCodes(session.get(), ltCon, "Nothing", 12, QString(), QString(), false)->ToStringList().isEmpty());
    // One message each for the two searches that gave null; the other calls found a code, needed
    // none, threw or were told not to report. A fatal check, because the next line reads the
    // second message.
    ASSERT_EQ(notes.messages.size(), 2);
    EXPECT_EQ(notes.messages[1], QStringLiteral("Для наименования <x' or '1'='1> в справочнике № 0 отсутствует код "));
    EXPECT_EQ(cache->FindConsIDs("Nothing", 12), QString());
}

TEST_P(LookupTest, TestSQLAndLookupSources)
{
    TLookupDataSet test(nullptr, session.get(), QString());
    // An empty statement counts as failed.
    EXPECT_FALSE(TestSQL(QString(), &test, false));
    EXPECT_TRUE(TestSQL(QStringLiteral("select id, name from kv.cons"), &test, false));
    // The check leaves the statement's columns in the data set but no rows, although kv.cons holds
    // four.
    EXPECT_EQ(test.FieldCount(), 2);
    EXPECT_TRUE(test.IsEmpty());
    {
        NotifyCapture notes;
        // With false an error is reported and the result is false; with true the same error
        // becomes a question, and the answer decides the result. The session must stay usable
        // after both failures, as the list below runs on it.
        EXPECT_FALSE(TestSQL(QStringLiteral("select nope from kv.cons"), &test, false));
        EXPECT_EQ(notes.messages.size(), 1);
        EXPECT_TRUE(TestSQL(QStringLiteral("select nope from kv.cons"), &test, true)); // the capture answers yes
        EXPECT_TRUE(notes.messages[1].endsWith(QStringLiteral("\nПродолжить?")));
    }
    // Each line of the text becomes one row, split at the dash. The blank after the dash stays in
    // the name, and the apostrophe in the second must survive the way through SQL. The list comes
    // back already open, so Column can read it at once.
    std::unique_ptr<TLookupDataSet> list(
        CreateLookupDataSet(nullptr, LookupSourceToSQL(QStringLiteral("1 - Yes\n2 - No's"), QStringLiteral("YES_NO")),
                            QStringLiteral("YES_NO"), session.get(), true));
    EXPECT_EQ(Column(*list, "YES_NO"), (QStringList{" Yes", " No's"}));
}

TEST_P(LookupTest, BookmarkGuardsRestoreThePosition)
{
    TDbDataSet ds;
    ds.SetSession(session.get());
    ds.SetSQL(QStringLiteral("select id from orders order by id"));
    TDataSource src;
    src.SetDataSet(&ds);
    int notified = 0;
    src.OnDataChange = [&](TDataSource *, TField *) { ++notified; };
    ds.Open();
    // Moves to id 2, the position that the guards below have to restore.
    ds.Next();
    // Opening and moving have already raised changes; counting restarts so that only the loop's
    // own are seen.
    notified = 0;
    {
        // Starts at the first row even though the cursor was on the second, and keeps the controls
        // disabled while it lives. Its end returns to id 2 and enables them again, which gives the
        // single change counted below.
        TDBForEach loop(&ds);
        EXPECT_TRUE(ds.ControlsDisabled());
        QStringList seen;
        for (; !ds.Eof(); ds.Next())
            seen << ds.FieldByName("ID")->AsString();
        EXPECT_EQ(seen, (QStringList{"1", "2", "3"}));
        EXPECT_EQ(notified, 0);
    }
    EXPECT_FALSE(ds.ControlsDisabled());
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
    EXPECT_EQ(notified, 1); // one data-set change at the end
    {
        // This guard leaves the controls enabled. The cursor goes to id 3, whose row is then
        // deleted, but the bookmarked id 2 still exists and is restored.
        TMBookmark keep(&ds, true);
        EXPECT_FALSE(ds.ControlsDisabled());
        ds.Last();
        TDbQuery(session.get(), QStringLiteral("delete from orders where id = 3")).Execute();
        session->Commit();
    }
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 2);
    {
        // Bookmarks id 2, which is deleted before the guard ends. After the refresh id 1 alone is
        // left, so First puts the cursor there and it must stay.
        TMBookmark gone(&ds);
        TDbQuery(session.get(), QStringLiteral("delete from orders where id = 2")).Execute();
        session->Commit();
        ds.Refresh(); // the bookmarked row is gone: the guard leaves the position alone
        ds.First();
    }
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 1);
    {
        // Disabling nests: the end of the inner guard must not enable the controls while the outer
        // one still holds them.
        TMDisableControls outer(&ds);
        {
            TMDisableControls inner(&ds);
        }
        EXPECT_TRUE(ds.ControlsDisabled());
    }
    EXPECT_FALSE(ds.ControlsDisabled());
    // A plain data set with one field and no rows: the loop guard has no row to bookmark, must be
    // at the end at once and must also finish without one.
    TDataSet empty;
    auto *f = new TIntegerField(&empty);
    f->SetFieldName("X");
    f->SetDataSet(&empty);
    empty.Open();
    {
        TDBForEach loop(&empty);
        EXPECT_TRUE(empty.Eof());
    }
    EXPECT_TRUE(empty.IsEmpty());
}

// The function gives readable test names such as Engines/LookupTest.NamesToCodes/SQLite;
// GoogleTest accepts just letters, digits and underscores in that last part.
INSTANTIATE_TEST_SUITE_P(Engines, LookupTest, ::testing::Values(TDbEngine::SQLite, TDbEngine::PostgreSQL),
                         [](const ::testing::TestParamInfo<TDbEngine> &i) {
                             return std::string(i.param == TDbEngine::PostgreSQL ? "PostgreSQL" : "SQLite");
                         });
