// Owning query and package wrappers and the SQL text helpers.
#include "foundation/OracleQuery.h"
#include "test_db_env.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Checks how SQL text is scanned and rewritten, and which session the owning query and package
// wrappers hold, without logging on to a database. Described turns a variable list into
// "name/number" strings, where 0 marks a colon variable and 1 an ampersand one, so that names,
// order and duplicates are compared at once. The ORDER BY tests share one scanner between
// successive calls: FindOrderBy places the cursor and each read moves it on, so the order of those
// checks matters.
QStringList Described(const TStringList &list)
{
    QStringList out;
    for (int i = 0; i < list.Count(); ++i)
        out << QStringLiteral("%1/%2").arg(list.Get(i)).arg(list.ObjectInt(i));
    return out;
}

} // namespace

TEST(GetSQLVariables, FindsBindAndSubstitutionVariablesOnly)
{
    struct Case {
        const char *sql;
        QStringList expected;
    };
    // A repeated name is listed once, but :A and :a count as two. The assignment sign, the
    // numbered :1 and the :: cast give no entry, nor does anything inside quotes, comments or $$
    // text. A doubled quote does not end a string, and an unclosed string swallows the rest of the
    // text.
    const std::vector<Case> cases = {
        {"select * from t where a = :a and b = :a and c = &b and d = ':x' -- :y\n and e = 1",
         {"a/0", "b/1"}},
        {"select 'it''s' from t where x = :v1", {"v1/0"}},
        {"select 'ends with quote''' , :after from t", {"after/0"}},
        {"begin :x := 1; end; select :1, :A, :a from t /* :hidden */", {"x/0", "A/0", "a/0"}},
        {"select id::int, :p::text from t where s = $$ $$", {"p/0"}},
        // ": spaced" is no parameter to the driver, so none here either
        {"select 1 from t where a = : spaced", {}},
        {"select 'unclosed :z", {}},
    };
    // Both engines must give the same list, even for the cast and the $$ quoting that belong to
    // PostgreSQL.
    for (TDbEngine engine : {TDbEngine::SQLite, TDbEngine::PostgreSQL})
        for (const Case &c : cases) {
            const auto list = GetSQLVariables(QString::fromUtf8(c.sql), engine, false);
            EXPECT_EQ(Described(*list), c.expected) << c.sql;
        }
}

TEST(GetSQLVariables, ReportsAnUnclosedCommentOnlyWhenAsked)
{
    kvtest::Answering notes;
    GetSQLVariables(QStringLiteral("select :a /* open"), TDbEngine::SQLite, false);
    EXPECT_TRUE(notes.Messages.isEmpty());
    const auto list = GetSQLVariables(QStringLiteral("select :a /* open"), TDbEngine::SQLite, true);
    EXPECT_EQ(notes.Messages, QStringList{QStringLiteral("Ожидается '*/'")});
    // The unclosed comment is reported, yet the variables found before it are still returned.
    EXPECT_EQ(Described(*list), QStringList{QStringLiteral("a/0")});
}

TEST(OrderBy, FindsTheLastOrderByAndReadsItsItems)
{
    const QString sql = QStringLiteral("select * from (select a from t order by a) x\norder by "
                                       "decode(x.k, 'a(b)', (1), 2) nulls first, t.name desc, 3, nvl(b,0) , c /*c*/");
    TTextScanner s(sql);
    s.SqlComments = true;
    ASSERT_TRUE(FindOrderBy(s));
    // The 9 is the line break plus the eight characters of "order by", so the cursor stands right
    // behind the outer clause and not the one in the subselect.
    EXPECT_EQ(s.Offset(), sql.indexOf(QLatin1String("\norder by")) + 9);
    // A call is read as one item up to its matching bracket. The commas inside it, the nested (1)
    // and the brackets in the quoted 'a(b)' do not end it early.
    EXPECT_EQ(ReadOrderByItem(s), QStringLiteral("decode(x.k, 'a(b)', (1), 2)"));
    EXPECT_TRUE(s.IsKeyword(QStringLiteral("nulls")));
    EXPECT_TRUE(s.IsKeyword(QStringLiteral("first")));
    EXPECT_TRUE(s.IsText(QStringLiteral(",")));
    // A plain name stops at the dot, so the caller reads a qualified column in three steps: t, the
    // dot, then name.
    EXPECT_EQ(ReadOrderByItem(s), QStringLiteral("t"));
    EXPECT_TRUE(s.IsText(QStringLiteral(".")));
    EXPECT_EQ(ReadOrderByItem(s), QStringLiteral("name"));
    EXPECT_TRUE(s.IsKeyword(QStringLiteral("desc")));
    EXPECT_TRUE(s.IsText(QStringLiteral(",")));
    const int before = s.Offset();
    EXPECT_EQ(ReadOrderByItem(s), QString()); // a column number: the caller reads it
    // An empty answer must leave the cursor where it was, otherwise ReadInteger below would miss
    // the 3.
    EXPECT_EQ(s.Offset(), before);
    int n = 0;
    EXPECT_TRUE(s.ReadInteger(n));
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(s.IsText(QStringLiteral(",")));
    EXPECT_EQ(ReadOrderByItem(s), QStringLiteral("nvl(b,0)"));
    EXPECT_TRUE(s.IsText(QStringLiteral(",")));
    EXPECT_EQ(ReadOrderByItem(s), QStringLiteral("c"));
}

