#pragma once
// The one registry of page makers of the session workspace, by node type (1 domain, 2 folder,
// 3 task). The workspace asks it for every page it opens, so that the task runner replaces the
// task page by registering its own maker, without a change to the workspace.
#include "foundation/TaskTree.h"

#include <QObject>
#include <QString>
#include <functional>

namespace kv {

class TControl;
class TComponent;
class TDomain;
class TTask;
class TTaskSessionFrame;

// What a page maker gets: the workspace (owner and parent of the page), the node, the domain of
// the node (null when none is active), the navigator's rows and the modify right.
struct TPageRequest {
    TTaskSessionFrame *Workspace = nullptr;
    TTreeTask Node;
    TDomain *Domain = nullptr;
    const TTreeTaskMap *Rows = nullptr;
    bool IsModify = false;
    QString Name; // component name of the page
};

// A page is a control; pages that want the workspace's events implement TWorkspacePage.
class TWorkspacePage {
public:
    virtual ~TWorkspacePage() = default;
    // Shown again from the cache.
    virtual void RefreshPage() {}
    // Task pages: the open task document (null when none), the check of its update source (the
    // task runner's page makes it), and opening the task again after its update was installed.
    virtual TTask *PageTask() const { return nullptr; }
    virtual void CheckUpdate() {}
    virtual void ReopenTask() {}
    // Node handler: (page, kind, id text).
    std::function<void(QObject *sender, int kind, const QString &key)> OnPageChange;
    // Version closure of a task page: called with the task when its version check ended.
    std::function<void(QObject *sender)> OnVersion;
};

using TPageMaker = std::function<TControl *(const TPageRequest &request)>;

// Registers the maker of a node type (replacing the previous one) and returns the previous maker.
TPageMaker RegisterPageMaker(int nodeType, TPageMaker maker);
// The page for the request by its node type, or null when no maker is registered or it made none.
TControl *CreateWorkspacePage(const TPageRequest &request);

} // namespace kv
