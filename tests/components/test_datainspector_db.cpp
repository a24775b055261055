// The data inspector's edit texts and writes over real fields, on SQLite and PostgreSQL: key
// lists, lookups with their drop-down, type-ahead and not-in-list handling, memo rows.
#include "platform/grid/DataInspector.h"
#include "platform/grid/DataInspectorEdit.h"
#include "platform/core/Variants.h"
#include "platform/db/DbDataSet.h"
#include "tests/foundation/test_db_env.h"

#include <QHeaderView>

using namespace kv;

namespace {

// Every test starts from three cities and two people, Ivan with city 2 and kind 2 and Olga with
// nulls in both. The fixture links the grid's four rows to fields by name but leaves the grid
// without a data source and people closed, so each test picks the moment when data arrives. Only
// cities is already open.
class InspectorDbTest : public kvtest::DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // A skip raised in the base SetUp does not stop this override, so it has to leave by
        // itself. The pointers then stay null, and TearDown allows for that.
        if (IsSkipped())
            return;
        // The table names are fixed, so whatever an earlier run left behind is dropped before the
        // tables are created again.
        for (const char *sql : {"drop table if exists kvi_people", "drop table if exists kvi_cities",
                                "create table kvi_cities (id integer primary key, name varchar(40))",
                                "create table kvi_people (id integer primary key, name varchar(40), city_id integer, "
                                "kind integer, note text)",
                                "insert into kvi_cities values (1, 'Abc')", "insert into kvi_cities values (2, 'Omsk')",
                                "insert into kvi_cities values (3, 'Tver')",
                                "insert into kvi_people values (1, 'Ivan', 2, 2, 'line one')",
                                "insert into kvi_people values (2, 'Olga', null, null, null)"})
            kvtest::Exec(*Admin, QString::fromLatin1(sql));
        Admin->Commit();
        cities = std::make_unique<TDbDataSet>();
        cities->SetSession(Admin.get());
        cities->SetSQL(QStringLiteral("select id, name from kvi_cities order by id"));
        cities->Open();
        people = std::make_unique<TDbDataSet>();
        people->SetSession(Admin.get());
        people->SetSQL(QStringLiteral("select id, name, city_id, kind, note from kvi_people order by id"));
        people->SetCommitOnPost(true);
        // Gives a field its name before attaching it to people, and hands the field back so that a
        // further setting such as SetSize can be chained.
        auto add = [&](TField *f, const char *name) {
            f->SetFieldName(QString::fromLatin1(name));
            f->SetDataSet(people.get());
            return f;
        };
        add(new TIntegerField(people.get()), "ID");
        add(new TStringField(people.get()), "NAME")->SetSize(40);
        add(new TIntegerField(people.get()), "CITY_ID");
        add(new TIntegerField(people.get()), "KIND");
        add(new TMemoField(people.get()), "NOTE");
        // CITY is not in the select list. Its value is found by taking CITY_ID of the current
        // person, matching it to ID in cities and giving that row's NAME, so Ivan's 2 becomes
        // Omsk.
        auto *city = new TStringField(people.get());
        city->SetFieldName(QStringLiteral("CITY"));
        city->SetFieldKind(fkLookup);
        city->SetLookupDataSet(cities.get());
        city->SetKeyFields(QStringLiteral("CITY_ID"));
        city->SetLookupKeyFields(QStringLiteral("ID"));
        city->SetLookupResultField(QStringLiteral("NAME"));
        city->SetDataSet(people.get());
        src.SetDataSet(people.get());
        grid = new TDBDataInspectorEh(nullptr);
        grid->resize(420, 300);
        kind = grid->Items()->Add();
        kind->SetDataField(QStringLiteral("KIND"));
        // Keys and texts pair up by position, so both lists must keep the same order and length: a
        // stored 2 is the second key and shows the second text, supplier.
        for (const char *k : {"1", "2", "3"})
            kind->KeyList()->Add(QString::fromLatin1(k));
        for (const char *p : {"client", "supplier", "both"})
            kind->PickList()->Add(QString::fromLatin1(p));
        cityItem = grid->Items()->Add();
        cityItem->SetDataField(QStringLiteral("CITY"));
        note = grid->Items()->Add();
        note->SetDataField(QStringLiteral("NOTE"));
        note->VisibleOptions()->SetVisibleType(TVisibleEnums::vftMemo);
        name = grid->Items()->Add();
        name->SetDataField(QStringLiteral("NAME"));
        grid->show();
    }
    void TearDown() override
    {
        // The grid is null when SetUp was skipped. Otherwise it goes first, while the source and
        // the data sets it is linked to still exist.
        if (grid)
            Free(grid);
        // The source is a member and outlives this method, so it lets go of people before people
        // is destroyed. People goes before cities because its CITY field refers to cities.
        src.SetDataSet(nullptr);
        people.reset();
        cities.reset();
        DbTest::TearDown();
    }
    int Row(TInspectorItemEh *it) { return grid->GetRowByItem(it); }
    // Reads the first column of the first row with a query of its own, so the tests compare what
    // reached the table and not what the grid or the data set holds. A query without rows gives an
    // invalid QVariant.
    QVariant Stored(const QString &sql)
    {
        kv::TDbQuery q(Admin.get(), sql);
        q.Execute();
        return q.Eof() ? QVariant() : q.Field(0);
    }
    // DoEnter is called directly because Qt delivers a focus event only in an active window, which
    // a test run cannot count on.
    void Focus()
    {
        grid->setFocus();
        grid->DoEnter();
    }

    std::unique_ptr<TDbDataSet> cities, people;
    TDataSource src;
    TDBDataInspectorEh *grid = nullptr;
    TInspectorItemEh *kind = nullptr, *cityItem = nullptr, *note = nullptr, *name = nullptr;
};

