// Run values of an analytic: conditions and texts of own and inherited values, narrowing of periods,
// copying into a sub-analytic's values, period bounds, and the helpers that fill real combo boxes, date
// edits and trees.
#include "analytics/AnalyticValues.h"
#include "components/TreeViews.h"
#include "controls/DataEdits.h"
#include "foundation/Serializer.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/StdCtrls.h"
#include "tests/common/ModalAnswers.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// The date gives the whole days and the time the fraction, and their sum is one TDateTime. With
// the time left out, the result is midnight at the start of that day.
TDateTime Day(int y, int m, int d, int h = 0, int n = 0, int s = 0) { return EncodeDate(y, m, d) + EncodeTime(h, n, s, 0); }

TEST(AnalyticValues, ConditionJoinsDateThenGroupingValues)
{
    struct Case {
        const char *what;
        std::function<void(TAnalyticValues &)> fill;
        const char *all;
        const char *inherited;
    };
    // The bool passed to each add call marks a value as inherited. GetSQLCondition(true) joins all
    // values, GetSQLCondition(false) the inherited ones only. In the third row A is added before
    // the date, yet the date condition comes first; the own value B is missing from the inherited
    // text. Without values the result is empty, with no stray "and".
    const Case cases[] = {
        {"empty", [](TAnalyticValues &) {}, "", ""},
        {"one date",
         [](TAnalyticValues &v) {
             v.Date()->AddOrNarrow(QStringLiteral("2020"), QStringLiteral("D >= :D1"), false, QStringLiteral("D"), 1,
                                   QStringLiteral("D"), 2);
         },
         "D >= :D1", ""},
        {"date and two groupings",
         [](TAnalyticValues &v) {
             v.Grouping()->Add(QStringLiteral("A"), QString(), true, QStringLiteral("1"), QStringLiteral("A = 1"));
             v.Date()->AddOrNarrow(QStringLiteral("2020"), QStringLiteral("D < :D2"), true, QStringLiteral("D"), 1,
                                   QStringLiteral("D"), 2);
             v.Grouping()->Add(QStringLiteral("B"), QString(), false, QStringLiteral("x"), QStringLiteral("B = 'x'"));
         },
         "D < :D2 and A = 1 and B = 'x'", "D < :D2 and A = 1"},
        {"only groupings",
         [](TAnalyticValues &v) {
             v.Grouping()->Add(QStringLiteral("A"), QString(), false, QStringLiteral("1"), QStringLiteral("A = 1"));
             v.Grouping()->Add(QStringLiteral("B"), QString(), true, QStringLiteral("2"), QStringLiteral("B = 2"));
         },
         "A = 1 and B = 2", "B = 2"},
    };
    for (const Case &c : cases) {
        TAnalyticValues values;
        c.fill(values);
        EXPECT_EQ(values.GetSQLCondition(true), QString::fromLatin1(c.all)) << c.what;
        EXPECT_EQ(values.GetSQLCondition(false), QString::fromLatin1(c.inherited)) << c.what;
    }
}

TEST(AnalyticValues, TextsOfGroupingValues)
{
    TGroupingValues values;
    TGroupingValue *bare = values.Add(QStringLiteral("STORE_ID"), QString(), false, QStringLiteral("Центральный"),
                                      QStringLiteral("STORE_ID = 1"));
    // An empty column caption falls back to the field name, so the text starts with STORE_ID. The
    // second value has a caption, and the two lines are joined by a line break without one at the
    // end.
    EXPECT_EQ(bare->GetText(), QStringLiteral("STORE_ID: Центральный"));
    values.Add(QStringLiteral("CITY"), QStringLiteral("Город"), true, QStringLiteral("Омск"), QStringLiteral("CITY = 'Омск'"));
    EXPECT_EQ(values.GetText(true), QStringLiteral("STORE_ID: Центральный\nГород: Омск"));
    EXPECT_EQ(values.GetText(false), QStringLiteral("Город: Омск"));
    // no check for a value of the same column: both stay
    values.Add(QStringLiteral("CITY"), QString(), false, QStringLiteral("Тара"), QString());
    EXPECT_EQ(values.Count(), 3);
    // With two values for CITY the search returns the one added first. The name has to match in
    // case as well.
    EXPECT_EQ(values.FindByFieldName(QStringLiteral("CITY"))->Value(), QStringLiteral("Омск"));
    EXPECT_EQ(values.FindByFieldName(QStringLiteral("city")), nullptr);

    TGroupingValues own;
    own.Add(QStringLiteral("A"), QString(), false, QStringLiteral("1"), QStringLiteral("A = 1"));
    // A list with own values only has nothing inherited to show, so both the text and the
    // condition are empty, which callers must be ready for.
    EXPECT_EQ(own.GetText(false), QString());
    EXPECT_EQ(own.GetSQLCondition(false), QString());
}

