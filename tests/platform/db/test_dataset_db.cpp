// The data set over both engines: states and events, write-back by row identity, refresh,
// bookmarks, locate, lookup fields, master/detail, controls, field definitions, fetching.
#include "DbFixture.h"
#include "platform/db/DbDialect.h"

#include "platform/db/DataSetModel.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbDataSet.h"

#include <QStringList>

namespace kvtest {

using namespace kv;

namespace {

// Starts each test with a committed table of five items. The ids run from 1 to 5 in alphabetical
// order of the names when case is ignored, and each quantity is ten times its id, so the tests can
// name the expected row by number. The names mix upper and lower case for the sake of the locate
// test.
class DataSetTest : public EngineDbTest {
protected:
    void SetUp() override
    {
        EngineDbTest::SetUp();
        // A skip in the base SetUp returns from that function only. Without this check the code
        // would go on to Exec with a session that was never made.
        if (IsSkipped())
            return;
        // The default of stamp is a value that only the database supplies, so a test can tell
        // whether a row was read back after its insert.
        Exec(QStringLiteral("create table items (id integer primary key, name varchar(100), qty integer, "
                            "price %1, born timestamp, stamp varchar(20) default 'srv')")
                 .arg(IsPg() ? QStringLiteral("numeric(10,2)") : QStringLiteral("real")));
        const QStringList names = {QStringLiteral("Apple"), QStringLiteral("apricot"), QStringLiteral("Banana"),
                                   QStringLiteral("cherry"), QStringLiteral("Date")};
        // For i = 2 the row is 3, Banana, 30, 2.5 and 2024-01-03 10:00:00. The id also serves as
        // the last digit of the day, which holds for ids up to 9.
        for (int i = 0; i < names.size(); ++i)
            Exec(QStringLiteral("insert into items (id, name, qty, price, born) values (%1, '%2', %3, %4.5, "
                                "'2024-01-0%1 10:00:00')")
                     .arg(i + 1)
                     .arg(names[i])
                     .arg((i + 1) * 10)
                     .arg(i));
        // Other sessions see the rows only once they are committed.
        session->Commit();
    }

    // The data set is returned closed, so that a test can set its options, fields and events
    // before Open. It uses the fixture's session and must not outlive it.
    std::unique_ptr<TDbDataSet> Items(const QString &sql = QStringLiteral("select id, name, qty, price, born, stamp from items order by id"))
    {
        auto ds = std::make_unique<TDbDataSet>();
        ds->SetSession(session.get());
        ds->SetSQL(sql);
        return ds;
    }

