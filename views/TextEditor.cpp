/*
 * Puts a QScintilla editor behind the ITextEditor interface, with positions in characters, two
 * ways of colouring, and events told to a host. Scintilla's own positions are byte offsets, so
 * those crossing the interface go through BytesBefore and CharsBefore. One lexer at most is in
 * use, held in m_lexer: either the library's SQL lexer or TRoleLexer, which asks a callback for
 * the role of each character. The host hears of mouse, focus and hover events after the editor has
 * handled them, but of keys and context menus before, so that it can take those over.
 */
#include "views/Views.h"

#include <Qsci/qscilexercustom.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <algorithm>

namespace kv::views {

namespace {

// Scintilla counts in bytes of UTF-8; the program in characters.
int BytesBefore(const QString &text, int chars) { return int(text.left(chars).toUtf8().size()); }
// A Cyrillic letter takes two bytes, so one such letter before a position means byte offset 2, and
// 2 bytes convert back to 1. Characters are QString's UTF-16 units, so an emoji counts as two. The
// byte count must not fall inside a character, or the cut piece would be decoded as a replacement
// character.
int CharsBefore(const QByteArray &bytes, long byteCount) { return int(QString::fromUtf8(bytes.left(byteCount)).size()); }

void ColourLexer(QsciLexer &lexer, const TSqlColours &c)
{
    lexer.setDefaultPaper(c.Paper);
    lexer.setDefaultFont(c.Font);
    // Style -1 stands for all styles that the lexer describes.
    lexer.setPaper(c.Paper, -1);
    lexer.setFont(c.Font, -1);
}

// The SQL lexer's styles told by role: bind variables (":NAME") are lexed as an operator and a name, the operator
// taking their colour; blanks are its default style.
void ColourSqlLexer(QsciLexerSQL &lexer, const TSqlColours &c)
{
    lexer.setDefaultColor(c.Text);
    ColourLexer(lexer, c);
    // Order matters: each style in use first gets the plain text colour, and the groups below then
    // override it. An empty description marks a style number that the lexer doesn't use.
    for (int style = 0; style < 128; ++style)
        if (!lexer.description(style).isEmpty())
            lexer.setColor(c.Text, style);
    for (int s : {QsciLexerSQL::Comment, QsciLexerSQL::CommentLine, QsciLexerSQL::CommentDoc,
                  QsciLexerSQL::CommentLineHash, QsciLexerSQL::CommentDocKeyword, QsciLexerSQL::CommentDocKeywordError,
                  QsciLexerSQL::PlusComment})
        lexer.setColor(c.Comment, s);
    for (int s : {QsciLexerSQL::Keyword, QsciLexerSQL::KeywordSet5, QsciLexerSQL::KeywordSet6,
                  QsciLexerSQL::KeywordSet7, QsciLexerSQL::KeywordSet8, QsciLexerSQL::PlusKeyword})
        lexer.setColor(c.Keyword, s);
    lexer.setColor(c.Variable, QsciLexerSQL::Operator);
    lexer.setColor(c.Space, QsciLexerSQL::Default);
}

// Styles by the roles the holder reads in the text, one style a role.
class TRoleLexer final : public QsciLexerCustom {
public:
    TRoleLexer(QObject *parent, const TSqlColours &c, std::function<std::vector<TSqlRole>(const QString &)> roles)
        : QsciLexerCustom(parent), m_roles(std::move(roles))
    {
        ColourLexer(*this, c);
        // The role values double as style numbers, here and in styleText.
        setColor(c.Text, srText);
        setColor(c.Space, srSpace);
        setColor(c.Comment, srComment);
        setColor(c.Keyword, srKeyword);
        setColor(c.Variable, srVariable);
    }

    const char *language() const override { return "SQL"; }
    // QScintilla treats a style with an empty description as unused, so a new role needs a name
    // here or its colours won't be applied.
    QString description(int style) const override
    {
        switch (style) {
        case srText: return QStringLiteral("Default");
        case srSpace: return QStringLiteral("Space");
        case srComment: return QStringLiteral("Comment");
        case srKeyword: return QStringLiteral("Keyword");
        case srVariable: return QStringLiteral("Variable");
        default: return QString();
        }
    }

