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
    Grouping += QStringLiteral(", (%1) as %2").arg(sqlText, resultField);
    Plus = JoinWithSeparator(Plus, QStringLiteral("(%1) as %2").arg(sqlText, resultField), QStringLiteral(", "));
    Minus = JoinWithSeparator(Minus, QStringLiteral("- (%1) as %2").arg(sqlText, resultField), QStringLiteral(", "));
    Sum = JoinWithSeparator(Sum, QStringLiteral("sum(%1) as %1").arg(resultField), QStringLiteral(", "));
}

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
        return QStringLiteral("(select name from (%1) where id = tbl.%2)")
            .arg(LookupSourceToSQL(lookupSQL, QStringLiteral("name")), fieldName);
    default: return fieldName;
    }
}

QString GroupingQuerySQL(const QString &groupExpression, const QString &fieldName, const QString &aggregates,
                         const QString &sourceSQL, const QString &condition)
{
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
    return QStringLiteral("%1 where %2%3 >= :D1 and %3 < :D2").arg(baseSelect, condition, fieldOne);
}

QString StateFirstQuerySQL(const QString &baseSelect, const QString &condition, const QString &fieldOne,
                           const QString &fieldTwo)
{
    return QStringLiteral("%1 where %2%3 < :D1 and (%4 >= :D1 or %4 is null)").arg(baseSelect, condition, fieldOne, fieldTwo);
}

