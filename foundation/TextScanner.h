#pragma once
// The one cursor under every hand-written parser: task texts, tagged texts, exchange files, SQL scans.
// It points into a NUL-terminated text the caller keeps alive; copying a scanner copies its position.
// A QString's text ends at its first NUL, looked for a piece at a time just ahead of the cursor, so that a long
// text is gone over once, while it is in the cache, and not once more beforehand.
#include <QChar>
#include <QString>

namespace kv {

class TTextScanner {
public:
    const QChar *Begin = nullptr;
    const QChar *Pos = nullptr;
    bool SkipComments = true;   // blank skipping also skips comments
    bool SqlComments = false;   // line comments start with "--" instead of "//"
    bool Raw = false;           // blank skipping does nothing at all
    bool ReportUnclosed = true; // an unclosed block comment is reported

    TTextScanner() = default;
    explicit TTextScanner(const QChar *text) { Init(text); }
    explicit TTextScanner(const QString &text) { Init(text); }
    TTextScanner(QString &&) = delete; // the text must outlive the scanner

    void Init(const QChar *text);
    void Init(const QString &text);
    void Init(QString &&) = delete;

    void SkipSpaces();
    bool SkipComment(const QString &open, const QString &close, bool report);
    void SkipBlanks();
    bool ReadInteger(int &value);
    bool MatchText(const QString &literal);
    bool IsText(const QString &literal);
    bool IsOneOf(const QString &commaList);
    bool IsKeyword(const QString &word);
    bool SkipTo(const QString &marker);
    QString TextBetween(const QString &open, const QString &close);
    // TextBetween of a value written by EscapeMarkedText, the escape undone; null when a marker is missing.
    QString ValueBetween(const QString &open, const QString &close);
    // TextBetween without a copy: the view into the text; a null view when a marker is missing.
    QStringView ViewBetween(const QString &open, const QString &close);
    void Advance(int count);
    void SetPos(int offset);
    bool FindText(const QString &literal);
    bool FindKeyword(const QString &word);
    void Expected(const QString &text);
    bool IsLetter();

    // Where the cursor stands, counted from Begin; true on the terminating NUL.
    int Offset() const { return int(Pos - Begin); }
    bool AtEnd() const { return Pos == nullptr || Pos == m_last || Pos->isNull(); }

private:
    // [Begin, m_end) holds no NUL; the text ends at m_last at the latest (its size, or its NUL once found)
    mutable const QChar *m_end = nullptr;
    mutable const QChar *m_last = nullptr;
    void Init(const QChar *text, const QChar *checked, const QChar *last);
    // The end as a look at n characters from at (at most m_end) needs it: the NUL looked for that far ahead
    const QChar *EndFor(const QChar *at, qsizetype n) const
    {
        return m_end - at >= n || m_end == m_last ? m_end : CheckAhead(at, n);
    }
    const QChar *CheckAhead(const QChar *at, qsizetype n) const;
    bool StartsWithIC(const QChar *at, const QString &literal) const;
    const QChar *FindExact(const QChar *from, const QString &marker) const;
    // Walks forward until match succeeds at the cursor; puts the cursor back when it never does.
    bool FindBy(bool (TTextScanner::*match)(const QString &), const QString &s);
};

// Texts written between markers ("XML[" ... "]XML", "LIST_NAME[" ... "]NAME_LIST"): a value never holds the end
// marker of its own field when the data-link escape U+0010 follows that marker's "]", and the escape itself is
// doubled; the reader drops each escape and keeps the character after it. Nothing else is touched, so a text
// without its field's end marker (or the escape, which nobody types) is written as it was before the escape,
// and what a version escaping every "]" before a letter wrote reads the same.
constexpr char16_t MarkedTextEscape = 0x10;
QString EscapeMarkedText(const QString &text, QStringView endMarker);
QString UnescapeMarkedText(const QString &text);

} // namespace kv
