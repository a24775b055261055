// Queries on both engines: binds of every type, output variables, repeated names, scanner traps,
// collections, errors.
#include "DbFixture.h"

#include "platform/db/DbDataSet.h"
#include "platform/db/DbDialect.h"
#include "platform/db/SqlText.h"

#include <charconv>
#include <cmath>

using namespace kv;

namespace kvtest {

// Sends values through declared variables into real tables and checks what comes back, once for
// each engine that the suite is instantiated with. A test usually creates its tables, sets
// variables by name, executes and reads fields by index or name, and many end with a rollback of
// what they wrote. A query object is often run several times with new values, so state left over
// from an earlier run would show. Here every case writes one value into the column of its type and
// reads it back through a second query.
TEST_P(EngineDbTest, BindsEveryTypeAndReadsItBack)
{
    // BlobType supplies the engine's own name for a column of bytes.
    Exec(QStringLiteral("create table t (i bigint, f double precision, s varchar(100), d timestamp, b %1, c text)")
             .arg(BlobType()));
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 45, 7));
    // The explicit length keeps the leading zero byte, which would otherwise end the text; the
    // quote and the backslash are there to catch wrong escaping.
    const QByteArray bytes("\x00\x01\xff\x7f'\\", 6);
    struct Case {
        const char *column;
        int type;
        QVariant in;
        QVariant expected; // Unassigned = NULL in the table
    };
    // The first integer is one beyond 2^53 in size, so a detour through a double would change it.
    // 2.6 is rounded to 3, not cut to 2. An empty text becomes NULL, while an empty byte array
    // stays an empty value.
    const std::vector<Case> cases = {
        {"i", otInteger, qlonglong(-9007199254740993LL), qlonglong(-9007199254740993LL)},
        {"i", otInteger, QStringLiteral(" 42 "), qlonglong(42)},
        {"i", otInteger, 2.6, qlonglong(3)},
        {"i", otInteger, DbNull(), QVariant()},
        {"f", otFloat, 3.25, 3.25},
        {"f", otFloat, QStringLiteral("3,5"), 3.5},
        {"f", otFloat, QVariant(), QVariant()},
        {"s", otString, QStringLiteral("Привет, 'мир'"), QStringLiteral("Привет, 'мир'")},
        {"s", otString, QString(), QVariant()}, // an empty text is NULL
        {"d", otDate, when, when},
        {"d", otDate, QDate(2001, 1, 2), QDateTime(QDate(2001, 1, 2), QTime(0, 0))},
        {"d", otDate, 0, QVariant()}, // the date 0 is NULL
        {"d", otDate, QDateTime(), QVariant()},
        {"d", otDate, QStringLiteral("05.06.2007 08:09:10"), QDateTime(QDate(2007, 6, 5), QTime(8, 9, 10))},
        {"b", otBLOB, bytes, bytes},
        {"b", otBLOB, QByteArray(""), QByteArray("")},
        {"b", otBLOB, DbNull(), QVariant()},
        {"c", otCLOB, QStringLiteral("line 1\r\nline 2"), QStringLiteral("line 1\r\nline 2")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.column) + " <- " + c.in.toString().toStdString());
        // Leaves exactly one row per case, so the select needs no condition to find it.
        Exec(QStringLiteral("delete from t"));
        TDbQuery ins(session.get(), QStringLiteral("insert into t (%1) values (:V)").arg(QLatin1String(c.column)));
        ins.DeclareVariable(QStringLiteral("V"), c.type);
        // The variable was declared as V; a colon and a small letter still find it.
        ins.SetVariable(QStringLiteral(":v"), c.in);
        ins.Execute();
        EXPECT_EQ(ins.RowsProcessed(), 1);
        TDbQuery sel(session.get(), QStringLiteral("select %1 from t").arg(QLatin1String(c.column)));
        sel.Execute();
        ASSERT_FALSE(sel.Eof());
        EXPECT_EQ(sel.Field(0), c.expected);
        // An invalid expected value stands for NULL, so the null flag must be the opposite of its
        // validity.
        EXPECT_EQ(sel.FieldIsNull(0), !c.expected.isValid());
        // Field names come back in capitals although the column was created in small letters.
        EXPECT_EQ(sel.FieldName(0), QString::fromLatin1(c.column).toUpper());
    }
    session->Rollback();
}

