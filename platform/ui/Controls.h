#pragma once
// The control model of the class library on Qt widgets.
//
// A control is a QWidget subclass with TControl (a TComponent) mixed in beside it:
//     class TPanel : public TControlT<QFrame> { Q_OBJECT ... };
// TControlT<W, Base> forwards the widget's events to the control; TControl keeps the class
// library's state: stored Left/Top/Width/Height, own Visible/Enabled flags, Align, Anchors,
// Constraints, Caption, Color/ParentColor, Font/ParentFont, hints, popup menu, cursor. The owner
// (TComponent) and the parent (the visual parent, a TWinControl) are separate trees.
//
// Published properties are declared by each concrete Q_OBJECT class, in its own order, with the
// KV_P_* macros of ControlProps.h, and the stored tests with KV_CONTROL_STORED_TESTS.
#include "platform/core/Colors.h"
#include "platform/core/Component.h"
#include "platform/core/HandlerSlots.h"
#include "platform/core/Persistent.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/AlignLayout.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/UiTypes.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QList>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QWidget>
#include <cstddef>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <tuple>
#include <type_traits>

class QComboBox;

namespace kv {

class TWinControl;
class TPopupMenu;

// Widget classes that hand each font on to a drop-down list and build the list for it. A list made
// later takes the widget's font of itself, so the first font goes without it (a fresh combo box has
// no list, no size hint and no edit to update yet).
template <class W> inline constexpr bool kListTakesFontLater = false;
template <> inline constexpr bool kListTakesFontLater<QComboBox> = true;

// Gives the widget's palette the colour in the roles, in every colour group. A palette that holds it
// already is left alone: each set resolves the palette again and tells the widget's whole tree.
void SetPaletteColor(QWidget *widget, const QColor &color, std::initializer_list<QPalette::ColorRole> roles);
// Whether a colour group of the palette sets the role's brush itself (none: the widget follows its parent's).
bool PaletteSetsBrush(const QPalette &pal, QPalette::ColorRole role);
class TBasicAction;
class TActionLink;

// Size limits of a control; 0 = none. Every size change of the control is clamped.
class TSizeConstraints : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(int MaxHeight READ MaxHeight WRITE SetMaxHeight)
    Q_PROPERTY(int MaxWidth READ MaxWidth WRITE SetMaxWidth)
    Q_PROPERTY(int MinHeight READ MinHeight WRITE SetMinHeight)
    Q_PROPERTY(int MinWidth READ MinWidth WRITE SetMinWidth)
public:
    explicit TSizeConstraints(QObject *parent = nullptr) : TPersistent(parent) {}
    int MaxHeight() const { return m_limits.MaxHeight; }
    int MaxWidth() const { return m_limits.MaxWidth; }
    int MinHeight() const { return m_limits.MinHeight; }
    int MinWidth() const { return m_limits.MinWidth; }
    void SetMaxHeight(int v);
    void SetMaxWidth(int v);
    void SetMinHeight(int v);
    void SetMinWidth(int v);
    const TSizeLimits &Limits() const { return m_limits; }
    bool HasLimits() const { return !m_limits.IsEmpty(); }
    void Assign(TPersistent *source) override;
    std::function<void()> OnChange;

private:
    void Set(int &field, int v);
    TSizeLimits m_limits;
};

// The handlers every control may have, in one block made when the first of them is set (THandlerSlot): most
// controls get none, and seventeen empty std::function would be over half a kilobyte of every control.
struct TControlHandlers {
#define KV_CONTROL_HANDLERS(X)                                                                                         \
    X(TNotifyEvent, OnClick)                                                                                         \
    X(TNotifyEvent, OnDblClick)                                                                                      \
    X(TNotifyEvent, OnResize)                                                                                        \
    X(TNotifyEvent, OnMouseEnter)                                                                                    \
    X(TNotifyEvent, OnMouseLeave)                                                                                    \
    X(TMouseEvent, OnMouseDown)                                                                                      \
    X(TMouseEvent, OnMouseUp)                                                                                        \
    X(TMouseMoveEvent, OnMouseMove)                                                                                  \
    X(TDragOverEvent, OnDragOver)                                                                                    \
    X(TDragDropEvent, OnDragDrop)                                                                                    \
    X(TNotifyEvent, OnStartDrag)                                                                                     \
    X(TEndDragEvent, OnEndDrag)
    KV_HANDLER_SLOTS(TControlHandlers, KV_CONTROL_HANDLERS)
#undef KV_CONTROL_HANDLERS
};

