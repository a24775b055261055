// The variable scanner and the script splitter, without a database.
#include "platform/db/SqlText.h"
#include "platform/db/SqlTokens.h"

#include <gtest/gtest.h>

using namespace kv;

// Names come back in upper case, in order of first appearance and once each, so ":a" and ":A" give
// the single name A. The colon scan has to know where literals, quoted names, comments and dollar
// bodies end, since a wrong end would hide a real variable or invent one.
TEST(SqlText, BindNamesSkipLiteralsCommentsCastsAndDollarQuotes)
{
    struct Case {
        const char *sql;
        QStringList names;
    };
    // A colon starts a name only when a letter follows directly: ":1", ":=" and the cast "::" give
    // none, while ":real::int" still gives REAL. In 'x''' the doubled quote stays inside the
    // literal, so :after lies outside it; in E'a\':x' the backslash keeps the literal open, so
    // only :y counts.
    const std::vector<Case> cases = {
        {"select * from t where a = :a and b = :A", {"A"}},
        {"select ':x' from t where y = :y -- :z\n and w = :w", {"Y", "W"}},
        {"select /* :c1 \n :c2 */ :v from t", {"V"}},
        {"select 'it''s :no', 'x''' , :after from dual", {"AFTER"}},
        {"select a::integer, b :: text, :real::int from t", {"REAL"}},
        {"select $$ :in_dollar $$, $fn$ ; :also $fn$, :out", {"OUT"}},
        {"begin :x := 1; end", {"X"}},
        {"select :1, :=, t.:q from t", {"Q"}},
        {"select \"col:name\" from t where k = :key", {"KEY"}},
        {"select E'a\\':x' , :y", {"Y"}},
        {"select &subst, :bind from t", {"BIND"}},
        {"select x from t where a=:a1 and b=:A1", {"A1"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SqlBindNames(QString::fromUtf8(c.sql), TDbEngine::PostgreSQL), c.names) << c.sql;
}

// Unlike SqlBindNames, which leaves out "&" names, the scan reports both kinds in text order, and
// Subst tells them apart.
TEST(SqlText, SubstitutionVariablesAreTokensOfTheirOwn)
{
    const auto tokens = ScanSqlVariables(QStringLiteral("select &COLS from t where id = :ID"), TDbEngine::SQLite);
    // An assertion that stops the test, because the lines below index both tokens.
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_TRUE(tokens[0].Subst);
    EXPECT_EQ(tokens[0].Name, QStringLiteral("COLS"));
    // Positions count from 0 and include the marker: "select " takes 0 to 6, so "&" stands at 7,
    // and "&COLS" is 5 long.
    EXPECT_EQ(tokens[0].Start, 7);
    EXPECT_EQ(tokens[0].Length, 5);
    EXPECT_FALSE(tokens[1].Subst);
}

// Statements come back without their closing semicolon and outer blanks. A comment before a
// statement stays with it, but a piece holding only blanks or comments is dropped, so "  ;  ; --
// nothing" gives an empty list.
TEST(SqlText, ScriptSplittingPerEngine)
{
    struct Case {
        TDbEngine engine;
        const char *script;
        QStringList statements;
    };
    const std::vector<Case> cases = {
        {TDbEngine::SQLite, "create table a(x);\ninsert into a values (';');\n", {"create table a(x)", "insert into a values (';')"}},
        {TDbEngine::SQLite, "-- only a comment;\nselect 1; /* ; */ select 2;", {"-- only a comment;\nselect 1", "/* ; */ select 2"}},
        {TDbEngine::SQLite,
         "create trigger t after insert on a begin insert into b values (1); delete from c; end;\nselect 3",
         {"create trigger t after insert on a begin insert into b values (1); delete from c; end", "select 3"}},
        {TDbEngine::SQLite, "select 1\n/\nselect 2\n  /  \n", {"select 1", "select 2"}},
        {TDbEngine::SQLite, "  ;  ; -- nothing\n", {}},
        {TDbEngine::PostgreSQL,
         "create function f() returns int language plpgsql as $$ begin return 1; end $$;\nselect f();",
         {"create function f() returns int language plpgsql as $$ begin return 1; end $$", "select f()"}},
        {TDbEngine::PostgreSQL, "do $body$ begin perform ';'; end $body$; select 'a;b'", {"do $body$ begin perform ';'; end $body$", "select 'a;b'"}},
        {TDbEngine::PostgreSQL, "select 1 /* outer /* inner; */ still; */; select E'\\';'", {"select 1 /* outer /* inner; */ still; */", "select E'\\';'"}},
        {TDbEngine::PostgreSQL, "select \"a;b\" from t; -- trailing; comment", {"select \"a;b\" from t"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SplitSqlScript(QString::fromUtf8(c.script), c.engine), c.statements) << c.script;
}

// The first word decides for plain statements, after any leading comments. A "with" needs a look
// further in, and a "select" counts as changing when it ends in "for update", though it alters no
// row itself.
TEST(SqlText, DataChangingStatements)
{
    struct Case {
        const char *sql;
        bool changes;
    };
    // The pairs differ by one thing: "delete" as a statement inside "with" counts, 'delete' as a
    // literal does not; "for update" counts as code, but not within a literal or a comment.
    const std::vector<Case> cases = {
        {"insert into t values (1)", true},
        {"  /* c */ UPDATE t set a = 1", true},
        {"-- x\ndelete t where id = 1", true},
        {"select * from t", false},
        {"(select 1)", false},
        {"with x as (select 1) select * from x", false},
        {"with x as (delete from t returning *) select * from x", true},
        {"with x as (select 'delete' from t) select * from x", false},
        {"create table t (a int)", false},
        {"select * from t where id = 1 for update", true},
        {"select 'for update' from t -- for update", false},
    };
    // Each case must give the same answer on both engines, so a case that holds on one only does
    // not belong in this table.
    for (TDbEngine engine : {TDbEngine::SQLite, TDbEngine::PostgreSQL})
        for (const Case &c : cases)
            EXPECT_EQ(IsDataChangingStatement(QString::fromUtf8(c.sql), engine), c.changes) << c.sql;
}

// The alias is inserted right after the closing bracket and the remaining text stays as it was,
// including a comment that follows.
TEST(SqlText, DerivedTablesGetAnAliasWhereTheyHaveNone)
{
    struct Case {
        const char *in;
        const char *out;
    };
    // Numbers go only to subqueries that lack an alias: with "a" on the outer one, the inner
    // (select 2) becomes kv_sub1 and the joined (select 3) kv_sub2. Doubled brackets get one
    // alias, after the outer pair. The "from" in extract(year from (d)) opens no derived table, as
    // no select follows.
    const std::vector<Case> cases = {
        {"select * from (select 1 from t)", "select * from (select 1 from t) kv_sub1"},
        {"select * from (select 1) where 1 = 2", "select * from (select 1) kv_sub1 where 1 = 2"},
        {"select * from (select 1) x", "select * from (select 1) x"},
        {"select * from (select 1) as x", "select * from (select 1) as x"},
        {"select * from ( (select 1) ) order by 1", "select * from ( (select 1) ) kv_sub1 order by 1"},
        {"select * from (select * from (select 2)) a join (select 3) on 1=1",
         "select * from (select * from (select 2) kv_sub1) a join (select 3) kv_sub2 on 1=1"},
        {"select extract(year from (d)) from t", "select extract(year from (d)) from t"},
        {"select '(from (select 1))' from t", "select '(from (select 1))' from t"},
        {"select count(*) from (select ')' as p) -- c", "select count(*) from (select ')' as p) kv_sub1 -- c"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AddDerivedTableAliases(QString::fromUtf8(c.in), TDbEngine::PostgreSQL), QString::fromUtf8(c.out)) << c.in;
}

// The prefix goes only where schema, listed function and an opening bracket follow one another, in
// any letter case; blanks before the bracket are kept.
TEST(SqlText, KvFunctionsLoseTheirSchemaOnSqlite)
{
    struct Case {
        const char *in;
        const char *out;
    };
    // "kv.list (id)" looks like a call but is not a listed name, "kv.ncon" without a bracket may
    // be a column, and in "x.kv.ncon(" the schema name is not the first part, so all three stay.
    const std::vector<Case> cases = {
        {"select kv.ncon(o.state_id, 1) as state from orders o", "select ncon(o.state_id, 1) as state from orders o"},
        {"select KV.NDIC (c.city_id), kv.ndic(kv.ncon(1, 2)) from t",
         "select NDIC (c.city_id), ndic(ncon(1, 2)) from t"},
        {"select 'kv.ncon(1, 2)', \"kv.ndic(\" /* kv.ndic(3) */ from t",
         "select 'kv.ncon(1, 2)', \"kv.ndic(\" /* kv.ndic(3) */ from t"},
        {"insert into kv.list (id) values (1)", "insert into kv.list (id) values (1)"},
        {"select kv.ncon from t", "select kv.ncon from t"},
        {"select x.kv.ncon(1, 2)", "select x.kv.ncon(1, 2)"},
        {"select kv.other(1)", "select kv.other(1)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DropFunctionSchema(QString::fromUtf8(c.in), TDbEngine::SQLite, QStringLiteral("kv"),
                                     {QStringLiteral("ncon"), QStringLiteral("ndic")}),
                  QString::fromUtf8(c.out))
            << c.in;
}

namespace {

// Tokens as "K(text)" with "^depth" inside parentheses; K: W word, N number, P parameter,
// S substitution, L literal, Q quoted name, C comment, . punctuation.
QString Described(const QString &sql, TDbEngine engine)
{
    QStringList out;
    for (const TSqlToken &t : TokenizeSql(sql, engine)) {
        // Indexed by the number behind Kind, so the letters must stand in the enum's order; a new
        // or moved kind needs the same change here, or tokens get the wrong letter.
        static const char kinds[] = "WNPSLQC.";
        QString s = QString(QLatin1Char(kinds[int(t.Kind)])) + u'(' + t.Text(sql).toString() + u')';
        // Depth 0 is left unmarked. A bracket carries the depth outside it: in "f((:y))" the outer
        // pair has none, the inner pair ^1 and :y ^2.
        if (t.Depth > 0)
            s += QStringLiteral("^%1").arg(t.Depth);
        out << s;
    }
    return out.join(u' ');
}

} // namespace

TEST(SqlTokens, EveryKindWithDepthPerEngine)
{
    struct Case {
        TDbEngine engine;
        const char *sql;
        const char *tokens;
    };
    const std::vector<Case> cases = {
        {TDbEngine::PostgreSQL, "select \"a:b\", :x::int -- :c\n from t",
         "W(select) Q(\"a:b\") .(,) P(:x) .(::) W(int) C(-- :c) W(from) W(t)"},
        {TDbEngine::PostgreSQL, "f($$ :in $$, $t$ a $t$, E'\\':x', (:y))",
         "W(f) .(() L($$ :in $$)^1 .(,)^1 L($t$ a $t$)^1 .(,)^1 L(E'\\':x')^1 .(,)^1 .(()^1 P(:y)^2 .())^1 .())"},
        // SQLite has no backslash escapes: the literal ends at the second quote
        {TDbEngine::SQLite, "select E'\\':x'", "W(select) W(E) L('\\') P(:x) L(')"},
        {TDbEngine::PostgreSQL, "/* a /* b */ :c */ :d", "C(/* a /* b */ :c */) P(:d)"},
        {TDbEngine::SQLite, "/* a /* b */ :c */ :d", "C(/* a /* b */) P(:c) .(*) .(/) P(:d)"},
        {TDbEngine::SQLite, "[a:b] &s 1.5e3 := $1 a$b", "Q([a:b]) S(&s) N(1.5e3) .(:=) .($) N(1) W(a$b)"},
        // brackets are array subscripts on PostgreSQL
        {TDbEngine::PostgreSQL, "a[1:n] $1", "W(a) .([) N(1) P(:n) .(]) .($) N(1)"},
        {TDbEngine::PostgreSQL, "'it''s' 'open", "L('it''s') L('open)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Described(QString::fromUtf8(c.sql), c.engine), QString::fromUtf8(c.tokens)) << c.sql;
    // An unclosed comment still becomes a token running to the end of the text, and only that
    // token carries the Unclosed mark.
    const auto open = TokenizeSql(QStringLiteral("x /* open"), TDbEngine::SQLite);
    ASSERT_EQ(open.size(), 2u);
    EXPECT_TRUE(open[1].Unclosed);
    EXPECT_FALSE(open[0].Unclosed);
}