    // Reads the table with a query of its own, so the result shows what reached the database and
    // not what the data set holds. Columns are joined with a bar, and a null shows as nothing
    // between or after the bars.
    QStringList Rows(const QString &sql = QStringLiteral("select id, name, qty from items order by id"))
    {
        TDbQuery q(session.get(), sql);
        q.Execute();
        QStringList out;
        for (; !q.Eof(); q.Next()) {
            QStringList cols;
            for (int i = 0; i < q.FieldCount(); ++i)
                cols << q.FieldAsString(i);
            out << cols.join(u'|');
        }
        return out;
    }
};

// Records every notification a link receives.
class CountingLink : public TDataLink {
public:
    QStringList log;
    void ActiveChanged() override { log << QStringLiteral("active"); }
    void DataSetChanged() override { log << QStringLiteral("changed"); }
    void DataSetScrolled(int d) override { log << QStringLiteral("scrolled %1").arg(d); }
    void RecordChanged(TField *) override { log << QStringLiteral("record"); }
    void EditingChanged() override { log << QStringLiteral("editing"); }
};

} // namespace

TEST_P(DataSetTest, StatesAndEventsWithCancelByAbort)
{
    auto ds = Items();
    QStringList log;
    // Makes a handler that logs the name of its event. The name is kept as a pointer, which is
    // enough because string literals last for the whole run.
    auto note = [&](const char *what) { return [&log, what](TDataSet *) { log << QString::fromLatin1(what); }; };
    ds->BeforeOpen = note("BeforeOpen");
    ds->AfterOpen = note("AfterOpen");
    ds->AfterScroll = note("AfterScroll");
    ds->BeforeEdit = note("BeforeEdit");
    ds->AfterEdit = note("AfterEdit");
    ds->AfterPost = note("AfterPost");
    ds->BeforeClose = note("BeforeClose");
    ds->AfterClose = note("AfterClose");
    ds->Open();
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(log, (QStringList{"BeforeOpen", "AfterOpen", "AfterScroll"}));
    EXPECT_TRUE(ds->CanModify());

    // a cancelled before-post keeps the edit state and the new value; nothing reaches the table
    bool cancelPost = true;
    // The flag is captured by reference, so the same handler refuses the first post and lets the
    // second one through.
    ds->BeforePost = [&](TDataSet *) {
        if (cancelPost)
            Abort();
    };
    log.clear();
    ds->Edit();
    EXPECT_EQ(ds->State(), dsEdit);
    ds->FieldByName("NAME")->SetAsString(QStringLiteral("Changed"));
    EXPECT_THROW(ds->Post(), EAbort);
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(ds->FieldByName("name")->AsString(), QStringLiteral("Changed"));
    EXPECT_EQ(Rows().first(), QStringLiteral("1|Apple|10"));
    cancelPost = false;
    ds->Post();
    EXPECT_EQ(ds->State(), dsBrowse);
    // One edit with two attempts to post leaves a single AfterPost: the refused attempt never got
    // that far, and the edit was not begun anew.
    EXPECT_EQ(log, (QStringList{"BeforeEdit", "AfterEdit", "AfterPost"}));
    EXPECT_EQ(Rows().first(), QStringLiteral("1|Changed|10"));

    // cancelled edit, insert, delete and close change nothing
    ds->BeforeEdit = [](TDataSet *) { Abort(); };
    EXPECT_THROW(ds->Edit(), EAbort);
    EXPECT_EQ(ds->State(), dsBrowse);
    ds->BeforeInsert = [](TDataSet *) { Abort(); };
    EXPECT_THROW(ds->Insert(), EAbort);
    EXPECT_EQ(ds->RecordCount(), 5);
    ds->BeforeDelete = [](TDataSet *) { Abort(); };
    EXPECT_THROW(ds->Delete(), EAbort);
    EXPECT_EQ(Rows().size(), 5);
    ds->BeforeClose = [](TDataSet *) { Abort(); };
    EXPECT_THROW(ds->Close(), EAbort);
    EXPECT_TRUE(ds->Active());

    // cancel of an edit restores the stored values
    ds->BeforeEdit = nullptr;
    ds->Edit();
    ds->FieldByName("QTY")->SetAsInteger(999);
    // While the edit is open the field holds 999 and OldValue still gives the stored 10, which
    // Cancel then brings back.
    EXPECT_EQ(ds->FieldByName("QTY")->OldValue().toLongLong(), 10);
    ds->Cancel();
    EXPECT_EQ(ds->FieldByName("QTY")->AsInteger(), 10);
    EXPECT_THROW(ds->FieldByName("QTY")->SetAsInteger(1), EDatabaseError); // browse state
}

TEST_P(DataSetTest, PostWritesTheRightRowOnly)
{
    auto ds = Items();
    ds->Open();
    // edit the third row
    ds->MoveBy(2);
    ds->Edit();
    ds->FieldByName("QTY")->SetAsInteger(33);
    ds->Post();
    // insert before the current one; the new id comes from the value we give
    ds->Insert();
    ds->FieldByName("ID")->SetAsInteger(10);
    ds->FieldByName("NAME")->SetAsString(QStringLiteral("O'Neil; drop table items"));
    ds->Post();
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 10);
    // delete the first row
    ds->First();
    // The record after the deleted one becomes current: id 1 goes and id 2 takes its place.
    ds->Delete();
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);
    EXPECT_FALSE(session->InTransaction()); // CommitOnPost
    // The new row comes last because the query sorts by id. Its quantity was never set, so its
    // line ends with a bar, and the quote and semicolon in its name are stored as plain text.
    EXPECT_EQ(Rows(), (QStringList{"2|apricot|20", "3|Banana|33", "4|cherry|40", "5|Date|50", "10|O'Neil; drop table items|"}));
    // a row deleted by someone else cannot be written
    Exec(QStringLiteral("delete from items where id = 2"));
    session->Commit();
    // With the default locking mode Edit itself looks at the row and would refuse already. Without
    // locking the missing row shows only when the post finds nothing to update.
    ds->SetLockingMode(TDbDataSet::lmNone);
    ds->Edit();
    ds->FieldByName("QTY")->SetAsInteger(1);
    EXPECT_THROW(ds->Post(), EDatabaseError);
    // A failed post leaves the record in edit, so the values typed are not lost and Cancel is
    // needed to leave that state.
    EXPECT_EQ(ds->State(), dsEdit);
    ds->Cancel();
}

