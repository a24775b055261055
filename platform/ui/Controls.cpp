#include "platform/ui/Controls.h"
#include <QScopeGuard>
#include "platform/core/Exceptions.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Menus.h"
#include "platform/ui/ShortCuts.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <algorithm>
#include <utility>

namespace kv {

// ---- TSizeConstraints ----

void TSizeConstraints::Set(int &field, int v)
{
    if (v < 0)
        v = 0;
    if (field == v)
        return;
    field = v;
    if (OnChange)
        OnChange();
}

void TSizeConstraints::SetMaxHeight(int v)
{
    Set(m_limits.MaxHeight, v);
}
void TSizeConstraints::SetMaxWidth(int v)
{
    Set(m_limits.MaxWidth, v);
}
void TSizeConstraints::SetMinHeight(int v)
{
    Set(m_limits.MinHeight, v);
}
void TSizeConstraints::SetMinWidth(int v)
{
    Set(m_limits.MinWidth, v);
}

void TSizeConstraints::Assign(TPersistent *source)
{
    if (auto *c = qobject_cast<TSizeConstraints *>(source)) {
        m_limits = c->m_limits;
        if (OnChange)
            OnChange();
        return;
    }
    TPersistent::Assign(source);
}

// ---- TBornOn ----

namespace {
thread_local QWidget *t_bornOn = nullptr;
}

TBornOn::TBornOn(QWidget *parent) : m_previous(std::exchange(t_bornOn, parent)) {}

TBornOn::~TBornOn() { t_bornOn = m_previous; }

QWidget *TBornOn::Take() { return std::exchange(t_bornOn, nullptr); }

// ---- TControl ----

namespace {

// The values of a font not made yet; never handed out to be changed.
const TFont &DefaultFont()
{
    static const TFont font;
    return font;
}

const TSizeLimits kNoLimits;

constexpr QPalette::ColorGroup kColorGroups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};

bool PaletteGives(const QPalette &pal, QPalette::ColorRole role, const QColor &color)
{
    return std::all_of(std::begin(kColorGroups), std::end(kColorGroups), [&](auto group) { return pal.color(group, role) == color; });
}

// The states a widget draws in now: a disabled one in the disabled group too.
bool GivesAsDrawn(const QWidget *w, const QPalette &pal, QPalette::ColorRole role, const QColor &color)
{
    return pal.color(QPalette::Active, role) == color && pal.color(QPalette::Inactive, role) == color &&
           (w->isEnabled() || pal.color(QPalette::Disabled, role) == color);
}

bool BrushSet(const QPalette &pal, QPalette::ColorRole role)
{
    return std::any_of(std::begin(kColorGroups), std::end(kColorGroups), [&](auto group) { return pal.isBrushSet(group, role); });
}

} // namespace

TControl::TControl(QWidget *self, TComponent *owner) : TComponent(self, owner), m_widget(self)
{
    m_widget->setAttribute(Qt::WA_DeleteOnClose, false);
}

TSizeConstraints *TControl::Constraints() const
{
    if (!m_constraints) {
        m_constraints = std::make_unique<TSizeConstraints>();
        auto *self = const_cast<TControl *>(this);
        m_constraints->OnChange = [self] { self->ApplyConstraints(); };
    }
    return m_constraints.get();
}

const TSizeLimits &TControl::Limits() const { return m_constraints ? m_constraints->Limits() : kNoLimits; }

TFont *TControl::Font() const
{
    if (!m_font) {
        m_font = std::make_unique<TFont>();
        auto *self = const_cast<TControl *>(this);
        m_font->OnChange = [self](TFont *) {
            if (!self->m_applyingParent)
                self->m_parentFont = false;
            self->FontChanged();
        };
    }
    return m_font.get();
}

const TFont &TControl::FontValues() const { return m_font ? *m_font : DefaultFont(); }

QFont TControl::FontQFont() const
{
    if (m_font)
        return m_font->ToQFont();
    static const QFont font = DefaultFont().ToQFont();
    return font;
}

void TControl::TakeFirstFont()
{
    // Born on a parent that shows the same font, the widget follows it as Qt hands fonts down and keeps
    // no font of its own (each costs memory, and a design surface holds thousands); it is given its own
    // before the two could part (KeepOwnFont).
    if (const QWidget *p = m_widget->parentWidget(); p && !m_font && p->font() == FontQFont())
        return;
    PinFont();
}

void TControl::PinFont()
{
    m_takingFirstFont = true;
    m_widget->setFont(FontQFont());
    m_takingFirstFont = false;
}

void TControl::KeepOwnFont()
{
    if (!m_widget->testAttribute(Qt::WA_SetFont) && m_widget->font() != FontQFont())
        PinFont();
}

TControl::~TControl()
{
    // Qt widgets emit signals while they are torn down; handlers must not run any more.
    m_widget->blockSignals(true);
    SetAction(nullptr);
    if (m_placeHeld)
        TPlacingHeld::Forget(this);
    if (m_parent)
        m_parent->RemoveControl(this);
    m_parent = nullptr;
    // from here on it counts as no control among its owner's
    if (TComponent *owner = Owner())
        owner->OwnedCornerMoved(FarCorner(), {});
    if (m_font)
        m_font->OnChange = nullptr;
    if (m_constraints)
        m_constraints->OnChange = nullptr;
}

void TControl::BeginTeardown()
{
    if (m_tearingDown)
        return;
    m_tearingDown = true;
    // Qt widgets emit signals while they are torn down; handlers must not run any more.
    m_widget->blockSignals(true);
    // in the order the component part would take, only sooner
    Destroying();
    AnnounceRemoval();
    ReleaseControls();
    DestroyComponents();
}

