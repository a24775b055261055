/*
 * Puts a single-line edit control on top of QLineEdit and keeps its text in the chosen letter case
 * by two routes. Text set by the program is converted in SetTextValue before it reaches the
 * widget, while typed text is corrected afterwards by a textEdited handler. Both end in the
 * widget's textChanged signal, which calls Change and so OnChange.
 */
#include "platform/ui/StdCtrls.h"

namespace kv {

// ---- TCustomEdit ----

TCustomEdit::TCustomEdit(TComponent *owner) : TControlT<QLineEdit>(owner)
{
    InitColor(clWindow, false);
    SetTabStop(true);
    SetBounds(0, 0, 121, 21);
    QObject::connect(this, &QLineEdit::textChanged, this, [this] { SafeCall([this] { Change(); }); });
}

void TCustomEdit::SetMaxLength(int v)
{
    m_maxLength = std::max(v, 0);
    // With no limit set, the widget gets 32767, QLineEdit's own default.
    setMaxLength(m_maxLength > 0 ? m_maxLength : 32767);
}

void TCustomEdit::SetPasswordChar(QChar c)
{
    m_passwordChar = c;
    setEchoMode(c.isNull() ? QLineEdit::Normal : QLineEdit::Password);
}

void TCustomEdit::SetCharCase(TEditCharCase v)
{
    m_charCase = v;
    // what the user types follows the case from the first edit given one (each connection costs memory)
    if (v != ecNormal && !m_typingCased) {
        m_typingCased = true;
        QObject::connect(this, &QLineEdit::textEdited, this, [this](const QString &t) {
            if (m_charCase == ecNormal)
                return;
            const QString c = m_charCase == ecUpperCase ? t.toUpper() : t.toLower();
            if (c != t) {
                // setText moves the cursor to the end, so typing in mid-text needs the position
                // put back. It emits no textEdited, so this handler does not call itself.
                const int pos = cursorPosition();
                setText(c);
                setCursorPosition(pos);
            }
        });
    }
    if (v != ecNormal)
        SetTextValue(text());
}

void TCustomEdit::SetTextValue(const QString &v)
{
    QString t = v;
    if (m_charCase == ecUpperCase)
        t = t.toUpper();
    else if (m_charCase == ecLowerCase)
        t = t.toLower();
    setText(t);
}

int TCustomEdit::SelStart() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }

void TCustomEdit::SetSelStart(int v)
{
    deselect();
    setCursorPosition(v);
}

int TCustomEdit::SelLength() const { return hasSelectedText() ? int(selectedText().size()) : 0; }

void TCustomEdit::SetSelLength(int v) { setSelection(SelStart(), v); }

void TCustomEdit::Change()
{
    if (OnChange)
        OnChange(Widget());
}

void TCustomEdit::WidgetFocus(bool in)
{
    // Queued, because a mouse press that brings the focus goes on to place the cursor and would
    // drop the selection.
    if (in && m_autoSelect)
        QMetaObject::invokeMethod(this, [this] { selectAll(); }, Qt::QueuedConnection);
    TControlT<QLineEdit>::WidgetFocus(in);
}

} // namespace kv