// The handlers of the controls that take the focus and the keys.
struct TWinControlHandlers {
#define KV_WIN_CONTROL_HANDLERS(X)                                                                                     \
    X(TNotifyEvent, OnEnter)                                                                                         \
    X(TNotifyEvent, OnExit)                                                                                          \
    X(TKeyEvent, OnKeyDown)                                                                                          \
    X(TKeyEvent, OnKeyUp)                                                                                            \
    X(TKeyPressEvent, OnKeyPress)
    KV_HANDLER_SLOTS(TWinControlHandlers, KV_WIN_CONTROL_HANDLERS)
#undef KV_WIN_CONTROL_HANDLERS
};

class TControl : public TComponent, public TActionClient, public TControlHandlers {
public:
    TControl(QWidget *self, TComponent *owner);
    ~TControl() override;

    QWidget *Widget() const { return m_widget; }
    // The control of a widget, or null.
    static TControl *FromWidget(const QObject *w);

    // ---- parent ----
    TWinControl *Parent() const { return m_parent; }
    virtual void SetParent(TWinControl *parent);
    // Whether this control and all its parents are visible (stops at a parentless control).
    bool Showing() const;

    // ---- geometry (parent's client coordinates) ----
    int Left() const { return m_bounds.x(); }
    int Top() const { return m_bounds.y(); }
    int Width() const { return m_bounds.width(); }
    int Height() const { return m_bounds.height(); }
    void SetLeft(int v) { SetBounds(v, Top(), Width(), Height()); }
    void SetTop(int v) { SetBounds(Left(), v, Width(), Height()); }
    void SetWidth(int v) { SetBounds(Left(), Top(), v, Height()); }
    void SetHeight(int v) { SetBounds(Left(), Top(), Width(), v); }
    // One call for all four; the size is clamped by Constraints (and vetoed/adjusted by CanResize).
    virtual void SetBounds(int left, int top, int width, int height);
    QRect BoundsRect() const { return m_bounds; }
    QPoint FarCorner() const override { return {m_bounds.x() + m_bounds.width(), m_bounds.y() + m_bounds.height()}; }
    // Client area: (0,0)-(ClientWidth,ClientHeight) inside the control's own border.
    virtual QRect ClientRect() const;
    int ClientWidth() const { return ClientRect().width(); }
    int ClientHeight() const { return ClientRect().height(); }
    void SetClientWidth(int v);
    void SetClientHeight(int v);
    QPoint ClientOrigin() const;
    QPoint ScreenToClient(const QPoint &p) const;
    QPoint ClientToScreen(const QPoint &p) const;

    TAlign Align() const { return m_align; }
    void SetAlign(TAlign a);
    TAnchors Anchors() const { return m_anchors; }
    void SetAnchors(TAnchors a);
    // Made when first asked for: most controls never have limits.
    TSizeConstraints *Constraints() const;
    void SetConstraints(TSizeConstraints *c);
    bool AutoSize() const { return m_autoSize; }
    virtual void SetAutoSize(bool v);
    // Re-measures an auto-sized control (labels, tool bars); while sizing is held, once at the release.
    void AdjustSize();
    // Held while a control is placed and its properties read: a label set a caption, a parent and a
    // font in turn is measured once, not at each, and a caption copied from the name and then read
    // reaches the widget once.
    void HoldSizing() { ++m_sizingHeld; }
    void ReleaseSizing();

    // ---- visibility and state (own flags, not Qt's effective state) ----
    bool Visible() const { return m_visible; }
    virtual void SetVisible(bool v);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const { return m_enabled; }
    virtual void SetEnabled(bool v);

