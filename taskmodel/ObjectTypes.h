#pragma once
// One descriptor per task object type: the class it is built as, how the factory makes it, what only the
// class knows, its one stored property list, the function words it answers to, its palette entry and
// where it may be placed. The task model fills what every type has; each layer that builds a class adds
// the class's part from its Register*Classes function, and a layer above may keep a part of its own in
// the descriptor (Part<T>).
#include "platform/core/ClassRegistry.h"
#include "platform/core/EnumCount.h"
#include "taskmodel/TaskEnums.h"
#include "taskmodel/TaskEvents.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <typeindex>

namespace kv {

constexpr int ObjectTypeCount = 61;
// a value added after the last one leaves the count behind
static_assert(CountsEnumeration<TObjectType, ObjectTypeCount>(), "ObjectTypeCount counts every object type");

class TTask;
class TTaskCollectionObject;

// What the class of a type does while the factory makes an object. Unset members are steps the class lacks.
struct TObjectClassHooks {
    // Stores the object ID (and passes it on to the owned records).
    std::function<void(QObject *object, int oid)> SetOID;
    // Stores the event sink.
    std::function<void(QObject *object, const TTaskEventSink &sink)> SetSink;
    // A control: names it and places it on the parent (alignment none); unset: named only.
    std::function<void(QObject *object, const QString &name, TComponent *parent)> Place;
    // Before the properties are read (the row's caption of a tab page).
    std::function<void(QObject *object, const TTaskCollectionObject &row)> BeforeRead;
    // After the properties are read: images, check boxes, inner controls.
    std::function<void(QObject *object, const TTaskCollectionObject &row, TComponent *parent, TTask *task)> AfterRead;
    // Whether the object may be made under that parent (unset: any); a tool separator only under a tool bar.
    std::function<bool(TComponent *parent)> AcceptsParent;
    // The one stored property list (";"-separated): what the designer shows and writes into the row's
    // text, and what the defaults of a type that keeps them are written with. Empty: every stored
    // property; "????" names none.
    QString Properties;
    // The type's defaults (DefaultOptions, a data set's listed properties) are written into its row.
    bool KeepsDefaults = false;
    // What an object placed in the designer starts with (a property change its first item, a switch its
    // first group with one condition); unset: nothing.
    std::function<void(QObject *object)> FirstItems;
};

// How a filter stands on a tool bar: behind a splitter that sizes it (unsized: at its fixed width), telling
// the bar when its default value changes, with a check box before it that switches it on and off.
struct TFilterBarLayout {
    bool Sized = true;
    int FixedWidth = 0;
    bool TellsDefault = false;
    bool SwitchBox = false;
};

// Where a type's button stands on its palette page: the filters together after the page's other objects.
enum class TPaletteGroup { Objects, Filters };

// What a data control's DataField names: a field of the data set of the kinds the control shows (a picture,
// a line of text, several lines, a date, a number, a page) or a field with a lookup list.
enum class TDataFieldUse { None, Picture, Text, Memo, Date, Number, Page, Lookup };

class TObjectTypeInfo {
public:
    int Type = obtNone;
    // Stored class name of the live object ("TTaskDataSet"); empty: the type has no live object.
    QString ClassName;
    // How the factory makes it: not at all, a control named and placed on its parent, or a named object; a
    // filter's class places it itself; whether it takes the object ID and the event sink.
    bool Made = false;
    bool Control = false;
    bool Filter = false;
    bool TakesID = false;
    bool TakesSink = false;
    // What other objects read of it: a bind's variable, the value a property change sets, what a run condition
    // tests. Each such object has a value (ITaskValue) or members its binds name (NamedMembers).
    bool BindSource = false;
    bool ValueSource = false;
    bool ConditionSubject = false;
    // A property change may set its properties: not a holder of other objects, a script or a logic object.
    bool PropertyTarget = false;
    // Its binds name one of its members (a root's value, a data set's field, a tree filter's level).
    bool NamedMembers = false;
    // A run condition on it names one of its members (a data set's field or a command's state) instead of
    // comparing its one value.
    bool ConditionNamesMember = false;
    // Applying its value reopens every data set that binds it (the filters): such a bind opens the data set.
    bool ReopensBindingDataSets = false;
    // It opens the data set its DataSetID names (an analytic view): a grid showing that data set is not left
    // empty.
    bool OpensItsDataSet = false;
    // It writes or removes files, sends mail or starts a program: before objects are loaded from a file, each
    // of its values that is not its class's own is shown. Its class marks the properties that name them
    // (FileNamingProperties).
    bool TouchesFiles = false;
    // Any value given to one of its properties changes what runs (what it writes, starts or sets, what it
    // calls): a property change may give it only a value that can be shown before a load.
    bool ChangesWhatRuns = false;
    // The designer edits it as a group of objects, not on a design surface.
    bool GroupRoot = false;
    // A bar that lays its objects out itself (tool bar, status bar): on a design surface only filters are
    // dropped onto it, its other objects come through the object tree.
    bool LaysOutItsObjects = false;
    // The function words it answers to, in their fixed order.
    QStringList Functions;
    // The event kinds its objects fire, in their fixed order; empty: its class has no events.
    QList<TEventType> Events;
    // A filter's place on a tool bar; set for every filter type.
    std::optional<TFilterBarLayout> BarLayout;
    // What its DataField names; None: it has no such property.
    TDataFieldUse DataField = TDataFieldUse::None;
    // Its palette entry: page, caption, picture in the program's 16-pixel list, group; no page: not on the palette
    // (the root and the data container keep a picture for the designer's tree).
    QString PalettePage;
    QString PaletteCaption;
    int ImageIndex = -1;
    TPaletteGroup PaletteGroup = TPaletteGroup::Objects;
    // Whether objects of other types stand under it as their parent.
    bool Container = false;
    // The parent types it may be placed under (0: the top level).
    QList<int> Parents;
    // The parent types under which the designer adds one itself with each new object (the data container
    // of the root and of a form); such a type is never placed by hand.
    QList<int> AddedUnder;

