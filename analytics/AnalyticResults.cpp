/*
 * Turns the raw result set into the display set and the chart. FillResults runs the whole path: it
 * clears the old chart, builds a series per checked field, copies the raw rows and adds their
 * points. A grouping run buffers its rows first, because a Pareto diagram needs the total before
 * it can fold the tail into one rest row; dynamic and state runs go row by row through
 * AddBucketPoints. The two sets are matched by field name. In a grouping, FIELD_INDEX is both the
 * x of a point and the key of the row marks.
 */
#include "analytics/AnalyticResults.h"

#include "analytics/AnalyticChart.h"
#include "analytics/AnalyticDataSet.h"
#include "analytics/AnalyticFrame.h"
#include "foundation/DataSetGuards.h"
#include "foundation/Guards.h"
#include "foundation/Values.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"

#include <vector>

namespace kv {

namespace {

const QString kIndexName = QStringLiteral("FIELD_INDEX");
const QString kGroupName = QStringLiteral("FIELD_GROUP");

// Point colours for the case where one colour serves a whole series: the folded rest row, the row
// without a group value, and ordinary rows. With several checked fields the fields' own colours
// are used instead.
constexpr TColor kRestColor = TColor(0x8000);
constexpr TColor kNoDataColor = TColor(0xff0000);
constexpr TColor kSingleColor = TColor(255);

// clNone stands for "no colour chosen" and becomes clDefault; other colours pass through
// unchanged.
TColor AutomaticUnlessSet(TColor color) { return color == clNone ? clDefault : color; }

// The display set's field is asked first; the entry's own field answers when there is no display
// set or it lacks a field of that name.
QString DisplayLabelOf(const TTaskAnalyticFrame *frame, const TAnalyticSeries &entry)
{
    if (TField *shown = frame->MemoryDSet ? frame->MemoryDSet->FindField(entry.Field->FieldName()) : nullptr)
        return shown->DisplayLabel();
    return entry.Field->DisplayLabel();
}

// Null when no item is current or the item has no analytic, so callers test the result before
// using its options.
TBaseAnalytic *AnalyticOf(const TTaskAnalyticFrame *frame)
{
    return frame->CurrentItem() ? frame->CurrentItem()->Analytic() : nullptr;
}

// The range of an axis from the designer's scale: fixed ends where they are not automatic.
void ApplyScale(TChartAxis *axis, const TChartScaled *scaled)
{
    if (!axis || !scaled)
        return;
    // An automatic end still needs a number in the joint SetMinMax call. A huge one keeps minimum
    // below maximum whatever the fixed end is: a fixed minimum of 10 is paired with kWidest, not
    // with a maximum left from the previous data.
    constexpr double kWidest = 3.4028234663852886e38;
    axis->SetMinMax(scaled->MinAutomatic() ? -kWidest : double(scaled->MinValue()),
                    scaled->MaxAutomatic() ? kWidest : double(scaled->MaxValue()));
    axis->SetAutomaticMinimum(scaled->MinAutomatic());
    axis->SetAutomaticMaximum(scaled->MaxAutomatic());
}

// The value of a point: the field's value, or the running sum of a cumulative diagram.
const QVariant &Accumulate(TAnalyticAccumulator &accumulator, const TField *field, bool cumulative)
{
    // The map entry is created on the first use of a field. In a cumulative diagram leading nulls
    // stay null until a value arrives: null, 5, 3 give null, 5, 8. Otherwise the entry is simply
    // overwritten. The returned reference points into the accumulator, so the next call for the
    // same field changes it.
    QVariant &value = accumulator[field->FieldName()];
    if (cumulative && !IsNullOrUnassigned(value))
        value = VarToFloatDef(value) + VarToFloatDef(field->Value());
    else
        value = field->Value();
    return value;
}

// One raw row as read for the processing.
struct TRawRow {
    std::vector<QVariant> Values; // by field of the raw set
};

} // namespace

bool TAnalyticResults::IsDiagramType(TDiagramType type) const { return m_frame.FParam && m_frame.FParam->DiagramType() == type; }

// Marks are looked up by the row's display number, so they hold only for the rows of the latest
// FillResults, which clears and rebuilds them. A null field or null number counts as unmarked.
bool TAnalyticResults::IsMarkedRow(TField *field, TGrpMiscellanyType mark) const
{
    if (!field || field->IsNull())
        return false;
    const auto it = m_rowMarks.find(int(field->AsInteger()));
    return it != m_rowMarks.end() && it->second == mark;
}

// The x label of a bucket: its number when the axis shows numbers, else its caption. A bucket
// missing from the list gives an empty label.
QString TAnalyticResults::BucketLabel(int bucket) const
{
    if (m_frame.FParam && m_frame.FParam->XValue())
        return QString::number(bucket);
    const auto it = m_frame.FDateLists.find(bucket);
    return it == m_frame.FDateLists.end() ? QString() : it->second.Caption;
}

// Must run before BuildSeries, which creates a series or axis only where the entry's pointer is
// null. Each series is deleted before its axis, so that no series is left attached to a freed
// axis.
void TAnalyticResults::ResetChart()
{
    if (!m_frame.Chart)
        return;
    TChartAxis *left = m_frame.Chart->LeftAxis();
    left->SetTitle(QString());
    left->SetTitleAngle(90);
    left->SetAutomatic(true);
    m_frame.Chart->RightAxis()->SetTitle(QString());
    m_frame.Chart->RightAxis()->SetAutomatic(true);
    for (TAnalyticSeries &entry : m_frame.FFieldSeries) {
        delete entry.Series;
        entry.Series = nullptr;
        // The left axis belongs to the chart and is only detached. Its band may have been narrowed
        // for the first of several fields, so it gets the full range back: a start of 2 and an end
        // margin of 10 give 2 to 90. Other axes were created for their entry and are freed.
        if (entry.Axis == left) {
            entry.Axis = nullptr;
            left->SetStartPosition(m_frame.FParam->AxisStart());
            left->SetEndPosition(100 - m_frame.FParam->AxisEndMargin());
        } else if (entry.Axis) {
            m_frame.Chart->FreeCustomAxis(entry.Axis);
            entry.Axis = nullptr;
        }
    }
    // The null pointer matters later: FillResults adds percent points whenever this series exists,
    // and it creates one only for a Pareto diagram that isn't a pie.
    delete m_frame.FPercentSeries;
    m_frame.FPercentSeries = nullptr;
    // colours kept for a highlighted point belong to series that are gone now
    m_frame.FPointColors.clear();
}

// Prepares one series per checked field. With MDI each field gets a vertical axis and a horizontal
// band of its own; without it the fields share the left axis, its scale and a joined title.
// Unchecked entries keep a null Series, which the point loops use to skip them.
void TAnalyticResults::BuildSeries()
{
    if (!m_frame.Chart)
        return;
    m_frame.FCheckedCount = m_frame.ApplyCheckFields();
    TBaseAnalytic *analytic = AnalyticOf(&m_frame);
    TChartOptions *options = analytic ? analytic->ChartOptions() : nullptr;
    const bool mdi = m_frame.FParam->MDI();
    const TSeriesType seriesType = m_frame.FParam->SeriesType();
    const bool grouping = m_frame.FAnalyticType == atGrouping;
    QString axisCaption;
    int band = 0;
    for (TAnalyticSeries &entry : m_frame.FFieldSeries) {
        if (!entry.Action || !entry.Action->Checked())
            continue;
        const QString label = DisplayLabelOf(&m_frame, entry);
        bool othersHadAxes = false;
        if (mdi && !entry.Axis) {
            // Counts the fields already placed, to decide who gets the left axis. The entry itself
            // has no axis yet and is not counted. With three checked fields the first takes the
            // left axis, the second and third get custom ones.
            int withAxes = 0;
            for (const TAnalyticSeries &other : m_frame.FFieldSeries)
                if (other.Series && other.Axis)
                    ++withAxes;
            othersHadAxes = withAxes > 0;
            if (!othersHadAxes) {
                entry.Axis = m_frame.Chart->LeftAxis();
            } else {
                entry.Axis = m_frame.Chart->CreateCustomAxis();
                entry.Axis->TitleFont()->Assign(m_frame.Chart->LeftAxis()->TitleFont());
                entry.Axis->SetDateTimeFormat(QString());
                entry.Axis->SetLabels(true);
                entry.Axis->SetLabelsSize(50);
            }
            entry.Axis->SetTitle(label);
            entry.Axis->SetTitleAngle(90);
        }
        if (!entry.Series) {
            // Pie and point series exist for groupings only; a dynamic or state run draws bars
            // whatever series type is set.
            chart::TChartSeriesKind kind = chart::skBar;
            if (grouping && seriesType == stPie)
                kind = chart::skPie;
            else if (grouping && seriesType == stPoint)
                kind = chart::skPoint;
            entry.Series = m_frame.Chart->AddSeries(kind);
            if (kind == chart::skPie) {
                m_frame.Chart->SetTitleVisible(true);
                m_frame.Chart->SetTitleText(label);
                m_frame.Chart->SetTitleFontColor(clBlack);
            }
            TSeriesMarks *marks = entry.Series->Marks();
            marks->SetVisible(m_frame.FParam->ChartMarks());
            if (options) {
                // Style and alignment are carried over by numeric value, so the option enums and
                // the chart enums must keep the same order.
                marks->SetStyle(chart::TSeriesMarksStyle(int(options->Marks()->Style())));
                marks->SetDrawEvery(options->Marks()->DrawEvery());
                marks->SetMultiLine(options->Marks()->MultiLine());
                marks->SetTextAlignment(TAlignment(int(options->Marks()->TextAlign())));
            }
        }
        TChartSeries *series = entry.Series;
        if (series->Kind() == chart::skBar) {
            series->SetSideMargins(false);
            // Full width is used only where bars of different fields don't share a slot, that is
            // with separate axes or a single checked field, and only from two buckets on.
            if ((mdi || m_frame.FCheckedCount == 1) && m_frame.FDateLists.size() > 1)
                series->SetBarWidthPercent(100);
        }
        if (mdi) {
            // The first field already draws on the left axis. Later ones are bound to their custom
            // axis, and their bars are taken out of side-by-side placement, since each has its own
            // band.
            if (othersHadAxes) {
                series->SetVertAxis(entry.Axis);
                if (series->Kind() == chart::skBar)
                    series->SetMultiBar(chart::mbNone);
            }
        } else {
            axisCaption = JoinWithSeparator(axisCaption, label, QStringLiteral("; "));
            if (options)
                ApplyScale(m_frame.Chart->LeftAxis(), options->ScaledLeft());
        }
        series->SetTitle(label);
        if (m_frame.FCheckedCount > 1 && seriesType != stPie)
            series->SetSeriesColor(AutomaticUnlessSet(entry.AnalyticField->Color()));
        else
            series->SetSeriesColor(seriesType == stPie ? clDefault : kSingleColor);
        // Reserves a labelled slot for each bucket before its data arrives, so the axis shows the
        // whole period from the start. AddBucketPoints later replaces the slot of bucket n at
        // position n - 1, which requires buckets numbered from 1 without gaps.
        if (!grouping)
            for (const auto &[bucket, list] : m_frame.FDateLists)
                series->AddNullXY(bucket, BucketLabel(bucket), clNone);
        // a dynamic or state analytic without buckets shows nothing
        series->SetActive(grouping || !m_frame.FDateLists.empty());
        if (entry.Axis) {
            entry.Axis->SetVisible(true);
            // Bands are stacked with AxisStart as the gap before each. With a start of 2, an end
            // margin of 10 and three checked fields the step is 30, giving 2 to 30, 32 to 60 and
            // 62 to 90. The start must be set before band moves on, the end after.
            entry.Axis->SetStartPosition(m_frame.FParam->AxisStart() + band);
            band += (100 - m_frame.FParam->AxisEndMargin()) / std::max(1, m_frame.FCheckedCount);
            entry.Axis->SetEndPosition(band);
            ApplyScale(entry.Axis, entry.AnalyticField->ChartScaled());
        }
    }
    // With MDI the left axis already carries the first field's label, which this would overwrite
    // with an empty caption.
    if (!mdi)
        m_frame.Chart->LeftAxis()->SetTitle(axisCaption);
}

// Copies the row the raw set currently stands on, without moving it. Raw fields with no namesake
// in the display set are skipped.
void TAnalyticResults::AppendDisplayRow()
{
    TBusy filling(m_frame.FFilling, true);
    TMDisableControls off(m_frame.MemoryDSet);
    m_frame.MemoryDSet->Append();
    for (TField *source : m_frame.BaseMemoryDSet->FieldList())
        if (TField *target = m_frame.MemoryDSet->FindField(source->FieldName()))
            target->SetValue(source->Value());
    m_frame.MemoryDSet->Post();
}

// Puts the raw set's current row into the chart as the points of one bucket. The caller keeps the
// accumulator across calls, so a cumulative diagram comes out right only when the buckets are
// passed in ascending order.
void TAnalyticResults::AddBucketPoints(TAnalyticAccumulator &accumulator, int bucket)
{
    const bool cumulative = IsDiagramType(dtCumulative);
    for (const TAnalyticSeries &entry : m_frame.FFieldSeries) {
        if (!entry.Series)
            continue;
        TField *field = m_frame.BaseMemoryDSet->FindField(entry.Field->FieldName());
        if (!field)
            continue;
        const QVariant &value = Accumulate(accumulator, field, cumulative);
        // Removes the placeholder BuildSeries left, for bucket 3 the point at position 2. Without
        // this the bucket would have two points. The range test covers a series with fewer points
        // than that.
        if (bucket - 1 >= 0 && bucket - 1 < entry.Series->Count())
            entry.Series->Delete(bucket - 1);
        // A missing value or empty text still gets a null point, so the bucket keeps its label and
        // its position.
        if (IsNullOrUnassigned(value) || value.toString().isEmpty())
            entry.Series->AddNullXY(bucket, BucketLabel(bucket), clDefault);
        else
            entry.Series->AddXY(bucket, VarToFloatDef(value), BucketLabel(bucket), clDefault);
    }
}

void TAnalyticResults::ApplyFieldOptions(TOptionsFields *fields)
{
    if (!fields || !m_frame.MemoryDSet)
        return;
    for (int i = 0; i < fields->Count(); ++i) {
        const TOptionsField *option = fields->GetItem(i);
        TField *field = option->Name().isEmpty() ? nullptr : m_frame.MemoryDSet->FindField(option->Name());
        if (!field)
            continue;
        // The position in the option list becomes the column position, capped at the last column:
        // option 7 of a set with five fields goes to index 4. Skipped options still use up their
        // number.
        field->SetIndex(std::min(i, m_frame.MemoryDSet->FieldCount() - 1));
        field->SetDisplayWidth(option->Width());
        field->SetVisible(option->Visible());
    }
}

void TAnalyticResults::SetChartTitles(const QString &title)
{
    if (!m_frame.Chart)
        return;
    QString diagram = QStringLiteral("Гистограмма");
    if (IsDiagramType(dtCumulative))
        diagram = QStringLiteral("Накопительная");
    else if (IsDiagramType(dtParetoAsc) || IsDiagramType(dtParetoDesc))
        diagram = QStringLiteral("Парето");
    // The two-argument arg fills both places in one pass, so a "%1" inside the title remains plain
    // text.
    m_frame.Chart->BottomAxis()->SetTitle(QStringLiteral("%1: %2").arg(diagram, title));
    m_frame.Chart->BottomAxis()->SetLabelsAngle(m_frame.FParam->XValue() ? 0 : 90);
    const QString text = m_frame.FValues->Grouping()->GetText(false);
    // Splitting an empty string would give a list with one empty line, hence the separate empty
    // list.
    m_frame.Chart->Shape()->SetText(text.isEmpty() ? QStringList() : text.split(u'\n'));
    m_frame.Chart->Shape()->SetActive(m_frame.InfoFilterAction && m_frame.InfoFilterAction->Checked() && !text.isEmpty());
    m_frame.Chart->LayoutShape();
}

// Rebuilds the display set and chart from the raw set. Returns false when there are no raw rows,
// leaving the display set closed, or when a Pareto diagram has no usable value field, leaving it
// open but empty.
bool TAnalyticResults::FillResults()
{
    ResetChart();
    BuildSeries();
    TBusy filling(m_frame.FFilling, true);
    m_frame.FSelectedPoint = -1;
    m_frame.FSelectedIndex = 0;
    m_frame.FOtherGroups->Clear();
    m_rowMarks.clear();
    // The current row's number is taken before the set is closed, to return to it at the end. It
    // is a number, not a group: after a change of sorting the same position may hold another
    // group.
    QVariant remembered;
    if (m_frame.MemoryDSet->Active() && !m_frame.MemoryDSet->IsEmpty())
        if (TField *index = m_frame.MemoryDSet->FindField(kIndexName))
            remembered = index->Value();
    m_frame.MemoryDSet->Close();
    if (!m_frame.BaseMemoryDSet->Active() || m_frame.BaseMemoryDSet->IsEmpty())
        return false;
    m_frame.MemoryDSet->Open();
    TMDisableControls off(m_frame.MemoryDSet);
    const QList<TField *> &rawFields = m_frame.BaseMemoryDSet->FieldList();
    TField *shownIndex = m_frame.MemoryDSet->FieldByName(kIndexName);
    TField *shownGroup = m_frame.MemoryDSet->FieldByName(kGroupName);
    QString title;

    if (m_frame.FAnalyticType == atGrouping) {
        const TDiagramType diagram = m_frame.FParam->DiagramType();
        const bool pareto = diagram == dtParetoAsc || diagram == dtParetoDesc;
        TField *valueField = nullptr;
        if (pareto) {
            // The whole CheckFields text is used as one field name, so a Pareto diagram needs
            // exactly one checked field.
            valueField = m_frame.BaseMemoryDSet->FindField(m_frame.FParam->CheckFields());
            if (!valueField)
                return false;
        }
        // The two Pareto kinds sort in opposite directions. The head is then counted from the
        // front for one and from the back for the other, so both begin at the same end of the
        // values.
        if (diagram == dtParetoAsc)
            m_frame.BaseMemoryDSet->SortOnFields(valueField->FieldName(), true, true);
        else if (diagram == dtParetoDesc)
            m_frame.BaseMemoryDSet->SortOnFields(valueField->FieldName(), true, false);
        else
            m_frame.BaseMemoryDSet->SortOnFields(kIndexName, true, false);

        std::vector<TRawRow> rows;
        // Positions in rawFields, which are also positions in TRawRow::Values. The value column is
        // -1 outside a Pareto diagram, and then no total is built; the group field has to be one
        // of the raw fields.
        const int valueColumn = valueField ? int(rawFields.indexOf(valueField)) : -1;
        const int groupColumn = int(rawFields.indexOf(m_frame.FGroupField));
        double total = 0;
        {
            TMDisableControls rawOff(m_frame.BaseMemoryDSet);
            for (m_frame.BaseMemoryDSet->First(); !m_frame.BaseMemoryDSet->Eof(); m_frame.BaseMemoryDSet->Next()) {
                TRawRow row;
                for (TField *field : rawFields)
                    row.Values.push_back(field->Value());
                if (valueColumn >= 0)
                    total += VarToFloatDef(row.Values[valueColumn]);
                rows.push_back(std::move(row));
            }
        }
        const int count = int(rows.size());
        // The number of rows shown on their own; what lies beyond them is folded into the rest
        // row. Outside a Pareto diagram that is all rows.
        int head = count;
        if (pareto) {
            head = 0;
            double running = 0;
            for (int step = 0; step < count; ++step) {
                const TRawRow &row = rows[diagram == dtParetoAsc ? step : count - 1 - step];
                // Counted before the test, so the row that reaches 80 % still belongs to the head:
                // values taken as 50, 30, 15, 5 stop after 30 with head 2. The share is rounded
                // first, so 79.6 is enough. With AllValue or a zero total the loop never stops
                // early and nothing is folded.
                ++head;
                if (m_frame.FParam->AllValue())
                    continue;
                running += VarToFloatDef(row.Values[valueColumn]);
                if (total != 0 && RoundTo(running / total * 100, 0) >= 80)
                    break;
            }
        }

        // Group and number are left out of the plain copy because they are set separately: the row
        // is renumbered for display, and a null group is replaced by a caption and marked for its
        // colour.
        auto copyRow = [&](const TRawRow &row, int displayIndex) {
            m_frame.MemoryDSet->Append();
            for (int i = 0; i < rawFields.size(); ++i) {
                const QString &name = rawFields[i]->FieldName();
                if (name == kGroupName || name == kIndexName)
                    continue;
                if (TField *target = m_frame.MemoryDSet->FindField(name))
                    target->SetValue(row.Values[i]);
            }
            if (IsNullOrUnassigned(row.Values[groupColumn])) {
                shownGroup->SetAsString(NoDataCaption);
                m_rowMarks[displayIndex] = gmtNoData;
            } else {
                shownGroup->SetValue(row.Values[groupColumn]);
            }
            shownIndex->SetAsInteger(displayIndex);
            m_frame.MemoryDSet->Post();
        };
        std::map<QString, double> restSums;
        int restIndex = 0;
        bool folded = false;
        // Keeps the group value of each folded row in FOtherGroups, an empty string for a null
        // group, and adds up the numeric fields. Fields of other types get no sum and stay unset
        // in the rest row.
        auto foldRow = [&](const TRawRow &row) {
            folded = true;
            m_frame.FOtherGroups->Add(IsNullOrUnassigned(row.Values[groupColumn]) ? QString() : row.Values[groupColumn].toString());
            for (int i = 0; i < rawFields.size(); ++i) {
                TField *field = rawFields[i];
                if (field->FieldName() == kIndexName || field->FieldName() == kGroupName)
                    continue;
                const TFieldType type = field->DataType();
                if (type == ftFloat || type == ftInteger || type == ftSmallint || type == ftLargeint)
                    restSums[field->FieldName()] += VarToFloatDef(row.Values[i]);
            }
        };
        // Needs restIndex set beforehand, as it is both the row's number and the key of its mark.
        // Sums are rounded to two decimals.
        auto appendRest = [&]() {
            m_frame.MemoryDSet->Append();
            shownGroup->SetAsString(ParetoRestCaption);
            for (const auto &[name, sum] : restSums)
                if (TField *target = m_frame.MemoryDSet->FindField(name))
                    target->SetAsString(FloatToStr(RoundTo(sum, 2)));
            shownIndex->SetAsInteger(restIndex);
            m_rowMarks[restIndex] = gmtOther;
            m_frame.MemoryDSet->Post();
        };

        if (diagram == dtParetoAsc) {
            for (int i = 0; i < head; ++i)
                copyRow(rows[i], i + 1);
            // The rest row comes last: with four rows and a head of 2 the head gets 1 and 2, the
            // rest 3.
            restIndex = head + 1;
            for (int i = head; i < count; ++i)
                foldRow(rows[i]);
            if (folded)
                appendRest();
        } else if (diagram == dtParetoDesc) {
            // Here the tail lies at the front of the sorted rows, so the rest row is number 1 and
            // the head follows from 2. With nothing folded the head starts at 1, leaving no gap in
            // the numbers.
            restIndex = 1;
            for (int i = 0; i < count - head; ++i)
                foldRow(rows[i]);
            if (folded)
                appendRest();
            const int start = folded && !m_frame.FParam->AllValue() ? 2 : 1;
            for (int i = count - head; i < count; ++i)
                copyRow(rows[i], start + i - (count - head));
        } else {
            for (int i = 0; i < count; ++i)
                copyRow(rows[i], i + 1);
        }

        if (pareto && m_frame.FParam->SeriesType() != stPie && m_frame.Chart) {
            m_frame.FPercentSeries = m_frame.Chart->AddSeries(chart::skLine);
            m_frame.FPercentSeries->SetVertAxis(m_frame.Chart->RightAxis());
            m_frame.FPercentSeries->Marks()->SetStyle(chart::smsPercent);
            m_frame.FPercentSeries->SetLineWidth(2);
            m_frame.FPercentSeries->SetPointerVisible(true);
            m_frame.FPercentSeries->SetPointerSize(2);
            m_frame.FPercentSeries->SetPointerBrushColor(clWhite);
            m_frame.FPercentSeries->SetInflateMargins(true);
            m_frame.FPercentSeries->SetTitle(QStringLiteral("%"));
            TChartAxis *right = m_frame.Chart->RightAxis();
            right->SetAutomatic(false);
            // The percent line ends at about 100, so a top of 103 leaves its last point some room.
            // ResetChart makes the axis automatic again for the next diagram.
            right->SetMinMax(right->Minimum(), 103);
            right->SetGridVisible(false);
        }

        const bool cumulative = diagram == dtCumulative;
        const bool singleColour = m_frame.FCheckedCount < 2 || m_frame.FParam->SeriesType() == stPie;
        TAnalyticAccumulator accumulator;
        double running = 0;
        TField *percentField = pareto ? m_frame.MemoryDSet->FindField(m_frame.FParam->CheckFields()) : nullptr;
        // Points are drawn from the display set, not from the buffered rows, so the rest row gets
        // its point too and each x equals the row's FIELD_INDEX.
        for (m_frame.MemoryDSet->First(); !m_frame.MemoryDSet->Eof(); m_frame.MemoryDSet->Next()) {
            const int x = int(shownIndex->AsInteger());
            const QString label = m_frame.FParam->XValue() ? shownIndex->AsString() : shownGroup->AsString();
            for (const TAnalyticSeries &entry : m_frame.FFieldSeries) {
                if (!entry.Series)
                    continue;
                TField *field = m_frame.MemoryDSet->FindField(entry.Field->FieldName());
                if (!field)
                    continue;
                const QVariant &value = Accumulate(accumulator, field, cumulative);
                TColor colour = AutomaticUnlessSet(entry.AnalyticField->Color());
                // With one colour per series the row marks decide, and the field's own colour is
                // ignored.
                if (singleColour) {
                    if (IsMarkedRow(shownIndex, gmtOther))
                        colour = kRestColor;
                    else if (IsMarkedRow(shownIndex, gmtNoData))
                        colour = kNoDataColor;
                    else
                        colour = m_frame.FParam->SeriesType() == stPie ? clDefault : kSingleColor;
                }
                if (IsNullOrUnassigned(value))
                    entry.Series->AddNullXY(x, label, colour);
                else
                    entry.Series->AddXY(x, VarToFloatDef(value), label, colour);
            }
            if (m_frame.FPercentSeries) {
                // The total covers the folded rows as well, so the line climbs to 100. Rows of 50,
                // 30 and a rest of 20 give 50, 80, 100; with the rest first, 20, 30, 50 give 20,
                // 50, 100. A zero total draws a flat line at 0.
                running += percentField ? VarToFloatDef(percentField->Value()) : 0.0;
                const double percent = total != 0 ? RoundTo(running / total * 100, 0) : 0.0;
                m_frame.FPercentSeries->AddXY(x, percent, QString(), clBlack);
            }
        }
        const QString caption = m_frame.FGroupingItem ? m_frame.FGroupingItem->Caption() : QString();
        title = m_frame.FParam->XValue() ? QStringLiteral("%1 (№ группировки)").arg(caption) : caption;
    } else {
        TAnalyticAccumulator accumulator;
        TMDisableControls rawOff(m_frame.BaseMemoryDSet);
        // Rows are taken in the raw set's present order, without sorting; a cumulative diagram
        // adds up in that order. The bucket number is read while the raw set still stands on the
        // copied row.
        for (m_frame.BaseMemoryDSet->First(); !m_frame.BaseMemoryDSet->Eof(); m_frame.BaseMemoryDSet->Next()) {
            m_frame.MemoryDSet->Append();
            for (TField *source : rawFields)
                if (TField *target = m_frame.MemoryDSet->FindField(source->FieldName()))
                    target->SetValue(source->Value());
            m_frame.MemoryDSet->Post();
            AddBucketPoints(accumulator, int(m_frame.FIndexField->AsInteger()));
        }
        const QString caption = m_frame.FDateField ? m_frame.FDateField->Caption() : QString();
        title = m_frame.FParam->XValue()
            ? QStringLiteral("%1 (№ %2)").arg(caption, m_frame.FAnalyticType == atState ? QStringLiteral("состояния") : QStringLiteral("динамики"))
            : caption;
    }

    // If the remembered number no longer exists, for instance because there are fewer rows now,
    // the set stays on the first row.
    m_frame.MemoryDSet->First();
    if (!IsNullOrUnassigned(remembered))
        m_frame.MemoryDSet->Locate(kIndexName, remembered);
    SetChartTitles(title);
    // Comes last, since it needs both the finished points and the final current row.
    m_frame.SyncChartToRow();
    return true;
}

} // namespace kv