TEST_P(EngineDbTest, FieldTypesAndAccessByName)
{
    Exec(QStringLiteral("create table t (id integer, amount numeric(10,2), name varchar(10), born timestamp, pic %1)")
             .arg(BlobType()));
    Exec(QStringLiteral("insert into t values (1, 2.5, 'a', null, null)"));
    TDbQuery q(session.get(), QStringLiteral("select id, amount, name, born, pic from t"));
    q.Execute();
    // numeric counts as otFloat, and born and pic still report their declared types although their
    // only values are null.
    const std::vector<int> types = {otInteger, otFloat, otString, otDate, otBLOB};
    ASSERT_EQ(q.FieldCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(q.FieldType(i), types[i]) << i;
    EXPECT_EQ(q.FieldIndex(QStringLiteral("Amount")), 1);
    // Looking up an index answers -1 for an unknown name, while reading a field by an unknown name
    // throws; callers that only probe for a column need the first.
    EXPECT_EQ(q.FieldIndex(QStringLiteral("missing")), -1);
    // The text uses a decimal comma, and the column's two decimals do not pad it to "2,50".
    EXPECT_EQ(q.FieldAsString(QStringLiteral("AMOUNT")), QStringLiteral("2,5"));
    EXPECT_EQ(q.FieldAsString(QStringLiteral("born")), QString());
    EXPECT_FALSE(q.Field(QStringLiteral("born")).isValid()); // null reads as Unassigned
    EXPECT_THROW(q.Field(QStringLiteral("nope")), EDbError);
    q.Next();
    EXPECT_TRUE(q.Eof());
}

// An expression's type on SQLite comes from its values: with no row it is not known, and an empty run
// leaves nothing behind for the next run of the same query.
TEST_P(EngineDbTest, ExpressionTypeWithoutRowsIsJudgedByTheNextRun)
{
    Exec(QStringLiteral("create table t (id integer, amount double precision)"));
    Exec(QStringLiteral("insert into t values (1, 2.5)"));
    TDbQuery q(session.get(), QStringLiteral("select id, amount * 2 as twice, sum(amount) over () as total from t where id = :ID"));
    q.DeclareVariable(QStringLiteral("ID"), otInteger);
    // The empty run has to come first: id 7 matches no row, and whatever type was assumed then
    // must not stick when id 1 returns a row from the same query object.
    for (const int id : {7, 1}) {
        SCOPED_TRACE(id);
        q.SetVariable(QStringLiteral("ID"), id);
        q.Execute();
        // A plain column has its type from the table declaration, so it is known even without a
        // row.
        EXPECT_TRUE(q.FieldTypeKnown(0));
        EXPECT_EQ(q.FieldType(0), otInteger);
        if (id == 1) {
            ASSERT_FALSE(q.Eof());
            for (int c : {1, 2}) {
                EXPECT_TRUE(q.FieldTypeKnown(c)) << c;
                EXPECT_EQ(q.FieldType(c), otFloat) << c;
            }
            // The one row gives 2.5 * 2 = 5.0, and the window sum covers only the filtered rows,
            // so it is 2.5.
            EXPECT_DOUBLE_EQ(q.FieldAsFloat(1), 5.0);
            EXPECT_DOUBLE_EQ(q.FieldAsFloat(2), 2.5);
        } else {
            EXPECT_TRUE(q.Eof());
            // the server knows its types; SQLite has no row to tell
            for (int c : {1, 2}) {
                EXPECT_EQ(q.FieldTypeKnown(c), IsPg()) << c;
                if (IsPg()) {
                    EXPECT_EQ(q.FieldType(c), otFloat) << c;
                }
            }
        }
    }
    session->Rollback();
}

TEST_P(EngineDbTest, OutputVariablesTakeTheFirstRowOfTheLastRowSet)
{
    Exec(QStringLiteral("create table t (id integer primary key, name varchar(20))"));
    // SQLite numbers an integer primary key by itself when it is left out of the insert;
    // PostgreSQL needs the identity for that.
    if (IsPg())
        Exec(QStringLiteral("alter table t alter column id add generated by default as identity"));
    // ID stands after "into", so it receives the returned id and is not sent as a bind. Only NAME
    // is input.
    TDbQuery ins(session.get(), QStringLiteral("insert into t (name) values (:NAME) returning id into :ID"));
    ins.DeclareVariable(QStringLiteral("ID"), otInteger);
    ins.DeclareVariable(QStringLiteral("NAME"), otString);
    ins.SetVariable(QStringLiteral("NAME"), QStringLiteral("first"));
    ins.Execute();
    const qint64 first = ins.GetVariableAsInteger(QStringLiteral("ID"));
    ins.SetVariable(QStringLiteral("NAME"), QStringLiteral("second"));
    ins.Execute();
    const qint64 second = ins.GetVariableAsInteger(QStringLiteral("ID"));
    // The second run must overwrite the output of the first, not keep it.
    EXPECT_NE(first, second);
    EXPECT_EQ(Value(QStringLiteral("select max(id) from t")).toLongLong(), second);
    EXPECT_EQ(ins.GetVariable(QStringLiteral("NAME")), QStringLiteral("second")); // a bind stays input

    // a variable the text does not bind takes the same-named column; no row gives Null
    TDbQuery q(session.get(), QStringLiteral("select id as found, name from t where name = :NAME"));
    // FOUND does not occur as :FOUND in the text, so it is filled from the column alias of the
    // same name. UNTOUCHED matches neither a bind nor a column and keeps its value.
    q.DeclareVariable(QStringLiteral("FOUND"), otInteger);
    q.DeclareVariable(QStringLiteral("NAME"), otString);
    q.DeclareVariable(QStringLiteral("UNTOUCHED"), otString);
    q.SetVariable(QStringLiteral("NAME"), QStringLiteral("first"));
    q.SetVariable(QStringLiteral("UNTOUCHED"), QStringLiteral("kept"));
    q.Execute();
    EXPECT_EQ(q.GetVariable(QStringLiteral("FOUND")).toLongLong(), first);
    EXPECT_EQ(q.GetVariable(QStringLiteral("UNTOUCHED")), QStringLiteral("kept"));
    // With no matching row FOUND must turn Null; keeping the id of the previous run would look
    // like a hit.
    q.SetVariable(QStringLiteral("NAME"), QStringLiteral("none"));
    q.Execute();
    const QVariant none = q.GetVariable(QStringLiteral("FOUND"));
    EXPECT_TRUE(none.isValid() && none.isNull());
    EXPECT_THROW(q.GetVariableAsInteger(QStringLiteral("FOUND")), EConvertError);
    session->Rollback();
}

// A colon name is a variable only outside literals and comments. :B and :C stand in quotes (one
// with a doubled quote), :D in a block comment and :E in a line comment that ends at the newline,
// after which :a counts again. Taking any of them for a variable would make the run fail as
// undeclared.
TEST_P(EngineDbTest, RepeatedNamesAndScannerTraps)
{
    TDbQuery q(session.get(),
               QStringLiteral("select :A + :a as s, ':B' as lit, 'it''s :C' as q /* :D */ -- :E\n , :a * 2 as t"));
    q.DeclareVariable(QStringLiteral("a"), otInteger);
    q.DeclareVariable(QStringLiteral(":A"), otInteger); // the same variable again
    EXPECT_EQ(q.VariableCount(), 1);
    q.SetVariable(QStringLiteral("A"), 21);
    q.Execute();
    // One value serves all three places: 21 + 21 = 42, and 21 * 2 = 42 below.
    EXPECT_EQ(q.Field(QStringLiteral("S")).toLongLong(), 42);
    EXPECT_EQ(q.FieldAsString(QStringLiteral("LIT")), QStringLiteral(":B"));
    EXPECT_EQ(q.FieldAsString(QStringLiteral("Q")), QStringLiteral("it's :C"));
    EXPECT_EQ(q.FieldAsInteger(QStringLiteral("T")), 42);
    // The double colon of a cast and dollar quoting are PostgreSQL syntax, so only that engine
    // runs this part; :N beside the cast is still bound, 7 + 1 = 8.
    if (IsPg()) {
        TDbQuery cast(session.get(), QStringLiteral("select '7'::integer + :N as v, $$ :X $$ as d"));
        cast.DeclareVariable(QStringLiteral("N"), otInteger);
        cast.SetVariable(QStringLiteral("N"), 1);
        cast.Execute();
        EXPECT_EQ(cast.FieldAsInteger(0), 8);
        EXPECT_EQ(cast.FieldAsString(1), QStringLiteral(" :X "));
    }
}

// A bind standing alone in the select list gives the server no column to take a type from, and a
// text bind against an integer column gives it the wrong one. Both have to run without casts in
// the statement.
TEST_P(EngineDbTest, TextBindsWorkWhereTheServerCannotTellTheirType)
{
    Exec(QStringLiteral("create table t (id integer, name varchar(10))"));
    Exec(QStringLiteral("insert into t values (7, 'x')"));
    TDbQuery q(session.get(), QStringLiteral("select :S as s, coalesce(:N, 'none') as n, id from t where id = :ID"));
    q.DeclareVariable(QStringLiteral("S"), otString);
    q.DeclareVariable(QStringLiteral("N"), otString);
    q.DeclareVariable(QStringLiteral("ID"), otString); // a text compared with a number column
    q.SetVariable(QStringLiteral("S"), QStringLiteral("text"));
    q.SetVariable(QStringLiteral("ID"), QStringLiteral("7"));
    q.Execute();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldAsString(QStringLiteral("S")), QStringLiteral("text"));
    // N was declared but not set, so it is sent as NULL and coalesce falls through to 'none'.
    EXPECT_EQ(q.FieldAsString(QStringLiteral("N")), QStringLiteral("none"));
    EXPECT_EQ(q.FieldAsInteger(QStringLiteral("ID")), 7);

    TDbQuery opt(session.get(), QStringLiteral("select count(*) from t where (:NAME is null or name = :NAME) and id = :ID"));
    opt.DeclareVariable(QStringLiteral("NAME"), otString);
    opt.DeclareVariable(QStringLiteral("ID"), otString);
    opt.SetVariable(QStringLiteral("ID"), QStringLiteral("7"));
    // The empty name is bound as NULL and switches the condition off, so the row counts; "x"
    // matches it and "y" does not.
    for (const QString &name : {QString(), QStringLiteral("x"), QStringLiteral("y")}) {
        opt.SetVariable(QStringLiteral("NAME"), name);
        opt.Execute();
        EXPECT_EQ(opt.FieldAsInteger(0), name == QLatin1String("y") ? 0 : 1) << name.toStdString();
    }
    session->Rollback();
}

