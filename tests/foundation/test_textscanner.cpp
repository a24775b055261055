#include "foundation/TextScanner.h"
#include "NotifyCapture.h"

#include <gtest/gtest.h>
#include <functional>

using namespace kv;

namespace {
struct ScanCase {
    const char *name;
    QString text;
    std::function<bool(TTextScanner &)> op;
    bool result;
    int posAfter; // offset of Pos after the operation
};
} // namespace

TEST(TextScanner, OperationsMoveAndAnswerAsExpected)
{
    const std::vector<ScanCase> cases = {
        {"keyword fails on longer word", "orders", [](TTextScanner &s) { return s.IsKeyword("order"); }, false, 0},
        {"keyword fails before underscore", "order_1", [](TTextScanner &s) { return s.IsKeyword("order"); }, false, 0},
        {"keyword before bracket, any case", "ORDER(", [](TTextScanner &s) { return s.IsKeyword("order"); }, true, 5},
        {"keyword at the end", "  order", [](TTextScanner &s) { return s.IsKeyword("order"); }, true, 7},
        {"find keyword ignores preceding char", "nearby x", [](TTextScanner &s) { return s.FindKeyword("by"); }, true, 6},
        {"find text skips comments", "/* x */ a x", [](TTextScanner &s) { return s.FindText("x"); }, true, 11},
        {"find text inside quotes", "'x'", [](TTextScanner &s) { return s.FindText("x"); }, true, 2},
        {"find text fails and returns", "abc", [](TTextScanner &s) { s.Advance(1); return s.FindText("z"); }, false, 1},
        {"one of: first item wins <=", "<= 5", [](TTextScanner &s) { return s.IsOneOf("<= , <"); }, true, 2},
        {"one of: second item", "<5", [](TTextScanner &s) { return s.IsOneOf("<= , <"); }, true, 1},
        {"one of: reversed order", "<= 5", [](TTextScanner &s) { return s.IsOneOf("<, <="); }, true, 1},
        {"one of: none", "> 5", [](TTextScanner &s) { return s.IsOneOf("<=,<"); }, false, 0},
        {"match text needs whole literal", "ab", [](TTextScanner &s) { return s.MatchText("abc"); }, false, 0},
        {"match text ignores case", "AbC", [](TTextScanner &s) { return s.MatchText("aBc"); }, true, 3},
        {"is text skips blanks and comments", " -- c\n /*x*/ a", [](TTextScanner &s) { s.SqlComments = true; return s.IsText("a"); }, true, 14},
        {"// is a line comment by default", "// c\na", [](TTextScanner &s) { return s.IsText("a"); }, true, 6},
        {"-- is no comment by default", "-- c\na", [](TTextScanner &s) { return s.IsText("a"); }, false, 0},
        {"raw: space is not skipped", " a", [](TTextScanner &s) { s.Raw = true; return s.IsText("a"); }, false, 0},
        {"raw: integer fails on space", " 12", [](TTextScanner &s) { s.Raw = true; int v = 0; return s.ReadInteger(v); }, false, 0},
        {"integer stops before x", "-7x", [](TTextScanner &s) { int v = 0; return s.ReadInteger(v) && v == -7; }, true, 2},
        {"integer needs a digit", "-x", [](TTextScanner &s) { int v = 0; return s.ReadInteger(v); }, false, 0},
        {"integer clamps high", "99999999999", [](TTextScanner &s) { int v = 0; return s.ReadInteger(v) && v == INT_MAX; }, true, 11},
        {"integer clamps low", "-99999999999", [](TTextScanner &s) { int v = 0; return s.ReadInteger(v) && v == INT_MIN; }, true, 12},
        {"between found", "a[b]c", [](TTextScanner &s) { return s.TextBetween("[", "]") == "b"; }, true, 4},
        {"between unclosed", "a[b", [](TTextScanner &s) { return s.TextBetween("[", "]").isEmpty(); }, true, 2},
        {"between no opening", "abc", [](TTextScanner &s) { return s.TextBetween("[", "]").isEmpty(); }, true, 0},
        {"skip to is exact", "aBc", [](TTextScanner &s) { return s.SkipTo("b"); }, false, 0},
        {"set pos beyond end", "abc", [](TTextScanner &s) { s.SetPos(99); return s.AtEnd(); }, true, 3},
        {"advance stops at end", "abc", [](TTextScanner &s) { s.Advance(10); return s.AtEnd(); }, true, 3},
        {"letter: я", QString::fromUtf8(" я"), [](TTextScanner &s) { return s.IsLetter(); }, true, 2},
        {"letter: Ё is not", QString::fromUtf8(" Ё"), [](TTextScanner &s) { return s.IsLetter(); }, false, 0},
        {"letter: digit is not", "1", [](TTextScanner &s) { return s.IsLetter(); }, false, 0},
        {"sql comment at end without line feed", "a --x", [](TTextScanner &s) { s.SqlComments = true; s.Advance(1); s.SkipBlanks(); return s.AtEnd(); }, true, 5},
        {"comments off", "/*x*/a", [](TTextScanner &s) { s.SkipComments = false; return s.IsText("a"); }, false, 0},
        {"comment run", "/*a*/ //b\n /*c*/\t x", [](TTextScanner &s) { return s.IsText("x"); }, true, 19},
    };
    for (const ScanCase &c : cases) {
        NotifyCapture capture;
        TTextScanner s(c.text);
        EXPECT_EQ(c.op(s), c.result) << c.name;
        EXPECT_EQ(s.Offset(), c.posAfter) << c.name;
        EXPECT_TRUE(capture.messages.isEmpty()) << c.name;
    }
}

TEST(TextScanner, UnclosedBlockCommentIsReportedOnceAndEndsTheText)
{
    const QString text = QStringLiteral("a /* never closed x");
    {
        NotifyCapture capture;
        TTextScanner s(text);
        s.Advance(1);
        EXPECT_FALSE(s.IsText("x"));
        EXPECT_TRUE(s.AtEnd());
        EXPECT_FALSE(s.FindText("x"));
        EXPECT_EQ(capture.messages, QStringList{QStringLiteral("Ожидается '*/'")});
    }
    {
        NotifyCapture capture;
        TTextScanner s(text);
        s.ReportUnclosed = false;
        s.Advance(1);
        s.SkipBlanks();
        EXPECT_TRUE(s.AtEnd());
        EXPECT_TRUE(capture.messages.isEmpty());
    }
}

TEST(TextScanner, ExpectedQuotesAllButAQuote)
{
    NotifyCapture capture;
    const QString text;
    TTextScanner s(text);
    s.Expected(QStringLiteral(")"));
    s.Expected(QStringLiteral("'"));
    EXPECT_EQ(capture.messages, (QStringList{QStringLiteral("Ожидается ')'"), QStringLiteral("Ожидается '")}));
}

TEST(TextScanner, CopyKeepsItsOwnPosition)
{
    const QString text = QStringLiteral("one two");
    TTextScanner a(text);
    EXPECT_TRUE(a.IsKeyword("one"));
    TTextScanner b = a;
    EXPECT_TRUE(b.IsKeyword("two"));
    EXPECT_EQ(a.Offset(), 3);
    EXPECT_TRUE(b.AtEnd());
}