TEST_P(InspectorDbTest, EditTextsOfEachKindOfRow)
{
    grid->SetDataSource(&src);
    // an inactive link gives an empty text and clears the kept one
    EXPECT_EQ(grid->GetEditText(1, Row(name)), QString());
    EXPECT_EQ(grid->EditTextValue(), QString());
    people->Open();
    EXPECT_EQ(kind->GetBarType(), TInspectorEnumsEh::ctKeyPickList);
    EXPECT_EQ(cityItem->GetBarType(), TInspectorEnumsEh::ctLookupField);
    EXPECT_EQ(grid->GetEditText(1, Row(kind)), QStringLiteral("supplier"));
    // A key list row leaves the edit key Null even though it has a text. The lookup row below does
    // fill it, with the CITY_ID behind Omsk.
    EXPECT_TRUE(VarIsNull(grid->EditKeyValue()));
    EXPECT_EQ(grid->GetEditText(1, Row(cityItem)), QStringLiteral("Omsk"));
    EXPECT_EQ(grid->EditKeyValue().toInt(), 2);
    EXPECT_EQ(grid->GetEditText(1, Row(note)), QStringLiteral("line one"));
    EXPECT_EQ(grid->GetEditText(1, Row(name)), QStringLiteral("Ivan"));
    EXPECT_EQ(cityItem->DisplayText(), QStringLiteral("Omsk"));
    // the special row of the lookup stands for values not in the list
    cityItem->DropDownSpecRow()->SetVisible(true);
    cityItem->DropDownSpecRow()->SetCellsText(QStringLiteral("(нет)"));
    cityItem->DropDownSpecRow()->SetValue(kv::Null());
    // Olga's CITY_ID is null, which equals the value given to the special row, so that row's text
    // stands in for a city name.
    people->Next();
    EXPECT_EQ(grid->GetEditText(1, Row(cityItem)), QStringLiteral("(нет)"));
    EXPECT_EQ(cityItem->DisplayText(), QStringLiteral("(нет)"));
    EXPECT_EQ(kind->DisplayText(), QString()); // null key, no not-in-list line
    // The index counts from zero in the pick list, so 2 selects both, which then stands for the
    // null key.
    kind->SetNotInKeyListIndex(2);
    EXPECT_EQ(kind->DisplayText(), QStringLiteral("both"));
}

