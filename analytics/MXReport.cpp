// The tabular report: its columns checked and given their group headings, the table generated into the
// template's bands, the cell texts and colours at print time, and the template objects filled from variables.
#include "analytics/MXReport.h"

#include "analytics/AnalyticChart.h"
#include "foundation/DataSetGuards.h"
#include "foundation/SqlHelpers.h"
#include "foundation/TextScanner.h"
#include "foundation/Values.h"
#include "platform/core/Notifier.h"
#include "platform/core/SysUtils.h"

#include <QWidget>

namespace kv {

namespace {

// A null object passes through silently because GetReportObject has already reported it; a wrong
// type is reported here. Both give null, so callers test only once.
template <class T> T *CheckComponentType(TfrxComponent *object, const char *expected)
{
    if (!object)
        return nullptr;
    if (auto *t = dynamic_cast<T *>(object))
        return t;
    NotifyError(QStringLiteral("Тип элемента '%1' должен быть '%2'").arg(object->ClassName(), QLatin1String(expected)));
    return nullptr;
}

bool IsDateTime(const TField *f) { return f->DataType() == ftDate || f->DataType() == ftTime || f->DataType() == ftDateTime; }

constexpr int kAllSides = ftLeft | ftRight | ftTop | ftBottom;

} // namespace

TMXReport::TMXReport(TComponent *owner) : TfrxReport(owner)
{
    // The base event is taken by BeforePrintCell, which raises the report's own OnBeforePrint as
    // its last step.
    StoreInDFM = true;
    TfrxReport::OnBeforePrint = [this](TfrxComponent *c) { BeforePrintCell(c); };
}

TMXReport::~TMXReport() { FreeBookmarks(); }

void TMXReport::FreeBookmarks() { m_bookmarks.clear(); }

// Without a page the first one is searched. A miss is silent here, which suits optional objects
// such as SysDate and PageNum; required ones go through GetReportObject, which reports it.
TfrxComponent *TMXReport::FindReportObject(const QString &name, TfrxReportPage *page) const
{
    if (!page) {
        const auto pages = Pages();
        if (pages.empty())
            return nullptr;
        page = pages.front();
    }
    return page->FindObject(name);
}

TfrxComponent *TMXReport::GetReportObject(const QString &name, TfrxReportPage *page) const
{
    TfrxComponent *o = FindReportObject(name, page);
    if (!o)
        NotifyError(QStringLiteral("Элемент '%1' не найден").arg(name));
    return o;
}

// Names are unique regardless of case: a known name only has its value replaced. A new one is
// added and the list sorted again, so ApplyVariables works through the objects in name order.
void TMXReport::SetVariable(const QString &name, const TfrVariableValue &value)
{
    for (TMXVariable &v : m_variables)
        if (v.Name.compare(name, Qt::CaseInsensitive) == 0) {
            v.Value = value;
            return;
        }
    m_variables.push_back({name, value, nullptr});
    std::sort(m_variables.begin(), m_variables.end(),
              [](const TMXVariable &a, const TMXVariable &b) { return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0; });
}

// The band owns the memo; m_generated keeps a plain pointer and its size supplies the numbers in
// the memo names. BuildBands must have set m_fontSize and m_margin from the layout before the
// first call.
TfrxMemoView *TMXReport::NewMemo(TfrxBand *band, double left, double top, double width, double height)
{
    auto m = std::make_unique<TfrxMemoView>();
    m->Left = left;
    m->Top = top;
    m->Width = width;
    m->Height = height;
    // One point below the fitted size, so a table fitted at 9 prints at 8.
    m->Font.SetPoints(m_fontSize - 1);
    m->GapX = m_margin;
    auto *raw = static_cast<TfrxMemoView *>(band->Add(std::move(m)));
    m_generated.push_back(raw);
    return raw;
}

// A rule is a narrow memo with frame and fill in the separator colour. NewMemo has already counted
// it, so the very first memo, if it is a line, is named Line_1.
void TMXReport::AddLine(double x, double y, double width, double height, TfrxBand *band)
{
    TfrxMemoView *m = NewMemo(band, x, y, width, height);
    m->Frame.Typ = kAllSides;
    m->Frame.Color = SeparatorColor;
    m->Color = SeparatorColor;
    m->WordWrap = false;
    m->Name = QStringLiteral("Line_%1").arg(m_generated.size());
}

double TMXReport::MaxObjectBottom(TfrxBand *band) const
{
    // A band without objects gives 0, which BuildBands takes as nothing to leave room for.
    double b = 0;
    for (const auto &o : band->Objects())
        b = std::max<double>(b, qRound(o->Top + o->Height));
    return b;
}

// With fromTop, objects from the band's top edge down move by the change in height; without it,
// only those starting at or below the old bottom edge. Growing from 20 to 50 without fromTop moves
// an object at 25 to 55 and leaves one at 5.
void TMXReport::SetBandHeight(TfrxBand *band, double height, bool fromTop)
{
    const double reference = fromTop ? 0 : band->Height;
    const double d = height - band->Height;
    for (const auto &o : band->Objects())
        if (o->Top >= reference)
            o->Top += d;
    band->Height = height;
}

// Works in a fixed order: check the columns, find the bands, fit the widths, resize the bands,
// then create the memos. The cells keep pointers to the columns, so cs must outlive the printing.
// False means nothing was generated into the bands.
bool TMXReport::BuildBands(TDataSet *ds, TfrFields &cs, const QString &headerName, const QString &dataName,
                           const QString &footerName, int fontSize)
{
    const QString hName = headerName.isEmpty() ? QStringLiteral("MasterHeader") : headerName;
    const QString dName = dataName.isEmpty() ? QStringLiteral("MasterData") : dataName;
    const QString fName = footerName.isEmpty() ? QStringLiteral("MasterFooter") : footerName;
    TfrFieldList L;
    if (!CheckFields(ds, cs, L))
        return false;
    TColumnLayout layout;
    layout.SetFont(fontSize);
    int aggregated = 0;
    int f = 0;
    for (const auto &c : cs.Items()) {
        if (c->Aggregate == 0)
            continue;
        ++aggregated;
        // A footer field may hold several values separated by commas, each on its own line:
        // "10,20,30" is measured as three lines. The tallest such text sets the height of the
        // totals row.
        if (!c->FooterField.isEmpty() && ds)
            if (TField *ff = ds->FindField(c->FooterField))
                f = std::max(f, layout.LinesHeight(ff->AsString().split(QLatin1Char(','))));
    }
    TfrFieldList list;
    if (!L.empty()) {
        // The border separators are inserted only after CheckFields, which drops separators
        // outside the bound columns and rejects them in a unique set.
        TfrField *before = cs.Insert(TfrField(SeparatorWidth, SeparatorColor));
        TfrField *after = cs.Insert(TfrField(SeparatorWidth, SeparatorColor));
        // Group headings can follow the last real column in the list, so the closing separator
        // goes right after that column: A, B, group G becomes separator, A, B, separator, G.
        int lastPlain = -1;
        for (int i = 0; i < int(L.size()); ++i)
            if (!L[size_t(i)]->IsGroup())
                lastPlain = i;
        list.push_back(before);
        for (int i = 0; i < int(L.size()); ++i) {
            list.push_back(L[size_t(i)]);
            if (i == lastPlain)
                list.push_back(after);
        }
    }
    const auto pages = Pages();
    if (pages.empty())
        return false;
    // The page holding the header band is used. If no page has it, the first one stays selected
    // and GetReportObject below reports the missing band.
    TfrxReportPage *page = pages.front();
    for (TfrxReportPage *p : pages)
        if (p->FindObject(hName)) {
            page = p;
            break;
        }
    auto *header = CheckComponentType<TfrxBand>(GetReportObject(hName, page), "TfrxBand");
    if (!header)
        return false;
    // The group field: the nearest group header at or above the header band.
    TField *groupField = nullptr;
    for (const auto &o : page->Objects()) {
        auto *g = dynamic_cast<TfrxGroupHeader *>(o.get());
        if (!g || !(o.get() == header || o->Top <= header->Top))
            continue;
        // Cuts the field name out of the group condition: <Sales."Region"> loses its angle
        // brackets and yields Region from the part after the dot; a plain "Region" only loses its
        // quotes.
        QString cond = g->Condition;
        cond.remove(QLatin1Char('<')).remove(QLatin1Char('>'));
        const int at = int(cond.indexOf(QLatin1String(".\"")));
        const QString name = at >= 0 ? cond.mid(at + 2).chopped(1) : cond.mid(1).chopped(1);
        groupField = ds ? ds->FindField(name) : nullptr;
        break;
    }
    auto *data = CheckComponentType<TfrxMasterData>(GetReportObject(dName, page), "TfrxMasterData");
    if (!data)
        return false;
    // Lets the band grow with a cell whose wrapped text needs more lines; the data memos then
    // follow through smMaxHeight.
    data->Stretched = true;
    auto *footer = CheckComponentType<TfrxBand>(GetReportObject(fName, page), "TfrxBand");
    if (!footer)
        return false;
    // The report reads rows through this wrapper, so it is registered with the report before the
    // band and the memos refer to it by its user name.
    auto *wrapper = new TfrxDBDataset(Owner() ? Owner() : this);
    wrapper->SetName(QStringLiteral("%1_DBSet").arg(data->Name));
    wrapper->SetDataSet(ds);
    AddDataSet(wrapper);
    m_frxDataSet = wrapper;
    data->DataSetName = wrapper->UserName();
    m_bandData.insert(data, ds);

    // The width for the table is the header band less both indents. If the first page shows the
    // table's page through a subreport, that object's width applies instead and the columns start
    // at 0.
    int A = qRound(header->Width - IndentLeft - IndentRight);
    int x0 = IndentLeft;
    for (const auto &o : pages.front()->Objects()) {
        std::vector<TfrxComponent *> all{o.get()};
        o->AllObjects(all);
        for (TfrxComponent *c : all)
            if (auto *sub = dynamic_cast<TfrxSubreport *>(c); sub && sub->PageName == page->Name) {
                A = qRound(sub->Width);
                x0 = 0;
            }
    }
    m_available = A;
    // The widths are fitted before the header rows are computed, and fitting may settle on another
    // font size. That size and the margin are therefore copied to the report before any memo is
    // made.
    layout.FitColumns(ds, list, groupField, A, fontSize);
    layout.HeaderGeometry(list);
    m_fontSize = layout.FontSize;
    m_margin = layout.Margin;
    const int H = layout.HeaderHeight;
    const int h = layout.LineHeight;
    // A column with a zero footer width gets no total cell. When no aggregated column remains, the
    // footer has no totals row.
    for (TfrField *c : L)
        if (c->Aggregate != 0 && c->FooterWidth == 0)
            --aggregated;
    const bool footerRows = aggregated != 0;

    // Measured before any memo is added, so t0 is the bottom of the template's own header objects
    // and the column headings go below them.
    const double t0 = MaxObjectBottom(header);
    SetBandHeight(header, t0 + H + 2 * SeparatorWidth, false);
    SetBandHeight(data, h + 2, false);
    // Room under the totals: one line when another band starts at or below the footer's bottom,
    // but the extent of the footer's own objects when it has any.
    double e = 0;
    for (TfrxBand *b : page->Bands())
        if (b != footer && b->Top >= footer->Top + footer->Height)
            e = h;
    if (const double mb = MaxObjectBottom(footer); mb != 0)
        e = mb;
    if (f == 0)
        f = h;
    // With a separator width of 2 and f and e both 14, a footer with totals is 2 + 14 + 2 + 14 + 2
    // = 34 high and one without is 16.
    const double footerHeight = footerRows ? SeparatorWidth + f + SeparatorWidth + e + 2 : SeparatorWidth + e;
    {
        // All template objects of the footer move down by the growth, unlike in SetBandHeight, so
        // that the totals fit above them. This has to happen before the total cells are added, or
        // those would move too.
        const double grow = footerHeight - footer->Height;
        for (const auto &o : footer->Objects())
            o->Top += grow;
        footer->Height = footerHeight;
    }

    auto footerBearing = [&](TfrField *c) {
        return c && ((c->IsBound() && c->Aggregate != 0 && c->FooterWidth != 0) || c->IsSeparator());
    };
    // Only real columns and separators advance x: widths 2, 40 and 30 starting at 10 give lefts
    // 10, 12 and 52. Group headings are placed afterwards because their position depends on the
    // columns.
    int x = x0;
    for (TfrField *c : list)
        if (!c->IsGroup()) {
            c->Left = x;
            x += c->Width;
        }
    for (TfrField *c : list)
        TColumnLayout::ComputeGroupLeft(c, list);
    for (size_t i = 0; i < list.size(); ++i) {
        TfrField *c = list[i];
        const bool noFrame = c->IsSeparator() && c->Color == clNone;
        TfrxMemoView *hm = NewMemo(header, c->Left, t0 + SeparatorWidth + c->HeaderTop, c->Width, c->HeaderHeight);
        hm->Frame.Typ = noFrame ? 0 : kAllSides;
        hm->WordWrap = false;
        hm->HideZeros = false;
        hm->PlainText = true;
        // NewMemo has just appended the memo, so size minus one is its own index in m_generated.
        // The number keeps names distinct when a field has several memos.
        if (c->IsBound())
            hm->Name = QStringLiteral("%1_HEADER_%2").arg(c->Field->FieldName()).arg(m_generated.size() - 1);
        // A heading prefers its own header colour and falls back to the column's; a separator
        // takes the separator colour here even if it is colourless in the rows.
        hm->Color = c->IsSeparator() ? SeparatorColor : (c->HeaderColor != clNone ? c->HeaderColor : c->Color);
        hm->Font.Style = c->FontStyle;
        hm->HAlign = haCenter;
        hm->VAlign = vaCenter;
        if (IsRotated(*c)) {
            hm->Rotation = c->Angle;
            hm->GapY = 4;
        }
        if (!c->IsSeparator())
            hm->Lines = c->Lines;
        // Only headings in the top row get the upper rule, since nested ones lie under a group
        // heading. The lower rule uses the final header height, so the band must already be
        // resized.
        if (c->HeaderTop == 0)
            AddLine(c->Left, t0, c->Width, SeparatorWidth, header);
        AddLine(c->Left, header->Height - SeparatorWidth, c->Width, SeparatorWidth, header);
        // A group exists only as a heading and has no data or footer cell.
        if (c->IsGroup())
            continue;
        TfrxMemoView *dm = NewMemo(data, c->Left, 0, c->Width, data->Height);
        dm->Frame.Typ = noFrame ? 0 : kAllSides;
        // Wraps only where the column has a character limit and its data is really wider than the
        // fitted width.
        dm->WordWrap = c->MaxChars != 0 && c->DataWidth > c->Width && c->WordWrap;
        dm->WordBreak = true;
        dm->StretchMode = smMaxHeight;
        if (c->IsBound() && c->SuppressRepeated) {
            dm->SuppressRepeated = true;
            dm->SuppressText = c->SuppressText;
        }
        dm->HideZeros = c->IsBound() && (IsNumericField(c->Field) || IsDateTime(c->Field)) && c->HideZeros;
        dm->Color = c->Color;
        dm->Font.Color = c->FontColor;
        dm->Font.Style = c->FontStyle;
        if (c->IsBound()) {
            dm->HAlign = c->HAlign;
            dm->VAlign = c->VAlign;
            dm->Name = QStringLiteral("%1_DATA_%2").arg(c->Field->FieldName()).arg(m_generated.size() - 1);
            // The low 31 bits of the field's address fit a non-negative int. They serve as a mark
            // and cannot be relied on to get the pointer back.
            dm->Tag = int(reinterpret_cast<quintptr>(c->Field) & 0x7FFFFFFF);
            dm->DataSetName = wrapper->UserName();
            dm->DataField = c->Field->FieldName();
            // BeforePrintCell finds the column of a memo through this map. Separators are left out
            // and keep the look given here.
            m_cells.insert(dm, {dm, c, nullptr, false});
        }
        AddLine(c->Left, 0, c->Width, SeparatorWidth, footer);
        TfrField *prev = i > 0 ? list[i - 1] : nullptr;
        TfrField *next = i + 1 < list.size() ? list[i + 1] : nullptr;
        // A group heading has no footer cell, so a column followed by one is treated as the last.
        if (next && next->IsGroup())
            next = nullptr;
        const bool bearing = c->IsBound() && c->Aggregate != 0 && c->FooterWidth != 0;
        // A separator gets a footer cell only beside a neighbour that counts as bearing, so the
        // totals row has gaps under columns without totals.
        if (footerRows && (bearing || (c->IsSeparator() && (footerBearing(prev) || footerBearing(next))))) {
            const double g = std::max<double>(qRound(data->Height), f);
            if (c->IsBound()) {
                // The side rules close a run of totals. A separator draws its own cell and counts
                // as bearing, so a rule is added only next to a column without a total or at the
                // end of the list.
                if (!footerBearing(prev))
                    AddLine(c->Left - SeparatorWidth, 0, SeparatorWidth, g + SeparatorWidth, footer);
                if (!footerBearing(next))
                    AddLine(c->Left + c->Width, 0, SeparatorWidth, g + SeparatorWidth, footer);
            }
            TfrxMemoView *fm = NewMemo(footer, c->Left, 0, c->Width, g);
            fm->Frame.Typ = noFrame ? 0 : kAllSides;
            fm->WordWrap = false;
            fm->HideZeros = false;
            fm->Color = c->Color;
            fm->Font.Color = c->FontColor;
            fm->Font.Style = c->FontStyle;
            if (c->IsBound()) {
                fm->HAlign = c->HAlign;
                fm->VAlign = c->VAlign;
                fm->Name = QStringLiteral("%1_FOOTER_%2").arg(c->Field->FieldName()).arg(m_generated.size() - 1);
                // With a footer field the report prints the field's value itself. Without one the
                // text is left to BeforePrintCell, which needs the group field stored with the
                // cell.
                if (!c->FooterField.isEmpty()) {
                    fm->DataSetName = wrapper->UserName();
                    fm->DataField = c->FooterField;
                }
                m_cells.insert(fm, {fm, c, groupField, true});
            }
            AddLine(c->Left, g, c->Width, SeparatorWidth, footer);
        }
    }
    return true;
}

void TMXReport::BeforePrintCell(TfrxComponent *component)
{
    auto *memo = dynamic_cast<TfrxMemoView *>(component);
    // Template objects that were not generated here are not in the map; for them only the final
    // event is raised.
    auto it = memo ? m_cells.constFind(memo) : m_cells.constEnd();
    if (it != m_cells.constEnd()) {
        const TCell &cell = it.value();
        TfrField *c = cell.Column;
        if (cell.IsFooter) {
            if (c->FooterField.isEmpty())
                memo->SetText(GroupValueText(*c, cell.GroupField).toString());
        } else if (c->IsBound()) {
            TField *f = c->Field;
            if (IsNumericField(f)) {
                // Rounding comes before the zero test: rounded to hundredths, 0.004 is 0 and
                // disappears under HideZeros. A null number also prints blank.
                const double v = RoundTo(f->AsFloat(), c->Precision);
                QString text;
                if (!(v == 0 && c->HideZeros) && !f->IsNull())
                    text = f->DataType() == ftCurrency ? CurrencyText(v) : NumberText(v);
                memo->SetText(text);
            }
            // Comes after the numeric formatting, so the column's text for nulls replaces the
            // blank set there.
            if (!c->NullText.isEmpty() && f->IsNull())
                memo->SetText(c->NullText);
        }
        // The same memo serves row after row and OnCalcCellColors changes its font and colour in
        // place. Without this reset, one row's colours would carry over to the next.
        memo->Color = c->Color;
        memo->Font.Color = c->FontColor;
        memo->Font.Style = c->FontStyle;
        if (OnCalcCellColors && c->IsBound())
            OnCalcCellColors(this, c->Field->DataSet(), c->Field, memo->Font, memo->Color);
    }
    // Raised last, so the handler sees the finished text and colours and can still override them.
    if (OnBeforePrint)
        OnBeforePrint(component);
}

// Searches the first page only, and an object that is not directly on a band gives null.
// SetObjectHeight then changes the object alone.
TfrxBand *TMXReport::BandOf(TfrxComponent *object) const
{
    const auto pages = Pages();
    if (pages.empty())
        return nullptr;
    for (TfrxBand *b : pages.front()->Bands())
        if (b->IndexOf(object) >= 0)
            return b;
    return nullptr;
}

// Gives the object height y and closes or opens the space below it; y of 0 hides it. In a band 60
// high, an object at 10 growing from 20 to 50 has its old bottom at 30, so one at 35 moves to 65.
void TMXReport::SetObjectHeight(TfrxComponent *object, double y, double current)
{
    // current: the height the object takes up now (a hidden one none), so that a second preparation
    // moves nothing again
    if (current < 0)
        current = object->Visible ? object->Height : 0;
    if (TfrxBand *band = BandOf(object)) {
        const double d = qRound(y - current);
        const double oldBottom = object->Top + current;
        double b = 0;
        bool others = false;
        for (const auto &o : band->Objects())
            if (o.get() != object && o->Visible) {
                others = true;
                b = std::max<double>(b, qRound(o->Top + o->Height));
            }
        if (y != 0)
            b = std::max(b, object->Top + y);
        // The band disappears only when this object is empty and no other visible object is left
        // on it.
        band->Visible = y != 0 || others;
        if (band->Visible)
            SetBandHeight(band, dynamic_cast<TfrxFooter *>(band) ? b : std::max(0.0, b - 8), false);
        for (const auto &o : band->Objects())
            if (o.get() != object && o->Top >= oldBottom)
                o->Top += d;
    }
    // A hidden object keeps its old height. A later run must therefore count it as taking up 0,
    // which is why visibility decides the default of current.
    object->Visible = y != 0;
    if (y != 0)
        object->Height = y;
}

// The text is measured in the memo's own font and the memo fitted to it. Centring relies on
// m_available, which BuildBands sets.
void TMXReport::FormatTextObject(TfrxMemoView *memo, const QStringList &lines, bool centred, double current)
{
    memo->Lines = lines;
    TColumnLayout measure;
    measure.Font = memo->Font;
    const int w = measure.MaxLineWidth(lines);
    const double oldRight = memo->Left + memo->Width;
    // The extra 8 covers the gap of 4 on each side set below. Text without width keeps the
    // template's width.
    if (w != 0)
        memo->Width = w + 8;
    // A right-aligned memo keeps its right edge: from left 500 and width 100, a new width of 148
    // moves it to 452. The alignment is tested here because it is overwritten with centred further
    // down.
    if (centred)
        memo->Left = (m_available - w) / 2 + IndentLeft;
    else if (memo->HAlign == haRight)
        memo->Left = oldRight - memo->Width;
    SetObjectHeight(memo, measure.LinesHeight(lines), current);
    memo->GapX = 4;
    memo->WordWrap = false;
    memo->HideZeros = false;
    memo->HAlign = haCenter;
    memo->VAlign = vaBottom;
}

bool TMXReport::ApplyVariables()
{
    // The first pass finds all objects and notes their heights before showing them. A band with
    // several variables thus stays visible until the last one proves empty, and a missing object
    // stops the work before any text or picture changes.
    std::vector<double> taken;
    for (TMXVariable &v : m_variables) {
        v.Object = GetReportObject(v.Name);
        if (!v.Object)
            return false;
        taken.push_back(v.Object->Visible ? v.Object->Height : 0);
        v.Object->Visible = true;
    }
    size_t k = 0;
    for (TMXVariable &v : m_variables) {
        const double current = taken[k++];
        if (v.Value.Chart) {
            auto *pic = CheckComponentType<TfrxPictureView>(v.Object, "TfrxPictureView");
            if (!pic)
                return false;
            QWidget *chart = v.Value.Chart.data();
            if (auto *analytic = dynamic_cast<TAnalyticChart *>(chart)) {
                // the chart's own title shows in the picture only when asked; it is put back after
                const bool titled = analytic->TitleVisible();
                analytic->SetTitleVisible(v.Value.ShowTitle);
                pic->Picture = analytic->PaintToImage().convertToFormat(QImage::Format_ARGB32);
                analytic->SetTitleVisible(titled);
            } else {
                // Other widgets are grabbed on a white window background, and their palette is
                // restored afterwards.
                const QPalette saved = chart->palette();
                QPalette white = saved;
                white.setColor(QPalette::Window, Qt::white);
                chart->setPalette(white);
                pic->Picture = chart->grab().toImage().convertToFormat(QImage::Format_ARGB32);
                chart->setPalette(saved);
            }
            // A chart wider than the table is scaled down in proportion: 800 by 400 in a width of
            // 600 becomes 600 by 300. A chart of zero width gets height 0 and is hidden.
            pic->Width = std::min(chart->width(), m_available);
            pic->Left = (m_available - pic->Width) * 0.5 + 60;
            // Text made up only of empty lines counts as no value and ends in the last branch,
            // where the object is hidden and its space closed.
            SetObjectHeight(pic, chart->width() ? qRound(double(chart->height()) * pic->Width / chart->width()) : 0, current);
        } else if (!v.Value.Text.isEmpty() && !v.Value.Text.join(QString()).isEmpty()) {
            auto *memo = CheckComponentType<TfrxMemoView>(v.Object, "TfrxMemoView");
            if (!memo)
                return false;
            FormatTextObject(memo, v.Value.Text, true, current);
        } else {
            SetObjectHeight(v.Object, 0, current);
        }
    }
    // A template may do without SysDate, but one that is not a memo ends the preparation with
    // false.
    if (TfrxComponent *o = FindReportObject(QStringLiteral("SysDate"))) {
        auto *memo = CheckComponentType<TfrxMemoView>(o, "TfrxMemoView");
        if (!memo)
            return false;
        FormatTextObject(memo, {QStringLiteral("Дата печати: %1").arg(DateTimeToStr(Now()))}, false);
    }
    // Also optional, and here a wrong type is passed over silently. The report engine replaces
    // [PAGE#] with the number when it prints.
    if (auto *pageNum = dynamic_cast<TfrxMemoView *>(FindReportObject(QStringLiteral("PageNum"))))
        pageNum->SetText(QStringLiteral("Стр.[PAGE#]"));
    return true;
}

void TMXReport::DoBeginDoc()
{
    TfrxReport::DoBeginDoc();
    ApplyVariables();
}

void TMXReport::Show()
{
    // Each generated data band gets a fresh bookmark of its dataset before printing starts moving
    // through the rows. A repeated call replaces the band's mark instead of adding another; they
    // are kept until FreeBookmarks.
    for (auto it = m_bandData.constBegin(); it != m_bandData.constEnd(); ++it) {
        auto mark = std::make_unique<TMBookmark>(it.value());
        bool replaced = false;
        for (auto &b : m_bookmarks)
            if (b.first == it.key()) {
                b.second = std::move(mark);
                replaced = true;
            }
        if (!replaced)
            m_bookmarks.emplace_back(it.key(), std::move(mark));
    }
    ShowReport(true);
}

// ---- the checks ----

bool TMXReport::CheckFields(TDataSet *ds, TfrFields &cs, TfrFieldList &list)
{
    // Only errors that rule out a table set this; the others are reported and the building goes
    // on.
    bool fatal = false;
    auto error = [](const QString &text) { NotifyError(text); };
    TfrFieldList work;
    for (const auto &owned : cs.Items()) {
        TfrField *c = owned.get();
        if (c->IsSeparator()) {
            // A separator never has data, so the emptiness test below would otherwise drop it.
            c->HideEmpty = false;
            if (c->Aggregate != 0)
                error(QStringLiteral("Агрегация по разделителю невозможно"));
            if (c->Parent)
                error(QStringLiteral("Нельзя включить разделитель в группу"));
            if (cs.Unique()) {
                error(QStringLiteral("Нельзя вставить 'сепаратор' в уникальный набор полей"));
                fatal = true;
            }
        } else if (c->IsGroup()) {
            const QString text = c->LinesText() + QLatin1Char('\n');
            if (c->MaxChars != 0)
                error(QStringLiteral("Ограничение по ширине не может быть применено к родительскому полю '%1'").arg(text));
            if (c->Aggregate != 0)
                error(QStringLiteral("Агрегация по родительскому полю '%1' невозможно").arg(text));
            if (cs.Unique())
                error(QStringLiteral("Группировка в уникальном наборе полей невозможна"));
        }
        work.push_back(c);
        bool children = false;
        // Only groups may be parents. Children under a separator or a bound column are fatal,
        // while a group without children is merely reported.
        for (const auto &o : cs.Items())
            children = children || o->Parent == c;
        if (c->IsSeparator() && children) {
            error(QStringLiteral("Разделитель не может иметь дочерних полей"));
            fatal = true;
        } else if (c->IsBound() && children) {
            error(QStringLiteral("Поле '%1' не может иметь дочерних полей").arg(c->Field->FieldName()));
            fatal = true;
        } else if (c->IsGroup() && !children) {
            error(QStringLiteral("Элемент '%1' должен иметь дочерние поля").arg(c->LinesText() + QLatin1Char('\n')));
        }
    }
    // A column shown whatever its data shows everything below it.
    std::function<void(TfrField *)> showBelow = [&](TfrField *p) {
        for (const auto &o : cs.Items())
            if (o->Parent == p && o.get() != p) {
                o->HideEmpty = false;
                showBelow(o.get());
            }
    };
    // Runs before the hiding columns are collected, so a column under a group that must show is no
    // longer a candidate.
    for (const auto &o : cs.Items())
        if (!o->HideEmpty)
            showBelow(o.get());
    TfrFieldList hiding;
    for (const auto &o : cs.Items())
        if (o->IsBound() && o->HideEmpty)
            hiding.push_back(o.get());
    // The dataset is read only if some bound column may be hidden. With a null or empty dataset
    // HasData stays false and all such columns are dropped.
    if (!hiding.empty()) {
        for (const auto &o : cs.Items())
            o->HasData = false;
        if (ds && !IsEmptyDataSet(ds)) {
            const TScrollHandlersHeld held(ds);
            {
                // The inner block ends the bookmark while the scroll handlers are still held.
                TMBookmark mark(ds);
                size_t left = hiding.size();
                // Stops as soon as each candidate has had a value: if two columns are first filled
                // in rows 1 and 4, the rows after the fourth are not read.
                for (ds->First(); !ds->Eof() && left > 0; ds->Next())
                    for (TfrField *c : hiding)
                        if (!c->HasData && !c->Field->IsNull()) {
                            c->HasData = true;
                            --left;
                        }
            }
        }
        // A group shows if anything below it does, at any depth. The recursion looks through
        // nested groups itself, so the order in which groups are handled does not matter.
        std::function<bool(TfrField *)> shows = [&](TfrField *g) {
            for (const auto &o : cs.Items())
                if (o->Parent == g && (!o->HideEmpty || o->HasData || (o->IsGroup() && shows(o.get()))))
                    return true;
            return false;
        };
        for (const auto &o : cs.Items())
            if (o->IsGroup() && o->HideEmpty)
                o->HasData = shows(o.get());
        TfrFieldList kept;
        for (TfrField *c : work)
            if (!c->HideEmpty || c->HasData)
                kept.push_back(c);
        work = kept;
    }
    if (cs.Unique()) {
        // In a unique set bound columns come first, in the dataset's field order; the rest follow
        // by Order. The stable sort keeps ties in their earlier sequence.
        std::stable_sort(work.begin(), work.end(), [&](TfrField *a, TfrField *b) {
            const bool fa = a->IsBound(), fb = b->IsBound();
            if (fa != fb)
                return fa;
            if (fa && ds)
                return a->Field->Index() < b->Field->Index();
            return a->Order < b->Order;
        });
    } else {
        // Separators only between columns, and one at most.
        int firstBound = -1, lastBound = -1;
        for (int i = 0; i < int(work.size()); ++i)
            if (work[size_t(i)]->IsBound()) {
                if (firstBound < 0)
                    firstBound = i;
                lastBound = i;
            }
        TfrFieldList tidy;
        for (int i = 0; i < int(work.size()); ++i) {
            TfrField *c = work[size_t(i)];
            // Hiding columns can leave separators at the edges or side by side: separator, A,
            // separator, separator, B, separator is reduced to A, separator, B.
            if (c->IsSeparator() && (firstBound < 0 || i < firstBound || i > lastBound))
                continue;
            if (c->IsSeparator() && !tidy.empty() && tidy.back()->IsSeparator())
                continue;
            tidy.push_back(c);
        }
        work = tidy;
    }
    list = work;
    return !fatal;
}

void TMXReport::BuildHeaderTree(TfrField *column, TfrFields &cs, QHash<QString, TfrField *> &groups)
{
    // Splits a caption at each "|" into nested group headings and leaves the last part to the
    // column: "Sales|2020|Q1" puts Q1 under 2020 under Sales. The groups table is shared between
    // calls, so columns with the same leading parts share headings.
    const QString text = CaptionText(*column);
    TfrField *head = column->Parent;
    QString prefix;
    // The captions of existing parents go in front of the key, outermost first, so equal captions
    // under different parents remain separate groups.
    for (TfrField *p = column->Parent; p; p = p->Parent)
        prefix = p->LinesText() + QLatin1Char('|') + prefix;
    TTextScanner scanner(text);
    int found = 0, previous = 0, last = -1;
    while (scanner.FindText(QStringLiteral("|"))) {
        const int p = scanner.Offset(); // just after the "|"
        const QString key = prefix + text.left(p);
        auto it = groups.find(key);
        if (it == groups.end()) {
            // For "Sales|2020|Q1" the offsets are 6 and 11, which cut out Sales (0, length 5) and
            // 2020 (6, length 4).
            TfrField *g = cs.Insert(TfrField(text.mid(previous, p - 1 - previous)));
            g->Parent = head;
            head = g;
            groups.insert(key, g);
        } else {
            // A heading made for an earlier column is reused and becomes the parent for the next
            // part.
            head = it.value();
        }
        previous = p;
        last = p;
        ++found;
    }
    if (found > 0 && head) {
        column->Parent = head;
        // A caption ending in "|" has no tail; the column then moves under the group with its
        // caption unchanged.
        const QString tail = text.mid(last);
        if (!tail.isEmpty())
            column->Caption = tail;
    }
}

} // namespace kv
