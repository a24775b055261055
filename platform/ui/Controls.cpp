#include "platform/ui/Controls.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Menus.h"

#include <QAccessible>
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

TControl::TControl(QWidget *self, TComponent *owner) : TComponent(self, owner), m_widget(self)
{
    m_widget->setAttribute(Qt::WA_DeleteOnClose, false);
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
            if (!m_parentColor && !PaletteWaits() && !PaletteSetsBrush(m_widget->palette(), ColorRole()))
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
    // the cast's result is kept per class: a parent takes many controls of a few classes
    if (auto *w = CachedCrossCast<TWinControl>(c->Widget())) {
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
        if (auto *w = CachedCrossCast<TWinControl>(c->Widget()))
            m_children->tabList.removeAll(w);
    }
    ForgetKeptPass();
    if (!IsDestroying() && aligned)
        Realign();
    ControlsChanged();
}

} // namespace kv