TEST_P(EngineDbTest, UpperAndLowerKnowEveryAlphabet)
{
    TDbQuery q(session.get(), QStringLiteral("select upper(:S) as u, lower(:S) as l"));
    q.DeclareVariable(QStringLiteral("S"), otString);
    // SQLite's built-in upper and lower change only ASCII letters by default, so the Cyrillic part
    // is what this text really tests.
    q.SetVariable(QStringLiteral("S"), QStringLiteral("Ёлка Tree"));
    q.Execute();
    EXPECT_EQ(q.FieldAsString(0), QStringLiteral("ЁЛКА TREE"));
    EXPECT_EQ(q.FieldAsString(1), QStringLiteral("ёлка tree"));
}

TEST_P(EngineDbTest, SubstitutionVariablesGoInAsLiteralsOnly)
{
    TDbQuery q(session.get(), QStringLiteral("select &N as n, &T as t"));
    q.DeclareVariable(QStringLiteral("N"), otSubst);
    q.DeclareVariable(QStringLiteral("T"), otSubst);
    q.SetVariable(QStringLiteral("N"), 5);
    // Pasted in as it is, this text would close its literal and add a condition. It has to come
    // back whole, as one value, which shows that its quotes were doubled.
    q.SetVariable(QStringLiteral("T"), QStringLiteral("x' or '1'='1"));
    q.Execute();
    EXPECT_EQ(q.FieldAsInteger(0), 5);
    EXPECT_EQ(q.FieldAsString(1), QStringLiteral("x' or '1'='1"));
}

