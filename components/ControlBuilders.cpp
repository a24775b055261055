/*
 * Creates and adjusts labels, combo boxes, actions, menu items, tooltips and radio groups for
 * windows assembled in code. The shared image lists sit in two file-level pointers;
 * DrawImageAndText fetches the 16-pixel one through GetImageList, so it draws nothing until
 * RegisterSharedImageLists has run. Both list box functions choose a destination index and leave
 * the move to MoveItem, and the label and combo box builders share PlaceNew. TToolTipWindow keeps
 * its rectangles in one list and answers tooltip events as an event filter on the windows added to
 * it.
 */
#include "components/ControlBuilders.h"

#include "components/ControlHelpers.h"
#include "foundation/Idents.h"
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/StdCtrls.h"

#include <QEvent>
#include <QRadioButton>
#include <QHelpEvent>
#include <QIODevice>
#include <QPointer>
#include <QToolTip>

namespace kv {

namespace {
// QPointer turns null by itself when a list is destroyed, so GetImageList then returns null
// instead of a dangling pointer. The pointers own nothing.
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

bool IsCheckedNode(const TTreeNode *node) { return node && node->ImageIndex() == ImageChecked; }

void LoadImageFromStream(TImage *image, QIODevice *stream)
{
    if (!image || !stream)
        return;
    // Emptiness is tested before the signature, because an empty stream would otherwise match
    // neither format and leave the old picture in place.
    if (stream->size() == 0) {
        image->Picture()->LoadFromData(QByteArray());
        return;
    }
    stream->seek(0);
    const QByteArray head = stream->read(2);
    stream->seek(0);
    const bool bitmap = head == QByteArrayLiteral("BM");
    // The size is checked first because a one-byte stream yields a one-byte head. The casts to
    // uchar matter where char is signed: the byte FF would then read as -1 and never equal 0xFF.
    const bool jpeg = head.size() == 2 && uchar(head[0]) == 0xFF && uchar(head[1]) == 0xD8;
    if (!bitmap && !jpeg)
        return;
    const QByteArray bytes = stream->readAll();
    // Leaves the stream at its start again, so a caller can read the same bytes once more.
    stream->seek(0);
    if (bitmap) {
        image->Picture()->LoadFromData(bytes);
        return;
    }
    // A JPEG becomes the picture's bitmap: decoded once, not kept as JPEG bytes.
    QImage img;
    // A stream with the JPEG mark that cannot be decoded throws here, before SetImage, so the
    // picture still holds its former content.
    if (!img.loadFromData(bytes, "JPEG"))
        throw EInvalidGraphic(QStringLiteral("Invalid picture: JPEG"));
    image->Picture()->SetImage(img);
}

namespace {
// Text, object and check state are read first, since they can no longer be fetched by the old
// index after the deletion. The index to is the final position, counted with the item already
// taken out: moving B from 1 to 3 in A, B, C, D leaves A, C, D and then gives A, C, D, B. Both
// indexes must lie in 0 to count - 1; the callers check this.
void MoveItem(TCustomListBox *list, int from, int to)
{
    TStrings *items = list->Items();
    auto *check = dynamic_cast<TCheckListBox *>(list);
    const bool checked = check && check->Checked(from);
    const QString text = items->Strings(from);
    void *object = items->Objects(from);
    items->Delete(from);
    items->InsertObject(to, text, object);
    if (check)
        check->SetChecked(to, checked);
    list->SetItemIndex(to);
}
} // namespace

void MoveListBoxItem(TCustomListBox *list, int edgeIndex, int wrapIndex, int targetIndex)
{
    if (!list)
        return;
    const int selected = list->ItemIndex();
    const int count = list->Count();
    if (selected < 0 || selected >= count)
        return;
    // With edgeIndex 0, wrapIndex 4 and targetIndex 1, a selection at 0 goes to 4 and a selection
    // elsewhere goes to 1. A destination outside the list cancels the move.
    const int dest = selected == edgeIndex ? wrapIndex : targetIndex;
    if (dest < 0 || dest >= count)
        return;
    MoveItem(list, selected, dest);
}

void ShiftListBoxItem(TCustomListBox *list, int direction)
{
    if (!list)
        return;
    // ShiftDestination returns -1 for a missing selection or an unknown direction, and the list is
    // then left alone.
    const int dest = ShiftDestination(list->Count(), list->ItemIndex(), direction);
    if (dest >= 0)
        MoveItem(list, list->ItemIndex(), dest);
}

namespace {
// Zero means "not given": that coordinate or size stays as the constructor and SetupControl left
// it. The before hook runs once, between the set-up and the geometry.
template <class T> T *PlaceNew(T *control, const QString &name, TWinControl *owner, int left, int top, int width,
                               int height, const std::function<void(T *)> &before = {})
{
    SetupControl(control, name, owner, alNone);
    // The caption comes before the geometry, so that an auto-sized label keeps the size given.
    if (before)
        before(control);
    if (left != 0)
        control->SetLeft(left);
    if (top != 0)
        control->SetTop(top);
    if (width != 0)
        control->SetWidth(width);
    if (height != 0)
        control->SetHeight(height);
    return control;
}
} // namespace

TLabel *CreateLabel(TWinControl *owner, const QString &name, const QString &caption, int left, int top, int width,
                    int height)
{
    // TLabel is named explicitly because the compiler cannot deduce T from a lambda passed as a
    // std::function. Capturing the caption by reference is enough, as the hook runs before
    // PlaceNew returns.
    return PlaceNew<TLabel>(new TLabel(owner), name, owner, left, top, width, height,
                            [&caption](TLabel *label) { label->SetCaption(caption); });
}

TComboBox *CreateComboBox(TWinControl *owner, const QString &name, int left, int top, int width, int height)
{
    return PlaceNew(new TComboBox(owner), name, owner, left, top, width, height);
}

void SetFieldComponentName(TField *field, const QString &name)
{
    if (field)
        field->SetName(FieldComponentName(name));
}

// The pointer returned goes into m_tools and holds only until the list changes, so callers use it
// at once.
TToolTipWindow::Tool *TToolTipWindow::Find(QWidget *window, int id)
{
    for (Tool &t : m_tools)
        if (t.Window == window && t.Id == id)
            return &t;
    return nullptr;
}

void TToolTipWindow::AddTool(QWidget *window, const QRect &rect, int id, const QString &text)
{
    if (!window)
        return;
    // Adding a known (window, id) pair again updates its rectangle and text in place, so the list
    // holds no duplicates.
    if (Tool *t = Find(window, id)) {
        t->Rect = rect;
        t->Text = text;
        return;
    }
    m_tools.append({window, id, rect, text});
    // Qt keeps a single entry for a filter object installed repeatedly on the same window, so a
    // window with several tools still sends each event here once.
    window->installEventFilter(this);
}

void TToolTipWindow::SetToolRect(QWidget *window, const QRect &rect, int id)
{
    if (Tool *t = Find(window, id))
        t->Rect = rect;
}

QString TToolTipWindow::TextAt(QWidget *window, const QPoint &point) const
{
    for (const Tool &t : m_tools)
        if (t.Window == window && t.Rect.contains(point))
            return t.Text;
    return QString();
}

// The cast to QHelpEvent is valid only after the type check. Where rectangles overlap, the tool
// added first wins, as in TextAt. A tool whose window has been destroyed holds a null pointer and
// matches nothing.
bool TToolTipWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *w = qobject_cast<QWidget *>(watched);
        auto *help = static_cast<QHelpEvent *>(event);
        for (const Tool &t : m_tools)
            if (t.Window == w && t.Rect.contains(help->pos())) {
                // Passing the rectangle lets Qt hide the tip once the cursor leaves it, so a
                // neighbouring cell can show its own text.
                QToolTip::showText(help->globalPos(), t.Text, w, t.Rect);
                return true;
            }
    }
    return QObject::eventFilter(watched, event);
}

