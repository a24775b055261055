/*
 * Passes Qt's mouse, key, focus and paint events on to a control's handlers, and runs drags and
 * hints on top of them. A press records its position, from which BeginDrag measures. WidgetMouse
 * then feeds moves to DragMouse, which picks the target and asks whether it accepts, and the
 * release goes to EndDrag. One drag at a time lives in g_drag, shared by all controls. Handlers
 * can destroy the widget they are called for, so code that goes on after one often checks a
 * QPointer first. For keys, WidgetKey calls KeyDown before KeyPress, and either can swallow the
 * key by clearing it.
 */
#include "platform/ui/Controls.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/Menus.h"
#include "platform/ui/ShortCuts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <algorithm>

// What a control does with the mouse, the keys and the focus: clicks, drags, hints under the mouse, painting.

namespace kv {

// ---- dragging ----

namespace {
// A drag is armed once source is set, but running only when started is true. Both widgets are
// QPointers, so one destroyed in mid-drag reads as null.
struct DragState {
    QPointer<QWidget> source;
    QPointer<QWidget> target;
    bool started = false;
    bool accepted = false;
    int threshold = 0;
    QPoint start;
    QPoint last; // global position of the last mouse event of the drag
};
DragState g_drag;
QPoint g_lastPress; // global position of the last button press (drags start there)

// Climbs from the innermost widget, since that one may be a plain Qt widget inside a control. Null
// when no control of this program is under the point.
TControl *ControlAt(const QPoint &global)
{
    for (QWidget *w = QApplication::widgetAt(global); w; w = w->parentWidget())
        if (TControl *c = TControl::FromWidget(w))
            return c;
    return nullptr;
}
} // namespace

void TControl::BeginDrag(bool immediate, int threshold)
{
    // An armed or running drag is left alone, so a second call changes nothing until EndDrag
    // clears the state or the source widget is destroyed.
    if (g_drag.source)
        return;
    g_drag = DragState();
    g_drag.source = m_widget;
    g_drag.threshold = immediate ? 0 : std::max(threshold, 0);
    // A null point means no press has been recorded yet; the drag is then measured from the
    // present cursor position.
    g_drag.start = g_lastPress.isNull() ? QCursor::pos() : g_lastPress;
    if (immediate) {
        g_drag.started = true;
        if (OnStartDrag)
            OnStartDrag(m_widget);
    }
}

// False while the drag is only armed, that is until the mouse has moved as far as the threshold.
bool TControl::Dragging() const { return g_drag.source == m_widget && g_drag.started; }

TControl *TControl::DragTarget()
{
    return g_drag.started && g_drag.target ? FromWidget(g_drag.target) : nullptr;
}

bool TControl::DragOver(TControl *source, int x, int y, TDragState state)
{
    // Refusal is the default: without a handler, or with one that leaves accept alone, the control
    // takes no drop.
    bool accept = false;
    if (OnDragOver)
        OnDragOver(m_widget, source->Widget(), x, y, state, accept);
    return accept;
}

void TControl::DragDrop(TControl *source, int x, int y)
{
    if (OnDragDrop)
        OnDragDrop(m_widget, source->Widget(), x, y);
}

void TControl::EndDrag(bool drop)
{
    if (g_drag.source != m_widget)
        return;
    // The state is copied and cleared before any handler runs, so a handler already sees the drag
    // as over and can begin another.
    DragState d = g_drag;
    g_drag = DragState();
    // A press released below the threshold ends here without OnEndDrag, and the release can still
    // count as a click.
    if (!d.started)
        return;
    QGuiApplication::restoreOverrideCursor();
    TControl *target = d.target ? FromWidget(d.target) : nullptr;
    // The position is in the target's coordinates and is worked out before a refused target is
    // dropped. OnEndDrag then gets a null target but still the point within the control that
    // refused; over no control it gets 0, 0.
    const QPoint pos = target ? target->Widget()->mapFromGlobal(d.last) : QPoint();
    if (drop && target && d.accepted)
        target->DragDrop(this, pos.x(), pos.y());
    else
        target = nullptr;
    if (OnEndDrag)
        OnEndDrag(m_widget, target ? target->Widget() : nullptr, pos.x(), pos.y());
}

void TControl::DragMouse(QMouseEvent *e)
{
    const QPoint global = e->globalPosition().toPoint();
    g_drag.last = global;
    if (!g_drag.started) {
        // The distance is horizontal plus vertical: with a threshold of 5, a move of 2 and 2 makes
        // 4 and waits, while 3 and 2 makes 5 and starts the drag. A threshold of 0 starts at the
        // first move.
        if ((global - g_drag.start).manhattanLength() < g_drag.threshold)
            return;
        g_drag.started = true;
        if (OnStartDrag)
            OnStartDrag(m_widget);
        // Pushed once, when the threshold is passed; later moves swap this cursor in place, so the
        // override stack does not grow with each of them.
        QGuiApplication::setOverrideCursor(QCursor(Qt::ForbiddenCursor));
    }
    TControl *target = ControlAt(global);
    TControl *previous = g_drag.target ? FromWidget(g_drag.target) : nullptr;
    // The old target hears of the leave before the new one hears of the enter. Its answer is
    // ignored, as it can no longer take the drop.
    if (previous && previous != target) {
        const QPoint p = previous->Widget()->mapFromGlobal(global);
        previous->DragOver(this, p.x(), p.y(), dsDragLeave);
    }
    g_drag.target = target ? target->Widget() : nullptr;
    g_drag.accepted = false;
    if (target) {
        const QPoint p = target->Widget()->mapFromGlobal(global);
        g_drag.accepted = target->DragOver(this, p.x(), p.y(), previous == target ? dsDragMove : dsDragEnter);
    }
    QGuiApplication::changeOverrideCursor(QCursor(g_drag.accepted ? Qt::DragMoveCursor : Qt::ForbiddenCursor));
}

bool TControl::WidgetMouse(QMouseEvent *e)
{
    // A drag in progress takes the mouse (Qt keeps sending it to the pressed widget).
    if (g_drag.source == m_widget) {
        if (e->type() == QEvent::MouseMove) {
            DragMouse(e);
            return false;
        }
        if (e->type() == QEvent::MouseButtonRelease && e->button() == Qt::LeftButton) {
            const bool started = g_drag.started;
            if (started) {
                // The release is handled as a last move, so the target and its answer belong to
                // the point where the button went up.
                DragMouse(e);
                m_mouseDownInside = false; // no click after a drag
            }
            EndDrag(true);
        }
    }
    // Must come before BeginDrag below, which takes its starting point from here.
    if (e->type() == QEvent::MouseButtonPress)
        g_lastPress = e->globalPosition().toPoint();
    if (e->type() == QEvent::MouseButtonPress && e->button() == Qt::LeftButton && m_dragMode == dmAutomatic &&
        !IsDesigning())
        BeginDrag(false);
    const int x = qRound(e->position().x()), y = qRound(e->position().y());
    TShiftState shift = ShiftStateOf(e->modifiers(), e->buttons());
    const TMouseButton button = e->button() == Qt::RightButton    ? mbRight
                                : e->button() == Qt::MiddleButton ? mbMiddle
                                                                  : mbLeft;
    QPointer<QWidget> guard(m_widget);
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        if (e->button() == Qt::LeftButton)
            m_mouseDownInside = true;
        if (OnMouseDown)
            OnMouseDown(m_widget, button, shift, x, y);
        break;
    case QEvent::MouseButtonDblClick:
        if (e->button() == Qt::LeftButton)
            DblClick();
        // A double click calls DblClick first and then OnMouseDown with ssDouble. It does not set
        // m_mouseDownInside, so the release that follows makes no second Click.
        if (guard && OnMouseDown)
            OnMouseDown(m_widget, button, shift | ssDouble, x, y);
        break;
    case QEvent::MouseButtonRelease: {
        // A click needs the left press and its release on this widget: at a width of 100, x from 0
        // to 99 counts. It is decided before the flag is cleared and before OnMouseUp can resize
        // or destroy the widget.
        const bool click = e->button() == Qt::LeftButton && m_mouseDownInside &&
                           QRect(QPoint(0, 0), m_widget->size()).contains(x, y);
        if (e->button() == Qt::LeftButton)
            m_mouseDownInside = false;
        if (OnMouseUp)
            OnMouseUp(m_widget, button, shift, x, y);
        if (guard && click && !HandlesClickItself())
            Click();
        break;
    }
    case QEvent::MouseMove:
        if (OnMouseMove)
            OnMouseMove(m_widget, shift, x, y);
        break;
    default:
        break;
    }
    return false;
}

