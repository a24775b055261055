// The selection filter of an analytic frame: the SQL that selects the rows of the bound data set behind
// the current result row, with the row's conditions kept as the frame's own run values.
#include "analytics/AnalyticDataSet.h"
#include "analytics/AnalyticFrame.h"
#include "controls/DataEdits.h"
#include "foundation/Guards.h"
#include "foundation/Host.h"
#include "foundation/SqlHelpers.h"
#include "platform/core/Cursors.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"
#include "platform/db/DbDialect.h"
#include "platform/db/DbSession.h"
#include "platform/ui/Forms.h"

namespace kv {

namespace {

// Gives null when the frame has no host, so a caller has to cope with a missing session.
TDbSession *SessionOf(const TTaskAnalyticFrame *frame)
{
    THost *host = HostOf(frame);
    return host ? host->Session() : nullptr;
}

// A date constant of the frame's database (the engines' own form, seconds kept).
QString DateConstant(const TTaskAnalyticFrame *frame, TDateTime value)
{
    // Without a session the dialect of TDbEngine::None is taken, so the caller still gets a
    // literal.
    const TDbSession *session = SessionOf(frame);
    return TDbDialect::For(session ? session->Engine() : TDbEngine::None).DateLiteral(DateTimeToQDateTime(value));
}

// Brings the forms a date value may take to one day count. Null and unassigned values give 0,
// which BuildSelectionFilter reads as "no date".
TDateTime VariantDate(const QVariant &value)
{
    if (IsNullOrUnassigned(value))
        return 0;
    if (value.typeId() == QMetaType::QDateTime)
        return QDateTimeToDateTime(value.toDateTime());
    if (value.typeId() == QMetaType::QDate)
        return QDateToDateTime(value.toDate());
    return value.toDouble();
}

// A missing editor reads as 0, just like an empty one.
TDateTime EditValue(TDBDateTimeEditEh *edit) { return edit ? VariantDate(edit->Value()) : 0; }

// Collects the literals or codes of several groups and the null test of the empty ones.
struct TGroupConditions {
    // Finished SQL text, from ValueToSQL or a lookup's codes, not the group names themselves.
    QStringList Literals;
    // Stays empty until an empty group name turns up among the collected groups.
    QString NullTest;
    bool Missing = false; // a name without a code: it matches no row