TControl *TControl::FromWidget(const QObject *w) { return CachedCrossCast<TControl>(w); }

void TControl::SetParent(TWinControl *parent)
{
    if (parent == m_parent)
        return;
    if (parent == this)
        throw EComponentError(QStringLiteral("A control cannot have itself as its parent"));
    for (TWinControl *p = parent; p; p = p->Parent())
        if (p == this)
            throw EComponentError(QStringLiteral("A control cannot be its own parent's parent"));
    if (m_parent)
        m_parent->RemoveControl(this);
    m_parent = parent;
    if (parent) {
        // the colour owed until now is paid on Qt's parent change: the parent's, if followed
        if (m_parentColor)
            m_color = parent->Color();
        const bool moved = m_widget->parentWidget() != parent->ClientWidget(); // not born on it
        m_widget->setParent(parent->ClientWidget());
        m_widget->setWindowFlags(Qt::Widget);
        if (moved) {
            KeepOwnFont();
            // a colour of its own that the old parent's palette gave is set where the new one differs
            if (!m_parentColor && !PaletteWaits() && !BrushSet(m_widget->palette(), ColorRole()))
                ColorChanged();
        }
        parent->InsertControl(this);
        ApplyGeometry();
        ParentColorChanged();
        ParentFontChanged();
        ParentShowHintChanged();
        ApplyVisible();
        UpdateAnchorRule();
        TPlacingHeld::Hold(this);
        AskAlign();
    } else {
        m_widget->setParent(nullptr);
        KeepOwnFont();
        if (IsTopLevel()) {
            ApplyGeometry();
            ApplyVisible();
        }
    }
}

bool TControl::Showing() const
{
    for (const TControl *c = this; c; c = c->m_parent)
        if (!c->m_visible)
            return false;
    return true;
}

QRect TControl::ClientRect() const { return QRect(0, 0, Width(), Height()); }

void TControl::SetClientWidth(int v) { SetWidth(Width() - ClientWidth() + v); }

void TControl::SetClientHeight(int v) { SetHeight(Height() - ClientHeight() + v); }

QPoint TControl::ClientOrigin() const { return m_widget->mapToGlobal(QPoint(0, 0)); }

QPoint TControl::ScreenToClient(const QPoint &p) const { return m_widget->mapFromGlobal(p); }

QPoint TControl::ClientToScreen(const QPoint &p) const { return m_widget->mapToGlobal(p); }

bool TControl::CanResize(int &, int &) { return true; }

void TControl::SetBounds(int left, int top, int width, int height)
{
    int w = width, h = height;
    if ((w != Width() || h != Height()) && !CanResize(w, h)) {
        w = Width();
        h = Height();
    }
    const TSizeLimits &lim = Limits();
    SetBoundsCore(QRect(left, top, lim.ClampWidth(w), lim.ClampHeight(h)), false);
}

void TControl::SetBoundsFromParent(const QRect &r)
{
    const TSizeLimits &lim = Limits();
    SetBoundsCore(QRect(r.x(), r.y(), lim.ClampWidth(r.width()), lim.ClampHeight(r.height())), true);
}

void TControl::SetBoundsCore(const QRect &r, bool fromParent)
{
    if (r == m_bounds) {
        if (!fromParent)
            UpdateAnchorRule();
        return;
    }
    // placed from outside its parent's pass: the pass the parent kept holds it elsewhere
    if (fromParent && m_parent && !m_parent->m_placingChildren && m_alignSerial == m_parent->m_keptSerial)
        m_parent->ForgetKeptPass();
    const QSize oldSize = m_bounds.size();
    MoveBounds(r);
    ApplyGeometry();
    if (!fromParent) {
        UpdateAnchorRule();
        if (m_parent && m_align != alNone && m_visible)
            AskAlign();
        if (m_parent && m_bounds == r)
            m_parent->ChildBoundsChanged(this);
    }
    // A nested placement (alignment, a row) that changed the size has told everybody already.
    if (m_bounds.size() != r.size())
        return;
    const bool sizeChanged = r.size() != oldSize;
    BoundsChanged(sizeChanged);
    if (sizeChanged)
        Resize();
}

void TControl::ApplyGeometry()
{
    const bool was = m_inSetBounds;
    m_inSetBounds = true;
    if (m_parent || IsTopLevel())
        m_widget->setGeometry(m_bounds);
    else
        m_widget->resize(m_bounds.size());
    m_inSetBounds = was;
}

void TControl::WidgetResized(const QSize &size)
{
    if (m_inSetBounds || size == m_bounds.size())
        return;
    // Sized from outside: the window manager, a page host, a scroll area.
    SetBoundsCore(QRect(m_bounds.topLeft(), size), true);
}

void TControl::WidgetMoved(const QPoint &pos)
{
    if (m_inSetBounds || !m_widget->isWindow() || !IsTopLevel())
        return;
    MoveBounds(QRect(pos, m_bounds.size()));
}

void TControl::MoveBounds(const QRect &r)
{
    const QPoint from = FarCorner();
    m_bounds = r;
    if (TComponent *owner = Owner())
        owner->OwnedCornerMoved(from, FarCorner());
}

void TControl::UpdateAnchorRule()
{
    if (!m_parent)
        return;
    m_anchorBounds = m_bounds;
    m_anchorParentSize = m_parent->AlignRect().size();
    m_hasAnchorRule = true;
}