TToolTipWindow *CreateToolTipWindow(QWidget *parent) { return new TToolTipWindow(parent); }

void AddToolTip(TToolTipWindow *tip, QWidget *window, const QRect &rect, int toolId, const QString &text)
{
    if (tip)
        tip->AddTool(window, rect, toolId, text);
}

void SetToolTipRect(TToolTipWindow *tip, QWidget *window, const QRect &rect, int toolId)
{
    if (tip)
        tip->SetToolRect(window, rect, toolId);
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
    // Comes after both handlers are assigned, so that the action sees the final pair.
    a->HandlerChanged();
    return a;
}

namespace {
// The owner and the parent are separate arguments: a top-level item is owned by the menu but added
// to its Items(), while a sub-item is owned by the very item it is added to.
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

// The group must not be null. For example, with a widest button of 80, two columns and a frame of
// 10, the width is 10 + 2 * (80 + 6) = 182, or least if that is larger.
int RadioGroupFitWidth(const TRadioGroup *group, int least)
{
    int widest = 0;
    for (int i = 0; i < group->Items()->Count(); ++i)
        if (QRadioButton *b = group->Buttons(i))
            widest = std::max(widest, b->sizeHint().width());
    // each column's button stands 6 pixels in; the frame around them as the group has it now
    const int frame = group->Width() - group->AlignRect().width();
    return std::max(least, frame + std::max(group->Columns(), 1) * (widest + 6));
}

void KeepRadioGroupFitted(TRadioGroup *group, int least)
{
    // The tallest button sets the row height, starting from 1 so that the division below is
    // defined even without buttons.
    auto fit = [group, least](QObject *) {
        const int n = group->Items()->Count();
        int row = 1;
        for (int i = 0; i < n; ++i)
            if (QRadioButton *b = group->Buttons(i))
                row = std::max(row, b->sizeHint().height());
        // a group too low for its choices one under another squeezes them into each other's rows
        const int rows = std::max(1, group->AlignRect().height() / row);
        // Rounds up so that no choice is left over: 7 choices with room for 3 rows give (7 + 2) /
        // 3 = 3 columns. An empty group gets 1.
        const int columns = std::clamp((n + rows - 1) / rows, 1, std::max(n, 1));
        // Ends the recursion: the SetWidth below can fire OnResize again, and at an unchanged
        // height that call finds the column count already right.
        if (columns == group->Columns())
            return;
        // The columns are set before the width, because RadioGroupFitWidth reads the group's
        // current column count.
        group->SetColumns(columns);
        group->SetWidth(RadioGroupFitWidth(group, least));
    };
    // Takes the group's single OnResize slot, replacing a handler set earlier. The direct call
    // after it fits the group at once, without waiting for a resize.
    group->OnResize = fit;
    fit(nullptr);
}

} // namespace kv
