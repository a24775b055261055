/*
 * Carries commands from keys to action handlers, and state changes from actions to whatever shows
 * them. Setters of shown values call Changed, which reaches the clients joined through LinkAction.
 * Two process-wide registries, of live actions and live lists, serve the application hooks: an
 * event filter that offers key presses to the lists, and a pass before the event loop blocks that
 * runs OnUpdate. Handlers may destroy actions or lists meanwhile, so these passes walk copies and
 * check membership before each call.
 */
#include "platform/ui/ActnList.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

namespace kv {

// ---- TBasicAction ----

TBasicAction::TBasicAction(TComponent *owner) : QObject(nullptr), TComponent(this, owner) {}

TBasicAction::~TBasicAction()
{
    m_clients.clear();
}

bool TBasicAction::Execute()
{
    if (!OnExecute)
        return false;
    OnExecute(this);
    return true;
}

bool TBasicAction::Update()
{
    if (!OnUpdate)
        return false;
    OnUpdate(this);
    return true;
}

// held is assigned before ActionChanged, so the client already finds the new action in that call.
// With a null a the client is only unlinked and gets no ActionChanged.
void TActionClient::LinkAction(TBasicAction *&held, TBasicAction *a, TComponent *self)
{
    if (held == a)
        return;
    if (held) {
        held->RemoveClient(this);
        held->RemoveFreeNotification(self);
    }
    held = a;
    if (a) {
        a->AddClient(this);
        a->FreeNotification(self);
        ActionChanged();
    }
}

void TBasicAction::AddClient(TActionClient *c)
{
    if (!m_clients.contains(c))
        m_clients.append(c);
}

void TBasicAction::RemoveClient(TActionClient *c) { m_clients.removeAll(c); }

void TBasicAction::Changed()
{
    // A client may unlink itself or others in ActionChanged, so the loop walks a copy and skips
    // those no longer registered. Clients added meanwhile are not called by this loop.
    const QList<TActionClient *> clients = m_clients;
    for (TActionClient *c : clients)
        if (m_clients.contains(c))
            c->ActionChanged();
}

// ---- TCustomAction ----

namespace {

QList<TCustomAction *> &AllActions()
{
    static QList<TCustomAction *> actions;
    return actions;
}

} // namespace

void InstallActionHooks();

TCustomAction::TCustomAction(TComponent *owner) : TBasicAction(owner)
{
    AllActions().append(this);
    // An action outside a list needs the idle pass too, so creating one also tries to install the
    // hooks.
    InstallActionHooks();
}

TCustomAction::~TCustomAction()
{
    AllActions().removeAll(this);
    SetActionList(nullptr);
}

void TCustomAction::SetCaption(const QString &v)
{
    if (m_caption == v)
        return;
    m_caption = v;
    Changed();
}

// Say A is checked in group 1 and B of the same list gets SetChecked(true): B stores its state, A
// is cleared and notifies its clients, then B notifies its own. The nested call passes false and
// so clears nothing further. Group index 0 or no action list means no exclusion.
void TCustomAction::SetChecked(bool v)
{
    if (m_checked == v)
        return;
    m_checked = v;
    // One checked action per group.
    if (v && m_groupIndex > 0 && m_actionList)
        for (TCustomAction *a : m_actionList->m_actions)
            if (a != this && a->m_groupIndex == m_groupIndex)
                a->SetChecked(false);
    Changed();
}

void TCustomAction::SetEnabled(bool v)
{
    if (m_enabled == v)
        return;
    m_enabled = v;
    Changed();
}

void TCustomAction::SetHint(const QString &v)
{
    if (m_hint == v)
        return;
    m_hint = v;
    Changed();
}

void TCustomAction::SetImageIndex(int v)
{
    if (m_imageIndex == v)
        return;
    m_imageIndex = v;
    Changed();
}

void TCustomAction::SetShortCut(TShortCut v)
{
    if (m_shortCut == v)
        return;
    m_shortCut = v;
    Changed();
}

void TCustomAction::SetVisible(bool v)
{
    if (m_visible == v)
        return;
    m_visible = v;
    Changed();
}

// The toggle comes before OnExecute, so the handler sees the new Checked value. It happens even
// when no handler is assigned and the result is false.
bool TCustomAction::Execute()
{
    if (!m_enabled)
        return false;
    if (m_autoCheck)
        SetChecked(!m_checked);
    return TBasicAction::Execute();
}

// Membership is held on both sides, as m_actionList here and m_actions in the list, so both change
// together.
void TCustomAction::SetActionList(TActionList *list)
{
    if (m_actionList == list)
        return;
    if (m_actionList) {
        m_actionList->m_actions.removeAll(this);
        m_actionList->RemoveFreeNotification(this);
    }
    m_actionList = list;
    if (list) {
        list->m_actions.append(this);
        list->FreeNotification(this);
    }
}

int TCustomAction::Index() const { return m_actionList ? int(m_actionList->m_actions.indexOf(const_cast<TCustomAction *>(this))) : -1; }

void TCustomAction::Notification(TComponent *component, TOperation operation)
{
    if (operation == opRemove && m_actionList && component == static_cast<TComponent *>(m_actionList))
        m_actionList = nullptr;
    TBasicAction::Notification(component, operation);
}

// ---- TActionList and the process-wide hooks ----

namespace {

QList<TActionList *> &Lists()
{
    static QList<TActionList *> lists;
    return lists;
}

// Short-cuts of action lists and main menus: only those of the window that receives the key.
class ShortCutFilter : public QObject {
public:
    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        if (ev->type() != QEvent::KeyPress || !obj->isWidgetType())
            return false;
        auto *ke = static_cast<QKeyEvent *>(ev);
        const TShortCut sc = KeyToShortCut(ke->key(), ke->modifiers());
        // Zero is also the ShortCut of an action that has none, so letting it through would match
        // such actions.
        if (!sc)
            return false;
        QWidget *window = static_cast<QWidget *>(obj)->window();
        const QList<TActionList *> lists = Lists();
        for (TActionList *l : lists) {
            if (!Lists().contains(l) || l->ShortCutWindow() != window || !l->ShortCutsShown())
                continue;
            bool handled = false;
            SafeCall([&] { handled = l->IsShortCut(sc); });
            if (handled)
                return true;
        }
        // Main menus are asked last, so an action list wins when both know the key.
        bool handled = false;
        SafeCall([&] { handled = TMainMenu::IsShortCutOf(window, sc); });
        return handled;
    }
};

// Set while UpdateAllActions runs. A handler that starts a nested event loop makes aboutToBlock
// fire again, and that inner pass must return at once.
bool g_inIdle = false;

void InstallHooks()
{
    static bool installed = false;
    // Without an application nothing is marked as installed, so the next action or list created
    // tries again.
    if (installed || !qApp)
        return;
    installed = true;
    auto *filter = new ShortCutFilter;
    filter->setParent(qApp); // it goes with the application
    qApp->installEventFilter(filter);
    if (auto *d = QAbstractEventDispatcher::instance(qApp->thread()))
        QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, qApp, [] { TActionList::UpdateAllActions(); });
}

} // namespace