void TControl::AskAlign()
{
    if (!m_parent)
        return;
    if (m_placeHeld)
        m_parent->HeldAlign(this);
    else
        m_parent->Realign(this);
}

// ---- TPlacingHeld ----

namespace {
thread_local TPlacingHeld *g_placing = nullptr;
}

TPlacingHeld::TPlacingHeld() : m_outer(g_placing) { g_placing = this; }

TPlacingHeld::~TPlacingHeld()
{
    g_placing = m_outer;
    for (TControl *c : std::as_const(m_held)) {
        c->m_placeHeld = false;
        if (!std::exchange(c->m_alignOwed, false) || !c->m_parent)
            continue;
        // the pass sees the place it asked for, as it would have at the last change (its size is what it took)
        if (c->m_visible && (c->m_align == alTop || c->m_align == alBottom))
            c->MoveBounds(c->m_bounds.translated(0, c->m_heldAt - c->m_bounds.y()));
        else if (c->m_visible && (c->m_align == alLeft || c->m_align == alRight))
            c->MoveBounds(c->m_bounds.translated(c->m_heldAt - c->m_bounds.x(), 0));
        try {
            c->m_parent->Realign(c);
            c->ApplyGeometry();
        } catch (...) {
            HandleException(std::current_exception());
        }
    }
}

void TPlacingHeld::Hold(TControl *c)
{
    if (!g_placing || c->m_placeHeld)
        return;
    c->m_placeHeld = true;
    g_placing->m_held.append(c);
}

void TPlacingHeld::Forget(TControl *c)
{
    for (TPlacingHeld *h = g_placing; h; h = h->m_outer)
        if (h->m_held.removeOne(c))
            break;
    c->m_placeHeld = false;
}

TLayoutItem TControl::LayoutItem() const
{
    TLayoutItem it;
    it.Align = m_align;
    it.Anchors = m_anchors;
    it.Visible = m_visible;
    it.Bounds = m_bounds;
    it.Limits = Limits();
    it.AnchorBounds = m_anchorBounds;
    it.AnchorParentSize = m_anchorParentSize;
    it.HasAnchorRule = m_hasAnchorRule;
    return it;
}

void TControl::SetAlign(TAlign a)
{
    if (m_align == a)
        return;
    const TAlign old = m_align;
    m_align = a;
    if (m_parent) {
        if (a == alNone && old != alNone)
            UpdateAnchorRule();
        AskAlign();
    }
}

void TControl::SetAnchors(TAnchors a)
{
    if (m_anchors == a)
        return;
    m_anchors = a;
    UpdateAnchorRule();
}

void TControl::SetConstraints(TSizeConstraints *c)
{
    if (c && c != m_constraints.get())
        Constraints()->Assign(c);
}

void TControl::ApplyConstraints()
{
    const TSizeLimits &lim = Limits();
    if (IsTopLevel()) {
        m_widget->setMinimumSize(lim.MinWidth, lim.MinHeight);
        m_widget->setMaximumSize(lim.MaxWidth > 0 ? lim.MaxWidth : QWIDGETSIZE_MAX,
                                 lim.MaxHeight > 0 ? lim.MaxHeight : QWIDGETSIZE_MAX);
    }
    SetBounds(Left(), Top(), Width(), Height());
    if (m_parent && m_align != alNone)
        AskAlign();
}

void TControl::AdjustSize()
{
    if (m_sizingHeld > 0) {
        m_sizeOwed = true;
        return;
    }
    DoAdjustSize();
}

void TControl::ReleaseSizing()
{
    if (m_sizingHeld == 0 || --m_sizingHeld > 0)
        return;
    if (std::exchange(m_captionOwed, false))
        CaptionChanged();
    if (std::exchange(m_sizeOwed, false))
        DoAdjustSize();
}

void TControl::SetAutoSize(bool v)
{
    if (m_autoSize == v)
        return;
    m_autoSize = v;
    if (v)
        AdjustSize();
}

void TControl::SetVisible(bool v)
{
    if (m_visible == v)
        return;
    m_visible = v;
    ApplyVisible();
    VisibleChanged();
    if (m_parent) {
        if (v)
            UpdateAnchorRule();
        if (m_align != alNone)
            AskAlign();
    }
}

void TControl::ApplyVisible()
{
    if (m_parent) {
        // Under a parent not shown yet a widget not hidden is shown with the parent: shown now, it
        // would be polished now (a design surface of thousands of controls is built before it shows).
        const QWidget *parent = m_widget->parentWidget();
        if (m_visible && !m_widget->isHidden() && parent && !parent->isVisible())
            return;
        m_widget->setVisible(m_visible);
    } else if (IsTopLevel()) {
        m_widget->setVisible(m_visible);
    }
}

void TControl::SetEnabled(bool v)
{
    if (m_enabled == v)
        return;
    m_enabled = v;
    m_widget->setEnabled(v);
    EnabledChanged();
}

void TControl::SetCaption(const QString &v)
{
    if (m_caption == v)
        return;
    m_caption = v;
    if (m_sizingHeld > 0)
        m_captionOwed = true;
    else
        CaptionChanged();
    if (m_autoSize)
        AdjustSize();
}

