/*
 * Exercises small value helpers: rounding, text and SQL quoting, variant conditions and orderings,
 * list lookup and posting a data set. Rounding, conditions and orderings run from tables whose
 * rows hold the input and the expected result, and a failure message identifies the row. The tests
 * share no state. In the posting test the order of calls matters, because each check relies on the
 * state the data set was left in.
 */
#include "foundation/Values.h"
#include "platform/core/Strings.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/DataSet.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(Values, RoundToUpFromJustBelowTheHalf)
{
    struct Case {
        double value;
        int digits;
        double expected;
    };
    // Halves go up towards positive infinity, so 1.5 gives 2 but -1.5 gives -1. A value a hair
    // below the half is lifted too: 1.49995 is 0.00005 short and gives 2, while 0.4998 is 0.0002
    // short and gives 0. The gap counts after scaling by the digits: 1.00498 at 2 digits becomes
    // 100.498, 0.002 short, and gives 1.0.
    const std::vector<Case> cases = {
        {2.675, 2, 2.68},   {1.49995, 0, 2},     {-1.5, 0, -1},     {1.5, 0, 2},        {0.5, 0, 1},
        {-0.5, 0, 0},       {0.4998, 0, 0},      {1.005, 2, 1.01},  {1.00498, 2, 1.0},  {9.995, 2, 10.0},
        {99.5, 0, 100},     {1234.5, -2, 1200},  {1250, -2, 1300},  {0.04, 1, 0.0},     {0.05, 1, 0.1},
        {0.0004, 0, 0},     {123.456, 5, 123.456}, {-2.675, 2, -2.67}, {0, 2, 0},       {1e-320, 2, 0},
        {0.125, 2, 0.13},   {-0.004, 2, 0.0},    {-2.5, 0, -2},     {-2.51, 0, -3},     {2.49996, 0, 3},
        {1249.9, -2, 1200},
    };
    for (const Case &c : cases) {
        const double r = RoundTo(c.value, c.digits);
        EXPECT_EQ(r, c.expected) << c.value << " to " << c.digits;
        // Zero and negative zero compare equal, so the check above would accept -0.0 for -0.5 or
        // -0.004; only the sign bit tells them apart.
        EXPECT_FALSE(std::signbit(r) && r == 0) << c.value << " gives negative zero";
    }
    // NaN is unequal even to itself, so it cannot be a table row checked with EXPECT_EQ.
    EXPECT_TRUE(std::isnan(RoundTo(std::nan(""), 2)));
}

TEST(Values, TextHelpers)
{
    EXPECT_EQ(SQLQuote("O'Brien"), "'O''Brien'");
    EXPECT_EQ(SQLQuote(QStringLiteral("a") + QChar(1) + QChar(2) + "b"), "'a*?b'");
    EXPECT_EQ(SQLQuote(""), "''");
    EXPECT_EQ(JoinWithSeparator("", "x", ","), "x");
    EXPECT_EQ(JoinWithSeparator("a", "x", ","), "a,x");
    // The two sides are not treated alike: an empty left part drops the separator, an empty right
    // part keeps it.
    EXPECT_EQ(JoinWithSeparator("a", "", ","), "a,");
    QString t = "aAaa";
    ReplaceAll(t, "a", "b");
    EXPECT_EQ(t, "bAbb");
    ReplaceAll(t, "", "z");
    EXPECT_EQ(t, "bAbb");
    EXPECT_TRUE(SameTextIC(QString::fromUtf8("Ёжик"), QString::fromUtf8("ёЖИК")));
    EXPECT_FALSE(SameTextIC("a", "b"));
    EXPECT_EQ(IfEmpty("", "d"), "d");
    EXPECT_EQ(IfEmpty(" ", "d"), " ");
    EXPECT_EQ(DoubleQuoted("x"), "\"x\"");
}

