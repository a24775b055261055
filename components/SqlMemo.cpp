/*
 * Wraps a text editor of the views module in a control and builds a memo around it, with
 * searching, replacing and an editing tool bar. Events of the editor reach TSynMemo through its
 * host interface and go on to the control's own handlers; TDBSynMemo adds a field link that loads
 * the text and writes it back when the focus leaves. TSQLMemo keeps its settings itself and
 * replays them in SetMemoType, which replaces the inner editor. Tool bar, actions and menu are
 * made and freed by SetEditing, and their commands reach the editor through m_memo, which can be
 * null.
 */
#include "components/SqlMemo.h"

#include "components/ControlBuilders.h"
#include "components/FindDialogs.h"
#include "components/ToolBar.h"
#include "foundation/Save.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Fields.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Menus.h"

#include <QApplication>
#include <QRegularExpression>

namespace kv {

views::TSqlColours SqlColours(const QColor &paper, const QColor &text)
{
    // Filled by position, so the order must stay that of the struct: paper, text, blanks,
    // comments, key words, bind variables, font.
    return {paper, text, QColor(0x00, 0x80, 0x00), QColor(0xC0, 0xC0, 0xC0), QColor(0x00, 0xFF, 0x00),
            QColor(0xFF, 0x80, 0x80), FixedPitchFont()};
}

// ---- TSynMemo ----

TSynMemo::TSynMemo(TComponent *owner) : TControlT<QWidget>(owner), m_editor(views::Views().NewTextEditor(this))
{
    // From here on the editor reports its keys, mouse, focus and text changes to the Editor...
    // methods below; the destructor takes the host away again.
    m_editor->SetHost(this);
    // the focus given to the control is the editor's
    setFocusProxy(m_editor->Widget());
}

// The editor widget goes after the control's parts: from here on its events are its own.
TSynMemo::~TSynMemo() { m_editor->SetHost(nullptr); }

bool TSynMemo::event(QEvent *e)
{
    // Keys sent to the control itself are the editor's, as if sent to it.
    if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) && !TearingDown())
        return m_editor->TakeKeyEvent(static_cast<QKeyEvent *>(e));
    return TControlT<QWidget>::event(e);
}

void TSynMemo::resizeEvent(QResizeEvent *e)
{
    // No layout manages the editor widget, so it is stretched over the control by hand at each
    // resize.
    m_editor->Widget()->setGeometry(rect());
    TControlT<QWidget>::resizeEvent(e);
}

bool TSynMemo::EditorKey(QKeyEvent *e, bool press)
{
    // A key handler may delete this control. The guard then turns null and the key is reported as
    // handled, so the editor does not go on to process it; done is a local and can still be read.
    bool done = false;
    QPointer<QWidget> guard(this);
    if (!TearingDown())
        SafeCall([&] { done = WidgetKey(e, press); });
    return done || !guard;
}

void TSynMemo::EditorMouse(QMouseEvent *e)
{
    if (!TearingDown())
        SafeCall([&] { WidgetMouse(e); });
}

void TSynMemo::EditorEnterLeave(bool enter)
{
    if (!TearingDown())
        SafeCall([&] { WidgetEnterLeave(enter); });
}

bool TSynMemo::EditorContextMenu(QContextMenuEvent *e)
{
    // Stays false when the control is tearing down, which tells the editor that the menu request
    // was not handled.
    bool done = false;
    if (!TearingDown())
        SafeCall([&] { done = WidgetContextMenu(e); });
    return done;
}

void TSynMemo::EditorFocus(bool in)
{
    if (!TearingDown())
        SafeCall([&] { WidgetFocus(in); });
}

// Runs for text set by the program as well as for typing, which is why TDBSynMemo needs its
// m_loading flag.
void TSynMemo::EditorTextChanged()
{
    if (!TearingDown())
        TextChanged();
}