// Qt makes an accessibility interface for a widget whose text is set, and keeps it until the widget goes,
// whether or not an assistive tool ever asks (a few hundred bytes a captioned control on a surface of
// thousands). While none listens it is let go; Qt makes it again when one asks. Only once a control: each
// interface let go leaves Qt's watch on the widget's end behind.
void TControl::LetGoOfFirstAccessible()
{
    if (std::exchange(m_accessibleLetGo, true) || QAccessible::isActive())
        return;
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(Widget()))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void TControl::SetName(const QString &name)
{
    const bool copy = m_captionFromName && !IsLoading() && m_caption == Name();
    TComponent::SetName(name);
    if (copy)
        SetCaption(name);
}

void TControl::InitColor(TColor c, bool parentColor)
{
    m_color = c;
    m_parentColor = parentColor;
    ColorChanged();
}

void TControl::SetColor(TColor c)
{
    if (m_color == c && !m_parentColor)
        return;
    m_color = c;
    if (!m_applyingParent)
        m_parentColor = false;
    ColorChanged();
}

void TControl::SetParentColor(bool v)
{
    if (m_parentColor == v)
        return;
    m_parentColor = v;
    ParentColorChanged();
}

void TControl::ParentColorChanged()
{
    if (!m_parentColor || !m_parent)
        return;
    m_applyingParent = true;
    m_color = m_parent->Color();
    ColorChanged();
    m_applyingParent = false;
}

void SetPaletteColor(QWidget *widget, const QColor &color, std::initializer_list<QPalette::ColorRole> roles)
{
    const QPalette &now = widget->palette();
    const auto held = [&](QPalette::ColorRole role) {
        for (const auto group : kColorGroups)
            if (!now.isBrushSet(group, role))
                return false;
        return PaletteGives(now, role, color);
    };
    if (std::all_of(roles.begin(), roles.end(), held))
        return;
    // Siblings on one parent start with the same palette: the last one made from it is given again
    // instead of a fresh copy with new brushes.
    static struct {
        QPalette from, made;
        QColor color;
        QList<QPalette::ColorRole> roles;
    } last;
    if (last.color != color || !std::equal(roles.begin(), roles.end(), last.roles.cbegin(), last.roles.cend()) ||
        now.resolveMask() != last.from.resolveMask() || now != last.from) {
        QPalette pal = now;
        for (const auto role : roles)
            pal.setColor(role, color);
        last = {now, pal, color, QList<QPalette::ColorRole>(roles)};
    }
    widget->setPalette(last.made);
}

bool TControl::PaletteWaits() const
{
    return !m_paletteFree && !m_widget->parentWidget() && !IsTopLevel();
}

void TControl::PayOwedPalette(bool polishing)
{
    // a widget polished without a parent is about to be shown or measured on its own
    if (polishing)
        m_paletteFree = true;
    if (!(m_colorOwed || m_fontColorOwed) || PaletteWaits())
        return;
    const bool font = std::exchange(m_fontColorOwed, false);
    if (std::exchange(m_colorOwed, false))
        ColorChanged();
    if (font)
        ApplyFontColor();
}

void TControl::ApplyFontColor()
{
    if (PaletteWaits()) {
        m_fontColorOwed = true;
        return;
    }
    SetPaletteColor(m_widget, ColorToQColor(FontValues().Color()), {QPalette::WindowText, QPalette::Text, QPalette::ButtonText});
}

void TControl::ColorChanged()
{
    if (PaletteWaits()) {
        m_colorOwed = true;
        return;
    }
    const QColor color = ColorToQColor(m_color);
    // A colour the palette handed down already gives in the states the widget draws in (the parent's, or
    // an edit's window colour the application's palette gives): left unset, the widget follows the palette
    // as Qt hands it down, without a palette of its own (some 500 bytes, on each of thousands of designed
    // controls). Should the hand-down change, a colour of the control's own is set first (KeepOwnColours);
    // should the widget be disabled, it is set then (KeepColourWhenDisabled).
    const QPalette &now = m_widget->palette();
    const bool inherited = GivesAsDrawn(m_widget, now, ColorRole(), color) && !BrushSet(now, ColorRole());
    if (!inherited) {
        KeepOwnColours(ColorRole());
        SetPaletteColor(m_widget, color, {ColorRole()});
    }
    // asked only on a change: setting it, even to false, gives the widget its block of extra data
    if (const bool fill = FillsBackground() && m_color != clNone; m_widget->autoFillBackground() != fill)
        m_widget->setAutoFillBackground(fill);
    m_widget->update();
}

void TControl::KeepColourWhenDisabled()
{
    if (m_widget->isEnabled() || PaletteWaits())
        return;
    const QPalette &now = m_widget->palette();
    const QColor color = ColorToQColor(m_color);
    if (!BrushSet(now, ColorRole()) && !PaletteGives(now, ColorRole(), color))
        SetPaletteColor(m_widget, color, {ColorRole()});
}

void TControl::KeepOwnColours(QPalette::ColorRole role)
{
    auto *w = dynamic_cast<TWinControl *>(this);
    if (!w)
        return;
    for (TControl *c : w->ControlList()) {
        if (c->PaletteWaits() || BrushSet(c->m_widget->palette(), role))
            continue; // its own brush ends the hand-down below it
        if (!c->m_parentColor && c->ColorRole() == role)
            SetPaletteColor(c->m_widget, ColorToQColor(c->m_color), {role});
        else
            c->KeepOwnColours(role);
    }
}

void TControl::SetFont(TFont *f)
{
    // the default values given to a font not made yet change nothing
    if (f && f != m_font.get() && (m_font || !f->Equals(DefaultFont())))
        Font()->Assign(f);
}

void TControl::SetParentFont(bool v)
{
    if (m_parentFont == v)
        return;
    m_parentFont = v;
    ParentFontChanged();
}

