// The analytic run on both engines: the SQL texts of grouping, dynamic and state runs, the groups and
// values read back, time buckets and their captions, state changes, the stop of a running query, a
// failing bucket query, and the start of a run while one runs.
#include "test_analytic_query_env.h"

#include "platform/ui/ActnList.h"

#include <QTimer>

using namespace kv;

namespace kvtest {
namespace {

// ---- texts ----

TEST(AnalyticQueryText, GroupingExpressionOfEveryLookup)
{
    struct Case {
        TLookupType lookup;
        int number;
        QString sql, expected;
    };
    // Not every input reaches the text: ndic carries no trace of the 901, ncon takes the 902 as
    // its second argument, and a custom lookup compares id with tbl.REGION. That tbl is the alias
    // GroupingQuerySQL gives its inner select, so the two texts must keep the same name.
    const Case cases[] = {
        {ltNone, 0, {}, QStringLiteral("REGION")},
        {ltDic, 901, {}, QStringLiteral("ndic(REGION)")},
        {ltCon, 902, {}, QStringLiteral("ncon(REGION, 902)")},
        // the lookup's own select, its name column exposed as "name"
        {ltCustom, 0, QStringLiteral("select id, name from an_kinds"),
         QStringLiteral("(select name from (select id, name from an_kinds) where id = tbl.REGION)")},
        {ltCustom, 0, QStringLiteral("select id, title as name, code from t"),
         QStringLiteral("(select name from (select id, title as name, code from t) where id = tbl.REGION)")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GroupingExpression(QStringLiteral("REGION"), int(c.lookup), c.number, c.sql), c.expected) << int(c.lookup);
}

TEST(AnalyticQueryText, RunTexts)
{
    // Add extends the lists one value column at a time. Grouping opens with a comma because it is
    // pasted right behind the group column, as in "select kind, (sum(amount)) as FIELD_1".
    TAnalyticAggregates lists;
    lists.Add(QStringLiteral("sum(amount)"), QStringLiteral("FIELD_1"));
    lists.Add(QStringLiteral("count(*)"), QStringLiteral("FIELD_3"));
    EXPECT_EQ(lists.Grouping, QStringLiteral(", (sum(amount)) as FIELD_1, (count(*)) as FIELD_3"));
    // The rows are filtered and grouped on the raw kind first, and ndic is applied outside, to the
    // finished groups. The order is therefore that of the shown names, not of the keys.
    EXPECT_EQ(GroupingQuerySQL(QStringLiteral("ndic(kind)"), QStringLiteral("kind"), lists.Grouping, QStringLiteral("select * from t"),
                               QStringLiteral(" where d >= :D1 and d < :D2")),
              QStringLiteral("select *\nfrom (select ndic(kind) as field_group, tbl.*\nfrom (select kind, (sum(amount)) as FIELD_1, "
                             "(count(*)) as FIELD_3\nfrom (select * from t) where d >= :D1 and d < :D2\ngroup by kind) tbl)\n"
                             "order by field_group"));
    // Plus and Minus are read after Finish, while Grouping was already usable before it.
    lists.Finish();
    const QString base = BaseSelectSQL(lists.Plus, QStringLiteral("select * from t"));
    EXPECT_EQ(base, QStringLiteral("select (sum(amount)) as FIELD_1, (count(*)) as FIELD_3 from (select * from t)"));
    // The extra condition brings its own trailing " and ", so an empty one leaves the where clause
    // well formed. The range is half open: a row dated exactly :D2 belongs to the next bucket.
    EXPECT_EQ(DynamicQuerySQL(base, QStringLiteral("x = 1 and "), QStringLiteral("d1")),
              base + QStringLiteral(" where x = 1 and d1 >= :D1 and d1 < :D2"));
    // The starting level takes rows begun strictly before :D1 and not ended before it. A row that
    // begins on :D1 itself is left to the first change query, whose range includes :D1, so it is
    // counted once.
    EXPECT_EQ(StateFirstQuerySQL(base, QString(), QStringLiteral("d1"), QStringLiteral("d2")),
              base + QStringLiteral(" where d1 < :D1 and (d2 >= :D1 or d2 is null)"));
    // Begun rows count as plus and ended rows as minus, each by its own date field, and the outer
    // sum nets them under the same column names. The union has to be "all": a plain union would
    // merge the two halves whenever their values are equal.
    EXPECT_EQ(StateChangeQuerySQL(lists, QStringLiteral("select * from t"), QString(), QStringLiteral("d1"), QStringLiteral("d2")),
              QStringLiteral("select sum(FIELD_1) as FIELD_1, sum(FIELD_3) as FIELD_3 from\n"
                             "(select (sum(amount)) as FIELD_1, (count(*)) as FIELD_3 from (select * from t) where d1 >= :D1 and d1 < :D2\n"
                             "union all\n"
                             "select - (sum(amount)) as FIELD_1, - (count(*)) as FIELD_3 from (select * from t) where d2 >= :D1 and d2 < :D2)"));
    // without value columns every list still selects something
    TAnalyticAggregates none;
    // With no Add before it, Finish falls back to "*" for Plus and Minus. Grouping may stay empty,
    // since the group column in front of it already gives the select something to return.
    none.Finish();
    EXPECT_EQ(none.Plus, QStringLiteral("*"));
    EXPECT_EQ(none.Minus, QStringLiteral("*"));
    EXPECT_EQ(none.Grouping, QString());
}

// ---- grouping runs ----

TEST_P(AnalyticRunTest, GroupingRunsOfEveryLookupReadBackTheGroups)
{
    struct Case {
        const char *name;
        TGroupBy by;
        bool dated;
        QStringList shown;
        // the rows behind the first group and their sum
        int rows;
        double sum;
    };
    // A shown entry reads row number, group, value, and the rows come in the order of the group's
    // name. The undated cases split the same total of 100, for example 50 + 35 + 15 by dictionary;
    // the dated one keeps 85 of it, as D and E fall outside the range.
    const Case cases[] = {
        {"plain", {QStringLiteral("REGION")}, false,
         {"1|A|50", "2|B|20", "3|C|15", "4|D|10", "5|E|5"}, 2, 50},
        {"dictionary", {QStringLiteral("KIND"), ltDic, 901, {}, cftInteger}, false, {"1|Болт|50", "2|Гайка|35", "3|Шайба|15"}, 2, 50},
        {"constants", {QStringLiteral("CONS"), ltCon, 902, {}, cftInteger}, false, {"1|Опт|55", "2|Розница|45"}, 3, 55},
        {"custom", {QStringLiteral("KIND"), ltCustom, 0, QStringLiteral("select id, name from an_kinds"), cftInteger}, false,
         {"1|болт-к|50", "2|гайка-к|35", "3|шайба-к|15"}, 2, 50},
        // 1st to 14th of March: the whole last day is inside, the 15th is not
        {"dated", {QStringLiteral("REGION")}, true, {"1|A|50", "2|B|20", "3|C|15"}, 2, 50},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TAnalyticItem *item = Grouping();
        AddGrouping(item, QStringLiteral("Группа"), c.by);
        if (c.dated)
            AddRange(item, QStringLiteral("Дата продажи"), QStringLiteral("d1"), QStringLiteral("d1"));
        TTaskAnalyticFrame *f = Build(item, NewParam(c.by.Field));
        ASSERT_EQ(f->FGroupingItem->FieldName(), c.by.Field);
        if (c.dated)
            SetDates(f, Dt(1), Dt(14));
        QString seen;
        // The hook is handed a query that holds the bare source select, not the grouping text that
        // is built round it.
        f->OnQuery = [&seen](TDbQuery *q) { seen = q->SQL(); };
        f->ExecuteQuery();
        EXPECT_EQ(seen, QStringLiteral("select * from an_q"));
        EXPECT_EQ(Shown(f), c.shown);
        EXPECT_FALSE(f->FRunning);
        // a fresh run stands on its first result
        EXPECT_EQ(f->MemoryDSet->FieldByName(QStringLiteral("FIELD_INDEX"))->AsInteger(), 1);
        ASSERT_FALSE(selections.isEmpty());
        // The selection belongs to the group the run stands on, which is the first one. For the
        // plain case it must return the two rows of A, with the sum 50.
        const auto [rows, sum] = CountAndSum(f->FSelectionSQL);
        EXPECT_EQ(rows, c.rows) << f->FSelectionSQL.toStdString();
        EXPECT_DOUBLE_EQ(sum, c.sum);
        EXPECT_TRUE(host.Messages.isEmpty()) << host.MessageTexts().join(u'\n').toStdString();
    }
}

TEST_P(AnalyticRunTest, GroupingRunFiresItsEventsAndACancelStopsIt)
{
    TAnalyticItem *item = Grouping();
    AddGrouping(item, QStringLiteral("Регион"), QStringLiteral("REGION"));
    AddRunEvents(item);
    TTaskAnalyticFrame *f = Build(item, NewParam(QStringLiteral("REGION")));
    f->ExecuteQuery();
    // 46 fires before the query and 48 after it.
    EXPECT_EQ(events, QStringList({"46:Execute", "48:Execute"}));
    EXPECT_EQ(f->MemoryDSet->RecordCount(), 5);

    events.clear();
    // This sink takes the place of the fixture's and records the bare id, hence "46" below instead
    // of "46:Execute". Cancelling at 46 ends the run before the query, so 48 does not follow.
    f->FEventSink = [this](QObject *, int objectId, bool &cancel, QString &) {
        events << QString::number(objectId);
        cancel = objectId == 46;
    };
    f->ExecuteQuery();
    EXPECT_EQ(events, QStringList({"46"}));
    // The first run had finished with its rows, yet after the cancelled one the base set is
    // closed.
    EXPECT_FALSE(f->BaseMemoryDSet->Active());
}

TEST_P(AnalyticRunTest, AStartWhileRunningIsRefused)
{
    TAnalyticItem *item = Grouping();
    AddGrouping(item, QStringLiteral("Регион"), QStringLiteral("REGION"));
    TTaskAnalyticFrame *f = Build(item, NewParam(QStringLiteral("REGION")));
    // Counts the calls of the hook. The nested start is made on the first call only, so a nested
    // run that got through would raise the count to 2 instead of recursing without end.
    int inner = 0;
    f->OnQuery = [&](TDbQuery *) {
        if (inner++ == 0)
            f->ExecuteQuery(); // as a message processed during the run would
    };
    f->ExecuteQuery();
    EXPECT_EQ(inner, 1);
    ASSERT_EQ(host.Boxes.size(), 1);
    EXPECT_EQ(host.Boxes[0].Text, QStringLiteral("Для обновления необходимо завершить запрос"));
    EXPECT_EQ(host.Boxes[0].Caption, QStringLiteral("ВНИМАНИЕ!"));
    EXPECT_EQ(host.Boxes[0].Icon, TBoxIcon::Information);
    // The refusal leaves the outer run undisturbed: it still reads all five groups.
    EXPECT_EQ(f->MemoryDSet->RecordCount(), 5);
}

TEST_P(AnalyticRunTest, AFailingGroupingQueryReachesTheLogWithItsStatement)
{
    // The missing column is noticed only by the engine, so the run gets past its before-execute
    // event and fails in the query itself.
    TAnalyticItem *item = Grouping(QStringLiteral("sum(no_such_column)"));
    AddGrouping(item, QStringLiteral("Регион"), QStringLiteral("REGION"));
    AddRunEvents(item);
    TTaskAnalyticFrame *f = Build(item, NewParam(QStringLiteral("REGION")));
    f->ExecuteQuery();
    ASSERT_EQ(host.Messages.size(), 1);
    EXPECT_EQ(host.Messages[0].ObjectId, 77);
    EXPECT_EQ(host.Messages[0].Kind, tmkError);
    EXPECT_TRUE(host.Messages[0].Details.contains(QStringLiteral("sum(no_such_column)"))) << host.Messages[0].Details.toStdString();
    EXPECT_EQ(events, QStringList({"46:Execute"})); // no after-execute event
    EXPECT_FALSE(f->MemoryDSet->Active());
}

// ---- dynamic runs ----

TEST_P(AnalyticRunTest, DynamicBucketsAndTheirCaptions)
{
    struct Case {
        const char *name;
        TStepAnalyticType step;
        int count;
        QDateTime one, two;
        QStringList shown;
    };
    // Both end dates are inclusive, and the last bucket is cut at the end date: the third month
    // starts on 29.03 and stops at 31.03. Reversed dates are no error, they just give no buckets.
    const Case cases[] = {
        {"reversed dates", satDay, 1, Dt(5), Dt(4), {}},
        // one day: one bucket over the whole day
        {"one day", satDay, 1, Dt(3), Dt(3), {"1|03.03.2024|20"}},
        {"two weeks", satWeek, 1, Dt(1), Dt(14), {"1|01.03.2024 - 07.03.2024|50", "2|08.03.2024 - 14.03.2024|35"}},
        // from the 31st: the last day of February, then on from the 29th
        {"months from the 31st", satMonth, 1, QDateTime(QDate(2024, 1, 31), QTime(0, 0)), Dt(31),
         {"1|31.01.2024 - 28.02.2024|0", "2|29.02.2024 - 28.03.2024|95", "3|29.03.2024 - 31.03.2024|0"}},
        {"three days a step", satDay, 3, Dt(1), Dt(6), {"1|01.03.2024 - 03.03.2024|50", "2|04.03.2024 - 06.03.2024|0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TAnalyticItem *item = Periods(atDynamic, QStringLiteral("sum(amount)"));
        AddRunEvents(item);
        // The fixture's list outlives one pass of the loop, so the events of the previous case
        // have to go first.
        events.clear();
        TTaskAnalyticFrame *f = Build(item, NewParam());
        SetStep(f, c.step, c.count);
        SetDates(f, c.one, c.two);
        // shown, as the user sees it: the grid follows the rows while they come
        form.show();
        f->ExecuteQuery();
        EXPECT_EQ(Shown(f), c.shown);
        EXPECT_EQ(int(f->FDateLists.size()), c.shown.size());
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(f->MemoryDSet->FieldByName(QStringLiteral("FIELD_INDEX"))->AsInteger(), 1);
        }
        // Both events are expected for the reversed dates too, where there is no bucket to query.
        EXPECT_EQ(events, QStringList({"46:Execute", "48:Execute"}));
        EXPECT_EQ(f->ActiveAction->Caption(), QStringLiteral("Выполнить запрос"));
        EXPECT_EQ(f->ActiveAction->ImageIndex(), 128);
        EXPECT_EQ(f->Chart->BottomAxis()->Title(), QStringLiteral("Гистограмма: Дата продажи"));
        EXPECT_TRUE(host.Messages.isEmpty()) << host.MessageTexts().join(u'\n').toStdString();
        if (!c.shown.isEmpty()) {
            // the series shows one point per bucket
            const TAnalyticSeries &entry = f->FFieldSeries.front();
            ASSERT_TRUE(entry.Series);
            EXPECT_EQ(entry.Series->Count(), c.shown.size());
            // FDateLists is keyed by bucket number from 1, while the points of the series count
            // from 0, so point 0 carries the caption of entry 1.
            EXPECT_EQ(entry.Series->Label(0), f->FDateLists[1].Caption);
        } else {
            // With no bucket to stand on, the selection gets a condition that is false for all
            // rows and so returns none.
            EXPECT_TRUE(selections.last().endsWith(QStringLiteral(" where 1 = 2")));
        }
    }
}

TEST_P(AnalyticRunTest, TheChecksOfADynamicRunAnswerBeforeAnySql)
{
    TAnalyticItem *item = Periods(atDynamic, QStringLiteral("sum(amount)"));
    TTaskAnalyticFrame *f = Build(item, NewParam());
    f->DateOne->SetValue(Null());
    f->ExecuteQuery();
    f->DateOne->SetValue(Dt(1));
    f->DateTwo->SetValue(Null());
    f->ExecuteQuery();
    // The end date is still null here, yet the message is about the field: the date field is
    // checked before the end date.
    f->FDateField = nullptr;
    f->ExecuteQuery();
    // The earlier faults remain in place, so the last message shows that the enabled date fields
    // of the design are checked first of all. Changing the order of the checks changes the
    // expected texts.
    item->Analytic()->DateFields()->GetItem(0)->SetEnabled(false);
    f->ExecuteQuery();
    EXPECT_EQ(host.BoxTexts(), QStringList({"Отсутствует начальная дата", "Отсутствует конечная дата",
                                            "Не удалось определить выбранную дату", "В дизайнере не введены данные по датам"}));
    for (const TBoxSeen &box : host.Boxes)
        EXPECT_EQ(box.Caption, QStringLiteral("ВНИМАНИЕ!"));
    EXPECT_FALSE(f->MemoryDSet->Active());
}

TEST_P(AnalyticRunTest, StateRunCountsTheNetChanges)
{
    TAnalyticItem *item = Periods(atState, QStringLiteral("count(*)"), QStringLiteral("d1"), QStringLiteral("d2"));
    TAnalyticParam *param = NewParam();
    TTaskAnalyticFrame *f = Build(item, param);
    SetStep(f, satWeek);
    // Weekly steps from the 1st to the 15th give three points, the 1st, the 8th and the 15th. The
    // first holds the level on its date, the later ones the net change since the point before.
    SetDates(f, Dt(1), Dt(15));
    f->ExecuteQuery();
    // in force on the 1st: none; begun minus ended up to the 8th: 2 - 1; up to the 15th: 2 - 1
    EXPECT_EQ(Shown(f), QStringList({"1|01.03.2024|0", "2|08.03.2024|1", "3|15.03.2024|1"}));
    EXPECT_TRUE(host.Messages.isEmpty()) << host.MessageTexts().join(u'\n').toStdString();
    // as levels the changes add up; the grid keeps the changes
    param->SetDiagramType(dtCumulative);
    // FillResults rebuilds the series from the results already read, without another ExecuteQuery.
    // The changes 0, 1, 1 become the running levels 0, 1, 2.
    ASSERT_TRUE(f->FillResults());
    TChartSeries *series = f->FFieldSeries.front().Series;
    ASSERT_EQ(series->Count(), 3);
    EXPECT_EQ(QList<double>({series->YValue(0), series->YValue(1), series->YValue(2)}), QList<double>({0, 1, 2}));
    EXPECT_EQ(Shown(f), QStringList({"1|01.03.2024|0", "2|08.03.2024|1", "3|15.03.2024|1"}));
    // a state analytic selects every row of the source
    EXPECT_EQ(CountAndSum(f->FSelectionSQL).first, 6);
}

TEST_P(AnalyticRunTest, TheRunActionStopsADynamicRunBeforeTheNextBucket)
{
    TAnalyticItem *item = Periods(atDynamic, QStringLiteral("sum(amount)"));
    AddRunEvents(item);
    TTaskAnalyticFrame *f = Build(item, NewParam());
    SetDates(f, Dt(1), Dt(31));
    QTimer user;
    // A zero interval fires whenever events are processed, so the click can land between two
    // buckets while ExecuteQuery is still on the stack.
    user.setInterval(0);
    QString captionWhileRunning;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (f->BaseMemoryDSet->Active() && f->BaseMemoryDSet->RecordCount() >= 2) {
            captionWhileRunning = f->ActiveAction->Caption();
            // During a run the same action means stop. It is pressed once two buckets are stored,
            // and the timer is then stopped so that it cannot press again.
            f->ActiveAction->Execute();
            user.stop();
        }
    });
    // The timer must be going before the run, because ExecuteQuery returns only when the run is
    // over.
    user.start();
    f->ExecuteQuery();
    EXPECT_EQ(captionWhileRunning, QStringLiteral("Остановить выполнение запроса"));
    EXPECT_EQ(f->BaseMemoryDSet->RecordCount(), 2);
    // The list covers the whole range of 31 days although only two buckets were queried, which is
    // what lets the chart place the rest.
    EXPECT_EQ(f->FDateLists.size(), 31u);
    // the finished buckets as points, the others as placeholders
    TChartSeries *series = f->FFieldSeries.front().Series;
    ASSERT_EQ(series->Count(), 31);
    EXPECT_NE(series->ValueColor(0), clNone);
    EXPECT_EQ(series->ValueColor(30), clNone);
    // A run stopped by the user still fires its after-execute event, unlike one cancelled at 46.
    EXPECT_EQ(events, QStringList({"46:Execute", "48:Execute"}));
    // A request left standing could stop the next run as well.
    EXPECT_FALSE(f->FStopRequested);
    EXPECT_FALSE(f->FRunning);
    EXPECT_EQ(f->ActiveAction->Caption(), QStringLiteral("Выполнить запрос"));
}

// Each engine needs its own failing expression. PostgreSQL raises an error on 10 / (20 - 20), but
// SQLite returns null for a division by zero, so there json is given the malformed text 'x'.
TEST_P(AnalyticRunTest, AFailingBucketKeepsTheEarlierBucketsAndLogsTheStatement)
{
    // the bucket of the 3rd (the row of amount 20) fails on either engine
    const QString failing = IsPg() ? QStringLiteral("sum(10 / (amount - 20))")
                                   : QStringLiteral("sum(json(case when amount = 20 then 'x' else '1' end))");
    TAnalyticItem *item = Periods(atDynamic, failing);
    AddRunEvents(item);
    TTaskAnalyticFrame *f = Build(item, NewParam());
    SetDates(f, Dt(1), Dt(10));
    f->ExecuteQuery();
    // Of the ten daily buckets the 1st and 2nd succeed and the 3rd fails; the run goes no further,
    // and both sets keep the two finished rows.
    EXPECT_EQ(f->BaseMemoryDSet->RecordCount(), 2);
    EXPECT_EQ(f->MemoryDSet->RecordCount(), 2);
    ASSERT_EQ(host.Messages.size(), 1);
    const TMessageSeen &m = host.Messages[0];
    EXPECT_EQ(m.ObjectId, 77);
    EXPECT_EQ(m.Kind, tmkError);
    EXPECT_TRUE(m.Details.contains(failing)) << m.Details.toStdString();
    EXPECT_TRUE(m.Details.contains(QStringLiteral("03.03.2024"))) << m.Details.toStdString();
    // the run still finishes
    EXPECT_EQ(events, QStringList({"46:Execute", "48:Execute"}));
    EXPECT_EQ(f->ActiveAction->Caption(), QStringLiteral("Выполнить запрос"));
}

TEST_P(AnalyticRunTest, DefaultDatesComeFromTheOwner)
{
    TAnalyticItem *item = Periods(atDynamic, QStringLiteral("sum(amount)"));
    TTaskAnalyticFrame *f = Build(item, NewParam());
    TAnalyticDate *source = f->FDateField->FieldOne();
    EXPECT_EQ(f->DefaultDate(source), Dt(1));
    // The owner answers with text, which the frame converts; text that is no date surfaces as
    // EConvertError instead of being replaced by some default.
    f->OnDefaultDate = [](TTaskAnalyticFrame *, TAnalyticDate *, QString &date) { date = QStringLiteral("не дата"); };
    EXPECT_THROW(f->DefaultDate(source), EConvertError);
    // With an empty field the same unusable answer no longer matters, and the current time is
    // returned. The comparison below allows two seconds between the two readings of the clock.
    source->SetField(QString());
    const QDateTime now = f->DefaultDate(source);
    EXPECT_LE(std::abs(now.secsTo(QDateTime::currentDateTime())), 2);
}

// Runs each TEST_P of the fixture once per engine. The AnalyticQueryText tests stay outside, as
// they compare texts and need no database.
INSTANTIATE_TEST_SUITE_P(Engines, AnalyticRunTest, ::testing::Values(TDbEngine::SQLite, TDbEngine::PostgreSQL), EngineName);

} // namespace
} // namespace kvtest