namespace {

// Decides what WholeWord treats as part of a word: letters and digits of any script, and the
// underscore, so "foo" is not a whole word in "foo_bar".
bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// One hit in the searched text, as a position and length in QChars. The captures in re are filled
// only by a regular expression search, and Expand reads them only in that case.
struct Match {
    int pos = -1;
    int len = 0;
    QRegularExpressionMatch re;
};

// Searching is done on the text itself so that case folding and word limits follow Unicode
// (Cyrillic included), which the editor's own search does not.
std::vector<Match> AllMatches(const QString &t, const TSearchOptions &o)
{
    std::vector<Match> out;
    if (o.Text.isEmpty())
        return out;
    // Both neighbours of the hit must be non-word characters or the edge of the text. In "concat
    // cat" the "cat" at 3 is refused because "n" stands before it; the one at 7 passes, as a space
    // precedes it and 7 + 3 is the text's size. The edge tests come first so that at() never gets
    // an index outside the text.
    const auto wordOk = [&](int pos, int len) {
        if (!o.WholeWord)
            return true;
        return (pos == 0 || !IsWordChar(t.at(pos - 1))) && (pos + len >= t.size() || !IsWordChar(t.at(pos + len)));
    };
    if (o.RegExp) {
        QRegularExpression re(o.Text, o.MatchCase ? QRegularExpression::NoPatternOption
                                                  : QRegularExpression::CaseInsensitiveOption);
        // A pattern that does not compile counts as having no matches: Find then returns false and
        // ReplaceAll returns 0, with no message from here.
        if (!re.isValid())
            return out;
        auto it = re.globalMatch(t);
        while (it.hasNext()) {
            QRegularExpressionMatch m = it.next();
            // A pattern such as "x*" also matches the empty string between characters. Such hits
            // have nothing to select or replace and are dropped.
            if (m.capturedLength() == 0)
                continue;
            if (wordOk(int(m.capturedStart()), int(m.capturedLength())))
                out.push_back({int(m.capturedStart()), int(m.capturedLength()), m});
        }
        return out;
    }
    const Qt::CaseSensitivity cs = o.MatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (qsizetype i = t.indexOf(o.Text, 0, cs); i >= 0; i = t.indexOf(o.Text, i + 1, cs))
        if (wordOk(int(i), int(o.Text.size())))
            out.push_back({int(i), int(o.Text.size()), {}});
    return out;
}

// Builds the replacement for one match. In a regular expression search a backslash and one digit
// stand for a capture: with the pattern (\w+)=(\w+), the replacement \2=\1 turns "a=b" into "b=a",
// and \0 is the whole match. Only one digit is read, so \12 is capture 1 followed by "2". A
// backslash before anything else is kept as it is, and a capture that does not exist gives
// nothing.
QString Expand(const TSearchOptions &o, const Match &m)
{
    if (!o.RegExp)
        return o.ReplaceText;
    QString r;
    for (int i = 0; i < o.ReplaceText.size(); ++i) {
        const QChar c = o.ReplaceText.at(i);
        if (c == QLatin1Char('\\') && i + 1 < o.ReplaceText.size() && o.ReplaceText.at(i + 1).isDigit()) {
            r += m.re.captured(o.ReplaceText.at(++i).digitValue());
            continue;
        }
        r += c;
    }
    return r;
}

} // namespace

// Lists the matches of the whole text first and then picks one by position, so word limits and
// pattern context do not depend on where the caret is. There is no wrapping round at the ends, and
// a failed search leaves the selection as it was.
bool TSynMemo::Find(const TSearchOptions &o)
{
    const QString t = Text();
    const std::vector<Match> all = AllMatches(t, o);
    int selStart = 0, selEnd = 0;
    m_editor->Selection(selStart, selEnd);
    if (!o.Backwards) {
        // Starting at the end of the selection steps past the hit selected last: with "ab"
        // selected at 0 to 2 in "abab", the next hit is the one at 2.
        const int from = o.FromCaret ? selEnd : 0;
        for (const Match &m : all)
            if (m.pos >= from) {
                m_editor->Select(m.pos, m.len);
                m_editor->EnsureCaretVisible();
                return true;
            }
        return false;
    }
    // Going backwards, a match must end at or before the start of the selection. With the second
    // "ab" of "abab" selected, before is 2 and the match at 0, ending at 2, qualifies.
    const int before = o.FromCaret ? selStart : int(t.size());
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->pos + it->len <= before) {
            m_editor->Select(it->pos, it->len);
            m_editor->EnsureCaretVisible();
            return true;
        }
    return false;
}

