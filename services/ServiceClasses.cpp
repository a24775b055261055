#include "services/ServiceClasses.h"

#include "platform/core/ClassRegistry.h"
#include "services/ObjectComponents.h"
#include "services/RunFile.h"

namespace kv {

void RegisterServiceClasses()
{
    RegisterClass<TTaskArchiver>();
    RegisterClass<TTaskEncryptor>();
    RegisterClass<TTaskRunFile>();
}

} // namespace kv
