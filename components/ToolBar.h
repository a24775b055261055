#pragma once
// The tool bar every window builds in code: flat, all four edges, automatic size, hints shown, and
// one-call adders of buttons, separators, check boxes, labels and edits.
#include "platform/ui/ComCtrls.h"
#include "platform/ui/StdCtrls.h"

#include <initializer_list>

namespace kv {

class TMToolBar : public TToolBar {
    Q_OBJECT
public:
    explicit TMToolBar(TComponent *owner = nullptr);

    // Bound to the action with that style and drop-down menu; no action: a 6-pixel separator.
    TToolButton *AddToolButton(TBasicAction *action, TPopupMenu *menu, TToolButtonStyle style);
    // Caption as caption and hint, the image and the drop-down menu.
    TToolButton *AddToolButton(const QString &caption, int imageIndex, TPopupMenu *menu, TToolButtonStyle style);
    // A button of the style and width (separators and dividers of a chosen width).
    TToolButton *AddToolButton(int width, TToolButtonStyle style);
    TCheckBox *AddCheckBox(TBasicAction *action, int width);
    TLabel *AddLabel(const QString &caption, int fontSize, TFontStyles fontStyle, TColor fontColor);
    TEdit *AddEdit(int width);
};

// A bar standing at the left or right edge of the parent: its buttons one under another, the bar as
// wide as the widest of them needs (pictures of the shared 16-pixel list).
TMToolBar *CreateSideToolBar(TComponent *owner, const QString &name, TWinControl *parent, TAlign align);

// The commands of a view of one file's content ("Загрузить файл", "Сохранить файл", "Удалить") in a list of the
// owner's own (actions outside a list get no idle update), and the tool bar at the owner's top: a separator, each
// leading action after a separator of its own, then delete, save and load.
struct TFileCommands {
    TActionList *List = nullptr;
    TAction *Load = nullptr, *Save = nullptr, *Delete = nullptr;
    TMToolBar *Bar = nullptr;
};
TFileCommands CreateFileCommands(TWinControl *owner, TNotifyEvent onLoad, TNotifyEvent onSave, TNotifyEvent onDelete,
                                 TNotifyEvent onUpdate, std::initializer_list<TAction *> leading = {});

// The tool bar's label " %s: " in 8-point black, centred; nothing for an empty text.
TLabel *AddToolBarLabel(TMToolBar *bar, const QString &text);
// A 2-pixel divider and then a live splitter, 5 wide, bevelled, enabled as given.
TSplitter *AddToolBarSplitter(TMToolBar *bar, bool enabled);

} // namespace kv
