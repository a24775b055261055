/*
 * Lets a live form be edited in place: a transparent overlay above the form takes mouse and keys,
 * draws handles and outlines, and turns gestures into changes of the real controls, while an event
 * filter keeps user input from the controls themselves. A surface and a target have to be set
 * before SetActive(true), which puts the root on the surface, marks it as being designed and lets
 * UpdateDesigned give non-visual components their icons. Points and rectangles passed between
 * overlay and designer are in the coordinates of the surface's client widget. Listeners can refuse
 * selecting, moving, sizing, inserting and deleting, and may free objects meanwhile, so selection,
 * icons and drag state are held in guarded pointers.
 */
#include "designer/FormDesigner.h"

#include "components/ControlBuilders.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/ImgList.h"
#include "taskmodel/ObjectTypes.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QTabBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr int kHandle = 5;         // side of a sizing handle
constexpr int kDragThreshold = 3;  // pixels before a press becomes a move or a band

// The eight handles of a rectangle, in the order of the edges they move (see HandleEdges).
QList<QRect> DesignHandleRects(const QRect &r)
{
    // Each handle is centred on its edge. For a rectangle with left 10 and width 100 the left
    // handles cover 8 to 12 and the right ones 108 to 112; right() is 109 there, hence the + 1.
    const int h = kHandle, o = kHandle / 2;
    const int l = r.left() - o, t = r.top() - o, rr = r.right() + 1 - o, b = r.bottom() + 1 - o;
    const int cx = r.center().x() - o, cy = r.center().y() - o;
    return {QRect(l, t, h, h),  QRect(cx, t, h, h),  QRect(rr, t, h, h), QRect(rr, cy, h, h),
            QRect(rr, b, h, h), QRect(cx, b, h, h), QRect(l, b, h, h),  QRect(l, cy, h, h)};
}

// Which edges each handle moves: left, top, right, bottom.
struct TDesignEdges {
    bool L, T, R, B;
};
// Indexed like DesignHandleRects, clockwise from the top-left corner. The two orders, the cursor
// switch and kRootHandles have to change together.
constexpr TDesignEdges kHandleEdges[8] = {{true, true, false, false},  {false, true, false, false},
                                          {false, true, true, false},  {false, false, true, false},
                                          {false, false, true, true},  {false, false, false, true},
                                          {true, false, false, true},  {true, false, false, false}};

// The handles the root is sized by: right, bottom-right, bottom.
constexpr int kRootHandles[] = {3, 4, 5};

Qt::CursorShape DesignHandleCursor(int i)
{
    // Opposite handles share a cursor, since they pull along the same line.
    switch (i) {
    case 0: case 4: return Qt::SizeFDiagCursor;
    case 2: case 6: return Qt::SizeBDiagCursor;
    case 1: case 5: return Qt::SizeVerCursor;
    default: return Qt::SizeHorCursor;
    }
}

// Null for a null widget and for one that does not belong to a TWinControl, so callers can pass
// guarded pointers that have been cleared.
TWinControl *DesignWinOf(QWidget *w) { return w ? dynamic_cast<TWinControl *>(TControl::FromWidget(w)) : nullptr; }
QWidget *DesignWidgetOf(TControl *c) { return c ? c->Widget() : nullptr; }

// Rounds to the nearest grid line, halves away from zero: with a grid of 8, 11 gives 8, 12 gives
// 16 and -5 gives -8. A grid of 1 or less leaves the value alone, which also avoids dividing by
// zero.
int SnapTo(int v, int grid) { return grid > 1 ? int(std::lround(double(v) / grid)) * grid : v; }

// Events that would reach a designed control from the user; none of them may run at design time.
bool IsDesignInputEvent(QEvent::Type t)
{
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    case QEvent::ToolTip:
    case QEvent::WhatsThis:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

// A control clicked onto a sibling that fills the rest of its container would lie over it wherever the form
// shows, its rows under the control at run time: it takes the nearer of the container's top and bottom edges
// instead, and the filling sibling gives it room. A control drawn to a size stands where it was drawn.
void TakeEdgeBesideFilling(TWinControl *container, TControl *placed, const QPoint &at)
{
    // A control that already has an alignment of its own keeps it.
    if (placed->Align() != alNone)
        return;
    for (int i = 0; i < container->ControlCount(); ++i) {
        TControl *other = container->Controls(i);
        // isVisibleTo asks whether the sibling would show if the container did, so the fill on a
        // page that is itself hidden still counts.
        if (other == placed || other->Align() != alClient || !other->Widget()->isVisibleTo(container->Widget()))
            continue;
        const QRect r = other->BoundsRect();
        if (!r.contains(at))
            continue;
        // With a sibling covering rows 0 to 99, a click at 30 compares 30 with 69 and goes to the
        // top; one at 70 compares 70 with 29 and goes to the bottom.
        placed->SetAlign(at.y() - r.top() <= r.bottom() - at.y() ? alTop : alBottom);
        return;
    }
}

// The place of a control of that size nearest to the one asked for that lies inside the client area, on the grid:
// a click on the empty surface beside a smaller form puts the control at the form's nearest edge, in sight.
QPoint KeptInside(const QPoint &at, const QSize &size, const QSize &client, int grid)
{
    // With a control of 75 in a room of 200 and a grid of 8, the last place that fits is 125. A
    // wish for 150 becomes 125 / 8 * 8 = 120, rounded down so that the control does not stick out.
    // Places that fit are returned as they came.
    auto fit = [grid](int v, int extent, int room) {
        const int most = std::max(0, room - extent);
        if (v > most)
            v = grid > 1 ? most / grid * grid : most;
        // Negative places are pulled to 0. A control larger than the room also lands at 0, because
        // most is 0 then.
        return std::max(0, v);
    };
    return {fit(at.x(), size.width(), client.width()), fit(at.y(), size.height(), client.height())};
}

} // namespace

// ---- TComponentIcon ----

TComponentIcon::TComponentIcon(TComponent *owner, QObject *component)
    : TGraphicControlT<QWidget>(owner), m_component(component)
{
    SetBounds(0, 0, IconSize, IconSize);
}

// Paints a raised button face with the component class's registered picture, or with letters when
// there is none.
void TComponentIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.fillRect(r, palette().button());
    p.setPen(palette().light().color());
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(palette().dark().color());
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
    QPixmap pm;
    // The class has to be registered, have an image index and find the image list; if one of these
    // fails, the pixmap stays null and the letters are drawn.
    if (m_component)
        if (const TRegisteredClass *rc = FindClass(kv::ClassName(m_component.data())); rc && rc->ImageIndex >= 0)
            if (TCustomImageList *list = GetImageList(16))
                pm = list->GetPixmap(rc->ImageIndex);
    // A pixmap's size counts device pixels: 32 at a ratio of 2 takes up 16 on the widget, so it is
    // divided before centring.
    if (!pm.isNull())
        p.drawPixmap((width() - pm.width() / pm.devicePixelRatio()) / 2,
                     (height() - pm.height() / pm.devicePixelRatio()) / 2, pm);
    else if (m_component) {
        // no picture: the class's capitals
        QString letters;
        // The first character of the class name is skipped, then up to two capitals are taken:
        // TDataSource gives "DS".
        for (QChar ch : kv::ClassName(m_component.data()).mid(1))
            if (ch.isUpper() && letters.size() < 2)
                letters += ch;
        p.setPen(palette().buttonText().color());
        p.drawText(rect(), Qt::AlignCenter, letters);
    }
}

