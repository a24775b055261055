// Geometry of the tabular report: column widths measured from the real texts, caption wrapping and
// vertical captions, group headings as wide as their columns, font size and margins that fit.
#include "analytics/MXReport.h"
#include "foundation/DataSetGuards.h"
#include "foundation/SqlHelpers.h"
#include "foundation/Values.h"

#include <QFontMetricsF>
#include <QRegularExpression>

namespace kv {

// The default Angle of -1 answers false here but means undecided: the layout may still turn such a
// caption to 90. Another unlisted angle, such as 0, keeps the caption horizontal, and the column
// is widened for it instead.
bool IsRotated(const TfrField &c)
{
    switch (c.Angle) {
    case 45:
    case 90:
    case 135:
    case 225:
    case 270:
    case 315:
        return true;
    default:
        return false;
    }
}

// Works one way only: false leaves the angle as it is, so a column turned vertical in one fitting
// trial stays vertical in the later ones. Callers pass the negated answer of WrapCaption.
void SetVertical(TfrField *c, bool vertical)
{
    if (vertical)
        c->Angle = 90;
}

void TColumnLayout::SetFont(int size, int style)
{
    // Starting from a fresh font keeps the style of the column measured before from leaking into
    // this one.
    Font = TfrxFont();
    Font.SetPoints(size);
    Font.Style = style;
}

// The returned reference holds only until the font changes and metrics are asked for again, since
// the object behind it is then replaced.
const QFontMetricsF &TColumnLayout::Metrics() const
{
    if (!m_metrics || !(m_metricsFont == Font)) {
        m_metrics = std::make_unique<QFontMetricsF>(Font.ToQFont());
        m_metricsFont = Font;
    }
    return *m_metrics;
}

// Rounded up, so a column sized from the result is never a fraction of a pixel too narrow.
int TColumnLayout::TextWidth(const QString &text) const { return qCeil(Metrics().horizontalAdvance(text)); }

int TColumnLayout::MaxLineWidth(const QStringList &lines) const
{
    const QFontMetricsF &fm = Metrics();
    double w = 0;
    for (const QString &l : lines)
        w = std::max(w, fm.horizontalAdvance(l));
    return qCeil(w);
}

int TColumnLayout::LinesHeight(const QStringList &lines) const
{
    return int(lines.size()) * qCeil(Metrics().height());
}

// With m = 0 the data set is scanned, filling MaxDataWidth and the group sums; with another m
// those stored results, taken at font size m, are scaled to size s without touching the data. So a
// scan must come first. p is the caption margin, e the extra added to data widths, and compact
// applies the MaxChars limits. The total leaves out group headings, because they lie over columns
// already counted.
int TColumnLayout::MeasureColumns(TDataSet *ds, TfrFieldList &list, int m, TField *groupField, bool compact, int p, int e,
                                  int s)
{
    Margin = p;
    FontSize = s;
    SetFont(s);
    for (TfrField *c : list) {
        c->Width = 0;
        if (m == 0) {
            c->GroupSums.Clear();
            c->MaxDataWidth = 0;
        }
        // A heading's own text width is only a minimum here; FitParents later replaces it with the
        // sum of its columns.
        if (c->IsGroup()) {
            SetFont(s, c->FontStyle);
            c->Width = MaxLineWidth(c->Lines) + 2 * p;
        }
    }
    if (m != 0) {
        for (TfrField *c : list) {
            if (c->IsSeparator())
                c->Width = c->MaxChars;
            else if (c->IsBound())
                c->Width = c->MaxDataWidth * s / m + e;
        }
    } else if (ds && !IsEmptyDataSet(ds)) {
        const TScrollHandlersHeld held(ds); // kept until the bookmark has put the row back
        {
            TMBookmark mark(ds);
            for (ds->First(); !ds->Eof(); ds->Next()) {
                for (TfrField *c : list) {
                    if (c->IsSeparator()) {
                        c->Width = c->MaxChars;
                        continue;
                    }
                    if (!c->IsBound())
                        continue;
                    // A null value counts as width 0, so the column still gets at least the extra.
                    int w = 0;
                    TField *f = c->Field;
                    if (!f->IsNull()) {
                        SetFont(s, c->FontStyle);
                        if (IsNumericField(f))
                            w = TextWidth(f->DataType() == ftCurrency ? CurrencyText(f->AsFloat())
                                                                      : NumberText(RoundTo(f->AsFloat(), c->Precision)));
                        else
                        {
                            QString t = f->Text();
                            if (t.contains(QLatin1Char('\n'))) {
                                // Carriage returns are dropped so that they do not add to the
                                // width of a line.
                                t.remove(QLatin1Char('\r'));
                                w = MaxLineWidth(t.split(QLatin1Char('\n')));
                            } else {
                                w = TextWidth(t);
                            }
                        }
                    }
                    // Stored without the extra, so that later calls can rescale it and add a
                    // different extra.
                    c->MaxDataWidth = std::max(c->MaxDataWidth, w);
                    c->Width = std::max(c->Width, e + w);
                    // Aggregates are gathered during the scan only, and not for a column whose
                    // footer comes from a field. Without a group field all rows fall into one
                    // entry under the unassigned key.
                    if (c->Aggregate != 0 && c->FooterField.isEmpty()) {
                        TfrGroupSum &g = c->GroupSums.FindOrAdd(groupField ? groupField->Value() : QVariant());
                        const double v = VarToFloatDef(f->Value());
                        const bool numeric = IsNumericField(f);
                        switch (c->Aggregate) {
                        case 2:
                            g.Count = VarToIntDef(g.Count) + 1;
                            break;
                        case 1:
                        case 3:
                            if (numeric) {
                                g.Sum = VarToFloatDef(g.Sum) + v;
                                g.Count = VarToIntDef(g.Count) + 1;
                            }
                            break;
                        case 4:
                            if (numeric) {
                                g.Max = std::max(VarToFloatDef(g.Max), v);
                                g.Count = VarToIntDef(g.Count) + 1;
                            }
                            break;
                        case 5:
                            if (numeric) {
                                g.Min = std::min(VarToFloatDef(g.Min), v);
                                g.Count = VarToIntDef(g.Count) + 1;
                            }
                            break;
                        default:
                            break;
                        }
                    }
                }
            }
        }
    }
    for (TfrField *c : list)
        c->DataWidth = 0;
    for (TfrField *c : list) {
        if (!c->IsBound())
            continue;
        c->Lines = CaptionText(*c).split(QLatin1Char('\n'));
        SetFont(s, c->FontStyle);
        if (c->Aggregate != 0) {
            c->FooterWidth = 0;
            QStringList texts;
            if (c->FooterField.isEmpty()) {
                for (const TfrGroupSum &g : c->GroupSums.Items())
                    texts << FormatGroupValue(*c, g.Key);
            } else if (ds) {
                // The footer field is read from the current row only; an unknown name adds no
                // text.
                if (TField *ff = ds->FindField(c->FooterField))
                    texts << ff->AsString();
            }
            for (const QString &t : texts)
                for (const QString &item : t.split(QLatin1Char(',')))
                    c->FooterWidth = std::max(c->FooterWidth, TextWidth(item));
            if (c->FooterWidth != 0)
                c->Width = std::max(c->Width, e + c->FooterWidth);
        }
        // Remembers the width that data and footer want before the MaxChars limit cuts it;
        // FitColumns compares the two to see which columns were shortened.
        c->DataWidth = c->Width;
        if (compact && c->MaxChars != 0)
            c->Width = std::min(c->Width, e + c->MaxChars * TextWidth(QStringLiteral("a")));
        // Width of the whole caption on one line. A caption that could not be wrapped turns
        // vertical only if it is wider than the column and its angle is undecided; one already
        // rotated ends at 90.
        const int natural = TextWidth(CaptionText(*c)) + 2 * p;
        if (!WrapCaption(c, !compact) && ((c->Width < natural && c->Angle == -1) || IsRotated(*c)))
            c->Angle = 90;
    }
    for (TfrField *c : list)
        FitParents(c, list);
    int total = 0;
    for (TfrField *c : list)
        if (!c->IsGroup())
            total += c->Width;
    return total;
}

// Breaks the caption into Lines for the current width and answers whether it stays horizontal; on
// false the caller sets the angle. The width may grow but does not end smaller than it came in. A
// loose call widens the column for a long word, a strict one prefers turning an undecided caption.
// Margin and FontSize must be set beforehand.
bool TColumnLayout::WrapCaption(TfrField *c, bool loose)
{
    if (!c->IsBound())
        return true;
    const int p = Margin;
    SetFont(FontSize, c->FontStyle);
    const QString t = CaptionText(*c);
    auto finish = [&]() {
        if (IsRotated(*c)) {
            // Rotated lines stand side by side, so the column needs their stacked height, not
            // their length.
            c->Width = std::max(c->Width, LinesHeight(c->Lines) + p);
            return false;
        }
        c->Width = std::max(c->Width, MaxLineWidth(c->Lines) + 2 * p);
        return true;
    };
    if (!c->CaptionWrap || t.contains(QLatin1Char('\n'))) {
        c->Lines = t.split(QRegularExpression(QStringLiteral("\r?\n")));
        const int w = MaxLineWidth(c->Lines);
        if (IsRotated(*c) || (w > c->Width && c->Angle == -1 && !loose)) {
            c->Width = std::max(c->Width, LinesHeight(c->Lines) + p);
            return false;
        }
        c->Width = std::max(c->Width, w + 2 * p);
        return true;
    }
    const QStringList words = t.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList lines;
    QString line;
    bool single = false;
    for (const QString &w : words) {
        if (TextWidth(w) + 2 * p > c->Width)
            single = true;
        const QString candidate = line.isEmpty() ? w : line + QLatin1Char(' ') + w;
        if (!line.isEmpty() && TextWidth(candidate) + 2 * p > c->Width) {
            lines << line;
            line = w;
        } else {
            line = candidate;
        }
    }
    // An empty caption still yields one empty line, so Lines is never left empty.
    if (!line.isEmpty() || lines.isEmpty())
        lines << line;
    c->Lines = lines;
    if (single) {
        QString pieces = t;
        pieces.replace(QLatin1Char(' '), QLatin1Char('\n'));
        int widest = 0;
        for (const QString &piece : pieces.split(QRegularExpression(QStringLiteral("[\n,]")), Qt::SkipEmptyParts))
            widest = std::max(widest, TextWidth(piece));
        // The width is only borrowed for the nested call, which is made for its Lines; the old
        // width is put back and then grows just as far as those lines require.
        const int keep = c->Width;
        c->Width = widest + 2 * p;
        if (!loose)
            c->Width = std::max(c->Width, 13 * TextWidth(QStringLiteral("a")));
        WrapCaption(c, false);
        c->Width = keep;
        if ((!loose && c->Angle == -1) || IsRotated(*c)) {
            c->Width = std::max(c->Width, LinesHeight(c->Lines) + p);
            return false;
        }
        c->Width = std::max(c->Width, MaxLineWidth(c->Lines) + 2 * p);
        return true;
    }
    if (c->Lines.size() == 1) {
        if (IsRotated(*c)) {
            c->Width = std::max(c->Width, LinesHeight(c->Lines) + p);
            return false;
        }
        return true;
    }
    // Lines of one or two characters join a neighbour.
    QStringList old = c->Lines, merged;
    for (int i = 0; i < old.size(); ++i) {
        const QString &l = old[i];
        const bool isShort = l.size() <= 2;
        if (!isShort) {
            merged << l;
        } else if (i == 0 && old.size() > 1) {
            // The next line is consumed together with the short one, hence the extra step of the
            // index.
            merged << l + QLatin1Char(' ') + old[1];
            ++i;
        } else if (i == old.size() - 1) {
            if (merged.isEmpty())
                merged << l;
            else
                merged.last() += QLatin1Char(' ') + l;
        } else if (!merged.isEmpty() && TextWidth(merged.last()) < TextWidth(old[i + 1])) {
            merged.last() += QLatin1Char(' ') + l;
        } else {
            merged << l + QLatin1Char(' ') + old[i + 1];
            ++i;
        }
    }
    c->Lines = merged;
    // Joined lines can be wider than the column was, so the width is checked once more.
    return finish();
}

// Makes a heading exactly as wide as its columns. If its text needs more, the last child takes the
// rest: a heading needing 100 over columns of 30 and 40 widens the second to 70. If the columns
// add up to 120, the heading becomes 120. Without children in the list it gets 0.
void TColumnLayout::FitParents(TfrField *g, TfrFieldList &list)
{
    if (!g->IsGroup())
        return;
    int a = g->Width;
    TfrFieldList children;
    for (TfrField *c : list)
        if (c->Parent == g)
            children.push_back(c);
    // Nested headings are settled first, since their widths enter the sum below.
    for (TfrField *c : children)
        FitParents(c, list);
    g->Width = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        TfrField *c = children[i];
        if (i + 1 == children.size() && c->Width < a) {
            c->Width = a;
            SetVertical(c, !WrapCaption(c, false));
            // If the widened child is itself a heading, this hands the added width down to its own
            // last column.
            FitParents(c, list);
        }
        a -= c->Width;
        g->Width += c->Width;
    }
}

