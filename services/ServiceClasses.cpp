#include "services/ServiceClasses.h"

#include "platform/core/ClassRegistry.h"
#include "services/FileObjects.h"
#include "services/ObjectComponents.h"
#include "services/RunFile.h"
#include "services/SendMail.h"
#include "taskmodel/ObjectFactory.h"

namespace kv {

namespace {

// The file dialogs name their ID method UpdateOID.
template <class T> TTaskClassProtocol DialogProtocol()
{
    TTaskClassProtocol p;
    p.SetOID = [](QObject *o, int oid) {
        if (auto *t = qobject_cast<T *>(o))
            t->UpdateOID(oid);
    };
    p.SetSink = [](QObject *o, const TTaskEventSink &sink) {
        if (auto *t = qobject_cast<T *>(o))
            t->SetSink(sink);
    };
    p.Properties = QStringLiteral("Events;Title;Options;Filter;DefaultExt;ObjectData;ObjectName;Directory;DirectoryType");
    return p;
}

template <class T> TTaskClassProtocol ListedProtocol(const char *properties)
{
    TTaskClassProtocol p = NamedObjectProtocol<T>();
    p.Properties = QString::fromLatin1(properties);
    return p;
}

} // namespace

void RegisterServiceClasses()
{
    RegisterClass<TTaskArchiver>();
    RegisterClass<TTaskEncryptor>();
    RegisterClass<TTaskRunFile>();
    RegisterTaskClassProtocol(obtArchiver, NamedObjectProtocol<TTaskArchiver>());
    RegisterTaskClassProtocol(obtEncryptor, NamedObjectProtocol<TTaskEncryptor>());
    RegisterTaskClassProtocol(obtRunFile, NamedObjectProtocol<TTaskRunFile>());
    RegisterClass<TTaskSaveDialog>();
    RegisterClass<TTaskOpenDialog>();
    RegisterClass<TTaskFiles>();
    RegisterClass<TTaskSendMail>();
    RegisterTaskClassProtocol(obtSaveDialog, DialogProtocol<TTaskSaveDialog>());
    RegisterTaskClassProtocol(obtOpenDialog, DialogProtocol<TTaskOpenDialog>());
    RegisterTaskClassProtocol(obtFiles,
                              ListedProtocol<TTaskFiles>("Events;Type;MaskFile;ObjectData;ObjectName;DirectoryType;Directory"));
    RegisterTaskClassProtocol(obtSendMail,
                              ListedProtocol<TTaskSendMail>("Events;SubjectSQL;NoteTextSQL;OriginatorSQL;RecipsSQL;"
                                                            "RecipsCopySQL;RecipsHideSQL;ShowDialog;ObjectData;ObjectName"));
}

} // namespace kv