// The result tells whether a further match was found and selected, not whether something was
// replaced: replacing the last match returns false. With no matching selection the call only
// searches, so the first call usually just selects.
bool TSynMemo::ReplaceNext(const TSearchOptions &o)
{
    if (ReadOnly() || o.Text.isEmpty())
        return false;
    int selStart = 0, selEnd = 0;
    m_editor->Selection(selStart, selEnd);
    if (selEnd > selStart) {
        // The selection is compared with the matches of the whole text instead of being searched
        // alone. That keeps the word limits and pattern context around it, and supplies the
        // captures Expand needs.
        for (const Match &m : AllMatches(Text(), o))
            if (m.pos == selStart && m.len == selEnd - selStart) {
                const QString rep = Expand(o, m);
                m_editor->ReplaceSelection(rep);
                // Continue after (or, backwards, before) the inserted text.
                m_editor->Select(o.Backwards ? selStart : selStart + int(rep.size()), 0);
                break;
            }
    }
    // The search must go on from the caret placed above, even if the caller asked for the whole
    // text; otherwise each call would start again from the end of the text.
    TSearchOptions next = o;
    next.FromCaret = true;
    return Find(next);
}

int TSynMemo::ReplaceAll(const TSearchOptions &o)
{
    if (ReadOnly() || o.Text.isEmpty())
        return 0;
    // The matches are taken once from this copy, so text put in by a replacement is not searched
    // again.
    const QString t = Text();
    const std::vector<Match> all = AllMatches(t, o);
    if (all.empty())
        return 0;
    QString out;
    int last = 0;
    for (const Match &m : all) {
        out += t.mid(last, m.pos - last);
        out += Expand(o, m);
        last = m.pos + m.len;
    }
    out += t.mid(last);
    // One undo step for the whole replacement.
    m_editor->ReplaceAllText(out);
    return int(all.size());
}

bool TSynMemo::WidgetKey(QKeyEvent *e, bool press)
{
    // Key handlers of the class library first; the editor handles what they leave.
    return TControlT<QWidget>::WidgetKey(e, press);
}

// ---- data-aware editor ----

namespace {

// The editor bound to a field. The link's callbacks bring the field's text in, while typing asks
// the link for edit mode and marks it modified; the text goes back to the field through
// OnUpdateData.
class TDBSynMemo : public TSynMemo {
public:
    explicit TDBSynMemo(TComponent *owner) : TSynMemo(owner)
    {
        m_link.SetControl(this);
        m_link.OnDataChange = [this](TFieldDataLink *) { LoadField(); };
        m_link.OnUpdateData = [this](TFieldDataLink *) {
            if (m_link.Field())
                m_link.Field()->SetAsString(Text());
        };
        m_link.OnEditingChange = [this](TFieldDataLink *) { UpdateReadOnly(); };
        // The field can appear or vanish when the data set opens or closes, so both the text and
        // the right to edit are worked out again.
        m_link.OnActiveChange = [this](TFieldDataLink *) {
            LoadField();
            UpdateReadOnly();
        };
    }
    void SetDataSource(TDataSource *ds) { m_link.SetDataSource(ds); }
    void SetDataField(const QString &f) { m_link.SetFieldName(f); }
    void SetStoredReadOnly(bool v)
    {
        m_readOnly = v;
        UpdateReadOnly();
    }
    // The editor's own leaving comes first, then the record takes the text, then the control's exit.
    void WidgetFocus(bool in) override
    {
        // Only a modified link writes back, so passing through the control without typing leaves
        // the record alone.
        if (!in && m_link.IsModified())
            m_link.UpdateRecord();
        TSynMemo::WidgetFocus(in);
    }

protected:
    void TextChanged() override
    {
        // Text that comes from the field itself must not put the record into edit mode, and
        // without a field there is nothing to edit.
        if (m_loading || !m_link.Field())
            return;
        // The change is marked only if the link agrees to edit; an unmarked change is not written
        // when the focus leaves.
        if (m_link.Edit())
            m_link.Modified();
    }

private:
    void LoadField()
    {
        m_loading = true;
        SetText(m_link.Field() ? m_link.Field()->AsString() : QString());
        m_loading = false;
    }
    // The editor is writable only when all three agree: the stored wish, the presence of a field
    // and the link's consent. This is why the wish is kept apart in m_readOnly.
    void UpdateReadOnly() { SetReadOnly(m_readOnly || !m_link.Field() || !m_link.CanModify()); }