// ---- TDesignSurface ----

TDesignSurface::TDesignSurface(TComponent *owner) : TScrollBox(owner)
{
    SetBorderStyle(bsNone);
    SetColor(clAppWorkSpace);
}

// Coordinates arrive relative to the scroll box and are mapped to its client widget, where the
// designer works. What the designer does not accept is left to the scroll box.
bool TDesignSurface::DragOver(TControl *source, int x, int y, TDragState state)
{
    if (m_designer && m_designer->AcceptsDropAt(ClientWidget()->mapFrom(Widget(), QPoint(x, y))))
        return true;
    return TScrollBox::DragOver(source, x, y, state);
}

// Repeats the test of DragOver at the final point, so that a drop goes to the designer or to the
// scroll box, not to both.
void TDesignSurface::DragDrop(TControl *source, int x, int y)
{
    const QPoint at = ClientWidget()->mapFrom(Widget(), QPoint(x, y));
    if (m_designer && m_designer->AcceptsDropAt(at)) {
        m_designer->InsertDroppedAt(at);
        return;
    }
    TScrollBox::DragDrop(source, x, y);
}

// ---- the overlay: mouse, keys, painting ----

class TDesignerOverlay : public QWidget {
public:
    // A press picks a mode, moves update outlines only, and the release applies the result to the
    // controls. Mouse tracking lets HoverAt set the cursor with no button down, strong focus
    // brings the keys here, and without a system background the form below stays visible.
    TDesignerOverlay(TzFormDesigner *designer, QWidget *parent) : QWidget(parent), d(designer)
    {
        setObjectName(QStringLiteral("DesignOverlay"));
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        setAttribute(Qt::WA_NoSystemBackground);
    }

