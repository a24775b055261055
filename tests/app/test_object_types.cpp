// The one descriptor of every object type as the program registers its layers: each listed property is
// one the class publishes, the palette and the placement rule, the defaults lists and the runner's part.
#include "app/Startup.h"
#include "controls/TaskActions.h"
#include "inspector/BindEditors.h"
#include "inspector/ClassInspector.h"
#include "inspector/FieldEditors.h"
#include "inspector/TaskEditorRegistry.h"
#include "inspector/TaskEditors.h"
#include "foundation/Serializer.h"
#include "platform/core/Collection.h"
#include "platform/core/Published.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "runner/TaskMainFrame.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskEvents.h"
#include "taskmodel/TaskInterfaces.h"
#include "taskmodel/TaskObjects.h"
#include "tests/taskmodel/TestTaskHost.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace kv;

namespace {

class ObjectTypesTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterProgramClasses(); }
};

QStringList Listed(const TObjectTypeInfo &info)
{
    QStringList out;
    for (const QString &name : info.Class.Properties.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (name != QLatin1String("????"))
            out << name;
    return out;
}

} // namespace

TEST_F(ObjectTypesTest, EveryListedPropertyIsPublishedByTheClass)
{
    // names the stored lists carry that the class does not publish: a stored value of such a name is kept
    // with the object and written back as it stood (none is lost, checked below). "Stype" is a misspelling the
    // stored lists have always had. A name added to a list without its property fails here.
    const QMap<int, QStringList> carried{
        {obtSizePanel, {QStringLiteral("TabStop")}},
        {obtLabel3D, {QStringLiteral("Anchors")}},
        {obtBevel, {QStringLiteral("Stype"), QStringLiteral("Enabled")}},
        {obtDBGrid, {QStringLiteral("DataSet"), QStringLiteral("FooterItems"), QStringLiteral("ParentCtl3D")}},
        {obtDBInspector, {QStringLiteral("Ctl3D"), QStringLiteral("ParentCtl3D")}},
        {obtFilterComboBox, {QStringLiteral("EnterAsTab"), QStringLiteral("CharUpperFirst")}},
        {obtFilterDateTime, {QStringLiteral("EnterAsTab"), QStringLiteral("EditFormat"), QStringLiteral("TabStop")}},
        {obtFilterMonthYear, {QStringLiteral("TabStop")}},
        {obtFilterCheckBox, {QStringLiteral("EnterAsTab")}},
        {obtFilterEdit, {QStringLiteral("EnterAsTab")}},
        {obtTabPage, {QStringLiteral("Color")}},
        {obtDBTreeView, {QStringLiteral("Options")}},
        {obtDBImage, {QStringLiteral("Anchors")}},
        {obtDBEdit, {QStringLiteral("Flat"), QStringLiteral("Ctl3D"), QStringLiteral("EnterAsTab"),
                     QStringLiteral("ParentCtl3D")}},
        {obtDBMemo, {QStringLiteral("Flat"), QStringLiteral("Ctl3D"), QStringLiteral("EnterAsTab"),
                     QStringLiteral("ParentCtl3D")}},
        {obtDBDateTime, {QStringLiteral("Anchors"), QStringLiteral("Flat"), QStringLiteral("Ctl3D"),
                         QStringLiteral("TabStop"), QStringLiteral("EnterAsTab"), QStringLiteral("ParentCtl3D")}},
        {obtDBNumber, {QStringLiteral("Flat"), QStringLiteral("Ctl3D"), QStringLiteral("EnterAsTab"),
                       QStringLiteral("ParentCtl3D")}},
        {obtDBCheckBox, {QStringLiteral("Flat"), QStringLiteral("Ctl3D"), QStringLiteral("ParentCtl3D")}},
        {obtDBLookup, {QStringLiteral("Anchors"), QStringLiteral("Flat"), QStringLiteral("Ctl3D"),
                       QStringLiteral("TabStop"), QStringLiteral("EnterAsTab"), QStringLiteral("ParentCtl3D")}},
        {obtFilterTreeView, {QStringLiteral("Ctl3D"), QStringLiteral("ParentCtl3D")}},
        {obtEdit, {QStringLiteral("Flat"), QStringLiteral("Ctl3D"), QStringLiteral("EnterAsTab"),
                   QStringLiteral("ParentCtl3D"), QStringLiteral("MRUList"), QStringLiteral("EnterAsTab")}},
        {obtPopupMenu, {QStringLiteral("ObjectID")}},
    };
    int walked = 0;
    for (int type : ObjectTypeCodes()) {
        const TObjectTypeInfo *info = ObjectTypeInfo(type);
        ASSERT_NE(info, nullptr);
        if (!info->ClassBuilt)
            continue;
        SCOPED_TRACE(ObjectTypeName(type).toStdString());
        ASSERT_FALSE(info->ClassName.isEmpty());
        ASSERT_NE(FindClass(info->ClassName), nullptr) << "the class the descriptor names is registered";
        TPanel owner(nullptr);
        QObject *object = CreateTaskObject(type, &owner);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(QString::fromLatin1(object->metaObject()->className()).section(QStringLiteral("::"), -1),
                  info->ClassName);
        QSet<QString> published;
        for (const TPropInfo &p : GetPropList(object))
            published << p.Name();
        QStringList missing;
        for (const QString &name : Listed(*info))
            if (!published.contains(name))
                missing << name;
        EXPECT_EQ(missing.join(QLatin1Char(';')).toStdString(), carried.value(type).join(QLatin1Char(';')).toStdString());
        // the object's text as the designer writes it keeps every stored value of those names
        QStringList lost;
        for (const QString &name : missing) {
            const QString element = QStringLiteral("<%1>stored %1</%1>").arg(name);
            ObjectFromText(object, QStringLiteral("<%1>%2</%1>").arg(info->ClassName, element));
            if (!TaskObjectToText(object, type).contains(element))
                lost << name;
        }
        EXPECT_TRUE(lost.isEmpty()) << "lost: " << lost.join(u' ').toStdString();
        ++walked;
    }
    // every type with a live object has its class registered by some layer
    for (int type : ObjectTypeCodes())
        if (!ObjectTypeClassName(type).isEmpty()) {
            EXPECT_TRUE(ObjectTypeInfo(type)->ClassBuilt) << ObjectTypeName(type).toStdString();
        }
    EXPECT_EQ(walked, ObjectTypeCount - 2) << "all but obtNone and obtImageList";
}