TEST(DateValues, AddOrNarrowReplacesAnEnclosingPeriodOfTheSameColumns)
{
    const QString b = QStringLiteral("BEGIN_DATE"), e = QStringLiteral("END_DATE");
    // The base period is the whole of 2020. A new period replaces it if it lies inside on the same
    // two columns, with equal ends counting as inside; March gives one entry. December 2019 to
    // January 2020 sticks out at the start, so both entries stay. A different column at either end
    // also keeps both, even though the dates would fit.
    const struct {
        const char *what;
        QString one, two;
        TDateTime from, to;
        int count;
    } cases[] = {
        {"inside", b, e, Day(2020, 3, 1), Day(2020, 3, 31), 1},
        {"the same period", b, e, Day(2020, 1, 1), Day(2020, 12, 31), 1},
        {"overlapping at the start", b, e, Day(2019, 12, 1), Day(2020, 1, 31), 2},
        {"overlapping at the end", b, e, Day(2020, 12, 1), Day(2021, 1, 31), 2},
        {"another start column", e, e, Day(2020, 3, 1), Day(2020, 3, 31), 2},
        {"another end column", b, b, Day(2020, 3, 1), Day(2020, 3, 31), 2},
    };
    for (const auto &c : cases) {
        TDateValues values;
        values.AddOrNarrow(QStringLiteral("2020"), QStringLiteral("year"), true, b, Day(2020, 1, 1), e, Day(2020, 12, 31));
        TDateValue *v = values.AddOrNarrow(QStringLiteral("narrow"), QStringLiteral("narrow cond"), false, c.one, c.from,
                                           c.two, c.to);
        EXPECT_EQ(values.Count(), c.count) << c.what;
        EXPECT_EQ(v->Caption(), QStringLiteral("narrow"));
        EXPECT_EQ(v->SQLValue(), QStringLiteral("narrow cond"));
        // The year was added as inherited, yet after the replacement the entry is an own one, with
        // the flag of the new call. The returned pointer is the entry that holds the new period,
        // whether it was replaced or added.
        EXPECT_FALSE(v->IsPrior());
        EXPECT_EQ(v->DateOne()->FieldName(), c.one);
        EXPECT_DOUBLE_EQ(v->DateOne()->Value(), c.from);
        EXPECT_DOUBLE_EQ(v->DateTwo()->Value(), c.to);
        // With one entry left, the first position must hold the narrowed period; with two, the
        // year stays first and the new one follows it.
        EXPECT_EQ(values.GetItem(0)->Caption(), QString::fromLatin1(c.count == 1 ? "narrow" : "2020")) << c.what;
    }
}