    // What a press turned into.
    enum TMode { None, Pressed, Moving, Sizing, Band, Inserting };

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QList<QObject *> sel = d->LiveSelection();
        const bool single = sel.size() == 1;
        for (QObject *c : sel) {
            const QRect r = d->ComponentRect(c);
            if (r.isNull())
                continue;
            // Grey handles mark what cannot be sized by dragging: several selected objects, or an
            // icon. HandleAt applies the same rule.
            const bool fixed = !single || d->IconOf(c);
            for (const QRect &h : DesignHandleRects(r)) {
                if (fixed) {
                    p.fillRect(h, Qt::gray);
                } else {
                    p.fillRect(h, Qt::black);
                }
            }
        }
        // With an empty selection the root shows the three handles it can be sized by.
        if (sel.isEmpty() && d->m_target) {
            const QList<QRect> hs = DesignHandleRects(d->ComponentRect(d->m_target.data()));
            p.setPen(Qt::black);
            for (int i : kRootHandles) {
                p.fillRect(hs[i], Qt::white);
                p.drawRect(hs[i].adjusted(0, 0, -1, -1));
            }
        }
        if (mode == Moving || mode == Sizing) {
            QPen pen(Qt::black, 1, Qt::DashLine);
            p.setPen(pen);
            for (const QRect &r : dragRects)
                p.drawRect(r.adjusted(0, 0, -1, -1));
        }
        if (mode == Band || mode == Inserting) {
            QPen pen(Qt::black, 1, Qt::DotLine);
            p.setPen(pen);
            p.drawRect(QRect(pressAt, lastAt).normalized());
        }
    }

    // The handle of the single selection under the point; -1 none.
    int HandleAt(const QPoint &pt, QObject **component) const
    {
        const QList<QObject *> sel = d->LiveSelection();
        if (sel.isEmpty() && d->m_target) {
            // with nothing selected the root is sized by its right and bottom edges
            const QList<QRect> hs = DesignHandleRects(d->ComponentRect(d->m_target.data()));
            // A handle can be caught one pixel outside its square, so the 5 pixel handle reacts
            // over 7.
            for (int i : kRootHandles)
                if (hs[i].adjusted(-1, -1, 1, 1).contains(pt)) {
                    *component = d->m_target.data();
                    return i;
                }
            return -1;
        }
        // Several selected objects, or a single icon, have no active handles.
        if (sel.size() != 1 || d->IconOf(sel.first()))
            return -1;
        const QList<QRect> hs = DesignHandleRects(d->ComponentRect(sel.first()));
        for (int i = 0; i < hs.size(); ++i)
            if (hs[i].adjusted(-1, -1, 1, 1).contains(pt)) {
                *component = sel.first();
                return i;
            }
        return -1;
    }

    // The container a component stands in (itself when it takes controls).
    TWinControl *ContainerOf(QObject *c) const
    {
        // Climbs from the component through its parents to the first control that takes others. A
        // component that is no control has no parents to climb, and the root is used.
        for (auto *ctl = dynamic_cast<TControl *>(AsComponent(c)); ctl; ctl = ctl->Parent())
            if (auto *w = dynamic_cast<TWinControl *>(ctl); w && d->AcceptsControls(w))
                return w;
        return d->Target();
    }

    // Covers the outlines now on screen, with a margin of 2 pixels. mouseMoveEvent takes it before
    // and after a change, so that the old outline is erased as well as the new one drawn.
    QRect RepaintRect() const
    {
        QRect r;
        for (const QRect &x : dragRects)
            r |= x;
        if (mode == Band || mode == Inserting)
            r |= QRect(pressAt, lastAt).normalized();
        return r.adjusted(-2, -2, 2, 2);
    }

    // The order of the tests decides what a press means: a class waiting to be inserted, then a
    // sizing handle, then a page tab, then the object under the mouse. Handles come before objects
    // because they reach over the edge onto neighbours.
    void mousePressEvent(QMouseEvent *e) override
    {
        setFocus(Qt::MouseFocusReason);
        if (e->button() != Qt::LeftButton)
            return;
        pressAt = lastAt = e->position().toPoint();
        mods = e->modifiers();
        const QString cls = d->InsertClass ? d->InsertClass() : QString();
        if (!cls.isEmpty()) {
            mode = Inserting;
            insertClass = cls;
            // The container is fixed at the press. Dragging out a size across other controls does
            // not change where the new one goes.
            insertInto = DesignWidgetOf(ContainerOf(d->ComponentAt(pressAt)));
            d->m_underMouse = insertInto;
            return;
        }
        QObject *handleOwner = nullptr;
        handle = HandleAt(pressAt, &handleOwner);
        // A handle whose object may not be resized does not use up the press, which goes on as an
        // ordinary one.
        if (handle >= 0 && d->CanResize(handleOwner)) {
            mode = Sizing;
            dragged = {handleOwner};
            startRects = {d->ComponentRect(handleOwner)};
            dragRects = startRects;
            return;
        }
        // a page control's tab shows its page, which becomes where drops go
        TTabSheet *page = nullptr;
        if (TPageControl *pc = d->PageTabAt(pressAt, &page)) {
            if (page && pc->ActivePage() != page)
                pc->SetActivePage(page);
            if (!d->IsSelected(pc->Widget()))
                d->SelectComponent(pc->Widget());
            if (page)
                d->m_activeContainer = page->Widget();
            pressed = pc->Widget();
            mode = Pressed;
            update();
            return;
        }
        QObject *hit = d->ComponentAt(pressAt);
        pressed = hit;
        // A point outside the root hits nothing and is treated like the root's own surface.
        const bool onRoot = !hit || hit == DesignWidgetOf(d->Target());
        d->m_activeContainer = DesignWidgetOf(onRoot ? d->Target() : ContainerOf(hit));
        // Ctrl lets a band start on top of a control, where a plain press would drag that control.
        if (onRoot || (mods & Qt::ControlModifier)) {
            // the band selects among the children of the container it starts in
            if (!(mods & Qt::ShiftModifier))
                d->ClearSelection();
            bandIn = DesignWidgetOf(onRoot ? d->Target() : ContainerOf(hit));
            mode = Band;
            return;
        }
        // Shift toggles the object in the selection and starts no drag.
        if (mods & Qt::ShiftModifier) {
            d->AddToSelection(hit);
            mode = None;
            return;
        }
        // Pressing an object that is already selected leaves the whole selection standing, so that
        // several objects can be dragged together.
        if (!d->IsSelected(hit))
            d->SelectComponent(hit);
        mode = Pressed;
    }

    void mouseMoveEvent(QMouseEvent *e) override
    {
        const QPoint pt = e->position().toPoint();
        if (!(e->buttons() & Qt::LeftButton)) {
            HoverAt(pt);
            return;
        }
        const QRect before = RepaintRect();
        lastAt = pt;
        const QPoint delta = pt - pressAt;
        switch (mode) {
        case Pressed:
            // The distance is the sum of both axes: 1 across and 1 down is still a click, 2 across
            // and 1 down starts the move.
            if (delta.manhattanLength() < kDragThreshold)
                return;
            dragged.clear();
            startRects.clear();
            // The listeners are asked once, as the drag starts. The root and objects that may not
            // move are left behind while the rest go.
            for (QObject *c : d->LiveSelection())
                if (c != DesignWidgetOf(d->Target()) && d->CanMove(c)) {
                    dragged << c;
                    startRects << d->ComponentRect(c);
                }
            if (dragged.isEmpty()) {
                mode = None;
                return;
            }
            mode = Moving;
            dropInto = nullptr;
            // Makes the first FollowDropTarget call ask the listeners even if the container found
            // is null, like the value just set.
            dropChecked = false;
            // The movement that crossed the threshold already needs its outlines:
            // mouseReleaseEvent indexes dragRects by dragged and would otherwise find it empty.
            [[fallthrough]];
        case Moving: {
            dragRects.clear();
            for (int i = 0; i < dragged.size(); ++i) {
                QRect r = startRects[i];
                auto *ctl = dynamic_cast<TControl *>(AsComponent(dragged[i].data()));
                // the snapped place inside the parent, drawn where it would stand
                const QPoint origin = ctl ? r.topLeft() - QPoint(ctl->Left(), ctl->Top()) : QPoint();
                // Snapping happens in the parent's coordinates, since its grid counts. A control
                // at Left 13 drawn at x 113 has an origin of 100; moved by 6 on a grid of 8 it
                // goes from 19 to 16 and its outline is drawn at 116. The control itself stays put
                // until the release, so steps do not add up rounding.
                const QPoint local = ctl ? QPoint(SnapTo(ctl->Left() + delta.x(), d->GridSize),
                                                  SnapTo(ctl->Top() + delta.y(), d->GridSize))
                                         : r.topLeft() + delta;
                r.moveTopLeft(origin + local);
                dragRects << r;
            }
            FollowDropTarget(pt);
            break;
        }
        case Sizing:
            // Computed from the starting rectangle each time, not from the last outline.
            dragRects = {SizedRect(startRects.first(), delta)};
            break;
        case Inserting:
            // The container chosen at the press stays the one reported, unless it has been freed.
            d->m_underMouse = DesignWidgetOf(insertInto ? DesignWinOf(insertInto) : ContainerOf(d->ComponentAt(pt)));
            break;
        default:
            break;
        }
        update(before | RepaintRect());
    }

    // Moves and snaps only the edges that belong to the handle, in the parent's coordinates.
    // QRect::right() is the last pixel inside, hence + 1 before snapping and - 1 after: left 8 and
    // width 75 end at 82, pulling by 3 gives 86, snapped to 88, so right becomes 87 and the width
    // 80. An edge stops at the opposite one, leaving at least one pixel.
    QRect SizedRect(QRect r, const QPoint &delta) const
    {
        const TDesignEdges &ed = kHandleEdges[handle];
        auto *ctl = dynamic_cast<TControl *>(AsComponent(dragged.value(0).data()));
        const QPoint origin = ctl ? r.topLeft() - QPoint(ctl->Left(), ctl->Top()) : QPoint();
        QRect local = r.translated(-origin);
        const int g = d->GridSize;
        if (ed.L)
            local.setLeft(std::min(SnapTo(local.left() + delta.x(), g), local.right()));
        if (ed.T)
            local.setTop(std::min(SnapTo(local.top() + delta.y(), g), local.bottom()));
        if (ed.R)
            local.setRight(std::max(SnapTo(local.right() + 1 + delta.x(), g) - 1, local.left()));
        if (ed.B)
            local.setBottom(std::max(SnapTo(local.bottom() + 1 + delta.y(), g) - 1, local.top()));
        return local.translated(origin);
    }

    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() != Qt::LeftButton)
            return;
        // what the listeners do may free the surface and this overlay with it
        QPointer<QWidget> self(this);
        const TMode was = mode;
        // Cleared before listeners are called, so that mouse moves arriving while they run do not
        // carry on the finished gesture.
        mode = None;
        lastAt = e->position().toPoint();
        switch (was) {
        case Moving: {
            // Asked again at the release point, which may lie over another container than the last
            // move did.
            FollowDropTarget(lastAt);
            setCursor(Qt::ArrowCursor);
            if (!dropOk)
                break;
            // Let go outside the root there is no container; the controls then keep their parents
            // and only shift.
            TWinControl *into = DesignWinOf(dropInto);
            bool any = false;
            for (int i = 0; i < dragged.size(); ++i) {
                QObject *c = dragged[i].data();
                // A child of a dragged container is carried by it. Moving it as well would shift
                // it twice.
                if (!c || MovesWithAnother(c))
                    continue;
                const QPoint by = dragRects[i].topLeft() - startRects[i].topLeft();
                auto *ctl = dynamic_cast<TControl *>(AsComponent(c));
                if (TComponentIcon *icon = d->IconOf(c)) {
                    if (by.isNull())
                        continue;
                    // Marks the icon as placed by hand, so that eventFilter does not put it back
                    // into the bottom row when the root is resized.
                    icon->setProperty("kv.iconMoved", true);
                    icon->SetBounds(icon->Left() + by.x(), icon->Top() + by.y(), icon->Width(), icon->Height());
                    any = true;
                } else if (ctl && into && ctl->Parent() != into) {
                    // into another container, where it was let go
                    const QPoint at = d->PlaceIn(into, dragRects[i].topLeft());
                    // The place was worked out from the outline before the parent changes. Only
                    // the parent changes here, not the owner, so IsDesigned still holds for the
                    // control.
                    ctl->SetParent(into);
                    ctl->SetBounds(at.x(), at.y(), ctl->Width(), ctl->Height());
                    // Qt hides a widget when it gets a new parent, so it has to be shown again.
                    ctl->Widget()->show();
                    d->m_activeContainer = into->Widget();
                    any = true;
                } else if (ctl && !by.isNull()) {
                    ctl->SetBounds(ctl->Left() + by.x(), ctl->Top() + by.y(), ctl->Width(), ctl->Height());
                    any = true;
                }
            }
            d->m_underMouse = nullptr;
            // One report for the whole move, naming the first selected object, and none when
            // nothing changed place.
            if (any)
                d->Modified(d->GetSel(0), mtEdit);
            break;
        }
        case Sizing:
            if (auto *ctl = dynamic_cast<TControl *>(AsComponent(dragged.value(0).data()))) {
                const QRect from = startRects.first(), to = dragRects.first();
                if (from != to) {
                    // The outline is in surface coordinates and the control's place in its
                    // parent's, so left and top are applied as differences while the size is taken
                    // over directly.
                    ctl->SetBounds(ctl->Left() + to.left() - from.left(), ctl->Top() + to.top() - from.top(),
                                   to.width(), to.height());
                    // The root's size decides how far the surface has to scroll.
                    if (ctl == d->Target())
                        d->m_surface->UpdateScrollRange();
                    d->Modified(ctl->Widget(), mtEdit);
                }
            }
            break;
        case Band: {
            const QRect band = QRect(pressAt, lastAt).normalized();
            QList<QObject *> found;
            // A click without movement gives a band of 1 by 1, whose sum of 2 is below the
            // threshold, so it catches no controls. Only direct children of the container are
            // tested, not what stands inside them.
            if (bandIn && band.width() + band.height() >= kDragThreshold)
                for (TControl *c : DesignWinOf(bandIn)->ControlList())
                    if (d->IsDesigned(c->Widget()) && c->Widget()->isVisible() &&
                        d->ComponentRect(c->Widget()).intersects(band))
                        found << c->Widget();
            // Icons stand on the root, so only a band started there can catch them.
            if (bandIn == DesignWidgetOf(d->Target()))
                for (const auto &icon : d->m_icons)
                    if (icon && d->ComponentRect(icon.data()).intersects(band))
                        found << icon->Component();
            // Objects are added to what is selected. The press has already cleared the old
            // selection unless Shift was held.
            for (QObject *c : found)
                if (!d->IsSelected(c) && d->CanSelect(c))
                    d->m_selection << c;
            d->SelectionChanged();
            break;
        }
        case Inserting: {
            QRect r = QRect(pressAt, lastAt).normalized();
            // A press that hardly moved passes an empty size, which makes InsertComponent use the
            // control's own size.
            if (r.width() < kDragThreshold && r.height() < kDragThreshold)
                r = QRect(pressAt, QSize());
            d->InsertComponent(insertClass, DesignWinOf(insertInto), r);
            break;
        }
        default:
            break;
        }
        if (!self)
            return;
        dragged.clear();
        dragRects.clear();
        // the handles stood around the places the objects left, outside the dragged outlines
        update();
    }

    QList<QObject *> DraggedObjects() const
    {
        QList<QObject *> out;
        for (const auto &p : dragged)
            if (p)
                out << p.data();
        return out;
    }

    // A control whose parent chain holds another dragged control goes along with that one.
    bool MovesWithAnother(QObject *c) const
    {
        auto *ctl = dynamic_cast<TControl *>(AsComponent(c));
        if (!ctl)
            return false;
        for (TControl *p = ctl->Parent(); p; p = p->Parent())
            for (const auto &other : dragged)
                if (other && other.data() == static_cast<QObject *>(p->Widget()))
                    return true;
        return false;
    }

    // The container the dragged controls would go into at the point, and whether the listeners let them;
    // the cursor says so while the mouse moves.
    void FollowDropTarget(const QPoint &pt)
    {
        const QList<QObject *> objects = DraggedObjects();
        TWinControl *into = d->ContainerAt(pt, objects);
        // The listeners are asked again only when the container changes, not at each mouse move.
        if (dropChecked && DesignWinOf(dropInto) == into)
            return;
        dropChecked = true;
        dropInto = into ? into->Widget() : nullptr;
        dropOk = true;
        if (into)
            for (QObject *c : objects) {
                auto *ctl = dynamic_cast<TControl *>(AsComponent(c));
                // Icons, children carried along and controls already standing in the container do
                // not change parents, so nobody is asked about them.
                if (!ctl || d->IconOf(c) || MovesWithAnother(c) || ctl->Parent() == into)
                    continue;
                // One refusal forbids the drop for all the dragged objects, and the release then
                // moves nothing.
                if (!d->CanDropInto(c, into, pt)) {
                    dropOk = false;
                    break;
                }
            }
        const Qt::CursorShape shape = dropOk ? Qt::ArrowCursor : Qt::ForbiddenCursor;
        if (cursor().shape() != shape)
            setCursor(shape);
    }

    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        // A double click on the root or beside it reports nothing.
        QObject *hit = d->ComponentAt(e->position().toPoint());
        if (hit && hit != DesignWidgetOf(d->Target()))
            d->Modified(hit, mtDouble);
    }

    void HoverAt(const QPoint &pt)
    {
        Qt::CursorShape shape = Qt::ArrowCursor;
        QObject *h = nullptr;
        const int i = HandleAt(pt, &h);
        if (i >= 0)
            shape = DesignHandleCursor(i);
        const QString cls = d->InsertClass ? d->InsertClass() : QString();
        if (!cls.isEmpty()) {
            // the control that would take the new one
            d->m_underMouse = DesignWidgetOf(ContainerOf(d->ComponentAt(pt)));
            // A class waiting to be inserted overrides the handle cursor. m_underMouse is set
            // before OnDragOver runs, here as in CanDropInto, and without a listener the place
            // counts as accepted.
            bool accept = true;
            if (d->OnDragOver)
                d->OnDragOver(d, this, pt.x(), pt.y(), dsDragMove, accept);
            shape = accept ? Qt::CrossCursor : Qt::ForbiddenCursor;
        }
        if (cursor().shape() != shape)
            setCursor(shape);
    }

    // Arrows size the selection with Shift and move it with Ctrl, one pixel per key press; Shift
    // wins when both are held. Plain arrows are taken but change nothing.
    void keyPressEvent(QKeyEvent *e) override
    {
        int dx = 0, dy = 0;
        switch (e->key()) {
        case Qt::Key_Left: dx = -1; break;
        case Qt::Key_Right: dx = 1; break;
        case Qt::Key_Up: dy = -1; break;
        case Qt::Key_Down: dy = 1; break;
        case Qt::Key_Delete:
            d->DeleteSelection();
            return;
        default:
            QWidget::keyPressEvent(e);
            return;
        }
        if (e->modifiers() & Qt::ShiftModifier)
            d->SizeSelection(dx, dy);
        else if (e->modifiers() & Qt::ControlModifier)
            d->MoveSelection(dx, dy);
    }

    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::ToolTip) {
            auto *he = static_cast<QHelpEvent *>(e);
            // The overlay covers the controls, so their hints have to be found and shown from
            // here.
            QObject *c = d->ComponentAt(he->pos());
            bool show = true;
            const QString text = c ? d->ComponentHint(c, &show) : QString();
            if (show && !text.isEmpty())
                QToolTip::showText(he->globalPos(), text, this);
            else
                QToolTip::hideText();
            return true;
        }
        // the arrows move and size here rather than moving the focus on
        if (e->type() == QEvent::ShortcutOverride) {
            // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary key press
            // instead of triggering a shortcut bound to it, such as a menu's Delete.
            auto *ke = static_cast<QKeyEvent *>(e);
            if (ke->key() == Qt::Key_Delete || ke->key() == Qt::Key_Left || ke->key() == Qt::Key_Right ||
                ke->key() == Qt::Key_Up || ke->key() == Qt::Key_Down) {
                e->accept();
                return true;
            }
        }
        return QWidget::event(e);
    }

    // Tab must not carry the focus away, or the designer's keys would stop working.
    bool focusNextPrevChild(bool) override { return false; }

    TzFormDesigner *d;
    TMode mode = None;
    // The overlay fills the client widget from its origin, so its own mouse positions can be used
    // as surface coordinates unchanged.
    QPoint pressAt, lastAt;
    Qt::KeyboardModifiers mods;
    // Index into DesignHandleRects and kHandleEdges; -1 when no handle was caught.
    int handle = -1;
    QPointer<QObject> pressed;
    QPointer<QWidget> bandIn, insertInto;
    // the container a move would go into, and whether it may
    QPointer<QWidget> dropInto;
    bool dropChecked = false, dropOk = true;
    QString insertClass;
    // Runs parallel to startRects and dragRects. An object freed during the drag becomes null but
    // keeps its place, so the indexes still match.
    QList<QPointer<QObject>> dragged;
    QList<QRect> startRects, dragRects;
};

