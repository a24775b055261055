/*
 * Pins the fixed tables of the task model to their values: object type codes against names, class
 * names and operation words, event codes against names, and Excel function names by language.
 * Later tests go from the tables to behaviour, making an object for each type through the class
 * registry and filling a new switch or property change with its first items.
 * RegisterTaskModelClasses has to run before objects are made, so the tests that create them call
 * it first. The objects made get a local owner, which frees them when the test ends.
 */
#include "taskmodel/ExcelNames.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/TaskModelClasses.h"
#include "taskmodel/TaskChangeProp.h"
#include "taskmodel/TaskSwitch.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(ObjectTypes, NamesAndClassesCoverAllCodes)
{
    struct Case { int code; const char *name; const char *cls; };
    const std::vector<Case> cases = {
        {0, "obtNone", ""},           {1, "obtRoot", "TTaskRoot"},           {7, "obtNesting", "TNestingControl"},
        {16, "obtToolSeparator", "TTaskToolSeparator"},                      {18, "obtDataSet", "TTaskDataSet"},
        {21, "obtTabPage", "TTaskTabSheet"},                                 {42, "obtAnalytic", "TTaskAnalytic"},
        {51, "obtImageList", ""},     {58, "obtPopupMenu", "TTaskPopupMenu"}, {60, "obtFiles", "TTaskFiles"},
    };
    // Each row is checked both ways: code 18 must give "obtDataSet" and "TTaskDataSet", and the
    // name "obtDataSet" must give 18 again. An empty class name, as for 0 and 51, means the type
    // has a name but no class.
    for (const Case &c : cases) {
        EXPECT_EQ(ObjectTypeName(c.code), QString::fromLatin1(c.name)) << c.code;
        EXPECT_EQ(ObjectTypeClassName(c.code), QString::fromLatin1(c.cls)) << c.code;
        EXPECT_EQ(ObjectTypeByName(QString::fromLatin1(c.name)), c.code);
    }
    // Code 60 still has a name, so 61 checks the first code past it and -1 the one below the
    // range. Both give an empty string instead of failing.
    EXPECT_EQ(ObjectTypeName(61), QString());
    EXPECT_EQ(ObjectTypeName(-1), QString());
    // Not found is -1 and not 0, because 0 is the valid code of obtNone.
    EXPECT_EQ(ObjectTypeByName("obtNoSuchType"), -1);
    EXPECT_EQ(ObjectTypeByName(""), -1);
    // Looking up a name ignores case.
    EXPECT_EQ(ObjectTypeByName("OBTFORM"), 2);
    for (int i = 0; i < ObjectTypeCount; ++i)
        EXPECT_FALSE(ObjectTypeName(i).isEmpty()) << i;
}

TEST(ObjectTypes, FunctionWordsAppendInOrder)
{
    // The list starts with "x" to show that the words are appended and what the caller already
    // holds is kept.
    QStringList list{"x"};
    GetObjectFunctions(obtTimer, &list);
    EXPECT_EQ(list, (QStringList{"x", "Active", "Deactive"}));

    const QStringList ds = ObjectFunctions(obtDataSet);
    // ASSERT stops the test here if the size is wrong, since first() and last() below need a list
    // that isn't empty.
    ASSERT_EQ(ds.size(), 19);
    EXPECT_EQ(ds.first(), "Open");
    EXPECT_EQ(ds.last(), "FieldsService");
    EXPECT_EQ(ObjectFunctions(obtSession), (QStringList{"LogOn", "LogOff", "Commit", "Rollback"}));
    EXPECT_EQ(ObjectFunctions(obtPreviewReport), (QStringList{"Show", "Print"}));
    for (int t : {14, 19, 26, 42, 46, 50, 52, 53, 54, 55, 56, 57, 59, 60})
        EXPECT_EQ(ObjectFunctions(t), QStringList{"Execute"}) << t;
    // Valid types without operations and codes outside the range, 61 and -3, both give an empty
    // list.
    for (int t : {0, 4, 22, 44, 45, 51, 61, -3})
        EXPECT_TRUE(ObjectFunctions(t).isEmpty()) << t;
    GetObjectFunctions(obtRoot, static_cast<QStringList *>(nullptr)); // no crash
}

TEST(EventTypes, CodesFollowTheList)
{
    // Codes are positions in the list, so a name inserted in the middle shifts those after it. The
    // samples are spread out to catch that, and 61 and 62 fix the end.
    EXPECT_EQ(EventTypeName(0), "etNone");
    EXPECT_EQ(EventTypeName(25), "etBeforeLogon");
    EXPECT_EQ(EventTypeName(29), "etBeforeInsert");
    EXPECT_EQ(EventTypeName(42), "etAfterCancel");
    EXPECT_EQ(EventTypeName(46), "etBeforeExecute");
    EXPECT_EQ(EventTypeName(56), "etCancel");
    EXPECT_EQ(EventTypeName(61), "etAfterUpdate");
    EXPECT_EQ(EventTypeName(62), QString());
    EXPECT_EQ(EventTypeByName("etTimer"), 57);
}

TEST(ExcelNames, ByLanguage)
{
    EXPECT_EQ(GetExcelFunctionName(1033, 2), "COUNTA");
    EXPECT_EQ(GetExcelFunctionName(1049, 2), QString::fromUtf8("СЧЁТЗ"));
    EXPECT_EQ(GetExcelFunctionName(1049, 1), QString::fromUtf8("СУММ"));
    // 7 is neither of the two languages tested above, and it gets the English name.
    EXPECT_EQ(GetExcelFunctionName(7, 3), "AVERAGE");
    for (int lang : {1033, 1049})
        for (int code : {0, 6, 7, -1})
            EXPECT_TRUE(GetExcelFunctionName(lang, code).isEmpty());
}

