/*
 * Shows the task tree with the privileges of the chosen node on one side and the running task on
 * the other, inside a modal window. Prepare makes the frame and calls Build, which creates the
 * controls and connects the tree's events. From then on a choice in the tree goes through
 * TreeChange: it settles the unsaved data of the open task, reloads the privileges, frees the old
 * page and, for a task, opens a new one. The domain is kept from task to task and replaced when a
 * task of another domain is opened. The tree, the pages and the domain share one host, which the
 * frame owns and which has to outlive them.
 */
#include "app/DesignerForm.h"

#include "analytics/AnalyticFrame.h"
#include "app/Navigator.h"
#include "app/ProgramHost.h"
#include "app/TaskPage.h"
#include "components/ControlBuilders.h"
#include <QFontMetrics>
#include <QPointer>
#include <QScopedValueRollback>
#include "components/SplitPanels.h"
#include "components/ToolBar.h"
#include "components/TreeViews.h"
#include "designer/PrivilegeDialog.h"
#include "designer/TaskDesigner.h"
#include "foundation/OracleQuery.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Notifier.h"
#include "platform/db/DbSession.h"
#include "platform/db/TOCommit.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Menus.h"
#include "runner/TaskRuntime.h"
#include "runner/UnsavedWork.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"
#include "taskmodel/Domain.h"