QString StateChangeQuerySQL(const TAnalyticAggregates &lists, const QString &sourceSQL, const QString &condition,
                            const QString &fieldOne, const QString &fieldTwo)
{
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

// A failed statement goes to the task's message log with the statement and its values; outside a task
// frame to the host, which keeps it as well.
void ReportQueryError(TTaskAnalyticFrame *frame, const TDbQuery &query, const std::exception &error)
{
    const QString text = QString::fromUtf8(error.what());
    const QString details = GetSQLWithValues(query);
    if (HasMessageIntake(frame))
        ShowTaskMessage(frame, frame->FObjectID, text, tmkError, details);
    else
        HostTaskMessage(HostOf(frame), frame, frame->FObjectID, text, tmkError, details);
}

// The value columns of the current query row into the current raw row; a null reads as 0.
void ReadResultFields(TTaskAnalyticFrame *frame, const TDbQuery &query)
{
    for (const TAnalyticSeries &entry : frame->FFieldSeries) {
        const int column = query.FieldIndex(entry.Field->FieldName());
        if (column >= 0)
            entry.Field->SetAsFloat(query.FieldIsNull(column) ? 0.0 : query.FieldAsFloat(column));
    }
}

void AppendBucketRow(TTaskAnalyticFrame *frame, const TDbQuery &query, int bucket)
{
    TAnalyticDataSet *raw = frame->BaseMemoryDSet;
    raw->Append();
    frame->FIndexField->SetAsInteger(bucket);
    frame->FGroupField->SetAsString(frame->FDateLists[bucket].Caption);
    if (!query.Eof())
        ReadResultFields(frame, query);
    raw->Post();
}

// One bucket query: its row into both result sets and onto the chart; false after a failure (logged).
bool RunBucket(TTaskAnalyticFrame *frame, TDbQuery &query, int bucket, TTaskAnalyticFrame::TAccumulator &accumulator)
{
    try {
        query.Execute();
    } catch (const std::exception &e) {
        ReportQueryError(frame, query, e);
        return false;
    }
    AppendBucketRow(frame, query, bucket);
    frame->AppendDisplayRow();
    frame->AddBucketPoints(accumulator, bucket);
    PumpMessages();
    return true;
}

TAnalyticAggregates AggregatesOf(const TTaskAnalyticFrame *frame)
{
    TAnalyticAggregates lists;
    for (const TAnalyticSeries &entry : frame->FFieldSeries)
        lists.Add(entry.AnalyticField->SQLText(), entry.Field->FieldName());
    return lists;
}

// ---- grouping run --------------------------------------------------------------------------------

void RunGrouping(TTaskAnalyticFrame *frame, TDbQuery &query, QString condition)
{
    TGroupingItem *item = frame->FGroupingItem;
    const TAnalyticAggregates lists = AggregatesOf(frame);
    if (!condition.isEmpty())
        condition = QStringLiteral(" where %1").arg(condition);
    const QString expression =
        GroupingExpression(item->FieldName(), int(item->LookupType()), item->LookupNum(), item->LookupSQLText());
    if (TAnalyticDateField *dates = frame->FDateField) {
        const QString test = QStringLiteral("%1 >= :D1 and %2 < :D2").arg(dates->FieldOne()->Field(), dates->FieldTwo()->Field());
        condition = condition.isEmpty() ? QStringLiteral(" where %1").arg(test) : condition + QStringLiteral(" and ") + test;
        const QDateTime first = EditDate(frame->DateOne);
        const QDateTime last = EditDate(frame->DateTwo);
        query.DeclareVariable(QStringLiteral("D1"), otDate);
        query.SetVariable(QStringLiteral("D1"), first.isValid() ? QVariant(first) : Null());
        query.DeclareVariable(QStringLiteral("D2"), otDate);
        query.SetVariable(QStringLiteral("D2"), last.isValid() ? QVariant(last.addDays(1)) : Null());
    }
    query.SetSQL(GroupingQuerySQL(expression, item->FieldName(), lists.Grouping, query.SQL(), condition));
    TAnalyticDataSet *raw = frame->BaseMemoryDSet;
    raw->Open();
    try {
        query.Execute();
        for (int row = 1; !query.Eof(); ++row, query.Next()) {
            raw->Append();
            frame->FIndexField->SetAsInteger(row);
            if (query.FieldIsNull(0))
                frame->FGroupField->Clear();
            else
                frame->FGroupField->SetAsString(query.FieldAsString(0));
            ReadResultFields(frame, query);
            raw->Post();
        }
    } catch (const std::exception &e) {
        if (raw->State() != dsBrowse)
            raw->Cancel();
        ReportQueryError(frame, query, e);
        return;
    }
    frame->FillResults();
    frame->BuildSelectionFilter();
    FireTaskEvent(frame, ItemEvents(frame), etAfterExecute, frame->FEventSink);
}

// ---- dynamic and state runs ----------------------------------------------------------------------

bool CheckPeriodRun(TTaskAnalyticFrame *frame)
{
    TAnalyticDateFields *dateFields = frame->AnalyticDateFields();
    if (!dateFields || dateFields->CountEnabled() == 0) {
        Notice(frame, QStringLiteral("В дизайнере не введены данные по датам"));
        return false;
    }
    if (!frame->FDateField) {
        Notice(frame, QStringLiteral("Не удалось определить выбранную дату"));
        return false;
    }
    if (!EditDate(frame->DateOne).isValid()) {
        Notice(frame, QStringLiteral("Отсутствует начальная дата"));
        return false;
    }
    if (!EditDate(frame->DateTwo).isValid()) {
        Notice(frame, QStringLiteral("Отсутствует конечная дата"));
        return false;
    }
    return true;
}

void MakeBuckets(TTaskAnalyticFrame *frame, TStepAnalyticType step, int count)
{
    const bool state = frame->FAnalyticType == atState;
    const QDateTime first = EditDate(frame->DateOne);
    const QDateTime last = EditDate(frame->DateTwo);
    const QDateTime end = state ? last.addDays(1) : last;
    const QString endText = DateText(end);
    QDateTime current = first;
    int bucket = 0;
    while (current.isValid() && !frame->FStopRequested && (current < end || DateText(current) == endText)) {
        frame->FDateLists[++bucket].DateBegin = current;
        current = AdvanceMoment(current, step, count);
        PumpMessages();
    }
    for (auto it = frame->FDateLists.begin(); it != frame->FDateLists.end() && !frame->FStopRequested; ++it) {
        TTaskAnalyticFrame::TDateList &list = it->second;
        const auto next = std::next(it);
        const QDateTime begin = list.DateBegin.toDateTime();
        const QDateTime finish = next != frame->FDateLists.end() ? PreviousMoment(next->second.DateBegin.toDateTime(), step) : last;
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
bool RunDynamicQueries(TTaskAnalyticFrame *frame, TDbQuery &query, const QString &baseSelect, const QString &condition,
                       TStepAnalyticType step)
{
    const QString fieldOne = frame->FDateField->FieldOne()->Field();
    query.SetSQL(DynamicQuerySQL(baseSelect, condition, fieldOne));
    query.DeclareVariable(QStringLiteral("D1"), otDate);
    query.DeclareVariable(QStringLiteral("D2"), otDate);
    TTaskAnalyticFrame::TAccumulator accumulator;
    for (const auto &[bucket, list] : frame->FDateLists) {
        if (frame->FStopRequested)
            break;
        QElapsedTimer clock;
        clock.start();
        query.SetVariable(QStringLiteral("D1"), list.DateBegin);
        query.SetVariable(QStringLiteral("D2"), NextPeriodBound(QDateTimeToDateTime(list.DateEnd.toDateTime()), step));
        if (!RunBucket(frame, query, bucket, accumulator))
            break;
        // a very fast server must not keep the window from its messages
        if (clock.elapsed() < 10)
            QThread::msleep(15);
    }
    return true;
}

bool RunStateQueries(TTaskAnalyticFrame *frame, TDbQuery &query, const QString &baseSelect, const QString &condition,
                     const TAnalyticAggregates &lists)
{
    const QString fieldOne = frame->FDateField->FieldOne()->Field();
    const QString fieldTwo = frame->FDateField->FieldTwo()->Field();
    query.SetSQL(StateFirstQuerySQL(baseSelect, condition, fieldOne, fieldTwo));
    query.DeclareVariable(QStringLiteral("D1"), otDate);
    query.SetVariable(QStringLiteral("D1"), frame->FDateLists[1].DateBegin);
    TTaskAnalyticFrame::TAccumulator accumulator;
    // without the rows in force at the start the changes mean nothing: the run ends
    if (!RunBucket(frame, query, 1, accumulator))
        return false;

    query.SetSQL(StateChangeQuerySQL(lists, frame->FSourceSQL, condition, fieldOne, fieldTwo));
    query.DeclareVariable(QStringLiteral("D2"), otDate);
    for (auto it = frame->FDateLists.begin(); it != frame->FDateLists.end(); ++it) {
        const int bucket = it->first;
        if (bucket == 1)
            continue;
        if (frame->FStopRequested)
            break;
        query.SetVariable(QStringLiteral("D1"), frame->FDateLists[bucket - 1].DateBegin);
        query.SetVariable(QStringLiteral("D2"), it->second.DateBegin);
        if (!RunBucket(frame, query, bucket, accumulator))
            break;
    }
    return true;
}

void RunPeriods(TTaskAnalyticFrame *frame, TDbQuery &query, QString condition)
{
    if (!CheckPeriodRun(frame))
        return;
    const int count = frame->StepCountEdit ? frame->StepCountEdit->Value() : 1;
    TStepAnalyticType step = satDay;
    if (frame->StepTypeEdit && frame->StepTypeEdit->Items()->Count() > 0)
        step = ComboStepType(frame->StepTypeEdit, frame->StepTypeEdit->ItemIndex());

    bool finish = false;
    {
        if (frame->ActiveAction) {
            frame->ActiveAction->SetImageIndex(119);
            frame->ActiveAction->SetCaption(QStringLiteral("Остановить выполнение запроса"));
        }
        if (frame->Grid)
            frame->Grid->SetFooterRowCount(0);
        const auto finishing = qScopeGuard([frame] {
            if (frame->Grid)
                frame->Grid->SetFooterRowCount(1);
            if (frame->ActiveAction) {
                frame->ActiveAction->SetImageIndex(128);
                frame->ActiveAction->SetCaption(QStringLiteral("Выполнить запрос"));
            }
            frame->FStopRequested = false;
        });
        frame->FSelectedPoint = -1;
        frame->FSelectedIndex = 0;
        frame->FDateLists.clear();
        MakeBuckets(frame, step, count);
        if (frame->MemoryDSet)
            frame->MemoryDSet->Close();
        frame->ResetChart();
        frame->BuildSeries();

        TAnalyticAggregates lists = AggregatesOf(frame);
        lists.Finish();
        if (!condition.isEmpty())
            condition = QStringLiteral("%1 and ").arg(condition);
        query.SetSQL(BaseSelectSQL(lists.Plus, query.SQL()));
        const QString baseSelect = query.SQL();
        frame->BaseMemoryDSet->Open();
        {
            TBusy filling(frame->FFilling, true);
            frame->MemoryDSet->Open();
        }
        finish = frame->FAnalyticType == atState ? RunStateQueries(frame, query, baseSelect, condition, lists)
                                                  : RunDynamicQueries(frame, query, baseSelect, condition, step);
    }
    if (!finish)
        return;
    const QString caption = frame->FDateField->Caption();
    const QString title = frame->FParam && frame->FParam->XValue()
        ? QStringLiteral("%1 (№ %2)").arg(caption, frame->FAnalyticType == atState ? QStringLiteral("состояния") : QStringLiteral("динамики"))
        : caption;
    frame->SetChartTitles(title);
    {
        TBusy filling(frame->FFilling, true);
        frame->MemoryDSet->First();
        if (frame->FSelectedIndex != 0)
            frame->MemoryDSet->Locate(QStringLiteral("FIELD_INDEX"), frame->FSelectedIndex);
        frame->SyncChartToRow();
    }
    frame->BuildSelectionFilter();
    FireTaskEvent(frame, ItemEvents(frame), etAfterExecute, frame->FEventSink);
}

} // namespace

// ---- the run -------------------------------------------------------------------------------------

void TTaskAnalyticFrame::ExecuteQuery()
{
    if (FRunning) {
        Notice(this, QStringLiteral("Для обновления необходимо завершить запрос"));
        return;
    }
    FStopRequested = false;
    TBusy running(FRunning, true);
    if (BaseMemoryDSet)
        BaseMemoryDSet->Close();
    if (FireTaskEvent(this, ItemEvents(this), etBeforeExecute, FEventSink))
        return;
    FPointColors.clear();
    PumpMessages();
    THost *host = HostOf(this);
    TOQuery query(FSourceSQL, host ? host->Session() : nullptr);
    if (OnQuery)
        OnQuery(query.GetQuery());
    const QString condition = FValues->GetSQLCondition(false);
    if (FAnalyticType == atGrouping) {
        if (BaseMemoryDSet && ChooseGroupingItem() && FGroupingItem)
            RunGrouping(this, *query.GetQuery(), condition);
        else
            FireTaskEvent(this, ItemEvents(this), etAfterExecute, FEventSink);
    } else if (BaseMemoryDSet && MemoryDSet) {
        RunPeriods(this, *query.GetQuery(), condition);
    }
}

QDateTime TTaskAnalyticFrame::DefaultDate(TAnalyticDate *source)
{
    if (!source || source->Field().isEmpty()) {
        QDateTime now = QDateTime::currentDateTime();
        now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
        return now;
    }
    QString text;
    if (OnDefaultDate)
        OnDefaultDate(this, source, text);
    return DateTimeToQDateTime(StrToDateTime(text));
}

} // namespace kv
