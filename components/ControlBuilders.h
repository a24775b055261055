#pragma once
// One-call builders of controls, actions and the shared image lists for windows built in code.
#include "platform/ui/ActnList.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

class QIODevice;

namespace kv {
class TRadioGroup;

class TCanvas;
class TComboBox;
class TCustomListBox;
class TField;
class TImage;
class TLabel;
class TTreeNode;

// The shared 16- and 32-pixel lists of the image-list data module; null for any other size or
// while the module does not exist. The module registers its lists when it is created and clears
// them (null, null) when it goes.
TCustomImageList *GetImageList(int size);
void RegisterSharedImageLists(TCustomImageList *list16, TCustomImageList *list32);

// Whether the node shows the checked box of the shared list (image 27).
bool IsCheckedNode(const TTreeNode *node);

// Loads a picture by its first two bytes: "BM" a bitmap, FF D8 a JPEG (kept as a bitmap); an empty
// stream clears the picture, anything else leaves it as it was. Read from the start, the stream
// rewound after the peek.
void LoadImageFromStream(TImage *image, QIODevice *stream);

// Moves the selected item (text, object and check state) to wrapIndex when the selection is at
// edgeIndex, else to targetIndex; the moved item stays selected. Nothing without a selection.
void MoveListBoxItem(TCustomListBox *list, int edgeIndex, int wrapIndex, int targetIndex);
// 0 up, 1 down (both wrap round), 2 to the top (the first item goes to the end), 3 to the bottom.
void ShiftListBoxItem(TCustomListBox *list, int direction);

// A label (combo box) on the owner, set up without alignment; each of left, top, width and height
// is applied only when it is not 0.
TLabel *CreateLabel(TWinControl *owner, const QString &name, const QString &caption, int left = 0, int top = 0,
                    int width = 0, int height = 0);
TComboBox *CreateComboBox(TWinControl *owner, const QString &name, int left = 0, int top = 0, int width = 0,
                          int height = 0);

// The field's component name: the name when it is a Latin identifier, else its transliteration.
void SetFieldComponentName(TField *field, const QString &name);

// Tooltips over rectangles of a window (the rectangles a control draws itself, such as grid
// cells): one tooltip object per parent window, tools by (window, id).
class TToolTipWindow : public QObject {
    Q_OBJECT
public:
    explicit TToolTipWindow(QObject *parent) : QObject(parent) {}
    void AddTool(QWidget *window, const QRect &rect, int id, const QString &text);
    void SetToolRect(QWidget *window, const QRect &rect, int id);
    // The text of the first tool of the window whose rectangle holds the point; empty for none.
    QString TextAt(QWidget *window, const QPoint &point) const;
    int ToolCount() const { return int(m_tools.size()); }
    // A tooltip event inside a tool of the watched window shows its text and is taken.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Tool {
        QPointer<QWidget> Window;
        int Id = 0;
        QRect Rect;
        QString Text;
    };
    Tool *Find(QWidget *window, int id);
    QList<Tool> m_tools;
};
TToolTipWindow *CreateToolTipWindow(QWidget *parent);
void AddToolTip(TToolTipWindow *tip, QWidget *window, const QRect &rect, int toolId, const QString &text);
void SetToolTipRect(TToolTipWindow *tip, QWidget *window, const QRect &rect, int toolId);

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

// The width at which the radio group shows every caption whole in its columns, at least `least`.
int RadioGroupFitWidth(const TRadioGroup *group, int least);
// Keeps a radio group standing to the side (alLeft or alRight) fitted as its height changes: its choices in as
// few columns as that height holds each one whole, its width fitted to them, at least `least`.
void KeepRadioGroupFitted(TRadioGroup *group, int least);

} // namespace kv