    // ---- appearance ----
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &v);
    QString Text() const { return GetText(); }
    void SetText(const QString &v) { SetTextValue(v); }
    TColor Color() const { return m_color; }
    void SetColor(TColor c);
    bool ParentColor() const { return m_parentColor; }
    void SetParentColor(bool v);
    // Made when first asked for: until then the control shows the class library's default font, as most
    // controls, following their parent's, always do.
    TFont *Font() const;
    void SetFont(TFont *f);
    // The font's values and its Qt font, read without making it.
    const TFont &FontValues() const;
    QFont FontQFont() const;
    bool ParentFont() const { return m_parentFont; }
    void SetParentFont(bool v);
    QString Hint() const { return m_extras.OrEmpty().hint; }
    void SetHint(const QString &v);
    bool ShowHint() const { return m_showHint; }
    void SetShowHint(bool v);
    bool ParentShowHint() const { return m_parentShowHint; }
    void SetParentShowHint(bool v);
    TPopupMenu *PopupMenu() const { return m_extras.OrEmpty().popupMenu; }
    void SetPopupMenu(TPopupMenu *m);
    TCursor Cursor() const { return m_cursor; }
    void SetCursor(TCursor c);
    // Canvas of own painting; bound to a painter only inside Paint.
    TCanvas *Canvas();

    // ---- actions ----
    TBasicAction *Action() const { return m_extras.OrEmpty().action; }
    void SetAction(TBasicAction *a);
    // Copies the action's caption, hint, enabled, visible ... (called when the action changes).
    void ActionChanged() override;

    // ---- events: OnClick, OnDblClick, OnResize, OnMouseEnter, OnMouseLeave, OnMouseDown, OnMouseUp, OnMouseMove
    // (TControlHandlers) ----

    // ---- dragging (inside the program, the class library's way) ----
    TDragMode DragMode() const { return m_dragMode; }
    void SetDragMode(TDragMode m) { m_dragMode = m; }
    // Starts dragging this control: at once, or once the mouse has moved threshold pixels.
    void BeginDrag(bool immediate, int threshold = 5);
    bool Dragging() const;
    // Ends the drag: drops on the accepting target when drop is set.
    void EndDrag(bool drop);
    // The control under the mouse during a drag (the target being dragged over), or null.
    static TControl *DragTarget();
    // OnDragOver, OnDragDrop, OnStartDrag, OnEndDrag: TControlHandlers
    // Whether this control accepts source at (x, y); the default asks OnDragOver (no handler: no).
    virtual bool DragOver(TControl *source, int x, int y, TDragState state);
    virtual void DragDrop(TControl *source, int x, int y);

    virtual void Click();
    virtual void DblClick();
    virtual void Resize();
    // Veto or adjust a new size before it is applied.
    virtual bool CanResize(int &newWidth, int &newHeight);

    void Invalidate();
    void Repaint();
    void Refresh() { Repaint(); }
    void Update();

    // Windowed controls can parent further controls and take the focus.
    virtual bool IsWindowed() const { return false; }
    // Buttons and check boxes fire Click from their own signal, not from the mouse-up.
    virtual bool HandlesClickItself() const { return false; }

    // ---- stored tests of the published properties ----
    bool IsColorStored() const { return !m_parentColor; }
    bool IsParentColorStored() const { return !m_parentColor; }
    bool IsFontStored() const { return !m_parentFont; }
    bool IsParentFontStored() const { return !m_parentFont; }
    bool IsShowHintStored() const { return !m_parentShowHint; }
    bool IsParentShowHintStored() const { return !m_parentShowHint; }
    bool IsVisibleStored() const { return !m_visible && !Action(); }
    bool IsEnabledStored() const { return !m_enabled && !Action(); }
    bool IsCaptionStored() const { return !Action(); }
    bool IsHintStored() const { return !Action(); }
    bool IsConstraintsStored() const { return m_constraints && m_constraints->HasLimits(); }

    void SetName(const QString &name) override;
    void Notification(TComponent *component, TOperation operation) override;

    // ---- internal: called by TControlT and the parent ----
    void WidgetResized(const QSize &size);
    void WidgetMoved(const QPoint &pos);
    bool WidgetMouse(QMouseEvent *e);
    void WidgetEnterLeave(bool enter);
    bool WidgetContextMenu(QContextMenuEvent *e);
    void WidgetPaint(QPaintEvent *e, const std::function<void()> &inherited);
    virtual bool WidgetKey(QKeyEvent *e, bool press) { return false; }
    virtual void WidgetFocus(bool in) {}
    virtual bool WidgetClose() { return true; }
    virtual void WidgetShowHide(bool shown) {}
    // Bounds decided by the parent's alignment or anchors.
    void SetBoundsFromParent(const QRect &r);
    // Anchor rule: the bounds relative to the parent's current client size.
    void UpdateAnchorRule();
    TLayoutItem LayoutItem() const;
    // The parent aligns this control after it changed (at once, or at the release of its placing).
    void AskAlign();
    void ParentColorChanged();
    void ParentFontChanged();
    void ParentShowHintChanged();