TEST_P(EngineDbTest, StatementErrorsCarryCodeMessageAndText)
{
    Exec(QStringLiteral("create table t (id integer primary key, a integer)"));
    // The second table also has a column a, which makes the unqualified a of the join ambiguous.
    Exec(QStringLiteral("create table u (id integer, a integer)"));
    struct Case {
        const char *sql;
        int code;
    };
    // The codes are the same for both engines, so calling code can branch on them without asking
    // which engine runs. A code of -1 means that only the error itself is required, not its
    // number.
    const std::vector<Case> cases = {
        {"select nosuch from t", 904},
        {"select a from t, u", 918},
        {"select * from t where id = :MISSING", 1008},
        {"select 1; select 2", -1},
        {"select * from no_such_table", 942},
    };
    for (const Case &c : cases) {
        TDbQuery q(session.get(), QString::fromUtf8(c.sql));
        try {
            q.Execute();
            // Reached only if nothing was thrown; it records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << "no error for " << c.sql;
        } catch (const EDbError &e) {
            if (c.code >= 0) {
                EXPECT_EQ(e.ErrorCode(), c.code) << c.sql << ": " << e.what();
            }
            // The error carries the text as the caller wrote it, not a form adapted to the engine.
            EXPECT_EQ(e.SQL(), QString::fromUtf8(c.sql));
            EXPECT_FALSE(e.Message().isEmpty());
        }
    }
    // This insert also needs a session that still works after the failures above; in a plain
    // PostgreSQL transaction one failed statement makes the server refuse the following ones.
    Exec(QStringLiteral("insert into t values (1, 1)"));
    try {
        Exec(QStringLiteral("insert into t values (1, 2)"));
        ADD_FAILURE() << "duplicate key accepted";
    } catch (const EDbError &e) {
        EXPECT_EQ(e.ErrorCode(), 1) << e.what();
    }
    session->Rollback();
}

TEST_P(EngineDbTest, CollectionBoundAsOneVariable)
{
    Exec(QStringLiteral("create table t (id integer, name varchar(10))"));
    Exec(QStringLiteral("insert into t values (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd')"));
    const TDbDialect &d = session->Dialect();
    // The dialect writes the whole condition from a column name and a variable name, so the test
    // does not depend on how each engine unpacks a collection.
    TDbQuery q(session.get(), QStringLiteral("select count(*), sum(id) from t where ") + d.InCollection(QStringLiteral("id"), QStringLiteral("IDS")));
    q.DeclareVariable(QStringLiteral("IDS"), otObject);
    // 9 matches no row and must simply be ignored: rows 1 and 3 remain, which gives count 2 and
    // sum 4.
    q.SetComplexVariable(QStringLiteral("IDS"), {1, 3, 9});
    q.Execute();
    EXPECT_EQ(q.FieldAsInteger(0), 2);
    EXPECT_EQ(q.FieldAsInteger(1), 4);
    TDbQuery s(session.get(), QStringLiteral("select count(*) from t where ") + d.InCollection(QStringLiteral("name"), QStringLiteral("NAMES")));
    s.DeclareVariable(QStringLiteral("NAMES"), otObject);
    // The third element holds both kinds of quotes and matches nothing; it checks that such a
    // value does not break the collection for "b" and "d".
    s.SetComplexVariable(QStringLiteral("NAMES"), {QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("q\"'")});
    s.Execute();
    EXPECT_EQ(s.FieldAsInteger(0), 2);
    session->Rollback();
}