// ---- TzFormDesigner ----

TzFormDesigner::TzFormDesigner(TComponent *owner) : TNonVisualComponent(owner) {}

// The overlay is a child of the surface's client widget, not of the designer, so it has to be
// deleted here. The pointer is already null if the surface went first.
TzFormDesigner::~TzFormDesigner()
{
    if (m_overlay)
        delete m_overlay.data();
}

void TzFormDesigner::SetDesignSurface(TDesignSurface *surface)
{
    if (m_surface == surface)
        return;
    // The overlay belongs to the old surface and goes with the change. The old surface also loses
    // its pointer back and its event filter before the new one is taken over.
    if (m_overlay)
        delete m_overlay.data();
    if (m_surface) {
        m_surface->m_designer = nullptr;
        m_surface->ClientWidget()->removeEventFilter(this);
    }
    m_surface = surface;
    if (!surface)
        return;
    surface->m_designer = this;
    m_overlay = new TDesignerOverlay(this, surface->ClientWidget());
    m_overlay->setGeometry(surface->ClientWidget()->rect());
    // Stays hidden until SetActive(true), so an inactive designer does not block the mouse.
    m_overlay->hide();
    surface->ClientWidget()->installEventFilter(this);
}

QWidget *TzFormDesigner::Overlay() const { return m_overlay.data(); }

