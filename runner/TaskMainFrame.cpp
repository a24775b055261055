#include "runner/TaskMainFrame.h"

#include "analytics/AnalyticFrame.h"
#include "runner/FieldServiceDialog.h"
#include "taskmodel/TaskChangeProp.h"
#include "taskmodel/TaskSwitch.h"
#include "taskmodel/TaskMemory.h"

#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "components/SmallPieces.h"
#include "controls/TaskActions.h"
#include "controls/TaskBars.h"
#include "controls/TaskForms.h"
#include "controls/TaskPanels.h"
#include "platform/core/Exceptions.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/db/DbTypes.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Graphics.h"
#include "taskmodel/Domain.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskMemory.h"
#include "taskmodel/TaskMessages.h"
#include "taskmodel/TaskObjects.h"
#include "taskmodel/TaskSession.h"
#include "taskmodel/TaskSqlScript.h"

#include <QDateTime>
#include <memory>

namespace kv {

namespace {

// The class text of a row: its recorded class name before the first "_".
QString ClassText(const TTaskCollectionObject *row) { return row->GetClassName().section(QLatin1Char('_'), 0, 0); }

int MessageKindOfTask(int kind) { return kind == tmkError ? msgError : kind == tmkWarning ? msgWarning : kind; }

} // namespace

void RegisterObjectWiring(int type, TObjectWiring wiring)
{
    EditObjectType(type).Part<TRunnerTypePart>().Wiring = std::move(wiring);
}

void RegisterGroupWiring(int pass, int type, TObjectWiring wiring)
{
    if (pass >= 1 && pass <= 3)
        EditObjectType(type).Part<TRunnerTypePart>().GroupWiring[pass] = std::move(wiring);
}

void RegisterObjectCommand(int type, TObjectCommand command)
{
    EditObjectType(type).Part<TRunnerTypePart>().Command = std::move(command);
}

const TRunnerTypePart *RunnerPart(int type)
{
    const TObjectTypeInfo *info = ObjectTypeInfo(type);
    return info ? info->FindPart<TRunnerTypePart>() : nullptr;
}

// ---- the host the task's objects speak through ----

class TTaskMainFrame::TFrameHost : public TTaskHost {
public:
    explicit TFrameHost(TTaskMainFrame *frame) : m_frame(frame) {}
    TDbSession *Session() const override { return tab() ? tab()->Session() : nullptr; }
    int SchemaUserID() const override { return tab() ? tab()->SchemaUserID() : 0; }
    bool DesignMode() const override { return tab() && tab()->DesignMode(); }
    int TaskMessage(QObject *, int objectId, const QString &text, int kind, const QString &details) override
    {
        return m_frame->AddMessage(objectId, text, MessageKindOfTask(kind), details);
    }
    int MessageBox(const QString &text, const QString &caption, TBoxIcon icon, TBoxButtons buttons,
                   int defaultButton) override
    {
        if (tab())
            return tab()->MessageBox(text, caption, icon, buttons, defaultButton);
        int flags = buttons == TBoxButtons::YesNo ? MB_YESNO
                    : buttons == TBoxButtons::OkCancel ? MB_OKCANCEL
                    : buttons == TBoxButtons::YesNoCancel ? MB_YESNOCANCEL
                                                           : MB_OK;
        flags |= icon == TBoxIcon::Error ? MB_ICONERROR
                 : icon == TBoxIcon::Warning ? MB_ICONWARNING
                 : icon == TBoxIcon::Question ? MB_ICONQUESTION
                                              : MB_ICONINFORMATION;
        return Application()->MessageBox(text, caption, flags);
    }
    bool LogonRetry(TDbSession *session, const QString &error) override
    {
        return tab() && tab()->LogonRetry(session, error);
    }
    void ErrorDialog(const QString &message, const QString &details) override
    {
        if (tab())
            tab()->ErrorDialog(message, details);
        else
            m_frame->AddMessage(0, message, msgError, details);
    }
    std::unique_ptr<QObject> Splash(QObject *owner, const QString &text) override
    {
        return tab() ? tab()->Splash(owner, text) : nullptr;
    }
    void StartVersionCheck(TTask *task, const QString &address, const QString &fileName) override
    {
        if (tab())
            tab()->StartVersionCheck(task, address, fileName);
    }

private:
    TTaskHost *tab() const { return m_frame->m_tabHost; }
    TTaskMainFrame *m_frame;
};

// ---- TTaskMainFrame ----

TTaskMainFrame::TTaskMainFrame(TComponent *owner, TTaskHost *host)
    : TMFrame(owner), m_tabHost(host), m_host(std::make_unique<TFrameHost>(this))
{
    if (!m_tabHost && owner)
        m_tabHost = dynamic_cast<TTaskHost *>(HostOf(owner));
    CreateFrameActions();
}

TTaskMainFrame::~TTaskMainFrame()
{
    m_tearingDown = true;
    FreeTask();
}

void TTaskMainFrame::BeforeDestruction()
{
    TMFrame::BeforeDestruction();
    if (m_root && !m_tearingDown) {
        try {
            m_root->Fire(etDestroy, m_root);
        } catch (const std::exception &) {
            // the page goes whatever its destroy event did
        }
    }
    m_tearingDown = true;
    FreeTask();
}

THost *TTaskMainFrame::Host() const { return m_host.get(); }

TTaskEventSink TTaskMainFrame::Sink()
{
    QPointer<TTaskMainFrame> self(this);
    return [self](QObject *sender, int id, bool &cancel, QString &function) {
        if (self)
            self->ObjectCommand(sender, id, cancel, function);
    };
}

void TTaskMainFrame::FreeTask()
{
    // forms and modules tell the frame when they go; nothing of the old task may answer then
    const bool wasTearingDown = m_tearingDown;
    m_tearingDown = true;
    m_root = nullptr;
    m_task = nullptr;
    m_actionList = nullptr;
    m_popup = nullptr;
    if (m_timer) {
        TTimer *timer = m_timer;
        m_timer = nullptr;
        Free(timer);
    }
    if (m_classPanel) {
        TFlatPanel *panel = m_classPanel;
        m_classPanel = nullptr;
        Free(panel);
    }
    if (m_messages) {
        TSendMessages *log = m_messages;
        m_messages = nullptr;
        Free(log);
    }
    m_dataSources.clear();
    m_objects.clear();
    m_tearingDown = wasTearingDown;
}

void TTaskMainFrame::NotifyChange(QObject *sender, int code, const QString &key)
{
    if (OnTaskChange)
        OnTaskChange(sender, code, key);
}

void TTaskMainFrame::OpenTask(const TTreeTask &node, TDomain *domain, bool modify)
{
    m_modify = modify;
    LoadTask(node, domain);
    FireOpen();
}

void TTaskMainFrame::ReopenTask()
{
    // an analytic run of the old task is on the stack: it stops first
    if (WaitForAnalyticRuns(this, this, [this] { ReopenTask(); }))
        return;
    OpenTask(TTreeTask(m_node), m_domain, m_modify);
}

void TTaskMainFrame::SetMasterLink(TTaskDataSet *master, const QString &fields)
{
    m_master = master;
    m_masterFields = fields;
}

void TTaskMainFrame::FireOpen()
{
    if (m_root)
        FireTaskEvent(this, m_root->Events(), etOpen, Sink());
}

void TTaskMainFrame::FireRefresh()
{
    if (m_root)
        FireTaskEvent(this, m_root->Events(), etRefresh, Sink());
}

void TTaskMainFrame::VisibleChanged()
{
    TMFrame::VisibleChanged();
    if (m_root && !m_tearingDown && !IsDestroying())
        FireTaskEvent(this, m_root->Events(), Visible() ? etShow : etHide, Sink());
}

void TTaskMainFrame::EnterObject(int id, int groupId, TTaskCollectionObject *row, QObject *object)
{
    m_objects[id] = TCrtObject{groupId, row, object};
}

QObject *TTaskMainFrame::LiveObject(int id) const
{
    auto it = m_objects.find(id);
    return it == m_objects.end() ? nullptr : it->second.Object.data();
}

void TTaskMainFrame::LoadTask(const TTreeTask &node, TDomain *domain)
{
    m_node = node;
    m_domain = domain;
    FreeTask();
    NotifyChange(this, 2, m_node.ID);

    // whatever happens below, the frame ends visible with what was built
    struct TEnd {
        TTaskMainFrame *f;
        ~TEnd()
        {
            if (f->m_timer)
                f->m_timer->SetEnabled(true);
            if (f->m_classPanel)
                f->m_classPanel->SetVisible(true);
        }
    } end{this};

    // short-cuts follow the visibility of their controls
    m_timer = Create<TTimer>(this);
    m_timer->SetEnabled(false);
    m_timer->SetInterval(50);
    m_timer->SetOnTimer([this](QObject *) { UpdateActionLists(); });

    m_classPanel = SetupControl(Create<TFlatPanel>(this), QStringLiteral("ClassPanel"), this, alClient);
    m_classPanel->SetParentBackground(false);
    m_classPanel->SetVisible(false);
    m_actionList = new TActionList(m_classPanel);
    m_actionList->SetName(QStringLiteral("ActionList"));
    m_popup = new TTaskPopupMenu(m_classPanel);
    m_popup->SetImages(GetImageList(16));
    m_popup->OnPopup = [this](QObject *sender) { BuildFramePopup(sender); };
    m_classPanel->SetPopupMenu(m_popup);

    m_task = kv::LoadTask(node, m_host.get(), m_classPanel);
    m_task->SetOnVersion([this](TTask *task) { VersionChecked(task); });
    m_versionCount = 0;
    if (node.FromDatabase() && m_host->Session()) {
        TDbQuery q(m_host->Session(), QStringLiteral("select count(*) from kv.script where list_id = :ID"));
        q.DeclareVariable(QStringLiteral("ID"), otInteger);
        q.SetVariable(QStringLiteral("ID"), node.ID.toLongLong());
        q.Execute();
        if (!q.Eof())
            m_versionCount = q.Field(0).toInt();
    }

    TTaskCollectionObject *rootRow = m_task->Objects()->FindRoot();
    if (!rootRow) {
        AddMessage(0, QStringLiteral("Отсутствует главная форма"), msgError, QString());
        NotifyChange(this, 3, m_node.ID);
        return;
    }
    QObject *rootObject = CreateTaskObject(m_classPanel, nullptr, rootRow, {}, nullptr);
    m_root = qobject_cast<TTaskRoot *>(rootObject);
    if (!m_root) {
        ReportWrongClass(rootRow);
        NotifyChange(this, 3, m_node.ID);
        return;
    }
    // the root's own events (after commit, after rollback) reach the frame as every object's do
    m_root->SetCommandSink(Sink());
    m_classPanel->SetColor(m_root->Color());
    m_classPanel->Font()->Assign(m_root->Font());
    EnterObject(rootRow->ID(), rootRow->ID(), rootRow, m_root);

    if (FireTaskEvent(m_root, m_root->Events(), etCreate, Sink()))
        return;
    BuildContainer(m_classPanel, nullptr, rootRow->ID());
    if (FireTaskEvent(m_root, m_root->Events(), etBeforeLoad, Sink()))
        return;
    WireGroup(m_classPanel, m_classPanel, rootRow->ID());
    FireTaskEvent(this, m_root->Events(), etAfterLoad, Sink());
    NotifyChange(this, 3, m_node.ID);
}

void TTaskMainFrame::BuildContainer(TComponent *owner, TComponent *parent, int parentId)
{
    const QList<TTaskCollectionObject *> rows = m_task->Objects()->Tree().Children.value(parentId);
    for (TTaskCollectionObject *row : rows) {
        if (row->TypeCode() != obtContainer)
            continue;
        // only the first container under a root or form is built
        QObject *object = CreateTaskObject(owner, parent, row, {}, nullptr);
        if (auto *container = qobject_cast<TTaskContainer *>(object)) {
            EnterObject(row->ID(), row->ID(), row, container);
            QPointer<TTaskMainFrame> self(this);
            container->OnObjectDestroy = [self](QObject *sender) {
                if (self)
                    if (auto *c = qobject_cast<TTaskContainer *>(sender))
                        self->ForgetGroup(c->OID());
            };
            WireGroup(container, container, row->ID());
        }
        return;
    }
}

void TTaskMainFrame::BuildObjects(TComponent *owner, TComponent *parent, int parentId, int groupId)
{
    // the document's tree, copied: building may add rows
    QList<TTaskCollectionObject *> children;
    for (TTaskCollectionObject *row : m_task->Objects()->Tree().Children.value(parentId))
        if (row->TypeCode() != obtContainer && row->ID() != parentId)
            children << row;
    for (TTaskCollectionObject *row : children) {
        if (row->TypeCode() == obtForm || row->TypeCode() == obtModule) {
            // forms and modules are made by their "Create" command from top-level rows only
            AddMessage(row->ID(),
                       QStringLiteral("Объект %1 должен быть на верхнем уровне задачи").arg(row->GetDisplayText()),
                       msgError, QString());
            continue;
        }
        QObject *object = nullptr;
        try {
            object = CreateTaskObject(owner, parent, row, Sink(), m_task);
        } catch (const EAbort &) {
        } catch (const std::exception &e) {
            AddMessage(row->ID(), QStringLiteral("Объект %1 не создан").arg(row->GetDisplayText()), msgError,
                       QString::fromUtf8(e.what()));
        }
        if (!object)
            continue;
        EnterObject(row->ID(), groupId, row, object);
        if (IsTaskPlaceholder(object))
            LogMessage(row->ID(), ObjectTypeErrorText(row), msgError, QString());
        TComponent *childParent = parent;
        if (auto *control = dynamic_cast<TWinControl *>(AsComponent(object))) {
            PlaceAfterSiblings(owner, control);
            childParent = control;
        }
        QObject *createdUnder = parent ? parent->Self() : nullptr;
        auto wire = [&] {
            try {
                WireObject(createdUnder, row, object);
            } catch (const EAbort &) {
            } catch (const std::exception &e) {
                AddMessage(row->ID(), QStringLiteral("%1: ошибка подключения").arg(row->GetDisplayText()), msgError,
                           QString::fromUtf8(e.what()));
            }
        };
        // a tool bar lays out the buttons and filters made under it, and a page control turns to its remembered
        // page among the sheets made under it: both are wired after them
        const bool afterChildren = row->TypeCode() == obtToolBar || row->TypeCode() == obtPageControl;
        if (!afterChildren)
            wire();
        TComponent *childOwner = AsComponent(object) ? AsComponent(object) : owner;
        BuildObjects(childOwner, childParent, row->ID(), groupId);
        if (afterChildren)
            wire();
    }
}

void TTaskMainFrame::WireObject(QObject *parent, TTaskCollectionObject *row, QObject *object)
{
    if (IsTaskPlaceholder(object))
        return; // its type error is in the log already
    const int type = row->TypeCode();
    auto wrongClass = [&] {
        if (type != obtEdit)
            ReportWrongClass(row);
    };
    switch (type) {
    case obtPanel:
        if (auto *p = qobject_cast<TTaskPanel *>(object))
            p->SetLoaded();
        else
            wrongClass();
        return;
    case obtSizePanel:
        if (auto *p = qobject_cast<TTaskSizePanel *>(object)) {
            p->OnDefaultChanged = DefaultsCallback();
            p->Load(m_groupWidth, m_groupHeight);
        } else
            wrongClass();
        return;
    case obtDataSet: {
        auto *ds = qobject_cast<TTaskDataSet *>(object);
        if (!ds) {
            wrongClass();
            return;
        }
        auto *source = new TDataSource(AsComponent(parent) ? AsComponent(parent) : m_classPanel);
        source->SetName(QStringLiteral("DS_%1").arg(row->GetClassName()));
        source->SetDataSet(ds);
        m_dataSources[ds] = source;
        QPointer<TTaskMainFrame> self(this);
        ds->SetOnSaveLayout([self](TTaskDataSet *sender, int objectId, int mode) {
            if (self)
                self->SaveObjectDefaults(sender, objectId, mode);
        });
        // a data set under another data set follows it; else a nested task's master link
        TTaskCollectionObject *parentRow = m_task->Objects()->FindByID(row->FK_ID());
        if (parentRow && parentRow->TypeCode() == obtDataSet) {
            if (auto *master = qobject_cast<TTaskDataSet *>(LiveObject(parentRow->ID())))
                ds->SetMaster(master);
        } else if (m_master && !ds->DetailFields().isEmpty()) {
            ds->SetMaster(m_master);
            ds->SetMasterFields(m_masterFields);
        }
        break;
    }
    default:
        break;
    }
    WireBinds(row, object);
    if (const TRunnerTypePart *part = RunnerPart(type); part && part->Wiring)
        part->Wiring(this, parent, row, object);
}

void TTaskMainFrame::WireGroup(TComponent *owner, TComponent *parent, int groupId)
{
    m_groupWidth = m_classPanel ? m_classPanel->Width() : 0;
    m_groupHeight = m_classPanel ? m_classPanel->Height() : 0;
    if (auto *form = dynamic_cast<TTaskForm *>(owner)) {
        m_groupWidth = form->Width();
        m_groupHeight = form->Height();
    }
    BuildObjects(owner, parent, groupId, groupId);

    // passes 1 to 3 over the group's objects in ID order: sessions of data sets and scripts, then what
    // other layers registered for their types
    QList<int> ids;
    for (const auto &[id, entry] : m_objects)
        if (entry.GroupID == groupId)
            ids << id;
    for (int pass = 1; pass <= 3; ++pass)
        for (int id : ids) {
            auto it = m_objects.find(id);
            if (it == m_objects.end() || !it->second.Object || IsTaskPlaceholder(it->second.Object))
                continue;
            QObject *object = it->second.Object;
            TTaskCollectionObject *row = it->second.Row;
            try {
                if (pass == 1) {
                    WireSession(row, object);
                    if (row->TypeCode() == obtAction)
                        AttachAction(object, owner ? owner->Self() : nullptr);
                    else if (row->TypeCode() == obtPopupMenu)
                        AddFrameItems(qobject_cast<TPopupMenu *>(object), groupId);
                }
                const TRunnerTypePart *part = RunnerPart(row->TypeCode());
                if (part && part->GroupWiring[pass])
                    part->GroupWiring[pass](this, owner ? owner->Self() : nullptr, row, object);
            } catch (const EAbort &) {
            } catch (const std::exception &e) {
                AddMessage(row->ID(), QStringLiteral("%1: ошибка подключения").arg(row->GetDisplayText()), msgError,
                           QString::fromUtf8(e.what()));
            }
        }
}

void TTaskMainFrame::WireSession(TTaskCollectionObject *row, QObject *object)
{
    switch (row->TypeCode()) {
    case obtDataSet:
        if (auto *ds = qobject_cast<TTaskDataSet *>(object)) {
            if (TDbSession *s = GetTaskSession(ds, ds->SessionID()))
                ds->SetSession(s);
            ds->Prepare();
        } else {
            ReportWrongClass(row);
        }
        break;
    case obtSQLScript:
        if (auto *script = qobject_cast<TTaskSQLScript *>(object))
            script->SetSession(GetTaskSession(script, script->SessionID()));
        else
            ReportWrongClass(row);
        break;
    case obtMessages:
        if (auto *messages = qobject_cast<TTaskMessages *>(object))
            messages->SetSession(GetTaskSession(messages, messages->SessionID()));
        else
            ReportWrongClass(row);
        break;
    default:
        break;
    }
}

void TTaskMainFrame::ForgetGroup(int id)
{
    if (m_tearingDown)
        return;
    QList<int> keys;
    for (const auto &[key, entry] : m_objects)
        if (entry.GroupID == id)
            keys << key;
    for (int key : keys) {
        if (auto *ds = qobject_cast<TTaskDataSet *>(m_objects[key].Object.data()))
            m_dataSources.erase(ds);
        m_objects.erase(key);
    }
}

// ---- look-ups ----

TTaskCollectionObject *TTaskMainFrame::FindObjectRow(const QObject *object) const
{
    if (!object)
        return nullptr;
    for (const auto &[id, entry] : m_objects)
        if (entry.Object == object)
            return entry.Row;
    return nullptr;
}

TDbSession *TTaskMainFrame::GetTaskSession(QObject *sender, int sessionId)
{
    TDbSession *current = m_host->Session();
    if (sessionId == 0)
        return current;
    auto it = m_objects.find(sessionId);
    if (it == m_objects.end() || !it->second.Object) {
        ReportMissingObject(sender, sessionId);
        return current;
    }
    if (auto *session = qobject_cast<TTaskSession *>(it->second.Object.data()))
        return session;
    ReportWrongClass(it->second.Row);
    return current;
}

TDataSource *TTaskMainFrame::GetDataSource(QObject *sender, int dataSetId)
{
    if (dataSetId == 0 || !m_task)
        return nullptr;
    TTaskCollectionObject *row = m_task->Objects()->FindByID(dataSetId);
    if (!row || row->TypeCode() != obtDataSet)
        return nullptr;
    QObject *object = LiveObject(dataSetId);
    if (!object) {
        ReportMissingObject(sender, dataSetId);
        return nullptr;
    }
    auto *ds = qobject_cast<TTaskDataSet *>(object);
    if (!ds) {
        ReportWrongClass(row);
        return nullptr;
    }
    auto it = m_dataSources.find(ds);
    if (it == m_dataSources.end()) {
        AddMessage(dataSetId, QStringLiteral("%1:  не найден DataSource").arg(row->GetDisplayText()), msgError,
                   QString());
        return nullptr;
    }
    return it->second;
}

QObject *TTaskMainFrame::GetPopupMenu(QObject *sender, int popupMenuId)
{
    if (popupMenuId == 0 || !m_task)
        return nullptr;
    TTaskCollectionObject *row = m_task->Objects()->FindByID(popupMenuId);
    if (!row || row->TypeCode() != obtPopupMenu)
        return nullptr;
    QObject *object = LiveObject(popupMenuId);
    if (!object) {
        ReportMissingObject(sender, popupMenuId);
        return nullptr;
    }
    if (ObjectTypeClass(obtPopupMenu) && !object->inherits("kv::TTaskPopupMenu")) {
        ReportWrongClass(row);
        return nullptr;
    }
    return IsTaskPlaceholder(object) ? nullptr : object;
}

// ---- messages ----

void TTaskMainFrame::LogMessage(int objectId, const QString &text, int kind, const QString &details)
{
    if (!m_domain)
        return;
    if (!m_messages) {
        m_messages = Create<TSendMessages>(this, m_domain.data(), m_task, m_host->Session());
        QPointer<TTaskMainFrame> self(this);
        m_messages->SecretTexts = [self] {
            QStringList out;
            if (!self)
                return out;
            if (TDbSession *session = self->m_host->Session())
                out << session->LogonPassword();
            if (self->m_classPanel)
                for (const TDbSession *session : self->m_classPanel->findChildren<TDbSession *>())
                    out << session->LogonPassword();
            return out;
        };
    }
    m_messages->Add(objectId, QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss zzz")), kind,
                    details, text);
}

int TTaskMainFrame::AddMessage(int objectId, const QString &text, int kind, const QString &details)
{
    LogMessage(objectId, text, kind, details);
    return ShowMessageDialog(text, details, kind, false, QString()) ? 1 : 0;
}

bool TTaskMainFrame::CheckNotCreated(int objectId)
{
    TTaskCollectionObject *row = m_task ? m_task->Objects()->FindByID(objectId) : nullptr;
    if (!row || !LiveObject(objectId))
        return false;
    AddMessage(row->ID(), QStringLiteral("Объект <%1> уже создан").arg(row->GetDisplayText()), msgError, QString());
    return true;
}

void TTaskMainFrame::ReportNotCreated(QObject *sender, const TTaskCollectionObject *target)
{
    TTaskCollectionObject *own = FindObjectRow(sender);
    if (!own || !target)
        return;
    AddMessage(own->ID(),
               QStringLiteral("%1:  Попытка вызвать объект <%2>, который не создан")
                   .arg(own->GetDisplayText(), target->GetDisplayText()),
               msgError, QString());
}

void TTaskMainFrame::ReportMissingObject(QObject *sender, int id)
{
    TTaskCollectionObject *own = FindObjectRow(sender);
    if (!own)
        return;
    AddMessage(own->ID(), QStringLiteral("%1:  Вызов отсутствующего объекта [ID = %2]").arg(own->GetDisplayText()).arg(id),
               msgError, QString());
}

void TTaskMainFrame::ReportWrongClass(const TTaskCollectionObject *row)
{
    if (!row)
        return;
    AddMessage(row->ID(), QStringLiteral("Ошибка приобразования к <%1> [ID = %2]").arg(ClassText(row)).arg(row->ID()),
               msgError, QString());
}

// ---- commands ----

void TTaskMainFrame::ObjectCommand(QObject *sender, int objectId, bool &cancel, QString &function)
{
    if (m_tearingDown || !m_task)
        return;
    // an error of a command reaches the message dialog and stops the rest of the event's list
    try {
        Dispatch(sender, objectId, cancel, function);
    } catch (const EAbort &) {
        cancel = true;
    } catch (const std::exception &e) {
        cancel = true;
        TTaskCollectionObject *row = m_task ? m_task->Objects()->FindByID(objectId) : nullptr;
        AddMessage(objectId,
                   row ? QStringLiteral("%1: ошибка команды \"%2\"").arg(row->GetDisplayText(), function)
                       : QStringLiteral("Ошибка команды \"%1\"").arg(function),
                   msgError, QString::fromUtf8(e.what()));
    }
}

void TTaskMainFrame::Dispatch(QObject *sender, int objectId, bool &cancel, const QString &function)
{
    TTaskCollectionObject *row = m_task->Objects()->FindByID(objectId);
    if (!row) {
        if (TTaskCollectionObject *own = FindObjectRow(sender))
            AddMessage(own->ID(),
                       QStringLiteral("Вызов отсутствующего объекта [ID = %1] из <%2> (%3)")
                           .arg(objectId)
                           .arg(own->Caption(), function),
                       msgError, QString());
        return;
    }
    switch (row->TypeCode()) {
    case obtRoot:
        if (m_root)
            m_root->CallFunction(function, cancel);
        return;
    case obtForm:
        CommandForm(sender, row, cancel, function);
        return;
    case obtModule:
        CommandModule(row, function);
        return;
    default:
        break;
    }
    QObject *object = LiveObject(objectId);
    if (!object) {
        ReportNotCreated(sender, row);
        return;
    }
    if (IsTaskPlaceholder(object))
        return;
    switch (row->TypeCode()) {
    case obtSession:
        if (auto *s = qobject_cast<TTaskSession *>(object))
            s->CallFunction(function, cancel);
        else
            ReportWrongClass(row);
        return;
    case obtDataSet:
        if (auto *ds = qobject_cast<TTaskDataSet *>(object)) {
            if (function == QLatin1String("Legend"))
                ShowLegend(ds);
            else if (function == QLatin1String("FieldsService") || function == QLatin1String("Export"))
                ShowFieldService(sender, ds, row->ID(), function);
            else
                ds->CallFunction(function, cancel);
        } else {
            ReportWrongClass(row);
        }
        return;
    case obtSQLScript:
        if (auto *s = qobject_cast<TTaskSQLScript *>(object))
            s->CallFunction(function, cancel);
        else
            ReportWrongClass(row);
        return;
    case obtMessages:
        if (auto *m = qobject_cast<TTaskMessages *>(object))
            m->CallFunction(function, cancel);
        else
            ReportWrongClass(row);
        return;
    case obtMemory:
        if (auto *m = qobject_cast<TTaskMemory *>(object))
            m->CallFunction(function, cancel);
        else
            ReportWrongClass(row);
        return;
    case obtAction:
        if (auto *a = qobject_cast<TTaskAction *>(object))
            a->CallFunction(function, cancel);
        else
            ReportWrongClass(row);
        return;
    case obtTabPage:
        if (auto *s = qobject_cast<TTaskTabSheet *>(object))
            s->CallFunction(function, cancel);
        else
            ReportWrongClass(row);
        return;
    case obtTimer:
        if (auto *t = qobject_cast<TTaskTimer *>(object))
            t->CallFunction(function, cancel);
        else
            ReportWrongClass(row);
        return;
    default:
        break;
    }
    // types of other layers answer through what they registered; the rest (controls, panels) take none
    const TRunnerTypePart *part = RunnerPart(row->TypeCode());
    if (part && part->Command && !part->Command(object, function, cancel))
        ReportWrongClass(row);
}

void TTaskMainFrame::ShowFieldService(QObject *sender, TTaskDataSet *dataSet, int dataSetId, const QString &mode)
{
    // the window of the sender: its topmost row
    int formId = 0;
    if (TTaskCollectionObject *own = FindObjectRow(sender))
        if (TTaskCollectionObject *top = m_task->Objects()->FindTopObject(own->ID()))
            formId = top->ID();
    auto *dialog = Create<TFieldServiceDialog>(this);
    QPointer<TFieldServiceDialog> guard(dialog);
    try {
        dialog->Execute(mode, dataSet, m_node, m_objects, m_task->Objects(), dataSetId, formId);
    } catch (...) {
        if (guard)
            Free(dialog);
        throw;
    }
    if (guard)
        Free(dialog);
}

void TTaskMainFrame::CommandForm(QObject *, TTaskCollectionObject *row, bool &cancel, const QString &function)
{
    if (function == QLatin1String("Create") && !CheckNotCreated(row->ID())) {
        // the form's own list is gone when the destroy events fire: they go from a copy
        std::unique_ptr<TTaskEvents> copy(new TTaskEvents(nullptr));
        int modalResult = 0;
        QObject *object = CreateTaskObject(m_classPanel, nullptr, row, Sink(), m_task);
        auto *form = qobject_cast<TTaskForm *>(object);
        // the form goes on every path, also when a handler raises (unless the task went with it)
        auto freeObject = [](QPointer<QObject> *o) {
            if (*o) {
                if (TComponent *c = AsComponent(o->data()))
                    Free(c);
                else
                    delete o->data();
            }
            delete o;
        };
        std::unique_ptr<QPointer<QObject>, decltype(freeObject)> holder(new QPointer<QObject>(object), freeObject);
        if (form) {
            EnterObject(row->ID(), row->ID(), row, form);
            for (int i = 0; i < form->Events()->Count(); ++i) {
                TTaskEvent *e = copy->Add();
                e->SetType(form->Events()->GetItem(i)->Type());
                e->SetObjectID(form->Events()->GetItem(i)->ObjectID());
                e->SetFunction(form->Events()->GetItem(i)->Function());
            }
            QPointer<TTaskMainFrame> self(this);
            form->OnCreateObjects = [self](QObject *sender) {
                if (auto *f = qobject_cast<TTaskForm *>(sender); self && f)
                    self->BuildContainer(f, nullptr, f->OID());
            };
            form->OnLoadObjects = [self](QObject *sender) {
                if (auto *f = qobject_cast<TTaskForm *>(sender); self && f)
                    self->WireGroup(f, f, f->OID());
            };
            form->OnObjectDestroy = [self](QObject *sender) {
                if (auto *f = qobject_cast<TTaskForm *>(sender); self && f)
                    self->ForgetGroup(f->OID());
            };
            form->OnDefaultChanged = DefaultsCallback();
            auto *popup = new TTaskPopupMenu(form);
            popup->SetImages(GetImageList(16));
            popup->OnPopup = [self](QObject *sender) {
                if (self)
                    self->BuildFramePopup(sender);
            };
            form->SetPopupMenu(popup);
            form->Open();
            modalResult = form->ModalResult();
            if (modalResult == mrCancel)
                cancel = true;
        } else if (object) {
            ReportWrongClass(row);
        }
        // free the form now; its destroy hook forgets its group
        holder.reset();
        if (modalResult == mrOk)
            FireTaskEvent(nullptr, copy.get(), etDestroyOK, Sink());
        else if (modalResult == mrCancel)
            FireTaskEvent(nullptr, copy.get(), etDestroyCancel, Sink());
        return;
    }
    auto *form = qobject_cast<TTaskForm *>(LiveObject(row->ID()));
    if (!form)
        return;
    if (function == QLatin1String("CloseOK")) {
        form->Close();
        form->SetModalResult(mrOk);
    } else if (function == QLatin1String("CloseCancel")) {
        form->Close();
        form->SetModalResult(mrCancel);
    }
}

void TTaskMainFrame::CommandModule(TTaskCollectionObject *row, const QString &function)
{
    if (function == QLatin1String("Create")) {
        if (CheckNotCreated(row->ID()))
            return;
        QObject *object = CreateTaskObject(m_classPanel, nullptr, row, Sink(), m_task);
        if (auto *module = qobject_cast<TTaskModule *>(object)) {
            EnterObject(row->ID(), row->ID(), row, module);
            QPointer<TTaskMainFrame> self(this);
            module->OnLoadObjects = [self](QObject *sender) {
                if (auto *m = qobject_cast<TTaskModule *>(sender); self && m)
                    self->WireGroup(m, m, m->OID());
            };
            module->OnObjectDestroy = [self](QObject *sender) {
                if (auto *m = qobject_cast<TTaskModule *>(sender); self && m)
                    self->ForgetGroup(m->OID());
            };
            module->Open();
        } else if (object) {
            ReportWrongClass(row);
        }
    } else if (function == QLatin1String("Destroy")) {
        DestroyModule(row);
    }
}

void TTaskMainFrame::DestroyModule(const TTaskCollectionObject *row)
{
    auto it = m_objects.find(row->ID());
    if (it == m_objects.end()) {
        AddMessage(row->ID(), QStringLiteral("Удаляемый объект <%1> отсутствует").arg(row->GetDisplayText()), msgError,
                   QString());
        return;
    }
    if (QObject *object = it->second.Object) {
        if (TComponent *c = AsComponent(object))
            Free(c);
        else
            delete object;
    }
    m_objects.erase(row->ID());
}

} // namespace kv