// A date constant of the dialect compares with bound dates to the second on both engines.
TEST_P(EngineDbTest, DateLiteralComparesWithBoundDates)
{
    Exec(QStringLiteral("create table t (id integer, d timestamp)"));
    TDbQuery ins(session.get(), QStringLiteral("insert into t values (:ID, :D)"));
    ins.DeclareVariable(QStringLiteral("ID"), otInteger);
    ins.DeclareVariable(QStringLiteral("D"), otDate);
    const QDateTime base(QDate(2024, 3, 5), QTime(14, 7, 9));
    // The ids 0, 1 and 2 get moments one second apart, starting at 14:07:09.
    for (int i = 0; i < 3; ++i) {
        ins.SetVariable(QStringLiteral("ID"), i);
        ins.SetVariable(QStringLiteral("D"), base.addSecs(i));
        ins.Execute();
    }
    const TDbDialect &d = session->Dialect();
    // The range starts at the second moment and stops before the third, so only id 1 fits. A
    // literal off by a second, or one that compares differently from a bound date, would change
    // the count or the smallest id.
    TDbQuery q(session.get(), QStringLiteral("select count(*), min(id) from t where d >= %1 and d < %2")
                                  .arg(d.DateLiteral(base.addSecs(1)), d.DateLiteral(base.addSecs(2))));
    q.Execute();
    EXPECT_EQ(q.FieldAsInteger(0), 1);
    EXPECT_EQ(q.FieldAsInteger(1), 1);
    session->Rollback();
}

// One text for both engines: "= any(:X)" runs as it is on PostgreSQL and through json_each on SQLite;
// a collection of any size is one bound value.
TEST_P(EngineDbTest, AnyOfCollectionIsOneTextOnBothEngines)
{
    Exec(QStringLiteral("create table t (id integer, name varchar(10))"));
    Exec(QStringLiteral("insert into t select n, 'n' || n from (select 1 as n union all select 2 union all select 3 "
                        "union all select 10000 union all select 20001) x"));
    // The quoted 'x = any(:IDS)' is a trap: it must stay plain text, neither rewritten nor counted
    // as a second use of the variable.
    TDbQuery q(session.get(), QStringLiteral("select count(*) from t where id = any(:IDS) and 'x = any(:IDS)' <> ''"));
    q.DeclareVariable(QStringLiteral("IDS"), otObject);
    struct Case {
        QVariantList ids;
        qint64 count;
    };
    QVariantList many;
    for (int i = 1; i <= 10000; ++i)
        many << i;
    // The table holds 1, 2, 3, 10000 and 20001. The long list covers 1 to 10000 and so finds four
    // of them, and the empty list finds none instead of failing.
    for (const Case &c : {Case{{}, 0}, Case{{2}, 1}, Case{many, 4}}) {
        q.SetComplexVariable(QStringLiteral("IDS"), c.ids);
        q.Execute();
        EXPECT_EQ(q.FieldAsInteger(0), c.count) << c.ids.size();
        EXPECT_EQ(q.BoundNames(), QStringList{QStringLiteral("IDS")}) << "one value, never SQL text";
        // No element may show up in the statement itself, so its text does not grow with the
        // collection.
        EXPECT_FALSE(q.EngineSQL().contains(QLatin1String("10000")));
    }
    // comparisons that only look alike are left alone
    EXPECT_EQ(MapAnyOfCollection(QStringLiteral("a <= any(:X) or b = any (:Y)")),
              QStringLiteral("a <= any(:X) or b in (select value from json_each(:Y))"));
    // Both uses are replaced, also the one inside the subquery, and the closing brackets around
    // them stay balanced.
    EXPECT_EQ(MapAnyOfCollection(QStringLiteral("where (c = any(:X) or (select count(*) from t x where x.id = any(:X)) = 0)")),
              QStringLiteral("where (c in (select value from json_each(:X)) or (select count(*) from t x where x.id in "
                             "(select value from json_each(:X))) = 0)"));
    session->Rollback();
}