TEST(OrderBy, WithoutOrderByTheCursorStays)
{
    const QString sql = QStringLiteral("select a from t where b = 'order' and ordered = 1");
    TTextScanner s(sql);
    s.SqlComments = true;
    // Starting at 7 instead of 0 tells a cursor that stayed from one that was reset to the
    // beginning. The text has "order" only inside quotes and as the start of "ordered".
    s.Advance(7);
    EXPECT_FALSE(FindOrderBy(s));
    EXPECT_EQ(s.Offset(), 7);
}

TEST(OrderBy, ReadIdentifierRefusesDigitsAndEmptyRuns)
{
    const QString sql = QStringLiteral("  /*c*/ abc_1 2x (");
    TTextScanner s(sql);
    EXPECT_EQ(ReadIdentifier(s), QStringLiteral("abc_1"));
    const int at = s.Offset();
    // After abc_1 comes 2x, which starts with a digit: the result is empty and nothing is
    // consumed, so the caller can try another kind of token.
    EXPECT_EQ(ReadIdentifier(s), QString());
    EXPECT_EQ(s.Offset(), at);
}

TEST(GetSQLWithValues, PutsValuesBehindEachVariable)
{
    TDbQuery q;
    q.SetSQL(QStringLiteral("select * from t where id = :id \nand d = :d\nand s = :s, :u) and n=:n|| :end"));
    q.DeclareVariable(QStringLiteral("id"), otInteger);
    q.SetVariable(QStringLiteral("id"), 42);
    q.DeclareVariable(QStringLiteral("d"), otDate);
    q.SetVariable(QStringLiteral("d"), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    q.DeclareVariable(QStringLiteral("s"), otString);
    q.SetVariable(QStringLiteral("s"), QStringLiteral("ab"));
    q.DeclareVariable(QStringLiteral("n"), otFloat);
    q.DeclareVariable(QStringLiteral("end"), otInteger);
    q.SetVariable(QStringLiteral("end"), 7);
    // The value follows the variable's name, which is kept in a comment. Dates become a to_date
    // call and strings are quoted; n is declared but has no value and gives null, while u was
    // never declared and gives v_name.
    EXPECT_EQ(GetSQLWithValues(q),
              QStringLiteral("select * from t where id = /*:id*/ 42 \nand d = /*:d*/ "
                             "to_date('05.03.2024 14:07:09','DD.MM.YYYY HH24:MI:SS')\nand s = /*:s*/ 'ab', "
                             "/*:u*/ v_name) and n=/*:n*/ null|| :end"));
}

TEST(OracleWrappers, TakeTheGivenSessionOnly)
{
    TDbSession current, given;
    {
        TOQuery q(QStringLiteral("select 1"), nullptr);
        EXPECT_EQ(q.GetSession(), nullptr); // none given: none, never another tab's
        EXPECT_EQ(q.GetQuery()->Cursor(), crSQLWait);
        EXPECT_EQ(q.GetQuery()->SQL(), QStringLiteral("select 1"));
        EXPECT_THROW(q.GetQuery()->Execute(), Exception);
    }
    {
        TOQuery q(QStringLiteral("select 1"), &current);
        EXPECT_EQ(q.GetSession(), &current);
        q.SetSession(nullptr);
        // Setting a null session is ignored and the wrapper keeps the one it has; only a real
        // session replaces it.
        EXPECT_EQ(q.GetSession(), &current);
        q.SetSession(&given);
        EXPECT_EQ(q.GetSession(), &given);
        q.DeclareAndSet(QStringLiteral("X"), otInteger, 5);
        // The variable was declared as X and is found as x, so names are matched without regard to
        // case.
        EXPECT_EQ(q.GetQuery()->GetVariable(QStringLiteral("x")).toLongLong(), 5);
        TMOraclePackage p(QStringLiteral("kv.pkg_utl"), &current);
        EXPECT_EQ(p.Package->Session(), &current);
        EXPECT_EQ(p.Package->PackageName(), QStringLiteral("kv.pkg_utl"));
        EXPECT_EQ(p.Package->Cursor(), crSQLWait);
        TMOraclePackage none(QStringLiteral("kv.pkg_utl"), nullptr);
        EXPECT_EQ(none.Package->Session(), nullptr);
    }
}