protected:
    // Own painting: controls that draw themselves call SetOwnPaint(true) and override Paint.
    void SetOwnPaint(bool v) { m_ownPaint = v; }
    virtual void Paint() {}
    // The caption copies a new component name while it still equals the old one (panels, labels,
    // group boxes, buttons, check boxes, forms).
    void SetCaptionFromName(bool v) { m_captionFromName = v; }
    // Hooks for the concrete classes.
    virtual void CaptionChanged() {}
    // Gives the widget its own text (get, set: text and setText, title and setTitle); Qt then makes and keeps
    // an accessibility interface for it, and the first one is let go (LetGoOfFirstAccessible).
    template <class W> void GiveText(W *w, QString (W::*get)() const, void (W::*set)(const QString &), const QString &t)
    {
        const bool changed = (w->*get)() != t;
        (w->*set)(t);
        if (changed)
            LetGoOfFirstAccessible();
    }
    void LetGoOfFirstAccessible();
    // The measuring itself; no-op by default.
    virtual void DoAdjustSize() {}
    virtual QString GetText() const { return m_caption; }
    virtual void SetTextValue(const QString &v) { SetCaption(v); }
    virtual void ColorChanged();
    virtual void FontChanged();
    virtual void EnabledChanged() {}
    virtual void VisibleChanged() {}
    virtual void BoundsChanged(bool sizeChanged) {}
    // Palette role that Color paints (Window for containers, Base for edits and lists).
    virtual QPalette::ColorRole ColorRole() const { return QPalette::Window; }
    // Whether the background is filled with Color.
    virtual bool FillsBackground() const { return false; }
    // Pushes the stored geometry into the widget.
    virtual void ApplyGeometry();
    void ApplyVisible();
    void ApplyHint();
    // Default colour without touching ParentColor.
    void InitColor(TColor c, bool parentColor);
    // Whether the widget is a top-level window (forms without parent).
    virtual bool IsTopLevel() const { return false; }
    // The font the widget starts with, given once its class's event handlers are in place (unless it
    // follows its parent's widget, which shows the same).
    void TakeFirstFont();
    // The control's font given to its widget as the widget's own.
    void PinFont();
    // A widget following its parent's font is given its own where the parent's differs (after a move).
    void KeepOwnFont();
    // Before this widget's palette changes role: the controls below it whose colour of their own in that
    // role the hand-down gave are given it as their own.
    void KeepOwnColours(QPalette::ColorRole role);
    // A widget left following the palette handed down, now drawn disabled: given its colour where the disabled
    // state of the handed-down palette differs.
    void KeepColourWhenDisabled();
    bool TakingFirstFont() const { return m_takingFirstFont; }
    // A control made apart from a window (no parent widget, not a window itself) sets its colours when
    // it is placed: a palette of its own would be resolved against the parent's again and set again
    // to the parent's colour.
    bool PaletteWaits() const;
    void PayOwedPalette(bool polishing);
    void ApplyFontColor();
    // The widget's class begins to go: from here on the widget's events stay with the widget, and what
    // the control owns goes now, while the control is whole (a child widget that goes tells its parents
    // about the pointer and the focus; later the control part would already be gone).
    void BeginTeardown();
    bool TearingDown() const { return m_tearingDown; }
    // The children no longer call back (the control goes; Qt frees the widgets of those it does not own).
    virtual void ReleaseControls() {}

