#pragma once
// What every page of the session workspace is: the request a page is made from and the workspace events a
// page may answer. The pages include this; the registry that makes them (PageFactory.h) names every page.
#include "foundation/TaskTree.h"

#include <QObject>
#include <QString>
#include <functional>

namespace kv {

class TComponent;
class TDomain;
class TTask;
class TWorkspaceSite;

// What a page maker gets: the workspace (owner and parent of the page, and what the page asks of it), the
// node, the domain of the node (null when none is active), the navigator's rows and the modify right.
struct TPageRequest {
    TComponent *Owner = nullptr;
    TWorkspaceSite *Site = nullptr;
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

} // namespace kv
