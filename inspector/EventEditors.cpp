#include "inspector/PropertyEditor.h"
#include "inspector/EventEditors.h"

#include "platform/core/Collection.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskEvents.h"
#include "taskmodel/TaskObjects.h"

namespace kv {

bool ClassIsOrDerives(const QObject *object, const char *className)
{
    for (const QMetaObject *m = object ? object->metaObject() : nullptr; m; m = m->superClass()) {
        QByteArray name(m->className());
        if (const qsizetype colon = name.lastIndexOf("::"); colon >= 0)
            name = name.mid(colon + 2);
        if (name == className)
            return true;
    }
    return false;
}

QStringList FiredEventNames(const QObject *owner)
{
    struct TRow {
        QList<const char *> classes;
        QList<const char *> kinds;
    };
    static const QList<TRow> table = {
        {{"TTaskField"}, {"etChange"}},
        {{"TTaskRoot"},
         {"etCreate", "etDestroy", "etBeforeLoad", "etAfterLoad", "etOpen", "etRefresh", "etShow", "etHide",
          "etAfterCommit", "etAfterRollback"}},
        {{"TTaskForm"},
         {"etCreate", "etBeforeLoad", "etAfterLoad", "etShow", "etBeforeClose", "etCloseOK", "etCloseCancel",
          "etDestroyOK", "etDestroyCancel", "etBeforeDestroy", "etAfterDestroy"}},
        {{"TTaskModule"}, {"etCreate", "etAfterLoad", "etBeforeDestroy", "etAfterDestroy"}},
        {{"TTaskSession"}, {"etBeforeLogon", "etAfterLogon", "etAfterCommit", "etAfterRollback"}},
        {{"TTaskTabSheet"}, {"etBeforeActive", "etActive", "etDeactive"}},
        {{"TTaskDBGrid"}, {"etDblClick", "etEnter", "etExit"}},
        {{"TTaskDataSet"},
         {"etBeforeInsert", "etAfterInsert", "etBeforeEdit", "etBeforePost", "etAfterPost", "etBeforeDelete",
          "etAfterDelete", "etBeforeOpen", "etAfterOpen", "etBeforeClose", "etAfterClose", "etBeforeScroll",
          "etAfterScroll", "etBeforeCancel", "etAfterCancel", "etBeforeLoop", "etAfterLoop", "etLoopRow"}},
        {{"TTaskAction", "TTaskButton", "TTaskSpeedButton"}, {"etBeforeExecute", "etExecute"}},
        {{"TTaskSQLScript"}, {"etBeforeExecute", "etAfterExecute", "etExecute", "etException"}},
        {{"TTaskMessages"},
         {"etBeforeExecute", "etAfterExecute", "etExecute", "etException", "etError", "etWarning", "etInformation",
          "etYes", "etNo", "etOK", "etCancel"}},
        {{"TTaskTimer"}, {"etBeforeActive", "etActive", "etDeactive", "etTimer"}},
        {{"TTaskFilterComboBox", "TTaskFilterDateTime", "TTaskFilterMonthYear", "TTaskFilterCheckBox",
          "TTaskFilterEdit", "TTaskFilterTreeView"},
         {"etChange", "etAfterLoad", "etAfterUpdate"}},
        {{"TTaskMemory"}, {"etBeforeAssign", "etAfterAssign"}},
        {{"TTaskSwitch", "TTaskAnalytic", "TTaskChangeProp"}, {"etBeforeExecute", "etAfterExecute"}},
        {{"TTaskReport"}, {"etBeforeShow", "etAfterShow"}},
        {{"TReportTreeItem"}, {"etBeforeShow", "etAfterShow", "etClickPrintBtn"}},
        {{"TBaseAnalytic"}, {"etBeforeExecute", "etAfterExecute", "etShow", "etHide"}},
        {{"TTaskPreviewReport"}, {"etBeforeShow", "etAfterShow"}},
        {{"TTaskArchiver", "TTaskEncryptor", "TTaskRunFile"}, {"etBeforeExecute", "etAfterExecute", "etException"}},
        {{"TTaskSaveDialog", "TTaskSendMail"}, {"etBeforeExecute", "etAfterExecute", "etCancel", "etException"}},
        {{"TTaskOpenDialog"}, {"etBeforeExecute", "etAfterExecute", "etExecute", "etCancel", "etException"}},
        {{"TTaskExcel"}, {"etBeforeExecute", "etAfterExecute", "etError", "etCancel", "etException"}},
    };
    QStringList names{QStringLiteral("etNone")};
    for (const TRow &row : table)
        for (const char *cls : row.classes)
            if (ClassIsOrDerives(owner, cls)) {
                for (const char *kind : row.kinds)
                    names << QString::fromLatin1(kind);
                return names;
            }
    return names;
}

// ---- the list ---------------------------------------------------------------------------------------

bool TEventsProperty::Edit()
{
    DialogName = QStringLiteral("EventsDialog");
    CopyList = QStringLiteral("Type");
    return TMCollectionProperty::Edit();
}

QString TEventsProperty::GetItemCaption(TCollectionItem *item)
{
    auto *event = qobject_cast<TTaskEvent *>(item);
    if (!event)
        return TMCollectionProperty::GetItemCaption(item);
    const QString type = EventTypeName(event->Type());
    if (event->ObjectID() == 0)
        return type;
    if (TTaskCollectionObject *row = TaskObjectRow(Task, event->ObjectID()))
        return QStringLiteral("%1 - %2 (%3)").arg(type, row->Caption(), event->Function());
    return QStringLiteral("%1 - Нет объекта [%2]").arg(type).arg(event->ObjectID());
}

// ---- kind, object, function -------------------------------------------------------------------------

TEditorAttributes TEventTypeProperty::GetAttributes() { return TMEnumProperty::GetAttributes() & ~eaSortedList; }

QStringList TEventTypeProperty::Names() const
{
    auto *event = qobject_cast<TTaskEvent *>(GetInstance());
    auto *events = event ? qobject_cast<TTaskEvents *>(event->Collection()) : nullptr;
    if (!events)
        return {};
    return FiredEventNames(events->Owner());
}

void TEventObjectProperty::GetValues()
{
    auto *event = qobject_cast<TTaskEvent *>(GetInstance());
    const int owner = event ? event->OID() : 0;
    AddObjects([owner](const TTaskCollectionObject *row) {
        return row->ID() != owner && !ObjectFunctions(row->TypeCode()).isEmpty();
    }, -1, 231);
}

QString TEventObjectProperty::GetValue()
{
    GetValues();
    return GetObjectIDCaption(GetInstance(), QStringLiteral("ObjectID"), Values.get());
}

void TEventObjectProperty::SetValue(const QString &text)
{
    GetValues();
    if (Values->IndexOf(text) < 0)
        return;
    const qint64 before = GetOrdValue();
    const bool same = SameValue();
    TSetValueProperty::SetValue(text);
    if (GetOrdValue() == before && same)
        return;
    // every inspected event runs the first function of its new object
    for (QObject *instance : Instances)
        if (auto *event = qobject_cast<TTaskEvent *>(instance)) {
            const TTaskCollectionObject *row = TaskObjectRow(Task, event->ObjectID());
            event->SetFunction(row ? ObjectFunctions(row->TypeCode()).value(0) : QString());
        }
}

TEditorAttributes TEventFunctionProperty::GetAttributes() { return eaMultiObject | eaValueList | eaReadOnlyText; }

void TEventFunctionProperty::GetValues()
{
    TMPropertyEditor::GetValues();
    auto *event = qobject_cast<TTaskEvent *>(GetInstance());
    if (const TTaskCollectionObject *row = event ? TaskObjectRow(Task, event->ObjectID()) : nullptr)
        for (const QString &word : ObjectFunctions(row->TypeCode()))
            AddValue(word);
}

QString TEventFunctionProperty::GetValue()
{
    const QString s = GetStrValue();
    return s.isEmpty() ? kNone : s;
}

void RegisterEventEditors()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    GetPropertyEditors()->Register(QMetaType::fromType<TTaskEvents *>(), nullptr, EditorClassOf<TEventsProperty>,
                                   QStringLiteral("Events"));
    const QMetaObject *event = &TTaskEvent::staticMetaObject;
    RegisterClassEditor(event, "Type", EditorClassOf<TEventTypeProperty>);
    RegisterClassEditor(event, "Function", EditorClassOf<TEventFunctionProperty>);
    RegisterClassEditor(event, "ObjectID", EditorClassOf<TEventObjectProperty>);
}

} // namespace kv