TEST_P(EngineDbTest, RowLoopAndReExecution)
{
    Exec(QStringLiteral("create table t (n integer)"));
    TDbQuery ins(session.get(), QStringLiteral("insert into t values (:N)"));
    ins.DeclareVariable(QStringLiteral("N"), otInteger);
    for (int i = 1; i <= 5; ++i) {
        ins.SetVariable(QStringLiteral("N"), i);
        ins.Execute();
    }
    TDbQuery q(session.get(), QStringLiteral("select n from t where n > :MIN order by n"));
    q.DeclareVariable(QStringLiteral("MIN"), otInteger);
    // The same query returns five rows, then two, then none, so a run must not show rows left from
    // the one before.
    for (int min : {0, 3, 5}) {
        q.SetVariable(QStringLiteral("MIN"), min);
        q.Execute();
        QList<qint64> seen;
        for (; !q.Eof(); q.Next())
            seen << q.FieldAsInteger(0);
        QList<qint64> expected;
        for (int i = min + 1; i <= 5; ++i)
            expected << i;
        EXPECT_EQ(seen, expected) << min;
        // For a select this is the number of rows read, checked after the loop has reached the
        // end: with a minimum of 3 the rows are 4 and 5, so 2.
        EXPECT_EQ(q.RowsProcessed(), 5 - min);
    }
    TDbQuery upd(session.get(), QStringLiteral("update t set n = n + 10 where n <= 2"));
    upd.Execute();
    // Only 1 and 2 meet the condition; they become 11 and 12.
    EXPECT_EQ(upd.RowsProcessed(), 2);
    session->Rollback();
}

// PostgreSQL hands numbers over as their text: each reads as exactly the number that text says (the
// shortest text of a double, long numerics, exponents, NaN and infinities, the integer limits), in the
// query's reads and values and in a data set, in the first block and after it.
TEST_P(EngineDbTest, NumbersReadAsTheServersTextOfThemSays)
{
    if (!IsPg())
        GTEST_SKIP() << "SQLite hands numbers over as numbers";
    Exec(QStringLiteral("create table nums (id integer primary key, f double precision, r real, n numeric, i bigint)"));
    // One list per column in the order f, r, n, i, which the type names in the loop below follow
    // by index; a new list needs its type at the same place.
    const std::vector<std::vector<const char *>> literals = {
        {"0.1", "-0.5", "0.30000000000000004", "1e300", "-1e-300", "5e-324", "1.7976931348623157e308",
         "2.2250738585072014e-308", "9007199254740993", "123456789012345678", "-0", "NaN", "Infinity", "-Infinity",
         "1234567.8912345678", "-98765.4321"},
        {"0.1", "3.4028235e+38", "1e-45", "16777217", "-0", "NaN", "-Infinity", "2.5"},
        {"123456789.125", "-0.001", "0.1000000000000000000000000001", "12345678901234567890.5",
         "99999999999999999999999999", "1e-30", "NaN", "Infinity", "-Infinity", "0", "9007199254740993.5"},
        {"-9223372036854775808", "9223372036854775807", "0", "-1", "4294967295"},
    };
    size_t longest = 0;
    for (const auto &column : literals)
        longest = std::max(longest, column.size());
    // The longest list has 16 entries, so 16 rows are written; columns whose list is shorter get
    // null in the remaining rows, which tests null reads as well.
    for (size_t k = 0; k < longest; ++k) {
        QStringList values{QString::number(k + 1)};
        const char *const types[] = {"float8", "real", "numeric", "bigint"};
        for (size_t c = 0; c < literals.size(); ++c)
            values << (k < literals[c].size() ? QStringLiteral("'%1'::%2").arg(QLatin1String(literals[c][k]),
                                                                               QLatin1String(types[c]))
                                              : QStringLiteral("null"));
        Exec(QStringLiteral("insert into nums values (%1)").arg(values.join(u',')));
    }
    // thousands more, long and short texts, whole and with up to 24 decimals
    Exec(QStringLiteral("insert into nums select 1000 + g, sin(g) * 10 ^ (g % 40 - 20), (sin(g) * 10 ^ (g % 20 - 10))::real, "
                        "round((sin(g) * 10 ^ (g % 15))::numeric, g % 25), (sin(g) * 10 ^ (g % 19))::bigint "
                        "from generate_series(1, 3000) g"));
    // Rounds the moderate values of every third id to between 0 and 6 decimals, so that short
    // texts are mixed with the long ones.
    Exec(QStringLiteral("update nums set f = round(f::numeric, id % 7)::float8 where id % 3 = 0 and abs(f) < 1e9"));
    session->Commit();
    // Each number is selected twice, as a value and as the server's text of it. The text of column
    // c is column c + 4, and the loops below depend on that distance.
    const QString sql = QStringLiteral("select id, f, r, n, i, f::text as ft, r::text as rt, n::text as nt, i::text as it "
                                       "from nums order by id");

    // Parses the server's text independently and demands the identical double, not a close one.
    // NaN never equals itself and needs its own check; -0 equals 0, so the sign is compared too.
    auto expectNumber = [](double got, const QString &text, const char *how) {
        const QByteArray t = text.toLatin1();
        double want = 0;
        std::from_chars(t.constData(), t.constData() + t.size(), want);
        if (std::isnan(want))
            EXPECT_TRUE(std::isnan(got)) << how << " " << t.constData();
        else
            EXPECT_TRUE(got == want && std::signbit(got) == std::signbit(want))
                << how << " " << t.constData() << " read as " << got;
    };
    int rows = 0;
    TDbQuery q(session.get(), sql);
    q.Execute();
    for (; !q.Eof(); q.Next(), ++rows) {
        for (int c = 1; c <= 4; ++c) {
            const QString text = q.FieldAsString(c + 4);
            // No number has an empty text, so an empty one can only mean null, and both reads have
            // to agree on it.
            EXPECT_EQ(q.FieldIsNull(c), text.isEmpty());
            if (text.isEmpty())
                continue;
            expectNumber(q.FieldAsFloat(c), text, "FieldAsFloat");
            if (c == 4) {
                // Integers are compared as 64-bit values because 9223372036854775807 has no exact
                // double.
                EXPECT_EQ(q.FieldAsInteger(c), text.toLongLong()) << text.toStdString();
                EXPECT_EQ(q.Field(c), QVariant(text.toLongLong()));
            } else {
                // numeric and real are handed out as double too, also where the value is whole.
                ASSERT_EQ(q.Field(c).typeId(), QMetaType::Double);
                expectNumber(q.Field(c).toDouble(), text, "Field");
            }
        }
    }
    EXPECT_EQ(rows, int(longest) + 3000);

    // Reads the same rows once more through a data set, whose fields must give the same numbers as
    // the query did.
    TDbDataSet ds;
    ds.SetSession(session.get());
    ds.SetSQL(sql);
    ds.Open();
    rows = 0;
    for (; !ds.Eof(); ds.Next(), ++rows) {
        for (int c = 1; c <= 4; ++c) {
            const QString text = ds.Fields(c + 4)->AsString();
            EXPECT_EQ(ds.Fields(c)->IsNull(), text.isEmpty());
            if (text.isEmpty())
                continue;
            if (c == 4)
                EXPECT_EQ(ds.Fields(c)->AsInteger(), text.toLongLong()) << text.toStdString();
            else
                expectNumber(ds.Fields(c)->AsFloat(), text, "AsFloat");
        }
    }
    // The 16 listed rows and the 3000 generated ones; a row lost or repeated between blocks would
    // change the count.
    EXPECT_EQ(rows, int(longest) + 3000);
}

