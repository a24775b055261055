#include "platform/core/Component.h"

#include "platform/core/Notifier.h"
#include "platform/core/Published.h"

namespace kv {

TComponent::TComponent(QObject *self, TComponent *owner) : m_self(self)
{
    Q_ASSERT(self);
    if (owner)
        owner->InsertComponent(this);
}

TComponent::~TComponent()
{
    m_state |= csDestroying;
    AnnounceRemoval();
    DestroyComponents();
    for (TComponent *c : std::as_const(m_freeNotifies))
        c->m_freeNotifies.removeAll(this);
    m_freeNotifies.clear();
    if (m_owner) {
        m_owner->m_components.removeOne(this);
        m_owner->ForgetName(this);
        m_owner = nullptr;
    }
}

void TComponent::ForgetName(TComponent *component)
{
    if (component->m_name.isEmpty())
        return;
    auto it = m_names.find(TNameKey{component->m_name});
    if (it != m_names.end() && it.value() == component)
        m_names.erase(it);
}

QString TComponent::ClassName() const { return kv::ClassName(m_self); }

bool TComponent::IsValidIdent(const QString &name)
{
    if (name.isEmpty())
        return false;
    // A Latin letter or "_", then Latin letters, digits or "_".
    auto alpha = [](QChar ch) {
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
        if (other && other != this)
            throw EComponentError(QStringLiteral("A component named %1 already exists").arg(newName));
    }
}

void TComponent::SetName(const QString &name)
{
    if (name == m_name)
        return;
    ValidateRename(name);
    if (m_owner)
        m_owner->ForgetName(this);
    m_name = name;
    if (m_owner && !name.isEmpty())
        m_owner->m_names.insert(TNameKey{name}, this);
    m_self->setObjectName(name);
}

TComponent *TComponent::Components(int index) const
{
    if (index < 0 || index >= m_components.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_components.at(index);
}

int TComponent::ComponentIndex() const { return m_owner ? int(m_owner->m_components.indexOf(this)) : -1; }

TComponent *TComponent::FindComponent(const QString &name) const
{
    if (name.isEmpty())
        return nullptr;
    return m_names.value(TNameKey{name});
}

void TComponent::InsertComponent(TComponent *component)
{
    if (!component || component->m_owner == this)
        return;
    if (!component->m_name.isEmpty()) {
        TComponent *other = FindComponent(component->m_name);
        if (other && other != component)
            throw EComponentError(QStringLiteral("A component named %1 already exists").arg(component->m_name));
    }
    if (component->m_owner)
        component->m_owner->RemoveComponent(component);
    m_components.append(component);
    if (!component->m_name.isEmpty())
        m_names.insert(TNameKey{component->m_name}, component);
    component->m_owner = this;
    if (IsDesigning())
        component->SetDesigning(true);
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent *component)
{
    if (!component || component->m_owner != this)
        return;
    Notification(component, opRemove);
    m_components.removeOne(component);
    ForgetName(component);
    component->m_owner = nullptr;
}

void TComponent::FreeNotification(TComponent *component)
{
    if (!component || component == this)
        return;
    if (!m_freeNotifies.contains(component))
        m_freeNotifies.append(component);
    if (!component->m_freeNotifies.contains(this))
        component->m_freeNotifies.append(this);
}

void TComponent::RemoveFreeNotification(TComponent *component)
{
    if (!component)
        return;
    m_freeNotifies.removeAll(component);
    component->m_freeNotifies.removeAll(this);
}

void TComponent::Notification(TComponent *component, TOperation operation)
{
    // Only the owner and those linked by FreeNotification hear of a component: telling every sibling
    // made each insert and each removal cost the owner's whole list (a surface of n objects n squared).
    if (operation == opRemove && component)
        m_freeNotifies.removeAll(component);
}

void TComponent::SetDesigning(bool value, bool setChildren)
{
    if (value)
        m_state |= csDesigning;
    else
        m_state &= ~TComponentState(csDesigning);
    if (setChildren)
        for (TComponent *c : std::as_const(m_components))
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
    if (m_state.testFlag(csDestroying))
        return;
    m_state |= csDestroying;
    for (TComponent *c : std::as_const(m_components))
        c->Destroying();
}

void TComponent::AnnounceRemoval()
{
    if (m_removalAnnounced)
        return;
    m_removalAnnounced = true;
    const QList<TComponent *> notifies = m_freeNotifies;
    m_freeNotifies.clear();
    for (TComponent *c : notifies) {
        c->m_freeNotifies.removeAll(this);
        c->Notification(this, opRemove);
    }
    if (m_owner)
        m_owner->Notification(this, opRemove);
}

void TComponent::DestroyComponents()
{
    while (!m_components.isEmpty()) {
        TComponent *c = m_components.last();
        try {
            if (!c->m_beforeDestructionDone) {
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
        const bool stillLast = !m_components.isEmpty() && m_components.last() == c;
        if (stillLast ? (m_components.removeLast(), true) : m_components.removeOne(c)) {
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
    if (!component->m_beforeDestructionDone) {
        component->m_beforeDestructionDone = true;
        component->BeforeDestruction();
    }
    component->Destroying();
    component->AnnounceRemoval();
    delete component;
}

TNonVisualComponent::TNonVisualComponent(TComponent *owner) : QObject(nullptr), TComponent(this, owner) {}

TNonVisualComponent::~TNonVisualComponent() = default;

} // namespace kv
