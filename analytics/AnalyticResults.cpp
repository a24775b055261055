// The processing of an analytic frame's raw results into the displayed result set and the chart: sorting,
// the Pareto head with its rest row, the null group, running sums, the percent line, the series and axes
// of the charted fields and the points of the time buckets.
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

constexpr TColor kRestColor = TColor(0x8000);
constexpr TColor kNoDataColor = TColor(0xff0000);
constexpr TColor kSingleColor = TColor(255);

TColor AutomaticUnlessSet(TColor color) { return color == clNone ? clDefault : color; }

QString DisplayLabelOf(const TTaskAnalyticFrame *frame, const TAnalyticSeries &entry)
{
    if (TField *shown = frame->MemoryDSet ? frame->MemoryDSet->FindField(entry.Field->FieldName()) : nullptr)
        return shown->DisplayLabel();
    return entry.Field->DisplayLabel();
}

TBaseAnalytic *AnalyticOf(const TTaskAnalyticFrame *frame)
{
    return frame->CurrentItem() ? frame->CurrentItem()->Analytic() : nullptr;
}

// The range of an axis from the designer's scale: fixed ends where they are not automatic.
void ApplyScale(TChartAxis *axis, const TChartScaled *scaled)
{
    if (!axis || !scaled)
        return;
    constexpr double kWidest = 3.4028234663852886e38;
    axis->SetMinMax(scaled->MinAutomatic() ? -kWidest : double(scaled->MinValue()),
                    scaled->MaxAutomatic() ? kWidest : double(scaled->MaxValue()));
    axis->SetAutomaticMinimum(scaled->MinAutomatic());
    axis->SetAutomaticMaximum(scaled->MaxAutomatic());
}