TWinControl *TzFormDesigner::Target() const { return DesignWinOf(m_target.data()); }

void TzFormDesigner::SetTarget(TWinControl *target)
{
    if (Target() == target)
        return;
    const bool was = m_active;
    // Switched off while the old target is still set, then on again for the new one. A null target
    // leaves the designer inactive.
    if (was)
        SetActive(false);
    m_target = DesignWidgetOf(target);
    m_selection.clear();
    m_activeContainer = nullptr;
    if (was && target)
        SetActive(true);
}

void TzFormDesigner::SetActive(bool v)
{
    if (v == m_active)
        return;
    // Activation needs both, so it fails before anything has been changed.
    if (v && (!m_target || !m_surface))
        throw EComponentError(QStringLiteral("The designer has no target or no surface"));
    m_active = v;
    if (!v) {
        // Icons exist only while designing. The root itself stays on the surface when the designer
        // is switched off.
        for (const auto &icon : std::as_const(m_icons))
            if (icon)
                Free(icon.data());
        m_icons.clear();
        m_selection.clear();
        if (m_overlay)
            m_overlay->hide();
        return;
    }
    TWinControl *t = Target();
    if (t->Parent() != m_surface.data())
        t->SetParent(m_surface.data());
    t->SetVisible(true);
    t->SetDesigning(true, true);
    // If the root is destroyed from outside, the designer switches itself off and drops its icons
    // and selection.
    connect(t->Widget(), &QObject::destroyed, this, [this] {
        if (m_active)
            SetActive(false);
    });
    UpdateDesigned();
    m_surface->UpdateScrollRange();
    // The root may just have been placed on the surface, so the overlay is fitted and raised after
    // it; below the root it would get no mouse events.
    m_overlay->setGeometry(m_surface->ClientWidget()->rect());
    m_overlay->show();
    m_overlay->raise();
    m_activeContainer = t->Widget();
    // Activation is reported as an edit of the root unless SkipModified is set.
    if (!SkipModified)
        Modified(t->Widget(), mtEdit);
}

void TzFormDesigner::MakeInert(QWidget *w)
{
    // The overlay must keep its input: with the filter on it, eventFilter would swallow the very
    // events the designer runs on.
    if (w == m_overlay.data())
        return;
    // installed again it stays one filter (moved first): a walk over widgets already inert costs less than
    // marking each one, which a large surface would pay for every widget
    w->installEventFilter(this);
    for (QObject *child : w->children())
        if (child->isWidgetType())
            MakeInert(static_cast<QWidget *>(child));
}

bool TzFormDesigner::eventFilter(QObject *watched, QEvent *e)
{
    // On the surface's client widget the filter only watches: the overlay is kept as large as it
    // and above newly added children.
    if (m_surface && watched == m_surface->ClientWidget()) {
        if (e->type() == QEvent::Resize && m_overlay)
            m_overlay->setGeometry(m_surface->ClientWidget()->rect());
        if (e->type() == QEvent::ChildAdded && m_overlay)
            m_overlay->raise();
        return false;
    }
    // The filters stay installed after the designer is switched off; this test lets the controls
    // receive their input again.
    if (!m_active)
        return false;
    const QEvent::Type t = e->type();
    // The row of icons hangs on the root's bottom edge and follows it, except for icons moved by
    // hand.
    if (t == QEvent::Resize && m_target && watched == Target()->ClientWidget())
        for (const auto &icon : std::as_const(m_icons))
            if (icon && !icon->property("kv.iconMoved").toBool())
                PlaceIcon(icon.data());
    // Widgets that a control creates later get the filter as they arrive, children included.
    if (t == QEvent::ChildAdded) {
        QObject *child = static_cast<QChildEvent *>(e)->child();
        if (child->isWidgetType())
            MakeInert(static_cast<QWidget *>(child));
        return false;
    }
    // The focus is handed back by a queued call, after the current focus change has finished. The
    // overlay may be gone by then, hence the guarded copy.
    if (t == QEvent::FocusIn) {
        // the keys belong to the designer
        if (m_overlay)
            QMetaObject::invokeMethod(m_overlay.data(), [o = m_overlay] { if (o) o->setFocus(); },
                                      Qt::QueuedConnection);
        return false;
    }
    // True stops the event here, so a designed control does not see user input. Other events, such
    // as painting and layout, go through.
    return IsDesignInputEvent(t);
}

