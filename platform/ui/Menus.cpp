/*
 * Keeps menus as a tree of items and renders that tree into Qt menus when they are needed, so the
 * Qt side is a copy that can be rebuilt. A popup menu runs its handler and then renders; a main
 * menu renders its top level into a bar and renders a sub-menu again as it opens. A pick travels
 * from the QAction through a guarded pointer to Click. Main menus also stand in a shared list,
 * which the short-cut search walks to find the item for a key in one window.
 */
#include "platform/ui/Menus.h"
#include "platform/ui/ActnList.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImgList.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace kv {

namespace {
// An item's command may free the very menu it was picked from (a task page reopened from its own menu frees
// the old surface and its popup menu). Qt goes on working on that menu once the command returns, so a menu
// freed while a command runs goes only after the event that ran it.
int g_itemCommands = 0;
} // namespace

// ---- TMenuItem ----

TMenuItem::TMenuItem(TComponent *owner) : QObject(nullptr), TComponent(this, owner) {}

TMenuItem::~TMenuItem()
{
    // The item leaves its action and its parent first, so neither keeps a pointer to it.
    SetAction(nullptr);
    if (m_parent)
        m_parent->m_items.removeAll(this);
    // The list is copied and emptied, and m_parent cleared, before a sub-item is deleted: its own
    // destructor would otherwise edit the list being walked. Sub-items that have an owner are
    // detached and not deleted here.
    const QList<TMenuItem *> items = m_items;
    m_items.clear();
    for (TMenuItem *i : items) {
        i->m_parent = nullptr;
        if (!i->Owner())
            delete i;
    }
}

void TMenuItem::SetAction(TBasicAction *a) { LinkAction(m_action, a, this); }

void TMenuItem::ActionChanged()
{
    // An action that is not a TCustomAction has no such state to copy, so the item keeps its own
    // values. Otherwise the action's values overwrite those set on the item.
    auto *a = dynamic_cast<TCustomAction *>(m_action);
    if (!a)
        return;
    m_caption = a->Caption();
    m_checked = a->Checked();
    m_enabled = a->EffectiveEnabled();
    m_imageIndex = a->ImageIndex();
    m_shortCut = a->ShortCut();
    m_visible = a->Visible();
}

void TMenuItem::Click()
{
    if (OnClick)
        OnClick(this);
    else if (m_action)
        m_action->Execute();
}

TMenuItem *TMenuItem::Items(int index) const
{
    if (index < 0 || index >= m_items.size())
        throw EListError(QStringLiteral("Menu index out of range (%1)").arg(index));
    return m_items[index];
}

void TMenuItem::Add(TMenuItem *item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem *item)
{
    if (!item)
        return;
    // An item has one parent at a time, so Remove it before inserting it elsewhere. Both checks
    // come before the first change, so a refused insert leaves the tree as it was.
    if (item->m_parent)
        throw EComponentError(QStringLiteral("Menu inserted twice"));
    if (index < 0 || index > m_items.size())
        throw EListError(QStringLiteral("Menu index out of range (%1)").arg(index));
    m_items.insert(index, item);
    item->m_parent = this;
}

void TMenuItem::Remove(TMenuItem *item)
{
    // The parent link is cleared only if the item really was in this list; an item of another
    // parent keeps its link.
    if (m_items.removeAll(item))
        item->m_parent = nullptr;
}

void TMenuItem::Clear()
{
    while (!m_items.isEmpty())
        Delete(Count() - 1);
}

void TMenuItem::Delete(int index)
{
    // Items throws on a bad index before anything changes. The item is detached before it is
    // freed, so its destructor has no parent to look itself up in.
    TMenuItem *item = Items(index);
    m_items.removeAt(index);
    item->m_parent = nullptr;
    Free(item);
}

int TMenuItem::IndexOf(const TMenuItem *item) const { return int(m_items.indexOf(const_cast<TMenuItem *>(item))); }

// Climbs to the root, which carries the link to the menu. A branch not yet added to a menu gives
// null.
TMenu *TMenuItem::GetParentMenu() const
{
    const TMenuItem *i = this;
    while (i->m_parent)
        i = i->m_parent;
    return i->m_menu;
}

void TMenuItem::Notification(TComponent *component, TOperation operation)
{
    // The linked action is being freed; without this a later click or rendering would use a dead
    // pointer.
    if (operation == opRemove && component == static_cast<TComponent *>(m_action))
        m_action = nullptr;
    TComponent::Notification(component, operation);
}

