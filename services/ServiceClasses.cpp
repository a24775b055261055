/*
 * Makes the service classes known in two steps: RegisterClass enters the type itself, and
 * RegisterObjectClass ties an object type constant to hooks that let general code set the OID and
 * event sink of an object it knows just as a QObject. The hooks also carry a list of property
 * names. The two file dialogs get their hooks from the template here, the others from
 * NamedObjectHooks.
 */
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
    // An object of another class makes the cast give null and is passed over. The lambdas capture
    // nothing, so one set of hooks serves every object of the class.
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

} // namespace

void RegisterServiceClasses()
{
    RegisterClass<TTaskArchiver>();
    RegisterClass<TTaskEncryptor>();
    RegisterClass<TTaskRunFile>();
    RegisterObjectClass(obtArchiver, NamedObjectHooks<TTaskArchiver>("Events;OperationType;PackType;ObjectData;ObjectName"));
    RegisterObjectClass(obtEncryptor, NamedObjectHooks<TTaskEncryptor>("Events;Key;ObjectData;ObjectName"));
    // These names repeat the Q_PROPERTY names of TTaskRunFile as plain text, so renaming a
    // property there means changing it here too; the compiler does not notice a mismatch.
    RegisterObjectClass(obtRunFile, NamedObjectHooks<TTaskRunFile>("Events;Operation;FileName;Parameters;DirectoryType;"
                                                                    "Directory;ShowCmd;RunThread"));
    RegisterClass<TTaskSaveDialog>();
    RegisterClass<TTaskOpenDialog>();
    RegisterClass<TTaskFiles>();
    RegisterClass<TTaskSendMail>();
    // Both dialogs share one property list, so a name added in DialogProtocol applies to open and
    // save alike.
    RegisterObjectClass(obtSaveDialog, DialogProtocol<TTaskSaveDialog>());
    RegisterObjectClass(obtOpenDialog, DialogProtocol<TTaskOpenDialog>());
    RegisterObjectClass(obtFiles,
                              NamedObjectHooks<TTaskFiles>("Events;Type;MaskFile;ObjectData;ObjectName;DirectoryType;Directory"));
    RegisterObjectClass(obtSendMail,
                              NamedObjectHooks<TTaskSendMail>("Events;SubjectSQL;NoteTextSQL;OriginatorSQL;RecipsSQL;"
                                                            "RecipsCopySQL;RecipsHideSQL;ShowDialog;ObjectData;ObjectName"));
}

} // namespace kv