TEST_F(ObjectTypesTest, PaletteAndPlacementRules)
{
    int onPalette = 0;
    QStringList pages;
    for (int type : ObjectTypeCodes()) {
        const TObjectTypeInfo *info = ObjectTypeInfo(type);
        if (info->PalettePage.isEmpty())
            continue;
        ++onPalette;
        EXPECT_FALSE(info->PaletteCaption.isEmpty());
        EXPECT_GE(info->ImageIndex, 0);
        if (!pages.contains(info->PalettePage))
            pages << info->PalettePage;
    }
    EXPECT_EQ(onPalette, 56);
    EXPECT_EQ(pages.size(), 5);
    for (int type : {obtRoot, obtContainer, obtFrame, obtImageList})
        EXPECT_TRUE(ObjectTypeInfo(type)->PalettePage.isEmpty()) << ObjectTypeName(type).toStdString();

    struct Case {
        int parent, child;
        bool allowed;
    };
    const Case cases[] = {
        {0, obtForm, true},           {obtRoot, obtForm, false},        {0, obtModule, true},
        {obtDataSet, obtDataSet, true}, {obtDataSet, obtSQLScript, false}, {obtModule, obtSQLScript, true},
        {obtToolBar, obtFilterEdit, true}, {obtToolBar, obtFilterTreeView, false}, {obtStatusBar, obtAction, true},
        {obtStatusBar, obtToolSeparator, false}, {obtToolBar, obtToolSeparator, true}, {obtPageControl, obtTabPage, true},
        {obtPanel, obtTabPage, false}, {obtTabPage, obtDBGrid, true},  {obtGroup, obtDBGrid, false},
        {obtPopupMenu, obtAction, true}, {obtModule, obtPopupMenu, true}, {0, obtRoot, false},
        {obtForm, obtContainer, false}, {0, obtNone, false},          {0, 61, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CanPlaceObject(c.parent, c.child), c.allowed) << c.parent << " <- " << c.child;
    EXPECT_TRUE(ObjectTypeInfo(obtPanel)->Container);
    EXPECT_TRUE(ObjectTypeInfo(obtDataSet)->Container);
    EXPECT_FALSE(ObjectTypeInfo(obtLabel)->Container);
}

TEST_F(ObjectTypesTest, DefaultsAreWrittenWithTheStoredListOfTheTypesThatKeepThem)
{
    const QSet<int> keeping{obtForm,           obtSizePanel,      obtDataSet,    obtDBGrid,  obtDBInspector,
                            obtFilterComboBox, obtFilterDateTime, obtFilterEdit, obtAnalytic};
    for (int type : ObjectTypeCodes()) {
        SCOPED_TRACE(ObjectTypeName(type).toStdString());
        const QString list = DefaultsPropertyList(type);
        EXPECT_EQ(!list.isEmpty(), keeping.contains(type));
        if (!list.isEmpty()) {
            EXPECT_EQ(list, ObjectTypeInfo(type)->Class.Properties);
            EXPECT_TRUE(list.split(QLatin1Char(';')).contains(obtDataSet == type ? QStringLiteral("SaveSort")
                                                                                 : QStringLiteral("DefaultOptions")));
        }
    }
}

TEST_F(ObjectTypesTest, TheRunnerKeepsItsPartInTheDescriptorAndTheObjectsAnswerForThemselves)
{
    // only the words that need the runtime are registered (a report shown with the task's data sets)
    for (int type : {obtReport, obtPreviewReport}) {
        const TRunnerTypePart *part = RunnerPart(type);
        ASSERT_NE(part, nullptr) << ObjectTypeName(type).toStdString();
        EXPECT_TRUE(part->Command) << ObjectTypeName(type).toStdString();
    }
    EXPECT_TRUE(RunnerPart(obtNesting)->GroupWiring[3]);
    EXPECT_TRUE(RunnerPart(obtAnalytic)->GroupWiring[3]);
    EXPECT_TRUE(RunnerPart(obtDBGrid)->Wiring);
    EXPECT_EQ(RunnerPart(obtLabel), nullptr);
    // every other type with function words answers them itself, and the value and defaults keepers say so
    auto *owner = Create<TForm>(nullptr);
    for (int type = 1; type < ObjectTypeCount; ++type) {
        if (!ObjectTypeInfo(type)->ClassBuilt || ObjectFunctions(type).isEmpty() || type == obtReport ||
            type == obtForm || type == obtModule || type == obtToolSeparator)
            continue;
        QObject *object = CreateTaskObject(type, owner);
        EXPECT_TRUE(dynamic_cast<ITaskObject *>(object)) << ObjectTypeName(type).toStdString();
    }
    for (int type : {obtMemory, obtEdit, obtFilterComboBox, obtFilterDateTime, obtFilterMonthYear, obtFilterCheckBox,
                     obtFilterEdit})
        EXPECT_TRUE(dynamic_cast<ITaskValue *>(CreateTaskObject(type, owner))) << ObjectTypeName(type).toStdString();
    for (int type : {obtDBGrid, obtDBInspector, obtSizePanel, obtFilterComboBox, obtAnalytic})
        EXPECT_TRUE(dynamic_cast<ITaskDefaults *>(CreateTaskObject(type, owner))) << ObjectTypeName(type).toStdString();
    Free(owner);
}

TEST_F(ObjectTypesTest, WhatOtherObjectsReadOfATypeItsClassAnswers)
{
    // the designer offers a type to binds, property changes and run conditions by its flags; the runtime then
    // asks the live object for a value or a member, so each flag must stand on what the class answers
    auto *owner = Create<TForm>(nullptr);
    int sources = 0;
    for (int type : ObjectTypeCodes()) {
        const TObjectTypeInfo *info = ObjectTypeInfo(type);
        SCOPED_TRACE(ObjectTypeName(type).toStdString());
        if (!info->ClassBuilt) {
            EXPECT_FALSE(info->BindSource || info->ValueSource || info->ConditionSubject || info->NamedMembers ||
                         info->GroupRoot || info->Filter);
            continue;
        }
        QObject *object = CreateTaskObject(type, owner);
        const bool value = dynamic_cast<ITaskValue *>(object) != nullptr;
        EXPECT_EQ(info->NamedMembers, dynamic_cast<ITaskMembers *>(object) != nullptr);
        EXPECT_EQ(info->BindSource, value || info->NamedMembers);
        EXPECT_FALSE(value && info->NamedMembers) << "one object is read one way";
        if (value) {
            EXPECT_TRUE(info->ValueSource);
            EXPECT_TRUE(info->ConditionSubject);
        }
        if (info->ValueSource || info->ConditionSubject) {
            EXPECT_TRUE(info->BindSource);
        }
        // a filter stands on a tool bar as the bar lays its filters out
        EXPECT_EQ(info->Filter, dynamic_cast<TToolBarFilter *>(object) != nullptr);
        if (info->Filter) {
            EXPECT_TRUE(CanPlaceObject(obtToolBar, type));
        }
        // a group's objects are edited in its tree, so none of them is one a form's surface would show
        if (info->GroupRoot) {
            for (int child : ObjectTypeCodes()) {
                if (CanPlaceObject(type, child)) {
                    EXPECT_FALSE(CanPlaceObject(obtForm, child)) << ObjectTypeName(child).toStdString();
                }
            }
        }
        // a run condition naming a member asks the object whether a command may run
        if (info->ConditionNamesMember) {
            EXPECT_TRUE(info->NamedMembers && info->ConditionSubject);
            EXPECT_TRUE(dynamic_cast<ITaskObject *>(object));
        }
        // what the designer adds itself is placed by no one, and a bar laying its objects out holds some
        if (!info->AddedUnder.isEmpty()) {
            EXPECT_TRUE(info->Parents.isEmpty());
            EXPECT_TRUE(info->PalettePage.isEmpty());
            for (int parent : info->AddedUnder)
                EXPECT_TRUE(ObjectTypeInfo(parent)->Container) << ObjectTypeName(parent).toStdString();
        }
        if (info->LaysOutItsObjects) {
            EXPECT_TRUE(info->Container);
        }
        // a property change sets what an object shows or does, never a holder the designer adds or a bar's layout
        if (info->PropertyTarget) {
            EXPECT_TRUE(info->AddedUnder.isEmpty());
            EXPECT_FALSE(info->LaysOutItsObjects);
        }
        sources += info->BindSource;
    }
    EXPECT_EQ(sources, 10);
    Free(owner);
}

TEST_F(ObjectTypesTest, TheInspectorAsksEachTypeForItsEventsAndEditors)
{
    // a type is added in one place per layer: a class with events, a filter or a data control whose
    // descriptor lacks what the inspector and the tool bar ask of it fails here, and so does the reverse
    RegisterTaskEditors();
    auto *form = Create<TForm>(nullptr);
    auto *inspector = SetupControl(new TClassInspector(form), QStringLiteral("Inspector"), form, alClient);
    const auto row = [inspector](const QString &path) { return inspector->IndexOfPath(path); };
    const auto editorAt = [inspector](int index) { return inspector->GetItem(index)->Editor.get(); };
    int withEvents = 0;
    for (int type : ObjectTypeCodes()) {
        const TObjectTypeInfo *info = ObjectTypeInfo(type);
        SCOPED_TRACE(ObjectTypeName(type).toStdString());
        if (!info->ClassBuilt) {
            EXPECT_TRUE(info->Events.isEmpty() && !info->BarLayout && info->DataField == TDataFieldUse::None);
            continue;
        }
        QObject *object = CreateTaskObject(type, form);
        inspector->Load(object);
        auto *events = object->metaObject()->indexOfProperty("Events") >= 0
                           ? qobject_cast<TTaskEvents *>(GetObjectProp(object, "Events"))
                           : nullptr;
        // these classes keep an event list whose row offers etNone alone, as it always has
        const bool noKinds = type == obtDBInspector || type == obtDBTreeView || type == obtFiles;
        EXPECT_EQ(events != nullptr, !info->Events.isEmpty() || noKinds) << "the class has events when its type lists them";
        EXPECT_EQ(row(QStringLiteral("Events")) >= 0, events != nullptr);
        if (noKinds) {
            EXPECT_TRUE(info->Events.isEmpty());
        }
        if (events) {
            withEvents += !info->Events.isEmpty();
            // a new event of the object offers the type's kinds, in their order
            TCollectionItem *event = events->Add();
            inspector->Load(event);
            const int kind = row(QStringLiteral("Type"));
            ASSERT_GE(kind, 0);
            TMPropertyEditor *editor = editorAt(kind);
            editor->GetValues();
            QStringList offered, listed{QStringLiteral("etNone")};
            for (int i = 0; i < editor->Values->Count(); ++i)
                offered << editor->Values->Get(i);
            for (TEventType e : info->Events)
                listed << EventTypeName(e);
            EXPECT_EQ(offered, listed);
            inspector->Load(object);
        }
        // a filter: placed on a tool bar the way its layout says, its default SQL in the SQL editor
        EXPECT_EQ(info->BarLayout.has_value(), info->Filter);
        if (info->Filter) {
            const int sql = row(QStringLiteral("DefaultSQLText"));
            ASSERT_GE(sql, 0);
            EXPECT_TRUE(dynamic_cast<TSQLEditProperty *>(editorAt(sql)));
        }
        // a data control: its DataField offers the data set's fields it can show (a filter's DataField is
        // a name of its own, typed in)
        const int field = row(QStringLiteral("DataField"));
        if (info->DataField != TDataFieldUse::None) {
            ASSERT_GE(field, 0);
        }
        if (field >= 0) {
            TMPropertyEditor *editor = editorAt(field);
            EXPECT_EQ(dynamic_cast<TCustomFieldNameProperty *>(editor) ||
                          dynamic_cast<TLookupFieldNameDataSetProperty *>(editor),
                      info->DataField != TDataFieldUse::None);
        }
    }
    EXPECT_EQ(withEvents, 32);
    Free(form);
}

TEST_F(ObjectTypesTest, ATaskToolBarLaysOutEveryFilterTypeAsItsDescriptorSays)
{
    auto *form = Create<TForm>(nullptr);
    kvtest::TTestTaskHost host;
    auto *task = new TTask(nullptr, &host);
    auto *bar = static_cast<TTaskToolBar *>(CreateTaskObject(obtToolBar, task));
    bar->SetParent(form);
    QList<std::pair<int, TWinControl *>> placed;
    int id = 0;
    for (int type : ObjectTypeCodes()) {
        if (!ObjectTypeHas(type, &TObjectTypeInfo::Filter))
            continue;
        TTaskCollectionObject *r = task->Objects()->Add();
        r->SetID(++id);
        r->SetType(TObjectType(type));
        QObject *object = CreateTaskObject(type, task);
        auto *control = dynamic_cast<TWinControl *>(object);
        ASSERT_NE(control, nullptr) << ObjectTypeName(type).toStdString();
        control->SetName(QStringLiteral("Filter%1").arg(id));
        bar->AddObject(r, object);
        placed.append({type, control});
    }
    ASSERT_EQ(placed.size(), 5);
    bar->ArrangeObjects();
    EXPECT_TRUE(host.Boxes.isEmpty()) << host.Boxes.value(0).Text.toStdString();
    for (const auto &[type, control] : placed) {
        SCOPED_TRACE(ObjectTypeName(type).toStdString());
        ASSERT_TRUE(ObjectTypeInfo(type)->BarLayout);
        const TFilterBarLayout &layout = *ObjectTypeInfo(type)->BarLayout;
        EXPECT_EQ(control->Parent(), bar);
        if (layout.Sized) {
            EXPECT_EQ(control->Align(), alLeft);
        } else {
            EXPECT_EQ(control->Width(), layout.FixedWidth);
        }
        EXPECT_EQ(bool(dynamic_cast<TToolBarFilter *>(control)->OnDefaultChanged), layout.TellsDefault);
    }
    delete task;
    Free(form);
}

TEST_F(ObjectTypesTest, WhatAnObjectFileShowsBeforeALoadIsTheDescriptorsForEveryType)
{
    // before objects are loaded from a file the designer shows every value of a type that touches files and
    // refuses a change whose value is known only at run time for a type whose values change what runs: a class
    // that marks a property naming a place in the file system, files by mask, a program or mail recipients
    // touches files, and one whose items call objects or set their properties changes what runs; a property
    // whose name says it names one is marked
    static const QRegularExpression looksLikeAFileName(QStringLiteral("File|Director|Folder|Path|Recip"));
    auto *owner = Create<TForm>(nullptr);
    QStringList touching;
    for (int type : ObjectTypeCodes()) {
        const TObjectTypeInfo *info = ObjectTypeInfo(type);
        SCOPED_TRACE(ObjectTypeName(type).toStdString());
        if (info->TouchesFiles) {
            EXPECT_TRUE(info->ChangesWhatRuns);
            touching << ObjectTypeName(type);
        }
        if (!info->ClassBuilt) {
            EXPECT_FALSE(info->TouchesFiles || info->ChangesWhatRuns);
            continue;
        }
        QObject *object = CreateTaskObject(type, owner);
        const QStringList marked = FileNamingProperties(object->metaObject());
        const bool names = !marked.isEmpty();
        for (const QString &name : marked)
            EXPECT_TRUE(IsPublishedProp(object, name)) << "marked but not published: " << name.toStdString();
        bool calls = false;
        for (const TPropInfo &prop : GetPropList(object)) {
            if (prop.Name().contains(looksLikeAFileName)) {
                EXPECT_TRUE(marked.contains(prop.Name())) << "not marked as naming files: " << prop.Name().toStdString();
            }
            auto *items = prop.Kind() == tkClass && prop.Name() != QLatin1String("Events")
                              ? qobject_cast<TCollection *>(GetObjectProp(object, prop))
                              : nullptr;
            if (!items)
                continue;
            TCollectionItem *item = items->Add();
            calls = calls || (IsPublishedProp(item, QStringLiteral("ObjectID")) &&
                              (IsPublishedProp(item, QStringLiteral("Function")) ||
                               IsPublishedProp(item, QStringLiteral("PropName"))));
            delete item;
        }
        EXPECT_EQ(info->TouchesFiles, names);
        EXPECT_EQ(info->ChangesWhatRuns, names || calls);
    }
    EXPECT_EQ(touching.size(), 5) << touching.join(u' ').toStdString();
    Free(owner);
}