// Brings filters and icons in line with what the root owns now. It can be called repeatedly, as
// components that already have an icon are passed over; activation, insertion and deletion all end
// up here.
void TzFormDesigner::UpdateDesigned()
{
    TWinControl *t = Target();
    if (!t)
        return;
    MakeInert(t->Widget());
    // icons of components gone
    for (int i = int(m_icons.size()) - 1; i >= 0; --i)
        if (!m_icons[i] || !m_icons[i]->Component()) {
            // The list is walked from its end so that removing an entry does not shift those still
            // to be looked at.
            if (m_icons[i])
                Free(m_icons[i].data());
            m_icons.removeAt(i);
        }
    for (TComponent *c : t->ComponentList()) {
        QObject *o = c->Self();
        if (!o || dynamic_cast<TControl *>(c) || IconOf(o))
            continue;
        // an action shows through the control it is linked to
        if (auto *action = dynamic_cast<TBasicAction *>(c); action && action->ClientCount() > 0)
            continue;
        c->SetDesigning(true, true);
        auto *icon = new TComponentIcon(nullptr, o);
        icon->SetParent(t);
        // The icon is not in m_icons yet, so PlaceIcon counts all the others and gives it the next
        // free place in the row.
        PlaceIcon(icon);
        icon->Widget()->raise();
        MakeInert(icon);
        m_icons << icon;
        // A component freed by other code takes its icon with it through ComponentGone.
        connect(o, &QObject::destroyed, this, [this, o] { ComponentGone(o); });
    }
}

void TzFormDesigner::PlaceIcon(TComponentIcon *icon)
{
    // in a row along the root's bottom edge, in the order they were made
    const int size = TComponentIcon::IconSize, gap = 4;
    int place = 0;
    for (const auto &other : std::as_const(m_icons)) {
        if (other == icon)
            break;
        ++place;
    }
    // The third icon has two before it, so its left is 4 + 2 * (size + 4). On a root lower than an
    // icon the top is held at 0.
    icon->SetBounds(gap + place * (size + gap), std::max(0, Target()->ClientHeight() - size - gap), size, size);
}

// Runs while the component is being destroyed, so its pointer is only compared, not used. Guarded
// pointers may already be cleared at that moment, which is why an icon without a component is
// removed too.
void TzFormDesigner::ComponentGone(QObject *component)
{
    for (int i = int(m_icons.size()) - 1; i >= 0; --i)
        if (m_icons[i] && (!m_icons[i]->Component() || m_icons[i]->Component() == component)) {
            Free(m_icons[i].data());
            m_icons.removeAt(i);
        }
    PruneSelection();
}

// Accepts the component or the icon itself, so that callers can pass whichever the mouse or the
// selection gave them.
TComponentIcon *TzFormDesigner::IconOf(QObject *component) const
{
    if (!component)
        return nullptr;
    for (const auto &icon : m_icons)
        if (icon && (icon->Component() == component || icon.data() == component))
            return icon.data();
    return nullptr;
}

// What counts is the owner: the root itself and what the root owns directly. Inner widgets a
// control makes for its own use are not designed, and ComponentAt climbs past them.
bool TzFormDesigner::IsDesigned(QObject *component) const
{
    if (!component || !m_target)
        return false;
    if (component == m_target.data())
        return true;
    TComponent *c = AsComponent(component);
    return c && c->Owner() == static_cast<TComponent *>(Target());
}

// Icons are tested first, the last made before the others, and give their component rather than
// themselves. Otherwise the deepest widget under the point is climbed from until a designed one is
// found. Null means the point lies outside the root; bare root surface gives the root.
QObject *TzFormDesigner::ComponentAt(const QPoint &p) const
{
    if (!m_target || !m_surface)
        return nullptr;
    for (int i = int(m_icons.size()) - 1; i >= 0; --i)
        if (m_icons[i] && m_icons[i]->isVisible() && ComponentRect(m_icons[i].data()).contains(p))
            return m_icons[i]->Component();
    QWidget *root = m_target.data();
    const QPoint local = root->mapFrom(m_surface->ClientWidget(), p);
    if (!root->rect().contains(local))
        return nullptr;
    for (QWidget *w = root->childAt(local); w && w != root; w = w->parentWidget())
        if (TControl *c = TControl::FromWidget(w); c && IsDesigned(w))
            return w;
    return root;
}

QRect TzFormDesigner::ComponentRect(QObject *component) const
{
    if (!component || !m_surface)
        return {};
    QWidget *w = nullptr;
    if (TComponentIcon *icon = IconOf(component))
        w = icon;
    else if (component->isWidgetType())
        w = static_cast<QWidget *>(component);
    // mapTo needs an ancestor, so a widget that is not on the surface gives an empty rectangle
    // instead. paintEvent skips such objects.
    if (!w || !m_surface->ClientWidget()->isAncestorOf(w))
        return {};
    return QRect(w->mapTo(m_surface->ClientWidget(), QPoint()), w->size());
}

// The root takes controls. Another designed control does so only when the type table lists its
// class as a container; a class not in the table takes none.
bool TzFormDesigner::AcceptsControls(TWinControl *control) const
{
    if (!control)
        return false;
    if (control == Target())
        return true;
    if (!IsDesigned(control->Widget()))
        return false;
    // the task's types that other objects may stand under
    const QString name = control->ClassName();
    for (int type : ObjectTypeCodes())
        if (const TObjectTypeInfo *info = ObjectTypeInfo(type); info && info->ClassName == name)
            return info->Container;
    return false;
}

// Looks for the container below the dragged objects. QWidget::childAt would stop at the dragged
// control itself, which lies right under the mouse, so the tree is walked by hand.
TWinControl *TzFormDesigner::ContainerAt(const QPoint &p, const QList<QObject *> &dragged) const
{
    if (!m_target || !m_surface)
        return nullptr;
    QWidget *root = m_target.data();
    QPoint local = root->mapFrom(m_surface->ClientWidget(), p);
    if (!root->rect().contains(local))
        return nullptr;
    // the deepest shown widget under the point that is none of the dragged ones nor on them
    QWidget *w = root;
    for (;;) {
        QWidget *next = nullptr;
        const QObjectList &kids = w->children();
        // Later children lie above earlier ones, so the search runs backwards. Each step down
        // turns the point into the child's own coordinates.
        for (auto it = kids.crbegin(); it != kids.crend() && !next; ++it) {
            if (!(*it)->isWidgetType())
                continue;
            auto *child = static_cast<QWidget *>(*it);
            if (child->isHidden() || child->isWindow() || qobject_cast<TComponentIcon *>(child) ||
                dragged.contains(child) || !child->geometry().contains(local))
                continue;
            next = child;
            local -= child->pos();
        }
        if (!next)
            break;
        w = next;
    }
    // From the deepest widget back up to the first one that takes controls, or the root.
    for (; w && w != root; w = w->parentWidget())
        if (TWinControl *c = DesignWinOf(w); c && AcceptsControls(c))
            return c;
    return Target();
}

