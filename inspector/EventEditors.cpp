/*
 * Supplies the inspector with readable event lines and with choices that depend on other objects
 * of the task. The event kinds come from the object owning the event list, the target objects from
 * the task's rows that have functions, and the function names from the chosen target's type.
 * Choosing another target therefore also resets the function. RegisterEventEditors ties these
 * editors to their properties.
 */
#include "inspector/PropertyEditor.h"
#include "inspector/EventEditors.h"

#include "platform/core/Collection.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskEvents.h"
#include "taskmodel/TaskObjects.h"

namespace kv {

QStringList FiredEventNames(const QObject *owner)
{
    QStringList names{QStringLiteral("etNone")};
    for (const TEventType kind : FiredEventKinds(owner))
        names << EventTypeName(kind);
    return names;
}

// ---- the list ---------------------------------------------------------------------------------------

bool TEventsProperty::Edit()
{
    // Both names must be set before the inherited Edit, which reads them. An event made by Copy
    // takes over the Type and nothing else, so its object and function have to be chosen anew.
    DialogName = QStringLiteral("EventsDialog");
    CopyList = QStringLiteral("Type");
    return TMCollectionProperty::Edit();
}

// Three forms are possible: the kind alone when ObjectID is 0, kind, object caption and function
// when the object is found, and kind with the bare ID in brackets when the task has no such
// object.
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

// Reaches the owner through the event's collection. This works inside the dialog too, because
// CreateCopy gives the copied list the same owner.
QStringList TEventTypeProperty::Names() const
{
    auto *event = qobject_cast<TTaskEvent *>(GetInstance());
    auto *events = event ? qobject_cast<TTaskEvents *>(event->Collection()) : nullptr;
    if (!events)
        return {};
    return FiredEventNames(events->Owner());
}

// Leaves out the object the event belongs to and objects whose type has no functions to run.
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
    // Values has to be filled first, as the caption is looked up in it.
    GetValues();
    return GetObjectIDCaption(GetInstance(), QStringLiteral("ObjectID"), Values.get());
}

void TEventObjectProperty::SetValue(const QString &text)
{
    GetValues();
    // Text that matches no offered object is ignored and the old value stays.
    if (Values->IndexOf(text) < 0)
        return;
    // Both facts are taken before the write, which would otherwise hide them. Picking the same
    // object again keeps the chosen functions, unless the inspected events differed from each
    // other.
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

// The names follow the current ObjectID; when it leads to no object, none are added here.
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

// Later calls do nothing. Events is registered without a class, the other three for TTaskEvent.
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