TEST(Values, ValueConditions)
{
    const QVariant null = Null(), none = Unassigned();
    struct Case {
        const char *name;
        QVariant value;
        int condition;
        QVariant compare;
        bool expected;
        QVariant selected = QVariant();
    };
    // A null value fails the comparisons tried here, even not-equal and not-contains. Contains
    // looks for the value among the items of the compare list and ignores case; like looks for the
    // compare text inside the value and keeps case, so 12345 is like 234. vctSelValue sets the
    // value against selected instead of compare: 3 with compare 0 and selected 3 holds.
    const std::vector<Case> cases = {
        {"none never", 5, vctNone, 5, false},
        {"equal", 5, vctEqually, 5, true},
        {"equal mixed types", 5, vctEqually, QStringLiteral("5"), true},
        {"equal null", null, vctEqually, null, false},
        {"not equal", 5, vctNotEqually, 6, true},
        {"not equal of null and 5", null, vctNotEqually, 5, false},
        {"not equal of unassigned", none, vctNotEqually, 5, false},
        {"is null of null", null, vctIsNull, none, true},
        {"is null of unassigned", none, vctIsNull, none, true},
        {"is null of empty string", QString(""), vctIsNull, none, false},
        {"is not null of empty string", QString(""), vctIsNotNull, none, true},
        {"is not null of null", null, vctIsNotNull, none, false},
        {"more", 7, vctMore, 5, true},
        {"more equal", 5, vctMore, 5, false},
        {"more null", null, vctMore, 5, false},
        {"less", 2.5, vctLess, 3, true},
        {"more or equal", 5, vctMoreOrEqually, 5, true},
        {"more or equal below", 4, vctMoreOrEqually, 5, false},
        {"less or equal", 5, vctLessOrEqually, 5, true},
        {"less or equal above", 6, vctLessOrEqually, 5, false},
        {"strings compare with case", QStringLiteral("b"), vctEqually, QStringLiteral("B"), false},
        {"strings order", QStringLiteral("b"), vctMore, QStringLiteral("a"), true},
        {"contains ignores case", QStringLiteral("b"), vctContains, QStringLiteral("a,B,c"), true},
        {"contains quoted item", QStringLiteral("x y"), vctContains, QStringLiteral("a,\"x y\""), true},
        {"contains number", 2, vctContains, QStringLiteral("1,2,3"), true},
        {"contains missing item", QStringLiteral("d"), vctContains, QStringLiteral("a,b"), false},
        {"contains null", null, vctContains, QStringLiteral("a"), false},
        {"not contains", QStringLiteral("d"), vctNotContains, QStringLiteral("a,b"), true},
        {"not contains present", QStringLiteral("A"), vctNotContains, QStringLiteral("a,b"), false},
        {"not contains null", null, vctNotContains, QStringLiteral("a"), false},
        {"selected value", 3, vctSelValue, 0, true, 3},
        {"selected value differs", 3, vctSelValue, 3, false, 4},
        {"like keeps case", QStringLiteral("abc"), vctLike, QStringLiteral("B"), false},
        {"like", QStringLiteral("abc"), vctLike, QStringLiteral("bc"), true},
        {"like number", 12345, vctLike, 234, true},
        {"unknown code", 5, 13, 5, false},
        {"negative code", 5, -1, 5, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CheckValueCondition(c.value, c.condition, c.compare, c.selected), c.expected) << c.name;
}

TEST(Values, VariantConversionsAndOrderings)
{
    EXPECT_TRUE(VarIsNullOrEmpty(Null()));
    EXPECT_TRUE(VarIsNullOrEmpty(Unassigned()));
    EXPECT_FALSE(VarIsNullOrEmpty(QString("")));
    EXPECT_FALSE(VarIsNullOrEmpty(0));
    EXPECT_EQ(VarToFloatDef(Null()), 0.0);
    EXPECT_EQ(VarToFloatDef(2.5), 2.5);
    EXPECT_EQ(VarToFloatDef(QStringLiteral("1,5")), 1.5);
    EXPECT_EQ(VarToIntDef(Unassigned()), 0);
    EXPECT_EQ(VarToIntDef(QStringLiteral("42")), 42);

    struct Case {
        const char *name;
        QVariant a, b;
        bool equal, less;
    };
    // Type is weighed before value, unlike vctEqually above, for which 5 equals the text 5.
    // CompareVariants tells whether a sorts before b, so unassigned comes before null but not the
    // reverse, and equal values give false, as a strict ordering needs.
    const std::vector<Case> cases = {
        {"same ints", 1, 1, true, false},
        {"smaller int", 1, 2, false, true},
        {"int vs double: types differ", 1, 1.0, false, true}, // varInteger (3) before varDouble (5)
        {"string vs int: types differ", QStringLiteral("1"), 1, false, false},
        {"both null", Null(), Null(), true, false},
        {"both unassigned", Unassigned(), Unassigned(), true, false},
        {"null vs unassigned", Null(), Unassigned(), false, false},
        {"unassigned vs null", Unassigned(), Null(), false, true},
        {"strings", QStringLiteral("a"), QStringLiteral("b"), false, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(VariantsEqual(c.a, c.b), c.equal) << c.name;
        EXPECT_EQ(CompareVariants(c.a, c.b), c.less) << c.name;
    }
}

TEST(Values, SqlDateLiteralAndListItems)
{
    EXPECT_EQ(SQLDateLiteral(EncodeDate(2021, 3, 5) + EncodeTime(9, 41, 7, 0)),
              "TO_DATE('05.03.2021 09:41:07','DD.MM.YYYY HH24:MI:SS')");
    // A date is a count of days with the time of day as its fraction: 45000 is 15.03.2023 and 0.75
    // of a day is 18:00:00.
    EXPECT_EQ(SQLDateLiteral(45000.75), "TO_DATE('15.03.2023 18:00:00','DD.MM.YYYY HH24:MI:SS')");
    TStringList list;
    list.Add("a");
    list.Add("b");
    EXPECT_EQ(GetListItem(&list, 1), "b");
    EXPECT_EQ(GetListItem(&list, 2), "");
    EXPECT_EQ(GetListItem(nullptr, 0), "");
}

TEST(Values, PostIfEditingPostsOnlyEdits)
{
    // Freed by hand on the last line; a failed EXPECT does not leave the test, so that line is
    // still reached.
    TDataSet *ds = Create<TDataSet>(nullptr);
    TFieldDef def;
    def.Name = "A";
    def.DataType = ftInteger;
    ds->FieldDefs().Add(def);
    EXPECT_FALSE(PostIfEditing(nullptr));
    EXPECT_FALSE(PostIfEditing(ds)); // closed
    ds->Open();
    EXPECT_FALSE(PostIfEditing(ds)); // browsing
    ds->Append();
    ds->FieldByName("A")->SetAsInteger(5);
    // True means there was a pending change and it was posted, which returns the state to
    // dsBrowse.
    EXPECT_TRUE(PostIfEditing(ds));
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->RecordCount(), 1);
    ds->Edit();
    ds->FieldByName("A")->SetAsInteger(6);
    EXPECT_TRUE(PostIfEditing(ds));
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->FieldByName("A")->AsInteger(), 6);
    Free(ds);
}
