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

// The picture of each type in the shared 16-pixel image list, as the palette shows it; -1 for the types
// the palette does not offer (root, container, frame, image list).
const int kImageIndexes[ObjectTypeCount] = {
    -1,                                    // obtNone
    -1,  162, 232, -1,  19,  -1,  228, 185, // root .. panel
    48,  164, 164, 221, 180, 90,  85,  109, // size panel .. separator
    108, 89,  103, 105, 106, 87,  88,  84,  // session .. data tree
    83,  251, 234, 116, 215, 224, 219, 220, // status bar .. number
    218, 217, 288, 235, 236, 238, 237, 239, // check box .. edit filter
    287, 104, 191, 163, 222, 250, 107, 13,  // tree filter .. preview
    175, 194, -1,  276, 277, 279, 278, 270, // edit .. send mail
    280, 159, 128, 130,                     // Excel .. files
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

int ObjectTypeImageIndex(int type) { return type < 0 || type >= ObjectTypeCount ? -1 : kImageIndexes[type]; }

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