TEST(AnalyticValues, CopyFromInheritsAndClearingOwnValuesLeavesTheCopies)
{
    TAnalyticValues source;
    source.StepParam()->SetType(satMonth);
    source.StepParam()->SetTypes(StepSet({satDay, satMonth}));
    source.StepParam()->SetCount(3);
    source.SetDateIndex(1);
    source.DateParam()->SetCaption(QStringLiteral("Дата"));
    source.DateParam()->SetFieldOne(QStringLiteral("D1"));
    source.DateParam()->SetValueOne(QStringLiteral("01.01.2020"));
    source.DateParam()->SetFieldTwo(QStringLiteral("D2"));
    source.DateParam()->SetValueTwo(QStringLiteral("31.12.2020"));
    source.Grouping()->Add(QStringLiteral("A"), QStringLiteral("Поле А"), false, QStringLiteral("1"), QStringLiteral("A = 1"));
    source.Date()->AddOrNarrow(QStringLiteral("2020"), QStringLiteral("D1 >= :D1"), false, QStringLiteral("D1"), 1,
                               QStringLiteral("D2"), 2);

    TAnalyticValues copy;
    copy.Grouping()->Add(QStringLiteral("Z"), QString(), false, QStringLiteral("z"), QStringLiteral("Z = 0"));
    // The step, the date index and the date parameter are overwritten, while the grouping and date
    // values are added to what is there. The copies are marked as inherited although they were own
    // values in the source, so the inherited condition below holds both of them and leaves out the
    // Z added beforehand.
    copy.CopyFrom(&source);
    EXPECT_EQ(copy.StepParam()->Type(), satMonth);
    EXPECT_EQ(copy.StepParam()->Types(), StepSet({satDay, satMonth}));
    EXPECT_EQ(copy.StepParam()->Count(), 3);
    EXPECT_EQ(copy.DateIndex(), 1);
    EXPECT_EQ(copy.DateParam()->ValueTwo(), QStringLiteral("31.12.2020"));
    EXPECT_EQ(copy.DateParam()->FieldOne(), QStringLiteral("D1"));
    ASSERT_EQ(copy.Grouping()->Count(), 2); // the value present before stays
    EXPECT_TRUE(copy.Grouping()->GetItem(1)->IsPrior());
    EXPECT_EQ(copy.Grouping()->GetItem(1)->FieldCaption(), QStringLiteral("Поле А"));
    EXPECT_TRUE(copy.Date()->GetItem(0)->IsPrior());
    EXPECT_EQ(copy.GetSQLCondition(false), QStringLiteral("D1 >= :D1 and A = 1"));

    copy.Grouping()->Add(QStringLiteral("B"), QString(), false, QStringLiteral("2"), QStringLiteral("B = 2"));
    // Removes the own values, here Z and B, and leaves the inherited A and the inherited date.
    // After that the full and the inherited condition are the same text. ClearValues(true) takes
    // away the inherited ones too.
    copy.ClearValues(false);
    ASSERT_EQ(copy.Grouping()->Count(), 1);
    EXPECT_EQ(copy.Grouping()->GetItem(0)->FieldName(), QStringLiteral("A"));
    EXPECT_EQ(copy.Date()->Count(), 1);
    EXPECT_EQ(copy.GetSQLCondition(true), copy.GetSQLCondition(false));
    copy.ClearValues(true);
    EXPECT_EQ(copy.GetSQLCondition(true), QString());

    // a user's values are kept in the settings through the serializer
    TAnalyticValues read;
    ObjectFromText(&read, ObjectToText(&source));
    EXPECT_EQ(ObjectToText(&read), ObjectToText(&source));
    EXPECT_EQ(read.StepParam()->Types(), StepSet({satDay, satMonth}));
    EXPECT_DOUBLE_EQ(read.Date()->GetItem(0)->DateTwo()->Value(), 2);
}