TEST_P(InspectorDbTest, KeyListRowsWriteTheKeyOfTheChosenText)
{
    grid->SetDataSource(&src);
    people->Open();
    Focus();
    grid->SetActiveItem(kind);
    // CanEditModify comes before each new text, and is asked again after each Post because posting
    // ends the edit.
    ASSERT_TRUE(grid->CanEditModify());
    // The text both is third in the pick list, so the third key, 3, is what has to be stored.
    // UpdateRecord moves the edited text into the field and Post writes the record to the table.
    grid->SetEditText(1, Row(kind), QStringLiteral("both"));
    grid->DataLink()->UpdateRecord();
    people->Post();
    EXPECT_EQ(Stored(QStringLiteral("select kind from kvi_people where id = 1")).toInt(), 3);
    // a text not in the list, without a not-in-list handler, writes Null
    ASSERT_TRUE(grid->CanEditModify());
    grid->SetEditText(1, Row(kind), QStringLiteral("nobody"));
    grid->DataLink()->UpdateRecord();
    people->Post();
    EXPECT_TRUE(VarIsMissing(Stored(QStringLiteral("select kind from kvi_people where id = 1"))));
    // with a handler that adds the text to the lists, the recheck finds its key
    kind->OnNotInList = [&](TInspectorItemEh *it, const QString &text, bool &recheck) {
        it->KeyList()->Add(QStringLiteral("4"));
        it->PickList()->Add(text);
        recheck = true;
    };
    ASSERT_TRUE(grid->CanEditModify());
    grid->SetEditText(1, Row(kind), QStringLiteral("partner"));
    grid->DataLink()->UpdateRecord();
    people->Post();
    EXPECT_EQ(Stored(QStringLiteral("select kind from kvi_people where id = 1")).toInt(), 4);
}

TEST_P(InspectorDbTest, LookupRowsTypeAheadDropDownAndNotInList)
{
    grid->SetDataSource(&src);
    people->Open();
    Focus();
    grid->SetActiveItem(cityItem);
    TDBDataInspectorEditEh *ed = grid->InplaceEditor();
    ASSERT_TRUE(grid->EditorShowing());
    EXPECT_EQ(ed->EditStyle(), TDBDataInspectorEditEh::esDataList);
    // typing a and b completes to Abc with the c selected, the key follows
    ed->setText(QString());
    ed->HandleChar(QLatin1Char('a'));
    ed->HandleChar(QLatin1Char('b'));
    EXPECT_EQ(ed->text(), QStringLiteral("Abc"));
    EXPECT_EQ(ed->selectedText(), QStringLiteral("c"));
    EXPECT_EQ(grid->EditKeyValue().toInt(), 1);
    // x matches nothing and, with no not-in-list handler, is dropped
    ed->HandleChar(QLatin1Char('x'));
    EXPECT_EQ(ed->text(), QStringLiteral("Abc"));
    grid->DataLink()->UpdateRecord();
    people->Post();
    EXPECT_EQ(Stored(QStringLiteral("select city_id from kvi_people where id = 1")).toInt(), 1);
    // the drop-down: its rows come from the lookup set, the chosen row's key is written
    ed->DropDown();
    ASSERT_TRUE(ed->ListVisible());
    TPopupDataGridEh *list = cityItem->DataList();
    EXPECT_EQ(list->DataRowCount(), 3);
    EXPECT_EQ(list->KeyValue().toInt(), 1);
    // This only moves the list to Tver. Closing with true accepts the choice and carries its text
    // and key into the editor.
    list->SetKeyValue(3);
    ed->CloseUp(true);
    EXPECT_EQ(ed->text(), QStringLiteral("Tver"));
    EXPECT_EQ(grid->EditKeyValue().toInt(), 3);
    grid->DataLink()->UpdateRecord();
    people->Post();
    EXPECT_EQ(Stored(QStringLiteral("select city_id from kvi_people where id = 1")).toInt(), 3);
    // a name not in the list goes to the not-in-list handler, which adds it; the recheck finds it
    grid->OnNotInList = [&](TDBDataInspectorEh *, TInspectorItemEh *, const QString &text, bool &recheck) {
        kvtest::Exec(*Admin, QStringLiteral("insert into kvi_cities values (4, '%1')").arg(text));
        Admin->Commit();
        cities->Close();
        cities->Open();
        recheck = true;
    };
    ASSERT_TRUE(grid->CanEditModify());
    // Key 3 is still there from the drop-down choice. Clearing it leaves the text Kazan alone to
    // decide the city, which sends the write through the not-in-list handler.
    grid->SetEditKeyValue(kv::Null());
    grid->SetEditTextValue(QStringLiteral("Kazan"));
    grid->DataLink()->UpdateRecord();
    people->Post();
    EXPECT_EQ(Stored(QStringLiteral("select city_id from kvi_people where id = 1")).toInt(), 4);
    EXPECT_EQ(cityItem->DisplayText(), QStringLiteral("Kazan"));
}

