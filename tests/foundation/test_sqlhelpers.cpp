// SQL text helpers: filters, row ids, "in" lists, literals, lookup sources, and the traps of
// literals, comments, sub-queries and injected text.
#include "NotifyCapture.h"

#include "foundation/SqlHelpers.h"
#include "platform/core/Exceptions.h"
#include "platform/db/DataSet.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// The text comes in by value because AddFilterToSQL edits its argument in place; the case's own
// text stays whole for the next engine.
QString Filtered(QString sql, const QString &filter, TDbEngine engine)
{
    AddFilterToSQL(sql, filter, engine);
    return sql;
}

const TDbEngine kEngines[] = {TDbEngine::SQLite, TDbEngine::PostgreSQL};

} // namespace

TEST(SqlHelpers, AddFilterToSQLCases)
{
    struct Case {
        QString sql, filter, expected;
    };
    // Without a marker the filter goes in front of a top-level "group by" or "order by", or at the
    // end if there is none. It starts with "and" when a top-level "where" exists, otherwise with
    // "where". In "select * from t where x = 1 order by x" the text up to "x = 1" is kept, "\nand
    // F\n" follows, then the rest with its leading blank. The word "order" without "by" opens no
    // clause.
    const std::vector<Case> cases = {
        {"select * from t where a = 1 /*ADD_FILTER*/", "b = 2", "select * from t where a = 1 /*ADD_FILTER*/ and b = 2\n"},
        // the marker stays: a later filter comes right after it, in front of the earlier one
        {"select * from t where a = 1 /*add_filter*/ and b = 2\n", "c = 3",
         "select * from t where a = 1 /*ADD_FILTER*/ and c = 3\n and b = 2\n"},
        {"select * from t group by a order by a", "F", "select * from t\nwhere F\n group by a order by a"},
        {"select * from t", "F", "select * from t\nwhere F"},
        {"select * from t where x = 1 order by x", "F", "select * from t where x = 1\nand F\n order by x"},
        {"select * from t order", "F", "select * from t order\nwhere F"},
        // traps: "where" and "order by" inside a sub-query, a literal, a word or a comment do not count
        {"select * from (select * from u where a = 1 order by a) q", "F",
         "select * from (select * from u where a = 1 order by a) q\nwhere F"},
        {"select 'where order by' as w from t", "F", "select 'where order by' as w from t\nwhere F"},
        {"select nowhere, reorder from t -- where\n", "F", "select nowhere, reorder from t -- where\n\nwhere F"},
        {"select a from t /* group by a */ order by a", "F", "select a from t /* group by a */\nwhere F\n order by a"},
        {"select a, count(*) from t where (b in (select b from u group by b)) group by a", "F",
         "select a, count(*) from t where (b in (select b from u group by b))\nand F\n group by a"},
    };
    for (TDbEngine engine : kEngines)
        for (const Case &c : cases)
            EXPECT_EQ(Filtered(c.sql, c.filter, engine), c.expected) << c.sql.toStdString();

    // The list's text has CR LF after each line, the last one too. The filter's own line feed
    // follows that closing break, which makes the empty line before "where".
    TStringList lines;
    lines.SetText(QStringLiteral("select *\nfrom t"));
    AddFilterToSQLStrings(&lines, QStringLiteral("a = 1"), TDbEngine::SQLite);
    EXPECT_EQ(lines.Text(), QStringLiteral("select *\r\nfrom t\r\n\r\nwhere a = 1\r\n"));
}