namespace {
std::function<void(const QString &)> &ControlHintSink()
{
    // Made at first use, so it can be set or read during static initialization as well.
    static std::function<void(const QString &)> sink;
    return sink;
}

// The control whose hint is shown: a window closing under the mouse sends its controls no leave, so the hint
// goes when the control is hidden or destroyed.
class THintedControl : public QObject {
public:
    void Set(QWidget *w)
    {
        // Already null when the widget is being destroyed, since Qt clears QPointers before it
        // emits destroyed; nothing is then called on the dying widget.
        if (m_widget) {
            m_widget->removeEventFilter(this);
            disconnect(m_widget, nullptr, this, nullptr);
        }
        m_widget = w;
        if (w) {
            w->installEventFilter(this);
            connect(w, &QObject::destroyed, this, [this] { Clear(); });
        }
    }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // Only watches: the event goes on to the widget in any case. Hiding a parent sends its
        // visible children a Hide too.
        if (o == m_widget && e->type() == QEvent::Hide)
            Clear();
        return false;
    }
    void Clear()
    {
        Set(nullptr);
        if (const auto &sink = ControlHintSink())
            sink(QString());
    }

private:
    QPointer<QWidget> m_widget;
};

THintedControl &HintedControl()
{
    static auto *hinted = new THintedControl; // lives as long as the program
    return *hinted;
}
} // namespace