    QString Condition(const QString &column) const
    {
        TStringList lines;
        BuildInConditions(&lines, Literals, column);
        QString in = lines.ToStringList().join(u'\n');
        // An empty result means "no restriction" to the caller, so names that gave no code at all
        // need a condition that is false for each row. Next to an empty group this becomes "1 = 2"
        // or the null test, which leaves just the null rows.
        if (in.isEmpty() && Missing)
            in = QStringLiteral("1 = 2");
        if (!in.isEmpty() && !NullTest.isEmpty())
            return SQLOr(in, NullTest);
        // With no literals the null test stands alone; with neither, the result is empty.
        return in.isEmpty() ? NullTest : in;
    }
};

// The codes of a lookup name; a name without a code (NamesToCodes says so) adds none.
void AddCodes(TTaskAnalyticFrame *frame, const TGroupingItem *item, const QString &name, TGroupConditions &out)
{
    const std::unique_ptr<TStringList> codes =
        NamesToCodes(SessionOf(frame), int(item->LookupType()), name, item->LookupNum(),
                     LookupSourceToSQL(item->LookupSQLText(), QStringLiteral("name")), QStringLiteral("NAME"));
    for (int i = 0; i < codes->Count(); ++i) {
        // The word null marks a name without a code. It sets the flag instead of joining the
        // literals, as an SQL comparison with null matches no row.
        if (codes->Get(i).compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
            out.Missing = true;
        else
            out.Literals << codes->Get(i);
    }
}

// Turns the current result row into a condition on the grouped column. The marks are tested before
// the group text, because a marked row does not stand for one plain value. An empty result tells
// BuildSelectionFilter to add no where clause.
QString GroupingCondition(TTaskAnalyticFrame *frame, TField *indexField, TField *groupField)
{
    const TGroupingItem *item = frame->FGroupingItem;
    if (!item)
        return {};
    const QString column = item->FieldName();
    const bool lookup = item->LookupType() != ltNone;
    if (frame->IsMarkedRow(indexField, gmtNoData))
        return SQLIsNull(column);
    // The rest row stands for the groups listed in FOtherGroups, and an empty entry there is the
    // null group. Entries "A", "" and "B" of a field without a lookup give the literals of A and
    // B, joined by or with the null test.
    if (frame->IsMarkedRow(indexField, gmtOther)) {
        TGroupConditions groups;
        for (int i = 0; i < frame->FOtherGroups->Count(); ++i) {
            const QString text = frame->FOtherGroups->Get(i);
            if (text.isEmpty())
                groups.NullTest = SQLIsNull(column);
            else if (lookup)
                AddCodes(frame, item, text, groups);
            else
                groups.Literals << ValueToSQL(int(item->FieldType()), text);
        }
        return groups.Condition(column);
    }
    if (lookup) {
        TGroupConditions groups;
        AddCodes(frame, item, groupField->AsString(), groups);
        return groups.Condition(column);
    }
    // A value that ValueToSQL turns into an empty literal is searched as null, since there is
    // nothing to compare with.
    if (!groupField->IsNull()) {
        const QString literal = ValueToSQL(int(item->FieldType()), groupField->AsString());
        return literal.isEmpty() ? SQLIsNull(column) : SQLEquals(column, literal);
    }
    return {};
}

// Records the chosen period as text beside the SQL conditions. The callers pass the last date of
// the period here, not the exclusive bound used in the SQL.
void SetDateParam(TAnalyticValues *values, const TAnalyticDateField *dates, TDateTime one, TDateTime two)
{
    TResultDate *param = values->DateParam();
    param->SetCaption(dates->Caption());
    param->SetFieldOne(dates->FieldOne()->Field());
    param->SetValueOne(DateTimeToStr(one));
    param->SetFieldTwo(dates->FieldTwo()->Field());
    param->SetValueTwo(DateTimeToStr(two));
}

} // namespace

// Rebuilds FSelectionSQL and the frame's own run values from the current result row, then notifies
// OnSelectionChanged. An empty FSourceSQL ends the run early, with the own values cleared but
// FSelectionSQL unchanged and no notification.
void TTaskAnalyticFrame::BuildSelectionFilter()
{
    // Pending events run before the field pointers are fetched, so a handler that changes the
    // result set does its work first.
    if (TApplication *app = Application())
        app->ProcessMessages();
    TField *groupField = MemoryDSet ? MemoryDSet->FindField(QStringLiteral("FIELD_GROUP")) : nullptr;
    TField *indexField = MemoryDSet ? MemoryDSet->FindField(QStringLiteral("FIELD_INDEX")) : nullptr;
    // Passing false drops the values added for the previously selected row and keeps the inherited
    // ones.
    FValues->ClearValues(false);
    if (FSourceSQL.isEmpty())
        return;
    // The source becomes a subquery, so a where clause can follow even if the source has its own.
    FSelectionSQL = QStringLiteral("select * from (\n%1\n)").arg(FSourceSQL);
    const TStepAnalyticType step = FValues->StepParam()->Type();
    // Without a current row the statement stays valid but selects nothing.
    if (!MemoryDSet || !MemoryDSet->Active() || MemoryDSet->IsEmpty() || !indexField || indexField->IsNull()) {
        FSelectionSQL = QStringLiteral("%1 where 1 = 2").arg(FSelectionSQL);
    } else if (FAnalyticType == atGrouping) {
        const QString condition = GroupingCondition(this, indexField, groupField);
        if (!condition.isEmpty()) {
            // Added before the where clause is built, because GetSQLCondition reads the condition
            // back from FValues.
            FValues->Grouping()->Add(FGroupingItem->FieldName(), FGroupingItem->Caption(), false, groupField->AsString(),
                                     condition);
            TAnalyticDateFields *dateFields = AnalyticDateFields();
            const TDateTime one = EditValue(DateOne);
            const TDateTime two = EditValue(DateTwo);
            // an empty date editor leaves the rows unrestricted by date
            if (dateFields && dateFields->CountEnabled() > 0 && FDateField && one != 0 && two != 0) {
                SetDateParam(FValues.get(), FDateField, one, two);
                const QString fieldOne = FDateField->FieldOne()->Field();
                const QString fieldTwo = FDateField->FieldTwo()->Field();
                // The upper limit is exclusive and one day later: an end date of 31 January
                // without a time gives "< 1 February", which takes in the whole last day.
                FValues->Date()->AddOrNarrow(
                    FDateField->Caption(),
                    QStringLiteral("%1 >= %2 and %3 < %4")
                        .arg(fieldOne, DateConstant(this, one), fieldTwo, DateConstant(this, two + 1)),
                    false, fieldOne, one, fieldTwo, VariantDate(NextPeriodBound(two, step)));
            }
            FSelectionSQL = QStringLiteral("%1 where %2").arg(FSelectionSQL, FValues->GetSQLCondition(true));
        }
    } else if (FAnalyticType == atDynamic && FDateField) {
        // In this mode FIELD_INDEX is the position of the row's time bucket in FDateLists.
        const TDateList &bucket = FDateLists[int(indexField->AsInteger())];
        const TDateTime begin = VariantDate(bucket.DateBegin);
        const TDateTime end = VariantDate(bucket.DateEnd);
        const TDateTime bound = VariantDate(NextPeriodBound(end, step));
        SetDateParam(FValues.get(), FDateField, begin, end);
        const QString fieldOne = FDateField->FieldOne()->Field();
        FValues->Date()->AddOrNarrow(
            FDateField->Caption(),
            QStringLiteral("%1 >= %2 and %1 < %3").arg(fieldOne, DateConstant(this, begin), DateConstant(this, bound)),
            false, fieldOne, begin, FDateField->FieldTwo()->Field(), bound);
        // Passing true joins the inherited conditions with those of this bucket.
        FSelectionSQL = QStringLiteral("%1 where %2").arg(FSelectionSQL, FValues->GetSQLCondition(true));
    }
    // Declared at function scope, so it lives until the handler below has returned.
    TWait wait(crSQLWait);
    if (OnSelectionChanged)
        OnSelectionChanged(this);
}

} // namespace kv