TEST(SqlHelpers, AddRowIdToSQLRenamesOnlyTheRowId)
{
    // A fixed time makes the alias predictable: 5 March 2024, 07:08:09 becomes the suffix
    // 05032024070809.
    const QDateTime at(QDate(2024, 3, 5), QTime(7, 8, 9));
    struct Case {
        QString sql, expected;
    };
    // A rowid is renamed only in the select list and only if it has no alias yet, with or without
    // "as". Two row ids in one statement get the same alias, as a.rowid and b.rowid do here.
    const std::vector<Case> cases = {
        {"select t.rowid, t.name from t", "select t.rowid as ROWID_05032024070809, t.name from t"},
        {"select t.rowid rid, 'Mixed Case' from t", "select t.rowid rid, 'Mixed Case' from t"},
        {"select t.ROWID as r from t", "select t.ROWID as r from t"},
        {"select rowid from t where name = 'rowid, x'", "select rowid as ROWID_05032024070809 from t where name = 'rowid, x'"},
        {"select name from t -- t.rowid, \n", "select name from t -- t.rowid, \n"},
        {"select a.rowid,\n b.rowid, a.x from a, b",
         "select a.rowid as ROWID_05032024070809,\n b.rowid as ROWID_05032024070809, a.x from a, b"},
        {"select rowid, x from t where rowid = 5", "select rowid as ROWID_05032024070809, x from t where rowid = 5"},
    };
    for (TDbEngine engine : kEngines)
        for (const Case &c : cases)
            EXPECT_EQ(AddRowIdToSQL(c.sql, engine, at), c.expected) << c.sql.toStdString();
}

TEST(SqlHelpers, BuildInConditionsRunsOf999)
{
    QStringList values;
    // Items 5 and 1999 are null strings and item 1500 is the literal ''. Both kinds stand for null
    // and must end in the "is null" line, not in a list.
    for (int i = 0; i < 2000; ++i)
        values << ((i == 5 || i == 1500 || i == 1999) ? (i == 1500 ? QStringLiteral("''") : QString()) : QString::number(i));
    TStringList out;
    BuildInConditions(&out, values, QStringLiteral("col"));
    ASSERT_EQ(out.Count(), 4);
    // Runs are cut by position, before the nulls are taken out: items 0 to 998, 999 to 1997, then
    // 1998 and 1999. The first run loses item 5 and keeps 998 values, and the second still begins
    // at 999.
    EXPECT_TRUE(out[0].startsWith(QStringLiteral("(col in(0,1,2,3,4,6,")));
    EXPECT_EQ(out[0].count(u',') + 1, 998);
    EXPECT_TRUE(out[1].startsWith(QStringLiteral("or col in(999,")));
    EXPECT_EQ(out[1].count(u',') + 1, 998); // 999 values less the "''" one
    EXPECT_EQ(out[2], QStringLiteral("or col in(1998)"));
    // The bracket opened on the first line closes on the last, so the joined lines form one
    // condition that can stand next to an "and".
    EXPECT_EQ(out[3], QStringLiteral("or col is null)"));
    // The list is emptied first. No values give no condition at all, so a caller that wants no
    // rows for an empty list must see to that itself.
    BuildInConditions(&out, {}, QStringLiteral("col"));
    EXPECT_EQ(out.Count(), 0);
    BuildInConditions(&out, {QStringLiteral("1")}, QStringLiteral("col"));
    EXPECT_EQ(out.ToStringList(), QStringList{"(col in(1))"});
}

TEST(SqlHelpers, InConditionsTakeOnlyLiterals)
{
    TStringList out;
    const QStringList literals = {QStringLiteral("12"), QStringLiteral("-3.5"), QStringLiteral("'O''Brien'"),
                                  QStringLiteral("TO_DATE('01.02.2026 00:00:00','DD.MM.YYYY HH24:MI:SS')")};
    EXPECT_NO_THROW(BuildInConditions(&out, literals, QStringLiteral("col")));
    EXPECT_EQ(out.Count(), 1);
    // Each text stands second, after a valid 1, so the check has to go past the first value. 'a'
    // or 'b'='b' begins and ends with a quote, so looking at the outer quotes alone is not enough.
    for (const char *attack : {"1) or (1=1", "1; drop table t", "'a' or 'b'='b'", "col", "'unclosed"}) {
        SCOPED_TRACE(attack);
        EXPECT_THROW(BuildInConditions(&out, {QStringLiteral("1"), QString::fromUtf8(attack)}, QStringLiteral("col")),
                     EConvertError);
    }
}