void TControl::ParentFontChanged()
{
    if (!m_parentFont || !m_parent)
        return;
    const TFont &from = m_parent->FontValues();
    if (!m_font && from.Equals(DefaultFont()))
        return; // both show the default font
    m_applyingParent = true;
    Font()->CopyFrom(from);
    m_applyingParent = false;
}

void TControl::FontChanged()
{
    // children that follow this widget's font by Qt's hand-down keep the one they show
    if (auto *w = dynamic_cast<TWinControl *>(this))
        for (TControl *c : w->ControlList())
            if (!c->m_widget->testAttribute(Qt::WA_SetFont))
                c->PinFont();
    m_widget->setFont(FontQFont());
    ApplyFontColor();
    if (m_extras && m_extras->canvas)
        m_extras->canvas->Font()->CopyFrom(FontValues());
    if (m_autoSize)
        AdjustSize();
}

void TControl::SetHint(const QString &v)
{
    if (m_extras || !v.isEmpty())
        Extras().hint = v;
    ApplyHint();
}

void TControl::SetShowHint(bool v)
{
    const bool changed = m_showHint != v || m_parentShowHint;
    m_showHint = v;
    m_parentShowHint = false;
    if (changed) {
        ApplyHint();
        if (auto *w = dynamic_cast<TWinControl *>(this))
            for (TControl *c : w->ControlList())
                c->ParentShowHintChanged();
    }
}

void TControl::SetParentShowHint(bool v)
{
    if (m_parentShowHint == v)
        return;
    m_parentShowHint = v;
    ParentShowHintChanged();
}

void TControl::ParentShowHintChanged()
{
    if (!m_parentShowHint || !m_parent)
        return;
    m_showHint = m_parent->ShowHint();
    ApplyHint();
    if (auto *w = dynamic_cast<TWinControl *>(this))
        for (TControl *c : w->ControlList())
            c->ParentShowHintChanged();
}

void TControl::ApplyHint()
{
    // the same text again would still give the widget its block of extra data and a change event
    if (const QString tip = m_showHint ? GetShortHint(Hint()) : QString(); tip != m_widget->toolTip())
        m_widget->setToolTip(tip);
}

void TControl::SetPopupMenu(TPopupMenu *m)
{
    if (PopupMenu() == m)
        return;
    // The old menu stays linked: a tool button may hold it as its drop-down menu as well, and a link
    // to a menu no longer held only brings a notice that changes nothing.
    Extras().popupMenu = m;
    if (m)
        m->FreeNotification(this);
}

void TControl::SetCursor(TCursor c)
{
    m_cursor = c;
    ApplyCursor();
}

void TControl::ApplyCursor()
{
    if (m_cursor == crDefault)
        m_widget->unsetCursor();
    else
        m_widget->setCursor(CursorShape(m_cursor));
}

TCanvas *TControl::Canvas()
{
    std::unique_ptr<TCanvas> &canvas = Extras().canvas;
    if (!canvas) {
        canvas.reset(new TCanvas);
        canvas->Font()->CopyFrom(FontValues());
        canvas->Brush()->SetColor(m_color);
    }
    return canvas.get();
}

void TControl::SetAction(TBasicAction *a)
{
    if (a || m_extras)
        LinkAction(Extras().action, a, this);
}

void TControl::ActionChanged()
{
    auto *a = dynamic_cast<TCustomAction *>(Action());
    if (!a)
        return;
    SetCaption(a->Caption());
    SetHint(a->Hint());
    SetEnabled(a->EffectiveEnabled());
    SetVisible(a->Visible());
}

void TControl::Notification(TComponent *component, TOperation operation)
{
    if (operation == opRemove && m_extras) {
        if (component == static_cast<TComponent *>(m_extras->popupMenu))
            m_extras->popupMenu = nullptr;
        if (component == static_cast<TComponent *>(m_extras->action))
            m_extras->action = nullptr;
    }
    TComponent::Notification(component, operation);
}

void TControl::Click()
{
    if (OnClick)
        OnClick(m_widget);
    else if (TBasicAction *a = Action(); a && !IsDesigning())
        a->Execute();
}

void TControl::DblClick()
{
    if (OnDblClick)
        OnDblClick(m_widget);
}

void TControl::Resize()
{
    if (OnResize)
        OnResize(m_widget);
}

void TControl::Invalidate() { m_widget->update(); }

void TControl::Repaint() { m_widget->repaint(); }

void TControl::Update() { m_widget->update(); }

// ---- dragging ----

namespace {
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
    if (g_drag.source)
        return;
    g_drag = DragState();
    g_drag.source = m_widget;
    g_drag.threshold = immediate ? 0 : std::max(threshold, 0);
    g_drag.start = g_lastPress.isNull() ? QCursor::pos() : g_lastPress;
    if (immediate) {
        g_drag.started = true;
        if (OnStartDrag)
            OnStartDrag(m_widget);
    }
}

bool TControl::Dragging() const { return g_drag.source == m_widget && g_drag.started; }

TControl *TControl::DragTarget()
{
    return g_drag.started && g_drag.target ? FromWidget(g_drag.target) : nullptr;
}