// A date column keeps the day alone and a timestamp column the moment, written by insert and by update,
// whatever time the value carries: the rows compare equal to the engine's date and timestamp literals.
TEST_P(DataSetTest, DateColumnsKeepTheDayAndTimestampsTheMoment)
{
    Exec(QStringLiteral("create table days (id integer primary key, d date, t timestamp)"));
    Exec(QStringLiteral("insert into days values (1, '2024-01-31', '2024-01-31 08:00:00')"));
    session->Commit();
    auto ds = Items(QStringLiteral("select id, d, t from days order by id"));
    ds->Open();
    // The time is well away from midnight, so a D column that kept it would no longer equal the
    // bare day.
    const QDateTime evening(QDate(2024, 2, 29), QTime(21, 15, 5));
    ds->Edit();
    ds->FieldByName("D")->SetValue(evening);
    ds->FieldByName("T")->SetValue(evening);
    ds->Post();
    ds->Insert();
    ds->FieldByName("ID")->SetAsInteger(2);
    ds->FieldByName("D")->SetValue(QDate(2024, 3, 1));
    ds->FieldByName("T")->SetValue(QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    ds->Post();
    // SQLite has no date type of its own, so the comparison there is with plain text: the stored
    // value must be exactly 2024-02-29, without a time after it.
    const QString day = IsPg() ? QStringLiteral("date '%1'") : QStringLiteral("'%1'");
    const struct { int id; const char *d; QDateTime t; } want[] = {
        {1, "2024-02-29", evening}, {2, "2024-03-01", QDateTime(QDate(2024, 3, 1), QTime(0, 0))}};
    // Both columns are compared in the database itself, so a wrong stored form gives an empty list
    // instead of the row's id. Row 1 was written by an update and row 2 by an insert.
    for (const auto &w : want)
        EXPECT_EQ(Rows(QStringLiteral("select id from days where id = %1 and d = %2 and t = %3")
                           .arg(w.id)
                           .arg(day.arg(QLatin1String(w.d)), TDbDialect::For(session->Engine()).DateLiteral(w.t))),
                  QStringList{QString::number(w.id)})
            << w.id;
    // read back, the day is a date at midnight
    ds->Close();
    ds->Open();
    EXPECT_EQ(ds->FieldByName("D")->Value().toDateTime(), QDateTime(QDate(2024, 2, 29), QTime(0, 0)));
    EXPECT_EQ(ds->FieldByName("T")->Value().toDateTime(), evening);
}

TEST_P(DataSetTest, AHostileColumnNameStaysOneName)
{
    // a column whose name carries quotes and SQL: written as one quoted name, never as two columns
    Exec(QStringLiteral("create table hq (id integer primary key, \"qty\"\" = 0, \"\"name\" varchar(20), name varchar(20))"));
    Exec(QStringLiteral("insert into hq (id, name) values (1, 'kept')"));
    session->Commit();
    auto ds = Items(QStringLiteral("select * from hq"));
    ds->Open();
    // Inside a quoted SQL name two quotes stand for one, so this is the column's real name. It is
    // asked for in upper case because fields are found without regard to case.
    TField *odd = ds->FindField(QStringLiteral("QTY\" = 0, \"NAME"));
    ASSERT_NE(odd, nullptr);
    ds->Edit();
    odd->SetAsString(QStringLiteral("written"));
    ds->Post();
    // Put into the update without doubling its quotes, the name would read as one assignment to
    // qty and another to name. The word kept shows that the name column was not touched.
    EXPECT_EQ(Rows(QStringLiteral("select id, name, \"qty\"\" = 0, \"\"name\" from hq")), QStringList{"1|kept|written"});
}

TEST_P(DataSetTest, ColumnsOfOneNameEachReadTheirOwnValue)
{
    // a select may name several columns alike; each field reads its own column, in order
    Exec(QStringLiteral("create table dn (id integer primary key, amount %1, name varchar(20))")
             .arg(IsPg() ? QStringLiteral("double precision") : QStringLiteral("real")));
    // Both fractions are exact in binary, so they print as 1.5 and 2.5 from either engine's
    // floating-point type.
    Exec(QStringLiteral("insert into dn values (1, 1.5, 'x'), (2, 2.5, 'y')"));
    session->Commit();
    auto ds = Items(QStringLiteral("select amount as v, name as v, id, id * 10 as v from dn order by id"));
    ds->Open();
    ASSERT_EQ(ds->FieldCount(), 4);
    // The second and fourth columns share the name of the first. A lookup by name while reading
    // would repeat the amount in their places.
    const QStringList want = {QStringLiteral("1.5|x|1|10"), QStringLiteral("2.5|y|2|20")};
    QStringList got;
    for (; !ds->Eof(); ds->Next())
        got << QStringLiteral("%1|%2|%3|%4")
                   .arg(ds->Fields(0)->AsFloat())
                   .arg(ds->Fields(1)->AsString())
                   .arg(ds->Fields(2)->AsInteger())
                   .arg(ds->Fields(3)->AsInteger());
    EXPECT_EQ(got, want);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("v")), ds->Fields(0)); // by name: the first
}