    // Registered by the layer that builds the class; until then the factory makes a stand-in.
    bool ClassBuilt = false;
    TObjectClassHooks Class;

    // A part a layer keeps for the type (the runner's wiring and commands); made on first use.
    template <class T> T &Part()
    {
        std::shared_ptr<void> &slot = m_parts[std::type_index(typeid(T))];
        if (!slot)
            slot = std::make_shared<T>();
        return *static_cast<T *>(slot.get());
    }
    template <class T> const T *FindPart() const
    {
        auto it = m_parts.find(std::type_index(typeid(T)));
        return it == m_parts.end() ? nullptr : static_cast<const T *>(it->second.get());
    }

private:
    std::map<std::type_index, std::shared_ptr<void>> m_parts;
};

// Sets the flags a type's legend letters stand for (see ObjectTypes.cpp); an unknown letter is an
// EListError, so a mistyped table fails at start-up instead of leaving a flag unset.
void ApplyObjectTypeLegend(TObjectTypeInfo &info, const QString &legend);

// The descriptor of a type code; null outside the enumeration.
const TObjectTypeInfo *ObjectTypeInfo(int type);
// The descriptor a layer fills (EListError outside the enumeration).
TObjectTypeInfo &EditObjectType(int type);
// The class's part of a type, from the layer that builds the class (replacing the previous one).
void RegisterObjectClass(int type, TObjectClassHooks hooks);
// Whether the type's descriptor has the flag (ObjectTypeHas(type, &TObjectTypeInfo::ValueSource)); false
// outside the enumeration.
bool ObjectTypeHas(int type, bool TObjectTypeInfo::*flag);
// Every type code, in order.
QList<int> ObjectTypeCodes();
// The properties a class marks where it declares them as naming files, folders, a program or mail recipients:
// Q_CLASSINFO("kv.NamesFiles", "Name,Name"), its bases' marks included.
QStringList FileNamingProperties(const QMetaObject *cls);
// The type codes whose descriptor has the flag.
QSet<int> ObjectTypesWith(bool TObjectTypeInfo::*flag);

// The picture of a type in the program's 16-pixel list: its palette entry's; -1 for a type not on the
// palette and codes outside the enumeration.
int ObjectTypeImage(int type);

// Whether an object of the child type may stand under one of the parent type (0: the top level).
bool CanPlaceObject(int parentType, int childType);

// Value name of a type code ("obtDataSet"); empty for a code outside the enumeration.
QString ObjectTypeName(int type);

// Type code of a value name, compared without regard to case like the type information's look-up;
// -1 when the name is no value name.
int ObjectTypeByName(const QString &name);

// Class name of the live object of a type ("TTaskDataSet"): the descriptor's; empty for obtNone,
// obtImageList and codes outside the enumeration.
QString ObjectTypeClassName(int type);

// The registered class of a type (ClassRegistry.h); null while the layer that builds it has not registered
// it (RegisterTaskModelClasses and the layers above) and for types without a class.
const TRegisteredClass *ObjectTypeClass(int type);

// Creates the live object of a type with its owner; EClassNotFound when the type has no registered class.
QObject *CreateTaskObject(int type, TComponent *owner);

// Function words of a type, in their fixed order (the descriptor's); empty for types without functions.
QStringList ObjectFunctions(int type);

// Appends the function words of a type to the list; nothing is cleared first, a null list does nothing.
template <class TList>
void GetObjectFunctions(int type, TList *list)
{
    if (!list)
        return;
    for (const QString &word : ObjectFunctions(type))
        list->Add(word);
}

inline void GetObjectFunctions(int type, QStringList *list)
{
    if (list)
        list->append(ObjectFunctions(type));
}

// The event kinds an object with events fires: those of its type, or of a record with events that is no
// object type (a data set's field, a report's tree item, an analytic view), found from its class up through
// its ancestors; empty for any other object.
QList<TEventType> FiredEventKinds(const QObject *owner);

// Value name of an event kind ("etAfterPost"); empty outside the enumeration.
QString EventTypeName(int type);
// Event kind of a value name (case-insensitive); -1 when unknown.
int EventTypeByName(const QString &name);

} // namespace kv