// Tests of the fixture defined further down run on both engines too, because GoogleTest combines
// tests and parameters only when the program starts.
INSTANTIATE_TEST_SUITE_P(Engines, EngineDbTest, ::testing::Values(TDbEngine::SQLite, TDbEngine::PostgreSQL), EngineName);

// Date literals written the Oracle way (what list filters and selections put into SQL) work on both engines
// and compare as bound dates do.
TEST_P(EngineDbTest, ToDateLiteralsCompareAsBoundDates)
{
    Exec(QStringLiteral("create table td (id integer primary key, d timestamp)"));
    // midnights in the form the program binds and writes them (on SQLite the day alone)
    Exec(QStringLiteral("insert into td values (1, '2025-01-05 23:59:59'), (2, '2025-01-06'), "
                        "(3, '2025-01-06 10:20:30'), (4, '2025-01-07')"));
    // Rows 2, 3 and 4 are on or after the 6th, and rows 1, 2 and 3 lie before the 7th. The range
    // of one day keeps 2 and 3, while the list of two midnights finds 2 and 4 but not 3, which has
    // a time of day.
    const struct {
        const char *where;
        int rows;
    } cases[] = {
        {"d >= to_date('06.01.2025 00:00:00', 'DD.MM.YYYY HH24:MI:SS')", 3},
        {"d < to_date('07.01.2025 00:00:00', 'DD.MM.YYYY HH24:MI:SS')", 3},
        {"d >= to_date('06.01.2025', 'dd.mm.yyyy') and d < to_date('07.01.2025', 'dd.mm.yyyy')", 2},
        {"d in (to_date('06.01.2025 00:00:00', 'DD.MM.YYYY HH24:MI:SS'), to_date('07.01.2025 00:00:00', 'DD.MM.YYYY HH24:MI:SS'))", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(Value(QStringLiteral("select count(*) from td where ") + QLatin1String(c.where)).toInt(), c.rows);
    }
    if (IsPg())
        return; // the server's own function; what follows is ours
    EXPECT_EQ(Value(QStringLiteral("select to_date('06.01.2025 10:20:30', 'DD.MM.YYYY HH24:MI:SS')")).toDateTime(),
              QDateTime(QDate(2025, 1, 6), QTime(10, 20, 30)));
    // Null in gives null out, not an error.
    EXPECT_TRUE(Value(QStringLiteral("select to_date(null, 'DD.MM.YYYY')")).isNull());
    try {
        // The 31st of February must not roll over into March, and the message has to name the
        // refused text so that a user can find it.
        Value(QStringLiteral("select to_date('31.02.2025', 'DD.MM.YYYY')"));
        ADD_FAILURE() << "a date that does not exist is refused";
    } catch (const kv::EDbError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("31.02.2025"))) << e.Message().toStdString();
    }
}

