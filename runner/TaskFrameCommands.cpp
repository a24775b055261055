// The frame's own commands around the task it hosts: its popup menu (rebuilt at each opening for the
// user, the window and where the task came from), deleting the task, the SQL view, the task facts,
// the version history, the defaults, and the timer that keeps the short-cuts of hidden controls quiet.
#include "runner/TaskMainFrame.h"

#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "components/TreeRowActions.h"
#include "controls/TaskActions.h"
#include "controls/TaskBars.h"
#include "controls/TaskButtons.h"
#include "components/SmallPieces.h"
#include "controls/TaskForms.h"
#include "foundation/PkgUtl.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/db/DbTypes.h"
#include "platform/db/TOCommit.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Menus.h"
#include "runner/ErrorMessageDialog.h"
#include "runner/LegendDialog.h"
#include "runner/SendMessages.h"
#include "runner/ShowSqlDialog.h"
#include "runner/TaskHistory.h"
#include "taskmodel/Domain.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskObjects.h"

namespace kv {

// Gives each command one action that holds its handler and, for some, an update handler deciding
// whether it is enabled. BuildFramePopup and AddFrameItems put these same actions into menus, so
// they have to be created before a menu is first opened.
void TTaskMainFrame::CreateFrameActions()
{
    // Adapts a function without arguments to the handler shape, which receives a sender that these
    // commands do not need.
    auto run = [](std::function<void()> fn) { return [fn](QObject *) { fn(); }; };
    TaskEditAction = CreateAction(
        this, QStringLiteral("TaskEditAction"), QStringLiteral("Дизайнер задачи"),
        [this](QObject *) { TaskEditAction->SetEnabled(OnDesignTask && m_node.FromDatabase() && CanModifyTasks()); },
        run([this] { DesignTask(); }), 227, QString());
    // Starts disabled, so the designer is not offered before the update handler above has checked
    // the hook, the node and the right.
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
            // Both the host and the folder must be filled in; a domain with only one of them
            // leaves the command disabled.
            const bool source = m_domain && !m_domain->VersionInfo.Host.isEmpty() &&
                                !m_domain->VersionInfo.FileFolder.isEmpty();
            CheckVersionAction->SetEnabled(source && !m_manualCheck);
        },
        run([this] {
            // Set before the call, because the update handler above keeps the command off while
            // this flag stands, so a second manual check cannot be started on top of the first.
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

// The one test behind the designer commands: the action's update handler, both menu builders and
// DesignTask ask here, so a change of the rule reaches them together.
bool TTaskMainFrame::CanModifyTasks() const { return CanModifyUsers(*Host()); }

void TTaskMainFrame::DesignTask()
{
    // the right is checked again here: the command may be run whatever its state
    if (!OnDesignTask || !Task() || !m_node.FromDatabase())
        return;
    // A missing right is told to the user, while the conditions above end silently because there
    // is then nothing to design.
    if (!CanModifyTasks()) {
        HostMessageBox(Host(), QStringLiteral("Нет права на изменение задач"), QString(), TBoxIcon::Warning, TBoxButtons::Ok);
        return;
    }
    OnDesignTask(this);
}

// Runs as the menu opens. Besides the items it sets m_popupOwnerId, the window whose objects
// SaveDefaults and RestoreDefaults work on afterwards, so those two commands depend on the last
// menu built here.
void TTaskMainFrame::BuildFramePopup(QObject *sender)
{
    auto *menu = qobject_cast<TPopupMenu *>(sender);
    if (!menu || !Task())
        return;
    // The same menu object is filled again at each opening; without the clearing the commands
    // would pile up.
    menu->Items()->Clear();
    TTaskCollectionObject *rootRow = Task()->Objects()->FindRoot();
    const int rootId = rootRow ? rootRow->ID() : 0;
    // The root stands unless the menu belongs to a task form. A form whose OID has no row in this
    // task also keeps the root as owner.
    m_popupOwnerId = rootId;
    if (auto *form = dynamic_cast<TTaskForm *>(menu->Owner()))
        if (TTaskCollectionObject *top = Task()->Objects()->FindTopObject(form->OID());
            top && Task()->Objects()->FindByID(form->OID()))
            m_popupOwnerId = top->ID();
    // The row is tested too: in a task without a root both IDs are 0 and would compare equal,
    // although there is no root window to show the task-wide commands for.
    const bool rootMenu = m_popupOwnerId == rootId && rootRow;
    const bool designer = m_node.FromDatabase() && CanModifyTasks();
    // A null action marks the break between two groups of commands.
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
    // A form's menu ends here; what follows concerns the task as a whole and belongs only to the
    // root's menu.
    if (!rootMenu)
        return;
    add(nullptr);
    add(CheckVersionAction);
    if (designer) {
        add(SaveVersionAction);
        // With 3 versions the caption and hint become "История изменений (3)"; a count of 0 or 1
        // adds no number.
        if (m_versionCount > 1) {
            HistoryAction->SetCaption(QStringLiteral("История изменений (%1)").arg(m_versionCount));
            HistoryAction->SetHint(HistoryAction->Caption());
        }
        add(nullptr);
        add(HistoryAction);
    }
    // Deletion goes by m_modify and the task's own Deleting option together, not by the designer
    // flag used above.
    if (m_modify && Task()->Options()->Deleting()) {
        add(nullptr);
        add(TaskDeleteAction);
    }
}

// Appends the frame's commands to a menu the task itself defines. Unlike BuildFramePopup it clears
// nothing and leaves m_popupOwnerId alone, so the items already in the menu stay in front.
void TTaskMainFrame::AddFrameItems(TPopupMenu *menu, int groupId)
{
    // A null menu, a missing task and a group without a top object all end as a null row, and the
    // menu is then left untouched.
    TTaskCollectionObject *top = menu && Task() ? Task()->Objects()->FindTopObject(groupId) : nullptr;
    if (!top)
        return;
    // a task's own menu shows the pictures only with the frame's image list
    const bool images = menu->Images() == (m_popup ? m_popup->Images() : nullptr);
    // An action's picture is only an index into an image list. In a menu with another list the
    // number, 227 for the designer say, would pick an unrelated picture, so the item's index is
    // set to -1.
    auto add = [&](TBasicAction *action) {
        TMenuItem *item = AddMenuItem(menu, action);
        if (action && !images)
            item->SetImageIndex(-1);
    };
    add(nullptr);
    // The designer opens the whole task, so it is offered from the root's menus and not from those
    // of the other windows.
    if (top->TypeCode() == obtRoot && m_node.FromDatabase() && CanModifyTasks()) {
        add(TaskEditAction);
        add(nullptr);
    }
    add(ShowSQLAction);
}

// Removes the task's row and, where no other row needs them, its rights, within one guarded
// transaction, and then tells the listeners.
void TTaskMainFrame::DeleteTask()
{
    TDbSession *session = Host()->Session();
    if (!session || !m_node.FromDatabase())
        return;
    // asked before the guard: a No leaves the session's own pending work as it was
    if (!ConfirmRowDelete(*Host(), m_node.Name))
        return;
    TOCommit guard(session);
    // The row has to go before the counting below. Counted first, the task would find itself and
    // its rights would never be removed.
    DeleteTreeRow(*Host(), QStringLiteral("kv.list"), m_node.ID);
    // rights are kept per domain and TAG_ID; they go with the last row of the domain that carries the TAG_ID
    const int domainTag = m_domain ? m_domain->GetTagID() : 0;
    // All three statements use both :D and :TAG_ID, so one helper can bind them. The query is
    // handed back still open, for count to read its row.
    auto run = [&](const QString &sql) {
        auto q = std::make_unique<TDbQuery>(session, sql);
        q->DeclareVariable(QStringLiteral("D"), otInteger);
        q->DeclareVariable(QStringLiteral("TAG_ID"), otInteger);
        q->SetVariable(QStringLiteral("D"), domainTag);
        q->SetVariable(QStringLiteral("TAG_ID"), m_node.TagID);
        q->Execute();
        return q;
    };
    // Reads the first column of the first row; a result without rows counts as 0.
    auto count = [&](const QString &sql) {
        auto q = run(sql);
        return q->Eof() ? 0 : q->FieldAsInteger(0);
    };
    // The recursive query collects the domain's row and everything below it; its union drops
    // repeated IDs, so the walk ends even if rows formed a ring. With two rows of TAG_ID 7 in the
    // domain, deleting one leaves a count of 1 and the rights stay; deleting the other gives 0 and
    // the next test runs. Without a domain tag the rights are not touched.
    if (domainTag != 0 &&
        count(QStringLiteral("with recursive d(id) as (select id from kv.list where ftype = 1 and tag_id = :D "
                             "union select l.id from kv.list l join d on l.fk_id = d.id) "
                             "select count(*) from kv.list where tag_id = :TAG_ID and id in (select id from d)")) == 0 &&
        // only when there are rights to remove: writing rights takes the administrator role
        count(QStringLiteral("select count(*) from kv.privilege where domain_tag_id = :D and tag_id = :TAG_ID")) > 0)
        run(QStringLiteral("delete from kv.privilege where domain_tag_id = :D and tag_id = :TAG_ID"));
    guard.Commit();
    // Sent after the commit, so a listener that reads the tree again finds the row already gone.
    NotifyChange(this, 5, m_node.ID);
}

void TTaskMainFrame::ShowSQL()
{
    if (!Task())
        return;
    TShowSQLDialog dialog(this);
    // The dialog is given the task's rows, not the objects made from them; through this hook it
    // asks the runtime for the live object of a row by its ID.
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
    // A log that does not exist counts as an empty one.
    ErrorMessageAction->SetEnabled(m_messages && m_messages->ListMessage()->Count() > 0);
}

void TTaskMainFrame::ShowLegend(TTaskDataSet *dataSet)
{
    TLegendDialog dialog;
    dialog.Execute(dataSet ? dataSet->Legends() : nullptr);
}

// The name under which the task's settings are kept. A name set in the task's options gets the
// domain's tag in front, so equal names in two domains stay apart: tag 12 and "Orders" give "[12]
// Orders", and no domain gives "[0] Orders". Without such a name the frame's own name serves.
QString TTaskMainFrame::GetRegSaveName() const
{
    if (!Task())
        return QString();
    const QString name = Task()->Options()->RegSaveName();
    if (name.isEmpty())
        return Name();
    return QStringLiteral("[%1] %2").arg(m_domain ? m_domain->GetTagID() : 0).arg(name);
}

QString TTaskMainFrame::TaskSessionKey() const
{
    // the section the main window's settings-key hook gives the task's windows
    TDbSession *s = Host()->Session();
    // The user's name is part of the key, so users sharing one settings file keep separate
    // sections. Both values go in by a single arg call, so a percent sign in the user name is not
    // taken for a placeholder.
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
    // A database task needs the greater height for the group telling who changed it last, which is
    // left out for other tasks.
    dialog.SetBounds(0, 0, 380, fromDb ? 450 : 300);
    dialog.CancelButton->SetVisible(false);
    TMListView *list = CreateListView(&dialog, QStringLiteral("ListView"), true);
    list->SetSaveIni(false);
    list->SetGroupView(true);
    list->SetShowColumnHeaders(false);
    list->AddColumn(QString(), 120);
    list->AddColumn(QString(), 240);
    // Rows take the number of the group opened last, so startGroup must come before the first add.
    // Starting from -1 makes the first group 0; the settings group at the end is 3 for a database
    // task and 2 otherwise.
    int group = -1;
    auto startGroup = [&](const QString &header) { list->AddGroup(++group, header); };
    auto add = [&](const QString &left, const QString &right) {
        TListItem *item = list->AddItem(left);
        item->AddSubItem(right);
        item->SetGroupID(group);
    };
    const QString domainTag = QString::number(m_domain ? m_domain->GetTagID() : 0);
    startGroup(QStringLiteral("Идентификатор"));
    // Only a task from the database is shown with row IDs; for others the TAG_IDs are the whole
    // identity.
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
    // The inner block ends the dialog's life before the task it was opened from is reopened.
    bool restored = false;
    {
        THistoryDialog dialog(this, session);
        restored = dialog.Execute(m_node.ID);
    }
    // Only a restore changes the current text. Deleting earlier versions alone leaves the running
    // task valid, so it is not reopened for that.
    if (restored) {
        ReopenTask();
        NotifyChange(this, 1, m_node.ID);
    }
}

// The action list that serves a group: the frame's for the root, otherwise the one found by
// climbing from the group's live object. An unknown group, or one with no live object, gives null.
TActionList *TTaskMainFrame::GetGroupActionList(int groupId) const
{
    TTaskCollectionObject *row = Task() ? Task()->Objects()->FindByID(groupId) : nullptr;
    if (!row)
        return nullptr;
    if (row->TypeCode() == obtRoot)
        return m_actionList;
    // a form's own list; a container's is that of the form it stands on
    return ActionListOf(LiveObject(groupId));
}

// Climbs from the object, itself included, until it meets a task form or the task's surface. A
// button on a panel of a form thus gets that form's list; a chain that ends without meeting either
// gives null.
TActionList *TTaskMainFrame::ActionListOf(QObject *object) const
{
    for (QObject *o = object; o;) {
        if (auto *form = qobject_cast<TTaskForm *>(o))
            return form->ActionList();
        // the task's surface: the class panel, or this frame above it
        if ((m_classPanel && o == m_classPanel->Self()) || o == static_cast<const QObject *>(this))
            return m_actionList;
        // up the controls' parents, then the owners (a container stands in no parent: its owner holds it)
        TComponent *component = AsComponent(o);
        // The parent goes before the owner because it leads to the surface the control really
        // stands on. The plain QObject parent is the last resort, for objects that are no
        // components or have no owner.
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
    // Climbs the owners from the item through its menu to the control the menu belongs to.
    for (TComponent *o = item->Owner(); o; o = o->Owner())
        if (auto *control = dynamic_cast<TControl *>(o)) {
            if (!control->Visible())
                return false;
            // The form's own visibility has just been tested; what owns the form has no say, so
            // the climb stops here.
            if (dynamic_cast<TCustomForm *>(o))
                break;
        }
    return true;
}

} // namespace

// An action works by short-cut only through the list it is in, so this pass puts the actions of
// showing controls into their window's list and takes those of hidden controls out.
void TTaskMainFrame::UpdateActionLists()
{
    if (!Task() || Task()->Objects()->Count() == 0 || !m_timerIdle)
        return;
    // Marks a pass as running, so that a timer call arriving during it returns at the test above.
    // The local object raises the flag again on leaving, also when an exception ends the pass,
    // which would otherwise stop these updates for good.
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
            action = a;
            // A menu item is tested by its own rule, other controls by their visibility on the
            // main form. An action with no control at all counts as hidden and ends up in no list.
            if (auto *item = qobject_cast<TMenuItem *>(a->Control()))
                showing = MenuItemShowing(item);
            else if (auto *control = dynamic_cast<TControl *>(AsComponent(a->Control())))
                showing = IsVisibleOnMainForm(control);
        } else if (auto *b = qobject_cast<TTaskButton *>(object)) {
            // A button brings its own action, and the button itself decides whether that action
            // shows.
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
        // On a hidden page the target is null and the action leaves its list; the first pass after
        // the page shows again puts it back.
        TActionList *target = showing ? GetGroupActionList(entry.GroupID) : nullptr;
        // Set only on a difference, since the pass repeats and would otherwise assign the same
        // list again each time.
        if (action->ActionList() != target)
            action->SetActionList(target);
    }
}

} // namespace kv
