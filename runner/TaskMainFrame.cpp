/*
 * Hosts one running task inside a frame, from loading its script and building its objects to
 * tearing them down. Loading first frees the previous task, then sets up a panel with its own
 * action list, popup menu and timer, and lets the runtime build the objects on it; the open event
 * comes after that. The objects reach sessions, message boxes and the message log through a small
 * host object that forwards to the surrounding tab, if there is one. The frame's commands work on
 * the same loaded node, domain and task. Of these, saving defaults changes rows of the task in
 * memory and then stores its whole text, compared with the script read at loading, while restoring
 * them changes only the running objects.
 */
#include "runner/TaskMainFrame.h"

#include "analytics/AnalyticFrame.h"
#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "components/Remembering.h"
#include "components/SmallPieces.h"
#include "components/TreeRowActions.h"
#include "controls/MessageDialog.h"
#include "controls/TaskActions.h"
#include "controls/TaskBars.h"
#include "controls/TaskButtons.h"
#include "controls/TaskFilters.h"
#include "controls/TaskForms.h"
#include "controls/TaskGrid.h"
#include "controls/TaskInspector.h"
#include "controls/TaskPanels.h"
#include "foundation/PkgUtl.h"
#include "foundation/PropPaths.h"
#include "foundation/Save.h"
#include "foundation/Serializer.h"
#include "foundation/TaskScripts.h"
#include "foundation/XMLItems.h"
#include "platform/core/Exceptions.h"
#include "platform/core/SafeFiles.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/db/DbTypes.h"
#include "platform/db/TOCommit.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Menus.h"
#include "runner/ErrorMessageDialog.h"
#include "runner/FieldServiceDialog.h"
#include "runner/LegendDialog.h"
#include "runner/SendMessages.h"
#include "runner/ShowSqlDialog.h"
#include "runner/TaskHistory.h"
#include "taskmodel/Domain.h"
#include "taskmodel/Exchange.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskChangeProp.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskInterfaces.h"
#include "taskmodel/TaskMemory.h"
#include "taskmodel/TaskMessages.h"
#include "taskmodel/TaskObjects.h"
#include "taskmodel/TaskSession.h"
#include "taskmodel/TaskSqlScript.h"
#include "taskmodel/TaskSwitch.h"
#include "taskmodel/VersionCheck.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QSet>
#include <memory>

