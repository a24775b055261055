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
template <class T> TObjectClassHooks DialogProtocol()
{
    TObjectClassHooks p;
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

template <class T> TObjectClassHooks ListedProtocol(const char *properties)
{
    TObjectClassHooks p = NamedObjectHooks<T>();
    p.Properties = QString::fromLatin1(properties);
    return p;
}

} // namespace

void RegisterServiceClasses()
{
    RegisterClass<TTaskArchiver>();
    RegisterClass<TTaskEncryptor>();
    RegisterClass<TTaskRunFile>();
    RegisterObjectClass(obtArchiver, NamedObjectHooks<TTaskArchiver>());
    RegisterObjectClass(obtEncryptor, NamedObjectHooks<TTaskEncryptor>());
    RegisterObjectClass(obtRunFile, NamedObjectHooks<TTaskRunFile>());
    RegisterClass<TTaskSaveDialog>();
    RegisterClass<TTaskOpenDialog>();
    RegisterClass<TTaskFiles>();
    RegisterClass<TTaskSendMail>();
    RegisterObjectClass(obtSaveDialog, DialogProtocol<TTaskSaveDialog>());
    RegisterObjectClass(obtOpenDialog, DialogProtocol<TTaskOpenDialog>());
    RegisterObjectClass(obtFiles,
                              ListedProtocol<TTaskFiles>("Events;Type;MaskFile;ObjectData;ObjectName;DirectoryType;Directory"));
    RegisterObjectClass(obtSendMail,
                              ListedProtocol<TTaskSendMail>("Events;SubjectSQL;NoteTextSQL;OriginatorSQL;RecipsSQL;"
                                                            "RecipsCopySQL;RecipsHideSQL;ShowDialog;ObjectData;ObjectName"));
}

} // namespace kv
