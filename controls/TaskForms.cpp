/*
 * Carries a task's windows through their life: the root object answers log-on values and commits
 * or rolls back, the form opens modally and the module loads without showing itself. Form and
 * module follow one pattern: the runner sets object ID, sink and hooks, then Open fires an event
 * before and after the hooks, and a cancelling handler ends the sequence there. Destroy events
 * fire from BeforeDestruction. The session is looked up through the host at each use, so the root
 * keeps no session pointer of its own.
 */
#include "controls/TaskForms.h"

#include "components/ControlHelpers.h"
#include "foundation/Host.h"
#include "foundation/Save.h"
#include "platform/core/Strings.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/db/DbTypes.h"
#include "platform/ui/ActnList.h"

#include <QVariant>

namespace kv {

namespace {

// Null when the object has no host; callers then do nothing or answer false, so no root method
// needs a log-on to be callable.
TDbSession *CurrentSession(const QObject *object)
{
    THost *host = HostOf(object);
    return host ? host->Session() : nullptr;
}

// The ID goes to the event list and to the events it already holds.
void PassOID(TTaskEvents *events, int oid)
{
    // The loop reaches just the events present at this moment, so events should be in the list
    // before the ID is passed.
    events->SetOID(oid);
    for (int i = 0; i < events->Count(); ++i)
        events->GetItem(i)->SetOID(oid);
}

// The last word of a form or module: its destroy events around the runner's notice; they cannot stop it.
void NoticeDestroy(QObject *self, TTaskEvents *events, const TTaskEventSink &sink, const TObjectNotify &notice)
{
    FireTaskEvent(self, events, etBeforeDestroy, sink);
    if (notice)
        notice(self);
    FireTaskEvent(self, events, etAfterDestroy, sink);
}

} // namespace

// ---- TBaseFrame ----

TBaseFrame::TBaseFrame(TComponent *owner) : TMForm(owner)
{
    SetBorderStyle(bsNone);
    SetSaveKind(stNone);
}

// ---- root items ----

TTaskRootItem::TTaskRootItem(TCollection *collection) : TTaskCollectionItem(collection) {}

TTaskRootItems::TTaskRootItems(QObject *owner) : TTaskCollection(TCollectionItemClass::Of<TTaskRootItem>(), owner) {}

// No check for duplicates: a second item with the same value is kept, but Find goes on returning
// the earlier one.
TTaskRootItem *TTaskRootItems::Add(const QString &value, TCreateFieldType type, int imageIndex)
{
    auto *item = static_cast<TTaskRootItem *>(TCollection::Add());
    item->SetValue(value);
    item->SetType(type);
    item->SetImageIndex(imageIndex);
    return item;
}

TTaskRootItem *TTaskRootItems::Find(const QString &name) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->Value() == name)
            return GetItem(i);
    return nullptr;
}

// ---- TTaskRoot ----

TTaskRoot::TTaskRoot(TComponent *owner)
    : TBaseFrame(owner), m_rootItems(new TTaskRootItems(this)), m_events(new TTaskEvents(this))
{
    // These names must stay equal to the ones GetValue compares; a name it does not know would
    // bind as Null.
    for (const char *name : {"LogonUser", "LogonPass", "LogonHost"})
        m_rootItems->Add(QString::fromLatin1(name), cftString, 108);
    m_formSize = QSize(Width(), Height());
}

TTaskRoot::~TTaskRoot() = default;

// The stored width changes in either case. With the root aligned alClient at 900 wide, a call with
// 600 stores 600 and leaves the control at 900.
void TTaskRoot::SetFormWidth(int width)
{
    m_formSize.setWidth(width);
    if (Align() != alClient)
        SetWidth(width);
}

void TTaskRoot::SetFormHeight(int height)
{
    m_formSize.setHeight(height);
    if (Align() != alClient)
        SetHeight(height);
}

void TTaskRoot::SetOID(int oid)
{
    m_oid = oid;
    m_rootItems->SetOID(oid);
    for (int i = 0; i < m_rootItems->Count(); ++i)
        m_rootItems->GetItem(i)->SetOID(oid);
    PassOID(m_events, oid);
}

bool TTaskRoot::Fire(TEventType kind, QObject *sender) { return FireTaskEvent(sender, m_events, kind, m_sink); }

// Names are compared in exact case and unknown ones do nothing. The event follows the session
// call, so a Commit that throws fires no etAfterCommit. The cancel argument is left as the caller
// gave it.
void TTaskRoot::CallFunction(const QString &function, bool &)
{
    TDbSession *session = CurrentSession(this);
    if (!session)
        return;
    if (function == QLatin1String("Commit")) {
        session->Commit();
        Fire(etAfterCommit, this);
    } else if (function == QLatin1String("Rollback")) {
        session->Rollback();
        Fire(etAfterRollback, this);
    }
}

// The value is reset first, so an unknown name or a missing session gives Null rather than what
// the caller's variant held before.
void TTaskRoot::GetValue(const QString &name, QVariant &value) const
{
    value = QVariant();
    TDbSession *session = CurrentSession(this);
    if (!session)
        return;
    if (name == QLatin1String("LogonUser"))
        value = session->LogonUsername();
    else if (name == QLatin1String("LogonPass"))
        value = QVariant(); // a password goes to its server's log-on only, never into a task's SQL
    else if (name == QLatin1String("LogonHost"))
        value = session->LogonDatabase();
}

