#include "taskmodel/ObjectTypes.h"

#include <QMetaEnum>

namespace kv {

namespace {

QMetaEnum objectTypeEnum() { return QMetaEnum::fromType<TObjectType>(); }
QMetaEnum eventTypeEnum() { return QMetaEnum::fromType<TEventType>(); }

int valueByName(const QMetaEnum &e, const QString &name)
{
    for (int i = 0; i < e.keyCount(); ++i)
        if (name.compare(QLatin1String(e.key(i)), Qt::CaseInsensitive) == 0)
            return e.value(i);
    return -1;
}

const char *const kClassNames[ObjectTypeCount] = {
    "",                     // obtNone
    "TTaskRoot",            "TTaskForm",            "TTaskModule",          "TTaskContainer",
    "TTaskGroup",           "TTaskFrame",           "TNestingControl",      "TTaskPanel",
    "TTaskSizePanel",       "TTaskLabel",           "TTaskLabel3D",         "TTaskGroupBox",
    "TTaskBevel",           "TTaskAction",          "TTaskToolBar",         "TTaskToolSeparator",
    "TTaskSession",         "TTaskDataSet",         "TTaskSQLScript",       "TTaskPageControl",
    "TTaskTabSheet",        "TTaskDBGrid",          "TTaskDBInspector",     "TTaskDBTreeView",
    "TTaskStatusBar",       "TTaskMessages",        "TTaskTimer",           "TTaskDBImage",
    "TTaskDBEdit",          "TTaskDBMemo",          "TTaskDBDateTime",      "TTaskDBNumber",
    "TTaskDBCheckBox",      "TTaskDBLookup",        "TTaskDBWebBrowser",    "TTaskFilterComboBox",
    "TTaskFilterDateTime",  "TTaskFilterMonthYear", "TTaskFilterCheckBox",  "TTaskFilterEdit",
    "TTaskFilterTreeView",  "TTaskAnalytic",        "TTaskMemory",          "TTaskButton",
    "TTaskSpeedButton",     "TTaskSwitch",          "TTaskReport",          "TTaskPreviewReport",
    "TTaskEdit",            "TTaskChangeProp",
    "",                     // obtImageList: icon lists live in the task options
    "TTaskArchiver",        "TTaskEncryptor",       "TTaskSaveDialog",      "TTaskOpenDialog",
    "TTaskSendMail",        "TTaskExcel",           "TTaskPopupMenu",       "TTaskRunFile",
    "TTaskFiles",
};

} // namespace

QString ObjectTypeName(int type)
{
    const char *key = objectTypeEnum().valueToKey(type);
    return key ? QString::fromLatin1(key) : QString();
}

int ObjectTypeByName(const QString &name) { return valueByName(objectTypeEnum(), name); }

QString ObjectTypeClassName(int type)
{
    if (type < 0 || type >= ObjectTypeCount)
        return QString();
    return QString::fromLatin1(kClassNames[type]);
}

const TRegisteredClass *ObjectTypeClass(int type)
{
    const QString name = ObjectTypeClassName(type);
    return name.isEmpty() ? nullptr : FindClass(name);
}

QObject *CreateTaskObject(int type, TComponent *owner)
{
    const QString name = ObjectTypeClassName(type);
    if (name.isEmpty())
        throw EClassNotFound(QStringLiteral("Object type %1 has no class").arg(type));
    return CreateObject(name, owner);
}

QStringList ObjectFunctions(int type)
{
    switch (type) {
    case obtRoot:
        return {"Commit", "Rollback"};
    case obtForm:
        return {"Create", "CloseOK", "CloseCancel"};
    case obtModule:
        return {"Create", "Destroy"};
    case obtAction: case obtSQLScript: case obtMessages: case obtAnalytic: case obtSwitch: case obtChangeProp:
    case obtArchiver: case obtEncryptor: case obtSaveDialog: case obtOpenDialog: case obtSendMail: case obtExcel:
    case obtRunFile: case obtFiles:
        return {"Execute"};
    case obtSession:
        return {"LogOn", "LogOff", "Commit", "Rollback"};
    case obtDataSet:
        return {"Open",  "Close", "ReOpen", "Insert", "Append",        "Edit",   "Post",
                "Delete", "Cancel", "Refresh", "First", "Prior",       "Next",   "Last",
                "Loop",  "RefreshRecord", "Legend", "Export", "FieldsService"};
    case obtTabPage:
        return {"Active"};
    case obtTimer:
        return {"Active", "Deactive"};
    case obtFilterComboBox: case obtFilterTreeView:
        return {"Refresh"};
    case obtMemory:
        return {"Clear"};
    case obtReport:
        return {"Show", "Hide"};
    case obtPreviewReport:
        return {"Show", "Print"};
    default:
        return {};
    }
}

QString EventTypeName(int type)
{
    const char *key = eventTypeEnum().valueToKey(type);
    return key ? QString::fromLatin1(key) : QString();
}

int EventTypeByName(const QString &name) { return valueByName(eventTypeEnum(), name); }

} // namespace kv
