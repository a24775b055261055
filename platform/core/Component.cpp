/*
 * Keeps a tree of owners in which a component finds its owned ones by name, tells linked
 * components when it goes away and frees what it owns. The list, name table, free notifications
 * and kept corner sit together in links made on first need; inserting, removing, renaming and
 * destroying keep them in step with m_owner and m_name. Freeing runs BeforeDestruction,
 * Destroying, AnnounceRemoval and then the destructors, and flags stop a step from running twice.
 */
#include "platform/core/Component.h"

#include "platform/core/Notifier.h"
#include "platform/core/Published.h"

#include <algorithm>

namespace kv {

TComponent::TComponent(QObject *self, TComponent *owner) : m_self(self)
{
    Q_ASSERT(self);
    // Joins while no derived part is built yet: virtual calls on it still reach the base versions,
    // and its name is empty, so no name clash can arise.
    if (owner)
        owner->InsertComponent(this);
}

TComponent::~TComponent()
{
    m_state |= csDestroying;
    AnnounceRemoval();
    DestroyComponents();
    // Links made after AnnounceRemoval emptied the list, for instance while the owned components
    // were being freed, are cut here so that the other side keeps no pointer to this one.
    if (m_links) {
        for (TComponent *c : std::as_const(m_links->freeNotifies))
            c->Unlink(this);
        m_links->freeNotifies.clear();
    }
    // Still set after Free or a plain delete. DestroyComponents clears it before deleting, which
    // spares this search of the owner's list.
    if (m_owner) {
        if (m_owner->m_links)
            m_owner->m_links->components.removeOne(this);
        m_owner->ForgetName(this);
        m_owner = nullptr;
    }
}

void TComponent::Unlink(TComponent *from)
{
    if (m_links)
        m_links->freeNotifies.removeAll(from);
}

void TComponent::ForgetName(TComponent *component)
{
    if (component->m_name.isEmpty() || !m_links)
        return;
    auto it = m_links->names.find(TNameKey{component->m_name});
    // Erased only when the entry is this component's own, so another one filed under the same name
    // stays findable.
    if (it != m_links->names.end() && it.value() == component)
        m_links->names.erase(it);
}

// The qualifier is needed: a bare ClassName would find this member, not the free function.
QString TComponent::ClassName() const { return kv::ClassName(m_self); }

bool TComponent::IsValidIdent(const QString &name)
{
    if (name.isEmpty())
        return false;
    // A Latin letter or "_", then Latin letters, digits or "_".
    auto alpha = [](QChar ch) {
        // Plain ranges, because QChar::isLetter would also let in letters such as "é".
        return (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z')) || (ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) ||
               ch == QLatin1Char('_');
    };
    if (!alpha(name.at(0)))
        return false;
    for (QChar ch : name)
        if (!(alpha(ch) || (ch >= QLatin1Char('0') && ch <= QLatin1Char('9'))))
            return false;
    return true;
}

void TComponent::ValidateRename(const QString &newName) const
{
    if (newName.isEmpty())
        return;
    if (!IsValidIdent(newName))
        throw EComponentError(QStringLiteral("'%1' is not a valid component name").arg(newName));
    if (m_owner) {
        TComponent *other = m_owner->FindComponent(newName);
        // The look-up ignores case, so renaming "Edit1" to "edit1" finds this very component,
        // which is no clash.
        if (other && other != this)
            throw EComponentError(QStringLiteral("A component named %1 already exists").arg(newName));
    }
}

void TComponent::SetName(const QString &name)
{
    if (name == m_name)
        return;
    // May throw, so it runs before anything changes. The old key then goes before m_name is
    // replaced, because ForgetName looks the entry up by m_name.
    ValidateRename(name);
    if (m_owner)
        m_owner->ForgetName(this);
    m_name = name;
    if (m_owner && !name.isEmpty())
        m_owner->Links().names.insert(TNameKey{name}, this);
    m_self->setObjectName(name);
}

QPoint TComponent::OwnedCorner() const
{
    const TLinks *links = m_links.Find();
    if (!links)
        return {};
    TKeptCorner &kept = links->ownedCorner;
    // Counted once, then kept until Moved clears known. The axes are taken separately: far corners
    // (100, 40) and (60, 90) give (100, 90), a point that belongs to neither component.
    if (!kept.known) {
        QPoint corner;
        for (const TComponent *c : links->components) {
            const QPoint far = c->FarCorner();
            corner = QPoint(std::max(corner.x(), far.x()), std::max(corner.y(), far.y()));
        }
        kept.corner = corner;
        kept.known = true;
    }
    return kept.corner;
}

TComponent *TComponent::Components(int index) const
{
    const QList<TComponent *> &list = ComponentList();
    if (index < 0 || index >= list.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return list.at(index);
}

int TComponent::ComponentIndex() const { return m_owner ? int(m_owner->ComponentList().indexOf(this)) : -1; }

TComponent *TComponent::FindComponent(const QString &name) const
{
    if (name.isEmpty() || !m_links)
        return nullptr;
    return m_links->names.value(TNameKey{name});
}

void TComponent::ReserveComponents(int count)
{
    // Returns before Links() would create links for a component that needs no more room.
    if (count <= ComponentCount())
        return;
    TLinks &links = Links();
    links.components.reserve(count);
    links.names.reserve(count);
}

void TComponent::InsertComponent(TComponent *component)
{
    if (!component || component->m_owner == this)
        return;
    // Checked before the previous owner lets go, so a throw leaves the component where it was.
    if (!component->m_name.isEmpty()) {
        TComponent *other = FindComponent(component->m_name);
        if (other && other != component)
            throw EComponentError(QStringLiteral("A component named %1 already exists").arg(component->m_name));
    }
    if (component->m_owner)
        component->m_owner->RemoveComponent(component);
    TLinks &links = Links();
    links.components.append(component);
    links.ownedCorner.Moved({}, component->FarCorner()); // none while it is being made: it is no control yet
    if (!component->m_name.isEmpty())
        links.names.insert(TNameKey{component->m_name}, component);
    component->m_owner = this;
    // Only ever switched on here: a component that is already designing stays so under an owner
    // that is not.
    if (IsDesigning())
        component->SetDesigning(true);
    // Comes last, so that an override finds the component already listed, named and owned.
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent *component)
{
    if (!component || component->m_owner != this)
        return;
    // Told first, while the component is still listed and owned. The base version also drops it
    // from this one's free notifications.
    Notification(component, opRemove);
    if (m_links) {
        m_links->components.removeOne(component);
        // With (100, 90) kept, a component at (60, 90) that leaves held the bottom edge, so the
        // kept value is dropped and the next OwnedCorner counts again.
        m_links->ownedCorner.Moved(component->FarCorner(), {});
    }
    ForgetName(component);
    component->m_owner = nullptr;
}

void TComponent::FreeNotification(TComponent *component)
{
    if (!component || component == this)
        return;
    QList<TComponent *> &mine = Links().freeNotifies;
    if (!mine.contains(component))
        mine.append(component);
    QList<TComponent *> &theirs = component->Links().freeNotifies;
    if (!theirs.contains(this))
        theirs.append(this);
}

void TComponent::RemoveFreeNotification(TComponent *component)
{
    if (!component)
        return;
    Unlink(component);
    component->Unlink(this);
}

void TComponent::Notification(TComponent *component, TOperation operation)
{
    // Only the owner and those linked by FreeNotification hear of a component: telling every sibling
    // made each insert and each removal cost the owner's whole list (a surface of n objects n squared).
    if (operation == opRemove && component)
        Unlink(component);
}

void TComponent::SetDesigning(bool value, bool setChildren)
{
    if (value)
        m_state |= csDesigning;
    else
        m_state &= ~TComponentState(csDesigning);
    if (setChildren)
        for (TComponent *c : ComponentList())
            c->SetDesigning(value, true);
}

void TComponent::SetLoading(bool value)
{
    if (value)
        m_state |= csLoading;
    else
        m_state &= ~TComponentState(csLoading);
}

void TComponent::Loaded() { m_state &= ~TComponentState(csLoading); }

void TComponent::Destroying()
{
    // A component already marked ends the walk here; its owned ones are not visited again.
    if (m_state.testFlag(csDestroying))
        return;
    m_state |= csDestroying;
    for (TComponent *c : ComponentList())
        c->Destroying();
}

void TComponent::AnnounceRemoval()
{
    if (m_removalAnnounced)
        return;
    // Set before anyone is told, so that a nested call returns at once.
    m_removalAnnounced = true;
    // The list is moved out first, so handlers that link or unlink during the loop do not change
    // the list being walked.
    const QList<TComponent *> notifies = m_links ? std::exchange(m_links->freeNotifies, {}) : QList<TComponent *>();
    for (TComponent *c : notifies) {
        c->Unlink(this);
        c->Notification(this, opRemove);
    }
    if (m_owner)
        m_owner->Notification(this, opRemove);
}

void TComponent::DestroyComponents()
{
    if (!m_links)
        return;
    QList<TComponent *> &owned = m_links->components; // the links stay while this component lives
    // The last one is read afresh in each round, as handlers may change the list meanwhile.
    while (!owned.isEmpty()) {
        TComponent *c = owned.last();
        try {
            if (!c->m_beforeDestructionDone) {
                // Marked before the call, so an override that throws is not run again. The error
                // is reported and the component is freed all the same.
                c->m_beforeDestructionDone = true;
                c->BeforeDestruction();
            }
        } catch (const std::exception &e) {
            NotifyError(QString::fromUtf8(e.what()));
        }
        c->Destroying();
        c->AnnounceRemoval();
        // The component may have left the list while being told about (a handler freed it). Still
        // last, it goes without a search of the list.
        const bool stillLast = !owned.isEmpty() && owned.last() == c;
        // removeOne returns false when the component is no longer listed; c may then be gone
        // already and must not be touched.
        if (stillLast ? (owned.removeLast(), true) : owned.removeOne(c)) {
            // FarCorner is virtual, so it is asked before delete, while the derived part can still
            // answer.
            m_links->ownedCorner.Moved(c->FarCorner(), {});
            ForgetName(c);
            c->m_owner = nullptr;
            delete c;
        }
    }
}

QList<TComponent *> TComponent::OwnerChain() const
{
    QList<TComponent *> chain;
    for (TComponent *o = m_owner; o; o = o->m_owner)
        chain.append(o);
    return chain;
}

void Free(TComponent *component)
{
    if (!component)
        return;
    // Unlike in DestroyComponents, an exception here reaches the caller and the component stays
    // alive. As the flag is set by then, a second Free skips this step.
    if (!component->m_beforeDestructionDone) {
        component->m_beforeDestructionDone = true;
        component->BeforeDestruction();
    }
    component->Destroying();
    component->AnnounceRemoval();
    delete component;
}

// No Qt parent is given. The QObject base comes first, so self points to a constructed QObject by
// the time TComponent stores it.
TNonVisualComponent::TNonVisualComponent(TComponent *owner) : QObject(nullptr), TComponent(this, owner) {}

TNonVisualComponent::~TNonVisualComponent() = default;

} // namespace kv