bool TControl::DragOver(TControl *source, int x, int y, TDragState state)
{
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
    DragState d = g_drag;
    g_drag = DragState();
    if (!d.started)
        return;
    QGuiApplication::restoreOverrideCursor();
    TControl *target = d.target ? FromWidget(d.target) : nullptr;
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
        if ((global - g_drag.start).manhattanLength() < g_drag.threshold)
            return;
        g_drag.started = true;
        if (OnStartDrag)
            OnStartDrag(m_widget);
        QGuiApplication::setOverrideCursor(QCursor(Qt::ForbiddenCursor));
    }
    TControl *target = ControlAt(global);
    TControl *previous = g_drag.target ? FromWidget(g_drag.target) : nullptr;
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
                DragMouse(e);
                m_mouseDownInside = false; // no click after a drag
            }
            EndDrag(true);
        }
    }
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
        if (guard && OnMouseDown)
            OnMouseDown(m_widget, button, shift | ssDouble, x, y);
        break;
    case QEvent::MouseButtonRelease: {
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
    static std::function<void(const QString &)> sink;
    return sink;
}

// The control whose hint is shown: a window closing under the mouse sends its controls no leave, so the hint
// goes when the control is hidden or destroyed.
class THintedControl : public QObject {
public:
    void Set(QWidget *w)
    {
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

void SetControlHintSink(std::function<void(const QString &hint)> sink) { ControlHintSink() = std::move(sink); }

void TControl::WidgetEnterLeave(bool enter)
{
    // The long part of the hint of the control under the mouse is the application's hint.
    if (const auto &sink = ControlHintSink(); sink && !Hint().isEmpty()) {
        HintedControl().Set(enter ? m_widget : nullptr);
        sink(enter ? GetLongHint(Hint()) : QString());
    }
    if (enter && OnMouseEnter)
        OnMouseEnter(m_widget);
    else if (!enter && OnMouseLeave)
        OnMouseLeave(m_widget);
}

bool TControl::WidgetContextMenu(QContextMenuEvent *e)
{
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
    c->SetPainter(&p);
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

// ---- TWinControl ----

TWinControl::TWinControl(QWidget *self, TComponent *owner) : TControl(self, owner) {}

TWinControl::~TWinControl()
{
    if (Parent() && Parent()->m_children)
        Parent()->m_children->tabList.removeAll(this);
    ReleaseControls();
}

void TWinControl::ReleaseControls()
{
    if (!m_children)
        return;
    // Children stay Qt children of the widget (Qt frees them with it) but must not call back.
    for (TControl *c : std::as_const(m_children->controls))
        c->m_parent = nullptr;
    m_children->controls.clear();
    m_children->tabList.clear();
}

TControl *TWinControl::Controls(int index) const
{
    const QList<TControl *> &controls = ControlList();
    if (index < 0 || index >= controls.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return controls[index];
}

bool TWinControl::ContainsControl(const TControl *c) const
{
    for (const TControl *p = c; p; p = p->Parent())
        if (p == this)
            return true;
    return false;
}

QRect TWinControl::ClientRect() const { return QRect(0, 0, Width(), Height()); }

QRect TWinControl::AlignRect() const
{
    const QWidget *cw = ClientWidget();
    if (cw != Widget())
        return QRect(QPoint(0, 0), cw->size());
    return ClientRect();
}

void TWinControl::InsertControl(TControl *c)
{
    TChildren &children = Children();
    children.controls.append(c);
    if (auto *w = dynamic_cast<TWinControl *>(c)) {
        // The list's order is in the focus chain already: the new last one goes after the one before it
        // (the whole list again at each one added cost a parent of n controls n squared moves).
        if (!children.tabList.isEmpty())
            QWidget::setTabOrder(children.tabList.last()->Widget(), w->Widget());
        children.tabList.append(w);
    }
    ControlsChanged();
}

void TWinControl::RemoveControl(TControl *c)
{
    const bool aligned = c->Align() != alNone && c->Visible();
    if (m_children) {
        m_children->controls.removeAll(c);
        if (auto *w = dynamic_cast<TWinControl *>(c))
            m_children->tabList.removeAll(w);
    }
    ForgetKeptPass();
    if (!IsDestroying() && aligned)
        Realign();
    ControlsChanged();
}

void TWinControl::EnableAlign()
{
    if (m_alignDisabled > 0 && --m_alignDisabled == 0)
        Realign();
}

void TWinControl::Realign(TControl *aligning)
{
    if (m_alignDisabled > 0 || IsDestroying()) {
        ForgetKeptPass();
        return;
    }
    if (m_aligning) {
        ForgetKeptPass();
        // A child changed its own size while it was placed (a tool bar that rewraps to the new width): the
        // others were placed around its old size, so the pass is done again around the new one.
        m_realignAgain = true;
        m_realignBy = aligning;
        return;
    }
    m_aligning = true;
    // a few passes settle it; a child that keeps changing at each is left as the last pass placed it
    for (int pass = 0; pass < 4; ++pass) {
        m_realignAgain = false;
        AlignControls(aligning);
        if (!m_realignAgain)
            break;
        aligning = m_realignBy;
    }
    m_realignAgain = false;
    m_realignBy = nullptr;
    m_aligning = false;
}

void TWinControl::AlignControls(TControl *aligning) { AlignByEngine(aligning); }

namespace {
constexpr TAlign kSides[] = {alTop, alBottom, alLeft, alRight, alClient};
int SideIndex(TAlign a)
{
    switch (a) {
    case alTop: return 0;
    case alBottom: return 1;
    case alLeft: return 2;
    case alRight: return 3;
    default: return 4;
    }
}
} // namespace

void TWinControl::AlignByEngine(TControl *aligning)
{
    if (aligning && AlignOne(aligning, false))
        return;
    m_keptValid = false;
    // Only aligned children are placed: a parent of none (a design surface, a panel of placed
    // controls) is done without a layout of all its children at each one added.
    const QList<TControl *> &live = ControlList();
    if (std::none_of(live.cbegin(), live.cend(), [](const TControl *c) { return c->Align() != alNone; }))
        return;
    std::vector<TLayoutItem> items;
    items.reserve(live.size());
    int idx = -1;
    for (int i = 0; i < live.size(); ++i) {
        items.push_back(live[i]->LayoutItem());
        if (live[i] == aligning)
            idx = i;
    }
    if (!m_kept)
        m_kept = std::make_unique<TAlignKept>();
    TAlignKept &kept = *m_kept;
    kept = TAlignKept();
    kept.client = AlignRect();
    if (++m_keptSerial == 0)
        ++m_keptSerial; // 0 is no pass's
    TAlignArea area(kept.client);
    for (int s = 0; s < 5; ++s) {
        for (int i : TAlignLayout::SideOrder(items, kSides[s], idx)) {
            items[i].Bounds = area.Take(kSides[s], items[i]);
            if (s == 4) {
                kept.clients.append(live[i]);
                continue;
            }
            const int extent = s < 2 ? items[i].Bounds.height() : items[i].Bounds.width();
            kept.sides[s].append(live[i]);
            kept.extent[s] += extent;
            kept.zero = kept.zero || extent == 0;
        }
    }
    // Children may change the list while they are placed (handlers): work on a copy.
    const QList<TControl *> controls = live;
    const bool placing = std::exchange(m_placingChildren, true);
    for (int i = 0; i < controls.size(); ++i) {
        if (items[i].Align == alNone || !items[i].Visible)
            continue;
        // still a child: at its place unless a handler changed the list (then looked for)
        const bool still = i < live.size() && live[i] == controls[i] ? true : live.contains(controls[i]);
        if (still)
            controls[i]->SetBoundsFromParent(items[i].Bounds);
    }
    m_placingChildren = placing;
    if (m_realignAgain || live != controls)
        return;
    for (const QList<TControl *> &side : kept.sides)
        for (TControl *c : side)
            c->m_alignSerial = m_keptSerial;
    for (TControl *c : std::as_const(kept.clients))
        c->m_alignSerial = m_keptSerial;
    m_keptValid = true;
}

TAlignArea TWinControl::KeptArea(int side, bool inner) const
{
    // The free area where the pass starts placing the side (or its inner end): the earlier sides taken.
    TAlignArea a(m_kept->client);
    const int *e = m_kept->extent;
    if (side > 0 || inner)
        a.top += e[0];
    if (side > 1 || (side == 1 && inner))
        a.bottom -= e[1];
    if (side > 2 || (side == 2 && inner))
        a.left += e[2];
    if (side > 3 || (side == 3 && inner))
        a.right -= e[3];
    return a;
}

bool TWinControl::AlignOne(TControl *c, bool held)
{
    if (!m_keptValid || !m_kept || m_kept->zero || c->m_parent != this || c->m_alignSerial == m_keptSerial ||
        m_alignDisabled > 0 || IsDestroying() || m_kept->client != AlignRect())
        return false;
    // Not in the kept pass: unaligned or hidden, it moves nothing (no item ties with another).
    if (c->m_align == alNone || !c->m_visible)
        return true;
    TAlignKept &kept = *m_kept;
    const TAlign side = c->m_align;
    const int s = SideIndex(side);
    const TLayoutItem item = c->LayoutItem();
    bool inner = true, outer = true;
    if (s < 4 && !kept.sides[s].isEmpty()) {
        // The pass orders by the edge, the aligning control first of a tie (top, left) or last (bottom, right).
        const int edge = TAlignLayout::SideEdge(item.Bounds, side);
        const int first = TAlignLayout::SideEdge(kept.sides[s].first()->m_bounds, side);
        const int last = TAlignLayout::SideEdge(kept.sides[s].last()->m_bounds, side);
        const bool inward = s == 0 || s == 2;
        inner = inward ? last < edge : last >= edge;
        outer = inward ? first >= edge : first < edge;
    }
    const bool placing = std::exchange(m_placingChildren, true);
    const auto restore = qScopeGuard([&] { m_placingChildren = placing; });
    if (held) {
        // Where the pass would put it, alone: the siblings it would move to and fro stay.
        if (!inner && !outer)
            return false;
        c->m_heldAt = s < 2 ? item.Bounds.y() : item.Bounds.x();
        c->SetBoundsFromParent(KeptArea(s, inner).Take(side, item));
        return true;
    }
    if (!inner)
        return false;
    const QRect r = KeptArea(s, true).Take(side, item);
    QList<QPair<TControl *, QRect>> moved;
    if (s < 4) {
        const int extent = s < 2 ? r.height() : r.width();
        kept.sides[s].append(c);
        kept.extent[s] += extent;
        kept.zero = extent == 0;
        // the later sides share what is left: top and bottom change the height of the left, right and client ones
        const int from = s < 2 ? 2 : 4;
        TAlignArea area = KeptArea(from, false);
        for (int t = from; t < 5; ++t)
            for (TControl *o : t < 4 ? std::as_const(kept.sides[t]) : std::as_const(kept.clients))
                moved.append({o, area.Take(kSides[t], o->LayoutItem())});
    } else {
        kept.clients.append(c);
    }
    c->m_alignSerial = m_keptSerial;
    for (const auto &[o, bounds] : std::as_const(moved))
        if (o->m_parent == this)
            o->SetBoundsFromParent(bounds);
    if (c->m_parent == this)
        c->SetBoundsFromParent(r);
    if (m_realignAgain)
        m_keptValid = false;
    return true;
}

void TWinControl::HeldAlign(TControl *c)
{
    if (!m_aligning && AlignOne(c, true)) {
        c->m_alignOwed = true;
        return;
    }
    c->m_alignOwed = false;
    Realign(c);
}

void TWinControl::ClientResized()
{
    const QSize cs = AlignRect().size();
    if (cs == m_lastClientSize)
        return;
    m_lastClientSize = cs;
    // Anchored children first, then the aligned ones share the new area.
    const QList<TControl *> controls = ControlList();
    for (TControl *c : controls) {
        if (c->Align() != alNone)
            continue;
        const TLayoutItem it = c->LayoutItem();
        if (!it.HasAnchorRule || it.Anchors == (TAnchors(akLeft) | akTop))
            continue;
        c->SetBoundsFromParent(TAlignLayout::Anchored(it, cs));
    }
    Realign();
}

void TWinControl::BoundsChanged(bool sizeChanged)
{
    if (sizeChanged)
        ClientResized();
}

void TWinControl::ColorChanged()
{
    TControl::ColorChanged();
    for (TControl *c : ControlList())
        c->ParentColorChanged();
}

void TWinControl::FontChanged()
{
    TControl::FontChanged();
    for (TControl *c : ControlList())
        c->ParentFontChanged();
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
    if (v < 0 || v >= list.size())
        v = int(list.size()) - 1;
    if (v == cur)
        return;
    list.move(cur, v);
    p->ApplyTabOrder();
}

void TWinControl::ApplyTabOrder()
{
    QWidget *prev = nullptr;
    for (TWinControl *c : TabList()) {
        if (prev)
            QWidget::setTabOrder(prev, c->Widget());
        prev = c->Widget();
    }
}

void TWinControl::SetTabStop(bool v)
{
    m_tabStop = v;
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
    for (const TControl *c = this; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled())
            return false;
    return true;
}

bool TWinControl::Focused() const
{
    const QWidget *f = QApplication::focusWidget();
    return f && (f == Widget() || (Widget()->focusProxy() && f == Widget()->focusProxy()));
}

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
    if (t.isEmpty() || t[0].unicode() < 32 || t[0].unicode() == 127)
        return QChar();
    return t[0];
}
thread_local bool t_resending = false;
} // namespace

bool TWinControl::WidgetKey(QKeyEvent *e, bool press)
{
    if (t_resending)
        return false;
    const TShiftState shift = ShiftStateOf(e->modifiers());
    int key = VirtualKeyFromQt(e->key());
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
        return true;
    }
    return false;
}

// ---- helpers ----

namespace {
struct CursorName {
    TCursor Value;
    const char *Name;
    Qt::CursorShape Shape;
};
const CursorName kCursors[] = {
    {crDefault, "crDefault", Qt::ArrowCursor},    {crNone, "crNone", Qt::BlankCursor},
    {crArrow, "crArrow", Qt::ArrowCursor},        {crCross, "crCross", Qt::CrossCursor},
    {crIBeam, "crIBeam", Qt::IBeamCursor},        {crSizeNESW, "crSizeNESW", Qt::SizeBDiagCursor},
    {crSizeNS, "crSizeNS", Qt::SizeVerCursor},    {crSizeNWSE, "crSizeNWSE", Qt::SizeFDiagCursor},
    {crSizeWE, "crSizeWE", Qt::SizeHorCursor},    {crUpArrow, "crUpArrow", Qt::UpArrowCursor},
    {crHourGlass, "crHourGlass", Qt::WaitCursor}, {crDrag, "crDrag", Qt::DragCopyCursor},
    {crNoDrop, "crNoDrop", Qt::ForbiddenCursor},  {crHSplit, "crHSplit", Qt::SplitHCursor},
    {crVSplit, "crVSplit", Qt::SplitVCursor},     {crMultiDrag, "crMultiDrag", Qt::DragCopyCursor},
    {crSQLWait, "crSQLWait", Qt::BusyCursor},     {crNo, "crNo", Qt::ForbiddenCursor},
    {crAppStart, "crAppStart", Qt::BusyCursor},   {crHelp, "crHelp", Qt::WhatsThisCursor},
    {crHandPoint, "crHandPoint", Qt::PointingHandCursor}, {crSizeAll, "crSizeAll", Qt::SizeAllCursor},
};
} // namespace

Qt::CursorShape CursorShape(TCursor c)
{
    for (const auto &n : kCursors)
        if (n.Value == c)
            return n.Shape;
    return Qt::ArrowCursor;
}

QString CursorToString(TCursor c)
{
    for (const auto &n : kCursors)
        if (n.Value == c)
            return QString::fromLatin1(n.Name);
    return QString::number(c);
}

TCursor StringToCursor(const QString &text)
{
    for (const auto &n : kCursors)
        if (text.compare(QLatin1String(n.Name), Qt::CaseInsensitive) == 0)
            return n.Value;
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

QStringList CursorIdents()
{
    QStringList out;
    for (const auto &n : kCursors)
        out << QString::fromLatin1(n.Name);
    return out;
}

QString GetShortHint(const QString &hint)
{
    const int i = int(hint.indexOf(QLatin1Char('|')));
    return i < 0 ? hint : hint.left(i);
}

QString GetLongHint(const QString &hint)
{
    const int i = int(hint.indexOf(QLatin1Char('|')));
    return i < 0 ? hint : hint.mid(i + 1);
}

} // namespace kv
