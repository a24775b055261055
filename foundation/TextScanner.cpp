/*
 * Moves a cursor through a text for hand-written parsers: it passes blanks and comments, matches
 * words, reads integers and cuts out the text between markers. Before a method reads a character
 * it asks EndFor how far the text is known to go on, and CheckAhead extends that bound or fixes
 * the final end at the first NUL. Matching ignores case and may skip blanks first, while marker
 * searches are exact and look inside comments too. The escape pair at namespace level lets a value
 * hold the end marker of its own field.
 */
#include "foundation/TextScanner.h"

#include "platform/core/Notifier.h"
#include "platform/core/Strings.h"

#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <climits>

namespace kv {

namespace {
// Tab, line feed, carriage return and space only; a no-break space, for one, stops the skipping.
bool IsWhite(QChar c)
{
    const char16_t u = c.unicode();
    return u == 9 || u == 10 || u == 13 || u == 32;
}

bool IsWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_';
}

} // namespace

namespace {
// Gives a null or empty text a real address, so Begin and Pos can be compared and read without a
// null test.
const QChar EmptyText[1] = {QChar(0)};
} // namespace

// The whole text is walked here for its NUL, so the checked end equals the last end and CheckAhead
// is never needed.
void TTextScanner::Init(const QChar *text)
{
    const QChar *empty = EmptyText;
    const QChar *end = text ? text : empty;
    while (!end->isNull())
        ++end;
    Init(text ? text : empty, end, end);
}

void TTextScanner::Init(const QString &text)
{
    // the text ends at its first NUL, as a C string's would; nothing of it is checked yet, and nothing is read
    // past its size (a text made from raw data need not end in a NUL)
    const QChar *begin = text.isEmpty() ? EmptyText : text.constData();
    Init(begin, begin, begin + text.size());
}

// Each Init also puts the four public switches back to their defaults, so a caller sets
// SqlComments or Raw after it, not before.
void TTextScanner::Init(const QChar *text, const QChar *checked, const QChar *last)
{
    Begin = Pos = text;
    m_end = checked;
    m_last = last;
    SkipComments = true;
    SqlComments = false;
    Raw = false;
    ReportUnclosed = true;
}

const QChar *TTextScanner::CheckAhead(const QChar *at, qsizetype n) const
{
    // a piece of a few pages at least: the check's call costs nothing beside the characters it goes over, and
    // those are read next
    constexpr qsizetype piece = 4096;
    // At least what the caller lacks, at most what is left: with 10 checked characters ahead and n
    // = 5000, 4990 more are gone over; with n = 1 it is a full piece.
    const qsizetype count = std::min<qsizetype>(m_last - m_end, std::max<qsizetype>(piece, n - (m_end - at)));
    const qsizetype nul = QStringView(m_end, count).indexOf(QChar(0));
    // From here m_end equals m_last, which tells EndFor that the end is final. Both are mutable
    // because looking ahead changes no visible state.
    if (nul >= 0)
        m_last = m_end + nul;
    m_end = nul >= 0 ? m_last : m_end + count;
    return m_end;
}

// An empty literal matches anywhere, the end included.
bool TTextScanner::StartsWithIC(const QChar *at, const QString &literal) const
{
    if (EndFor(at, literal.size()) - at < literal.size())
        return false;
    for (int i = 0; i < literal.size(); ++i)
        if (at[i].toUpper() != literal[i].toUpper())
            return false;
    return true;
}

const QChar *TTextScanner::FindExact(const QChar *from, const QString &marker) const
{
    // the marker's first character at memory-scan speed, then the rest compared: the library's search
    // builds a table on every call over a long text, which costs more than the few characters a marker
    // usually lies ahead
    const qsizetype m = marker.size();
    if (m == 0)
        return from;
    const QChar first = marker.front();
    const QStringView tail = QStringView(marker).mid(1);
    for (const QChar *at = from;;) {
        // searched as far as the text is known to go on, a piece at a time
        const QChar *end = EndFor(at, std::max<qsizetype>(m, 4096));
        if (end - at < m)
            return nullptr;
        // Only starts with room for the whole marker are tried, so the comparison of the tail
        // stays inside the checked text.
        const qsizetype i = QStringView(at, end - at - (m - 1)).indexOf(first);
        if (i < 0) {
            if (end == m_last)
                return nullptr;
            // Resumes at the first start not yet tried, so a marker lying across two pieces is
            // found: with 3 characters and 4096 checked, starts 0 to 4093 were tried and the
            // search goes on at 4094.
            at = end - (m - 1);
            continue;
        }
        at += i;
        if (QStringView(at + 1, m - 1) == tail)
            return at;
        ++at;
    }
}

