/*
 * Builds tool bars and fills them child by child. The adders create each control with the bar as
 * both owner and parent and return it for further setup; the free functions build on them to make
 * side bars, labels, splitters and a complete set of file commands.
 */
#include "components/ToolBar.h"

#include "components/ControlBuilders.h"

namespace kv {

TMToolBar::TMToolBar(TComponent *owner) : TToolBar(owner)
{
    SetFlat(true);
    SetEdgeBorders(TEdgeBorders(ebLeft) | ebTop | ebRight | ebBottom);
    SetAutoSize(true);
    SetShowHint(true);
}

// A null action decides the branch: style and menu are then ignored, so AddToolButton(nullptr,
// nullptr, tbsButton) still gives a separator.
TToolButton *TMToolBar::AddToolButton(TBasicAction *action, TPopupMenu *menu, TToolButtonStyle style)
{
    auto *b = new TToolButton(this);
    if (action) {
        b->SetStyle(style);
        b->SetAction(action);
        b->SetDropdownMenu(menu);
    } else {
        b->SetStyle(tbsSeparator);
        b->SetWidth(6);
    }
    b->SetParent(this);
    return b;
}

TToolButton *TMToolBar::AddToolButton(const QString &caption, int imageIndex, TPopupMenu *menu, TToolButtonStyle style)
{
    auto *b = new TToolButton(this);
    b->SetParent(this);
    b->SetStyle(style);
    b->SetHint(caption);
    b->SetCaption(caption);
    b->SetImageIndex(imageIndex);
    b->SetDropdownMenu(menu);
    return b;
}

TToolButton *TMToolBar::AddToolButton(int width, TToolButtonStyle style)
{
    auto *b = new TToolButton(this);
    b->SetStyle(style);
    b->SetWidth(width);
    b->SetParent(this);
    return b;
}

TCheckBox *TMToolBar::AddCheckBox(TBasicAction *action, int width)
{
    auto *c = new TCheckBox(this);
    c->SetAction(action);
    c->SetWidth(width);
    c->SetParent(this);
    return c;
}

TLabel *TMToolBar::AddLabel(const QString &caption, int fontSize, TFontStyles fontStyle, TColor fontColor)
{
    auto *l = new TLabel(this);
    l->SetCaption(caption);
    l->Font()->SetSize(fontSize);
    l->Font()->SetStyle(fontStyle);
    l->Font()->SetColor(fontColor);
    l->SetParent(this);
    return l;
}

TEdit *TMToolBar::AddEdit(int width)
{
    auto *e = new TEdit(this);
    e->SetWidth(width);
    e->SetParent(this);
    return e;
}

// The alignment also picks the direction: alLeft and alRight give a column, while alTop, for one,
// keeps a row.
TMToolBar *CreateSideToolBar(TComponent *owner, const QString &name, TWinControl *parent, TAlign align)
{
    auto *bar = SetupControl(new TMToolBar(owner), name, parent, align);
    bar->SetImages(GetImageList(16));
    // a row of buttons at a side would be cut by the bar's width: the buttons stand in a column
    bar->SetVertical(align == alLeft || align == alRight);
    return bar;
}

TLabel *AddToolBarLabel(TMToolBar *bar, const QString &text)
{
    // Callers must expect nullptr: neither a missing bar nor an empty text creates a label.
    // Otherwise "Имя" becomes " Имя: ".
    if (!bar || text.isEmpty())
        return nullptr;
    TLabel *l = bar->AddLabel(QStringLiteral(" %1: ").arg(text), 8, {}, clBlack);
    l->SetAlignment(taCenter);
    l->SetLayout(tlCenter);
    return l;
}

TSplitter *AddToolBarSplitter(TMToolBar *bar, bool enabled)
{
    if (!bar)
        return nullptr;
    bar->AddToolButton(2, tbsDivider);
    auto *s = new TSplitter(bar);
    s->SetResizeStyle(rsUpdate);
    // Through the cast, the lookup of SetEnabled starts in TControl, not in TSplitter.
    static_cast<TControl *>(s)->SetEnabled(enabled);
    s->SetBeveled(true);
    s->SetWidth(5);
    // as high as the row it stands in: the bar takes the height of its tallest child
    s->SetHeight(bar->ButtonHeight());
    s->SetParent(bar);
    return s;
}

// Only Save gets onUpdate; Load and Delete are made without an update handler. The pointers in
// leading must not be null, since SetActionList is called on each of them.
TFileCommands CreateFileCommands(TWinControl *owner, TNotifyEvent onLoad, TNotifyEvent onSave, TNotifyEvent onDelete,
                                 TNotifyEvent onUpdate, std::initializer_list<TAction *> leading)
{
    TFileCommands c;
    c.List = new TActionList(owner);
    // CreateAction takes the update handler before the execute handler, the reverse of this
    // function's own parameters; both are TNotifyEvent here, so a swap would compile unnoticed.
    c.Load = CreateAction(owner, QStringLiteral("LoadAction"), QString(), nullptr, std::move(onLoad), 20,
                          QStringLiteral("Загрузить файл"));
    c.Save = CreateAction(owner, QStringLiteral("SaveAction"), QString(), std::move(onUpdate), std::move(onSave), 18,
                          QStringLiteral("Сохранить файл"));
    c.Delete = CreateAction(owner, QStringLiteral("DeleteAction"), QString(), nullptr, std::move(onDelete), 10,
                            QStringLiteral("Удалить"));
    for (TAction *a : {c.Load, c.Save, c.Delete})
        a->SetActionList(c.List);
    for (TAction *a : leading)
        a->SetActionList(c.List);

    c.Bar = new TMToolBar(owner);
    SetupControl(c.Bar, QStringLiteral("ToolBar"), owner, alTop);
    c.Bar->SetImages(GetImageList(16));
    // Two leading actions A and B give: separator, A, separator, B, separator, delete, save, load.
    // With none, the bar starts at the separator after this loop.
    for (TAction *a : leading) {
        c.Bar->AddToolButton(nullptr, nullptr, tbsSeparator);
        c.Bar->AddToolButton(a, nullptr, tbsButton);
    }
    c.Bar->AddToolButton(nullptr, nullptr, tbsSeparator);
    for (TAction *a : {c.Delete, c.Save, c.Load})
        c.Bar->AddToolButton(a, nullptr, tbsButton);
    return c;
}

} // namespace kv