bool TzFormDesigner::AcceptsDropAt(const QPoint &p) const
{
    // Without a class to insert, a drag over the surface is none of the designer's business and
    // DragOver passes it on.
    if (!m_active || !InsertClass || InsertClass().isEmpty())
        return false;
    return ComponentAt(p) != nullptr;
}

QObject *TzFormDesigner::InsertDroppedAt(const QPoint &p)
{
    if (!AcceptsDropAt(p) || !m_overlay)
        return nullptr;
    TWinControl *container = m_overlay->ContainerOf(ComponentAt(p));
    m_underMouse = DesignWidgetOf(container);
    // An empty size stands for a plain click: the new control gets its own size.
    return InsertComponent(InsertClass(), container, QRect(p, QSize()));
}

bool TzFormDesigner::CanDropInto(QObject *component, TWinControl *container, const QPoint &p)
{
    if (!component || !container)
        return false;
    // Set before the listener is asked. Without a listener the drop is allowed.
    m_underMouse = container->Widget();
    bool accept = true;
    if (OnDragOver)
        OnDragOver(this, component, p.x(), p.y(), dsDragMove, accept);
    return accept;
}

TPageControl *TzFormDesigner::PageTabAt(const QPoint &p, TTabSheet **page) const
{
    *page = nullptr;
    auto *pc = dynamic_cast<TPageControl *>(AsComponent(ComponentAt(p)));
    if (!pc || !m_surface)
        return nullptr;
    QTabBar *bar = pc->tabBar();
    if (!bar || !bar->isVisible())
        return nullptr;
    const int index = bar->tabAt(bar->mapFrom(m_surface->ClientWidget(), p));
    if (index < 0)
        return nullptr;
    // The page is matched by its widget, not by its number, so tab and page indexes need not
    // agree. With no match the page stays null while the page control is still returned.
    for (int i = 0; i < pc->PageCount(); ++i)
        if (pc->Pages(i)->Widget() == pc->widget(index))
            *page = pc->Pages(i);
    return pc;
}

// Turns a surface point into a snapped place in the container's client area. At 61 in a container
// whose client area begins at 20 the distance is 41, which a grid of 8 makes 40.
QPoint TzFormDesigner::PlaceIn(TWinControl *container, const QPoint &p) const
{
    const QPoint at = container->Widget()->mapFrom(m_surface->ClientWidget(), p);
    const QPoint origin = container->ClientWidget()->mapTo(container->Widget(), QPoint());
    return {SnapTo(at.x() - origin.x(), GridSize), SnapTo(at.y() - origin.y(), GridSize)};
}

TWinControl *TzFormDesigner::ActiveContainer() const
{
    // A container freed since it was chosen gives null, and the root takes its place.
    TWinControl *c = DesignWinOf(m_activeContainer.data());
    return c ? c : Target();
}

// ---- selection ----

QList<QObject *> TzFormDesigner::LiveSelection() const
{
    QList<QObject *> out;
    // Entries of freed objects are skipped, so counts and indexes built on this list refer to
    // living objects only.
    for (const auto &p : m_selection)
        if (p)
            out << p.data();
    return out;
}

void TzFormDesigner::PruneSelection()
{
    const qsizetype before = m_selection.size();
    m_selection.removeIf([](const QPointer<QObject> &p) { return !p; });
    if (m_overlay)
        m_overlay->update();
    // Listeners hear of it only when an entry was really dropped.
    if (m_selection.size() != before && OnAfterSelect)
        OnAfterSelect(this);
}

int TzFormDesigner::GetSelCount() const { return int(LiveSelection().size()); }

// An index outside the selection gives null, so GetSel(0) can be asked on an empty one.
QObject *TzFormDesigner::GetSel(int index) const { return LiveSelection().value(index); }

bool TzFormDesigner::IsSelected(QObject *component) const
{
    return component && LiveSelection().contains(component);
}

void TzFormDesigner::SelectionChanged()
{
    if (m_overlay)
        m_overlay->update();
    if (OnAfterSelect)
        OnAfterSelect(this);
}

// Null and the root both mean selecting nothing. An object that is not designed or may not be
// selected leaves the selection as it was.
void TzFormDesigner::SelectComponent(QObject *component)
{
    if (component && component == m_target.data())
        component = nullptr;
    if (component && (!IsDesigned(component) || !CanSelect(component)))
        return;
    const QList<QObject *> now = LiveSelection();
    // Selecting what is already the whole selection does not notify the listeners again.
    if (component ? now == QList<QObject *>{component} : now.isEmpty())
        return;
    m_selection.clear();
    if (component)
        m_selection << component;
    // The active container becomes the selected control itself if it takes controls, otherwise its
    // nearest parent that does.
    if (auto *ctl = dynamic_cast<TControl *>(AsComponent(component)))
        for (TControl *c = ctl; c; c = c->Parent())
            if (auto *w = dynamic_cast<TWinControl *>(c); w && AcceptsControls(w)) {
                m_activeContainer = w->Widget();
                break;
            }
    SelectionChanged();
}

void TzFormDesigner::AddToSelection(QObject *component)
{
    if (!component || !IsDesigned(component) || (component == m_target.data()))
        return;
    // Works as a toggle. Taking an object out needs no permission, adding one does.
    if (IsSelected(component))
        m_selection.removeIf([component](const QPointer<QObject> &p) { return p == component; });
    else if (CanSelect(component))
        m_selection << component;
    else
        return;
    SelectionChanged();
}

void TzFormDesigner::ClearSelection()
{
    // A selection holding only freed objects is emptied silently, since nothing visible changes.
    if (LiveSelection().isEmpty()) {
        m_selection.clear();
        return;
    }
    m_selection.clear();
    SelectionChanged();
}

// ---- queries ----

bool TzFormDesigner::CanMove(QObject *component)
{
    // A null object and the root are refused before the listener is asked, and the listener's
    // answer is final for the rest.
    bool accept = component && component != m_target.data();
    if (accept && OnCanMove)
        OnCanMove(this, component, accept);
    return accept;
}

bool TzFormDesigner::CanResize(QObject *component)
{
    // The root may be sized, unlike moved; icons have a fixed size.
    bool accept = component && !IconOf(component);
    if (accept && OnCanResize)
        OnCanResize(this, component, accept);
    return accept;
}

bool TzFormDesigner::CanSelect(QObject *component)
{
    bool accept = component != nullptr;
    if (accept && OnCanSelect)
        OnCanSelect(this, component, accept);
    return accept;
}

