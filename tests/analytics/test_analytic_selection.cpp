// The selection filter of the current result row, run on both engines: the rows it selects for plain
// groups, lookups by dictionary, constants and the analytic's own select, the null group, the rest row,
// a dynamic bucket, a state analytic and an empty result; own values replaced, inherited ones kept.
#include "test_analytic_query_env.h"

#include "platform/core/Notifier.h"

using namespace kv;

namespace kvtest {
namespace {

class AnalyticSelectionTest : public AnalyticRunTest {};

TEST_P(AnalyticSelectionTest, TheRowsBehindAGroup)
{
    // a second dictionary code named "Гайка" and a row without region
    AddRow(7, 9004, 9101, QString(), 1, Dt(2), {});
    Admin->Commit();
    struct Case {
        const char *name;
        TGroupBy by;
        TDiagramType diagram;
        QString group;
        int rows;
        double sum;
    };
    const Case cases[] = {
        {"plain", {QStringLiteral("REGION"), ltNone, 0, {}, cftString}, dtHistogram, QStringLiteral("B"), 1, 20},
        {"null group", {QStringLiteral("REGION"), ltNone, 0, {}, cftString}, dtHistogram, NoDataCaption, 1, 1},
        // the folded groups D and E and the null group
        {"rest row", {QStringLiteral("REGION"), ltNone, 0, {}, cftString}, dtParetoAsc, ParetoRestCaption, 3, 16},
        // one name, two codes
        {"dictionary", {QStringLiteral("KIND"), ltDic, 901, {}, cftInteger}, dtHistogram, QStringLiteral("Гайка"), 3, 36},
        // the groups are the codes: 9003 and the 9004 of "Гайка" fold, and the name brings 9002 along
        {"dictionary rest", {QStringLiteral("KIND"), ltDic, 901, {}, cftInteger}, dtParetoAsc, ParetoRestCaption, 5, 51},
        {"constants", {QStringLiteral("CONS"), ltCon, 902, {}, cftInteger}, dtHistogram, QStringLiteral("Опт"), 4, 56},
        {"custom", {QStringLiteral("KIND"), ltCustom, 0, QStringLiteral("select id, name from an_kinds"), cftInteger},
         dtHistogram, QStringLiteral("гайка-к"), 2, 35},
        {"integer column", {QStringLiteral("KIND"), ltNone, 0, {}, cftInteger}, dtHistogram, QStringLiteral("9003"), 2, 15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TAnalyticItem *item = Grouping();
        AddGrouping(item, QStringLiteral("Группа"), c.by);
        TAnalyticParam *param = NewParam(c.by.Field);
        param->SetDiagramType(c.diagram);
        TTaskAnalyticFrame *f = Build(item, param);
        f->ExecuteQuery();
        SelectGroup(f, c.group);
        const auto [rows, sum] = CountAndSum(f->FSelectionSQL);
        EXPECT_EQ(rows, c.rows) << f->FSelectionSQL.toStdString();
        EXPECT_DOUBLE_EQ(sum, c.sum);
        ASSERT_EQ(f->FValues->Grouping()->Count(), 1);
        EXPECT_EQ(f->FValues->Grouping()->GetItem(0)->Value(), c.group);
        EXPECT_FALSE(f->FValues->Grouping()->GetItem(0)->IsPrior());
        EXPECT_EQ(selections.last(), f->FSelectionSQL);
    }
}

TEST_P(AnalyticSelectionTest, ADatedGroupingAddsItsPeriod)
{
    TAnalyticItem *item = Grouping();
    AddGrouping(item, QStringLiteral("Регион"), QStringLiteral("REGION"));
    AddRange(item, QStringLiteral("Дата продажи"), QStringLiteral("d1"), QStringLiteral("d1"));
    TTaskAnalyticFrame *f = Build(item, NewParam(QStringLiteral("REGION")));
    SetDates(f, Dt(3), Dt(14));
    f->ExecuteQuery();
    SelectGroup(f, QStringLiteral("A"));
    // row 1 (the 1st) is outside the period
    EXPECT_EQ(CountAndSum(f->FSelectionSQL), std::make_pair(1, 20.0));
    ASSERT_EQ(f->FValues->Date()->Count(), 1);
    EXPECT_EQ(f->FValues->DateParam()->ValueOne(), QStringLiteral("03.03.2024"));
    EXPECT_EQ(f->FValues->DateParam()->ValueTwo(), QStringLiteral("14.03.2024"));
}

TEST_P(AnalyticSelectionTest, ABucketSelectsItsPeriodAndAStateEverything)
{
    TAnalyticItem *dynamic = Periods(atDynamic, QStringLiteral("sum(amount)"));
    TTaskAnalyticFrame *f = Build(dynamic, NewParam());
    SetStep(f, satWeek);
    SetDates(f, Dt(1), Dt(14));
    f->ExecuteQuery();
    SelectGroup(f, QStringLiteral("08.03.2024 - 14.03.2024"));
    // from the 8th inclusive to the 15th exclusive: the row of 23:59:59 on the 14th is in
    EXPECT_EQ(CountAndSum(f->FSelectionSQL), std::make_pair(2, 35.0));
    ASSERT_EQ(f->FValues->Date()->Count(), 1);
    EXPECT_EQ(f->FValues->DateParam()->ValueOne(), QStringLiteral("08.03.2024"));
    EXPECT_EQ(f->FValues->DateParam()->ValueTwo(), QStringLiteral("14.03.2024"));

    TAnalyticItem *state = Periods(atState, QStringLiteral("count(*)"), QStringLiteral("d1"), QStringLiteral("d2"));
    TTaskAnalyticFrame *s = Build(state, NewParam());
    SetDates(s, Dt(1), Dt(3));
    s->ExecuteQuery();
    EXPECT_EQ(s->FSelectionSQL, QStringLiteral("select * from (\nselect * from an_q\n)"));
    EXPECT_EQ(CountAndSum(s->FSelectionSQL).first, 6);

    // an empty result selects nothing
    SetDates(f, Dt(5), Dt(4));
    f->ExecuteQuery();
    EXPECT_TRUE(f->FSelectionSQL.endsWith(QStringLiteral(" where 1 = 2")));
    EXPECT_EQ(CountAndSum(f->FSelectionSQL).first, 0);
}

TEST_P(AnalyticSelectionTest, OwnValuesAreReplacedInheritedOnesKept)
{
    TAnalyticValues inherited;
    inherited.Grouping()->Add(QStringLiteral("CONS"), QStringLiteral("Вид"), false, QStringLiteral("Опт"), QStringLiteral("CONS = 9101"));
    TAnalyticItem *item = Grouping();
    AddGrouping(item, QStringLiteral("Регион"), QStringLiteral("REGION"));
    TTaskAnalyticFrame *f = Build(item, NewParam(QStringLiteral("REGION")), &inherited);
    f->ExecuteQuery();
    // the run itself is restricted by the inherited value
    EXPECT_EQ(Shown(f), QStringList({"1|A|50", "2|E|5"}));
    SelectGroup(f, QStringLiteral("E"));
    EXPECT_EQ(CountAndSum(f->FSelectionSQL), std::make_pair(1, 5.0));
    SelectGroup(f, QStringLiteral("A"));
    EXPECT_EQ(CountAndSum(f->FSelectionSQL), std::make_pair(2, 50.0));
    TGroupingValues *values = f->FValues->Grouping();
    ASSERT_EQ(values->Count(), 2);
    EXPECT_TRUE(values->GetItem(0)->IsPrior());
    EXPECT_EQ(values->GetItem(0)->SQLValue(), QStringLiteral("CONS = 9101"));
    EXPECT_FALSE(values->GetItem(1)->IsPrior());
    EXPECT_EQ(values->GetItem(1)->Value(), QStringLiteral("A"));
}

TEST_P(AnalyticSelectionTest, ANameWithoutACodeSelectsNothing)
{
    TAnalyticItem *item = Grouping();
    AddGrouping(item, QStringLiteral("Вид"), QStringLiteral("KIND"), ltDic, 901, {}, cftInteger);
    TTaskAnalyticFrame *f = Build(item, NewParam(QStringLiteral("KIND")));
    f->ExecuteQuery();
    // the dictionary loses the name after the run
    Exec(QStringLiteral("update kv.dics set name = 'Болт старый' where id = 9001"));
    session->Commit();
    QStringList errors;
    const NotifierFn old = SetNotifier([&errors](NotifyKind kind, const QString &, const QString &text) {
        if (kind == NotifyKind::Error)
            errors << text;
        return true;
    });
    SelectGroup(f, QStringLiteral("Шайба"));
    SelectGroup(f, QStringLiteral("Болт"));
    SetNotifier(old);
    EXPECT_EQ(CountAndSum(f->FSelectionSQL).first, 0) << f->FSelectionSQL.toStdString();
    EXPECT_EQ(errors, QStringList({"Для наименования <Болт> в справочнике № 901 отсутствует код "}));
}

INSTANTIATE_TEST_SUITE_P(Engines, AnalyticSelectionTest, ::testing::Values(TDbEngine::SQLite, TDbEngine::PostgreSQL), EngineName);

} // namespace
} // namespace kvtest
