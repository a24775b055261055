/*
 * Keeps one descriptor per object type code and answers the questions other code asks about a
 * type: its class, flags, function words, events, palette entry and allowed parents. A constant
 * table and a few switch functions supply the facts; the first call to Descriptors() joins them
 * into a vector indexed by type code, and the look-ups read from there. Layers that build classes
 * write into the same vector through EditObjectType and RegisterObjectClass, so what they add
 * shows in descriptor pointers already handed out. Names of types and events come from the
 * meta-object data of their enumerations, not from the table.
 */
#include "taskmodel/ObjectTypes.h"

#include "platform/core/Component.h"
#include "platform/core/Exceptions.h"

#include <QHash>
#include <QMetaEnum>
#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>
#include <vector>

namespace kv {

namespace {

// Both need the enumerations to be known to Qt's meta-object system; the names and values used
// below are read from there, so a new enumerator needs no name table here.
QMetaEnum objectTypeEnum() { return QMetaEnum::fromType<TObjectType>(); }
QMetaEnum eventTypeEnum() { return QMetaEnum::fromType<TEventType>(); }

// Walks the keys in declaration order and returns the value of the first whose name matches
// without regard to case. An unknown or empty name gives -1, so the result must be checked before
// it is used as an index or a kind.
int valueByName(const QMetaEnum &e, const QString &name)
{
    for (int i = 0; i < e.keyCount(); ++i)
        if (name.compare(QLatin1String(e.key(i)), Qt::CaseInsensitive) == 0)
            return e.value(i);
    return -1;
}

// What every type has, by type code: class, legend and palette entry (page, caption, picture, group: the
// filters, the tree filter among them though its class places it as a plain control, stand last). The legend:
// how the factory makes it (c control, n named, f filter control, i object ID, s event sink; "-" no object),
// what other objects read of it (b a bind's variable, v a changed property's value, w a run condition's
// test, m a member its binds name, r a member its run conditions name, t properties a change may set, o applying
// its value reopens the data sets that bind it, a it opens the data set it names), what it runs (e writes files,
// sends mail or starts programs, d any value given to it changes what runs), g: the designer edits it as a group
// of objects, l: a bar that lays its objects out.
struct TTypeRow {
    // Latin-1 text without a namespace, the form FiredEventKinds compares with. An empty name
    // means that ObjectTypeClass gives null and CreateTaskObject throws.
    const char *ClassName;
    const char *Legend;
    // Null keeps the type off the palette: page and caption then stay empty in the descriptor, and
    // ObjectTypeImage answers -1 whatever Image holds.
    const char *Page;
    const char *Caption;
    int Image;
    TPaletteGroup Group = TPaletteGroup::Objects;
};

// Page names are UTF-8 literals, unlike the Latin-1 class names, and are decoded that way when the
// descriptors are built. A type joins a page by naming the same constant, so a renamed page
// changes for all its types at once.
const char *const pgComponents = "Компоненты";
const char *const pgControl = "Управление";
const char *const pgData = "Данные";
const char *const pgDataControls = "DB компоненты";
const char *const pgSystem = "Системные компоненты";

// The position of a row is its type code, so rows must stand in the order of TObjectType. The
// assertion after the table checks the number of rows, not their order: two swapped rows would
// still compile and give each type the other's class. As an example of a legend, "nisd" of
// obtSwitch reads as a named object that takes an ID and a sink and whose property values change
// what runs.
const TTypeRow kTypes[] = {
    {"", "-", nullptr, nullptr, -1},                                                  // obtNone
    {"TTaskRoot", "cibvmt", nullptr, nullptr, 231},                                   // obtRoot
    {"TTaskForm", "cist", pgComponents, "Диалог", 162},                               // obtForm
    {"TTaskModule", "cisg", pgComponents, "Модуль данных", 232},                      // obtModule
    {"TTaskContainer", "cig", nullptr, nullptr, 17},                                  // obtContainer
    {"TTaskGroup", "cgt", pgComponents, "Группа данных", 19},                         // obtGroup
    {"TTaskFrame", "ct", nullptr, nullptr, -1},                                       // obtFrame
    {"TNestingControl", "cit", pgComponents, "Вложение", 228},                        // obtNesting
    {"TTaskPanel", "ct", pgComponents, "Панель", 185},                                // obtPanel
    {"TTaskSizePanel", "cit", pgComponents, "Панель с разделителем", 48},             // obtSizePanel
    {"TTaskLabel", "ct", pgComponents, "Надпись", 164},                               // obtLabel
    {"TTaskLabel3D", "ct", pgComponents, "Надпись 3D", 164},                          // obtLabel3D
    {"TTaskGroupBox", "ct", pgComponents, "Группа", 221},                             // obtGroupBox
    {"TTaskBevel", "ct", pgComponents, "Окантовка", 180},                             // obtBevel
    {"TTaskAction", "nist", pgControl, "Управление", 90},                             // obtAction
    {"TTaskToolBar", "cl", pgControl, "Панель кнопок", 85},                           // obtToolBar
    {"TTaskToolSeparator", "c", pgControl, "Разделитель", 109},                       // obtToolSeparator
    {"TTaskSession", "nist", pgData, "Сессия (подключение к БД)", 108},               // obtSession
    {"TTaskDataSet", "nisbvwmrt", pgData, "Датасет", 89},                              // obtDataSet
    {"TTaskSQLScript", "nis", pgData, "PL/SQL скрипт", 103},                          // obtSQLScript
    {"TTaskPageControl", "cit", pgComponents, "Панель закладок", 105},                // obtPageControl
    {"TTaskTabSheet", "nist", pgComponents, "Закладка", 106},                         // obtTabPage
    {"TTaskDBGrid", "cist", pgDataControls, "Таблица", 87},                           // obtDBGrid
    {"TTaskDBInspector", "cist", pgDataControls, "Инспектор", 88},                    // obtDBInspector
    {"TTaskDBTreeView", "cist", pgDataControls, "Древовидный список", 84},            // obtDBTreeView
    {"TTaskStatusBar", "cl", pgControl, "Статус строка", 83},                         // obtStatusBar
    {"TTaskMessages", "nis", pgData, "Сообщение", 251},                               // obtMessages
    {"TTaskTimer", "nist", pgSystem, "Таймер", 234},                                  // obtTimer
    {"TTaskDBImage", "cit", pgDataControls, "Отображение картинок", 116},             // obtDBImage
    {"TTaskDBEdit", "cit", pgDataControls, "Ввод данных", 215},                       // obtDBEdit
    {"TTaskDBMemo", "cit", pgDataControls, "Ввод (Многострочные данные)", 224},       // obtDBMemo
    {"TTaskDBDateTime", "cit", pgDataControls, "Ввод (Дата)", 219},                   // obtDBDateTime
    {"TTaskDBNumber", "cit", pgDataControls, "Ввод (Число)", 220},                    // obtDBNumber
    {"TTaskDBCheckBox", "cit", pgDataControls, "Ввод (Чекбокс)", 218},                // obtDBCheckBox
    {"TTaskDBLookup", "cit", pgDataControls, "Ввод (Справочник)", 217},               // obtDBLookup
    {"TTaskDBWebBrowser", "cit", pgDataControls, "Отображение Web", 288},             // obtDBWebBrowser
    {"TTaskFilterComboBox", "fisbvwto", pgControl, "Фильтр (Список)", 235, TPaletteGroup::Filters}, // obtFilterComboBox
    {"TTaskFilterDateTime", "fisbvwto", pgControl, "Фильтр (Дата, Время)", 236, TPaletteGroup::Filters}, // obtFilterDateTime
    {"TTaskFilterMonthYear", "fisbvwto", pgControl, "Фильтр (Месяц, Год)", 238, TPaletteGroup::Filters}, // obtFilterMonthYear
    {"TTaskFilterCheckBox", "fisbvwto", pgControl, "Фильтр (Чекбокс)", 237, TPaletteGroup::Filters}, // obtFilterCheckBox
    {"TTaskFilterEdit", "fisbvwto", pgControl, "Фильтр (Ввод)", 239, TPaletteGroup::Filters}, // obtFilterEdit
    {"TTaskFilterTreeView", "cisbwmto", pgControl, "Фильтр (Древовидный список)", 287, TPaletteGroup::Filters}, // obtFilterTreeView
    {"TTaskAnalytic", "cisgta", pgComponents, "Аналитика", 104},                       // obtAnalytic
    {"TTaskMemory", "nisbvw", pgSystem, "Ячейка памяти", 191},                        // obtMemory
    {"TTaskButton", "cist", pgControl, "Кнопка", 163},                                // obtButton
    {"TTaskSpeedButton", "cist", pgControl, "Кнопка (плоская)", 222},                 // obtSpeedButton
    {"TTaskSwitch", "nisd", pgData, "Условный переключатель", 250},                    // obtSwitch
    {"TTaskReport", "nist", pgData, "Печать", 107},                                   // obtReport
    {"TTaskPreviewReport", "cist", pgData, "Предварительный просмотр", 13},           // obtPreviewReport
    {"TTaskEdit", "cibvwt", pgComponents, "Ввод текста", 175},                        // obtEdit
    {"TTaskChangeProp", "nistd", pgData, "Изменение свойств объекта", 194},            // obtChangeProp
    {"", "-", nullptr, nullptr, -1},                                                  // obtImageList: icon lists live in the task options
    {"TTaskArchiver", "nist", pgSystem, "Архиватор", 276},                            // obtArchiver
    {"TTaskEncryptor", "nist", pgSystem, "Скремблер", 277},                           // obtEncryptor
    {"TTaskSaveDialog", "nisted", pgSystem, "Диалог - сохранить файл", 279},            // obtSaveDialog
    {"TTaskOpenDialog", "nisted", pgSystem, "Диалог - открыть файл", 278},              // obtOpenDialog
    {"TTaskSendMail", "nisted", pgSystem, "Отправить письмо", 270},                     // obtSendMail
    {"TTaskExcel", "nist", pgData, "Excel", 280},                                     // obtExcel
    {"TTaskPopupMenu", "nit", pgControl, "Меню", 159},                                // obtPopupMenu
    {"TTaskRunFile", "nisted", pgSystem, "Запустить файл", 128},                        // obtRunFile
    {"TTaskFiles", "nisted", pgSystem, "Управление файлами", 130},                      // obtFiles
};

// A row per type: a missing or extra row would shift every type after it.
static_assert(std::size(kTypes) == ObjectTypeCount, "one type row per object type");

// The order of the words is part of the result: ObjectFunctions hands the list on as it stands and
// GetObjectFunctions appends it in the same order. A type not named here answers to no words.
QStringList FunctionsOf(int type)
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

// The event kinds a type's objects fire, in the order the inspector offers them.
QList<TEventType> EventsOf(int type)
{
    // An empty list has a second effect besides offering no events: FiredEventKinds passes over
    // such a type and goes on to the ancestors of the object's class.
    switch (type) {
    case obtRoot:
        return {etCreate, etDestroy, etBeforeLoad, etAfterLoad, etOpen, etRefresh, etShow, etHide, etAfterCommit,
                etAfterRollback};
    case obtForm:
        return {etCreate,      etBeforeLoad,    etAfterLoad,    etShow,           etBeforeClose,  etCloseOK,
                etCloseCancel, etDestroyOK,     etDestroyCancel, etBeforeDestroy, etAfterDestroy};
    case obtModule:
        return {etCreate, etAfterLoad, etBeforeDestroy, etAfterDestroy};
    case obtSession:
        return {etBeforeLogon, etAfterLogon, etAfterCommit, etAfterRollback};
    case obtTabPage:
        return {etBeforeActive, etActive, etDeactive};
    case obtDBGrid:
        return {etDblClick, etEnter, etExit};
    case obtDataSet:
        return {etBeforeInsert, etAfterInsert, etBeforeEdit,  etBeforePost,   etAfterPost,   etBeforeDelete,
                etAfterDelete,  etBeforeOpen,  etAfterOpen,   etBeforeClose,  etAfterClose,  etBeforeScroll,
                etAfterScroll,  etBeforeCancel, etAfterCancel, etBeforeLoop,  etAfterLoop,   etLoopRow};
    case obtAction: case obtButton: case obtSpeedButton:
        return {etBeforeExecute, etExecute};
    case obtSQLScript:
        return {etBeforeExecute, etAfterExecute, etExecute, etException};
    case obtMessages:
        return {etBeforeExecute, etAfterExecute, etExecute, etException, etError, etWarning, etInformation,
                etYes,           etNo,           etOK,      etCancel};
    case obtTimer:
        return {etBeforeActive, etActive, etDeactive, etTimer};
    case obtFilterComboBox: case obtFilterDateTime: case obtFilterMonthYear: case obtFilterCheckBox:
    case obtFilterEdit: case obtFilterTreeView:
        return {etChange, etAfterLoad, etAfterUpdate};
    case obtMemory:
        return {etBeforeAssign, etAfterAssign};
    case obtSwitch: case obtAnalytic: case obtChangeProp:
        return {etBeforeExecute, etAfterExecute};
    case obtReport: case obtPreviewReport:
        return {etBeforeShow, etAfterShow};
    case obtArchiver: case obtEncryptor: case obtRunFile:
        return {etBeforeExecute, etAfterExecute, etException};
    case obtSaveDialog: case obtSendMail:
        return {etBeforeExecute, etAfterExecute, etCancel, etException};
    case obtOpenDialog:
        return {etBeforeExecute, etAfterExecute, etExecute, etCancel, etException};
    case obtExcel:
        return {etBeforeExecute, etAfterExecute, etError, etCancel, etException};
    default:
        return {};
    }
}

// The records with events that are no object type, by class: what their owner's inspector offers.
struct TItemEvents {
    // Written without a namespace, since FiredEventKinds strips it from the class name before
    // comparing.
    const char *ClassName;
    QList<TEventType> Events;
};
const QList<TItemEvents> &ItemEvents()
{
    // Built on the first call and kept, so the lists do not depend on the order in which static
    // objects of different sources are initialised.
    static const QList<TItemEvents> items = {
        {"TTaskField", {etChange}},
        {"TReportTreeItem", {etBeforeShow, etAfterShow, etClickPrintBtn}},
        {"TBaseAnalytic", {etBeforeExecute, etAfterExecute, etShow, etHide}},
    };
    return items;
}

// How each filter stands on a tool bar: a check box keeps its width and tells nothing, the date filters can
// be switched off by a check box of their own, and the month one has no default to tell.
std::optional<TFilterBarLayout> BarLayoutOf(int type)
{
    // The four values are, in order, Sized, FixedWidth, TellsDefault and SwitchBox. The check
    // box's {false, 15, false, false} thus means no splitter, a width of 15, no word to the bar
    // about its default and no switch box.
    switch (type) {
    case obtFilterComboBox: case obtFilterEdit:
        return TFilterBarLayout{true, 0, true, false};
    case obtFilterDateTime:
        return TFilterBarLayout{true, 0, true, true};
    case obtFilterMonthYear:
        return TFilterBarLayout{true, 0, false, true};
    case obtFilterCheckBox:
        return TFilterBarLayout{false, 15, false, false};
    // The tree filter ends up here as well: its legend has "c" and not "f", and ParentsOf does not
    // let it stand on a tool bar, so it needs no layout.
    default:
        return std::nullopt;
    }
}

TDataFieldUse DataFieldOf(int type)
{
    // A check box counts as a number field, the same as obtDBNumber. Controls that show a whole
    // data set, such as the grid, fall to None.
    switch (type) {
    case obtDBImage: return TDataFieldUse::Picture;
    case obtDBEdit: return TDataFieldUse::Text;
    case obtDBMemo: return TDataFieldUse::Memo;
    case obtDBDateTime: return TDataFieldUse::Date;
    case obtDBNumber: case obtDBCheckBox: return TDataFieldUse::Number;
    case obtDBWebBrowser: return TDataFieldUse::Page;
    case obtDBLookup: return TDataFieldUse::Lookup;
    default: return TDataFieldUse::None;
    }
}

// The placement rule: visual objects under a root, form, frame, panel, size panel, group box or tab sheet;
// non-visual ones under a module, container or group; forms, modules and frames at the top only; the root
// and containers never by hand.
QList<int> ParentsOf(int type)
{
    // Codes in the lists are parent types, and 0 stands for the top level. CanPlaceObject and the
    // Container flags are both derived from these lists, so a change here alters the two together.
    switch (type) {
    case obtNone: case obtRoot: case obtContainer:
        // With no parents, CanPlaceObject refuses the type everywhere. For obtContainer the places
        // where the designer adds one itself are kept apart, in AddedUnder.
        return {};
    case obtForm: case obtModule: case obtFrame:
        // A list holding the one code 0, not an empty list: the type may stand at the top level
        // and nowhere else.
        return {0};
    case obtDataSet:
        // A data set may also stand under another data set, which is the one difference from the
        // non-visual types below.
        return {obtModule, obtContainer, obtGroup, obtDataSet};
    case obtGroup: case obtSession: case obtSQLScript: case obtMessages: case obtTimer: case obtMemory:
    case obtSwitch: case obtReport: case obtChangeProp: case obtImageList: case obtArchiver: case obtEncryptor:
    case obtSaveDialog: case obtOpenDialog: case obtSendMail: case obtExcel: case obtPopupMenu: case obtRunFile:
    case obtFiles:
        return {obtModule, obtContainer, obtGroup};
    case obtTabPage:
        return {obtPageControl};
    case obtAction:
        return {obtToolBar, obtAction, obtStatusBar, obtPopupMenu};
    case obtToolSeparator:
        return {obtToolBar};
    case obtFilterComboBox: case obtFilterDateTime: case obtFilterMonthYear: case obtFilterCheckBox:
    case obtFilterEdit:
        // The same places as the default branch plus the tool bar. These are the five types for
        // which BarLayoutOf gives a layout, so a filter added to one list belongs in the other.
        return {obtRoot, obtForm, obtFrame, obtPanel, obtSizePanel, obtGroupBox, obtTabPage, obtToolBar};
    // Everything not named above is treated as a visual object, including any type added later. A
    // new non-visual type must be given its own case, or it would be accepted on forms and panels
    // and refused under a module.
    default:
        return {obtRoot, obtForm, obtFrame, obtPanel, obtSizePanel, obtGroupBox, obtTabPage};
    }
}

// The one table behind every look-up here, returned by reference so that layers can fill in their
// parts. The vector is sized once and must not grow or shrink afterwards, because ObjectTypeInfo
// and EditObjectType hand out addresses of its elements.
std::vector<TObjectTypeInfo> &Descriptors()
{
    // Runs once, on the first call. If a legend has an unknown letter the exception leaves the
    // table unbuilt, and the next call tries again and throws again. Nothing called from this
    // lambda may ask Descriptors() itself, since that would re-enter the initialisation of the
    // same static.
    static std::vector<TObjectTypeInfo> all = [] {
        std::vector<TObjectTypeInfo> out(ObjectTypeCount);
        for (int type = 0; type < ObjectTypeCount; ++type) {
            TObjectTypeInfo &d = out[type];
            const TTypeRow &row = kTypes[type];
            // Set before the legend is applied, because the error for an unknown letter names the
            // type by this field.
            d.Type = type;
            d.ClassName = QString::fromLatin1(row.ClassName);
            ApplyObjectTypeLegend(d, QString::fromLatin1(row.Legend));
            d.Functions = FunctionsOf(type);
            d.Events = EventsOf(type);
            d.BarLayout = BarLayoutOf(type);
            d.DataField = DataFieldOf(type);
            if (row.Page) {
                d.PalettePage = QString::fromUtf8(row.Page);
                d.PaletteCaption = QString::fromUtf8(row.Caption);
            }
            // Stands outside the palette condition on purpose of the data: obtRoot (231) and
            // obtContainer (17) have a picture but no page, and their ImageIndex must still be
            // filled.
            d.ImageIndex = row.Image;
            d.PaletteGroup = row.Group;
            d.Parents = ParentsOf(type);
            if (type == obtContainer)
                d.AddedUnder = {obtRoot, obtForm};
        }
        // Turns the parent lists round: each type named as a parent becomes a container.
        // obtTabPage lists obtPageControl, so the page control is one; obtAction and obtDataSet
        // are containers through their own lists, which name themselves. The test for a parent
        // above 0 keeps the top-level code from marking obtNone, whose row is number 0.
        for (int type = 0; type < ObjectTypeCount; ++type)
            for (int parent : out[type].Parents)
                if (parent > 0)
                    out[parent].Container = true;
        return out;
    }();
    return all;
}

} // namespace

// Replaces the flags the letters stand for and sets Made; the other fields of the descriptor,
// Container among them, are left as they were. The letters may come in any order and a repeated
// one changes nothing. An empty legend still counts as a made type, only with no flags.
void ApplyObjectTypeLegend(TObjectTypeInfo &info, const QString &legend)
{
    // Each letter points to the flag it sets, so a new flag needs one entry here and its letter in
    // the table rows. The entry for "n" has no flag but must be present, or the letter would be
    // refused as unknown.
    static const std::pair<char, bool TObjectTypeInfo::*> letters[] = {
        {'c', &TObjectTypeInfo::Control},          {'f', &TObjectTypeInfo::Filter},
        {'i', &TObjectTypeInfo::TakesID},          {'s', &TObjectTypeInfo::TakesSink},
        {'b', &TObjectTypeInfo::BindSource},       {'v', &TObjectTypeInfo::ValueSource},
        {'w', &TObjectTypeInfo::ConditionSubject}, {'t', &TObjectTypeInfo::PropertyTarget},
        {'m', &TObjectTypeInfo::NamedMembers},     {'r', &TObjectTypeInfo::ConditionNamesMember},
        {'g', &TObjectTypeInfo::GroupRoot},        {'l', &TObjectTypeInfo::LaysOutItsObjects},
        {'o', &TObjectTypeInfo::ReopensBindingDataSets}, {'a', &TObjectTypeInfo::OpensItsDataSet},
        {'e', &TObjectTypeInfo::TouchesFiles},     {'d', &TObjectTypeInfo::ChangesWhatRuns},
        {'n', nullptr}, // a named object: made, not a control
    };
    info.Made = legend != QLatin1String("-");
    // Clears every flag first, so that applying a legend a second time does not keep flags of the
    // earlier one. This happens for "-" too, which leaves a type without an object with none of
    // them set.
    for (const auto &[letter, flag] : letters)
        if (flag)
            info.*flag = false;
    // The dash has no entry among the letters, so going on would end in the error below.
    if (!info.Made)
        return;
    for (const QChar c : legend) {
        auto it = std::find_if(std::begin(letters), std::end(letters),
                               [c](const auto &l) { return c == QLatin1Char(l.first); });
        // Letters are applied one by one, so flags from the letters before the unknown one are
        // already set when this throws: "ci?" would leave Control and TakesID true.
        if (it == std::end(letters))
            throw EListError(QStringLiteral("Object type %1: unknown legend letter '%2' in \"%3\"")
                                 .arg(info.Type)
                                 .arg(c)
                                 .arg(legend));
        if (it->second)
            info.*(it->second) = true;
    }
}

QString ObjectTypeName(int type)
{
    // valueToKey gives null for a value without a name; that becomes an empty string here.
    const char *key = objectTypeEnum().valueToKey(type);
    return key ? QString::fromLatin1(key) : QString();
}

int ObjectTypeByName(const QString &name)
{
    // asked for every row of every task read: one look-up, not a walk over the type names
    static const QHash<TNameKey, int> types = [] {
        // Filled from the same enumeration data that ObjectTypeName reads, so a name from there
        // leads back to its code.
        QHash<TNameKey, int> byName;
        const QMetaEnum e = objectTypeEnum();
        for (int i = 0; i < e.keyCount(); ++i)
            byName.insert(TNameKey{QString::fromLatin1(e.key(i))}, e.value(i));
        return byName;
    }();
    // Unknown names give -1 and not 0, since 0 is the code of obtNone, itself a valid name.
    return types.value(TNameKey{name}, -1);
}

// The pointer stays valid for the life of the table and sees later registrations, so callers may
// keep it. Callers have to check for null, as codes read from stored data can lie outside the
// range.
const TObjectTypeInfo *ObjectTypeInfo(int type)
{
    if (type < 0 || type >= ObjectTypeCount)
        return nullptr;
    return &Descriptors()[type];
}

TObjectTypeInfo &EditObjectType(int type)
{
    // Throws where ObjectTypeInfo gives null: the caller is about to write, and there is no
    // descriptor to write to.
    if (type < 0 || type >= ObjectTypeCount)
        throw EListError(QStringLiteral("Object type %1 is out of range").arg(type));
    return Descriptors()[type];
}

void RegisterObjectClass(int type, TObjectClassHooks hooks)
{
    TObjectTypeInfo &d = EditObjectType(type);
    // The whole set of hooks is replaced, not merged: a hook left unset in the new set is gone
    // even if the previous one had it. Parts kept through Part<T> are not touched.
    d.Class = std::move(hooks);
    // Says that the hooks are there. ObjectTypeClass does not look at this flag but asks the class
    // registry by name, so registering hooks alone does not make a type creatable.
    d.ClassBuilt = true;
}

// Collects the marks from the class upwards, its own first and then those of each base. Empty
// pieces are dropped, so "A,,B" gives A and B, but spaces around a name are kept and would become
// part of it. A null class gives an empty list, and a name marked both in a class and in its base
// appears twice.
QStringList FileNamingProperties(const QMetaObject *cls)
{
    QStringList out;
    for (const QMetaObject *m = cls; m; m = m->superClass())
        for (int i = m->classInfoOffset(); i < m->classInfoCount(); ++i)
            if (qstrcmp(m->classInfo(i).name(), "kv.NamesFiles") == 0)
                out += QString::fromLatin1(m->classInfo(i).value()).split(u',', Qt::SkipEmptyParts);
    return out;
}

bool ObjectTypeHas(int type, bool TObjectTypeInfo::*flag)
{
    const TObjectTypeInfo *d = ObjectTypeInfo(type);
    return d && d->*flag;
}

QSet<int> ObjectTypesWith(bool TObjectTypeInfo::*flag)
{
    // Worked out anew on each call, so flags changed through EditObjectType are taken into
    // account.
    QSet<int> out;
    for (int type = 0; type < ObjectTypeCount; ++type)
        if (ObjectTypeHas(type, flag))
            out << type;
    return out;
}

QList<int> ObjectTypeCodes()
{
    QList<int> out;
    for (int type = 0; type < ObjectTypeCount; ++type)
        out << type;
    return out;
}

// The answer comes from the child's list. A filter edit is accepted under obtToolBar and a tree
// filter is not; a form is accepted for parent 0 alone. An unknown child code gives false, and so
// does an unknown parent, since no list holds it.
bool CanPlaceObject(int parentType, int childType)
{
    const TObjectTypeInfo *d = ObjectTypeInfo(childType);
    return d && d->Parents.contains(parentType);
}

QString ObjectTypeClassName(int type)
{
    const TObjectTypeInfo *d = ObjectTypeInfo(type);
    return d ? d->ClassName : QString();
}

int ObjectTypeImage(int type)
{
    const TObjectTypeInfo *info = ObjectTypeInfo(type);
    // Tests the page and not the index: obtRoot has ImageIndex 231 but no page, so the result is
    // -1. Code that wants the picture of such a type reads ImageIndex from the descriptor.
    return info && !info->PalettePage.isEmpty() ? info->ImageIndex : -1;
}

const TRegisteredClass *ObjectTypeClass(int type)
{
    // A registered class stays under its name for good: found once a type (a task's build asks for each object).
    static std::array<std::atomic<const TRegisteredClass *>, ObjectTypeCount> found{};
    // Guards the array index for both the read and the store; a code out of range falls through to
    // an empty class name and gives null.
    const bool known = type >= 0 && type < ObjectTypeCount;
    if (known)
        if (const TRegisteredClass *c = found[type].load(std::memory_order_acquire))
            return c;
    const QString name = ObjectTypeClassName(type);
    const TRegisteredClass *c = name.isEmpty() ? nullptr : FindClass(name);
    // A miss is not stored, so a type asked for before its layer has registered the class is
    // looked up again and found later. Two threads may both do the first look-up; they store the
    // pointer of the same class, and the release here pairs with the acquire above.
    if (c && known)
        found[type].store(c, std::memory_order_release);
    return c;
}

QObject *CreateTaskObject(int type, TComponent *owner)
{
    const QString name = ObjectTypeClassName(type);
    // Catches codes out of range as well as obtNone and obtImageList, whose rows have no class
    // name. A name that is set but not registered is left to CreateObject.
    if (name.isEmpty())
        throw EClassNotFound(QStringLiteral("Object type %1 has no class").arg(type));
    return CreateObject(name, owner);
}

QStringList ObjectFunctions(int type)
{
    const TObjectTypeInfo *d = ObjectTypeInfo(type);
    return d ? d->Functions : QStringList();
}

QList<TEventType> FiredEventKinds(const QObject *owner)
{
    // Goes from the object's own class up to its bases, so the nearest class that is listed
    // decides. A class derived from TTaskField under a name of its own matches nothing in the
    // first round and gets etChange in the second. With a null owner the loop does not start and
    // the list is empty.
    for (const QMetaObject *m = owner ? owner->metaObject() : nullptr; m; m = m->superClass()) {
        // className() includes the namespace, while the tables hold bare names: "kv::TTaskField"
        // is cut to "TTaskField".
        const QString name = QString::fromLatin1(m->className()).section(QStringLiteral("::"), -1);
        for (const TObjectTypeInfo &d : Descriptors())
            if (!d.Events.isEmpty() && d.ClassName == name)
                return d.Events;
        for (const TItemEvents &item : ItemEvents())
            if (name == QLatin1String(item.ClassName))
                return item.Events;
    }
    return {};
}

QString EventTypeName(int type)
{
    const char *key = eventTypeEnum().valueToKey(type);
    return key ? QString::fromLatin1(key) : QString();
}

// Walks the keys on each call, unlike ObjectTypeByName with its hash.
int EventTypeByName(const QString &name) { return valueByName(eventTypeEnum(), name); }

} // namespace kv