TEST_P(InspectorDbTest, MemoRowsAndPlainRowsWriteTheirText)
{
    grid->SetDataSource(&src);
    people->Open();
    Focus();
    grid->SetActiveItem(note);
    ASSERT_TRUE(grid->UseDefaultEditor());
    ASSERT_TRUE(grid->CanEditModify());
    grid->SetEditText(1, Row(note), QStringLiteral("new note"));
    grid->SetActiveItem(name); // moving on commits the row
    ASSERT_TRUE(grid->CanEditModify());
    grid->SetEditText(1, Row(name), QStringLiteral("Ivan P."));
    grid->DataLink()->UpdateRecord();
    people->Post();
    EXPECT_EQ(Stored(QStringLiteral("select note from kvi_people where id = 1")).toString(), QStringLiteral("new note"));
    EXPECT_EQ(Stored(QStringLiteral("select name from kvi_people where id = 1")).toString(), QStringLiteral("Ivan P."));
    // a read-only grid refuses
    grid->SetReadOnly(true);
    EXPECT_FALSE(grid->CanEditModify());
    EXPECT_FALSE(name->CanModify(false));
}

// A blob row shown as a memo gives its bytes as text and, without a text handler, cannot be typed into; a row
// without a field edits its own text.
TEST_P(InspectorDbTest, BlobRowsGiveTheirBytesAsTextAndRowsWithoutFieldTheirOwnText)
{
    // The binary column type has a different name on each engine, so the create statement is put
    // together from the engine in use.
    for (const QString &sql : {QStringLiteral("drop table if exists kvi_docs"),
                               QStringLiteral("create table kvi_docs (id integer primary key, doc %1)")
                                   .arg(IsPg() ? QStringLiteral("bytea") : QStringLiteral("blob"))})
        kvtest::Exec(*Admin, sql);
    {
        // The bytes go in as a declared BLOB variable and not as part of the SQL text. The inner
        // block ends the query before the commit.
        kv::TDbQuery ins(Admin.get(), QStringLiteral("insert into kvi_docs values (1, :DOC)"));
        ins.DeclareVariable(QStringLiteral("DOC"), otBLOB);
        ins.SetVariable(QStringLiteral("DOC"), QByteArray("строка в байтах"));
        ins.Execute();
    }
    Admin->Commit();
    TDbDataSet docs;
    docs.SetSession(Admin.get());
    docs.SetSQL(QStringLiteral("select id, doc from kvi_docs"));
    auto *id = new TIntegerField(&docs);
    id->SetFieldName(QStringLiteral("ID"));
    id->SetDataSet(&docs);
    auto *doc = new TBlobField(&docs);
    doc->SetFieldName(QStringLiteral("DOC"));
    doc->SetDataSet(&docs);
    TDataSource docSrc;
    docSrc.SetDataSet(&docs);
    auto *card = new TDBDataInspectorEh(nullptr);
    card->resize(420, 200);
    TInspectorItemEh *blob = card->Items()->Add();
    blob->SetDataField(QStringLiteral("DOC"));
    blob->VisibleOptions()->SetVisibleType(TVisibleEnums::vftMemo);
    // This row gets no data field, so its text comes from the item itself and does not depend on
    // the docs record.
    TInspectorItemEh *own = card->Items()->Add();
    own->SetCaption(QStringLiteral("Своё"));
    own->SetEditText(QStringLiteral("свой текст"));
    card->SetDataSource(&docSrc);
    docs.Open();
    card->show();
    EXPECT_EQ(card->GetEditText(1, card->GetRowByItem(blob)), QString::fromUtf8("строка в байтах"));
    EXPECT_EQ(card->GetEditText(1, card->GetRowByItem(own)), QStringLiteral("свой текст"));
    card->setFocus();
    card->DoEnter();
    card->SetActiveItem(blob);
    // Being refused must also leave the record alone: the data set stays in browse state, so
    // merely asking has not opened an edit.
    EXPECT_FALSE(card->CanEditModifyText());
    EXPECT_EQ(docs.State(), dsBrowse);
    // The source and the data set are locals here, so the card is unlinked and freed before they
    // go out of scope.
    card->SetDataSource(nullptr);
    Free(card);
}

// Bodies written with TEST_P run only for the parameters their suite is instantiated with, so
// without this line none of the tests above would run.
KV_DB_TEST_ENGINES(InspectorDbTest);

} // namespace