void TTextScanner::SkipSpaces()
{
    while (Pos < EndFor(Pos, 1) && IsWhite(*Pos))
        ++Pos;
}

// Leading spaces are skipped even when no comment follows and the result is false. An unclosed
// comment still counts as skipped, which leaves the cursor at the end of the text.
bool TTextScanner::SkipComment(const QString &open, const QString &close, bool report)
{
    SkipSpaces();
    if (open.isEmpty() || !StartsWithIC(Pos, open))
        return false;
    Pos += open.size();
    if (const QChar *at = FindExact(Pos, close)) {
        Pos = at + close.size();
    } else {
        if (report)
            Expected(close);
        Pos = m_last; // the search went to the end
    }
    return true;
}

void TTextScanner::SkipBlanks()
{
    if (Raw)
        return;
    if (SkipComments) {
        const QString lineOpen = SqlComments ? QStringLiteral("--") : QStringLiteral("//");
        // Comments may follow one another in either form, so both are tried again after each hit.
        // A line comment without its line feed is simply the last line, hence never reported.
        for (;;) {
            if (SkipComment(QStringLiteral("/*"), QStringLiteral("*/"), ReportUnclosed))
                continue;
            if (SkipComment(lineOpen, QStringLiteral("\n"), false))
                continue;
            break;
        }
    }
    SkipSpaces();
}

// On failure value is untouched and the cursor stands after the blanks, before any sign. "-12x"
// gives -12 and leaves the cursor on "x".
bool TTextScanner::ReadInteger(int &value)
{
    SkipBlanks();
    if (Pos >= EndFor(Pos, 1) || IsWhite(*Pos))
        return false;
    const QChar *p = Pos;
    bool negative = false;
    if (*p == u'-' || *p == u'+') {
        negative = *p == u'-';
        ++p;
    }
    long long acc = 0;
    int digits = 0;
    while (p < EndFor(p, 1) && p->unicode() >= '0' && p->unicode() <= '9') {
        // Further digits are passed over but no longer added, which keeps acc from overflowing; by
        // then it is far beyond int, so the clamp below decides. "99999999999" gives 2147483647.
        if (acc <= LLONG_MAX / 100)
            acc = acc * 10 + (p->unicode() - '0');
        ++digits;
        ++p;
    }
    if (digits == 0)
        return false;
    long long signedValue = negative ? -acc : acc;
    if (signedValue > INT_MAX)
        signedValue = INT_MAX;
    if (signedValue < INT_MIN)
        signedValue = INT_MIN;
    value = int(signedValue);
    Pos = p;
    return true;
}

bool TTextScanner::MatchText(const QString &literal)
{
    if (!StartsWithIC(Pos, literal))
        return false;
    Pos += literal.size();
    return true;
}

bool TTextScanner::IsText(const QString &literal)
{
    SkipBlanks();
    return MatchText(literal);
}

// The first item that matches wins, not the longest: with "in,int" the text "int" matches "in" and
// leaves "t", so longer items must stand first.
bool TTextScanner::IsOneOf(const QString &commaList)
{
    SkipBlanks();
    QString list = commaList;
    list.remove(u' ');
    for (const QString &item : TStrings::FromCommaText(list))
        if (MatchText(item))
            return true;
    return false;
}

// Unlike IsText, the word must not run on into a Latin letter, digit or underscore: "end" matches
// in "END;" but not in "ending".
bool TTextScanner::IsKeyword(const QString &word)
{
    SkipBlanks();
    if (!StartsWithIC(Pos, word))
        return false;
    const QChar *after = Pos + word.size();
    if (after < EndFor(after, 1) && IsWordChar(*after))
        return false;
    Pos = after;
    return true;
}

bool TTextScanner::SkipTo(const QString &marker)
{
    const QChar *at = FindExact(Pos, marker);
    if (!at)
        return false;
    Pos = at + marker.size();
    return true;
}

QString TTextScanner::TextBetween(const QString &open, const QString &close)
{
    const QStringView v = ViewBetween(open, close);
    return v.isNull() ? QString() : v.toString();
}