TEST(AnalyticSteps, NamesAndPeriodBounds)
{
    const QStringList names{"Секунда", "Минута", "Час", "Сутки", "Неделя", "Месяц", "Год"};
    // The names are looked up by the number of the enum value, so the list above has to keep the
    // order of the enum, from the second to the year.
    for (int i = 0; i < StepTypeCount; ++i)
        EXPECT_EQ(StepTypeName(TStepAnalyticType(i)), names[i]);
    EXPECT_EQ(ParetoRestCaption, QStringLiteral("Менее 20%"));
    EXPECT_EQ(NoDataCaption, QStringLiteral("Нет данных"));

    // The result is the first moment after the given end date. For day, week, month and year that
    // is the next midnight: 31 December with satMonth gives 1 January, not a month later. For
    // hour, minute and second it is one second on: 10:30:00 with satMinute gives 10:30:01. The
    // rows also cross a year's end and reach 29 February in a leap year.
    const struct {
        TDateTime date;
        TStepAnalyticType step;
        QDateTime bound;
    } cases[] = {
        {Day(2020, 12, 31), satHour, QDateTime(QDate(2020, 12, 31), QTime(0, 0, 1))},
        {Day(2020, 12, 31), satMonth, QDateTime(QDate(2021, 1, 1), QTime(0, 0))},
        {Day(2020, 12, 31, 23, 59, 59), satSec, QDateTime(QDate(2021, 1, 1), QTime(0, 0))},
        {Day(2020, 2, 28, 10, 30, 0), satMinute, QDateTime(QDate(2020, 2, 28), QTime(10, 30, 1))},
        {Day(2020, 2, 28), satDay, QDateTime(QDate(2020, 2, 29), QTime(0, 0))},
        {Day(2020, 12, 31), satYear, QDateTime(QDate(2021, 1, 1), QTime(0, 0))},
        {Day(2021, 1, 3), satWeek, QDateTime(QDate(2021, 1, 4), QTime(0, 0))},
    };
    for (const auto &c : cases) {
        const QVariant bound = NextPeriodBound(c.date, c.step);
        EXPECT_EQ(bound.toDateTime(), c.bound) << StepTypeName(c.step).toStdString();
    }
}

TEST(AnalyticSteps, FillStepTypesListsTheSetInOrderAndSelectsTheCurrentOrTheFirst)
{
    // The texts follow the order of the steps, not the order in which the set was written:
    // {satMonth, satDay} lists the day first. A current step outside the set, like satWeek in the
    // first row, falls back to the first entry. An empty set gives an empty list and no selection.
    const struct {
        TStepAnalyticTypes types;
        TStepAnalyticType current;
        QStringList texts;
        int selected;
    } cases[] = {
        {StepSet({satMonth, satDay}), satWeek, {"Сутки", "Месяц"}, 0},
        {StepSet({satMonth, satDay}), satMonth, {"Сутки", "Месяц"}, 1},
        {DefaultStepTypes(), satYear, {"Сутки", "Неделя", "Месяц", "Год"}, 3},
        {TStepAnalyticTypes(), satDay, {}, -1},
    };
    for (const auto &c : cases) {
        TComboBox combo;
        combo.SetStyle(ui::csDropDownList);
        FillStepTypes(&combo, c.types, c.current);
        QStringList texts;
        for (int i = 0; i < combo.count(); ++i)
            texts << combo.itemText(i);
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(combo.ItemIndex(), c.selected);
        // The empty set has no member to compare with, so an index of -1 must not reach the
        // lookup. Otherwise the selected position has to lead back to the step at the same place
        // in the set.
        if (c.selected >= 0) {
            EXPECT_EQ(ComboStepType(&combo, combo.ItemIndex()), StepSetMembers(c.types)[c.selected]);
        }
    }
}

TEST(AnalyticSteps, FillDateFieldsListsEnabledRangesAndSelectsTheFirst)
{
    TAnalyticDateFields ranges;
    const QStringList captions{"Создан", "Закрыт", "Отгружен"};
    for (const QString &caption : captions)
        ranges.Add()->SetCaption(caption);
    // Switching off the first range moves the positions apart: entry 1 of the combo box is range 2
    // of the list. A caller therefore has to use ComboDateField and not the index itself, and
    // expect null past the end.
    ranges.GetItem(0)->SetEnabled(false);
    TComboBox combo;
    FillDateFields(&combo, &ranges);
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("Закрыт"));
    EXPECT_EQ(combo.ItemIndex(), 0);
    EXPECT_EQ(ComboDateField(&combo, 1), ranges.GetItem(2));
    EXPECT_EQ(ComboDateField(&combo, 2), nullptr);

    TAnalyticDateFields none;
    TComboBox empty;
    FillDateFields(&empty, &none);
    EXPECT_EQ(empty.ItemIndex(), -1);
}

