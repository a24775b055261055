#include "components/ControlBuilders.h"

#include "platform/ui/Graphics.h"

#include <QPointer>

namespace kv {

namespace {
QPointer<TCustomImageList> g_list16, g_list32;
}

TCustomImageList *GetImageList(int size)
{
    if (size == 16)
        return g_list16;
    if (size == 32)
        return g_list32;
    return nullptr;
}

void RegisterSharedImageLists(TCustomImageList *list16, TCustomImageList *list32)
{
    g_list16 = list16;
    g_list32 = list32;
}

TAction *CreateAction(TComponent *owner, const QString &name, const QString &caption, TNotifyEvent onUpdate,
                      TNotifyEvent onExecute, int imageIndex, const QString &hint)
{
    auto *a = new TAction(owner);
    a->SetName(name);
    a->SetCaption(caption);
    a->SetHint(hint);
    a->OnUpdate = std::move(onUpdate);
    a->OnExecute = std::move(onExecute);
    a->SetImageIndex(imageIndex);
    a->HandlerChanged();
    return a;
}

namespace {
TMenuItem *NewItem(TComponent *owner, TMenuItem *parent, TBasicAction *action)
{
    auto *item = new TMenuItem(owner);
    if (action)
        item->SetAction(action);
    else
        item->SetCaption(QStringLiteral("-"));
    parent->Add(item);
    return item;
}
TMenuItem *NewTagged(TComponent *owner, TMenuItem *parent, const QString &caption, int tag)
{
    auto *item = new TMenuItem(owner);
    item->SetCaption(caption);
    item->SetTag(tag);
    parent->Add(item);
    return item;
}
} // namespace

TMenuItem *AddMenuItem(TMenu *menu, TBasicAction *action)
{
    return menu ? NewItem(menu, menu->Items(), action) : nullptr;
}

TMenuItem *AddSubMenuItem(TMenuItem *parent, TBasicAction *action)
{
    return parent ? NewItem(parent, parent, action) : nullptr;
}

TMenuItem *AddPopupMenuItem(TMenu *menu, const QString &caption, int tag)
{
    return menu ? NewTagged(menu, menu->Items(), caption, tag) : nullptr;
}

TMenuItem *AddSubMenuItemTagged(TMenuItem *parent, const QString &caption, int tag)
{
    return parent ? NewTagged(parent, parent, caption, tag) : nullptr;
}

void DrawImageAndText(TCanvas *canvas, const QRect &rect, const QString &text, int imageIndex)
{
    TCustomImageList *list = GetImageList(16);
    if (!canvas || !list)
        return;
    canvas->FillRect(rect);
    list->Draw(canvas, rect.left() + 1, rect.top(), imageIndex);
    if (!text.isEmpty()) {
        QRect r = rect.translated(18, 2);
        canvas->DrawText(text, r, dtSingleLine | dtEndEllipsis | dtNoPrefix);
    }
}

} // namespace kv