TEST_P(DataSetTest, PostedRowIsReadAgainFromTheServer)
{
    auto ds = Items();
    // Asks for the row to be read again after an insert and after an update, with all its fields,
    // so that values set by the database appear in the record.
    ds->SetRefreshOptions(TDbDataSet::roAfterInsert | TDbDataSet::roAfterUpdate | TDbDataSet::roAllFields);
    ds->Open();
    ds->Append();
    ds->FieldByName("ID")->SetAsInteger(7);
    // The text has a decimal comma: it must be read as 2.25 and be written with a comma again.
    ds->FieldByName("PRICE")->SetAsString(QStringLiteral("2,25"));
    // Before the post the data set knows nothing of the column's default.
    EXPECT_TRUE(ds->FieldByName("STAMP")->IsNull());
    ds->Post();
    EXPECT_EQ(ds->FieldByName("STAMP")->AsString(), QStringLiteral("srv")); // server default
    EXPECT_DOUBLE_EQ(ds->FieldByName("PRICE")->AsFloat(), 2.25);
    EXPECT_EQ(ds->FieldByName("PRICE")->AsString(), QStringLiteral("2,25"));
    // someone else changes the row: RefreshRecord shows it
    Exec(QStringLiteral("update items set name = 'Other' where id = 7"));
    session->Commit();
    ds->RefreshRecord();
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), QStringLiteral("Other"));
    EXPECT_FALSE(ds->RowId().isEmpty());
}

TEST_P(DataSetTest, EditChecksThatTheRowIsUnchanged)
{
    auto ds = Items();
    ds->Open();
    auto other = NewSession();
    // The change is made and committed by a second session, so the first data set still holds the
    // quantity 10 when it begins the edit.
    TDbQuery(other.get(), QStringLiteral("update items set qty = 11 where id = 1")).Execute();
    other->Commit();
    // Edit compares the row in the table with the one read earlier, finds 11 instead of 10 and
    // refuses. The state stays browse, so there is nothing to cancel.
    EXPECT_THROW(ds->Edit(), EDatabaseError);
    EXPECT_EQ(ds->State(), dsBrowse);
}

// A row another session holds right now (a row lock: PostgreSQL's alone) is edited all the same, so that what is
// typed is kept; its post is refused while the row is held, the record staying in edit, goes through once the other
// lets go, and is refused when the other changed the row meanwhile.
TEST_P(DataSetTest, ARowAnotherSessionHoldsIsEditedAndCheckedAtItsPost)
{
    if (!IsPg())
        GTEST_SKIP() << "SQLite's writer holds the whole file, not a row";
    auto ds = Items();
    ds->Open();
    auto other = NewSession();
    Exec(QStringLiteral("set lock_timeout = 2000")); // a wait of the test's own session fails at once
    TDbQuery(other.get(), QStringLiteral("set lock_timeout = 2000")).Execute();
    // Takes the lock in an explicit transaction, since it lasts only until that transaction ends:
    // the Commit or Rollback of the other session is what lets the row go.
    const auto hold = [&other](int id) {
        other->StartTransaction();
        TDbQuery(other.get(), QStringLiteral("select id from items where id = %1 for update").arg(id)).Execute();
    };
    hold(1);
    // An assertion and not an expectation, because setting a field outside the edit state would
    // throw and hide the real failure.
    ASSERT_NO_THROW(ds->Edit());
    ds->FieldByName(QStringLiteral("QTY"))->SetAsInteger(12);
    // The post waits for the lock until the timeout of 2000 milliseconds and then fails. The state
    // and the typed 12 must outlast that failure.
    EXPECT_THROW(ds->Post(), Exception);
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("QTY"))->AsInteger(), 12);
    // The other session gives up the lock without having changed the row, so the same post now
    // succeeds with no new Edit.
    other->Rollback();
    ds->Post();
    EXPECT_EQ(Value(QStringLiteral("select qty from items where id = 1")).toInt(), 12);
    session->Commit();

    // held, and changed by the other before it lets go: the post is refused and his value stays
    ds->Next();
    hold(2);
    ASSERT_NO_THROW(ds->Edit());
    ds->FieldByName(QStringLiteral("QTY"))->SetAsInteger(22);
    // This session already holds the row's lock, so its update does not wait. It changes the
    // quantity from 20 to 21 while the data set still holds 20 as the old value.
    TDbQuery(other.get(), QStringLiteral("update items set qty = 21 where id = 2")).Execute();
    other->Commit();
    EXPECT_THROW(ds->Post(), Exception);
    EXPECT_EQ(ds->State(), dsEdit);
    // PostgreSQL refuses further statements in a transaction after an error, so it is ended before
    // the value is read.
    session->Rollback();
    EXPECT_EQ(Value(QStringLiteral("select qty from items where id = 2")).toInt(), 21);
    ds->Cancel();
}