    TFieldDataLink m_link;
    bool m_loading = false;
    bool m_readOnly = false;
};

} // namespace

// ---- TSQLMemo ----

TSQLMemo::TSQLMemo(TComponent *owner) : TControlT<QWidget>(owner)
{
    SetBounds(Left(), Top(), 250, 200);
}

TSQLMemo::~TSQLMemo() = default;

TBorderStyle TSQLMemo::BorderStyle() const { return m_borderStyle; }

// Like the other setters here, this stores the value even without an editor, and SetMemoType
// applies it once there is one.
void TSQLMemo::SetBorderStyle(TBorderStyle v)
{
    m_borderStyle = v;
    if (m_memo)
        m_memo->Editor()->SetFrameVisible(v != bsNone);
}

// With an editor this is the state in force, which for a field-bound one can be true although
// false was set, for instance when it has no field.
bool TSQLMemo::ReadOnly() const { return m_memo ? m_memo->ReadOnly() : m_readOnly; }

void TSQLMemo::SetReadOnly(bool v)
{
    m_readOnly = v;
    // SetReadOnly of TSynMemo is not virtual, and calling it on a field-bound editor would bypass
    // the stored wish, which the next UpdateReadOnly would then restore.
    if (auto *db = dynamic_cast<TDBSynMemo *>(m_memo))
        db->SetStoredReadOnly(v);
    else if (m_memo)
        m_memo->SetReadOnly(v);
}

TColor TSQLMemo::Color() const { return m_color; }

void TSQLMemo::SetColor(TColor c)
{
    m_color = c;
    ApplyEditorLook();
}

TColor TSQLMemo::FontColor() const { return m_fontColor; }

void TSQLMemo::SetFontColor(TColor c)
{
    m_fontColor = c;
    ApplyEditorLook();
}

void TSQLMemo::SetDataSource(TDataSource *ds)
{
    m_dataSource = ds;
    if (ds)
        ds->FreeNotification(this); // kept for the data-aware editor a later memo type makes
    if (auto *db = dynamic_cast<TDBSynMemo *>(m_memo))
        db->SetDataSource(ds);
}

void TSQLMemo::Notification(TComponent *component, TOperation operation)
{
    // Clears the pointer when the source goes away, so that a later SetMemoType does not hand a
    // dead source to a new editor. Removal of a source set earlier and since replaced is ignored.
    if (operation == opRemove && component && component == static_cast<TComponent *>(m_dataSource))
        m_dataSource = nullptr;
    TControlT<QWidget>::Notification(component, operation);
}

void TSQLMemo::SetDataField(const QString &f)
{
    m_dataField = f;
    if (auto *db = dynamic_cast<TDBSynMemo *>(m_memo))
        db->SetDataField(f);
}

QString TSQLMemo::Text() const { return m_memo ? m_memo->Text() : QString(); }

// Text given before there is an editor is dropped, unlike the other settings, which are stored.
void TSQLMemo::SetText(const QString &t)
{
    if (m_memo)
        m_memo->SetText(t);
}

int TSQLMemo::SelStart() const { return m_memo ? m_memo->SelStart() : 0; }

void TSQLMemo::SetSelStart(int pos)
{
    if (m_memo)
        m_memo->SetSelStart(pos);
}

// Every call with a parent makes a fresh plain editor, so the field-bound type and the text have
// to be set after the parent.
void TSQLMemo::SetParent(TWinControl *parent)
{
    TControlT<QWidget>::SetParent(parent);
    if (parent)
        SetMemoType(etMemo);
}