// Shares the amount among bound columns only, the first ones taking the remainder: 11 pixels over
// three columns give 4, 4 and 3. Captions are wrapped again for the new widths, and then the
// headings are refitted.
void TColumnLayout::DistributeWidth(TfrFieldList &list, int amount)
{
    int n = 0;
    for (TfrField *c : list)
        n += c->IsBound();
    if (n == 0)
        return;
    int k = 0;
    for (TfrField *c : list) {
        if (!c->IsBound())
            continue;
        c->Width += amount / n + (k < amount % n ? 1 : 0);
        ++k;
        SetVertical(c, !WrapCaption(c, false));
    }
    for (TfrField *c : list)
        FitParents(c, list);
}

// Places a heading at its leftmost child, nested headings first. The Left of the columns below
// must already be set; a heading without children in the list keeps the starting 10000.
void TColumnLayout::ComputeGroupLeft(TfrField *g, TfrFieldList &list)
{
    if (!g->IsGroup())
        return;
    int left = 10000;
    for (TfrField *c : list)
        if (c->Parent == g) {
            ComputeGroupLeft(c, list);
            left = std::min(left, c->Left);
        }
    g->Left = left;
}

// Tries the roomiest layout first and tightens it step by step: smaller extra, then MaxChars
// limits with margins 4, 3 and 2, then a smaller font. Any space left over goes back to the
// columns.
void TColumnLayout::FitColumns(TDataSet *ds, TfrFieldList &list, TField *groupField, int A, int n)
{
    int t = MeasureColumns(ds, list, 0, groupField, false, 4, 20, n);
    int s = n, q = 4;
    // Above four fifths of the available width, 800 of 1000 for instance, the generous extra of 20
    // is given up for 8.
    if (t > A * 4 / 5) {
        t = MeasureColumns(ds, list, n, groupField, false, 4, 8, n);
        while (t > A && s > 5) {
            bool fits = false;
            for (q = 4; q >= 2; --q) {
                t = MeasureColumns(ds, list, n, groupField, true, q, 2 * q, s);
                if (t <= A) {
                    fits = true;
                    break;
                }
            }
            if (fits)
                break;
            q = 2;
            // Size 6 is the smallest tried, so a table too wide even then leaves here still wider
            // than the available width.
            if (s - 1 <= 5)
                break;
            --s;
        }
    }
    int r = A - t;
    if (r > 0) {
        bool changed = false;
        for (TfrField *c : list) {
            // Only columns that MaxChars really shortened pass; separators drop out because their
            // DataWidth is 0.
            if (c->MaxChars == 0 || c->DataWidth <= c->Width || !c->IsBound())
                continue;
            const int diff = c->DataWidth - c->Width;
            // With 50 pixels spare, a column missing 30 loses its limit and leaves 20; the next
            // one missing 40 only gets a higher MaxChars, and the loop ends there. The change is
            // made in the column itself, so it outlasts this call.
            if (diff <= r) {
                c->MaxChars = 0;
                r -= diff;
                changed = true;
            } else {
                SetFont(FontSize, c->FontStyle);
                const int raised = (c->Width + r - 2 * Margin) / std::max(1, TextWidth(QStringLiteral("a")));
                if (raised > c->MaxChars) {
                    c->MaxChars = raised;
                    changed = true;
                }
                break;
            }
        }
        if (changed)
            t = MeasureColumns(ds, list, n, groupField, true, Margin, 2 * Margin, FontSize);
    }
    if (t < A)
        DistributeWidth(list, A - t);
}