void TMenuItem::BuildInto(QMenu *menu, TCustomImageList *images)
{
    menu->clear();
    for (TMenuItem *item : m_items) {
        // every action's state is computed now, as the menu shows: one made with the menu has not
        // met an idle update yet
        if (item->m_action)
            SafeCall([item] {
                // Update runs first and ActionChanged then copies the result, ahead of the
                // visibility test below: an action hidden by its update is left out of this same
                // showing.
                if (auto *a = dynamic_cast<TCustomAction *>(item->m_action); a && !a->IsDesigning())
                    a->Update();
                item->ActionChanged();
            });
        if (!item->m_visible)
            continue;
        if (item->IsLine()) {
            menu->addSeparator();
            continue;
        }
        QString text = item->m_caption;
        // Text after a tab is shown in the short-cut column of a QMenu. It is display only: the
        // QAction gets no short-cut of its own, and the key is matched by IsShortCutOf.
        if (item->m_shortCut)
            text += QLatin1Char('\t') + ShortCutToText(item->m_shortCut);
        if (item->Count() > 0) {
            QMenu *sub = menu->addMenu(text);
            if (images && images->HasImage(item->m_imageIndex))
                sub->setIcon(images->GetIcon(item->m_imageIndex));
            sub->setEnabled(item->m_enabled);
            // The item may be freed while the Qt sub-menu still exists; the guard then turns null
            // and the signal does nothing.
            QPointer<TMenuItem> guard(item);
            QObject::connect(sub, &QMenu::aboutToShow, sub, [guard, sub, images] {
                if (guard)
                    guard->BuildInto(sub, images);
            });
            // built again, pictures and all, as it shows: until then its items need no pictures
            item->BuildInto(sub, nullptr);
            continue;
        }
        QAction *qa = menu->addAction(text);
        qa->setEnabled(item->m_enabled);
        // Qt toggles a checkable action when it is picked, but that changes just this copy. The
        // next rendering takes m_checked again.
        if (item->m_checked) {
            qa->setCheckable(true);
            qa->setChecked(true);
        }
        if (images && images->HasImage(item->m_imageIndex))
            qa->setIcon(images->GetIcon(item->m_imageIndex));
        QPointer<TMenuItem> guard(item);
        QObject::connect(qa, &QAction::triggered, qa, [guard] {
            if (!guard)
                return;
            // A count rather than a flag, because commands can nest: when a command runs an event
            // loop and a second one starts and ends in it, the count goes back to 1, and the outer
            // command is still known to run.
            ++g_itemCommands;
            SafeCall([&] { guard->Click(); });
            --g_itemCommands;
        });
    }
}

// ---- TMenu ----

TMenu::TMenu(TComponent *owner) : QObject(nullptr), TComponent(this, owner), m_items(new TMenuItem(nullptr))
{
    // The root has no owner and is held by the unique_ptr; this link is what GetParentMenu
    // returns.
    m_items->m_menu = this;
}

TMenu::~TMenu() = default;

void TMenu::SetImages(TCustomImageList *images)
{
    // The old list is told to forget this menu, and the new one to report its end, which lets
    // Notification null m_images.
    if (m_images)
        m_images->RemoveFreeNotification(this);
    m_images = images;
    if (images)
        images->FreeNotification(this);
}

void TMenu::Notification(TComponent *component, TOperation operation)
{
    if (operation == opRemove && component == static_cast<TComponent *>(m_images))
        m_images = nullptr;
    TComponent::Notification(component, operation);
}

// ---- TPopupMenu ----

TPopupMenu::TPopupMenu(TComponent *owner) : TMenu(owner) {}

TPopupMenu::~TPopupMenu()
{
    if (m_menu && g_itemCommands > 0) {
        // Hidden at once, since it would otherwise stay on screen until the deferred delete.
        // release() hands it over, so the unique_ptr does not delete it as well.
        m_menu->hide();
        m_menu.release()->deleteLater();
    }
}

void TPopupMenu::SetPopupComponent(TComponent *c)
{
    m_popupComponent = c;
    if (c)
        c->FreeNotification(this);
}

void TPopupMenu::Notification(TComponent *component, TOperation operation)
{
    if (operation == opRemove && component == m_popupComponent)
        m_popupComponent = nullptr;
    TMenu::Notification(component, operation);
}