TEST(AnalyticSteps, DateEditKindFollowsTheStep)
{
    TDBDateTimeEditEh edit;
    edit.SetValue(QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)));
    const struct {
        // The rows with a time come first on purpose to their effect: one edit runs through the
        // whole table without its value being set again, and from satDay on it reports midnight in
        // place of 07:08:09.
        TStepAnalyticType step;
        bool time;
    } cases[] = {{satSec, true}, {satMinute, true}, {satHour, true}, {satDay, false}, {satWeek, false},
                 {satMonth, false}, {satYear, false}};
    for (const auto &c : cases) {
        SetDateEditKind(&edit, c.step);
        EXPECT_EQ(edit.Value().toDateTime().time(), c.time ? QTime(7, 8, 9) : QTime(0, 0)) << int(c.step);
        EXPECT_EQ(edit.displayFormat().contains(QStringLiteral("HH")), c.time);
    }
}

TEST(AnalyticSteps, StepCountEditKeepsItsRange)
{
    TStepCountEdit edit;
    // Values outside the range are pulled to the nearest end and not refused: 0 becomes 1 and 5000
    // becomes 1000, while 1000 itself is still allowed.
    for (auto [set, got] : {std::pair{0, 1}, {5, 5}, {1000, 1000}, {5000, 1000}}) {
        edit.SetValue(set);
        EXPECT_EQ(edit.Value(), got);
    }
    EXPECT_EQ(edit.buttonSymbols(), QAbstractSpinBox::UpDownArrows);
}

// Folders: 1 "Товар" (fields GOOD, GROUP_ID), 2 "Место" holding folder 3 "Склад" (field STORE_ID);
// field CITY at the top.
struct TGroupingTree {
    TGroupingItems items;
    TGroupingTree()
    {
        // The IDs are given out in the order of adding: this folder is 1, its fields are 2 and 3,
        // the next folder is 4, the one nested in it 5, STORE_ID is 6 and CITY 7. Inserting an
        // item in between shifts them, and a test below uses 4 as a fixed number.
        TGroupingItem *goods = items.AddItem(0, QStringLiteral("Товар"), true);
        items.AddItem(goods->ID(), QStringLiteral("Наименование"), false)->SetFieldName(QStringLiteral("GOOD"));
        // Has no caption, so the tree shows the field name for it.
        items.AddItem(goods->ID(), QString(), false)->SetFieldName(QStringLiteral("GROUP_ID"));
        TGroupingItem *place = items.AddItem(0, QStringLiteral("Место"), true);
        TGroupingItem *store = items.AddItem(place->ID(), QStringLiteral("Склад"), true);
        items.AddItem(store->ID(), QStringLiteral("Номер склада"), false)->SetFieldName(QStringLiteral("STORE_ID"));
        items.AddItem(0, QStringLiteral("Город"), false)->SetFieldName(QStringLiteral("CITY"));
    }
};

// Flattens the tree into one line per node: two spaces for each level, the text, a slash and the
// image index. A field two levels down therefore starts with four spaces.
QStringList TreeLines(TTreeView &tree)
{
    QStringList lines;
    for (TTreeNode *n = tree.GetFirstNode(); n; n = n->GetNext())
        lines << QString(n->Level() * 2, QLatin1Char(' ')) + n->Text() + QLatin1Char('/') + QString::number(n->ImageIndex());
    return lines;
}