// The value of a point: the field's value, or the running sum of a cumulative diagram.
const QVariant &Accumulate(TTaskAnalyticFrame::TAccumulator &accumulator, const TField *field, bool cumulative)
{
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

bool TTaskAnalyticFrame::IsDiagramType(TDiagramType type) const { return FParam && FParam->DiagramType() == type; }

bool TTaskAnalyticFrame::IsMarkedRow(TField *field, TGrpMiscellanyType mark) const
{
    if (!field || field->IsNull())
        return false;
    const auto it = FRowMarks.find(int(field->AsInteger()));
    return it != FRowMarks.end() && it->second == mark;
}

QString TTaskAnalyticFrame::BucketLabel(int bucket) const
{
    if (FParam && FParam->XValue())
        return QString::number(bucket);
    const auto it = FDateLists.find(bucket);
    return it == FDateLists.end() ? QString() : it->second.Caption;
}

void TTaskAnalyticFrame::ResetChart()
{
    if (!Chart)
        return;
    TChartAxis *left = Chart->LeftAxis();
    left->SetTitle(QString());
    left->SetTitleAngle(90);
    left->SetAutomatic(true);
    Chart->RightAxis()->SetTitle(QString());
    Chart->RightAxis()->SetAutomatic(true);
    for (TAnalyticSeries &entry : FFieldSeries) {
        delete entry.Series;
        entry.Series = nullptr;
        if (entry.Axis == left) {
            entry.Axis = nullptr;
            left->SetStartPosition(FParam->AxisStart());
            left->SetEndPosition(100 - FParam->AxisEndMargin());
        } else if (entry.Axis) {
            Chart->FreeCustomAxis(entry.Axis);
            entry.Axis = nullptr;
        }
    }
    delete FPercentSeries;
    FPercentSeries = nullptr;
    // colours kept for a highlighted point belong to series that are gone now
    FPointColors.clear();
}

void TTaskAnalyticFrame::BuildSeries()
{
    if (!Chart)
        return;
    FCheckedCount = ApplyCheckFields();
    TBaseAnalytic *analytic = AnalyticOf(this);
    TChartOptions *options = analytic ? analytic->ChartOptions() : nullptr;
    const bool mdi = FParam->MDI();
    const TSeriesType seriesType = FParam->SeriesType();
    const bool grouping = FAnalyticType == atGrouping;
    QString axisCaption;
    int band = 0;
    for (TAnalyticSeries &entry : FFieldSeries) {
        if (!entry.Action || !entry.Action->Checked())
            continue;
        const QString label = DisplayLabelOf(this, entry);
        bool othersHadAxes = false;
        if (mdi && !entry.Axis) {
            int withAxes = 0;
            for (const TAnalyticSeries &other : FFieldSeries)
                if (other.Series && other.Axis)
                    ++withAxes;
            othersHadAxes = withAxes > 0;
            if (!othersHadAxes) {
                entry.Axis = Chart->LeftAxis();
            } else {
                entry.Axis = Chart->CreateCustomAxis();
                entry.Axis->TitleFont()->Assign(Chart->LeftAxis()->TitleFont());
                entry.Axis->SetDateTimeFormat(QString());
                entry.Axis->SetLabels(true);
                entry.Axis->SetLabelsSize(50);
            }
            entry.Axis->SetTitle(label);
            entry.Axis->SetTitleAngle(90);
        }
        if (!entry.Series) {
            chart::TChartSeriesKind kind = chart::skBar;
            if (grouping && seriesType == stPie)
                kind = chart::skPie;
            else if (grouping && seriesType == stPoint)
                kind = chart::skPoint;
            entry.Series = Chart->AddSeries(kind);
            if (kind == chart::skPie) {
                Chart->SetTitleVisible(true);
                Chart->SetTitleText(label);
                Chart->SetTitleFontColor(clBlack);
            }
            TSeriesMarks *marks = entry.Series->Marks();
            marks->SetVisible(FParam->ChartMarks());
            if (options) {
                marks->SetStyle(chart::TSeriesMarksStyle(int(options->Marks()->Style())));
                marks->SetDrawEvery(options->Marks()->DrawEvery());
                marks->SetMultiLine(options->Marks()->MultiLine());
                marks->SetTextAlignment(TAlignment(int(options->Marks()->TextAlign())));
            }
        }
        TChartSeries *series = entry.Series;
        if (series->Kind() == chart::skBar) {
            series->SetSideMargins(false);
            if ((mdi || FCheckedCount == 1) && FDateLists.size() > 1)
                series->SetBarWidthPercent(100);
        }
        if (mdi) {
            if (othersHadAxes) {
                series->SetVertAxis(entry.Axis);
                if (series->Kind() == chart::skBar)
                    series->SetMultiBar(chart::mbNone);
            }
        } else {
            axisCaption = JoinWithSeparator(axisCaption, label, QStringLiteral("; "));
            if (options)
                ApplyScale(Chart->LeftAxis(), options->ScaledLeft());
        }
        series->SetTitle(label);
        if (FCheckedCount > 1 && seriesType != stPie)
            series->SetSeriesColor(AutomaticUnlessSet(entry.AnalyticField->Color()));
        else
            series->SetSeriesColor(seriesType == stPie ? clDefault : kSingleColor);
        if (!grouping)
            for (const auto &[bucket, list] : FDateLists)
                series->AddNullXY(bucket, BucketLabel(bucket), clNone);
        // a dynamic or state analytic without buckets shows nothing
        series->SetActive(grouping || !FDateLists.empty());
        if (entry.Axis) {
            entry.Axis->SetVisible(true);
            entry.Axis->SetStartPosition(FParam->AxisStart() + band);
            band += (100 - FParam->AxisEndMargin()) / std::max(1, FCheckedCount);
            entry.Axis->SetEndPosition(band);
            ApplyScale(entry.Axis, entry.AnalyticField->ChartScaled());
        }
    }
    if (!mdi)
        Chart->LeftAxis()->SetTitle(axisCaption);
}

void TTaskAnalyticFrame::AppendDisplayRow()
{
    TBusy filling(FFilling, true);
    TMDisableControls off(MemoryDSet);
    MemoryDSet->Append();
    for (TField *source : BaseMemoryDSet->FieldList())
        if (TField *target = MemoryDSet->FindField(source->FieldName()))
            target->SetValue(source->Value());
    MemoryDSet->Post();
}

void TTaskAnalyticFrame::AddBucketPoints(TAccumulator &accumulator, int bucket)
{
    const bool cumulative = IsDiagramType(dtCumulative);
    for (const TAnalyticSeries &entry : FFieldSeries) {
        if (!entry.Series)
            continue;
        TField *field = BaseMemoryDSet->FindField(entry.Field->FieldName());
        if (!field)
            continue;
        const QVariant &value = Accumulate(accumulator, field, cumulative);
        if (bucket - 1 >= 0 && bucket - 1 < entry.Series->Count())
            entry.Series->Delete(bucket - 1);
        if (IsNullOrUnassigned(value) || value.toString().isEmpty())
            entry.Series->AddNullXY(bucket, BucketLabel(bucket), clDefault);
        else
            entry.Series->AddXY(bucket, VarToFloatDef(value), BucketLabel(bucket), clDefault);
    }
}

void TTaskAnalyticFrame::ApplyFieldOptions(TOptionsFields *fields)
{
    if (!fields || !MemoryDSet)
        return;
    for (int i = 0; i < fields->Count(); ++i) {
        const TOptionsField *option = fields->GetItem(i);
        TField *field = option->Name().isEmpty() ? nullptr : MemoryDSet->FindField(option->Name());
        if (!field)
            continue;
        field->SetIndex(std::min(i, MemoryDSet->FieldCount() - 1));
        field->SetDisplayWidth(option->Width());
        field->SetVisible(option->Visible());
    }
}

void TTaskAnalyticFrame::SetChartTitles(const QString &title)
{
    if (!Chart)
        return;
    QString diagram = QStringLiteral("Гистограмма");
    if (IsDiagramType(dtCumulative))
        diagram = QStringLiteral("Накопительная");
    else if (IsDiagramType(dtParetoAsc) || IsDiagramType(dtParetoDesc))
        diagram = QStringLiteral("Парето");
    Chart->BottomAxis()->SetTitle(QStringLiteral("%1: %2").arg(diagram, title));
    Chart->BottomAxis()->SetLabelsAngle(FParam->XValue() ? 0 : 90);
    const QString text = FValues->Grouping()->GetText(false);
    Chart->Shape()->SetText(text.isEmpty() ? QStringList() : text.split(u'\n'));
    Chart->Shape()->SetActive(InfoFilterAction && InfoFilterAction->Checked() && !text.isEmpty());
    Chart->LayoutShape();
}

bool TTaskAnalyticFrame::FillResults()
{
    ResetChart();
    BuildSeries();
    TBusy filling(FFilling, true);
    FSelectedPoint = -1;
    FSelectedIndex = 0;
    FOtherGroups->Clear();
    FRowMarks.clear();
    QVariant remembered;
    if (MemoryDSet->Active() && !MemoryDSet->IsEmpty())
        if (TField *index = MemoryDSet->FindField(kIndexName))
            remembered = index->Value();
    MemoryDSet->Close();
    if (!BaseMemoryDSet->Active() || BaseMemoryDSet->IsEmpty())
        return false;
    MemoryDSet->Open();
    TMDisableControls off(MemoryDSet);
    const QList<TField *> &rawFields = BaseMemoryDSet->FieldList();
    TField *shownIndex = MemoryDSet->FieldByName(kIndexName);
    TField *shownGroup = MemoryDSet->FieldByName(kGroupName);
    QString title;

    if (FAnalyticType == atGrouping) {
        const TDiagramType diagram = FParam->DiagramType();
        const bool pareto = diagram == dtParetoAsc || diagram == dtParetoDesc;
        TField *valueField = nullptr;
        if (pareto) {
            valueField = BaseMemoryDSet->FindField(FParam->CheckFields());
            if (!valueField)
                return false;
        }
        if (diagram == dtParetoAsc)
            BaseMemoryDSet->SortOnFields(valueField->FieldName(), true, true);
        else if (diagram == dtParetoDesc)
            BaseMemoryDSet->SortOnFields(valueField->FieldName(), true, false);
        else
            BaseMemoryDSet->SortOnFields(kIndexName, true, false);

        std::vector<TRawRow> rows;
        const int valueColumn = valueField ? int(rawFields.indexOf(valueField)) : -1;
        const int groupColumn = int(rawFields.indexOf(FGroupField));
        double total = 0;
        {
            TMDisableControls rawOff(BaseMemoryDSet);
            for (BaseMemoryDSet->First(); !BaseMemoryDSet->Eof(); BaseMemoryDSet->Next()) {
                TRawRow row;
                for (TField *field : rawFields)
                    row.Values.push_back(field->Value());
                if (valueColumn >= 0)
                    total += VarToFloatDef(row.Values[valueColumn]);
                rows.push_back(std::move(row));
            }
        }
        const int count = int(rows.size());
        int head = count;
        if (pareto) {
            head = 0;
            double running = 0;
            for (int step = 0; step < count; ++step) {
                const TRawRow &row = rows[diagram == dtParetoAsc ? step : count - 1 - step];
                ++head;
                if (FParam->AllValue())
                    continue;
                running += VarToFloatDef(row.Values[valueColumn]);
                if (total != 0 && RoundTo(running / total * 100, 0) >= 80)
                    break;
            }
        }

        auto copyRow = [&](const TRawRow &row, int displayIndex) {
            MemoryDSet->Append();
            for (int i = 0; i < rawFields.size(); ++i) {
                const QString &name = rawFields[i]->FieldName();
                if (name == kGroupName || name == kIndexName)
                    continue;
                if (TField *target = MemoryDSet->FindField(name))
                    target->SetValue(row.Values[i]);
            }
            if (IsNullOrUnassigned(row.Values[groupColumn])) {
                shownGroup->SetAsString(NoDataCaption);
                FRowMarks[displayIndex] = gmtNoData;
            } else {
                shownGroup->SetValue(row.Values[groupColumn]);
            }
            shownIndex->SetAsInteger(displayIndex);
            MemoryDSet->Post();
        };
        std::map<QString, double> restSums;
        int restIndex = 0;
        bool folded = false;
        auto foldRow = [&](const TRawRow &row) {
            folded = true;
            FOtherGroups->Add(IsNullOrUnassigned(row.Values[groupColumn]) ? QString() : row.Values[groupColumn].toString());
            for (int i = 0; i < rawFields.size(); ++i) {
                TField *field = rawFields[i];
                if (field->FieldName() == kIndexName || field->FieldName() == kGroupName)
                    continue;
                const TFieldType type = field->DataType();
                if (type == ftFloat || type == ftInteger || type == ftSmallint || type == ftLargeint)
                    restSums[field->FieldName()] += VarToFloatDef(row.Values[i]);
            }
        };
        auto appendRest = [&]() {
            MemoryDSet->Append();
            shownGroup->SetAsString(ParetoRestCaption);
            for (const auto &[name, sum] : restSums)
                if (TField *target = MemoryDSet->FindField(name))
                    target->SetAsString(FloatToStr(RoundTo(sum, 2)));
            shownIndex->SetAsInteger(restIndex);
            FRowMarks[restIndex] = gmtOther;
            MemoryDSet->Post();
        };

        if (diagram == dtParetoAsc) {
            for (int i = 0; i < head; ++i)
                copyRow(rows[i], i + 1);
            restIndex = head + 1;
            for (int i = head; i < count; ++i)
                foldRow(rows[i]);
            if (folded)
                appendRest();
        } else if (diagram == dtParetoDesc) {
            restIndex = 1;
            for (int i = 0; i < count - head; ++i)
                foldRow(rows[i]);
            if (folded)
                appendRest();
            const int start = folded && !FParam->AllValue() ? 2 : 1;
            for (int i = count - head; i < count; ++i)
                copyRow(rows[i], start + i - (count - head));
        } else {
            for (int i = 0; i < count; ++i)
                copyRow(rows[i], i + 1);
        }

        if (pareto && FParam->SeriesType() != stPie && Chart) {
            FPercentSeries = Chart->AddSeries(chart::skLine);
            FPercentSeries->SetVertAxis(Chart->RightAxis());
            FPercentSeries->Marks()->SetStyle(chart::smsPercent);
            FPercentSeries->SetLineWidth(2);
            FPercentSeries->SetPointerVisible(true);
            FPercentSeries->SetPointerSize(2);
            FPercentSeries->SetPointerBrushColor(clWhite);
            FPercentSeries->SetInflateMargins(true);
            FPercentSeries->SetTitle(QStringLiteral("%"));
            TChartAxis *right = Chart->RightAxis();
            right->SetAutomatic(false);
            right->SetMinMax(right->Minimum(), 103);
            right->SetGridVisible(false);
        }

        const bool cumulative = diagram == dtCumulative;
        const bool singleColour = FCheckedCount < 2 || FParam->SeriesType() == stPie;
        TAccumulator accumulator;
        double running = 0;
        TField *percentField = pareto ? MemoryDSet->FindField(FParam->CheckFields()) : nullptr;
        for (MemoryDSet->First(); !MemoryDSet->Eof(); MemoryDSet->Next()) {
            const int x = int(shownIndex->AsInteger());
            const QString label = FParam->XValue() ? shownIndex->AsString() : shownGroup->AsString();
            for (const TAnalyticSeries &entry : FFieldSeries) {
                if (!entry.Series)
                    continue;
                TField *field = MemoryDSet->FindField(entry.Field->FieldName());
                if (!field)
                    continue;
                const QVariant &value = Accumulate(accumulator, field, cumulative);
                TColor colour = AutomaticUnlessSet(entry.AnalyticField->Color());
                if (singleColour) {
                    if (IsMarkedRow(shownIndex, gmtOther))
                        colour = kRestColor;
                    else if (IsMarkedRow(shownIndex, gmtNoData))
                        colour = kNoDataColor;
                    else
                        colour = FParam->SeriesType() == stPie ? clDefault : kSingleColor;
                }
                if (IsNullOrUnassigned(value))
                    entry.Series->AddNullXY(x, label, colour);
                else
                    entry.Series->AddXY(x, VarToFloatDef(value), label, colour);
            }
            if (FPercentSeries) {
                running += percentField ? VarToFloatDef(percentField->Value()) : 0.0;
                const double percent = total != 0 ? RoundTo(running / total * 100, 0) : 0.0;
                FPercentSeries->AddXY(x, percent, QString(), clBlack);
            }
        }
        const QString caption = FGroupingItem ? FGroupingItem->Caption() : QString();
        title = FParam->XValue() ? QStringLiteral("%1 (№ группировки)").arg(caption) : caption;
    } else {
        TAccumulator accumulator;
        TMDisableControls rawOff(BaseMemoryDSet);
        for (BaseMemoryDSet->First(); !BaseMemoryDSet->Eof(); BaseMemoryDSet->Next()) {
            MemoryDSet->Append();
            for (TField *source : rawFields)
                if (TField *target = MemoryDSet->FindField(source->FieldName()))
                    target->SetValue(source->Value());
            MemoryDSet->Post();
            AddBucketPoints(accumulator, int(FIndexField->AsInteger()));
        }
        const QString caption = FDateField ? FDateField->Caption() : QString();
        title = FParam->XValue()
            ? QStringLiteral("%1 (№ %2)").arg(caption, FAnalyticType == atState ? QStringLiteral("состояния") : QStringLiteral("динамики"))
            : caption;
    }

    MemoryDSet->First();
    if (!IsNullOrUnassigned(remembered))
        MemoryDSet->Locate(kIndexName, remembered);
    SetChartTitles(title);
    SyncChartToRow();
    return true;
}

} // namespace kv