private:
    void SetBoundsCore(const QRect &r, bool fromParent);
    void ApplyConstraints();
    void ApplyCursor();
    const TSizeLimits &Limits() const;

    // the wide members first and the flags together: a surface holds thousands of controls
    QWidget *m_widget;
    TWinControl *m_parent = nullptr;
    mutable std::unique_ptr<TSizeConstraints> m_constraints;
    mutable std::unique_ptr<TFont> m_font;
    // What few controls have, made when first given: most have no hint, menu or action and draw no canvas.
    struct TExtras {
        QString hint;
        TPopupMenu *popupMenu = nullptr;
        TBasicAction *action = nullptr;
        std::unique_ptr<TCanvas> canvas;
    };
    TExtras &Extras() { return m_extras.Made(); }
    TMadeWhenNeeded<TExtras> m_extras;
    QString m_caption;
    QRect m_bounds;
    QRect m_anchorBounds;
    QSize m_anchorParentSize;
    TAlign m_align = alNone;
    TAnchors m_anchors = TAnchors(akLeft) | akTop;
    TColor m_color = clWindow;
    TCursor m_cursor = crDefault;
    TDragMode m_dragMode = dmManual;
    int m_sizingHeld = 0;
    unsigned m_alignSerial = 0; // the parent's kept pass this control stands in, while it is that one
    int m_heldAt = 0;           // held: the position it asked for on its side, before it took its place alone
    bool m_placeHeld = false;   // placed under a TPlacingHeld: its parent aligns it at the release
    bool m_alignOwed = false;
    bool m_hasAnchorRule = false;
    bool m_autoSize = false;
    bool m_visible = true;
    bool m_enabled = true;
    bool m_parentColor = true;
    bool m_parentFont = true;
    bool m_applyingParent = false;
    bool m_takingFirstFont = false;
    bool m_colorOwed = false;
    bool m_fontColorOwed = false;
    bool m_paletteFree = false;
    bool m_sizeOwed = false;
    bool m_captionOwed = false;
    bool m_showHint = false;
    bool m_parentShowHint = true;
    bool m_ownPaint = false;
    bool m_captionFromName = false;
    bool m_accessibleLetGo = false;
    bool m_mouseDownInside = false;
    bool m_tearingDown = false;

protected:
    bool m_inSetBounds = false;

private:
    void DragMouse(QMouseEvent *e);
    // Every change of the bounds comes here: the owner keeps the far corner of what it owns.
    void MoveBounds(const QRect &r);
    friend class TWinControl;
    friend class TBasicAction;
    friend class TPlacingHeld;
};

class TWinControl : public TControl, public TWinControlHandlers {
public:
    TWinControl(QWidget *self, TComponent *owner);
    ~TWinControl() override;

    bool IsWindowed() const override { return true; }

    // Parented children in insertion order.
    int ControlCount() const { return int(ControlList().size()); }
    TControl *Controls(int index) const;
    const QList<TControl *> &ControlList() const { return m_children.OrEmpty().controls; }
    bool ContainsControl(const TControl *c) const;

    // Widget the children are placed on (the control itself unless it has an inner client area).
    virtual QWidget *ClientWidget() const { return Widget(); }
    // The area the aligned children share, in ClientWidget coordinates.
    virtual QRect AlignRect() const;
    QRect ClientRect() const override;

    // Lays out the aligned children (aligning: the control whose change triggered it).
    void Realign(TControl *aligning = nullptr);
    // The layout Realign runs: the alignment engine, or a container's own (a tool bar's row).
    virtual void AlignControls(TControl *aligning);
    void DisableAlign() { ++m_alignDisabled; }
    void EnableAlign();
    bool AlignDisabled() const { return m_alignDisabled > 0; }
    // A held child asks to be aligned: it takes its place at either end of its side at once, alone, as a
    // pass would put it there; anywhere else the pass runs. The release aligns it once more.
    void HeldAlign(TControl *c);

    // Tab order among the windowed siblings; -1 without a parent.
    int TabOrder() const;
    void SetTabOrder(int v);
    bool TabStop() const { return m_tabStop; }
    void SetTabStop(bool v);
    void SetFocus();
    bool CanFocus() const;
    bool Focused() const;

    // OnEnter, OnExit, OnKeyDown, OnKeyUp, OnKeyPress: TWinControlHandlers

    // Key handling: a key set to 0 by a handler is swallowed.
    virtual void KeyDown(int &key, TShiftState shift);
    virtual void KeyUp(int &key, TShiftState shift);
    virtual void KeyPress(QChar &key);
    virtual void DoEnter();
    virtual void DoExit();

    bool WidgetKey(QKeyEvent *e, bool press) override;
    void WidgetFocus(bool in) override;

    // A child's bounds were set by code (rows such as tool bars re-arrange).
    virtual void ChildBoundsChanged(TControl *child) {}

    // Internal: children join and leave.
    void InsertControl(TControl *c);
    void RemoveControl(TControl *c);