// An empty function turns the application hints off, as callers test the sink before using it.
void SetControlHintSink(std::function<void(const QString &hint)> sink) { ControlHintSink() = std::move(sink); }

void TControl::WidgetEnterLeave(bool enter)
{
    // The long part of the hint of the control under the mouse is the application's hint.
    if (const auto &sink = ControlHintSink(); sink && !Hint().isEmpty()) {
        HintedControl().Set(enter ? m_widget : nullptr);
        // For the hint "Save|Writes the file" the sink gets "Writes the file"; a hint without a
        // bar is passed whole. Leaving sends an empty string.
        sink(enter ? GetLongHint(Hint()) : QString());
    }
    if (enter && OnMouseEnter)
        OnMouseEnter(m_widget);
    else if (!enter && OnMouseLeave)
        OnMouseLeave(m_widget);
}

bool TControl::WidgetContextMenu(QContextMenuEvent *e)
{
    // The nearest menu up the parent chain is used, but the popup component is the control that
    // was clicked, not the one that owns the menu.
    for (TControl *c = this; c; c = c->m_parent)
        if (TPopupMenu *m = c->PopupMenu()) {
            m->SetPopupComponent(this);
            m->Popup(e->globalPos().x(), e->globalPos().y());
            return true;
        }
    return false;
}

void TControl::WidgetPaint(QPaintEvent *, const std::function<void()> &inherited)
{
    inherited();
    if (!m_ownPaint)
        return;
    QPainter p(m_widget);
    TCanvas *c = Canvas();
    // The canvas outlives this call while the painter is local, so it has to be detached on both
    // ways out, the exception included.
    c->SetPainter(&p);
    // Font and brush are set anew at each paint, so what the last Paint left in them does not
    // carry over.
    c->Font()->CopyFrom(FontValues());
    c->Brush()->SetColor(m_color);
    c->Brush()->SetStyle(bsSolid);
    try {
        Paint();
    } catch (...) {
        c->SetPainter(nullptr);
        throw;
    }
    c->SetPainter(nullptr);
}

int TWinControl::TabOrder() const
{
    return Parent() ? int(Parent()->TabList().indexOf(const_cast<TWinControl *>(this))) : -1;
}

void TWinControl::SetTabOrder(int v)
{
    TWinControl *p = Parent();
    if (!p)
        return;
    QList<TWinControl *> &list = p->Children().tabList;
    const int cur = int(list.indexOf(this));
    if (cur < 0)
        return;
    // A negative or too large position means the last: in a list of 4, both -1 and 9 become 3.
    if (v < 0 || v >= list.size())
        v = int(list.size()) - 1;
    if (v == cur)
        return;
    // The siblings between close up: moving A to 2 in A, B, C, D gives B, C, A, D. Qt's own chain
    // is then rebuilt to match.
    list.move(cur, v);
    p->ApplyTabOrder();
}

void TWinControl::ApplyTabOrder()
{
    QWidget *prev = nullptr;
    for (TWinControl *c : TabList()) {
        // Links neighbours from front to back, A to B and then B to C, since each call puts the
        // second widget after the first.
        if (prev)
            QWidget::setTabOrder(prev, c->Widget());
        prev = c->Widget();
    }
}