TEST(GroupingTree, LeavesOutGroupedFieldsAndFoldersWithNothingLeft)
{
    // A folder is shown only as long as a field below it is still free. Grouping by STORE_ID
    // empties the inner folder and with it the outer one, so both vanish; grouping by GOOD alone
    // leaves the first folder in place for GROUP_ID. The count covers fields only, not folders.
    const struct {
        QStringList grouped;
        QStringList lines;
        int free;
    } cases[] = {
        {{},
         {"Товар/19", "  Наименование/54", "  GROUP_ID/54", "Место/19", "  Склад/19", "    Номер склада/54", "Город/54"},
         4},
        {{"GOOD"}, {"Товар/19", "  GROUP_ID/54", "Место/19", "  Склад/19", "    Номер склада/54", "Город/54"}, 3},
        {{"GOOD", "GROUP_ID", "CITY"}, {"Место/19", "  Склад/19", "    Номер склада/54"}, 1},
        {{"STORE_ID", "CITY"}, {"Товар/19", "  Наименование/54", "  GROUP_ID/54"}, 2},
        {{"STORE_ID", "CITY", "GOOD", "GROUP_ID"}, {}, 0},
    };
    for (const auto &c : cases) {
        TGroupingTree tree;
        TAnalyticValues values;
        for (const QString &name : c.grouped)
            values.Grouping()->Add(name, QString(), true, QStringLiteral("v"), name + QStringLiteral(" = 1"));
        TBaseTreeView view;
        FillGroupingTree(&view, &tree.items, &values, 0, nullptr);
        EXPECT_EQ(TreeLines(view), c.lines) << c.grouped.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(CountFreeGroupingFields(&tree.items, &values), c.free) << c.grouped.join(QLatin1Char(',')).toStdString();
        // Item 4 is the outer folder, which has no field of its own. The answer has to come from
        // the folder nested in it, so the search must go down more than one level.
        EXPECT_EQ(tree.items.HasFreeField(4, &values), !c.grouped.contains(QStringLiteral("STORE_ID")));
        for (TTreeNode *n = view.GetFirstNode(); n; n = n->GetNext()) {
            ASSERT_NE(NodeGroupingItem(n), nullptr);
            EXPECT_EQ(NodeGroupingItem(n)->GetDisplayText(), n->Text());
            EXPECT_EQ(n->SelectedIndex(), n->ImageIndex());
        }
    }
    TGroupingTree tree;
    // Without run values no field counts as grouped, so null is allowed and all four fields are
    // free.
    EXPECT_TRUE(tree.items.HasFreeField(0, nullptr));
    EXPECT_EQ(CountFreeGroupingFields(&tree.items, nullptr), 4);
}

TEST(GroupingTree, AFolderCycleInTheDefinitionEnds)
{
    TGroupingItems items;
    // The parent 2 does not exist yet when this folder is added; the next one takes that ID and
    // names this one as its parent, which closes the circle.
    TGroupingItem *a = items.AddItem(2, QStringLiteral("A"), true);
    TGroupingItem *b = items.AddItem(a->ID(), QStringLiteral("B"), true);
    ASSERT_EQ(b->ID(), 2);
    items.AddItem(0, QStringLiteral("top"), false)->SetFieldName(QStringLiteral("F"));
    TAnalyticValues values;
    // The search goes from the first folder to the second and back, and has to stop there and
    // report no free field. The tree below is filled from the top level, which neither folder
    // belongs to, so only the plain field appears.
    EXPECT_FALSE(items.HasFreeField(a->ID(), &values));
    TBaseTreeView view;
    FillGroupingTree(&view, &items, &values, 0, nullptr);
    EXPECT_EQ(TreeLines(view), QStringList{"top/54"});
}

TEST(AnalyticMessages, ErrorBoxShowsTheTextWithTheErrorIconAndNoCaption)
{
    // Has to exist before the call, since it answers the message box in place of a user and keeps
    // a record of it. Without it the modal box would hold up the test.
    kvtest::TMessageBoxAnswerer answers;
    ErrorBox(QStringLiteral("Не выбран период"));
    ASSERT_EQ(answers.Boxes.size(), 1u);
    EXPECT_EQ(answers.Boxes[0].text, QStringLiteral("Не выбран период"));
    EXPECT_TRUE(answers.Boxes[0].flags & MB_ICONERROR);
    EXPECT_NE(answers.Boxes[0].caption, QStringLiteral("Ошибка"));
}

} // namespace