TEST(ObjectTypes, ClassNamesLeadToRegisteredClasses)
{
    RegisterTaskModelClasses();
    // The task objects this layer builds are registered; every registered type makes its own class.
    for (int type : {int(obtSession), int(obtDataSet), int(obtSQLScript), int(obtMessages)})
        EXPECT_NE(ObjectTypeClass(type), nullptr) << ObjectTypeName(type).toStdString();
    TNonVisualComponent owner;
    for (int type = 0; type < ObjectTypeCount; ++type) {
        const TRegisteredClass *cls = ObjectTypeClass(type);
        // A type ends in one of three ways: no class name, a class name whose class isn't
        // registered, or a registered class. The first two must throw EClassNotFound instead of
        // returning null.
        if (ObjectTypeClassName(type).isEmpty()) {
            EXPECT_EQ(cls, nullptr) << type;
            EXPECT_THROW(CreateTaskObject(type, &owner), EClassNotFound) << type;
            continue;
        }
        if (!cls) {
            EXPECT_THROW(CreateTaskObject(type, &owner), EClassNotFound) << type;
            continue;
        }
        // The name is checked on the registered entry and again on the object made, so a class
        // registered under another's name is caught.
        EXPECT_EQ(cls->Name, ObjectTypeClassName(type));
        QObject *obj = CreateTaskObject(type, &owner);
        ASSERT_NE(obj, nullptr) << type;
        EXPECT_EQ(ClassName(obj), ObjectTypeClassName(type)) << type;
        // Published properties are reachable through the class the registry made.
        EXPECT_FALSE(GetPropList(obj).isEmpty()) << type;
    }
}

TEST(ObjectTypes, LegendLettersSetTheirFlagsAndAnUnknownLetterFails)
{
    struct Case {
        const char *legend;
        bool made, control, filter, bindSource, namedMembers, conditionNamesMember;
    };
    // The rows differ in the letters that matter: c sets Control, f sets Filter and n neither.
    // "fisbvwt" has no m, so NamedMembers stays false, and r, found in the last row alone, sets
    // ConditionNamesMember.
    for (const Case &c : {Case{"-", false, false, false, false, false, false},
                          Case{"cisbwmt", true, true, false, true, true, false},
                          Case{"fisbvwt", true, false, true, true, false, false},
                          Case{"nisbvwmrt", true, false, false, true, true, true}}) {
        SCOPED_TRACE(c.legend);
        TObjectTypeInfo info;
        info.Filter = true; // a flag the legend lacks is cleared
        ApplyObjectTypeLegend(info, QString::fromLatin1(c.legend));
        EXPECT_EQ(info.Made, c.made);
        EXPECT_EQ(info.Control, c.control);
        EXPECT_EQ(info.Filter, c.filter);
        EXPECT_EQ(info.BindSource, c.bindSource);
        EXPECT_EQ(info.NamedMembers, c.namedMembers);
        EXPECT_EQ(info.ConditionNamesMember, c.conditionNamesMember);
    }
    // a mistyped letter stops the table from being built rather than leaving a capability unset
    TObjectTypeInfo info;
    info.Type = obtDataSet;
    EXPECT_THROW(ApplyObjectTypeLegend(info, QStringLiteral("nisbvwmrtx")), EListError);
    // Letters are matched by case: "CI" fails although c and i are both valid.
    EXPECT_THROW(ApplyObjectTypeLegend(info, QStringLiteral("CI")), EListError);
    // the real table passes
    for (int type = 0; type < ObjectTypeCount; ++type)
        ASSERT_NE(ObjectTypeInfo(type), nullptr) << type;
    EXPECT_TRUE(ObjectTypeHas(obtFilterTreeView, &TObjectTypeInfo::NamedMembers));
    EXPECT_TRUE(ObjectTypeHas(obtDataSet, &TObjectTypeInfo::ConditionNamesMember));
}

TEST(ObjectTypes, ASwitchAndAPropertyChangeStartWithTheirFirstItems)
{
    RegisterTaskModelClasses();
    TNonVisualComponent owner;
    for (int type = 0; type < ObjectTypeCount; ++type) {
        const TObjectTypeInfo *info = ObjectTypeInfo(type);
        const bool starts = type == obtSwitch || type == obtChangeProp;
        // FirstItems can be empty, so a caller has to test it before calling; here just these two
        // types have it.
        EXPECT_EQ(bool(info->Class.FirstItems), starts) << ObjectTypeName(type).toStdString();
    }
    QObject *sw = CreateTaskObject(obtSwitch, &owner); // the owner frees both
    ObjectTypeInfo(obtSwitch)->Class.FirstItems(sw);
    TTaskSwitchItems *items = qobject_cast<TTaskSwitch *>(sw)->Items();
    // ASSERT guards the GetItem calls below, which index both items.
    ASSERT_EQ(items->Count(), 2);
    EXPECT_EQ(items->GetItem(0)->Type(), sitGroup);
    EXPECT_EQ(items->GetItem(1)->Type(), sitCondition);
    EXPECT_EQ(items->GetItem(1)->Operation(), otIf);
    // The condition hangs under the group: its FK_ID is the ID the group was given, so the group
    // must come first.
    EXPECT_EQ(items->GetItem(1)->FK_ID(), items->GetItem(0)->ID());
    QObject *change = CreateTaskObject(obtChangeProp, &owner);
    ObjectTypeInfo(obtChangeProp)->Class.FirstItems(change);
    EXPECT_EQ(qobject_cast<TTaskChangeProp *>(change)->Items()->Count(), 1);
}