bool TTaskRoot::DeclareVariable(TDbQuery *query, const QString &itemName, const QString &variableName) const
{
    if (!query || !CurrentSession(this))
        return false;
    QVariant value;
    GetValue(itemName, value);
    // Declared as a string even when the value is Null. An unknown item name still returns true,
    // with the variable bound to Null.
    query->DeclareVariable(variableName, otString);
    query->SetVariable(variableName, value);
    return true;
}

QList<TTaskMember> TTaskRoot::BindMembers() const
{
    QList<TTaskMember> out;
    for (int i = 0; i < m_rootItems->Count(); ++i) {
        const TTaskRootItem *item = m_rootItems->GetItem(i);
        out.append({item->Value(), QString(), int(item->Type()), item->ImageIndex(), false});
    }
    return out;
}

TStringList *TTaskRoot::GetItemList() const
{
    auto *list = new TStringList;
    for (int i = 0; i < m_rootItems->Count(); ++i)
        list->AddObjectInt(m_rootItems->GetItem(i)->Value(), m_rootItems->GetItem(i)->ImageIndex());
    return list;
}

// ---- TTaskForm ----

TTaskForm::TTaskForm(TComponent *owner) : TMForm(owner), m_events(new TTaskEvents(this)) {}

TTaskForm::~TTaskForm() = default;

void TTaskForm::SetOID(int oid)
{
    m_oid = oid;
    PassOID(m_events, oid);
}

bool TTaskForm::Fire(TEventType kind) { return FireTaskEvent(this, m_events, kind, m_sink); }

// The object ID must be set before this call, since it goes into the action list's name: ID 42
// gives ActionList_42. Each cancelled event returns at once, leaving what was built so far and
// showing nothing.
void TTaskForm::Open()
{
    // Made before etCreate and the hooks, so that they can already reach it through ActionList().
    m_actionList = new TActionList(this);
    m_actionList->SetName(QStringLiteral("ActionList_%1").arg(m_oid));
    if (Fire(etCreate))
        return;
    if (OnCreateObjects)
        OnCreateObjects(this);
    if (Fire(etBeforeLoad))
        return;
    if (OnLoadObjects)
        OnLoadObjects(this);
    Load();
    // Set only after Load, because BoundsChanged recentres children once this is true; size
    // changes made while loading must not move them.
    m_loaded = true;
    if (Fire(etAfterLoad))
        return;
    ShowModal();
}

void TTaskForm::DoShow()
{
    TMForm::DoShow();
    Fire(etShow);
}

// The form stays open at the first refusal, and later steps are not asked. With mrOk the order is
// etBeforeClose, etCloseOK, OnCloseCheck, base class; with another result than mrOk or mrCancel
// both result events are skipped.
bool TTaskForm::CloseQuery()
{
    if (Fire(etBeforeClose))
        return false;
    if (ModalResult() == mrOk && Fire(etCloseOK))
        return false;
    if (ModalResult() == mrCancel && Fire(etCloseCancel))
        return false;
    if (OnCloseCheck && !OnCloseCheck(this))
        return false;
    return TMForm::CloseQuery();
}

void TTaskForm::BoundsChanged(bool sizeChanged)
{
    TMForm::BoundsChanged(sizeChanged);
    if (sizeChanged && m_loaded && m_movingTypes)
        CenterChildren(this, int(m_movingTypes));
}

// A default size makes sense only where the user can resize the form: it does not fill its parent
// and has a sizeable border. Saving and restoring share this test.
bool TTaskForm::DefaultSizeApplies() const
{
    return Align() != alClient && (BorderStyle() == bsSizeable || BorderStyle() == bsSizeToolWin);
}

void TTaskForm::SaveDefaultOptions()
{
    if (!DefaultSizeApplies())
        return;
    DefaultOptions()->SetWidth(Width());
    DefaultOptions()->SetHeight(Height());
    if (OnDefaultChanged)
        OnDefaultChanged(this, m_oid, 0);
}

void TTaskForm::RestoreDefaultOptions()
{
    if (!DefaultSizeApplies())
        return;
    // Only the size comes from the defaults; the form keeps its present position.
    SetBounds(Left(), Top(), DefaultOptions()->Width(), DefaultOptions()->Height());
}

void TTaskForm::BeforeDestruction()
{
    // The flag is set before firing, so a handler that leads back here does not fire the destroy
    // events twice. They fire here and not in the destructor because handlers need the whole
    // object.
    if (!m_destroyFired) {
        m_destroyFired = true;
        NoticeDestroy(this, m_events, m_sink, OnObjectDestroy);
    }
    TMForm::BeforeDestruction();
}

// ---- TTaskModule ----

TTaskModule::TTaskModule(TComponent *owner) : TMFrame(owner), m_events(new TTaskEvents(this)) {}

TTaskModule::~TTaskModule() = default;

void TTaskModule::SetOID(int oid)
{
    m_oid = oid;
    PassOID(m_events, oid);
}

bool TTaskModule::Fire(TEventType kind) { return FireTaskEvent(this, m_events, kind, m_sink); }

// When etCreate is cancelled the load hook does not run; when etAfterLoad is cancelled the objects
// are already loaded, and the caller learns of it just from the result.
bool TTaskModule::Open()
{
    if (Fire(etCreate))
        return true;
    if (OnLoadObjects)
        OnLoadObjects(this);
    return Fire(etAfterLoad);
}

void TTaskModule::BeforeDestruction()
{
    if (!m_destroyFired) {
        m_destroyFired = true;
        NoticeDestroy(this, m_events, m_sink, OnObjectDestroy);
    }
    TMFrame::BeforeDestruction();
}

} // namespace kv
