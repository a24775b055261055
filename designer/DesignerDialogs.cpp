/*
 * Lets a property window rewrite what an inspector shows from its caption table, and adds the
 * button panel the designers use. The first window made saves the three shared inspector hooks and
 * installs its own; each of those asks AnsweringFor for a window and calls that window's handler,
 * which finds the row through FindEntry. The windows share one hook stack: the constructor appends
 * to it, the destructor removes, and the last removal puts the saved hooks back. Lookups happen
 * when the inspector calls, so a table has to be filled before its rows are shown.
 */
#include "designer/DesignerDialogs.h"

#include "components/SpeedButton.h"
#include "inspector/ClassInspector.h"

#include <QList>
#include <QPainter>

namespace kv {

namespace {

// The living windows in the order they were made, and the hooks that were in place before the first.
struct TCaptionHookStack {
    QList<TPropertiesDialog *> Windows;
    // The three saved hooks hold something only while Windows is not empty.
    TItemTranslateHook SavedTranslate;
    TItemCommentHook SavedComment;
    TDrawPropertyHook SavedDraw;
};

TCaptionHookStack &CaptionHooks()
{
    static TCaptionHookStack stack;
    return stack;
}

void PushCaptionHooks(TPropertiesDialog *window)
{
    TCaptionHookStack &s = CaptionHooks();
    // Only the first window saves and replaces the hooks. A second one doing so would save our own
    // lambdas as the previous hooks, and the last removal would then restore those.
    if (s.Windows.isEmpty()) {
        s.SavedTranslate = ItemTranslateHook();
        s.SavedComment = ItemCommentHook();
        s.SavedDraw = DrawPropertyHook();
        // The lambdas capture no window; they look one up at each call, so they stay valid while
        // windows come and go in any order.
        ItemTranslateHook() = [](TClassInspector *sender, const QString &cls, QString &name) {
            if (TPropertiesDialog *w = TPropertiesDialog::AnsweringFor(sender))
                w->ItemTranslate(sender, cls, name);
        };
        ItemCommentHook() = [](TClassInspector *sender, const QString &cls, const QString &prop, QString &hint) {
            if (TPropertiesDialog *w = TPropertiesDialog::AnsweringFor(sender))
                w->PropertyComment(sender, cls, prop, hint);
        };
        DrawPropertyHook() = [](TClassInspector *sender, const QString &cls, const QString &prop, QPainter &p) {
            if (TPropertiesDialog *w = TPropertiesDialog::AnsweringFor(sender))
                w->DrawProperty(sender, cls, prop, p);
        };
    }
    s.Windows.append(window);
}

void RemoveCaptionHooks(TPropertiesDialog *window)
{
    TCaptionHookStack &s = CaptionHooks();
    // With windows A and B listed, removing A leaves B answering and the hooks in place; removing
    // B then restores them. A window that is not listed changes nothing.
    if (!s.Windows.removeOne(window) || !s.Windows.isEmpty())
        return;
    ItemTranslateHook() = std::move(s.SavedTranslate);
    ItemCommentHook() = std::move(s.SavedComment);
    DrawPropertyHook() = std::move(s.SavedDraw);
    s.SavedTranslate = nullptr;
    s.SavedComment = nullptr;
    s.SavedDraw = nullptr;
}

} // namespace

// ---- TPropertiesDialog ------------------------------------------------------------------------------

TPropertiesDialog::TPropertiesDialog(TComponent *owner) : TMForm(owner)
{
    // the root of the settings key paths of everything the window owns
    SetTag(1111);
    SetBorderStyle(bsSizeable);
    // Done last: if an earlier step here threw, the destructor would not run and the list would
    // keep a pointer to a dead window.
    PushCaptionHooks(this);
}

TPropertiesDialog::~TPropertiesDialog() { RemoveCaptionHooks(this); }

TPropertiesDialog *TPropertiesDialog::Answering()
{
    const TCaptionHookStack &s = CaptionHooks();
    return s.Windows.isEmpty() ? nullptr : s.Windows.last();
}

TPropertiesDialog *TPropertiesDialog::AnsweringFor(const QObject *inspector)
{
    const TCaptionHookStack &s = CaptionHooks();
    // The walk starts at the inspector itself and goes up through its parents, so the nearest
    // listed window wins. A null inspector skips the loop and gets the newest window.
    for (const QObject *o = inspector; o; o = o->parent())
        for (TPropertiesDialog *w : s.Windows)
            if (w == o)
                return w;
    return Answering();
}

void TPropertiesDialog::AddProperty(const QString &key, const QString &caption, const QString &hint, TColor color,
                                    int style)
{
    // Checked before the insert because QMap::insert would overwrite the first entry.
    if (m_options.contains(key)) {
        Application()->MessageBox(QStringLiteral("Наименование проперти <%1> уже добавлено").arg(key),
                                  QStringLiteral("ВНИМАНИЕ!"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    TPropOptions entry;
    entry.Caption = caption;
    entry.Hint = hint;
    entry.Color = color;
    entry.Value = style;
    m_options.insert(key, entry);
}

void TPropertiesDialog::AddProperties(const TPropOptionsMap &table)
{
    // An empty table takes the whole map in one assignment, which QMap shares without copying the
    // entries. Otherwise entries go in one by one, and each key already present brings up its own
    // message.
    if (m_options.isEmpty()) {
        m_options = table;
        return;
    }
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        AddProperty(it.key(), it->Caption, it->Hint, it->Color, it->Value);
}

const TPropOptions *TPropertiesDialog::FindEntry(const QString &className, const QString &propName) const
{
    if (m_options.isEmpty())
        return nullptr;
    // The class key is tried first. For class TInfoOptions and name Web it is "TInfoOptions::Web";
    // if that is absent, plain "Web" is tried.
    if (!className.isEmpty()) {
        auto it = m_options.constFind(className + QLatin1String("::") + propName);
        if (it != m_options.cend())
            return &*it;
    }
    auto it = m_options.constFind(propName);
    return it == m_options.cend() ? nullptr : &*it;
}

void TPropertiesDialog::ItemTranslate(TClassInspector *, const QString &className, QString &caption) const
{
    // The caption arrives holding the property name, which is the lookup key, and leaves holding
    // the text to show. Without an entry it stays the name.
    if (const TPropOptions *e = FindEntry(className, caption))
        caption = e->Caption;
}

void TPropertiesDialog::PropertyComment(TClassInspector *, const QString &className, const QString &propName,
                                        QString &hint) const
{
    // An entry with an empty hint still overwrites, so the row's hint becomes blank.
    if (const TPropOptions *e = FindEntry(className, propName))
        hint = e->Hint;
}

void TPropertiesDialog::DrawProperty(TClassInspector *, const QString &className, const QString &propName,
                                     QPainter &painter) const
{
    const TPropOptions *e = FindEntry(className, propName);
    if (!e)
        return;
    // Colour and style are independent: clNone keeps the painter's pen but the style below still
    // applies.
    if (e->Color != clNone)
        painter.setPen(ColorToQColor(e->Color));
    if (e->Value == kKeepStyle)
        return;
    QFont font = painter.font();
    // All four attributes are set, so one style replaces the font's earlier ones: 2 gives
    // underline and clears bold, italic and strike-out. A value outside 0 to 3, other than
    // kKeepStyle, clears all four.
    font.setBold(e->Value == 0);
    font.setItalic(e->Value == 1);
    font.setUnderline(e->Value == 2);
    font.setStrikeOut(e->Value == 3);
    painter.setFont(font);
}

// ---- TDesignerDialog --------------------------------------------------------------------------------

TDesignerDialog::TDesignerDialog(TComponent *owner) : TPropertiesDialog(owner)
{
    BPanel = SetupControl(new TPanel(this), QStringLiteral("BPanel"), this, alBottom);
    BPanel->SetHeight(36);
    BPanel->SetCaption(QString());

    // Both buttons start 80 wide, at 10 and at 100, which leaves a gap of 10 until ArrangeButtons
    // places them.
    const auto button = [this](const QString &name, int left, const QString &caption) {
        auto *b = new TMSpeedButton(BPanel);
        b->SetName(name);
        b->SetParent(BPanel);
        b->SetAlign(alNone);
        b->SetBounds(left, 0, 80, 24);
        b->SetCaption(caption);
        return b;
    };
    OKButton = button(QStringLiteral("OKButton"), 10, QStringLiteral("Сохранить"));
    OKButton->OnClick = [this](QObject *sender) { OKButtonClick(sender); };
    CancelButton = button(QStringLiteral("CancelButton"), 100, QStringLiteral("Отмена"));
    CancelButton->OnClick = [this](QObject *sender) { CancelButtonClick(sender); };

    // the panel takes its new width after the form's own size notification; arrange again then
    BPanel->OnResize = [this](QObject *) { ArrangeButtons(); };
    // Needs the panel and both buttons, so it comes after they are all made.
    ArrangeButtons();
}

void TDesignerDialog::ArrangeButtons() { PlaceDialogButtons(BPanel, OKButton, CancelButton); }

void TDesignerDialog::Resizing(TWindowState state)
{
    ArrangeButtons();
    TPropertiesDialog::Resizing(state);
}

void TDesignerDialog::OKButtonClick(QObject *)
{
    Close();
    SetModalResult(mrOk);
}

void TDesignerDialog::CancelButtonClick(QObject *)
{
    Close();
    SetModalResult(mrCancel);
}

} // namespace kv