// Works out the header from the wrapped captions, so widths and angles must be final. Headings of
// one level under the same root share a height, and every column reaches down to the common
// bottom.
void TColumnLayout::HeaderGeometry(TfrFieldList &list)
{
    SetFont(FontSize);
    LineHeight = qCeil(Metrics().height());
    const int h = LineHeight;
    int plain = 0;
    for (TfrField *c : list) {
        SetFont(FontSize, c->FontStyle);
        // A rotated caption needs its longest line as height, a horizontal one its number of
        // lines.
        c->HeaderHeight = (!c->IsGroup() && IsRotated(*c)) ? MaxLineWidth(c->Lines) + 8 : int(c->Lines.size()) * h + 2;
        c->Level = 0;
        c->Root = nullptr;
        // Climbs to the topmost heading, counting the steps as Level; a bound column without a
        // heading keeps a null Root.
        for (TfrField *p = c->Parent; p; p = p->Parent) {
            ++c->Level;
            c->Root = p;
        }
        if (c->IsGroup() && !c->Parent)
            c->Root = c;
    }
    // Heights from an earlier layout must go first, because the loop below only ever raises them.
    for (TfrField *c : list)
        if (c->IsGroup() && c->Root == c)
            c->LevelHeights.clear();
    for (TfrField *c : list) {
        if (c->IsGroup()) {
            auto &lh = c->Root->LevelHeights;
            if (int(lh.size()) < c->Level + 1)
                lh.resize(size_t(c->Level + 1), 0);
            lh[size_t(c->Level)] = std::max(lh[size_t(c->Level)], c->HeaderHeight);
        } else if (!c->Root) {
            plain = std::max(plain, c->HeaderHeight);
        }
    }
    auto levelsAbove = [](const TfrField *c) {
        int sum = 0;
        if (!c->Root)
            return 0;
        for (int l = 0; l < c->Level && l < int(c->Root->LevelHeights.size()); ++l)
            sum += c->Root->LevelHeights[size_t(l)];
        return sum;
    };
    int H = 0;
    for (TfrField *c : list)
        if (!c->IsGroup())
            H = std::max(H, c->Root ? c->HeaderHeight + levelsAbove(c) : plain);
    HeaderHeight = H;
    for (TfrField *c : list) {
        c->HeaderTop = levelsAbove(c);
        // With a level of 18 above a column needing 34, the area is 52: that column starts at 18
        // and is 34 high, while one without a heading starts at 0 and fills all 52.
        if (!c->IsGroup())
            c->HeaderHeight = H - c->HeaderTop;
        else
            c->HeaderHeight = c->Root->LevelHeights[size_t(c->Level)];
    }
}

} // namespace kv