QMenu *TPopupMenu::Prepare()
{
    if (OnPopup)
        OnPopup(this);
    // The QMenu is made on first use and then reused, so QtMenu() is null before the first
    // Prepare.
    if (!m_menu)
        m_menu = std::make_unique<QMenu>();
    Items()->BuildInto(m_menu.get(), Images());
    return m_menu.get();
}

void TPopupMenu::Popup(int x, int y)
{
    QMenu *m = Prepare();
    QPoint p(x, y);
    // The width is known only once the items are rendered, hence Prepare first. With x 500 and a
    // width of 120, paRight starts at 380 and paCenter at 440.
    if (m_alignment == paRight)
        p.rx() -= m->sizeHint().width();
    else if (m_alignment == paCenter)
        p.rx() -= m->sizeHint().width() / 2;
    m->popup(p);
}

// ---- TMainMenu ----

void TMainMenu::BuildMenuBar(QMenuBar *bar)
{
    bar->clear();
    TMenuItem *root = Items();
    for (int i = 0; i < root->Count(); ++i) {
        TMenuItem *top = root->Items(i);
        // Top-level captions and visibility are read here and not as a menu opens, so a change to
        // them shows after the next BuildMenuBar.
        if (!top->Visible())
            continue;
        QMenu *m = bar->addMenu(top->Caption());
        QPointer<TMenuItem> guard(top);
        TCustomImageList *images = Images();
        QObject::connect(m, &QMenu::aboutToShow, m, [guard, m, images] {
            if (guard)
                guard->BuildInto(m, images);
        });
        // built again, pictures and all, as it shows: a window's start looks no picture up for a closed menu
        top->BuildInto(m, nullptr);
    }
}

// ---- builders ----

TMenuItem *TMenuItem::AddNew(TBasicAction *action)
{
    // In a tree that already belongs to a menu, the menu becomes the owner. Otherwise the item has
    // no owner and the parent's destructor deletes it.
    auto *item = new TMenuItem(GetParentMenu() ? static_cast<TComponent *>(GetParentMenu()) : nullptr);
    if (action)
        item->SetAction(action);
    else
        item->SetCaption(QStringLiteral("-"));
    Add(item);
    return item;
}

TMenuItem *TMenuItem::AddNew(const QString &caption, int tag)
{
    auto *item = new TMenuItem(GetParentMenu() ? static_cast<TComponent *>(GetParentMenu()) : nullptr);
    item->SetCaption(caption);
    item->SetTag(tag);
    Add(item);
    return item;
}

// ---- main menus and their short-cuts ----

void InstallActionHooks(); // ActnList.cpp

namespace {

QList<TMainMenu *> &MainMenus()
{
    static QList<TMainMenu *> menus;
    return menus;
}

// Searches depth first and returns the first match. A hidden or disabled item shuts out its whole
// branch, and an item with sub-items is not matched itself. Actions are updated before the test,
// so the answer fits their present state.
TMenuItem *FindItemShortCut(const TMenuItem *parent, TShortCut sc)
{
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem *item = parent->Items(i);
        if (auto *a = dynamic_cast<TCustomAction *>(item->Action())) {
            a->Update();
            item->ActionChanged();
        }
        if (!item->Visible() || !item->Enabled())
            continue;
        if (item->Count() > 0) {
            if (TMenuItem *found = FindItemShortCut(item, sc))
                return found;
        } else if (item->ShortCut() == sc) {
            return item;
        }
    }
    return nullptr;
}

} // namespace

TMainMenu::TMainMenu(TComponent *owner) : TMenu(owner)
{
    MainMenus().append(this);
    InstallActionHooks();
}

TMainMenu::~TMainMenu() { MainMenus().removeAll(this); }

// Zero means no short-cut and is the default of an item, so without this test it would match the
// first usable item that has none.
TMenuItem *TMainMenu::FindShortCut(TShortCut sc) const { return sc ? FindItemShortCut(Items(), sc) : nullptr; }

bool TMainMenu::IsShortCutOf(QWidget *window, TShortCut sc)
{
    // Walks a copy, because action updates run handlers that may create or free main menus. The
    // contains test must come first: it skips a menu freed meanwhile before m is dereferenced.
    // After Click the loop returns at once and touches neither menu nor item again.
    const QList<TMainMenu *> menus = MainMenus();
    for (TMainMenu *m : menus) {
        if (!MainMenus().contains(m) || m->IsDesigning() || OwnerWindow(m) != window)
            continue;
        if (TMenuItem *item = m->FindShortCut(sc)) {
            item->Click();
            return true;
        }
    }
    return false;
}

} // namespace kv
