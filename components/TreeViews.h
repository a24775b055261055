#pragma once
// The tree view of every window (shared icons, hot tracking, scrolling by itself while something
// is dragged near its top or bottom edge) and the combo box of task objects drawn with their
// designer icons.
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

#include <functional>

namespace kv {

class TBaseTreeView : public TTreeView {
    Q_OBJECT
public:
    explicit TBaseTreeView(TComponent *owner = nullptr);

    // Called after every repaint of the tree (controls placed over nodes follow scrolling).
    TNotifyEvent OnPaint;

    // The owner switches it on when a drag starts over the tree and off when it ends.
    void SetDragScroll(bool on);
    bool DragScroll() const;
    // One tick of the drag-scroll timer: nothing unless the tree is the target of a drag.
    void DragScrollTimer();
    // Steps 2 to 4 of a tick for the mouse at p (client coordinates).
    void DragScrollAt(const QPoint &p);
    int TickCount() const { return m_ticks; }
    TTimer *ScrollTimer() const { return m_timer; }

protected:
    bool viewportEvent(QEvent *event) override;

private:
    TTimer *m_timer;
    int m_ticks = 0;
};

// The width a tree needs to show every name whole at its level, opened or not, with its picture and a
// vertical scroll bar.
int TreeNamesWidth(const TTreeView *tree);

// Owner-drawn combo box of task objects: item 0 is "none", every other item carries a task
// object ID as its object and is drawn with the designer's icon of the object's type.
class TObjectComboBox : public TComboBox {
    Q_OBJECT
public:
    explicit TObjectComboBox(TComponent *owner = nullptr);

    // The icon of the object with that ID in the task the box lists (the picture of its type's descriptor),
    // or -1 when there is no such object or its type is not on the palette. Set by whoever fills the box.
    std::function<int(int objectId)> ObjectImage;
    // The icon an item is drawn with: 248 for item 0, ObjectImage's answer for others, 231 when it
    // has none.
    int ItemImageIndex(int index) const;

    void DrawItem(int index, const QRect &rect, TOwnerDrawState state) override;

protected:
    void paintEvent(QPaintEvent *e) override;
};

} // namespace kv