    // The children's layout after this control's client area changed size.
    void ClientResized();

protected:
    void BoundsChanged(bool sizeChanged) override;
    void ColorChanged() override;
    void FontChanged() override;
    void ReleaseControls() override;
    virtual void ControlsChanged() {}

private:
    // The children, made by the first one placed: most windowed controls (edits, buttons) have none.
    struct TChildren {
        QList<TControl *> controls;
        QList<TWinControl *> tabList; // the windowed ones, in tab order
    };
    TChildren &Children() { return m_children.Made(); }
    const QList<TWinControl *> &TabList() const { return m_children.OrEmpty().tabList; }
    void ApplyTabOrder();
    TMadeWhenNeeded<TChildren> m_children;
    // The last pass of the alignment engine, kept: the sides' orders (top, bottom, left, right, outermost
    // first), how much of the client area each takes, and the client-aligned children. A control that joins a
    // side at its inner end is placed from it alone (with those of the later sides that share what is left),
    // as the whole pass would place everything: a form of many aligned panels is built in linear time.
    friend class TControl; // a child placed from outside the pass makes the kept one stale
    struct TAlignKept {
        QRect client;
        QList<TControl *> sides[4];
        int extent[4] = {};
        QList<TControl *> clients;
        bool zero = false; // an item that takes nothing of its side ties with the next one: the full pass decides
    };
    void AlignByEngine(TControl *aligning);
    bool AlignOne(TControl *c, bool held);
    TAlignArea KeptArea(int side, bool inner) const;
    void ForgetKeptPass() { m_keptValid = false; }
    std::unique_ptr<TAlignKept> m_kept;
    unsigned m_keptSerial = 0;
    bool m_keptValid = false;
    bool m_placingChildren = false;
    TControl *m_realignBy = nullptr; // a child that changed its size while placed: another pass follows
    QSize m_lastClientSize;
    int m_alignDisabled = 0;
    bool m_aligning = false;
    bool m_realignAgain = false;
    bool m_tabStop = false;
};

// Runs an event handler; what escapes it goes to the application's exception display.
void HandleException(std::exception_ptr e);
template <class F> void SafeCall(F &&f)
{
    try {
        f();
    } catch (...) {
        HandleException(std::current_exception());
    }
}

// While one lives, the next control made on this thread is born a child of the widget it is about to be
// placed on: a widget made without a parent is a window at first, given a window's extra data and then
// moved under its parent. The control still joins its parent through SetParent.
class TBornOn {
public:
    explicit TBornOn(QWidget *parent);
    ~TBornOn();
    TBornOn(const TBornOn &) = delete;
    TBornOn &operator=(const TBornOn &) = delete;
    // The widget the next control is born under (once), or null.
    static QWidget *Take();

private:
    QWidget *m_previous;
};