namespace kv {

namespace {
// The data pointer of a privilege node carries a plain number and must not be dereferenced or
// freed: the kind on a group node (1 users, 2 roles), the tag id on a name below it.
void *PrivilegeData(int v) { return reinterpret_cast<void *>(quintptr(v)); }
int PrivilegeTag(void *d) { return int(reinterpret_cast<quintptr>(d)); }
} // namespace

TTaskDesignerFrame::TTaskDesignerFrame(TComponent *owner, TDbSession *session, int schemaUserId)
    : TMFrame(owner), m_host(std::make_unique<TProgramHost>(session))
{
    m_host->SetSchemaUserID(schemaUserId);
}

TTaskDesignerFrame::~TTaskDesignerFrame()
{
    // the task page and the navigator use the host: they go first
    if (m_taskFrame)
        Free(m_taskFrame);
    if (TreePanel)
        Free(TreePanel);
    // The domain was made with the host as well. m_host is a member and is destroyed before the
    // base class destructor runs, so anything left for the base to free would find the host gone.
    if (m_domain)
        Free(m_domain);
}

void TTaskDesignerFrame::Build()
{
    TreePanel = SetupControl(new TMNetScapePanel(this), QStringLiteral("TreePanel"), this, alLeft);
    TreePanel->SetWidth(300);
    PrivilegePanel = SetupControl(new TMNetScapePanel(this), QStringLiteral("PrivilegePanel"), TreePanel, alBottom);
    PrivilegePanel->SetHeight(160);
    PrivilegePanel->SetHotSpotVisible(false);
    // both keep the size the user left them at
    for (TMNetScapePanel *panel : {TreePanel, PrivilegePanel}) {
        panel->SetSaveIni(true);
        panel->Load(Width(), Height());
    }
    PrivilegeToolBar = SetupControl(new TMToolBar(this), QStringLiteral("ToolBar"), PrivilegePanel, alTop);
    PrivilegeToolBar->SetImages(GetImageList(16));
    TreeView = SetupControl(new TBaseTreeView(this), QStringLiteral("TreeView"), PrivilegePanel, alClient);
    TreeView->SetReadOnly(true);
    TreeView->SetImages(GetImageList(16));

    AddUserAction = CreateAction(this, QStringLiteral("AddUserAction"), QStringLiteral("Пользователя"), nullptr,
                                 [this](QObject *) { AddPrivileges(1); }, 117, QStringLiteral("Пользователя"));
    AddRoleAction = CreateAction(this, QStringLiteral("AddRoleAction"), QStringLiteral("Роль"), nullptr,
                                 [this](QObject *) { AddPrivileges(2); }, 9, QStringLiteral("Роль"));
    DelAction = CreateAction(
        this, QStringLiteral("DelAction"), QString(),
        [this](QObject *) {
            TTreeNode *n = TreeView->Selected();
            const bool name = n && n->Parent() && PrivilegeTag(n->Data()) != 0;
            DelAction->SetEnabled(name && TreeFrame->CanModify());
            // The hint is also the text of the question in DeletePrivilege: for a role CLERK it
            // reads "Удалить роль 'CLERK' ?". The update has to have run for the current node
            // before the question is built.
            DelAction->SetHint(!name                                ? QStringLiteral("Удалить")
                               : PrivilegeTag(n->Parent()->Data()) == 2 ? QStringLiteral("Удалить роль")
                                                                   : QStringLiteral("Удалить пользователя"));
        },
        [this](QObject *) { DeletePrivilege(); }, 10, QStringLiteral("Удалить"));
    PrivilegeToolBar->AddToolButton(DelAction, nullptr, tbsButton);
    PrivilegeToolBar->AddToolButton(0, tbsSeparator);
    auto *addMenu = new TPopupMenu(this);
    AddMenuItem(addMenu, AddUserAction);
    AddMenuItem(addMenu, AddRoleAction);
    PrivilegeToolBar->AddToolButton(QStringLiteral("Добавить"), 16, addMenu, tbsDropDown);
    TreeView->OnChange = [this](QObject *, TTreeNode *) { DelAction->Update(); };

    // The task tree comes after the privilege tree and the actions because its change handler,
    // TreeChange, uses them all; the handlers in turn are set before Load.
    TreeFrame = SetupControl(new TTaskTreeFrame(this), QStringLiteral("TreeFrame"), TreePanel, alClient);
    TreeFrame->Host = m_host.get();
    TreeFrame->OnTreeChange = [this](QObject *, const TTreeTask &node, TTreeChangeType type) { TreeChange(node, int(type)); };
    TreeFrame->OnDesignTask = [this](const TTreeTask &row, bool isNew) { return DesignTask(row, isNew); };
    TreeFrame->Load(QString(), true);
    // the navigator's pane never narrower than its command column and a name of a task at the third level:
    // a drag of its bar stops there instead of folding the tree away
    const QFontMetrics fm(TreeFrame->font());
    const int column = TreeFrame->LeftToolBar ? TreeFrame->LeftToolBar->Width() : 0;
    const int edges = TreePanel->SizeBarWidth() + 6;
    TreePanel->Constraints()->SetMinWidth(column + edges + 3 * 20 + 24 + fm.horizontalAdvance(QStringLiteral("Заказы клиента")));
    // and at first as wide as its names (with their IDs when those are shown) at their levels, opened or not,
    // up to half the window
    if (TTreeView *tree = TreeFrame->TreeView) {
        // A panel that is wide enough already keeps its width. Otherwise, in a frame 1000 wide the
        // limit is 500: names that need 420 get 420, names that need 700 get 500. In a frame
        // narrower than 600 the limit stays at 300.
        const int wanted = column + edges + TreeNamesWidth(tree);
        if (wanted > TreePanel->Width())
            TreePanel->SetWidth(std::min(wanted, std::max(Width(), 600) / 2));
    }
}

// Answers the tree's request to edit a task and tells it whether the task was saved. The dialog is
// freed on both ways out, after an exception too, instead of staying with its owner until the
// frame goes.
bool TTaskDesignerFrame::DesignTask(const TTreeTask &row, bool isNew)
{
    // made as a form is made, so that its remembered placement is restored and kept
    auto *dialog = Create<TTaskDesignerDialog>(this, m_host.get());
    bool saved = false;
    try {
        saved = dialog->OpenTask(row.ID, isNew);
    } catch (...) {
        Free(dialog);
        throw;
    }
    Free(dialog);
    return saved;
}

// True means the page may go: there was nothing to settle, or the user has decided about the
// changes. False means the user stays in the task. A failed save can come out as an exception,
// which TreeChange treats like a wish to stay.
bool TTaskDesignerFrame::SettleRunningTask()
{
    TTaskRuntime *runtime = m_taskFrame ? m_taskFrame->Runtime() : nullptr;
    const TTaskCollectionObject *root = m_taskFrame && m_taskFrame->Task() ? m_taskFrame->Task()->Objects()->FindRoot() : nullptr;
    if (!runtime || !root)
        return true;
    return SettleUnsavedWork(UnsavedWorkOf(runtime->FormDataSets(root->ID()), {}),
                             QStringLiteral("Данные задачи <%1> были изменены. Выберите:\nДа - сохранить;\nНет - отменить;\n"
                                            "Отмена - остаться в задаче;")
                                 .arg(root->Caption()));
}

// openFlag 1 opens the task and 2 only loads it; with any other value, or on a node that is not a
// task, the old page goes and just the privileges are shown.
void TTaskDesignerFrame::TreeChange(const TTreeTask &node, int openFlag)
{
    // Set while the task's own node is being chosen again. Without this test that selection would
    // come back here and put the same question a second time.
    if (m_stayingOnTask)
        return;
    // the running task goes: what was typed into it is not dropped unasked; staying, its node is chosen again (a
    // save the database refused stays too, with what was typed, once the refusal is said)
    bool stay = false;
    if (m_taskFrame) {
        try {
            stay = !SettleRunningTask();
        } catch (...) {
            HandleException(std::current_exception());
            stay = true;
        }
    }
    if (stay) {
        const auto chooseTaskAgain = [this] {
            // The guard puts the flag back even if the selection throws; a flag left on would make
            // the frame deaf to later choices.
            const QScopedValueRollback<bool> staying(m_stayingOnTask, true);
            TreeFrame->SelectNode(m_taskNodeId);
        };
        chooseTaskAgain();
        // the press that chose the other node may select it once more as it ends: the task's node after it
        QMetaObject::invokeMethod(this, [self = QPointer<TTaskDesignerFrame>(this), chooseTaskAgain] {
            // The call runs later from the event queue. The frame may be destroyed by then, which
            // empties the QPointer, or the page may be closed, and then there is no node to return
            // to.
            if (self && self->m_taskFrame)
                chooseTaskAgain();
        }, Qt::QueuedConnection);
        return;
    }
    // Both are set before LoadPrivileges, which reads them for its query.
    m_nodeId = node.ID;
    m_nodeTagId = node.TagID;
    LoadPrivileges();
    if (TreeView->GetFirstNode())
        TreeView->SetSelected(TreeView->GetFirstNode());
    const bool modify = TreeFrame->CanModify();
    for (TAction *a : {AddUserAction, AddRoleAction})
        a->SetEnabled(modify && !m_nodeId.isEmpty());
    DelAction->Update();
    // When this returns true the old page stays for now, and the callback starts TreeChange from
    // the top with its own copies of node and openFlag. The steps above must therefore bear being
    // run twice for one choice.
    if (m_taskFrame && WaitForAnalyticRuns(m_taskFrame, this, [this, node, openFlag] { TreeChange(node, openFlag); }))
        return;
    if (m_taskFrame)
        Free(m_taskFrame);
    // The return below may leave the frame without a page, and the destructor, SettleRunningTask
    // and the queued call all test this pointer.
    m_taskFrame = nullptr;
    if (node.FType != 3 || (openFlag != 1 && openFlag != 2))
        return;
    const TTreeTask domainRow = TreeFrame->GetDomain(node.ID);
    // The previous page was opened with the old domain, so the domain can be exchanged only here,
    // after that page was freed. Tasks of the same domain share the loaded one.
    if (!m_domain || m_domainId != domainRow.ID) {
        if (m_domain)
            Free(m_domain);
        m_domain = new TDomain(this, m_host.get());
        m_domain->LoadFromTreeTask(domainRow);
        m_domainId = domainRow.ID;
    }
    m_taskFrame = new TTaskPage(this, m_host.get());
    // Kept apart from m_nodeId: this is the node to go back to when the user stays in the task.
    m_taskNodeId = node.ID;
    // The tags of domain and task form the name: domain 10001 and task 57 give TaskFrame_10001_57.
    m_taskFrame->SetName(QStringLiteral("TaskFrame_%1_%2").arg(domainRow.TagID).arg(node.TagID));
    // a page that asks for another task (its work kept as a new one) has it chosen in the list
    m_taskFrame->OnPageChange = [this](QObject *, int kind, const QString &key) {
        if (kind == 0)
            TreeFrame->SelectNode(key);
    };
    SetupControl(m_taskFrame, m_taskFrame->Name(), this, alClient);
    if (openFlag == 1)
        m_taskFrame->Open(node, m_domain, modify);
    else {
        // LoadTask is not told about the right to modify, so it is set on the page beforehand;
        // Open takes it as an argument.
        m_taskFrame->SetModify(modify);
        m_taskFrame->LoadTask(node, m_domain);
    }
}

// Rebuilds the whole list, so node pointers taken before the call are no longer valid after it.
// Both groups are made first to receive the rows, and the empty ones are removed at the end.
void TTaskDesignerFrame::LoadPrivileges()
{
    TreeView->ClearNodes();
    TTreeNode *users = TreeView->AddChild(nullptr, QStringLiteral("Пользователи"), PrivilegeData(1));
    users->SetImageIndex(117);
    users->SetSelectedIndex(117);
    TTreeNode *roles = TreeView->AddChild(nullptr, QStringLiteral("Роли"), PrivilegeData(2));
    roles->SetImageIndex(9);
    roles->SetSelectedIndex(9);
    // Without a chosen node or a session no names are read, and the tree ends up empty.
    if (!m_nodeId.isEmpty() && m_host->Session()) {
        TOQuery q(QStringLiteral("select ptype, name, tag_id\nfrom kv.privilege\nwhere tag_id = :TAG_ID and domain_tag_id = "
                                 ":DOMAIN_TAG_ID\norder by name"),
                  m_host->Session());
        q.DeclareAndSet(QStringLiteral("TAG_ID"), otInteger, m_nodeTagId);
        q.DeclareAndSet(QStringLiteral("DOMAIN_TAG_ID"), otInteger, TreeFrame->GetDomain(m_nodeId).TagID);
        TDbQuery *r = q.GetQuery();
        for (r->Execute(); !r->Eof(); r->Next()) {
            // Type 2 goes under the roles, any other value under the users.
            TTreeNode *n = TreeView->AddChild(r->FieldAsInteger(0) == 2 ? roles : users, r->FieldAsString(1),
                                              PrivilegeData(int(r->FieldAsInteger(2))));
            n->SetImageIndex(54);
            n->SetSelectedIndex(54);
        }
    }
    // A group can be deleted only once the rows are in. With both gone the tree has no first node,
    // hence the tests of GetFirstNode before a selection.
    if (!roles->HasChildren())
        roles->Delete();
    if (!users->HasChildren())
        users->Delete();
    TreeView->FullExpand();
}

// Group, text and tag must all match, since a user and a role may bear the same name. When nothing
// matches, the first node is chosen, if there is one.
void TTaskDesignerFrame::SelectPrivilege(const QString &name, int kind, int tagId)
{
    for (TTreeNode *n = TreeView->GetFirstNode(); n; n = n->GetNext())
        if (n->Parent() && PrivilegeTag(n->Parent()->Data()) == kind && n->Text() == name && PrivilegeTag(n->Data()) == tagId) {
            TreeView->SetSelected(n);
            return;
        }
    if (TreeView->GetFirstNode())
        TreeView->SetSelected(TreeView->GetFirstNode());
}

// kind is 1 for users and 2 for roles, the numbers the group nodes carry. True when the dialog was
// confirmed, and only then is the list read again.
bool TTaskDesignerFrame::AddPrivileges(int kind)
{
    if (m_nodeId.isEmpty() || !TreeFrame->CanModify())
        return false;
    TPrivilegeListDialog dlg(this);
    const bool done = dlg.Execute(m_host->Session(), kind == 2 ? QStringLiteral("Список ролей") : QStringLiteral("Список пользователей"),
                                  kind, TreeFrame->GetDomain(m_nodeId).TagID, m_nodeTagId);
    if (done)
        LoadPrivileges();
    return done;
}

void TTaskDesignerFrame::DeletePrivilege()
{
    TTreeNode *n = TreeView->Selected();
    // The same conditions as in the update of DelAction: a group node, an empty selection or a
    // missing right to modify ends it here.
    if (!n || !n->Parent() || PrivilegeTag(n->Data()) == 0 || !TreeFrame->CanModify())
        return;
    const QString name = n->Text();
    const int kind = PrivilegeTag(n->Parent()->Data());
    const int tag = PrivilegeTag(n->Data());
    if (HostMessageBox(m_host.get(), QStringLiteral("%1 '%2' ?").arg(DelAction->Hint(), name), QString(), TBoxIcon::Question,
                       TBoxButtons::YesNo, mrYes) != mrYes)
        return;
    RevokePrivilege(m_host->Session(), name, kind, tag, TreeFrame->GetDomain(m_nodeId).TagID);
    // the neighbour under a group keeps the place of the revoked name
    TTreeNode *next = n->GetPrevSibling() ? n->GetPrevSibling() : n->GetNextSibling() ? n->GetNextSibling() : n;
    // Copied before LoadPrivileges deletes the nodes. Of A, B and C, revoking B moves the
    // selection to A and revoking A moves it to B. A name alone in its group stands for itself, is
    // not found after the reload, and the first node is taken.
    const QString nextName = next->Text();
    const int nextKind = PrivilegeTag(next->Parent()->Data());
    const int nextTag = PrivilegeTag(next->Data());
    LoadPrivileges();
    SelectPrivilege(nextName, nextKind, nextTag);
}

TDesignerForm::TDesignerForm(TComponent *owner) : TMForm(owner)
{
    SetName(QStringLiteral("DesignerForm"));
    SetTag(1111);
    SetCaption(QStringLiteral("Дизайнер задач"));
    SetClientWidth(1000);
    SetClientHeight(650);
}

// A failure in Build does not leave this method if it is a standard exception: EAbort passes
// silently, others are shown. Its handler stands first so that the general one does not report it.
// DesignerFrame stays set either way.
void TDesignerForm::Prepare(TDbSession *session, int schemaUserId)
{
    DesignerFrame = new TTaskDesignerFrame(this, session, schemaUserId);
    SetupControl(DesignerFrame, QStringLiteral("DesignerFrame"), this, alClient);
    try {
        DesignerFrame->Build();
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        NotifyError(QString::fromUtf8(e.what()));
    }
}

// The open task is settled before the base class is asked, and staying in it keeps the window
// open. Before Prepare there is no frame, and the base class decides alone.
bool TDesignerForm::CloseQuery()
{
    return (!DesignerFrame || DesignerFrame->SettleRunningTask()) && TMForm::CloseQuery();
}

void TDesignerForm::Execute(TDbSession *session, int schemaUserId)
{
    Prepare(session, schemaUserId);
    ShowModal();
}

} // namespace kv
