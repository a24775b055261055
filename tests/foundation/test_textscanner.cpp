/*
 * Checks a text cursor by what each operation answers, where it leaves the position and which
 * messages it sends. A table of short texts pins the basic rules, and small tests cover unclosed
 * comments, messages and copies. The later tests share one long text and one list of operations:
 * each operation runs on two forms of the same text, and answer, messages, offset and end state
 * must agree. Two checks place the text against unreadable memory, so a read too far kills the
 * process; they therefore run in child processes that report through their exit code.
 */
#include "foundation/TextScanner.h"
#include "NotifyCapture.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <ostream>
#include <sys/mman.h>
#include <unistd.h>

using namespace kv;

namespace {
// The operation sets flags such as Raw or SqlComments itself, so each case starts from a new
// scanner's defaults.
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
    // A failed test or search puts the cursor back, even over blanks it had skipped: FindText("z")
    // started at 1 ends at 1. TextBetween differs: in "a[b" it finds the opening mark, misses the
    // closing one, answers empty and stays at 2. IsOneOf takes the first item that fits, not the
    // longest, so "<=" must stand before "<" in its list. An integer too large is clamped, but all
    // its digits are consumed: 99999999999 gives INT_MAX and offset 11. Quotes do not hide text
    // from FindText, comments do.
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
        // A capture of its own for each case shows that ordinary failures, an unclosed "[" among
        // them, send no message.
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
        // The cursor now stands on the blank before the comment. IsText skips blanks and comments
        // first, meets the missing end, reports it and moves to the end of the text, so the x
        // inside the comment is not found.
        s.Advance(1);
        EXPECT_FALSE(s.IsText("x"));
        EXPECT_TRUE(s.AtEnd());
        // This search starts at the end and does not meet the comment again, so the message list
        // below still holds one entry.
        EXPECT_FALSE(s.FindText("x"));
        EXPECT_EQ(capture.messages, QStringList{QStringLiteral("Ожидается '*/'")});
    }
    {
        NotifyCapture capture;
        TTextScanner s(text);
        // The flag silences the message only; the cursor still goes to the end.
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
    // A quote is shown bare, since wrapping it would give three quotes in a row.
    s.Expected(QStringLiteral("'"));
    EXPECT_EQ(capture.messages, (QStringList{QStringLiteral("Ожидается ')'"), QStringLiteral("Ожидается '")}));
}

TEST(TextScanner, CopyKeepsItsOwnPosition)
{
    const QString text = QStringLiteral("one two");
    TTextScanner a(text);
    EXPECT_TRUE(a.IsKeyword("one"));
    // The copy starts at 3, where a stands, and moves on to the end alone.
    TTextScanner b = a;
    EXPECT_TRUE(b.IsKeyword("two"));
    EXPECT_EQ(a.Offset(), 3);
    EXPECT_TRUE(b.AtEnd());
}

namespace {
// What an operation answered and where it left the cursor, for two texts to be compared by.
struct ScanResult {
    QString answer;
    int offset;
    bool atEnd;
    bool operator==(const ScanResult &) const = default;
    friend std::ostream &operator<<(std::ostream &out, const ScanResult &r)
    {
        // The answer may hold a value of 5000 characters, so a failure prints only its first 40.
        return out << r.answer.left(40).toStdString() << " @" << r.offset << (r.atEnd ? " end" : "");
    }
};

ScanResult Scan(const QString &text, const std::function<QString(TTextScanner &)> &op)
{
    NotifyCapture capture;
    TTextScanner s(text);
    const QString answer = op(s);
    // Messages are part of the answer, so a report that is missing, doubled or different makes two
    // results unequal.
    return {answer + u'|' + capture.messages.join(u';'), s.Offset(), s.AtEnd()};
}
} // namespace