// Replaces the inner editor even if the type stays the same. The old text is not carried over: a
// plain editor starts empty and a field-bound one loads from its field.
void TSQLMemo::SetMemoType(TMemoType t)
{
    m_memoType = t;
    if (m_memo) {
        TSynMemo *old = m_memo;
        // Cleared before the old editor is freed, so that anything called meanwhile finds no
        // editor instead of a dying one.
        m_memo = nullptr;
        Free(old);
    }
    if (t == etMemo) {
        m_memo = new TSynMemo(this);
        SetupControl(m_memo, QStringLiteral("Memo"), this, alClient);
        m_memo->Clear();
    } else {
        auto *db = new TDBSynMemo(this);
        m_memo = db;
        SetupControl(m_memo, QStringLiteral("DBMemo"), this, alClient);
        db->SetDataSource(m_dataSource);
        db->SetDataField(m_dataField);
    }
    views::ITextEditor *editor = m_memo->Editor();
    editor->SetFont(FixedPitchFont());
    editor->SetCodeTyping();
    editor->HideMargins();
    // The setters are called with their own stored values to carry them over to the new editor.
    // For a field-bound one this comes after the source and field are set, as its read-only state
    // depends on them.
    SetBorderStyle(m_borderStyle);
    SetReadOnly(m_readOnly);
    ApplyEditorLook();
    m_memo->setEnabled(Enabled());
    if (m_menu) {
        // The editing menu follows the editor of the moment.
        m_memo->SetPopupMenu(m_menu);
    }
}

// Paper and text colour are part of the SQL colours too, so with colouring on that set has to be
// rebuilt after each colour change.
void TSQLMemo::ApplyEditorLook()
{
    if (!m_memo)
        return;
    const QColor paper = ColorToQColor(m_color), ink = ColorToQColor(m_fontColor);
    m_memo->Editor()->SetColours(paper, ink);
    if (m_syn) {
        const views::TSqlColours colours = SqlColours(paper, ink);
        m_memo->Editor()->SetSqlColouring(&colours);
    }
}

void TSQLMemo::SetSQLMemoSyn(bool on)
{
    if (on == m_syn)
        return;
    m_syn = on;
    if (!m_memo)
        return;
    if (on) {
        const views::TSqlColours colours = SqlColours(ColorToQColor(m_color), ColorToQColor(m_fontColor));
        m_memo->Editor()->SetSqlColouring(&colours);
    } else {
        // Taking the colouring off is followed by the plain colours. As m_syn is already false,
        // ApplyEditorLook does not switch it on again.
        m_memo->Editor()->SetSqlColouring(nullptr);
        ApplyEditorLook();
    }
}

void TSQLMemo::SetEnabled(bool v)
{
    TControlT<QWidget>::SetEnabled(v);
    if (m_memo)
        m_memo->SetEnabled(v);
}

void TSQLMemo::SetFocus()
{
    TWinControl::SetFocus();
    if (m_memo)
        m_memo->SetFocus();
}

bool TSQLMemo::WidgetKey(QKeyEvent *e, bool press)
{
    // Keys that reach the memo itself go to the editor as well.
    if (m_memo && press && QApplication::focusWidget() == this) {
        QKeyEvent copy(e->type(), e->key(), e->modifiers(), e->text(), e->isAutoRepeat(), ushort(e->count()));
        QCoreApplication::sendEvent(m_memo, &copy);
    }
    return TControlT<QWidget>::WidgetKey(e, press);
}

// The tool bar and the action list must exist before this is called, as the new action is tied to
// both. An empty shortCut leaves the action without a key.
TAction *TSQLMemo::MakeAction(const QString &name, const QString &hint, const QString &shortCut, int image,
                              const std::function<void()> &run)
{
    TAction *a = CreateAction(m_toolBar, name, QString(), nullptr, [run](QObject *) { run(); }, image, hint);
    if (!shortCut.isEmpty())
        a->SetShortCut(TextToShortCut(shortCut));
    a->SetActionList(m_actionList);
    return a;
}