namespace kv {

namespace {

// Only the error and warning kinds are translated. A different kind passes through unchanged, so
// its number must mean the same to the message dialog as it does to the task.
int MessageKindOfTask(int kind) { return kind == tmkError ? msgError : kind == tmkWarning ? msgWarning : kind; }

} // namespace

// ---- the host the task's objects speak through ----

class TTaskMainFrame::TFrameHost : public TTaskHost {
public:
    // The tab is looked up through the frame at each call and not kept here, because the frame's
    // constructor may find its tab host only after this object exists. Without a tab there is no
    // session, the schema user is 0 and design mode is off.
    explicit TFrameHost(TTaskMainFrame *frame) : m_frame(frame) {}
    TDbSession *Session() const override { return tab() ? tab()->Session() : nullptr; }
    int SchemaUserID() const override { return tab() ? tab()->SchemaUserID() : 0; }
    bool DesignMode() const override { return tab() && tab()->DesignMode(); }
    int TaskMessage(QObject *, int objectId, const QString &text, int kind, const QString &details) override
    {
        // Task messages go to the frame even when there is a tab, so they land in this frame's log
        // as well as in a dialog.
        return m_frame->AddMessage(objectId, text, MessageKindOfTask(kind), details);
    }
    int MessageBox(const QString &text, const QString &caption, TBoxIcon icon, TBoxButtons buttons,
                   int defaultButton) override
    {
        if (tab())
            return tab()->MessageBox(text, caption, icon, buttons, defaultButton);
        // Without a tab the application's own box is used, so the two enums are turned into its
        // flags. For example YesNo with Question gives MB_YESNO | MB_ICONQUESTION; a value not
        // named in these chains ends as a plain OK box with the information icon.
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
        // With no tab to ask the user for a logon the answer is false, so the caller gets no
        // retry.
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
        // The result is null without a tab, so a caller must be ready to go on with no splash
        // object.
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
    : TMFrame(owner), m_tabHost(host), m_host(std::make_unique<TFrameHost>(this)),
      m_runtime(new TTaskRuntime(m_host.get(), this, this))
{
    // A host passed in explicitly wins; only without one is it looked for from the owner upwards.
    // It may stay null, and the frame host copes with that.
    if (!m_tabHost && owner)
        m_tabHost = dynamic_cast<TTaskHost *>(HostOf(owner));
    CreateFrameActions();
}

TTaskMainFrame::~TTaskMainFrame()
{
    // Set before FreeTask, which puts the flag back to the value it found: this way it is still
    // true after the call, for whatever the rest of the destruction triggers.
    m_tearingDown = true;
    FreeTask();
}

void TTaskMainFrame::BeforeDestruction()
{
    TMFrame::BeforeDestruction();
    // The destroy event needs the task's objects alive, so it is fired before FreeTask. The flag
    // is set right after it, which keeps a second pass through here from firing the event again.
    if (TTaskRoot *root = Root(); root && !m_tearingDown) {
        try {
            root->Fire(etDestroy, root);
        } catch (const std::exception &) {
            // the page goes whatever its destroy event did
        }
    }
    m_tearingDown = true;
    FreeTask();
}

THost *TTaskMainFrame::Host() const { return m_host.get(); }

void TTaskMainFrame::FreeTask()
{
    // forms and modules tell the frame when they go; nothing of the old task may answer then
    const bool wasTearingDown = m_tearingDown;
    m_tearingDown = true;
    // The runtime lets go of the task first, while the panel its objects were built on still
    // exists. The panel itself is freed further down.
    m_runtime->Clear();
    // The action list and the popup menu were created with the class panel as owner and are
    // destroyed with it. They are only forgotten here; freeing them as well would destroy them
    // twice.
    m_actionList = nullptr;
    m_popup = nullptr;
    if (m_timer) {
        // Here and below the member is cleared before the object is freed, so that code running
        // during the destruction finds null and not a half-destroyed object.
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
    // The earlier value is put back instead of false: when a new task is about to load, events
    // must work again, but during the frame's destruction they must stay off.
    m_tearingDown = wasTearingDown;
}

void TTaskMainFrame::NotifyChange(QObject *sender, int code, const QString &key)
{
    // The codes sent by this frame mark stages: 2 when the old task is freed and the new one not
    // yet built, 3 when the new one is built, 1 after a version was restored and 5 after the task
    // was deleted.
    if (OnTaskChange)
        OnTaskChange(sender, code, key);
}

void TTaskMainFrame::OpenTask(const TTreeTask &node, TDomain *domain, bool modify)
{
    // Kept for two later uses: the popup offers deletion only when it is set, and reopening passes
    // it on again.
    m_modify = modify;
    LoadTask(node, domain);
    FireOpen();
}

void TTaskMainFrame::ReopenTask()
{
    // an analytic run of the old task is on the stack: it stops first
    if (WaitForAnalyticRuns(this, this, [this] { ReopenTask(); }))
        return;
    // LoadTask takes the node by reference and assigns it to m_node. The temporary copy keeps the
    // argument a separate object for the whole load.
    OpenTask(TTreeTask(m_node), m_domain, m_modify);
}

void TTaskMainFrame::SetMasterLink(TTaskDataSet *master, const QString &fields)
{
    m_runtime->SetMasterLink(master, fields);
}

void TTaskMainFrame::FireOpen()
{
    if (TTaskRoot *root = Root())
        FireTaskEvent(this, root->Events(), etOpen, m_runtime->Sink());
}

void TTaskMainFrame::FireRefresh()
{
    if (TTaskRoot *root = Root())
        FireTaskEvent(this, root->Events(), etRefresh, m_runtime->Sink());
}

void TTaskMainFrame::VisibleChanged()
{
    TMFrame::VisibleChanged();
    // Visibility also changes while a frame is being built or destroyed. Without a root, or during
    // teardown, no show or hide event is sent, since the objects that would answer it may be
    // missing.
    if (TTaskRoot *root = Root(); root && !m_tearingDown && !IsDestroying())
        FireTaskEvent(this, root->Events(), Visible() ? etShow : etHide, m_runtime->Sink());
}

void TTaskMainFrame::LoadTask(const TTreeTask &node, TDomain *domain)
{
    m_node = node;
    m_domain = domain;
    FreeTask();
    // The node was assigned before the old task was freed, so the ID sent here is already that of
    // the task about to load.
    NotifyChange(this, 2, m_node.ID);

    // whatever happens below, the frame ends visible with what was built
    struct TEnd {
        // The timer starts disabled and the panel hidden, so no tick and no half-built window
        // shows during loading. The destructor turns both on after a normal end, after the early
        // return below and after an exception; the null tests cover an exception thrown before
        // either was created.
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
    // Fifty milliseconds means about twenty passes a second, which is why UpdateActionLists
    // touches an action only when its list really changes.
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

    // what the defaults' save compares with: a designer's newer version is never overwritten
    m_readScript = node.FromDatabase() && m_host->Session() ? StoredTaskScript(node.ID, m_host->Session()) : QByteArray();
    // The stored text was read just before this load, and the order matters. If somebody stores a
    // newer version in between, the kept text is the older one and the difference shows when
    // saving; read after the load, it could match a version that was never loaded here. The kv::
    // prefix is needed because the member LoadTask hides the free function.
    TTask *task = kv::LoadTask(node, m_host.get(), m_classPanel);
    task->SetOnVersion([this](TTask *t) { VersionChecked(t); });
    m_versionCount = 0;
    if (node.FromDatabase() && m_host->Session()) {
        // Counted once per load and used only for the number in the history command's caption. For
        // a task that is not from the database, or without a session, it stays 0.
        TDbQuery q(m_host->Session(), QStringLiteral("select count(*) from kv.script where list_id = :ID"));
        q.DeclareVariable(QStringLiteral("ID"), otInteger);
        q.SetVariable(QStringLiteral("ID"), node.ID.toLongLong());
        q.Execute();
        if (!q.Eof())
            m_versionCount = q.Field(0).toInt();
    }

    if (TTaskRoot *root = m_runtime->CreateRoot(task, m_classPanel)) {
        // The panel stands for the root on screen, so it takes over the root's colour and font
        // before the objects are built on it.
        m_classPanel->SetColor(root->Color());
        m_classPanel->Font()->Assign(root->Font());
        // When building stops here, code 3 is not sent, but the local end object still shows the
        // panel with whatever was built and starts the timer.
        if (!m_runtime->BuildRoot())
            return;
    }
    NotifyChange(this, 3, m_node.ID);
}

// ---- messages ----

void TTaskMainFrame::LogMessage(int objectId, const QString &text, int kind, const QString &details)
{
    // The log is tied to a domain, so without one the message is not recorded. AddMessage still
    // shows its dialog in that case.
    if (!m_domain)
        return;
    // The log is created by the first message and freed with the task, so a null m_messages simply
    // means that nothing has been logged since loading.
    if (!m_messages) {
        m_messages = Create<TSendMessages>(this, m_domain.data(), Task(), m_host->Session());
        QPointer<TTaskMainFrame> self(this);
        // The list is gathered anew at each call, so it includes sessions created after the log:
        // the host's own and those found below the class panel. The guarded pointer makes it empty
        // once the frame is gone.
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
    // The message is recorded before the dialog opens, so it is in the log while the user is still
    // reading it. The result is 1 when the dialog returned true, else 0.
    return ShowMessageDialog(text, details, kind, false, QString()) ? 1 : 0;
}

bool TTaskMainFrame::DataSetCommand(QObject *sender, TTaskDataSet *dataSet, int dataSetId, const QString &function)
{
    // The return value tells the caller whether the command belongs to the frame. False means that
    // nothing was done and the name is not one of these three.
    if (function == QLatin1String("Legend"))
        ShowLegend(dataSet);
    else if (function == QLatin1String("FieldsService") || function == QLatin1String("Export"))
        ShowFieldService(sender, dataSet, dataSetId, function);
    else
        return false;
    return true;
}

void TTaskMainFrame::ShowFieldService(QObject *sender, TTaskDataSet *dataSet, int dataSetId, const QString &mode)
{
    // the window of the sender: its topmost row
    int formId = 0;
    // An object nested in a form is traced up to its topmost row, whose ID the dialog receives. If
    // the sender has no row, formId stays 0.
    if (TTaskCollectionObject *own = m_runtime->FindObjectRow(sender))
        if (TTaskCollectionObject *top = Task()->Objects()->FindTopObject(own->ID()))
            formId = top->ID();
    auto *dialog = Create<TFieldServiceDialog>(this);
    // The frame owns the dialog, and while it runs the frame may be destroyed and take the dialog
    // with it. The guard is then null and the dialog is not freed a second time; this holds for
    // the normal path and for the exception path.
    QPointer<TFieldServiceDialog> guard(dialog);
    try {
        dialog->Execute(mode, dataSet, m_node, Objects(), Task()->Objects(), dataSetId, formId);
    } catch (...) {
        if (guard)
            Free(dialog);
        throw;
    }
    if (guard)
        Free(dialog);
}


// The frame's own commands around the task it hosts: its popup menu (rebuilt at each opening for the
// user, the window and where the task came from), deleting the task, the SQL view, the task facts,
// the version history, the defaults, and the timer that keeps the short-cuts of hidden controls quiet.

void TTaskMainFrame::CreateFrameActions()
{
    // Adapts a function without arguments to the handler signature, which passes a sender that
    // these commands do not need.
    auto run = [](std::function<void()> fn) { return [fn](QObject *) { fn(); }; };
    TaskEditAction = CreateAction(
        this, QStringLiteral("TaskEditAction"), QStringLiteral("Дизайнер задачи"),
        [this](QObject *) { TaskEditAction->SetEnabled(OnDesignTask && m_node.FromDatabase() && CanModifyTasks()); },
        run([this] { DesignTask(); }), 227, QString());
    TaskEditAction->SetEnabled(false);
    TaskDeleteAction = CreateDeleteAction(this, QStringLiteral("TaskDeleteAction"), QStringLiteral("Удалить задачу"),
                                          run([this] { DeleteTask(); }), {});
    ShowSQLAction = CreateAction(this, QStringLiteral("ShowSQLAction"), QStringLiteral("Просмотр SQL запросов"), {},
                                 run([this] { ShowSQL(); }), 242, QString());
    VersionAction = CreateAction(this, QStringLiteral("VersionAction"), QStringLiteral("Сведения задачи"), {},
                                 run([this] { ShowTaskInfo(); }), 190, QString());
    ErrorMessageAction = CreateAction(this, QStringLiteral("ErrorMessageAction"), QStringLiteral("Сведения об ошибках"),
                                      [this](QObject *) { UpdateErrorsAction(); }, run([this] { ShowMessageLog(); }),
                                      246, QString());
    CheckVersionAction = CreateAction(
        this, QStringLiteral("CheckVersionAction"), QStringLiteral("Проверить обновление"),
        [this](QObject *) {
            // Enabled only when the domain names both a host and a folder to ask, and not while a
            // manual check is still waiting for its answer.
            const bool source = m_domain && !m_domain->VersionInfo.Host.isEmpty() &&
                                !m_domain->VersionInfo.FileFolder.isEmpty();
            CheckVersionAction->SetEnabled(source && !m_manualCheck);
        },
        run([this] {
            // Set before the check starts, because the answer reads it to decide whether to show a
            // message. If no check can be started, CheckUpdate clears it again; otherwise the
            // command would stay disabled.
            m_manualCheck = true;
            CheckUpdate();
        }),
        259, QString());
    SaveVersionAction = CreateAction(this, QStringLiteral("SaveVersionAction"), QStringLiteral("Сохранить задачу"), {},
                                     run([this] { SaveVersion(); }), 191,
                                     QStringLiteral("Сохранить задачу для обновления"));
    HistoryAction = CreateAction(this, QStringLiteral("HistoryAction"), QStringLiteral("История изменений"), {},
                                 run([this] { ShowHistory(); }), 51, QStringLiteral("История изменений"));
    SaveDefaultAction = CreateAction(this, QStringLiteral("SaveDefaultAction"), QStringLiteral("Сохранить настройки"),
                                     {}, run([this] { SaveDefaults(); }), -1, QStringLiteral("Сохранить настройки"));
    RestoreDefaultAction =
        CreateAction(this, QStringLiteral("RestoreDefaultAction"), QStringLiteral("Восстановить настройки"), {},
                     run([this] { RestoreDefaults(); }), -1, QStringLiteral("Восстановить настройки"));
}

bool TTaskMainFrame::CanModifyTasks() const { return CanModifyUsers(*Host()); }

void TTaskMainFrame::DesignTask()
{
    // the right is checked again here: the command may be run whatever its state
    if (!OnDesignTask || !Task() || !m_node.FromDatabase())
        return;
    if (!CanModifyTasks()) {
        HostMessageBox(Host(), QStringLiteral("Нет права на изменение задач"), QString(), TBoxIcon::Warning, TBoxButtons::Ok);
        return;
    }
    OnDesignTask(this);
}

void TTaskMainFrame::BuildFramePopup(QObject *sender)
{
    auto *menu = qobject_cast<TPopupMenu *>(sender);
    if (!menu || !Task())
        return;
    menu->Items()->Clear();
    TTaskCollectionObject *rootRow = Task()->Objects()->FindRoot();
    const int rootId = rootRow ? rootRow->ID() : 0;
    // The choice made here outlives the menu: saving and restoring defaults work on the window
    // stored in m_popupOwnerId. It starts as the root and changes only if the menu belongs to a
    // form whose row is still in the task.
    m_popupOwnerId = rootId;
    if (auto *form = dynamic_cast<TTaskForm *>(menu->Owner()))
        if (TTaskCollectionObject *top = Task()->Objects()->FindTopObject(form->OID());
            top && Task()->Objects()->FindByID(form->OID()))
            m_popupOwnerId = top->ID();
    // Without a root row both IDs can be 0 and so look equal; the extra test keeps that case from
    // being treated as the root's menu.
    const bool rootMenu = m_popupOwnerId == rootId && rootRow;
    const bool designer = m_node.FromDatabase() && CanModifyTasks();
    auto add = [menu](TBasicAction *action) { AddMenuItem(menu, action); };
    if (rootMenu && designer) {
        add(TaskEditAction);
        add(nullptr);
    }
    add(ShowSQLAction);
    add(nullptr);
    add(VersionAction);
    if (ErrorMessageAction)
        add(ErrorMessageAction);
    add(nullptr);
    if (designer)
        add(SaveDefaultAction);
    add(RestoreDefaultAction);
    // What follows concerns the task as a whole, so the menu of a single form ends here.
    if (!rootMenu)
        return;
    add(nullptr);
    add(CheckVersionAction);
    if (designer) {
        add(SaveVersionAction);
        // A count of 3 gives a caption ending in "(3)". With a single stored version there is no
        // history worth counting, and the caption is left alone.
        if (m_versionCount > 1) {
            HistoryAction->SetCaption(QStringLiteral("История изменений (%1)").arg(m_versionCount));
            HistoryAction->SetHint(HistoryAction->Caption());
        }
        add(nullptr);
        add(HistoryAction);
    }
    // Two conditions must hold: the task was opened for modification, and its own options allow
    // deleting.
    if (m_modify && Task()->Options()->Deleting()) {
        add(nullptr);
        add(TaskDeleteAction);
    }
}

void TTaskMainFrame::AddFrameItems(TPopupMenu *menu, int groupId)
{
    // The group may be any object of the task; its topmost row decides whether the menu belongs to
    // the root. A null menu, a missing task or an unknown ID adds nothing.
    TTaskCollectionObject *top = menu && Task() ? Task()->Objects()->FindTopObject(groupId) : nullptr;
    if (!top)
        return;
    // a task's own menu shows the pictures only with the frame's image list
    const bool images = menu->Images() == (m_popup ? m_popup->Images() : nullptr);
    auto add = [&](TBasicAction *action) {
        TMenuItem *item = AddMenuItem(menu, action);
        if (action && !images)
            item->SetImageIndex(-1);
    };
    add(nullptr);
    if (top->TypeCode() == obtRoot && m_node.FromDatabase() && CanModifyTasks()) {
        add(TaskEditAction);
        add(nullptr);
    }
    add(ShowSQLAction);
}

void TTaskMainFrame::DeleteTask()
{
    TDbSession *session = Host()->Session();
    if (!session || !m_node.FromDatabase())
        return;
    // asked before the guard: a No leaves the session's own pending work as it was
    if (!ConfirmRowDelete(*Host(), m_node.Name))
        return;
    TOCommit guard(session);
    // The row goes before the counting below, so this task is no longer among the rows that keep
    // the rights alive. Both deletions come before the one Commit.
    DeleteTreeRow(*Host(), QStringLiteral("kv.list"), m_node.ID);
    // rights are kept per domain and TAG_ID; they go with the last row of the domain that carries the TAG_ID
    const int domainTag = m_domain ? m_domain->GetTagID() : 0;
    // One helper serves all three statements, each of which uses both variables. The query is
    // handed back so that count can read its first row.
    auto run = [&](const QString &sql) {
        auto q = std::make_unique<TDbQuery>(session, sql);
        q->DeclareVariable(QStringLiteral("D"), otInteger);
        q->DeclareVariable(QStringLiteral("TAG_ID"), otInteger);
        q->SetVariable(QStringLiteral("D"), domainTag);
        q->SetVariable(QStringLiteral("TAG_ID"), m_node.TagID);
        q->Execute();
        return q;
    };
    auto count = [&](const QString &sql) {
        auto q = run(sql);
        return q->Eof() ? 0 : q->FieldAsInteger(0);
    };
    // Suppose two tasks of a domain carry TAG_ID 7. Deleting the first leaves a count of 1 and the
    // rights stay; deleting the second gives 0 and they are removed. The recursion starts at the
    // rows with the domain's tag and walks down fk_id; "union" drops rows already found, so it
    // ends even if the links form a loop. A tag of 0 means no domain, and rights are left alone.
    if (domainTag != 0 &&
        count(QStringLiteral("with recursive d(id) as (select id from kv.list where ftype = 1 and tag_id = :D "
                             "union select l.id from kv.list l join d on l.fk_id = d.id) "
                             "select count(*) from kv.list where tag_id = :TAG_ID and id in (select id from d)")) == 0 &&
        // only when there are rights to remove: writing rights takes the administrator role
        count(QStringLiteral("select count(*) from kv.privilege where domain_tag_id = :D and tag_id = :TAG_ID")) > 0)
        run(QStringLiteral("delete from kv.privilege where domain_tag_id = :D and tag_id = :TAG_ID"));
    guard.Commit();
    // Sent only after the commit, so a listener that reads the database again no longer finds the
    // task.
    NotifyChange(this, 5, m_node.ID);
}

void TTaskMainFrame::ShowSQL()
{
    if (!Task())
        return;
    TShowSQLDialog dialog(this);
    dialog.OnFindObject = [this](int id, QObject *&object) { return m_runtime->FindLiveObject(id, object); };
    dialog.Execute(Task()->Objects());
}

void TTaskMainFrame::ShowMessageLog()
{
    TErrorMessageDialog dialog(this);
    dialog.Execute(m_messages, Task());
}

void TTaskMainFrame::UpdateErrorsAction()
{
    // The log exists only after a first message, so the null test comes before the count.
    ErrorMessageAction->SetEnabled(m_messages && m_messages->ListMessage()->Count() > 0);
}

void TTaskMainFrame::ShowLegend(TTaskDataSet *dataSet)
{
    TLegendDialog dialog;
    dialog.Execute(dataSet ? dataSet->Legends() : nullptr);
}

QString TTaskMainFrame::GetRegSaveName() const
{
    if (!Task())
        return QString();
    // A task with its own save name gets one that is stable between frames and distinct between
    // domains: tag 12 and name Orders give "[12] Orders". Otherwise the frame's component name is
    // used, and without a task the result is empty.
    const QString name = Task()->Options()->RegSaveName();
    if (name.isEmpty())
        return Name();
    return QStringLiteral("[%1] %2").arg(m_domain ? m_domain->GetTagID() : 0).arg(name);
}

QString TTaskMainFrame::TaskSessionKey() const
{
    // the section the main window's settings-key hook gives the task's windows
    TDbSession *s = Host()->Session();
    return QStringLiteral("TaskSession\\%1\\%2").arg(s ? s->LogonUsername() : QString(), GetRegSaveName());
}

void TTaskMainFrame::ShowTaskInfo()
{
    if (!Task())
        return;
    const bool fromDb = m_node.FromDatabase();
    TMDialog dialog(this);
    dialog.SetName(QStringLiteral("VersionDialog"));
    dialog.SetCaption(QStringLiteral("Сведения задачи:  %1 -> %2").arg(m_domain ? m_domain->GetName() : QString(), m_node.Name));
    dialog.SetBounds(0, 0, 380, fromDb ? 450 : 300);
    dialog.CancelButton->SetVisible(false);
    TMListView *list = CreateListView(&dialog, QStringLiteral("ListView"), true);
    list->SetSaveIni(false);
    list->SetGroupView(true);
    list->SetShowColumnHeaders(false);
    list->AddColumn(QString(), 120);
    list->AddColumn(QString(), 240);
    // Starts at -1 because startGroup raises it before use: the first group gets 0, and add puts
    // each line into the group started last.
    int group = -1;
    auto startGroup = [&](const QString &header) { list->AddGroup(++group, header); };
    auto add = [&](const QString &left, const QString &right) {
        TListItem *item = list->AddItem(left);
        item->AddSubItem(right);
        item->SetGroupID(group);
    };
    const QString domainTag = QString::number(m_domain ? m_domain->GetTagID() : 0);
    startGroup(QStringLiteral("Идентификатор"));
    if (fromDb) {
        add(QStringLiteral("Область ID/TAG_ID"), QStringLiteral("%1/%2").arg(m_domain ? m_domain->GetKey() : QString(), domainTag));
        add(QStringLiteral("Задача ID/TAG_ID"), QStringLiteral("%1/%2").arg(m_node.ID).arg(m_node.TagID));
    } else {
        add(QStringLiteral("Область TAG_ID"), domainTag);
        add(QStringLiteral("Задача TAG_ID"), QString::number(m_node.TagID));
    }
    TTaskOptions *o = Task()->Options();
    startGroup(QStringLiteral("Версия"));
    add(QStringLiteral("Модуль"), o->APPVersion());
    add(QStringLiteral("Задача"), QString::number(o->Version()));
    if (fromDb) {
        startGroup(QStringLiteral("Внес изменения"));
        add(QStringLiteral("DB_USER"), o->DBUser());
        add(QStringLiteral("OS_USER"), o->OSUser());
        add(QStringLiteral("HOST"), o->Host());
        add(QStringLiteral("IP"), o->IP());
        add(QStringLiteral("Дата"), o->DateTime());
    }
    startGroup(QStringLiteral("Раздел в файле настроек"));
    add(QStringLiteral("~/.config/Quillmar/registry.ini"), TaskSessionKey());
    dialog.ShowModal();
}

void TTaskMainFrame::ShowHistory()
{
    TDbSession *session = Host()->Session();
    if (!session || !m_node.FromDatabase())
        return;
    // The inner block destroys the dialog before the task is reopened, so it does not stand on the
    // frame while the objects are torn down and rebuilt.
    bool restored = false;
    {
        THistoryDialog dialog(this, session);
        restored = dialog.Execute(m_node.ID);
    }
    if (restored) {
        ReopenTask();
        NotifyChange(this, 1, m_node.ID);
    }
}

TActionList *TTaskMainFrame::GetGroupActionList(int groupId) const
{
    TTaskCollectionObject *row = Task() ? Task()->Objects()->FindByID(groupId) : nullptr;
    if (!row)
        return nullptr;
    // The root has no form of its own; its actions live in the list created with the class panel.
    if (row->TypeCode() == obtRoot)
        return m_actionList;
    // a form's own list; a container's is that of the form it stands on
    return ActionListOf(LiveObject(groupId));
}

TActionList *TTaskMainFrame::ActionListOf(QObject *object) const
{
    // Climbs from the object until a form or the task's surface is met. A button on a panel in a
    // form goes button, panel, form and gets the form's list; one directly on the class panel gets
    // the frame's. An object that is no component is followed through its Qt parent, and running
    // out of parents gives null.
    for (QObject *o = object; o;) {
        if (auto *form = qobject_cast<TTaskForm *>(o))
            return form->ActionList();
        // the task's surface: the class panel, or this frame above it
        if ((m_classPanel && o == m_classPanel->Self()) || o == static_cast<const QObject *>(this))
            return m_actionList;
        // up the controls' parents, then the owners (a container stands in no parent: its owner holds it)
        TComponent *component = AsComponent(o);
        auto *control = dynamic_cast<TControl *>(component);
        if (control && control->Parent())
            o = control->Parent()->Self();
        else if (component && component->Owner())
            o = component->Owner()->Self();
        else
            o = o->parent();
    }
    return nullptr;
}

namespace {

// A menu item shows while it is visible and no control among its owners is hidden.
bool MenuItemShowing(const TMenuItem *item)
{
    if (!item->Visible())
        return false;
    // The walk ends at the first form, once that form itself has passed the visibility test: what
    // lies above the window does not hide its menu.
    for (TComponent *o = item->Owner(); o; o = o->Owner())
        if (auto *control = dynamic_cast<TControl *>(o)) {
            if (!control->Visible())
                return false;
            if (dynamic_cast<TCustomForm *>(o))
                break;
        }
    return true;
}

} // namespace

void TTaskMainFrame::UpdateActionLists()
{
    if (!Task() || Task()->Objects()->Count() == 0 || !m_timerIdle)
        return;
    // Keeps a tick that arrives during this pass from starting another one inside it. The local
    // object's destructor sets the flag back on each way out, an exception included; otherwise the
    // timer would do nothing from then on.
    m_timerIdle = false;
    struct TIdle {
        bool &flag;
        ~TIdle() { flag = true; }
    } idle{m_timerIdle};
    for (const auto &[id, entry] : Objects()) {
        QObject *object = entry.Object;
        if (!object)
            continue;
        TAction *action = nullptr;
        bool showing = false;
        if (auto *a = qobject_cast<TTaskAction *>(object)) {
            // An action counts as showing through the menu item or control it is attached to. If
            // it has neither, showing stays false and it is kept out of the lists.
            action = a;
            if (auto *item = qobject_cast<TMenuItem *>(a->Control()))
                showing = MenuItemShowing(item);
            else if (auto *control = dynamic_cast<TControl *>(AsComponent(a->Control())))
                showing = IsVisibleOnMainForm(control);
        } else if (auto *b = qobject_cast<TTaskButton *>(object)) {
            action = b->ButtonAction();
            showing = IsVisibleOnMainForm(b);
        } else if (auto *s = qobject_cast<TTaskSpeedButton *>(object)) {
            action = s->ButtonAction();
            showing = IsVisibleOnMainForm(s);
        } else {
            continue;
        }
        if (!action)
            continue;
        // A hidden control's action gets no list at all, which silences its short-cut. When the
        // control shows again, the next tick puts the action back into the list of its form or of
        // the frame.
        TActionList *target = showing ? GetGroupActionList(entry.GroupID) : nullptr;
        if (action->ActionList() != target)
            action->SetActionList(target);
    }
}


// Default settings of task objects: a designer takes the current look of the running task as the
// defaults of every user (written into the objects' rows and stored with the task text at once);
// anybody puts a window's objects back to their defaults.

namespace {

// The row's "DefaultOptions" element replaced by the children of the record's text (its root
// element "TDefaultOptions"); an empty record text removes the element.
QString ReplaceDefaultOptions(const QString &rowXml, const QString &recordText)
{
    // For a row that holds a Caption and an old DefaultOptions, only the content of DefaultOptions
    // is exchanged; the Caption and other elements stay as they were.
    std::unique_ptr<TXMLItems> items(TextToItems(rowXml));
    TXMLItem *target = items->FindByName(QStringLiteral("DefaultOptions"));
    if (!recordText.isEmpty()) {
        // An existing element is emptied and kept, so values missing from the new record do not
        // survive from the old one. A row without the element gets a new one under its root.
        if (target) {
            items->DeleteChildren(target->ID());
        } else if (TXMLItem *root = items->FirstRoot()) {
            target = items->Add(root->ID(), QStringLiteral("DefaultOptions"), QString());
        }
        std::unique_ptr<TXMLItems> record(TextToItems(recordText));
        if (target)
            if (TXMLItem *source = record->FindByName(QStringLiteral("TDefaultOptions")))
                items->CopyChildren(record.get(), target->ID(), source->ID());
    } else if (target) {
        // The children are removed before the element itself. A row that has no such element falls
        // through unchanged.
        items->DeleteChildren(target->ID());
        items->Delete(target->Index());
    }
    return ItemsToText(items.get());
}

} // namespace

QString DefaultsPropertyList(int type)
{
    const TObjectTypeInfo *info = ObjectTypeInfo(type);
    // An empty list means that the type keeps no defaults, or is unknown or not class-built;
    // SaveObjectDefaults then leaves the row alone.
    return info && info->ClassBuilt && info->Class.KeepsDefaults ? info->Class.Properties : QString();
}

void TTaskMainFrame::SaveObjectDefaults(QObject *object, int objectId, int writeBack)
{
    TTaskCollectionObject *row = Task() && object ? Task()->Objects()->FindByID(objectId) : nullptr;
    if (!row)
        return;
    const QString list = DefaultsPropertyList(row->TypeCode());
    if (list.isEmpty())
        return;
    if (auto *ds = qobject_cast<TTaskDataSet *>(object)) {
        // the stored SQL, never the text filters and sorting made of it for this run
        const QString working = ds->SQLText();
        ds->SetQueryText(QString());
        const QString text = ObjectToText(ds, list, 0);
        // The running text is put back after serialising, so the open data set goes on with its
        // current filters and sorting.
        ds->SetQueryText(working);
        row->SetXML(text);
    } else if (row->TypeCode() == obtAnalytic) {
        // the view's proportions and its items' default layouts are nested in one text: write it whole
        row->SetXML(ObjectToText(object, list, 0));
    } else {
        // The options object is found by property name through Qt's meta-object system, so no
        // common base class is needed. An object without that property, or with a null one, is
        // skipped.
        QVariant held = object->property("DefaultOptions");
        auto *record = held.isValid() ? held.value<QObject *>() : nullptr;
        if (!record)
            return;
        row->SetXML(ReplaceDefaultOptions(row->XML(), ObjectToText(record)));
    }
    // With 0 only the row in memory changes, which lets a caller go through several objects and
    // store the task text once at the end.
    if (writeBack)
        SaveTaskText(objectId);
}

bool TTaskMainFrame::SaveTaskText(int objectId)
{
    TDbSession *current = Host()->Session();
    if (!Task() || !current || !m_node.FromDatabase())
        return false;
    try {
        // The returned text becomes the new basis of comparison, so a second save is measured
        // against what this one stored. If the commit throws, the assignment does not happen and
        // the old basis remains.
        m_readScript = CommitTaskScript(m_node.ID, Task()->SaveToText(true), m_readScript, *current,
                                        QStringLiteral("Задачу <%1>").arg(m_node.Name));
        return true;
    } catch (const std::exception &e) {
        AddMessage(objectId, QString::fromUtf8(e.what()), msgError, QString());
        return false;
    }
}

void TTaskMainFrame::SaveDefaults()
{
    if (!m_classPanel)
        return;
    // The objects receive the size of their window: the class panel for the root, or the form's
    // own size if the menu was opened on a form.
    int width = m_classPanel->Width(), height = m_classPanel->Height();
    bool written = false;
    if (auto *form = qobject_cast<TTaskForm *>(LiveObject(m_popupOwnerId))) {
        width = form->Width();
        height = form->Height();
        form->SaveDefaultOptions();
        written = true;
    }
    // a copy: saving may not change the table, but the walk must not depend on it
    const std::map<int, TCrtObject> entries = Objects();
    for (const auto &[id, entry] : entries) {
        // Only objects of the chosen window take part. Its owner is skipped because a form has
        // already saved its own options above.
        if (entry.GroupID != m_popupOwnerId || !entry.Object || id == m_popupOwnerId)
            continue;
        if (auto *keeping = dynamic_cast<ITaskDefaults *>(entry.Object.data()); keeping && keeping->SaveDefaults(width, height))
            written = true;
    }
    // One store covers all objects of the window, and none takes place if nothing was written.
    if (written)
        SaveTaskText(m_popupOwnerId);
}

void TTaskMainFrame::RestoreDefaults()
{
    if (!m_classPanel)
        return;
    int width = m_classPanel->Width(), height = m_classPanel->Height();
    if (auto *form = qobject_cast<TTaskForm *>(LiveObject(m_popupOwnerId))) {
        // The form goes first because restoring may change its size, and its objects must be
        // restored against the size it has afterwards.
        form->RestoreDefaultOptions();
        width = form->Width();
        height = form->Height();
    }
    RestoreGroupDefaults(m_popupOwnerId, width, height);
}

void TTaskMainFrame::RestoreGroupDefaults(int parentId, int width, int height)
{
    const std::map<int, TCrtObject> entries = Objects();
    for (const auto &[id, entry] : entries) {
        // Walks the tree through FK_ID, a parent before its children. With form 5, panel 8 on it
        // and grid 9 on the panel, the calls restore 8 and then 9. The last test keeps a row that
        // names itself as parent from recursing without end.
        if (entry.GroupID != m_popupOwnerId || !entry.Row || entry.Row->FK_ID() != parentId || id == parentId)
            continue;
        // An object that is gone or keeps no defaults is passed over, but its children are still
        // visited. They get the size of the window, not that of their direct parent.
        if (auto *keeping = dynamic_cast<ITaskDefaults *>(entry.Object.data()))
            keeping->RestoreDefaults(width, height);
        RestoreGroupDefaults(id, width, height);
    }
}


// Task version files: the check of the open task against its domain's update source, and the save of
// the task with its version file into a folder that is then published there.

namespace {

// "task_<domain TAG_ID>_<task TAG_ID>": the version file and the task file of one task share it.
QString VersionBaseName(int domainTag, int taskTag) { return QStringLiteral("task_%1_%2").arg(domainTag).arg(taskTag); }

} // namespace

void TTaskMainFrame::CheckUpdate()
{
    const bool ready = Task() && m_domain && !m_domain->VersionInfo.Host.isEmpty() &&
                       !m_domain->VersionInfo.FileFolder.isEmpty();
    if (!ready) {
        // nothing will answer: the command must not wait for it
        m_manualCheck = false;
        return;
    }
    QString base = m_domain->VersionInfo.Host;
    // Host and folder are joined with exactly one slash added when the host has none at its end.
    // For domain tag 12 and task tag 7 the file asked for there is task_12_7.version.
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    base += m_domain->VersionInfo.FileFolder;
    // the name the save writes, so that a published folder answers the check
    Task()->CheckVersion(base, VersionBaseName(m_domain->GetTagID(), m_node.TagID) + QStringLiteral(".version"));
}

void TTaskMainFrame::VersionChecked(TTask *task)
{
    if (!task)
        return;
    // Only a check started from the menu answers with a dialog; others just reach
    // OnVersionChecked. The flag is cleared before the dialog opens, so the command is available
    // again while it is on screen.
    if (m_manualCheck) {
        m_manualCheck = false;
        const TCheckVersionInfo &info = task->VersionInfo();
        ShowMessageDialog(info.Message, QString(), info.Status == 1 ? msgError : msgNone, false, QString());
    }
    if (OnVersionChecked)
        OnVersionChecked(task);
}

QString TTaskMainFrame::SaveVersionFolder() const
{
    // Reading a setting changes nothing in the frame, but the save object and its key take a
    // non-const one.
    auto *self = const_cast<TTaskMainFrame *>(this);
    TSave save(self, DefaultSaveType(), GetSaveKey(self));
    // Until a folder has been chosen once, the application's own directory is proposed.
    return save.ReadString(QStringLiteral("PathSaveTask"), QCoreApplication::applicationDirPath());
}

void TTaskMainFrame::SaveVersion()
{
    const QString folder = ChooseExistingDirectory(this, QString(), SaveVersionFolder());
    if (folder.isEmpty())
        return;
    {
        // The choice is remembered before the files are written, so the next attempt starts in the
        // same folder even if this one fails. The block closes the settings object before the
        // export begins.
        TSave save(this, DefaultSaveType(), GetSaveKey(this));
        save.WriteString(QStringLiteral("PathSaveTask"), folder);
    }
    try {
        // An EAbort ends the command silently; other standard exceptions are logged and shown
        // together with the folder's name.
        SaveVersionFiles(folder);
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        AddMessage(0, QStringLiteral("Задача не сохранена в папку %1").arg(folder), msgError, QString::fromUtf8(e.what()));
    }
}

QString TTaskMainFrame::SaveVersionFiles(const QString &folder)
{
    // An empty result means that no file was written, because there is no task or it is not from
    // the database. Failures are reported by exceptions instead.
    if (!Task() || !m_node.FromDatabase())
        return QString();
    // the file names carry the domain's TAG_ID: a task outside a domain has no place on an update source
    if (!m_domain)
        throw Exception(QStringLiteral("Задача <%1> не принадлежит области").arg(m_node.Name));
    const QString base = VersionBaseName(m_domain->GetTagID(), m_node.TagID);
    const QDir dir(folder);
    TVersionInfo info;
    info.SetVersion(QString::number(Task()->Options()->Version()));
    // The version file names the task file that goes with it. With tags 12 and 7 the folder
    // receives task_12_7.version and task_12_7.tkvn, and CheckUpdate asks for the first of these
    // names.
    info.SetFileUpdate(base + QStringLiteral(".tkvn"));
    const QString versionFile = dir.filePath(base + QStringLiteral(".version"));
    QString error;
    // A failed write throws with the path and the reason, so the export below is not attempted.
    if (!WriteFileNoLinks(versionFile, info.SaveToText().toUtf8(), &error))
        throw EFileError(QStringLiteral("Файл не записан: %1 (%2)").arg(versionFile, error));
    ExportTreeItem(m_node.ID.toInt(), dir.filePath(info.FileUpdate()), Host()->Session(), 0);
    return versionFile;
}

} // namespace kv
