// The run of an analytic frame: the grouping query, or one query per time bucket of a dynamic or state
// analytic, into the raw result set; then the processing of the results and the selection filter.
#include "analytics/AnalyticQuery.h"

#include "analytics/AnalyticChart.h"
#include "analytics/AnalyticDataSet.h"
#include "analytics/AnalyticFrame.h"
#include "controls/DataEdits.h"
#include "controls/MessageDialog.h"
#include "foundation/Guards.h"
#include "foundation/Host.h"
#include "foundation/OracleQuery.h"
#include "foundation/SqlHelpers.h"
#include "foundation/Values.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/DbTypes.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>

namespace kv {

// ---- texts of the queries ------------------------------------------------------------------------

void TAnalyticAggregates::Add(const QString &sqlText, const QString &resultField)
{
    // Grouping gets a leading comma because it is placed right after the key column; the other
    // lists stand alone. For the text sum(AMOUNT) and the field F1, Grouping gets ", (sum(AMOUNT))
    // as F1", Plus "(sum(AMOUNT)) as F1", Minus the same with "- " in front, and Sum "sum(F1) as
    // F1", which adds up both halves of the change query.
    Grouping += QStringLiteral(", (%1) as %2").arg(sqlText, resultField);
    Plus = JoinWithSeparator(Plus, QStringLiteral("(%1) as %2").arg(sqlText, resultField), QStringLiteral(", "));
    Minus = JoinWithSeparator(Minus, QStringLiteral("- (%1) as %2").arg(sqlText, resultField), QStringLiteral(", "));
    Sum = JoinWithSeparator(Sum, QStringLiteral("sum(%1) as %1").arg(resultField), QStringLiteral(", "));
}

// Belongs after the last Add: a later one would be joined onto the *. Only the period runs call
// it; the grouping query needs no fallback, since its key column is selected anyway.
void TAnalyticAggregates::Finish()
{
    if (Plus.isEmpty())
        Plus = QStringLiteral("*");
    if (Minus.isEmpty())
        Minus = QStringLiteral("*");
    // without value columns the change query still has to select something
    if (Sum.isEmpty())
        Sum = QStringLiteral("*");
}

QString GroupingExpression(const QString &fieldName, int lookupType, int lookupNum, const QString &lookupSQL)
{
    switch (lookupType) {
    case ltDic: return QStringLiteral("ndic(%1)").arg(fieldName);
    case ltCon: return QStringLiteral("ncon(%1, %2)").arg(fieldName).arg(lookupNum);
    case ltCustom:
        // Works only inside GroupingQuerySQL, where tbl names the grouped rows. A key without a
        // match gives a null name, hence a row with an empty group.
        return QStringLiteral("(select name from (%1) where id = tbl.%2)")
            .arg(LookupSourceToSQL(lookupSQL, QStringLiteral("name")), fieldName);
    default: return fieldName;
    }
}

QString GroupingQuerySQL(const QString &groupExpression, const QString &fieldName, const QString &aggregates,
                         const QString &sourceSQL, const QString &condition)
{
    // The innermost select groups on the raw key, so the lookup expression is applied to the
    // groups and not to the source rows. field_group has to stay the first column, as RunGrouping
    // reads it by index 0. The condition is put right behind the source and must be empty or bring
    // its own " where ".
    return QStringLiteral("select *\nfrom (select %1 as field_group, tbl.*\nfrom (select %2%3\nfrom (%4)%5\n"
                          "group by %6) tbl)\norder by field_group")
        .arg(groupExpression, fieldName, aggregates, sourceSQL, condition, fieldName);
}

QString BaseSelectSQL(const QString &plus, const QString &sourceSQL)
{
    return QStringLiteral("select %1 from (%2)").arg(plus, sourceSQL);
}

QString DynamicQuerySQL(const QString &baseSelect, const QString &condition, const QString &fieldOne)
{
    // The range is half-open: a row exactly at D2 belongs to the next bucket, so neighbours that
    // share a bound don't count it twice. The condition must be empty or end in " and ".
    return QStringLiteral("%1 where %2%3 >= :D1 and %3 < :D2").arg(baseSelect, condition, fieldOne);
}

QString StateFirstQuerySQL(const QString &baseSelect, const QString &condition, const QString &fieldOne,
                           const QString &fieldTwo)
{
    // Picks the rows in force at D1: begun before it and not ended before it, where a null end
    // means still open. With D1 on the 10th, a row from the 5th to the 10th counts, one that
    // begins on the 10th doesn't.
    return QStringLiteral("%1 where %2%3 < :D1 and (%4 >= :D1 or %4 is null)").arg(baseSelect, condition, fieldOne, fieldTwo);
}

QString StateChangeQuerySQL(const TAnalyticAggregates &lists, const QString &sourceSQL, const QString &condition,
                            const QString &fieldOne, const QString &fieldTwo)
{
    // Gives the difference between two states: rows begun in [D1, D2) count as plus, rows ended
    // there as minus. With D1 on the 10th and D2 on the 11th, a row begun on the 10th is added and
    // one ended on the 10th subtracted, which matches the bounds of the first query taken at the
    // 11th.
    return QStringLiteral("select %1 from\n(select %2 from (%3) where %4%5 >= :D1 and %5 < :D2\nunion all\n"
                          "select %6 from (%3) where %4%7 >= :D1 and %7 < :D2)")
        .arg(lists.Sum, lists.Plus, sourceSQL, condition, fieldOne, lists.Minus, fieldTwo);
}

namespace {

// Steps are counted on the wall clock: seconds as seconds, days as calendar days, months as calendar
// months (a day past the end of a shorter month becomes its last day).
QDateTime AdvanceMoment(const QDateTime &current, TStepAnalyticType step, int count)
{
    switch (step) {
    case satSec: return current.addSecs(qint64(count));
    case satMinute: return current.addSecs(60LL * count);
    case satHour: return current.addSecs(3600LL * count);
    case satWeek: return current.addDays(7LL * count);
    case satMonth: return current.addMonths(count);
    case satYear: return current.addMonths(12 * count);
    default: return current.addDays(count);
    }
}

QDateTime PreviousMoment(const QDateTime &value, TStepAnalyticType step)
{
    // Turns the start of the next bucket into the inclusive end of this one. With an hour step
    // 11:00:00 gives 10:59:59; with a week step the 8th gives the 7th.
    return StepHasTime(step) ? value.addSecs(-1) : value.addDays(-1);
}

QString DateText(const QDateTime &value) { return DateTimeToStr(QDateTimeToDateTime(value)); }

QDateTime EditDate(TDBDateTimeEditEh *edit)
{
    if (!edit)
        return {};
    const QVariant v = edit->Value();
    return IsNullOrUnassigned(v) ? QDateTime() : v.toDateTime();
}

void Notice(TTaskAnalyticFrame *frame, const QString &text)
{
    HostMessageBox(HostOf(frame), text, QStringLiteral("ВНИМАНИЕ!"), TBoxIcon::Information, TBoxButtons::Ok);
}

void PumpMessages()
{
    // Lets the window handle input in the middle of a run, so that a stop can be requested.
    // Handlers run here, so the frame's state can change across a call.
    if (TApplication *app = Application())
        app->ProcessMessages();
}

TTaskEvents *ItemEvents(const TTaskAnalyticFrame *frame)
{
    TAnalyticItem *item = frame->CurrentItem();
    return item && item->Analytic() ? item->Analytic()->Events() : nullptr;
}

bool HasMessageIntake(const TComponent *component)
{
    for (TComponent *owner = component->Owner(); owner; owner = owner->Owner()) {
        if (dynamic_cast<TApplication *>(owner))
            return false;
        if (dynamic_cast<TTaskMessageIntake *>(owner))
            return true;
    }
    return false;
}

} // namespace

// A failed statement goes to the task's message log with the statement and its values; outside a task
// frame to the host, which keeps it as well.
void TAnalyticQuery::ReportQueryError(const TDbQuery &query, const std::exception &error)
{
    const QString text = QString::fromUtf8(error.what());
    const QString details = GetSQLWithValues(query);
    if (HasMessageIntake(&m_frame))
        ShowTaskMessage(&m_frame, m_frame.FObjectID, text, tmkError, details);
    else
        HostTaskMessage(HostOf(&m_frame), &m_frame, m_frame.FObjectID, text, tmkError, details);
}

// The value columns of the current query row into the current raw row; a null reads as 0.
void TAnalyticQuery::ReadResultFields(const TDbQuery &query)
{
    for (const TAnalyticSeries &entry : m_frame.FFieldSeries) {
        const int column = query.FieldIndex(entry.Field->FieldName());
        // An aggregate such as sum over no rows is null in SQL, so a bucket without data shows 0.
        // A field the query doesn't return is left as it is.
        if (column >= 0)
            entry.Field->SetAsFloat(query.FieldIsNull(column) ? 0.0 : query.FieldAsFloat(column));
    }
}

// The row is posted even when the query returned nothing, so the bucket keeps its place in the
// results. The bucket must already be a key of FDateLists, as indexing the map with another would
// insert an entry.
void TAnalyticQuery::AppendBucketRow(const TDbQuery &query, int bucket)
{
    TAnalyticDataSet *raw = m_frame.BaseMemoryDSet;
    raw->Append();
    m_frame.FIndexField->SetAsInteger(bucket);
    m_frame.FGroupField->SetAsString(m_frame.FDateLists[bucket].Caption);
    if (!query.Eof())
        ReadResultFields(query);
    raw->Post();
}

// One bucket query: its row into both result sets and onto the chart; false after a failure (logged).
bool TAnalyticQuery::RunBucket(TDbQuery &query, int bucket, TAnalyticAccumulator &accumulator)
{
    try {
        query.Execute();
    } catch (const std::exception &e) {
        ReportQueryError(query, e);
        return false;
    }
    AppendBucketRow(query, bucket);
    m_frame.ResultsSide->AppendDisplayRow();
    m_frame.ResultsSide->AddBucketPoints(accumulator, bucket);
    PumpMessages();
    return true;
}

TAnalyticAggregates TAnalyticQuery::Aggregates() const
{
    TAnalyticAggregates lists;
    for (const TAnalyticSeries &entry : m_frame.FFieldSeries)
        lists.Add(entry.AnalyticField->SQLText(), entry.Field->FieldName());
    return lists;
}

// ---- grouping run --------------------------------------------------------------------------------

void TAnalyticQuery::RunGrouping(TDbQuery &query, QString condition)
{
    TGroupingItem *item = m_frame.FGroupingItem;
    const TAnalyticAggregates lists = Aggregates();
    if (!condition.isEmpty())
        condition = QStringLiteral(" where %1").arg(condition);
    const QString expression =
        GroupingExpression(item->FieldName(), int(item->LookupType()), item->LookupNum(), item->LookupSQLText());
    if (TAnalyticDateField *dates = m_frame.FDateField) {
        // A grouping counts rows that lie within the period: the first field not before D1, the
        // second before D2.
        const QString test = QStringLiteral("%1 >= :D1 and %2 < :D2").arg(dates->FieldOne()->Field(), dates->FieldTwo()->Field());
        condition = condition.isEmpty() ? QStringLiteral(" where %1").arg(test) : condition + QStringLiteral(" and ") + test;
        const QDateTime first = EditDate(m_frame.DateOne);
        const QDateTime last = EditDate(m_frame.DateTwo);
        query.DeclareVariable(QStringLiteral("D1"), otDate);
        query.SetVariable(QStringLiteral("D1"), first.isValid() ? QVariant(first) : Null());
        query.DeclareVariable(QStringLiteral("D2"), otDate);
        // The last day is meant in full: with 31 March entered, D2 is 1 April, and the test is for
        // values below it.
        query.SetVariable(QStringLiteral("D2"), last.isValid() ? QVariant(last.addDays(1)) : Null());
    }
    // query.SQL() still holds the source at this point, with changes an OnQuery handler may have
    // made; it is wrapped before SetSQL replaces it.
    query.SetSQL(GroupingQuerySQL(expression, item->FieldName(), lists.Grouping, query.SQL(), condition));
    TAnalyticDataSet *raw = m_frame.BaseMemoryDSet;
    raw->Open();
    try {
        query.Execute();
        for (int row = 1; !query.Eof(); ++row, query.Next()) {
            raw->Append();
            m_frame.FIndexField->SetAsInteger(row);
            if (query.FieldIsNull(0))
                m_frame.FGroupField->Clear();
            else
                m_frame.FGroupField->SetAsString(query.FieldAsString(0));
            ReadResultFields(query);
            raw->Post();
        }
    } catch (const std::exception &e) {
        // An exception may come between Append and Post; Cancel drops that unfinished row, while
        // rows posted before stay. The run then ends without FillResults, filter or event.
        if (raw->State() != dsBrowse)
            raw->Cancel();
        ReportQueryError(query, e);
        return;
    }
    m_frame.FillResults();
    m_frame.BuildSelectionFilter();
    FireTaskEvent(&m_frame, ItemEvents(&m_frame), etAfterExecute, m_frame.FEventSink);
}

// ---- dynamic and state runs ----------------------------------------------------------------------

bool TAnalyticQuery::CheckPeriodRun()
{
    // The checks go from the setup to the input, each with its own notice. The rest of the period
    // run uses FDateField without testing it again, so it must not start when this gives false.
    TAnalyticDateFields *dateFields = m_frame.AnalyticDateFields();
    if (!dateFields || dateFields->CountEnabled() == 0) {
        Notice(&m_frame, QStringLiteral("В дизайнере не введены данные по датам"));
        return false;
    }
    if (!m_frame.FDateField) {
        Notice(&m_frame, QStringLiteral("Не удалось определить выбранную дату"));
        return false;
    }
    if (!EditDate(m_frame.DateOne).isValid()) {
        Notice(&m_frame, QStringLiteral("Отсутствует начальная дата"));
        return false;
    }
    if (!EditDate(m_frame.DateTwo).isValid()) {
        Notice(&m_frame, QStringLiteral("Отсутствует конечная дата"));
        return false;
    }
    return true;
}

// Works in two passes, since a bucket's end depends on the start of the next one. Keys count from
// 1 without gaps. From the 1st to the 20th with a step of one week, a dynamic run gets starts on
// the 1st, 8th and 15th (the 22nd is past the end), then the spans 1 to 7, 8 to 14 and 15 to 20.
void TAnalyticQuery::MakeBuckets(TStepAnalyticType step, int count)
{
    const bool state = m_frame.FAnalyticType == atState;
    const QDateTime first = EditDate(m_frame.DateOne);
    const QDateTime last = EditDate(m_frame.DateTwo);
    // A state is taken at the start of a day, so the state after the last day needs one more
    // bucket: the 1st to the 3rd by days gives four moments, the 1st to the 4th.
    const QDateTime end = state ? last.addDays(1) : last;
    const QString endText = DateText(end);
    QDateTime current = first;
    int bucket = 0;
    // Comparing the texts as well takes in a moment that reads the same as the end, so a dynamic
    // run by days includes its last day.
    while (current.isValid() && !m_frame.FStopRequested && (current < end || DateText(current) == endText)) {
        m_frame.FDateLists[++bucket].DateBegin = current;
        current = AdvanceMoment(current, step, count);
        PumpMessages();
    }
    for (auto it = m_frame.FDateLists.begin(); it != m_frame.FDateLists.end() && !m_frame.FStopRequested; ++it) {
        TTaskAnalyticFrame::TDateList &list = it->second;
        const auto next = std::next(it);
        const QDateTime begin = list.DateBegin.toDateTime();
        const QDateTime finish = next != m_frame.FDateLists.end() ? PreviousMoment(next->second.DateBegin.toDateTime(), step) : last;
        list.DateEnd = finish;
        if (!state) {
            list.Caption = DateText(begin);
            if (DateText(finish) != list.Caption)
                list.Caption = QStringLiteral("%1%2%3").arg(list.Caption, QStringLiteral(" - "), DateText(finish));
        } else {
            list.Caption = DateText(begin > last.addDays(1) ? last.addDays(1) : begin);
        }
        PumpMessages();
    }
}

// false: the run ends at once (no title, selection filter or event).
bool TAnalyticQuery::RunDynamicQueries(TDbQuery &query, const QString &baseSelect, const QString &condition,
                                       TStepAnalyticType step)
{
    const QString fieldOne = m_frame.FDateField->FieldOne()->Field();
    query.SetSQL(DynamicQuerySQL(baseSelect, condition, fieldOne));
    query.DeclareVariable(QStringLiteral("D1"), otDate);
    query.DeclareVariable(QStringLiteral("D2"), otDate);
    TAnalyticAccumulator accumulator;
    for (const auto &[bucket, list] : m_frame.FDateLists) {
        if (m_frame.FStopRequested)
            break;
        QElapsedTimer clock;
        clock.start();
        query.SetVariable(QStringLiteral("D1"), list.DateBegin);
        // DateEnd is inclusive while the query tests for values below D2, so the bound has to be
        // moved past it.
        query.SetVariable(QStringLiteral("D2"), NextPeriodBound(QDateTimeToDateTime(list.DateEnd.toDateTime()), step));
        if (!RunBucket(query, bucket, accumulator))
            break;
        // a very fast server must not keep the window from its messages
        if (clock.elapsed() < 10)
            QThread::msleep(15);
    }
    // True even after a stop or a failed bucket: the buckets already read stay and get their
    // titles and filter.
    return true;
}

bool TAnalyticQuery::RunStateQueries(TDbQuery &query, const QString &baseSelect, const QString &condition,
                                     const TAnalyticAggregates &lists)
{
    const QString fieldOne = m_frame.FDateField->FieldOne()->Field();
    const QString fieldTwo = m_frame.FDateField->FieldTwo()->Field();
    query.SetSQL(StateFirstQuerySQL(baseSelect, condition, fieldOne, fieldTwo));
    query.DeclareVariable(QStringLiteral("D1"), otDate);
    query.SetVariable(QStringLiteral("D1"), m_frame.FDateLists[1].DateBegin);
    TAnalyticAccumulator accumulator;
    // without the rows in force at the start the changes mean nothing: the run ends
    if (!RunBucket(query, 1, accumulator))
        return false;

    query.SetSQL(StateChangeQuerySQL(lists, m_frame.FSourceSQL, condition, fieldOne, fieldTwo));
    query.DeclareVariable(QStringLiteral("D2"), otDate);
    for (auto it = m_frame.FDateLists.begin(); it != m_frame.FDateLists.end(); ++it) {
        const int bucket = it->first;
        if (bucket == 1)
            continue;
        if (m_frame.FStopRequested)
            break;
        // Takes the changes between the previous moment and this one: with moments on the 1st, 8th
        // and 15th, bucket 3 binds the 8th and the 15th. The entry for bucket - 1 exists because
        // the keys have no gaps.
        query.SetVariable(QStringLiteral("D1"), m_frame.FDateLists[bucket - 1].DateBegin);
        query.SetVariable(QStringLiteral("D2"), it->second.DateBegin);
        if (!RunBucket(query, bucket, accumulator))
            break;
    }
    return true;
}

void TAnalyticQuery::RunPeriods(TDbQuery &query, QString condition)
{
    if (!CheckPeriodRun())
        return;
    const int count = m_frame.StepCountEdit ? m_frame.StepCountEdit->Value() : 1;
    TStepAnalyticType step = satDay;
    if (m_frame.StepTypeEdit && m_frame.StepTypeEdit->Items()->Count() > 0)
        step = ComboStepType(m_frame.StepTypeEdit, m_frame.StepTypeEdit->ItemIndex());

    // The inner block ends the running state before the titles, the filter and the event are
    // handled, so these find the button, the footer and FStopRequested restored.
    bool finish = false;
    {
        if (m_frame.ActiveAction) {
            m_frame.ActiveAction->SetImageIndex(119);
            m_frame.ActiveAction->SetCaption(QStringLiteral("Остановить выполнение запроса"));
        }
        if (m_frame.Grid)
            m_frame.Grid->SetFooterRowCount(0);
        const auto finishing = qScopeGuard([this] {
            if (m_frame.Grid)
                m_frame.Grid->SetFooterRowCount(1);
            if (m_frame.ActiveAction) {
                m_frame.ActiveAction->SetImageIndex(128);
                m_frame.ActiveAction->SetCaption(QStringLiteral("Выполнить запрос"));
            }
            m_frame.FStopRequested = false;
        });
        m_frame.FSelectedPoint = -1;
        m_frame.FSelectedIndex = 0;
        m_frame.FDateLists.clear();
        MakeBuckets(step, count);
        if (m_frame.MemoryDSet)
            m_frame.MemoryDSet->Close();
        m_frame.ResultsSide->ResetChart();
        m_frame.ResultsSide->BuildSeries();

        TAnalyticAggregates lists = Aggregates();
        lists.Finish();
        // Here the condition comes before the date test, so it ends in " and ", unlike the " where
        // " that RunGrouping puts in front.
        if (!condition.isEmpty())
            condition = QStringLiteral("%1 and ").arg(condition);
        query.SetSQL(BaseSelectSQL(lists.Plus, query.SQL()));
        const QString baseSelect = query.SQL();
        m_frame.BaseMemoryDSet->Open();
        {
            TBusy filling(m_frame.FFilling, true);
            m_frame.MemoryDSet->Open();
        }
        finish = m_frame.FAnalyticType == atState ? RunStateQueries(query, baseSelect, condition, lists)
                                                  : RunDynamicQueries(query, baseSelect, condition, step);
    }
    if (!finish)
        return;
    const QString caption = m_frame.FDateField->Caption();
    const QString title = m_frame.FParam && m_frame.FParam->XValue()
        ? QStringLiteral("%1 (№ %2)").arg(caption, m_frame.FAnalyticType == atState ? QStringLiteral("состояния") : QStringLiteral("динамики"))
        : caption;
    m_frame.ResultsSide->SetChartTitles(title);
    {
        TBusy filling(m_frame.FFilling, true);
        m_frame.MemoryDSet->First();
        // Bucket indexes start at 1, so 0 stands for no selection. It was cleared before the
        // queries, so another value was set during the run.
        if (m_frame.FSelectedIndex != 0)
            m_frame.MemoryDSet->Locate(QStringLiteral("FIELD_INDEX"), m_frame.FSelectedIndex);
        m_frame.SyncChartToRow();
    }
    m_frame.FitResultPanels();
    m_frame.BuildSelectionFilter();
    FireTaskEvent(&m_frame, ItemEvents(&m_frame), etAfterExecute, m_frame.FEventSink);
}

// ---- the run -------------------------------------------------------------------------------------

void TAnalyticQuery::Execute()
{
    // PumpMessages can bring a second call here while the first is still on the stack; it is
    // refused, as both would write to the same data sets.
    if (m_frame.FRunning) {
        Notice(&m_frame, QStringLiteral("Для обновления необходимо завершить запрос"));
        return;
    }
    m_frame.FStopRequested = false;
    TBusy running(m_frame.FRunning, true);
    if (m_frame.BaseMemoryDSet)
        m_frame.BaseMemoryDSet->Close();
    // A true result from the event calls the run off; the raw set is closed by then and no
    // etAfterExecute follows.
    if (FireTaskEvent(&m_frame, ItemEvents(&m_frame), etBeforeExecute, m_frame.FEventSink))
        return;
    m_frame.FPointColors.clear();
    PumpMessages();
    THost *host = HostOf(&m_frame);
    TOQuery query(m_frame.FSourceSQL, host ? host->Session() : nullptr);
    // The handler runs before the text is wrapped, while the query still holds the plain source.
    if (m_frame.OnQuery)
        m_frame.OnQuery(query.GetQuery());
    const QString condition = m_frame.FValues->GetSQLCondition(false);
    if (m_frame.FAnalyticType == atGrouping) {
        // Without a grouping item there is nothing to query, yet etAfterExecute is still fired.
        if (m_frame.BaseMemoryDSet && m_frame.ChooseGroupingItem() && m_frame.FGroupingItem)
            RunGrouping(*query.GetQuery(), condition);
        else
            FireTaskEvent(&m_frame, ItemEvents(&m_frame), etAfterExecute, m_frame.FEventSink);
    } else if (m_frame.BaseMemoryDSet && m_frame.MemoryDSet) {
        RunPeriods(*query.GetQuery(), condition);
    }
}

QDateTime TAnalyticQuery::DefaultDate(TAnalyticDate *source)
{
    if (!source || source->Field().isEmpty()) {
        QDateTime now = QDateTime::currentDateTime();
        // Rebuilding the time from three parts drops the milliseconds: 10:15:30.456 becomes
        // 10:15:30.
        now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
        return now;
    }
    QString text;
    if (m_frame.OnDefaultDate)
        m_frame.OnDefaultDate(&m_frame, source, text);
    return DateTimeToQDateTime(StrToDateTime(text));
}

} // namespace kv