void TSQLMemo::SetEditing(bool on)
{
    if (on == m_editing)
        return;
    m_editing = on;
    if (m_memo)
        m_memo->SetReadOnly(!on);
    if (!on) {
        if (m_memo) {
            m_memo->SetPopupMenu(nullptr);
        }
        // The members are cleared before anything is freed, so that code run meanwhile sees
        // editing as already gone. The menu goes before the actions it was filled with.
        TComponent *menu = m_menu, *list = m_actionList, *bar = m_toolBar;
        m_menu = nullptr;
        m_actionList = nullptr;
        m_toolBar = nullptr;
        m_spaceAction = m_wordWrapAction = nullptr;
        if (menu)
            Free(menu);
        if (list)
            Free(list);
        if (bar)
            Free(bar);
        return;
    }
    // The key is worked out before the store is opened and kept for the two toggles, which write
    // under it later.
    m_key = GetSaveKey(this);
    TSave save(this, DefaultSaveType(), m_key);

    m_actionList = new TActionList(this);
    m_actionList->SetName(QStringLiteral("ActionList"));
    m_toolBar = new TMToolBar(this);
    SetupControl(m_toolBar, QStringLiteral("ToolBar"), this, alTop);
    m_toolBar->SetAutoSize(true);
    m_toolBar->SetImages(GetImageList(16));

    TAction *search = MakeAction(QStringLiteral("SearchAction"), QStringLiteral("Поиск"), QStringLiteral("Ctrl+F"), 63,
                                 [this] { SearchActionExecute(nullptr); });
    TAction *next = MakeAction(QStringLiteral("SearchNextAction"), QStringLiteral("Поиск дальше"), QStringLiteral("F3"),
                               64, [this] { SearchNextActionExecute(nullptr); });
    TAction *prev = MakeAction(QStringLiteral("SearchPrevAction"), QStringLiteral("Поиск назад"),
                               QStringLiteral("Shift+F3"), 65, [this] { SearchPrevActionExecute(nullptr); });
    TAction *replace = MakeAction(QStringLiteral("ReplaceAction"), QStringLiteral("Замена"), QStringLiteral("Ctrl+R"),
                                  66, [this] { ReplaceActionExecute(nullptr); });
    m_spaceAction = MakeAction(QStringLiteral("SpaceAction"), QStringLiteral("Непечатаемые знаки"), QString(), 67,
                               [this] { SpaceActionExecute(nullptr); });
    m_wordWrapAction = MakeAction(QStringLiteral("WordWrapAction"), QStringLiteral("Переносить слова"), QString(),
                                  140, [this] { WordWrapActionExecute(nullptr); });
    // Without stored values, special characters are hidden and words wrap.
    m_spaceAction->SetChecked(save.ReadBool(QStringLiteral("SpaceSymbol"), false));
    m_wordWrapAction->SetChecked(save.ReadBool(QStringLiteral("WordWrap"), true));
    if (m_memo) {
        m_memo->SetShowSpecialChars(m_spaceAction->Checked());
        m_memo->SetWordWrap(m_wordWrapAction->Checked());
    }

    // The standard edit commands, caption and hint alike.
    const auto edit = [this](const QString &name, const QString &text, const QString &sc, int image,
                             const std::function<void(TSynMemo *)> &run) {
        // The editor is looked up when the command runs, not when the action is made, so the
        // commands keep working after SetMemoType has replaced it.
        TAction *a = MakeAction(name, text, sc, image, [this, run] {
            if (m_memo)
                run(m_memo);
        });
        a->SetCaption(text);
        return a;
    };
    TAction *undo = edit(QStringLiteral("EditUndo"), QStringLiteral("Отменить"), QStringLiteral("Ctrl+Z"), 143,
                         [](TSynMemo *m) { m->Editor()->Undo(); });
    TAction *cut = edit(QStringLiteral("EditCut"), QStringLiteral("Вырезать"), QStringLiteral("Ctrl+X"), 141,
                        [](TSynMemo *m) { m->Editor()->Cut(); });
    TAction *copy = edit(QStringLiteral("EditCopy"), QStringLiteral("Копировать"), QStringLiteral("Ctrl+C"), 144,
                         [](TSynMemo *m) { m->Editor()->Copy(); });
    TAction *paste = edit(QStringLiteral("EditPaste"), QStringLiteral("Вставить"), QStringLiteral("Ctrl+V"), 142,
                          [](TSynMemo *m) { m->Editor()->Paste(); });
    TAction *del = edit(QStringLiteral("EditDelete"), QStringLiteral("Удалить"), QString(), 10,
                        [](TSynMemo *m) { m->Editor()->RemoveSelectedText(); });
    TAction *all = edit(QStringLiteral("EditSelectAll"), QStringLiteral("Выделить все"), QStringLiteral("Ctrl+A"), 145,
                        [](TSynMemo *m) { m->Editor()->SelectAll(); });

    // A control added to a tool bar goes first, so the bar is filled from its right end.
    for (TAction *a : {all, (TAction *)nullptr, del, paste, copy, cut, (TAction *)nullptr, undo, (TAction *)nullptr,
                       m_wordWrapAction, m_spaceAction, (TAction *)nullptr, replace, prev, next, search})
        m_toolBar->AddToolButton(a, nullptr, tbsButton);

    m_menu = new TPopupMenu(this);
    m_menu->SetImages(GetImageList(16));
    // Unlike the tool bar, the menu is filled in reading order; the null entries mark the breaks
    // between groups.
    for (TAction *a : {undo, (TAction *)nullptr, cut, copy, paste, del, (TAction *)nullptr, all})
        AddMenuItem(m_menu, a);
    if (m_memo) {
        m_memo->SetPopupMenu(m_menu);
    }
}