namespace {
using ScanOps = std::vector<std::pair<const char *, std::function<QString(TTextScanner &)>>>;

// Every operation of the cursor, each near the places where its look ahead breaks the text into pieces.
const ScanOps &EveryOperation()
{
    static const ScanOps ops = {
        {"skip to", [](TTextScanner &s) { return QString::number(s.SkipTo(QStringLiteral("]END"))); }},
        {"between", [](TTextScanner &s) { return s.TextBetween(QStringLiteral("V["), QStringLiteral("]END")); }},
        {"view between", [](TTextScanner &s) { return s.ViewBetween(QStringLiteral("V["), QStringLiteral("]END")).toString(); }},
        {"find text", [](TTextScanner &s) { return QString::number(s.FindText(QStringLiteral("end"))); }},
        {"find keyword", [](TTextScanner &s) { return QString::number(s.FindKeyword(QStringLiteral("last"))); }},
        {"set pos far", [](TTextScanner &s) { s.SetPos(1 << 20); return QString(); }},
        {"set pos", [](TTextScanner &s) { s.SetPos(4100); return s.AtEnd() ? QString() : QString(s.Pos, 1); }},
        {"advance far", [](TTextScanner &s) { s.Advance(1 << 20); return QString(); }},
        {"advance by pieces", [](TTextScanner &s) {
             // 40 steps of 300 make 12000, more than the 9119 characters of ScannedText, so the
             // end is reached by small moves rather than one jump.
             for (int i = 0; i < 40; ++i)
                 s.Advance(300);
             return QString(); }},
        {"unclosed comment", [](TTextScanner &s) { s.SetPos(3); return QString::number(s.IsText(QStringLiteral("x"))); }},
        {"spaces", [](TTextScanner &s) { s.SetPos(4093); s.SkipSpaces(); return QString(); }},
        {"integer", [](TTextScanner &s) { s.SetPos(4093); int v = 0; return QString::number(s.ReadInteger(v)) + QString::number(v); }},
        {"keyword", [](TTextScanner &s) { s.SetPos(4093); return QString::number(s.IsKeyword(QStringLiteral("777"))); }},
        {"letter", [](TTextScanner &s) { s.SetPos(4099); return QString::number(s.IsLetter()); }},
        {"match", [](TTextScanner &s) { s.SetPos(4093); return QString::number(s.MatchText(QStringLiteral("  777  q"))); }},
    };
    return ops;
}

// A comment opened at 3 and closed far on; blanks, a number and a letter over the first piece's end (4096);
// a value between markers that runs over the next; a last word near the end.
const QString &ScannedText()
{
    static const QString text = QStringLiteral("ab /*") + QString(4088, u'.') + QStringLiteral("  777  q*/ V[") +
                                QString(5000, u'v') + QStringLiteral("]END end last");
    return text;
}
} // namespace

// A text ends at its first NUL, wherever that stands against the pieces the cursor looks ahead by: every
// operation answers as it does on the text cut there.
TEST(TextScanner, EveryOperationStopsAtTheFirstNulWherever)
{
    const ScanOps &ops = EveryOperation();
    const QString &text = ScannedText();
    // The places are chosen by the layout of the text: 3 and 4 cut the comment's opening, 4096 to
    // 4098 cut in or just after 777, 4101 stands before the comment's close and 4104 before "V[".
    // 9106 removes "]END" whole, 9108 leaves "]E" of it. The last has no character to replace, so
    // the NUL is appended.
    for (const qsizetype nul : std::initializer_list<qsizetype>{0, 1, 3, 4, 2000, 4095, 4096, 4097, 4098, 4100, 4101, 4104,
                                                                8191, 8192, 9106, 9108, text.size()})
        for (const auto &[name, op] : ops) {
            QString withNul = text;
            if (nul < withNul.size())
                withNul[nul] = QChar(0);
            else
                withNul += QChar(0);
            // The tail holds the very marks and words the operations look for, so one that read
            // past the NUL would find them and answer differently.
            withNul += QStringLiteral(" tail after ]END last end");
            EXPECT_EQ(Scan(withNul, op), Scan(text.left(nul), op)) << name << " NUL at " << nul;
        }
}