TActionList::TActionList(TComponent *owner) : QObject(nullptr), TComponent(this, owner)
{
    Lists().append(this);
    InstallHooks();
}

void InstallActionHooks() { InstallHooks(); }

TActionList::~TActionList()
{
    Lists().removeAll(this);
    // The actions are not deleted with the list. Their pointers are cleared directly, because
    // SetActionList would remove entries from m_actions while this loop walks it.
    for (TCustomAction *a : m_actions)
        a->m_actionList = nullptr;
    m_actions.clear();
}

TCustomAction *TActionList::Actions(int index) const
{
    if (index < 0 || index >= m_actions.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_actions[index];
}

void TActionList::SetImages(TCustomImageList *images)
{
    if (m_images)
        m_images->RemoveFreeNotification(this);
    m_images = images;
    if (images)
        images->FreeNotification(this);
}

void TActionList::Notification(TComponent *component, TOperation operation)
{
    if (operation == opRemove && component == static_cast<TComponent *>(m_images))
        m_images = nullptr;
    TComponent::Notification(component, operation);
}

void TActionList::UpdateActions()
{
    const QList<TCustomAction *> actions = m_actions;
    for (TCustomAction *a : actions)
        if (m_actions.contains(a))
            SafeCall([a] { a->Update(); });
}

TCustomAction *TActionList::FindShortCut(TShortCut sc)
{
    for (TCustomAction *a : m_actions)
        if (a->ShortCut() == sc) {
            // Updating first makes the enabled and visible state current rather than left from the
            // last idle pass. A disabled or hidden match does not end the search, so a second
            // action on the same key can still be found.
            a->Update();
            if (a->Enabled() && a->Visible())
                return a;
        }
    return nullptr;
}

bool TActionList::IsShortCut(TShortCut sc)
{
    if (IsDesigning())
        return false;
    TCustomAction *a = FindShortCut(sc);
    if (!a)
        return false;
    // The key counts as handled once an action matched, whatever Execute returns.
    a->Execute();
    return true;
}

// The search starts at the owner, so a component that is itself a control does not count.
QWidget *OwnerWindow(const TComponent *component)
{
    for (TComponent *o = component ? component->Owner() : nullptr; o; o = o->Owner())
        if (auto *c = dynamic_cast<TControl *>(o))
            return c->Widget()->window();
    return nullptr;
}

QWidget *TActionList::ShortCutWindow() const { return OwnerWindow(this); }

bool TActionList::ShortCutsShown() const
{
    // The nearest owning control decides. For a hidden tab in a shown window both tests are false;
    // in a hidden window isVisible() is false as well, but the second test gives true.
    for (TComponent *o = Owner(); o; o = o->Owner())
        if (auto *c = dynamic_cast<TControl *>(o))
            return c->Widget()->isVisible() || !c->Widget()->window()->isVisible();
    return true;
}

const QList<TActionList *> &TActionList::AllLists() { return Lists(); }

void TActionList::UpdateAllActions()
{
    if (g_inIdle)
        return;
    g_inIdle = true;
    const QList<TActionList *> lists = Lists();
    for (TActionList *l : lists)
        if (Lists().contains(l) && !l->IsDesigning())
            l->UpdateActions();
    // actions outside a list update while something shows them (a control or a menu item)
    const QList<TCustomAction *> actions = AllActions();
    // Actions in a list belong to the loop above; taking them here too would run their OnUpdate
    // twice per pass.
    for (TCustomAction *a : actions)
        if (AllActions().contains(a) && !a->ActionList() && a->ClientCount() > 0 && !a->IsDesigning())
            SafeCall([a] { a->Update(); });
    g_inIdle = false;
}

TAction *NewAction(TComponent *owner, const QString &name, const QString &caption, TNotifyEvent onUpdate,
                   TNotifyEvent onExecute, int imageIndex, const QString &hint)
{
    // The new action has no clients yet, so OnExecute can be set without HandlerChanged. It is in
    // no action list until SetActionList is called.
    auto *a = new TAction(owner);
    a->SetName(name);
    a->SetCaption(caption);
    a->SetHint(hint);
    a->SetImageIndex(imageIndex);
    a->OnUpdate = std::move(onUpdate);
    a->OnExecute = std::move(onExecute);
    return a;
}

} // namespace kv