// Widget side: W's events forwarded to the control.
template <class W, class Base = TWinControl>
class TControlT : public W, public Base {
public:
    explicit TControlT(TComponent *owner) : W(TBornOn::Take()), Base(static_cast<QWidget *>(this), owner)
    {
        this->TakeFirstFont();
    }
    ~TControlT() override { this->BeginTeardown(); }

protected:
    bool event(QEvent *e) override
    {
        if ((e->type() == QEvent::ParentChange || e->type() == QEvent::Polish) && !this->TearingDown())
            this->PayOwedPalette(e->type() == QEvent::Polish);
        return W::event(e);
    }
    void changeEvent(QEvent *e) override
    {
        if (e->type() == QEvent::EnabledChange && !this->TearingDown())
            this->KeepColourWhenDisabled();
        if constexpr (kListTakesFontLater<W>)
            if (e->type() == QEvent::FontChange && this->TakingFirstFont()) {
                QWidget::changeEvent(e);
                return;
            }
        W::changeEvent(e);
    }
    void resizeEvent(QResizeEvent *e) override
    {
        W::resizeEvent(e);
        // a scroll area hands its viewport's resize here too: the control's size is the widget's own
        if (!this->TearingDown())
            kv::SafeCall([&] { this->WidgetResized(this->size()); });
    }
    void moveEvent(QMoveEvent *e) override
    {
        W::moveEvent(e);
        if (!this->TearingDown())
            this->WidgetMoved(e->pos());
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        W::mousePressEvent(e);
        // Qt's default double-click handling comes through here as well: counted once, below.
        if (e->type() == QEvent::MouseButtonPress && !this->TearingDown())
            kv::SafeCall([&] { this->WidgetMouse(e); });
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        QPointer<QWidget> guard(this);
        W::mouseReleaseEvent(e);
        if (guard && !this->TearingDown())
            kv::SafeCall([&] { this->WidgetMouse(e); });
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        W::mouseDoubleClickEvent(e);
        if (!this->TearingDown())
            kv::SafeCall([&] { this->WidgetMouse(e); });
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        W::mouseMoveEvent(e);
        if (!this->TearingDown())
            kv::SafeCall([&] { this->WidgetMouse(e); });
    }
    void enterEvent(QEnterEvent *e) override
    {
        W::enterEvent(e);
        if (!this->TearingDown())
            kv::SafeCall([&] { this->WidgetEnterLeave(true); });
    }
    void leaveEvent(QEvent *e) override
    {
        W::leaveEvent(e);
        if (!this->TearingDown())
            kv::SafeCall([&] { this->WidgetEnterLeave(false); });
    }
    void contextMenuEvent(QContextMenuEvent *e) override
    {
        bool done = false;
        if (!this->TearingDown())
            kv::SafeCall([&] { done = this->WidgetContextMenu(e); });
        if (!done)
            W::contextMenuEvent(e);
    }
    void paintEvent(QPaintEvent *e) override
    {
        if (this->TearingDown())
            W::paintEvent(e);
        else
            kv::SafeCall([&] { this->WidgetPaint(e, [this, e] { W::paintEvent(e); }); });
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        bool done = false;
        QPointer<QWidget> guard(this);
        if (!this->TearingDown())
            kv::SafeCall([&] { done = this->WidgetKey(e, true); });
        if (!done && guard)
            W::keyPressEvent(e);
    }
    void keyReleaseEvent(QKeyEvent *e) override
    {
        bool done = false;
        QPointer<QWidget> guard(this);
        if (!this->TearingDown())
            kv::SafeCall([&] { done = this->WidgetKey(e, false); });
        if (!done && guard)
            W::keyReleaseEvent(e);
    }
    void focusInEvent(QFocusEvent *e) override
    {
        W::focusInEvent(e);
        if (!this->TearingDown())
            kv::SafeCall([&] { this->WidgetFocus(true); });
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        W::focusOutEvent(e);
        if (!this->TearingDown())
            kv::SafeCall([&] { this->WidgetFocus(false); });
    }
    void closeEvent(QCloseEvent *e) override
    {
        bool ok = this->TearingDown();
        if (!ok)
            kv::SafeCall([&] { ok = this->WidgetClose(); });
        if (ok)
            W::closeEvent(e);
        else
            e->ignore();
    }
    void showEvent(QShowEvent *e) override
    {
        W::showEvent(e);
        if (!this->TearingDown())
            kv::SafeCall([&] { this->WidgetShowHide(true); });
    }
    void hideEvent(QHideEvent *e) override
    {
        W::hideEvent(e);
        if (!this->TearingDown())
            kv::SafeCall([&] { this->WidgetShowHide(false); });
    }
};

// Windowless controls (labels, bevels, images, paint boxes) cannot parent further controls.
template <class W> using TGraphicControlT = TControlT<W, TControl>;

// Held while one object is made, placed, its properties read and its place after its siblings chosen:
// the controls parented meanwhile are each aligned once more at the release, in turn. Until then each takes
// its place alone, without moving the siblings a pass would move to and fro (a new top panel goes first
// while its top is 0, then last when placed after its siblings), so that a form of n aligned panels is
// built in linear time with the layout that aligning at every change gives.
class TPlacingHeld {
public:
    TPlacingHeld();
    ~TPlacingHeld();
    TPlacingHeld(const TPlacingHeld &) = delete;
    TPlacingHeld &operator=(const TPlacingHeld &) = delete;
    static void Hold(TControl *c);
    static void Forget(TControl *c);

private:
    TPlacingHeld *m_outer;
    QList<TControl *> m_held;
};

// Places a control built in code: name, then alignment, then parent (the order the alignment
// rules depend on). One generic function for every control class.
template <class T> T *SetupControl(T *control, const QString &name, TWinControl *parent, TAlign align)
{
    control->SetName(name);
    control->SetAlign(align);
    control->SetParent(parent);
    return control;
}

// Qt cursor of a class-library cursor identifier; names for the inspector.
Qt::CursorShape CursorShape(TCursor c);
QString CursorToString(TCursor c);
TCursor StringToCursor(const QString &text); // EConvertError for unknown names
QStringList CursorIdents();

// Short part of a hint ("short|long"), and the long part (the whole hint without "|").
QString GetShortHint(const QString &hint);
QString GetLongHint(const QString &hint);
// Where the long hint of the control under the mouse goes: the application's hint, set by the forms' unit that
// owns the application, so that the base controls need not know it.
void SetControlHintSink(std::function<void(const QString &hint)> sink);

} // namespace kv
