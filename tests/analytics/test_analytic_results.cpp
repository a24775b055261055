// The processing of analytic results after a real grouping run: Pareto heads and rest rows in both
// directions, all values, the null group, running sums, the percent line, colours and labels.
#include "test_analytic_query_env.h"

#include "components/ControlHelpers.h"

using namespace kv;

namespace kvtest {
namespace {

QList<double> Ys(const TChartSeries *s)
{
    QList<double> out;
    for (int i = 0; i < s->Count(); ++i)
        out << s->YValue(i);
    return out;
}

// The colour of a point as the processing gave it: the highlighted point of the current row keeps it
// aside while it is drawn darker.
TColor PointColour(const TTaskAnalyticFrame *f, TChartSeries *s, int index)
{
    // Only the selected point is drawn in a changed colour, so its original is looked up by
    // series, and the drawn one is checked to be that colour darkened.
    if (index == f->FSelectedPoint) {
        const auto saved = f->FPointColors.find(s);
        EXPECT_NE(saved, f->FPointColors.end());
        EXPECT_EQ(s->ValueColor(index), DarkenColor(saved->second));
        return saved->second;
    }
    return s->ValueColor(index);
}

class AnalyticResultsTest : public AnalyticRunTest {
protected:
    // Groups A to E sum to 50, 20, 15, 10 and 5 with the default SQL. The parameter stays in
    // param, so a test can change it and call FillResults on the rows already fetched. Each call
    // builds a new frame and points param at the new parameter.
    TTaskAnalyticFrame *RunRegions(const QString &fieldSql = QStringLiteral("sum(amount)"))
    {
        TAnalyticItem *item = Grouping(fieldSql);
        AddGrouping(item, QStringLiteral("Регион"), QStringLiteral("REGION"));
        param = NewParam(QStringLiteral("REGION"));
        TTaskAnalyticFrame *f = Build(item, param);
        f->ExecuteQuery();
        return f;
    }
    TAnalyticParam *param = nullptr;
};

// The cases run one after another on one frame, so each also shows that the diagram before it left
// nothing behind: the cumulative case follows the Pareto ones and expects no percent line and no
// folded groups.
TEST_P(AnalyticResultsTest, DiagramTypesSortFoldAndSumTheSameRawRows)
{
    struct Case {
        const char *name;
        TDiagramType diagram;
        bool all;
        QStringList shown;
        // The points are the charted values and percent is the running share; an empty percent
        // means no percent line at all.
        QList<double> points, percent;
    };
    // Backwards, the head is still chosen from the largest groups, A, B and C, then shown smallest
    // first behind the rest row. Its percent line is summed in displayed order: 15, then 15 + 15 =
    // 30, 30 + 20 = 50, 50 + 50 = 100.
    const Case cases[] = {
        {"histogram", dtHistogram, false, {"1|A|50", "2|B|20", "3|C|15", "4|D|10", "5|E|5"}, {50, 20, 15, 10, 5}, {}},
        // running 50, 70, 85: the head is three groups, 10 and 5 fold into the rest row
        {"pareto", dtParetoAsc, false, {"1|A|50", "2|B|20", "3|C|15", "4|Менее 20%|15"}, {50, 20, 15, 15}, {50, 70, 85, 100}},
        {"pareto backwards", dtParetoDesc, false, {"1|Менее 20%|15", "2|C|15", "3|B|20", "4|A|50"}, {15, 15, 20, 50},
         {15, 30, 50, 100}},
        {"pareto, all values", dtParetoAsc, true, {"1|A|50", "2|B|20", "3|C|15", "4|D|10", "5|E|5"}, {50, 20, 15, 10, 5},
         {50, 70, 85, 95, 100}},
        {"pareto backwards, all values", dtParetoDesc, true, {"1|E|5", "2|D|10", "3|C|15", "4|B|20", "5|A|50"},
         {5, 10, 15, 20, 50}, {5, 15, 30, 50, 100}},
        // the chart adds up, the grid keeps the values
        {"cumulative", dtCumulative, false, {"1|A|50", "2|B|20", "3|C|15", "4|D|10", "5|E|5"}, {50, 70, 85, 95, 100}, {}},
    };
    TTaskAnalyticFrame *f = RunRegions();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        param->SetAllValue(c.all);
        param->SetDiagramType(c.diagram);
        ASSERT_TRUE(f->FillResults());
        EXPECT_EQ(Shown(f), c.shown);
        TChartSeries *series = f->FFieldSeries.front().Series;
        ASSERT_TRUE(series);
        EXPECT_EQ(Ys(series), c.points);
        if (c.percent.isEmpty()) {
            EXPECT_EQ(f->FPercentSeries, nullptr);
        } else {
            ASSERT_TRUE(f->FPercentSeries);
            EXPECT_EQ(Ys(f->FPercentSeries), c.percent);
            EXPECT_EQ(f->FPercentSeries->Title(), QStringLiteral("%"));
        }
        // one field charted: the rest row green, the others red
        for (int i = 0; i < series->Count(); ++i)
            EXPECT_EQ(PointColour(f, series, i), series->Label(i) == ParetoRestCaption ? TColor(0x8000) : TColor(255)) << i;
        // Two folded groups, D and E, exactly when a rest row is shown, in fourth place or in
        // first.
        EXPECT_EQ(f->FOtherGroups->Count(), c.shown.contains(QStringLiteral("4|Менее 20%|15")) ||
                                                    c.shown.contains(QStringLiteral("1|Менее 20%|15"))
                                                ? 2
                                                : 0);
    }
    EXPECT_EQ(f->Chart->BottomAxis()->Title(), QStringLiteral("Накопительная: Регион"));
}

TEST_P(AnalyticResultsTest, AFirstGroupOfEightyPercentIsTheWholeHead)
{
    // Multiplying A by ten gives 500 of 550, about 91 %, so the first group alone passes 80 % and
    // the other four, 20 + 15 + 10 + 5 = 50, form the rest.
    TTaskAnalyticFrame *f = RunRegions(QStringLiteral("sum(case when region = 'A' then amount * 10 else amount end)"));
    param->SetDiagramType(dtParetoAsc);
    ASSERT_TRUE(f->FillResults());
    EXPECT_EQ(Shown(f), QStringList({"1|A|500", "2|Менее 20%|50"}));
    EXPECT_EQ(f->FOtherGroups->ToStringList(), QStringList({"B", "C", "D", "E"}));
    EXPECT_EQ(f->Chart->BottomAxis()->Title(), QStringLiteral("Парето: Регион"));
}

// The head ends at the group whose running share, rounded, reaches 80 %: exactly 80 ends it there,
// 79 takes one group more.
TEST_P(AnalyticResultsTest, TheParetoHeadEndsWhereTheRunningShareReachesEightyPercent)
{
    struct Case {
        const char *name;
        const char *fieldSql;
        QStringList shown;
        QStringList rest;
    };
    // Both cases keep the total at 100. In the first, 50 + 30 = 80 ends the head and leaves 10 + 5
    // + 5 = 20. In the second, 50 + 29 = 79 is short, D brings it to 89, and C with 6 and E with 5
    // leave 11.
    const Case cases[] = {
        {"exactly 80", "sum(case when region = 'B' then 30 when region = 'C' then 5 else amount end)",
         {"1|A|50", "2|B|30", "3|Менее 20%|20"}, {"D", "C", "E"}},
        {"79 before the next group", "sum(case when region = 'B' then 29 when region = 'C' then 6 else amount end)",
         {"1|A|50", "2|B|29", "3|D|10", "4|Менее 20%|11"}, {"C", "E"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TTaskAnalyticFrame *f = RunRegions(QString::fromUtf8(c.fieldSql));
        param->SetDiagramType(dtParetoAsc);
        ASSERT_TRUE(f->FillResults());
        EXPECT_EQ(Shown(f), c.shown);
        QStringList rest = f->FOtherGroups->ToStringList();
        EXPECT_EQ(rest, c.rest);
    }
}

TEST_P(AnalyticResultsTest, TheNullGroupIsNamedAndDrawnBlue)
{
    // The empty region is stored as NULL. The row has to be there before RunRegions, which runs
    // the query at once.
    AddRow(7, 9001, 9101, QString(), 7, Dt(2), {});
    Admin->Commit();
    TTaskAnalyticFrame *f = RunRegions();
    TChartSeries *series = f->FFieldSeries.front().Series;
    const QStringList shown = Shown(f);
    // The null group is found by its caption, as the two engines sort NULL to opposite ends by
    // default. When it is missing, row equals the size and ASSERT_LT prints what was shown. The
    // row number then serves as the point index, since grid and chart keep one order.
    const int row = int(std::find_if(shown.begin(), shown.end(), [](const QString &s) { return s.contains(NoDataCaption); }) -
                        shown.begin());
    ASSERT_LT(row, shown.size()) << shown.join(u' ').toStdString();
    // TColor holds blue in the high byte and red in the low one, so 0xff0000 is blue and 255 is
    // red.
    EXPECT_EQ(PointColour(f, series, row), TColor(0xff0000));
    EXPECT_EQ(series->Label(row), NoDataCaption);
    // the other groups stay red
    EXPECT_EQ(PointColour(f, series, row == 0 ? 1 : 0), TColor(255));
}

TEST_P(AnalyticResultsTest, RowNumbersOnTheAxisWithXValues)
{
    TTaskAnalyticFrame *f = RunRegions();
    // Group names stand upright along the axis, at 90 degrees; the short row numbers lie flat.
    EXPECT_EQ(f->Chart->BottomAxis()->LabelsAngle(), 90);
    param->SetXValue(true);
    ASSERT_TRUE(f->FillResults());
    TChartSeries *series = f->FFieldSeries.front().Series;
    EXPECT_EQ(series->Label(0), QStringLiteral("1"));
    EXPECT_EQ(series->Label(4), QStringLiteral("5"));
    EXPECT_EQ(f->Chart->BottomAxis()->LabelsAngle(), 0);
    EXPECT_EQ(f->Chart->BottomAxis()->Title(), QStringLiteral("Гистограмма: Регион (№ группировки)"));
}

TEST_P(AnalyticResultsTest, ADiagramChangeKeepsTheSelectedRow)
{
    TTaskAnalyticFrame *f = RunRegions();
    // C is not the first row, so a refill that simply fell back to the start would be noticed.
    SelectGroup(f, QStringLiteral("C"));
    param->SetDiagramType(dtCumulative);
    ASSERT_TRUE(f->FillResults());
    EXPECT_EQ(f->MemoryDSet->FieldByName(QStringLiteral("FIELD_GROUP"))->AsString(), QStringLiteral("C"));
    // a Pareto diagram without exactly one charted field has nothing to show
    param->SetCheckFields(QStringLiteral("FIELD_1,FIELD_2"));
    param->SetDiagramType(dtParetoAsc);
    EXPECT_FALSE(f->FillResults());
    EXPECT_TRUE(f->MemoryDSet->Active());
    EXPECT_TRUE(f->MemoryDSet->IsEmpty());
}

TEST_P(AnalyticResultsTest, FieldOptionsLayTheDisplayedColumnsOut)
{
    TTaskAnalyticFrame *f = RunRegions();
    TOptionsFields options;
    // Options apply in list order, so FIELD_1 moves to column 0. The middle entry names no column
    // and must be passed over, and a hidden column still gets its width.
    options.Add(QStringLiteral("FIELD_1"), 77, true);
    options.Add(QStringLiteral("NO_SUCH"), 5, false);
    options.Add(QStringLiteral("FIELD_GROUP"), 120, false);
    f->ApplyFieldOptions(&options);
    TField *value = f->MemoryDSet->FieldByName(QStringLiteral("FIELD_1"));
    TField *group = f->MemoryDSet->FieldByName(QStringLiteral("FIELD_GROUP"));
    EXPECT_EQ(value->Index(), 0);
    EXPECT_EQ(value->DisplayWidth(), 77);
    EXPECT_FALSE(group->Visible());
    EXPECT_EQ(group->DisplayWidth(), 120);
}

TEST_P(AnalyticResultsTest, SeveralDiagramsShareTheHeightInBands)
{
    TAnalyticItem *item = Periods(atDynamic, QStringLiteral("sum(amount)"));
    AddField(item, QStringLiteral("Число"), QStringLiteral("count(*)"));
    TAnalyticParam *p = NewParam();
    p->SetCheckFields(QStringLiteral("FIELD_1,FIELD_2"));
    p->SetMDI(true);
    TTaskAnalyticFrame *f = Build(item, p);
    // The three days hold row 1 on the 1st, nothing on the 2nd and row 2 on the 3rd, hence the
    // counts 1, 0, 1 below: an empty day keeps its point.
    SetDates(f, Dt(1), Dt(3));
    f->ExecuteQuery();
    ASSERT_EQ(f->FFieldSeries.size(), 2u);
    // These references into FFieldSeries are used only up to the next FillResults, which may
    // rebuild the list.
    const TAnalyticSeries &first = f->FFieldSeries[0];
    const TAnalyticSeries &second = f->FFieldSeries[1];
    ASSERT_TRUE(first.Axis && second.Axis);
    EXPECT_EQ(first.Axis, f->Chart->LeftAxis());
    EXPECT_NE(second.Axis, f->Chart->LeftAxis());
    // Two diagrams get half the height each, and each band starts 5 % in: 5 to 50 and 55 to 100.
    EXPECT_EQ(std::pair(first.Axis->StartPosition(), first.Axis->EndPosition()), std::pair(5, 50));
    EXPECT_EQ(std::pair(second.Axis->StartPosition(), second.Axis->EndPosition()), std::pair(55, 100));
    EXPECT_EQ(second.Series->VertAxis(), second.Axis);
    EXPECT_EQ(first.Axis->Title(), QStringLiteral("Значение"));
    EXPECT_EQ(second.Axis->Title(), QStringLiteral("Число"));
    EXPECT_EQ(Ys(second.Series), QList<double>({1, 0, 1}));
    // back to one diagram: the custom axis goes, the left axis names both fields
    p->SetMDI(false);
    ASSERT_TRUE(f->FillResults());
    EXPECT_TRUE(f->Chart->CustomAxes().isEmpty());
    EXPECT_EQ(f->Chart->LeftAxis()->Title(), QStringLiteral("Значение; Число"));
}

TEST_P(AnalyticResultsTest, TheFilterBoxShowsTheInheritedConditions)
{
    TAnalyticValues inherited;
    // The SQL part restricts the run, while caption and value form the text 'Вид: Опт' expected in
    // the box.
    inherited.Grouping()->Add(QStringLiteral("CONS"), QStringLiteral("Вид"), false, QStringLiteral("Опт"), QStringLiteral("CONS = 9101"));
    TAnalyticItem *item = Grouping();
    AddGrouping(item, QStringLiteral("Регион"), QStringLiteral("REGION"));
    TTaskAnalyticFrame *f = Build(item, NewParam(QStringLiteral("REGION")), &inherited);
    f->ExecuteQuery();
    EXPECT_TRUE(f->InfoFilterAction->Checked());
    EXPECT_TRUE(f->Chart->Shape()->Active());
    EXPECT_EQ(f->Chart->Shape()->Text().join(u'|').trimmed(), QStringLiteral("Вид: Опт"));
}

// Each test above runs once per engine, with EngineName telling the runs apart in the report.
INSTANTIATE_TEST_SUITE_P(Engines, AnalyticResultsTest, ::testing::Values(TDbEngine::SQLite, TDbEngine::PostgreSQL), EngineName);

} // namespace
} // namespace kvtest