TEST_P(DataSetTest, BookmarksSurviveRefreshWhereTheRowSurvives)
{
    auto ds = Items();
    ds->Open();
    ds->MoveBy(3); // id 4
    const TBookmark b = ds->GetBookmark();
    ds->MoveBy(-2);
    // Taken on the row that is about to be deleted, which is also the current one when Refresh is
    // called.
    const TBookmark gone = ds->GetBookmark(); // id 2
    Exec(QStringLiteral("insert into items (id, name) values (0, 'first')"));
    Exec(QStringLiteral("delete from items where id = 2"));
    session->Commit();
    // The table now holds ids 0, 1, 3, 4 and 5. The current row was second, and the second place
    // now belongs to id 1.
    ds->Refresh();
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 1); // the row after the vanished one's place
    // The bookmark follows the row and not its position, as the row with id 4 is found again
    // although another row was inserted before it.
    ASSERT_TRUE(ds->BookmarkValid(b));
    EXPECT_FALSE(ds->BookmarkValid(gone));
    ds->GotoBookmark(b);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 4);
    EXPECT_EQ(ds->RecNo(), 4); // 0, 1, 3, 4
    ds->Close();
    ds->Open();
    // Close ends the life of a bookmark, even though the row is still in the table when the data
    // set opens again.
    EXPECT_FALSE(ds->BookmarkValid(b));
}

TEST_P(DataSetTest, LocateOptions)
{
    auto ds = Items();
    ds->Open();
    // The id is that of the record expected to be current after the call. A search that finds
    // nothing must not move, so such a case repeats the id of the case before it, and the cases
    // depend on their order.
    struct Case {
        QString fields;
        QVariant values;
        TLocateOptions options;
        bool found;
        int id;
    };
    // With a partial key ap finds Apple, the first match in record order, and apr goes on to
    // apricot. The text "50" matches a number field, several fields take a list of values in the
    // same order, and a null finds nothing because no name is null.
    const std::vector<Case> cases = {
        {"NAME", "banana", {}, false, 1},
        {"NAME", "banana", loCaseInsensitive, true, 3},
        {"NAME", "Ap", {}, false, 3},
        {"NAME", "ap", loCaseInsensitive | loPartialKey, true, 1},
        {"NAME", "apr", loCaseInsensitive | loPartialKey, true, 2},
        {"QTY", 40, {}, true, 4},
        {"QTY", "50", {}, true, 5},
        {"NAME;QTY", QVariantList{"cherry", 40}, {}, true, 4},
        {"NAME;QTY", QVariantList{"cherry", 41}, {}, false, 4},
        {"name", QVariant::fromValue(nullptr), {}, false, 4},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ds->Locate(c.fields, c.values, c.options), c.found) << c.fields.toStdString() << " " << c.values.toString().toStdString();
        EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), c.id) << c.fields.toStdString();
    }
    EXPECT_EQ(ds->Lookup("QTY", 20, "NAME").toString(), QStringLiteral("apricot"));
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 4); // Lookup does not move
}

TEST_P(DataSetTest, LookupFieldsShowLiveNames)
{
    Exec(QStringLiteral("create table codes (id integer primary key, name varchar(50), old integer)"));
    Exec(QStringLiteral("insert into codes values (10, 'ten', 0)"));
    Exec(QStringLiteral("insert into codes values (20, 'twenty', 1)"));
    session->Commit();
    auto codes = Items(QStringLiteral("select id, name as QTY_NAME from codes"));
    codes->Open();
    auto ds = Items(QStringLiteral("select id, qty from items order by id"));
    // The fields are made by hand before Open because the lookup field has no column in the query
    // and would not come about by itself. Each belongs to the data set and is freed with it.
    auto *id = new TIntegerField(ds.get());
    id->SetFieldName("ID");
    id->SetDataSet(ds.get());
    auto *qty = new TIntegerField(ds.get());
    qty->SetFieldName("QTY");
    qty->SetDataSet(ds.get());
    auto *name = new TStringField(ds.get());
    name->SetFieldName("QTY_NAME");
    // The quantity is looked up among the ids of the code table: 10 shows ten, 20 shows twenty and
    // 30 has no entry.
    name->SetFieldKind(fkLookup);
    name->SetLookupDataSet(codes.get());
    name->SetKeyFields("QTY");
    name->SetLookupKeyFields("ID");
    name->SetLookupResultField("QTY_NAME");
    name->SetDataSet(ds.get());
    ds->Open();
    EXPECT_EQ(name->AsString(), QStringLiteral("ten"));
    ds->Next();
    EXPECT_EQ(name->AsString(), QStringLiteral("twenty"));
    ds->Next();
    EXPECT_TRUE(name->IsNull()); // no code 30
    // the lookup list narrowed to current codes: the obsolete one shows no name until widened
    ds->Prior();
    codes->Close();
    // The entry for 20 has old = 1 and drops out of this list. The items data set is neither moved
    // nor reopened, so the name must be worked out from the lookup data set as it is now.
    codes->SetSQL(QStringLiteral("select * from (select id, name as QTY_NAME, old from codes) t where old = 0"));
    codes->Open();
    EXPECT_EQ(name->AsString(), QString());
    codes->Close();
    codes->SetSQL(QStringLiteral("select id, name as QTY_NAME from codes"));
    codes->Open();
    EXPECT_EQ(name->AsString(), QStringLiteral("twenty"));
    // a lookup field takes a value in edit state without touching the database; changing the key
    // shows the new name after the post
    ds->Edit();
    name->SetAsString(QStringLiteral("typed"));
    EXPECT_EQ(name->AsString(), QStringLiteral("typed"));
    // Changing the key in the same edit gives the post a reason to look the name up again: ten
    // replaces the typed text.
    qty->SetAsInteger(10);
    ds->Post();
    EXPECT_EQ(name->AsString(), QStringLiteral("ten"));
}

