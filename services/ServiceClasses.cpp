#include "services/ServiceClasses.h"

#include "platform/core/ClassRegistry.h"
#include "services/ObjectComponents.h"
#include "services/RunFile.h"
#include "taskmodel/ObjectFactory.h"

namespace kv {

void RegisterServiceClasses()
{
    RegisterClass<TTaskArchiver>();
    RegisterClass<TTaskEncryptor>();
    RegisterClass<TTaskRunFile>();
    RegisterTaskClassProtocol(obtArchiver, NamedObjectProtocol<TTaskArchiver>());
    RegisterTaskClassProtocol(obtEncryptor, NamedObjectProtocol<TTaskEncryptor>());
    RegisterTaskClassProtocol(obtRunFile, NamedObjectProtocol<TTaskRunFile>());
}

} // namespace kv