void TzFormDesigner::Modified(QObject *obj, TModifiedType kind, bool &accept)
{
    // The listener answers through accept, which matters for inserting and deleting. The shorter
    // overload below drops the answer, for changes already made.
    if (OnModified)
        OnModified(this, obj, kind, accept);
}

void TzFormDesigner::Modified(QObject *obj, TModifiedType kind)
{
    bool accept = true;
    Modified(obj, kind, accept);
}

QString TzFormDesigner::ComponentName(QObject *component)
{
    QString name;
    // The default is the name and the class, such as "Button1: TButton", which a listener may
    // replace.
    if (TComponent *c = AsComponent(component))
        name = c->Name() + QStringLiteral(": ") + c->ClassName();
    if (OnGetComponentName)
        OnGetComponentName(this, component, name);
    return name;
}

QString TzFormDesigner::ComponentHint(QObject *component, bool *show)
{
    QString hint = ComponentName(component);
    bool shown = true;
    // For a non-visual component the listener receives the icon instead of the component.
    if (OnGetComponentHint)
        OnGetComponentHint(this, IconOf(component) ? static_cast<QObject *>(IconOf(component)) : component, hint,
                           shown);
    if (show)
        *show = shown;
    return hint;
}

// ---- commands ----

QObject *TzFormDesigner::InsertComponent(const QString &className, TWinControl *container, const QRect &bounds)
{
    if (!m_active || className.isEmpty())
        return nullptr;
    // A missing container, or one the root does not own, is replaced by the root.
    if (!container || !IsDesigned(container->Widget()))
        container = Target();
    bool accept = true;
    if (OnDragInsert)
        OnDragInsert(this, container->Widget(), accept);
    if (!accept)
        return nullptr;
    m_activeContainer = container->Widget();
    // The root becomes the owner whatever container the control goes into; IsDesigned relies on
    // that.
    QObject *made = CreateObject(className, Target());
    TComponent *c = AsComponent(made);
    if (!c) {
        delete made;
        return nullptr;
    }
    QPointer<QObject> guard(made);
    if (auto *ctl = dynamic_cast<TControl *>(c)) {
        // Each side is judged alone: with a grid of 8, a drawn 45 by 5 becomes 48 wide and keeps
        // the control's own height.
        const int w = bounds.width() >= GridSize ? SnapTo(bounds.width(), GridSize) : ctl->Width();
        const int h = bounds.height() >= GridSize ? SnapTo(bounds.height(), GridSize) : ctl->Height();
        const QPoint at = KeptInside(PlaceIn(container, bounds.topLeft()), QSize(w, h),
                                     container->ClientWidget()->size(), GridSize);
        const int left = at.x(), top = at.y();
        ctl->SetBounds(left, top, w, h);
        ctl->SetParent(container);
        ctl->Widget()->show();
        // Only a click, with neither side drawn to a grid step, may be turned into an aligned
        // control.
        if (bounds.width() < GridSize && bounds.height() < GridSize)
            TakeEdgeBesideFilling(container, ctl, at);
    }
    c->SetDesigning(true, true);
    UpdateDesigned();
    if (TComponentIcon *icon = IconOf(made)) {
        // UpdateDesigned has put the new icon into the bottom row; it goes to the clicked point
        // instead, kept inside the root and not snapped, because the grid passed is 1.
        const QPoint at = KeptInside(Target()->ClientWidget()->mapFrom(m_surface->ClientWidget(), bounds.topLeft()),
                                     QSize(icon->Width(), icon->Height()), Target()->ClientWidget()->size(), 1);
        icon->SetBounds(at.x(), at.y(), icon->Width(), icon->Height());
    }
    bool keep = true;
    QPointer<TzFormDesigner> self(this);
    // The listener can refuse the new object, free it or even free the designer. Each case is
    // tested below before anything more is touched.
    Modified(made, mtInsert, keep);
    if (!self)
        return nullptr;
    // the class is chosen for one insertion, kept or not
    if (InsertDone)
        InsertDone();
    if (!guard)
        return nullptr;
    if (!keep) {
        // A refused object has already been created and placed, so it is freed again. The earlier
        // selection stays.
        Free(c);
        return nullptr;
    }
    m_selection.clear();
    m_selection << made;
    SelectionChanged();
    return guard.data();
}

bool TzFormDesigner::DeleteSelection()
{
    QList<QObject *> sel = LiveSelection();
    if (sel.isEmpty())
        return false;
    bool accept = true;
    // Asked once for the whole selection, with its first object; a refusal keeps all of it.
    Modified(sel.first(), mtDelete, accept);
    if (!accept)
        return false;
    // Freeing a container can take other selected objects with it. The guarded pointers turn null
    // then, and those are skipped.
    QList<QPointer<QObject>> doomed;
    for (QObject *o : sel)
        if (o != m_target.data())
            doomed << o;
    // Emptied before the objects are freed: ComponentGone then finds nothing to prune and does not
    // announce a half-deleted selection.
    m_selection.clear();
    for (const auto &p : doomed)
        if (p)
            if (TComponent *c = AsComponent(p.data()))
                Free(c);
    // Removes leftover icons before the listener runs.
    UpdateDesigned();
    // the listener rebuilds what followed the deleted objects before it hears of the new selection; it
    // may free the surface meanwhile
    QPointer<TzFormDesigner> self(this);
    if (OnAfterDelete)
        OnAfterDelete(this);
    if (self)
        SelectionChanged();
    return true;
}

bool TzFormDesigner::MoveSelection(int dx, int dy, bool snap)
{
    bool any = false;
    for (QObject *o : LiveSelection()) {
        if (!CanMove(o))
            continue;
        if (TComponentIcon *icon = IconOf(o)) {
            // A nudged icon counts as placed by hand, as after a drag.
            icon->setProperty("kv.iconMoved", true);
            icon->SetBounds(icon->Left() + dx, icon->Top() + dy, icon->Width(), icon->Height());
            any = true;
        } else if (auto *ctl = dynamic_cast<TControl *>(AsComponent(o))) {
            int l = ctl->Left() + dx, t = ctl->Top() + dy;
            // Snapping applies to the new place, not to the step, so a control off the grid is
            // brought onto it.
            if (snap) {
                l = SnapTo(l, GridSize);
                t = SnapTo(t, GridSize);
            }
            ctl->SetBounds(l, t, ctl->Width(), ctl->Height());
            any = true;
        }
    }
    if (m_overlay)
        m_overlay->update();
    if (any)
        Modified(GetSel(0), mtEdit);
    return any;
}

bool TzFormDesigner::SizeSelection(int dw, int dh)
{
    bool any = false;
    for (QObject *o : LiveSelection())
        if (auto *ctl = dynamic_cast<TControl *>(AsComponent(o)); ctl && CanResize(o)) {
            // The top-left corner stays, and each side stops at 1 pixel however far it is shrunk.
            ctl->SetBounds(ctl->Left(), ctl->Top(), std::max(1, ctl->Width() + dw), std::max(1, ctl->Height() + dh));
            any = true;
        }
    if (m_overlay)
        m_overlay->update();
    // A single report covers the whole selection, with its first object.
    if (any)
        Modified(GetSel(0), mtEdit);
    return any;
}

} // namespace kv