TEST_P(DataSetTest, DetailFollowsTheMaster)
{
    Exec(QStringLiteral("create table parts (item_id integer, part varchar(20))"));
    Exec(QStringLiteral("insert into parts values (1, 'a1')"));
    Exec(QStringLiteral("insert into parts values (1, 'a2')"));
    Exec(QStringLiteral("insert into parts values (2, 'b1')"));
    session->Commit();
    auto master = Items();
    auto detail = Items(QStringLiteral("select part from parts where item_id = :ITEM order by part"));
    detail->DeclareVariable(QStringLiteral("ITEM"), otInteger);
    detail->SetMaster(master.get());
    // Field ID of the master supplies the variable named in the detail fields, so the detail's
    // query runs with item_id equal to the master's current id.
    detail->SetMasterFields(QStringLiteral("ID"));
    // The odd spelling is deliberate input: blanks, lower case and a trailing semicolon must still
    // lead to the variable ITEM.
    detail->SetDetailFields(QStringLiteral(" item ;"));
    master->Open();
    detail->Open();
    // Goes back to the first detail record on each call, so the result does not depend on where an
    // earlier call left off.
    auto parts = [&] {
        QStringList out;
        for (detail->First(); !detail->Eof(); detail->Next())
            out << detail->FieldByName("PART")->AsString();
        return out;
    };
    EXPECT_EQ(parts(), (QStringList{"a1", "a2"}));
    master->Next();
    EXPECT_EQ(parts(), (QStringList{"b1"}));
    master->Next();
    // The third item has no parts. The detail is then empty, with nothing left over from the
    // second item.
    EXPECT_TRUE(detail->IsEmpty());
    master->First();
    EXPECT_EQ(parts(), (QStringList{"a1", "a2"}));
    master->Close();
    EXPECT_FALSE(detail->Active());
    // a master re-opened (a filter changed) takes its detail along, and the detail keeps following it
    master->Open();
    ASSERT_TRUE(detail->Active());
    EXPECT_EQ(parts(), (QStringList{"a1", "a2"}));
    master->Next();
    EXPECT_EQ(parts(), (QStringList{"b1"}));
    // a detail closed on its own stays closed
    detail->Close();
    master->Close();
    master->Open();
    master->Next();
    EXPECT_FALSE(detail->Active());
}

TEST_P(DataSetTest, DisableControlsNestsAndSilencesLinksOnly)
{
    auto ds = Items();
    // The link is declared after the source and the source after the data set. They are destroyed
    // in the reverse order, so each goes before the object it refers to.
    TDataSource src;
    src.SetDataSet(ds.get());
    CountingLink link;
    link.SetDataSource(&src);
    ds->Open();
    EXPECT_TRUE(link.Active());
    // Opening has already sent notices, so the log is emptied to leave only those of the steps
    // that follow.
    link.log.clear();
    int scrolls = 0;
    ds->AfterScroll = [&](TDataSet *) { ++scrolls; };
    ds->DisableControls();
    // Two calls need two calls of EnableControls. The first of those leaves the links silent, so
    // the second Next is not logged either.
    ds->DisableControls();
    ds->Next();
    ds->EnableControls();
    ds->Next();
    EXPECT_TRUE(link.log.isEmpty());
    EXPECT_EQ(scrolls, 2); // data-set events still fire
    ds->EnableControls();
    // The two moves made in silence are not replayed; the last EnableControls sends one general
    // notice in their place.
    EXPECT_EQ(link.log, (QStringList{"changed"}));
    link.log.clear();
    ds->Next();
    EXPECT_EQ(link.log, (QStringList{"scrolled 1"})); // the one-record window moved by one
    ds->EnableControls(); // unbalanced: ignored
    EXPECT_FALSE(ds->ControlsDisabled());
}

