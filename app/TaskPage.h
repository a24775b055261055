#pragma once
// The page of a task node: the task runner's frame, opened with the node, the domain of the
// workspace and the session's modify right. The workspace finds it through the page registry.
#include "app/WorkspacePage.h"
#include "runner/TaskMainFrame.h"

namespace kv {

class TTaskPage : public TTaskMainFrame, public TWorkspacePage {
    Q_OBJECT
public:
    TTaskPage(TComponent *owner, TTaskHost *host);

    // Builds the task; its open event follows once the page is on screen. A task that cannot be
    // read or built shows why and leaves the page with what was built.
    void Open(const TTreeTask &node, TDomain *domain, bool modify);
    void RefreshPage() override;
    TTask *PageTask() const override { return Task(); }
    void ReopenTask() override;
    // The update check of the open task (the workspace starts it when the domain's check found its source).
    void CheckUpdate() override { TTaskMainFrame::CheckUpdate(); }
    int RefreshCount() const { return m_refreshCount; }
    // "Дизайнер задачи": the session's pending work settled by the user, the task opened in the task
    // designer, and reopened when it was saved.
    bool DesignOpenTask();

private:
    int m_refreshCount = 0;
};

TControl *MakeTaskPage(const TPageRequest &request);

} // namespace kv
