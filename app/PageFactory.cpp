/*
 * Keeps a table from node type to page maker, through which workspace pages are created and single
 * makers can be replaced at run time.
 */
#include "app/PageFactory.h"

#include "app/DomainPage.h"
#include "app/FolderPage.h"
#include "app/TaskPage.h"

#include <map>

namespace kv {

namespace {
std::map<int, TPageMaker> &Makers()
{
    // the built-in pages; a later registration replaces one
    static std::map<int, TPageMaker> makers = {
        {1, [](const TPageRequest &r) -> TControl * { return MakeDomainPage(r); }},
        {2, [](const TPageRequest &r) -> TControl * { return MakeFolderPage(r); }},
        {3, [](const TPageRequest &r) -> TControl * { return MakeTaskPage(r); }},
    };
    return makers;
}
} // namespace

TPageMaker RegisterPageMaker(int nodeType, TPageMaker maker)
{
    // A type not yet registered gets an empty entry here, so the caller receives an empty maker.
    TPageMaker old = Makers()[nodeType];
    Makers()[nodeType] = std::move(maker);
    return old;
}

TControl *CreateWorkspacePage(const TPageRequest &request)
{
    // An empty maker counts as none and gives null.
    auto it = Makers().find(request.Node.FType);
    return it == Makers().end() || !it->second ? nullptr : it->second(request);
}

} // namespace kv