TEST_P(DataSetTest, LinkWindowReadsAnyRecordOfIt)
{
    auto ds = Items();
    TDataSource src;
    src.SetDataSet(ds.get());
    CountingLink link;
    link.SetDataSource(&src);
    link.SetBufferCount(3);
    ds->Open();
    EXPECT_EQ(link.RecordCount(), 3);
    // The fourth record becomes current. A window of three has to move down by one to show it,
    // which puts it at the last place, counted from zero as 2.
    ds->MoveBy(3); // the window follows: records 2..4
    EXPECT_EQ(link.ActiveRecord(), 2);
    TField *name = ds->FieldByName("NAME");
    // Points the fields at another record of the window without moving the data set. This lets a
    // grid read its rows while the current record stays where it is.
    link.SetActiveRecord(0);
    EXPECT_EQ(name->AsString(), QStringLiteral("apricot"));
    link.SetActiveRecord(1);
    EXPECT_EQ(name->AsString(), QStringLiteral("Banana"));
    link.SetActiveRecord(2);
    EXPECT_EQ(name->AsString(), QStringLiteral("cherry"));
    // Place 2 is that of the current record, so choosing it ends the reading of another row, which
    // -1 reports.
    EXPECT_EQ(ds->ReadRow(), -1); // back on the current record
}

TEST_P(DataSetTest, FieldDefinitionsBeforeFetch)
{
    // The engines need different texts for the day: in SQLite a cast to date would turn the text
    // into a number, so its date function is used.
    const QString sql = IsPg() ? QStringLiteral("select id, name, qty * 2 as q2, price, born, cast(born as date) as d, "
                                                "'x' || name as tag from items where id = :ID")
                               : QStringLiteral("select id, name, qty * 2 as q2, price, born, date(born) as d, "
                                                "'x' || name as tag from items where id = :ID");
    auto ds = Items(sql);
    ds->DeclareVariable(QStringLiteral("ID"), otInteger);
    ds->SetVariable(QStringLiteral("ID"), 1);
    bool checked = false;
    // The definitions are asked for before the query has opened, when there are no fields yet.
    // They can therefore come only from the description of the query.
    ds->BeforeOpen = [&](TDataSet *d) {
        d->FieldDefs().Update();
        // A failed assertion leaves only this handler and not the test. The flag set at its end
        // tells the test that the checks were all reached.
        ASSERT_EQ(d->FieldDefs().Count(), 7);
        EXPECT_EQ(d->FieldDefs().Items(0).Name, QStringLiteral("ID"));
        EXPECT_EQ(d->FieldDefs().Items(0).DataType, ftInteger);
        EXPECT_EQ(d->FieldDefs().Items(1).DataType, ftString);
        EXPECT_EQ(d->FieldDefs().Items(2).DataType, ftInteger);
        EXPECT_EQ(d->FieldDefs().Items(3).DataType, ftFloat);
        EXPECT_EQ(d->FieldDefs().Items(4).DataType, ftDateTime);
        EXPECT_EQ(d->FieldDefs().Items(5).DataType, ftDateTime);
        EXPECT_EQ(d->FieldDefs().Find("tag")->DataType, ftString);
        EXPECT_EQ(d->FieldCount(), 0);
        checked = true;
    };
    ds->Open();
    EXPECT_TRUE(checked);
    // At midnight the text is the day alone, while born, with its 10:00, shows the time as well.
    EXPECT_EQ(ds->FieldByName("D")->AsString(), QStringLiteral("01.01.2024"));
    EXPECT_EQ(ds->FieldByName("BORN")->DisplayText(), QStringLiteral("01.01.2024 10:00:00"));
    // In this format nn stands for the minutes. The format changes what is displayed and not the
    // value.
    ds->FieldByName("BORN")->SetDisplayFormat(QStringLiteral("dd.mm.yyyy hh:nn"));
    EXPECT_EQ(ds->FieldByName("BORN")->DisplayText(), QStringLiteral("01.01.2024 10:00"));
    EXPECT_TRUE(ds->DefaultFields());
    ds->Close();
    EXPECT_EQ(ds->FieldCount(), 0); // default fields go with the close
}

TEST_P(DataSetTest, FetchingOnDemand)
{
    Exec(QStringLiteral("create table big (n integer)"));
    Exec(IsPg() ? QStringLiteral("insert into big select generate_series(1, 1000)")
                : QStringLiteral("with recursive s(n) as (select 1 union all select n + 1 from s where n < 1000) "
                                 "insert into big select n from s"));
    session->Commit();
    auto ds = Items(QStringLiteral("select n from big order by n"));
    ds->Open();
    // Open reads a first block of 25 records, and RecordCount tells how many have been read, not
    // how many the query has.
    EXPECT_EQ(ds->RecordCount(), 25);
    EXPECT_FALSE(ds->AllFetched());
    // Thirty steps from record 1 lead to record 31, beyond the first block, so one more block of
    // 25 is read.
    ds->MoveBy(30);
    EXPECT_EQ(ds->RecordCount(), 50);
    EXPECT_EQ(ds->RecNo(), 31);
    ds->SetCountAllRecords(true);
    // The total covers the whole query, unlike RecordCount, which stood at 50 just before.
    EXPECT_EQ(ds->TotalRecordCount(), 1000);
    // The last record is known only when everything has been read, so this call fetches the rest.
    ds->Last();
    EXPECT_EQ(ds->RecordCount(), 1000);
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(ds->FieldByName("N")->AsInteger(), 1000);
    ds->Close();
    // With this option Open reads all the records at once. It is set while the data set is closed,
    // so that it takes effect from the next opening.
    ds->SetQueryAllRecords(true);
    ds->Open();
    EXPECT_EQ(ds->RecordCount(), 1000);
    int n = 0;
    for (ds->First(); !ds->Eof(); ds->Next())
        ++n;
    EXPECT_EQ(n, 1000);
}