// A day bound to a statement compares with a column of days ("yyyy-MM-dd", as SQLite's date() writes them) and
// with a column of moments as PostgreSQL compares a date with both: a range from a day keeps that day's rows.
TEST_P(EngineDbTest, BoundDaysCompareWithDateAndTimestampColumns)
{
    Exec(QStringLiteral("create table tk (id integer primary key, d date, t timestamp)"));
    const QDate day5(2025, 1, 5), day6(2025, 1, 6), day7(2025, 1, 7);
    const struct {
        int id;
        QDate d;
        QDateTime t;
    } rows[] = {{1, day5, QDateTime(day5, QTime(23, 59, 59))},
                {2, day6, day6.startOfDay()},
                {3, day6, QDateTime(day6, QTime(10, 20, 30))},
                {4, day7, day7.startOfDay()}};
    for (const auto &r : rows) {
        // the days as a text of the day alone, the moments as the program binds them
        TDbQuery ins(session.get(), QStringLiteral("insert into tk (id, d, t) values (%1, '%2', :T)")
                                        .arg(r.id)
                                        .arg(r.d.toString(QStringLiteral("yyyy-MM-dd"))));
        ins.DeclareVariable(QStringLiteral("T"), otDate);
        ins.SetVariable(QStringLiteral("T"), r.t);
        ins.Execute();
    }
    // :A is the 6th and :B the 7th, both at midnight. The two columns differ where the time
    // matters: "= :A" finds rows 2 and 3 in the day column but only the midnight row 2 among the
    // moments, and "> :A" finds row 4 against rows 3 and 4.
    const struct {
        const char *condition;
        int dayRows, momentRows;
    } cases[] = {
        {"%1 >= :A", 3, 3},
        {"%1 < :B", 3, 3},
        {"%1 >= :A and %1 < :B", 2, 2},
        {"%1 between :A and :B", 3, 3},
        {"%1 = :A", 2, 1},
        {"%1 > :A", 1, 2},
        {"%1 <= :A", 3, 2},
    };
    for (const auto &c : cases)
        for (const char *column : {"d", "t"}) {
            // The argument fills every %1 of the condition, so a range tests the same column on
            // both sides.
            const QString where = QString::fromLatin1(c.condition).arg(QLatin1String(column));
            SCOPED_TRACE(where.toStdString());
            // The lower bound is given once as a day and once as that day's midnight; both must
            // select the same rows.
            for (const QVariant &a : {QVariant(day6), QVariant(day6.startOfDay())}) {
                TDbQuery q(session.get(), QStringLiteral("select count(*) from tk where ") + where);
                q.DeclareVariable(QStringLiteral("A"), otDate);
                q.DeclareVariable(QStringLiteral("B"), otDate);
                q.SetVariable(QStringLiteral("A"), a);
                q.SetVariable(QStringLiteral("B"), day7.startOfDay());
                q.Execute();
                EXPECT_EQ(q.FieldAsInteger(0), *column == 'd' ? c.dayRows : c.momentRows);
            }
        }
    // the day of a column of moments reads back as that moment
    TDbQuery back(session.get(), QStringLiteral("select t from tk where id = 2"));
    back.Execute();
    EXPECT_EQ(back.Field(0).toDateTime(), day6.startOfDay());
    session->Rollback();
}

// An optional condition "(:K is null or column <= :K)": a null of a declared type is a null of that type, so
// that it compares with the column on both engines, and a value restricts.
TEST_P(EngineDbTest, NullsOfADeclaredTypeCompareWithTheirColumns)
{
    Exec(QStringLiteral("create table tn (id integer primary key, amount float, d timestamp)"));
    Exec(QStringLiteral("insert into tn values (1, 1.5, '2025-01-05 10:00:00'), (2, 2.5, '2025-01-06 10:00:00'), "
                        "(3, 3.5, '2025-01-07 10:00:00')"));
    // With no value the first half of the condition is true and all three rows count. With a value
    // only the comparison decides: id <= 2 keeps two rows, amount <= 2.0 keeps only 1.5, and the
    // date keeps the 6th and the 7th.
    const struct {
        const char *condition;
        int type;
        QVariant value;
        int rows;
    } cases[] = {
        {"(:K is null or id <= :K)", otInteger, QVariant(), 3},
        {"(:K is null or id <= :K)", otInteger, 2, 2},
        {"(:K is null or amount <= :K)", otFloat, QVariant(), 3},
        {"(:K is null or amount <= :K)", otFloat, 2.0, 1},
        {"(:K is null or d >= :K)", otDate, QVariant(), 3},
        {"(:K is null or d >= :K)", otDate, QDateTime(QDate(2025, 1, 6), QTime(0, 0)), 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.condition) + " " + c.value.toString().toStdString());
        TDbQuery q(session.get(), QStringLiteral("select count(*) from tn where ") + QLatin1String(c.condition));
        // The declared type is all that tells what kind of null is meant, since an invalid
        // QVariant carries no type of its own.
        q.DeclareVariable(QStringLiteral("K"), c.type);
        q.SetVariable(QStringLiteral("K"), c.value);
        q.Execute();
        EXPECT_EQ(q.FieldAsInteger(0), c.rows);
    }
}

} // namespace kvtest
