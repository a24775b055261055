#pragma once
// What the foundation asks of the program's Oracle data module: its current session, the kv schema
// owner of that session and the design-mode flag. The data module installs the link when it is
// created and removes it when it is destroyed; without it (batch mode, tests that install none)
// there is no data module and no current session.
#include "platform/db/DbSession.h"

#include <functional>

namespace kv {

struct TDModuleLink {
    std::function<TDbSession *()> GetSession; // the current session, or null
    std::function<int()> GetSchemaUserID;     // 0: no kv schema in the current session's database
    std::function<bool()> DesignMode;         // the "IS_DESIGN" switch of the program start
};

// Installs the link; it also becomes the default session provider of the data-access layer, so
// that transaction guards and statements made without a session use the same current session.
void InstallDModuleLink(TDModuleLink link);
void RemoveDModuleLink();

bool DModuleExists();
TDbSession *DModuleSession();  // null without a data module or a current session
int DModuleSchemaUserID();     // 0 without a data module
bool DModuleDesignMode();      // false without a data module

} // namespace kv