// A write by the data set while its query is half-read: SQLite's statement would go on to meet the
// written row again further down the table; every row is in the data set once.
TEST_P(DataSetTest, RowWrittenWhileHalfReadAppearsOnce)
{
    Exec(QStringLiteral("create table keyed (id integer primary key, name varchar(20))"));
    Exec(IsPg() ? QStringLiteral("insert into keyed select g, 'r' || g from generate_series(1, 300) g")
                : QStringLiteral("with recursive s(n) as (select 1 union all select n + 1 from s where n < 300) "
                                 "insert into keyed select n, 'r' || n from s"));
    session->Commit();
    struct Case {
        const char *name;
        bool insert;
        int id;
    };
    // Both cases use the same table, so the second depends on the first. The insert makes 301 rows
    // of 300, and the edit then turns the key 1 into 6000 without adding a row, so both expect
    // 301.
    for (const Case &c : {Case{"insert past the read rows", true, 5000}, Case{"key moved past them", false, 6000}}) {
        SCOPED_TRACE(c.name);
        auto ds = Items(QStringLiteral("select id, name from keyed order by id"));
        ds->Open();
        // If all rows had been read by now, the write would not fall in the middle of reading and
        // the case would prove nothing.
        ASSERT_FALSE(ds->AllFetched());
        if (c.insert)
            ds->Append();
        else
            ds->Edit();
        ds->FieldByName("ID")->SetAsInteger(c.id);
        ds->FieldByName("NAME")->SetAsString(QStringLiteral("moved"));
        ds->Post();
        session->Commit();
        // Reading goes on after the write, and this is where the written row could be met a second
        // time.
        ds->FetchAll();
        int seen = 0;
        // Looks through the rows held by the data set by their number, without moving the current
        // record, and adds one for each row with the written id.
        for (int row = 0; row < ds->RecordCount(); ++row)
            seen += ds->Cell(row, ds->FieldByName("ID")).toInt() == c.id;
        EXPECT_EQ(seen, 1);
        EXPECT_EQ(ds->RecordCount(), 301);
        ds->Close();
    }
}

TEST_P(DataSetTest, TableModelShowsAndEditsRows)
{
    auto ds = Items(QStringLiteral("select id, name, qty from items order by id"));
    TDataSource src;
    src.SetDataSet(ds.get());
    TDataSetTableModel model;
    model.SetDataSource(&src);
    ds->Open();
    ASSERT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("NAME"));
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), QStringLiteral("Banana"));
    // The test calls neither Edit nor Post, yet the table must hold the new value right
    // afterwards. Row 3 and column 2, counted from zero, are the quantity of id 4.
    EXPECT_TRUE(model.setData(model.index(3, 2), QStringLiteral("77")));
    EXPECT_EQ(Rows()[3], QStringLiteral("4|cherry|77"));
    // A hidden field takes its column out of the model, so the model's column numbers count
    // visible fields only.
    ds->FieldByName("QTY")->SetVisible(false);
    EXPECT_EQ(model.columnCount(), 2);
}

TEST_P(DataSetTest, ReadOnlyWithoutRowIdentity)
{
    auto ds = Items(QStringLiteral("select name, qty from items"));
    ds->Open();
    EXPECT_FALSE(ds->CanModify()); // no key column in the query
    EXPECT_THROW(ds->Edit(), EDatabaseError);
    // The query reads two tables and does not say which one a post should write, so it stays
    // read-only although it has a key column.
    auto joined = Items(QStringLiteral("select a.id, b.name from items a join items b on a.id = b.id"));
    joined->Open();
    EXPECT_FALSE(joined->CanModify());
    joined->Close();
    // Naming the table settles where a post goes, and a.id identifies the row in it.
    joined->SetUpdatingTable(QStringLiteral("items"));
    joined->Open();
    EXPECT_TRUE(joined->CanModify());
    auto bad = Items(QStringLiteral("select id from items"));
    // The text names no table, so the data set opens for reading only.
    bad->SetUpdatingTable(QStringLiteral("items; drop table items"));
    bad->Open();
    EXPECT_FALSE(bad->CanModify());
}

// Runs each test once for each engine. EngineName supplies the end of the test's name, which gtest
// allows to hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Engines, DataSetTest, ::testing::Values(TDbEngine::SQLite, TDbEngine::PostgreSQL), EngineName);

} // namespace kvtest