// When only the closing marker is missing, the cursor stays just after the opening one. An empty
// field gives an empty view that is not null, so callers can tell it from a missing one.
QStringView TTextScanner::ViewBetween(const QString &open, const QString &close)
{
    if (!SkipTo(open))
        return QStringView();
    const QChar *start = Pos;
    const QChar *at = FindExact(Pos, close);
    if (!at)
        return QStringView();
    Pos = at + close.size();
    return QStringView(start, at - start);
}

QString TTextScanner::ValueBetween(const QString &open, const QString &close)
{
    return UnescapeMarkedText(TextBetween(open, close));
}

QString EscapeMarkedText(const QString &text, QStringView endMarker)
{
    // every end marker is "]" and a word: the escape after the "]" breaks it
    Q_ASSERT(endMarker.size() > 1 && endMarker.front() == u']');
    const QStringView v(text);
    const QStringView word = endMarker.mid(1);
    const auto endsField = [&](qsizetype at) { return v.mid(at + 1).startsWith(word); };
    // the common text holds neither: handed back shared, not copied
    qsizetype first = v.indexOf(QChar(MarkedTextEscape));
    // Looks for the earliest character that needs work, a field-ending "]" or an escape; a "]"
    // beyond the first escape need not be tested.
    for (qsizetype at = v.indexOf(u']'); at >= 0 && (first < 0 || at < first); at = v.indexOf(u']', at + 1))
        if (endsField(at)) {
            first = at;
            break;
        }
    if (first < 0)
        return text;
    QString out;
    out.reserve(text.size() + 16);
    out += v.left(first);
    // For the marker "]XML" the value "a]XML" comes out as "a]", the escape, then "XML", while
    // "a]b" stays as it is.
    for (qsizetype i = first; i < v.size(); ++i) {
        const QChar c = v[i];
        if (c == QChar(MarkedTextEscape))
            out += c;
        out += c;
        if (c == u']' && endsField(i))
            out += QChar(MarkedTextEscape);
    }
    return out;
}

QString UnescapeMarkedText(const QString &text)
{
    const qsizetype first = text.indexOf(QChar(MarkedTextEscape));
    if (first < 0)
        return text;
    QString out;
    out.reserve(text.size());
    out += QStringView(text).left(first);
    for (qsizetype i = first; i < text.size(); ++i) {
        // the escape stands for the character after it; one left alone at the end is kept
        if (text[i] == QChar(MarkedTextEscape) && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}

void TTextScanner::Advance(int count)
{
    if (count <= 0)
        return;
    const QChar *end = EndFor(Pos, count);
    Pos = (end - Pos < count) ? end : Pos + count;
}

// Counts from Begin, so it also moves back; an offset outside the text is brought to its nearer
// end.
void TTextScanner::SetPos(int offset)
{
    if (offset < 0)
        offset = 0;
    const QChar *end = EndFor(Begin, offset);
    Pos = (end - Begin < offset) ? end : Begin + offset;
}

// The match functions skip blanks themselves, so text inside comments is not found while
// SkipComments is on and Raw is off. On success the cursor stands after the match.
bool TTextScanner::FindBy(bool (TTextScanner::*match)(const QString &), const QString &s)
{
    const QChar *start = Pos;
    for (;;) {
        if ((this->*match)(s))
            return true;
        if (Pos >= EndFor(Pos, 1))
            break;
        ++Pos;
    }
    Pos = start;
    return false;
}

bool TTextScanner::FindText(const QString &literal) { return FindBy(&TTextScanner::IsText, literal); }

bool TTextScanner::FindKeyword(const QString &word) { return FindBy(&TTextScanner::IsKeyword, word); }

// Only tells the user; the cursor stays and parsing goes on. A lone quote is shown without quotes
// around it.
void TTextScanner::Expected(const QString &text)
{
    const QString message = text == QStringLiteral("'")
                                ? QStringLiteral("Ожидается %1").arg(text)
                                : QStringLiteral("Ожидается '%1'").arg(text);
    Notify(NotifyKind::Error, message);
}

// Takes one Latin letter or one from U+0410 to U+044F, which leaves out the Cyrillic Ё and ё.
// Otherwise even the skipped blanks are given back.
bool TTextScanner::IsLetter()
{
    const QChar *start = Pos;
    SkipBlanks();
    if (Pos < EndFor(Pos, 1)) {
        const char16_t u = Pos->unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= 0x0410 && u <= 0x044F)) {
            ++Pos;
            return true;
        }
    }
    Pos = start;
    return false;
}

} // namespace kv