    // The text is styled whole at once: what is coloured so is read, not typed.
    void styleText(int, int) override
    {
        if (!editor())
            return;
        const QString text = editor()->text();
        std::vector<TSqlRole> roles = m_roles(text);
        // There must be one role for each character. A short answer is filled up with srText and a
        // long one cut, which keeps the indexing below in range.
        roles.resize(size_t(text.size()), srText);
        startStyling(0);
        int i = 0;
        while (i < text.size()) {
            int j = i;
            while (j < text.size() && roles[size_t(j)] == roles[size_t(i)])
                ++j;
            // Neighbours of one role are styled as a run, whose length goes in bytes: a run of
            // four Cyrillic letters is passed as 8.
            setStyling(int(text.mid(i, j - i).toUtf8().size()), roles[size_t(i)]);
            i = j;
        }
    }

private:
    std::function<std::vector<TSqlRole>(const QString &)> m_roles;
};

class TTextEditor final : public QsciScintilla, public ITextEditor {
public:
    explicit TTextEditor(QWidget *parent) : QsciScintilla(parent)
    {
        // The byte conversions count UTF-8, so the document has to be stored that way.
        setUtf8(true);
        connect(this, &QsciScintilla::textChanged, this, [this] {
            if (m_host)
                m_host->EditorTextChanged();
        });
    }

    QWidget *Widget() const override { return const_cast<TTextEditor *>(this); }
    void SetHost(ITextEditorHost *host) override { m_host = host; }
    // Goes through the usual event dispatch, so a key handed in here also reaches Key and the
    // host's handler.
    bool TakeKeyEvent(QKeyEvent *e) override { return event(e); }

    QString Text() const override { return text(); }
    void SetText(const QString &v) override { setText(v); }
    void Clear() override { clear(); }
    bool ReadOnly() const override { return isReadOnly(); }
    void SetReadOnly(bool v) override { setReadOnly(v); }

    int CaretPosition() const override
    {
        int line = 0, index = 0;
        getCursorPosition(&line, &index);
        // The line and index are turned into a byte offset, and that into characters, over the
        // same UTF-8 text.
        return CharsBefore(text().toUtf8(), positionFromLineIndex(line, index));
    }
    void SetCaretPosition(int pos) override
    {
        const QString t = text();
        int line = 0, index = 0;
        // Out of range positions are clamped: -5 goes to the start, and one beyond the text goes
        // to its end.
        lineIndexFromPosition(BytesBefore(t, std::clamp(pos, 0, int(t.size()))), &line, &index);
        setCursorPosition(line, index);
    }
    void Select(int start, int length) override
    {
        const QString t = text();
        // A start or end past the text falls on its end, because left then returns the whole
        // string. The caret lands at the second position.
        SendScintilla(SCI_SETSEL, BytesBefore(t, start), BytesBefore(t, start + length));
    }
    void Selection(int &start, int &end) const override
    {
        // The text is converted once for both ends. With nothing selected both equal the caret
        // position.
        const QByteArray bytes = text().toUtf8();
        start = CharsBefore(bytes, SendScintilla(SCI_GETSELECTIONSTART));
        end = CharsBefore(bytes, SendScintilla(SCI_GETSELECTIONEND));
    }
    bool HasSelectedText() const override { return hasSelectedText(); }
    QString SelectedText() const override { return selectedText(); }
    void ReplaceSelection(const QString &v) override { replaceSelectedText(v); }
    void ReplaceAllText(const QString &v) override
    {
        // The grouping lets a single Undo bring back the whole former text.
        beginUndoAction();
        SendScintilla(SCI_TARGETWHOLEDOCUMENT);
        const QByteArray bytes = v.toUtf8();
        // The length is passed along, so the text doesn't depend on a closing zero.
        SendScintilla(SCI_REPLACETARGET, long(bytes.size()), bytes.constData());
        endUndoAction();
    }
    void Insert(const QString &v) override { insert(v); }
    void EnsureCaretVisible() override { ensureCursorVisible(); }
    void Undo() override { undo(); }
    void Cut() override { cut(); }
    void Copy() override { copy(); }
    void Paste() override { paste(); }
    void RemoveSelectedText() override { removeSelectedText(); }
    void SelectAll() override { selectAll(true); }

