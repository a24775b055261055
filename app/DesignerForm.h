#pragma once
// "Дизайнер задач": the designers' window. On the left the navigator over the whole task tree in
// design mode and, below it, the rights granted on the selected node; on the right the selected
// task, built and running. Only users with the modify right get it.
#include "components/BaseForms.h"
#include "foundation/TaskTree.h"
#include "platform/ui/Forms.h"

#include <memory>

namespace kv {

class TAction;
class TDomain;
class TMNetScapePanel;
class TMToolBar;
class TProgramHost;
class TTaskPage;
class TTaskTreeFrame;
class TTreeView;
class TDbSession;

class TTaskDesignerFrame : public TMFrame {
    Q_OBJECT
public:
    // The frame works on the session given (the active tab's).
    TTaskDesignerFrame(TComponent *owner, TDbSession *session, int schemaUserId);
    ~TTaskDesignerFrame() override;

    void Build();
    void TreeChange(const TTreeTask &node, int openFlag);
    // Opens the task of the row in the task designer on this frame's session; true when it was saved.
    bool DesignTask(const TTreeTask &row, bool isNew);
    // Rebuilds the tree of the users and roles granted on the selected node.
    void LoadPrivileges();
    // Selects the granted name of that kind and tag id; the first node when there is none.
    void SelectPrivilege(const QString &name, int kind, int tagId);
    // Grants users (kind 1) or roles (kind 2) of this database through the list dialog.
    bool AddPrivileges(int kind);
    // Revokes the selected grant after asking.
    void DeletePrivilege();
    // What was typed into the running task and not saved, and the work its sessions hold: saved or dropped
    // as the user chooses, as a task page asks; false: he stays with the task.
    bool SettleRunningTask();

    TMNetScapePanel *TreePanel = nullptr;
    TMNetScapePanel *PrivilegePanel = nullptr;
    TTaskTreeFrame *TreeFrame = nullptr;
    TMToolBar *PrivilegeToolBar = nullptr;
    TTreeView *TreeView = nullptr;
    TAction *AddUserAction = nullptr, *AddRoleAction = nullptr, *DelAction = nullptr;
    TTaskPage *TaskFrame() const { return m_taskFrame; }
    TDomain *Domain() const { return m_domain; }
    TProgramHost *Host() const { return m_host.get(); }

private:
    std::unique_ptr<TProgramHost> m_host;
    QString m_nodeId;
    int m_nodeTagId = 0;
    TTaskPage *m_taskFrame = nullptr;
    QString m_taskNodeId; // the node the running task was chosen with
    bool m_stayingOnTask = false;
    TDomain *m_domain = nullptr;
    QString m_domainId;
};

class TDesignerForm : public TMForm {
    Q_OBJECT
public:
    explicit TDesignerForm(TComponent *owner = nullptr);
    // Builds the frame on the session and shows the window modally.
    void Execute(TDbSession *session, int schemaUserId);
    // Builds the frame without the modal loop (what Execute shows).
    void Prepare(TDbSession *session, int schemaUserId);
    TTaskDesignerFrame *DesignerFrame = nullptr;

protected:
    bool CloseQuery() override;
};

} // namespace kv