namespace {
// Reads the head of a long text whose rest cannot be read at all; exits 0 when it read what it should.
void ReadHeadOnly()
{
    // the text's first 16 pages can be read, the 4 MB after them cannot
    const size_t page = size_t(sysconf(_SC_PAGESIZE)), head = 16 * page, size = head + (4 << 20);
    void *memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    auto *chars = static_cast<QChar *>(memory);
    const QString start = QStringLiteral("[INFO]\nXML[x]XML\n[LIST]\nLIST_ID[7]ID_LIST\n");
    std::copy(start.cbegin(), start.cend(), chars);
    // New anonymous memory is all zeros, which the cursor would take for the end of the text. The
    // fill makes the text truly long, and it must come before the pages are locked.
    std::fill(chars + start.size(), chars + size / sizeof(QChar), QChar(u'z'));
    // From here on a read beyond the head ends the process by a signal, and the exit code 0 is
    // never reached.
    mprotect(static_cast<char *>(memory) + head, size - head, PROT_NONE);
    // fromRawData does not copy; a copy would itself read the locked pages.
    const QString text = QString::fromRawData(chars, qsizetype(size / sizeof(QChar)));
    TTextScanner s(text);
    s.Raw = true;
    // Each search goes on from where the one before it ended, so the marks must be asked for in
    // the order of the text.
    const bool read = s.FindText(QStringLiteral("[INFO]")) &&
                      s.TextBetween(QStringLiteral("XML["), QStringLiteral("]XML")) == u"x" &&
                      s.FindText(QStringLiteral("[LIST]")) &&
                      s.ViewBetween(QStringLiteral("LIST_ID["), QStringLiteral("]ID_LIST")) == u"7";
    // _exit leaves at once, without running destructors or exit handlers.
    _exit(read ? 0 : 1);
}
} // namespace

// Reading the head of a long text goes over the head only: nothing runs over the whole text before reading.
TEST(TextScanner, ReadingTheHeadOfALongTextLeavesTheRestUntouched)
{
    // In this style the child starts the test program anew and runs only this test, instead of
    // going on from a fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ReadHeadOnly(), testing::ExitedWithCode(0), "");
}

namespace {
// Runs every operation on texts made over raw memory whose last character ends a page, the page after it
// unreadable; exits 0 when each answered as on the same text held in a string of its own.
void ReadUpToAPageEnd()
{
    const qsizetype page = qsizetype(sysconf(_SC_PAGESIZE));
    bool same = true;
    for (const qsizetype length : std::initializer_list<qsizetype>{1, 3, 4096, 4097, 4100, 9106, ScannedText().size()}) {
        // Rounds up to whole pages: 4097 characters are 8194 bytes, which take 3 pages of 4096.
        const qsizetype pages = (length * qsizetype(sizeof(QChar)) + page - 1) / page;
        char *memory = static_cast<char *>(
            mmap(nullptr, size_t((pages + 1) * page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(memory + pages * page, size_t(page), PROT_NONE);
        // Counting back from the locked page puts the last character directly before it, so
        // reading even one character more fails.
        auto *chars = reinterpret_cast<QChar *>(memory + pages * page) - length;
        const QString own = ScannedText().left(length);
        std::copy(own.cbegin(), own.cend(), chars);
        // No copy is made and no NUL follows, unlike in own; raw must not be read once the memory
        // is unmapped.
        const QString raw = QString::fromRawData(chars, length);
        for (const auto &[name, op] : EveryOperation())
            same = same && Scan(raw, op) == Scan(own, op);
        munmap(memory, size_t((pages + 1) * page));
    }
    _exit(same ? 0 : 1);
}
} // namespace

// A text made from raw data need not end in a NUL: nothing reads past its last character.
TEST(TextScanner, NothingReadsPastTheLastCharacterOfARawText)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ReadUpToAPageEnd(), testing::ExitedWithCode(0), "");
}
