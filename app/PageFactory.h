#pragma once
// The one registry of page makers of the session workspace, by node type (1 domain, 2 folder,
// 3 task). The workspace asks it for every page it opens, so that the task runner replaces the
// task page by registering its own maker, without a change to the workspace. The pages include
// their base (WorkspacePage.h), never the registry.
#include "app/WorkspacePage.h"

#include <functional>

namespace kv {

class TControl;

using TPageMaker = std::function<TControl *(const TPageRequest &request)>;

// Registers the maker of a node type (replacing the previous one) and returns the previous maker.
TPageMaker RegisterPageMaker(int nodeType, TPageMaker maker);
// The page for the request by its node type, or null when no maker is registered or it made none.
TControl *CreateWorkspacePage(const TPageRequest &request);

} // namespace kv
