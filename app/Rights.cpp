/*
 * Answers questions about rights and package functions for callers that hold no host: a temporary
 * TProgramHost is filled from the data module, or with a null session and user id 0 when there is
 * none.
 */
#include "app/Rights.h"

#include "app/DataModules.h"
#include "app/ProgramHost.h"
#include "foundation/PkgUtl.h"
#include "platform/db/DbPackage.h"
#include "platform/db/DbSession.h"

namespace kv {

bool UserCanModify(bool force)
{
    TProgramHost host(OracleDModule ? OracleDModule->GetSession() : nullptr);
    host.SetSchemaUserID(OracleDModule ? OracleDModule->GetSchemaUserID() : 0);
    return CanModifyUsers(host, force);
}

bool UserCanModify(const THost &host, bool force) { return CanModifyUsers(host, force); }

long long CallPkgUtlInteger(TDbSession *session, const QString &function)
{
    TPkgUtl pkg(session);
    return pkg.Package->CallIntegerFunction(function);
}

} // namespace kv
