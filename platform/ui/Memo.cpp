/*
 * Presents the text of a plain-text editor as a list of lines and maps selection, scroll bar, tab
 * and wrapping settings onto Qt's editor. The line list works straight on the editor: a read
 * splits the current text at line feeds, and an edit takes that list, changes it and writes the
 * whole text back through SetLines. Indexes are therefore checked against what the editor holds at
 * that moment, including what the user has typed.
 */
#include "platform/ui/StdCtrls.h"

namespace kv {

// ---- TMemo ----

QStringList TMemoStrings::Lines() const
{
    const QString t = m_edit->toPlainText();
    // An empty editor counts as no lines, where split would give one empty string. So a list of
    // one blank line reads back with Count 0, while "a" plus a line feed reads back as two lines.
    if (t.isEmpty())
        return {};
    return t.split(QLatin1Char('\n'));
}

void TMemoStrings::SetLines(const QStringList &lines)
{
    Changing();
    // This replaces the whole document even when Put changed one line, so Qt drops the undo
    // history and the selection.
    m_edit->setPlainText(lines.join(QLatin1Char('\n')));
    Changed();
}

int TMemoStrings::Count() const { return int(Lines().size()); }

QString TMemoStrings::Get(int index) const
{
    const QStringList l = Lines();
    if (index < 0 || index >= l.size())
        Error(QStringLiteral("List index out of bounds (%1)"), index);
    return l[index];
}

void TMemoStrings::Put(int index, const QString &s)
{
    QStringList l = Lines();
    if (index < 0 || index >= l.size())
        Error(QStringLiteral("List index out of bounds (%1)"), index);
    l[index] = s;
    SetLines(l);
}

void TMemoStrings::Insert(int index, const QString &s)
{
    QStringList l = Lines();
    // An index equal to the size is allowed here, unlike in Put and Delete, and appends.
    if (index < 0 || index > l.size())
        Error(QStringLiteral("List index out of bounds (%1)"), index);
    // One line of several lines becomes several lines, as text put into an editor does.
    const QStringList parts = SplitLines(s);
    // With no parts to insert, one blank line goes in. Two parts a and b put at 1 into x, y give
    // x, a, b, y.
    if (parts.isEmpty())
        l.insert(index, QString());
    for (int i = 0; i < parts.size(); ++i)
        l.insert(index + i, parts[i]);
    SetLines(l);
}

void TMemoStrings::Delete(int index)
{
    QStringList l = Lines();
    if (index < 0 || index >= l.size())
        Error(QStringLiteral("List index out of bounds (%1)"), index);
    l.removeAt(index);
    SetLines(l);
}

void TMemoStrings::Clear() { SetLines({}); }

void TMemoStrings::SetText(const QString &text) { SetLines(SplitLines(text)); }

TMemo::TMemo(TComponent *owner) : TControlT<QPlainTextEdit>(owner), m_lines(new TMemoStrings(this))
{
    InitColor(clWindow, false);
    SetTabStop(true);
    SetBounds(0, 0, 185, 89);
    SetScrollBars(ssNone);
    // Qt sends textChanged for text set from code too, so OnChange also runs after SetLines.
    QObject::connect(this, &QPlainTextEdit::textChanged, this, [this] { SafeCall([this] { Change(); }); });
}

void TMemo::SetLines(TStrings *lines)
{
    // m_lines stays the same object and takes over the content. Null and the memo's own list
    // change nothing.
    if (lines && lines != m_lines)
        m_lines->Assign(lines);
}

void TMemo::SetScrollBars(TScrollStyle v)
{
    m_scrollBars = v;
    setHorizontalScrollBarPolicy((v == ssHorizontal || v == ssBoth) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // The vertical bar falls back to as-needed rather than off, so with ssNone a long text still
    // gets one.
    setVerticalScrollBarPolicy((v == ssVertical || v == ssBoth) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
}

void TMemo::SetWantTabs(bool v)
{
    m_wantTabs = v;
    setTabChangesFocus(!v);
}

void TMemo::SetWordWrap(bool v)
{
    m_wordWrap = v;
    setLineWrapMode(v ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

int TMemo::SelStart() const { return textCursor().selectionStart(); }

void TMemo::SetSelStart(int v)
{
    // textCursor() returns a copy, so the change counts once it is set back. Moving without
    // KeepAnchor drops the selection, so set SelStart before SelLength.
    QTextCursor c = textCursor();
    c.setPosition(v);
    setTextCursor(c);
}

int TMemo::SelLength() const
{
    const QTextCursor c = textCursor();
    return c.selectionEnd() - c.selectionStart();
}

void TMemo::SetSelLength(int v)
{
    QTextCursor c = textCursor();
    const int start = c.selectionStart();
    // The anchor goes to the lower end first, whichever way the user dragged. Start 4 and length 3
    // select positions 4 to 7.
    c.setPosition(start);
    c.setPosition(start + v, QTextCursor::KeepAnchor);
    setTextCursor(c);
}

// Qt separates lines in selected text with U+2029; they become line feeds, as in Lines.
QString TMemo::SelText() const { return textCursor().selectedText().replace(QChar(0x2029), QLatin1Char('\n')); }

void TMemo::SetSelText(const QString &t) { textCursor().insertText(t); }

void TMemo::Change()
{
    if (OnChange)
        OnChange(Widget());
}

} // namespace kv
