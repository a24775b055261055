/*
 * Keeps one optional set of callbacks for the whole program. While it is installed, the default
 * session provider asks it too; without it, or without the callback asked for, the readers answer
 * null, 0 or false.
 */
#include "foundation/DModuleLink.h"

#include <optional>

namespace kv {
namespace {

std::optional<TDModuleLink> &Link()
{
    static std::optional<TDModuleLink> link;
    return link;
}

} // namespace

void InstallDModuleLink(TDModuleLink link)
{
    Link() = std::move(link);
    // The lambda looks the link up at each call instead of holding a session.
    SetDefaultSessionProvider([] { return DModuleSession(); });
}

void RemoveDModuleLink()
{
    Link().reset();
    SetDefaultSessionProvider({});
}

bool DModuleExists() { return Link().has_value(); }

TDbSession *DModuleSession()
{
    return Link() && Link()->GetSession ? Link()->GetSession() : nullptr;
}

int DModuleSchemaUserID()
{
    return Link() && Link()->GetSchemaUserID ? Link()->GetSchemaUserID() : 0;
}

bool DModuleDesignMode()
{
    return Link() && Link()->DesignMode ? Link()->DesignMode() : false;
}

} // namespace kv
