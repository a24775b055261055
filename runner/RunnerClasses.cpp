#include "runner/RunnerClasses.h"

#include "runner/ReportWirings.h"
#include "runner/TaskMainFrame.h"
#include "services/FileObjects.h"
#include "services/ObjectComponents.h"
#include "services/RunFile.h"
#include "services/SendMail.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/TaskChangeProp.h"
#include "taskmodel/TaskSwitch.h"

namespace kv {

namespace {

// A class that answers its function words through CallFunction.
template <class T> void RegisterCommands(int type)
{
    RegisterObjectCommand(type, [](QObject *object, const QString &function, bool &cancel) {
        auto *t = qobject_cast<T *>(object);
        if (!t)
            return false;
        t->CallFunction(function, cancel);
        return true;
    });
}

// A named object of a lower layer: made by name with its ID and sink, answering its function words.
template <class T> void RegisterNamed(int type)
{
    if (!TaskClassProtocol(type))
        RegisterTaskClassProtocol(type, NamedObjectProtocol<T>());
    RegisterCommands<T>(type);
}

} // namespace

void RegisterRunnerClasses()
{
    RegisterNamed<TTaskArchiver>(obtArchiver);
    RegisterNamed<TTaskEncryptor>(obtEncryptor);
    RegisterNamed<TTaskRunFile>(obtRunFile);
    RegisterCommands<TTaskSaveDialog>(obtSaveDialog);
    RegisterCommands<TTaskOpenDialog>(obtOpenDialog);
    RegisterNamed<TTaskFiles>(obtFiles);
    RegisterNamed<TTaskSendMail>(obtSendMail);
    RegisterNamed<TTaskSwitch>(obtSwitch);
    RegisterNamed<TTaskChangeProp>(obtChangeProp);
    RegisterReportWirings();
}

} // namespace kv
