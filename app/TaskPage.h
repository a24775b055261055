#pragma once
// The page of a task node until the task runner exists: the task's name, its objects as a tree
// read from the current task text, and a line saying that running tasks is not built yet. The
// runner replaces it through the page registry.
#include "app/PageFactory.h"
#include "components/BaseForms.h"

namespace kv {

class TLabel;
class TTreeView;
class TDbSession;
class TTask;

class TTaskPreviewFrame : public TMFrame, public TWorkspacePage {
    Q_OBJECT
public:
    explicit TTaskPreviewFrame(TComponent *owner = nullptr);

    // Reads the node's current text (from kv.script for a database row, from the node otherwise).
    void OpenTask(const TTreeTask &node, TDbSession *session);
    void RefreshPage() override { ++m_refreshCount; }
    TTask *PageTask() const override { return m_task; }
    void ReopenTask() override;
    int RefreshCount() const { return m_refreshCount; }
    const TTreeTask &Node() const { return m_node; }

    TLabel *NameLabel = nullptr;
    TLabel *StateLabel = nullptr;
    TTreeView *ObjectTree = nullptr;

    static QString NotBuiltText();

private:
    TTreeTask m_node;
    TDbSession *m_session = nullptr;
    TTask *m_task = nullptr; // owned as a component
    int m_refreshCount = 0;
};

TControl *MakeTaskPage(const TPageRequest &request);

} // namespace kv