void TWinControl::SetTabStop(bool v)
{
    m_tabStop = v;
    // Turning the stop off reduces StrongFocus to ClickFocus, so the mouse can still give focus.
    // Other policies stay, so a NoFocus widget does not become focusable.
    Widget()->setFocusPolicy(v ? Qt::StrongFocus : (Widget()->focusPolicy() == Qt::StrongFocus ? Qt::ClickFocus
                                                                                              : Widget()->focusPolicy()));
}

void TWinControl::SetFocus()
{
    if (!CanFocus())
        throw Exception(QStringLiteral("Cannot focus a disabled or invisible window"));
    Widget()->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::CanFocus() const
{
    // One hidden or disabled parent is enough to refuse, even if the control itself is visible and
    // enabled.
    for (const TControl *c = this; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled())
            return false;
    return true;
}

bool TWinControl::Focused() const
{
    const QWidget *f = QApplication::focusWidget();
    // A control that hands its focus to an inner widget through a focus proxy counts as focused
    // when that widget has it.
    return f && (f == Widget() || (Widget()->focusProxy() && f == Widget()->focusProxy()));
}

// The key goes by reference: a handler that sets it to 0 swallows the press, and WidgetKey then
// skips KeyPress.
void TWinControl::KeyDown(int &key, TShiftState shift)
{
    if (OnKeyDown)
        OnKeyDown(Widget(), key, shift);
}

void TWinControl::KeyUp(int &key, TShiftState shift)
{
    if (OnKeyUp)
        OnKeyUp(Widget(), key, shift);
}

void TWinControl::KeyPress(QChar &key)
{
    if (OnKeyPress)
        OnKeyPress(Widget(), key);
}

void TWinControl::DoEnter()
{
    if (OnEnter)
        OnEnter(Widget());
}

void TWinControl::DoExit()
{
    if (OnExit)
        OnExit(Widget());
}

void TWinControl::WidgetFocus(bool in)
{
    if (in)
        DoEnter();
    else
        DoExit();
}

namespace {
// The character a key press delivers in the class library's terms (Enter 13, Backspace 8, Esc 27).
QChar KeyChar(const QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return QChar(13);
    case Qt::Key_Backspace: return QChar(8);
    case Qt::Key_Escape: return QChar(27);
    case Qt::Key_Tab: return QChar(9);
    default: break;
    }
    const QString t = e->text();
    // Other control characters give a null character, which means no KeyPress at all. Only the
    // first UTF-16 unit of the text is looked at.
    if (t.isEmpty() || t[0].unicode() < 32 || t[0].unicode() == 127)
        return QChar();
    return t[0];
}
// Set while a replaced character is delivered, so that WidgetKey lets it through to the widget
// without calling the handlers again.
thread_local bool t_resending = false;
} // namespace

// Returns true when the key is used up or the widget is gone, false when it is left to the widget.
bool TWinControl::WidgetKey(QKeyEvent *e, bool press)
{
    if (t_resending)
        return false;
    const TShiftState shift = ShiftStateOf(e->modifiers());
    int key = VirtualKeyFromQt(e->key());
    // Keys without a virtual code use their upper-case character instead: é, 233, becomes É, 201.
    if (!key && !e->text().isEmpty() && e->text()[0].unicode() >= 32)
        key = e->text()[0].toUpper().unicode();
    if (!press) {
        if (!key)
            return false;
        KeyUp(key, shift);
        return key == 0;
    }
    QPointer<QWidget> guard(Widget());
    if (key) {
        KeyDown(key, shift);
        if (!guard)
            return true;
        if (key == 0)
            return true;
    }
    const QChar ch = KeyChar(e);
    if (ch.isNull())
        return false;
    QChar k = ch;
    KeyPress(k);
    if (!guard)
        return true;
    if (k.isNull())
        return true;
    if (k != ch) {
        // A handler replaced the character: deliver the new one instead.
        QKeyEvent repl(QEvent::KeyPress, e->key(), e->modifiers(), QString(k));
        t_resending = true;
        QCoreApplication::sendEvent(Widget(), &repl);
        t_resending = false;
        // The original event is reported as used up, otherwise the widget would get the old
        // character besides the new one.
        return true;
    }
    return false;
}

} // namespace kv