    bool WordWrap() const override { return wrapMode() != WrapNone; }
    void SetWordWrap(bool on) override { setWrapMode(on ? WrapWord : WrapNone); }
    bool SpecialCharsVisible() const override { return whitespaceVisibility() != WsInvisible; }
    void SetSpecialCharsVisible(bool on) override
    {
        setWhitespaceVisibility(on ? WsVisible : WsInvisible);
        // Line ends follow the blanks, which is why SpecialCharsVisible needs to ask about the
        // blanks alone.
        setEolVisibility(on);
    }
    void SetFrameVisible(bool on) override { setFrameShape(on ? QFrame::StyledPanel : QFrame::NoFrame); }
    void HideMargins() override
    {
        for (int margin = 0; margin < 3; ++margin)
            setMarginWidth(margin, 0);
    }
    void SetCodeTyping() override
    {
        setAutoIndent(false);
        setIndentationsUseTabs(true);
        setTabIndents(false);
        setBackspaceUnindents(false);
        // With tracking on, Scintilla widens the scroll range as it meets longer lines. Starting
        // from a width of 1 keeps the horizontal bar from reaching beyond the text.
        SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1);
        SendScintilla(SCI_SETSCROLLWIDTH, 1);
    }
    void SetFont(const QFont &v) override { setFont(v); }
    void SetColours(const QColor &paper, const QColor &text) override
    {
        // Paper and text colours count while no lexer is set; a lexer brings its own. The caret
        // takes the text colour so that it stays visible on dark paper.
        setPaper(paper);
        setColor(text);
        setCaretForegroundColor(text);
    }
    void SetSqlColouring(const TSqlColours *colours) override
    {
        if (!colours) {
            DropLexer();
            return;
        }
        // An SQL lexer already in use is recoloured and kept. With no lexer, or with a role lexer,
        // the cast gives null and a new one is made.
        auto *sql = dynamic_cast<QsciLexerSQL *>(m_lexer);
        if (!sql) {
            DropLexer();
            sql = new QsciLexerSQL(this);
            m_lexer = sql;
        }
        ColourSqlLexer(*sql, *colours);
        setLexer(sql);
    }
    void SetRoleColouring(const TSqlColours &colours,
                          std::function<std::vector<TSqlRole>(const QString &)> roles) override
    {
        // The callback is fixed when the lexer is built, so a fresh lexer is made on each call.
        DropLexer();
        m_lexer = new TRoleLexer(this, colours, std::move(roles));
        setLexer(m_lexer);
    }

protected:
    // The events as the holder's controls take them: its handlers first for keys, after the editor for the mouse.
    void keyPressEvent(QKeyEvent *e) override { Key(e, true); }
    void keyReleaseEvent(QKeyEvent *e) override { Key(e, false); }
    void mousePressEvent(QMouseEvent *e) override
    {
        QsciScintilla::mousePressEvent(e);
        // a double click comes through here as well: told once, below
        if (m_host && e->type() == QEvent::MouseButtonPress)
            m_host->EditorMouse(e);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Handling the release can run code that deletes the editor. The guard then turns null,
        // and m_host, a member of the deleted object, isn't read.
        QPointer<QWidget> guard(this);
        QsciScintilla::mouseReleaseEvent(e);
        if (guard && m_host)
            m_host->EditorMouse(e);
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        QsciScintilla::mouseDoubleClickEvent(e);
        if (m_host)
            m_host->EditorMouse(e);
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        QsciScintilla::mouseMoveEvent(e);
        if (m_host)
            m_host->EditorMouse(e);
    }
    void enterEvent(QEnterEvent *e) override
    {
        QsciScintilla::enterEvent(e);
        if (m_host)
            m_host->EditorEnterLeave(true);
    }
    void leaveEvent(QEvent *e) override
    {
        QsciScintilla::leaveEvent(e);
        if (m_host)
            m_host->EditorEnterLeave(false);
    }
    void contextMenuEvent(QContextMenuEvent *e) override
    {
        // The editor's own menu appears only if there is no host or the host answers false.
        if (!m_host || !m_host->EditorContextMenu(e))
            QsciScintilla::contextMenuEvent(e);
    }
    void focusInEvent(QFocusEvent *e) override
    {
        QsciScintilla::focusInEvent(e);
        if (m_host)
            m_host->EditorFocus(true);
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        QsciScintilla::focusOutEvent(e);
        if (m_host)
            m_host->EditorFocus(false);
    }

private:
    void Key(QKeyEvent *e, bool press)
    {
        // The host may take the key by answering true, or may delete the editor while handling it.
        // In both cases the base class must not see the event, and after a deletion no member may
        // be touched.
        QPointer<QWidget> guard(this);
        const bool done = m_host && m_host->EditorKey(e, press);
        if (done || !guard)
            return;
        if (press)
            QsciScintilla::keyPressEvent(e);
        else
            QsciScintilla::keyReleaseEvent(e);
    }
    void DropLexer()
    {
        if (!m_lexer)
            return;
        // Detached before the delete, so that the editor never holds a pointer to a freed lexer.
        setLexer(nullptr);
        delete m_lexer;
        m_lexer = nullptr;
    }

    // Not owned: the host must outlive the editor or be cleared with SetHost(nullptr). Until it is
    // set, events stay within the editor.
    ITextEditorHost *m_host = nullptr;
    // Null while the text is uncoloured. The editor is its parent, so a lexer still in use goes
    // with it.
    QsciLexer *m_lexer = nullptr;
};

} // namespace

// Given a parent, Qt deletes the editor along with it, which is why a plain pointer is returned.
ITextEditor *MakeTextEditor(QWidget *parent) { return new TTextEditor(parent); }

QStringList SqlKeywords()
{
    const QsciLexerSQL sql;
    QStringList words;
    // Keyword sets are numbered from 1 and come as one string with blanks between the words.
    for (const QString &w : QString::fromLatin1(sql.keywords(1)).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        words << w.toLower();
    return words;
}

} // namespace kv::views
