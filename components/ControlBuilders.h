#pragma once
// One-call builders of controls, actions and the shared image lists for windows built in code.
#include "platform/ui/ActnList.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"

#include <QString>

namespace kv {

class TCanvas;

// The shared 16- and 32-pixel lists of the image-list data module; null for any other size or
// while the module does not exist. The module registers its lists when it is created and clears
// them (null, null) when it goes.
TCustomImageList *GetImageList(int size);
void RegisterSharedImageLists(TCustomImageList *list16, TCustomImageList *list32);

// An action with that component name, caption, hint, handlers and image index.
TAction *CreateAction(TComponent *owner, const QString &name, const QString &caption, TNotifyEvent onUpdate,
                      TNotifyEvent onExecute, int imageIndex, const QString &hint);

// A top-level item of the menu bound to the action, or a separator ("-") when there is none; the
// same under a menu item. Captioned items carry a Tag.
TMenuItem *AddMenuItem(TMenu *menu, TBasicAction *action);
TMenuItem *AddSubMenuItem(TMenuItem *parent, TBasicAction *action);
TMenuItem *AddPopupMenuItem(TMenu *menu, const QString &caption, int tag);
TMenuItem *AddSubMenuItemTagged(TMenuItem *parent, const QString &caption, int tag);

// Fills the rectangle, draws the image of the 16-pixel list at (left + 1, top) and the text on one
// line with an end ellipsis 18 pixels right and 2 down; nothing without the shared list.
void DrawImageAndText(TCanvas *canvas, const QRect &rect, const QString &text, int imageIndex);

} // namespace kv