void TSQLMemo::SearchActionExecute(QObject *) { ShowFindDialog(false); }

void TSQLMemo::ReplaceActionExecute(QObject *) { ShowFindDialog(true); }

void TSQLMemo::ShowFindDialog(bool replace)
{
    if (!m_memo)
        return;
    // a selection on one line is what is searched for
    const views::ITextEditor *editor = m_memo->Editor();
    // A selection over several lines leaves the text of the last search in place.
    if (editor->HasSelectedText() && !editor->SelectedText().contains(QLatin1Char('\n')))
        m_search.Text = editor->SelectedText();
    // The options are read back however the dialog was closed, so find-next repeats what was last
    // entered there.
    TFindDialog dlg(this, m_memo, m_search, replace);
    dlg.exec();
    m_search = dlg.Options();
}

void TSQLMemo::SearchNextActionExecute(QObject *) { FindAgain(false); }

void TSQLMemo::SearchPrevActionExecute(QObject *) { FindAgain(true); }

void TSQLMemo::FindAgain(bool backwards)
{
    if (!m_memo)
        return;
    // nothing searched yet: ask for the text first
    if (m_search.Text.isEmpty()) {
        SearchActionExecute(nullptr);
        return;
    }
    // Works on a copy, so the direction chosen by the key does not change the options the dialog
    // shows next time.
    TSearchOptions o = m_search;
    o.Backwards = backwards;
    o.FromCaret = true;
    m_memo->Find(o);
}

void TSQLMemo::SpaceActionExecute(QObject *)
{
    // The action exists only while editing is on, which also means m_key has been set before
    // anything is written below.
    if (!m_spaceAction)
        return;
    m_spaceAction->SetChecked(!m_spaceAction->Checked());
    if (m_memo)
        m_memo->SetShowSpecialChars(m_spaceAction->Checked());
    TSave save(this, DefaultSaveType(), m_key);
    save.WriteBool(QStringLiteral("SpaceSymbol"), m_spaceAction->Checked());
}

void TSQLMemo::WordWrapActionExecute(QObject *)
{
    if (!m_wordWrapAction)
        return;
    // The action's check mark holds the state: it is flipped first, and the editor and the store
    // then take their value from it.
    m_wordWrapAction->SetChecked(!m_wordWrapAction->Checked());
    if (m_memo)
        m_memo->SetWordWrap(m_wordWrapAction->Checked());
    TSave save(this, DefaultSaveType(), m_key);
    save.WriteBool(QStringLiteral("WordWrap"), m_wordWrapAction->Checked());
}

} // namespace kv
