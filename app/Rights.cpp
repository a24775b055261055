#include "app/Rights.h"

#include "foundation/PkgUtl.h"
#include "platform/db/DbPackage.h"
#include "platform/db/DbSession.h"

namespace kv {

bool UserCanModify(bool force) { return CanModifyUsers(force); }

long long CallPkgUtlInteger(TDbSession *session, const QString &function)
{
    TPkgUtl pkg(session);
    return pkg.Package->CallIntegerFunction(function);
}

} // namespace kv