TEST(SqlHelpers, ValueToSQLParsesNumbersAndQuotesText)
{
    // The type is passed as a number, so the order here matters: cftString is 1, cftDate 3,
    // cftInteger 4.
    enum { cftNone, cftString, cftFloat, cftDate, cftInteger, cftBlob, cftCurrency };
    struct Case {
        int type;
        QString text, expected;
    };
    // A decimal comma becomes a point and outer blanks go. An empty integer and a blob give an
    // empty text, not "null", which a caller must handle before placing it in a statement.
    // Currency is written as quoted text, unlike the other numbers.
    const std::vector<Case> cases = {
        {cftFloat, "1,5", "1.5"},
        {cftFloat, " 2.25 ", "2.25"},
        {cftFloat, "-3", "-3"},
        {cftInteger, "", ""},
        {cftInteger, "42", "42"},
        {cftString, "O'Neil", "'O''Neil'"},
        {cftString, "x' or '1'='1", "'x'' or ''1''=''1'"},
        {cftCurrency, "10", "'10'"},
        {cftDate, "05.03.2024", "TO_DATE('05.03.2024 00:00:00','DD.MM.YYYY HH24:MI:SS')"},
        {cftBlob, "abc", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ValueToSQL(c.type, c.text), c.expected) << c.text.toStdString();
    // text that is no number never reaches the SQL
    EXPECT_EQ(ValueToSQL(cftInteger, QStringLiteral("0x10")), QStringLiteral("16")); // read and written again
    // 1e999 has the form of a number but is beyond the range of a double, and --1 would open a
    // comment in SQL.
    for (const QString &bad : {QStringLiteral("1; drop table t"), QStringLiteral("1 or 1=1"), QStringLiteral("1e999"),
                               QStringLiteral("--1")}) {
        EXPECT_THROW(ValueToSQL(cftFloat, bad), EConvertError) << bad.toStdString();
        EXPECT_THROW(ValueToSQL(cftInteger, bad), EConvertError) << bad.toStdString();
    }
    EXPECT_THROW(ValueToSQL(cftDate, QStringLiteral("'); drop")), EConvertError);
}

TEST(SqlHelpers, LookupSourceToSQL)
{
    // Each "code - name" line becomes one select. The name is all that follows the dash, its blank
    // included, hence ' Yes'.
    EXPECT_EQ(LookupSourceToSQL(QStringLiteral("1 - Yes\n2 - No"), QStringLiteral("NAME")),
              QStringLiteral("select 1 as id, ' Yes' as NAME from kv.dual\n\runion all\n\rselect 2 as id, ' No' as NAME from kv.dual"));
    // A text that begins with "select" is taken as a query: it is wrapped as t and its name column
    // offered again under the alias.
    EXPECT_EQ(LookupSourceToSQL(QStringLiteral("select id, name from t"), QStringLiteral("A")),
              QStringLiteral("select t.*, t.name as A from (select id, name from t) t"));
    EXPECT_EQ(LookupSourceToSQL(QStringLiteral("Select id, name from t"), QString()), QStringLiteral("Select id, name from t"));
    // a name column asked for under its own name is not doubled (an outer "name" would be ambiguous)
    EXPECT_EQ(LookupSourceToSQL(QStringLiteral("select id, name from t"), QStringLiteral("NAME")), QStringLiteral("select id, name from t"));
    // names are quoted, codes must be numbers, the alias a plain name
    EXPECT_EQ(LookupSourceToSQL(QStringLiteral("3 - it's"), QStringLiteral("N")),
              QStringLiteral("select 3 as id, ' it''s' as N from kv.dual"));
    EXPECT_THROW(LookupSourceToSQL(QStringLiteral("1 or 1=1 - x"), QStringLiteral("N")), EConvertError);
    EXPECT_THROW(LookupSourceToSQL(QStringLiteral("1 - x"), QStringLiteral("N from dual; drop table t --")), EConvertError);
}

TEST(SqlHelpers, TextHelpers)
{
    EXPECT_EQ(SQLIsNull("a"), QStringLiteral("a is null"));
    EXPECT_EQ(SQLEquals("a", "1"), QStringLiteral("a = 1"));
    EXPECT_EQ(SQLOr("a", "b"), QStringLiteral("(a or b)"));
    TStringList conds;
    AddOrCondition(&conds, QString());
    AddOrCondition(&conds, "a = 1");
    AddOrCondition(&conds, "b = 2");
    EXPECT_EQ(conds.ToStringList(), (QStringList{"a = 1", "or b = 2"}));
    // Pairs end with the shorter list: c has no partner and is dropped without an error.
    EXPECT_EQ(JoinEqualityConditions("a;b;c", "x;y"), QStringLiteral("a = x and b = y"));
    // Items are trimmed, and a separator at the end yields one more, empty item; an empty text
    // yields none.
    EXPECT_EQ(SplitText(" a , b ,", u',')->ToStringList(), (QStringList{"a", "b", ""}));
    EXPECT_EQ(SplitText(QString(), u',')->Count(), 0);
    EXPECT_EQ(StripPunctuation("f(a.b, c)"), QStringLiteral("fab c"));
    EXPECT_TRUE(HasNamePrefix("Task_1", "task"));
    EXPECT_TRUE(HasNamePrefix("task-1", "TASK"));
    EXPECT_FALSE(HasNamePrefix("Tasks", "task"));
    EXPECT_EQ(PosText("Hello World", "world"), 7);
    EXPECT_EQ(PosText("Hello", "x"), 0);
    EXPECT_EQ(ActionMarker("Post"), QStringLiteral("[ACTION_Post]"));
    EXPECT_EQ(ActionFromMarker("x [ACTION_Delete] [ACTION_Post]"), QStringLiteral("Delete"));
    EXPECT_TRUE(HasActionMarker("[ACTION_X]"));
    EXPECT_FALSE(HasActionMarker("[action_X]"));
    EXPECT_EQ(GetCreateFieldType(ftWideString), 1);
    EXPECT_EQ(GetCreateFieldType(ftSmallint), 4);
    EXPECT_EQ(GetCreateFieldType(ftOraClob), 5);
    EXPECT_EQ(GetCreateFieldType(ftMemo), 0);
    EXPECT_EQ(GetCreateFieldType(ftTime), 3);
    struct Img {
        bool disabled;
        int type, lookup, number, expected;
    };
    // Disabled outranks the type: type 3 then gives 1. For type 1, lookup 1 gives 111 with number
    // 5 but 177 with 0, while lookup 3 gives 111 even with 0.
    for (const Img &c : std::vector<Img>{{true, 3, 0, 0, 1}, {false, 3, 1, 5, 110}, {false, 5, 0, 0, 103},
                                         {false, 1, 1, 5, 111}, {false, 1, 3, 0, 111}, {false, 1, 1, 0, 177},
                                         {false, 2, 0, 0, 179}, {false, 4, 0, 0, 178}})
        EXPECT_EQ(FieldImageIndex(c.disabled, c.type, c.lookup, c.number), c.expected);
}

TEST(SqlHelpers, DataSetTestsOnAMemoryDataSet)
{
    // A null pointer answers false in both helpers, so "not empty" does not prove that there is a
    // data set.
    EXPECT_FALSE(IsEmptyDataSet(nullptr));
    EXPECT_FALSE(IsNullField(nullptr));
    TDataSet ds;
    auto *id = new TIntegerField(&ds);
    id->SetFieldName("ID");
    id->SetDataSet(&ds);
    EXPECT_FALSE(LocateValue(&ds, "ID", 1)); // closed
    ds.Open();
    EXPECT_TRUE(IsEmptyDataSet(&ds));
    for (int i = 1; i <= 3; ++i) {
        ds.Append();
        id->SetAsInteger(i * 10);
        ds.Post();
    }
    EXPECT_FALSE(IsEmptyDataSet(&ds));
    ds.First();
    EXPECT_TRUE(LocateValue(&ds, "ID", 10));
    EXPECT_TRUE(LocateValue(&ds, "id", 30));
    EXPECT_EQ(id->AsInteger(), 30);
    // A failed search leaves the current row alone, whether the value is absent or null or the
    // field unknown; the check for 30 below depends on it.
    EXPECT_FALSE(LocateValue(&ds, "ID", 99));
    EXPECT_FALSE(LocateValue(&ds, "ID", QString()));
    EXPECT_FALSE(LocateValue(&ds, "NOPE", 10));
    EXPECT_EQ(id->AsInteger(), 30);
    EXPECT_FALSE(IsNullField(id));
}
