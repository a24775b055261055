// Preparation of a report into pages: bands in their order, data rows, groups, page breaks with
// repeated headers, band stretch, expressions and running totals.
#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
#include "platform/core/SysUtils.h"
#include "platform/report/Report.h"
#include "platform/ui/Controls.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace kv {

// the engine's own record, named outside the unnamed namespace because the engine class is a friend of the report
namespace frx {

// A running total of one aggregate call in a footer text.
struct TAggregate {
    enum TFunc { fSum, fCount, fAvg, fMin, fMax };
    TfrxMemoView *Memo = nullptr;
    // Evaluate finds the total again by comparing this string exactly, spaces included, so it must
    // stay untrimmed.
    QString Call; // the bracket text, as written
    TFunc Func = fSum;
    // Both stay empty for COUNT, which counts rows and reads no field.
    QString DataSet, Field;
    TfrxBand *DataBand = nullptr; // rows counted
    TfrxBand *Owner = nullptr;    // band that prints it; reset after it printed
    double Sum = 0, Min = 0, Max = 0;
    // For COUNT the rows, for the other functions only the values that were not null. Zero also
    // tells Accumulate that Min and Max hold nothing yet.
    qint64 Count = 0;
    void Reset() { Sum = Min = Max = 0, Count = 0; }
};

} // namespace frx

namespace {

using frx::TAggregate;

// DS."FIELD" or <DS."FIELD"> or DS.FIELD
bool ParseFieldRef(QString t, QString &ds, QString &field)
{
    // Peels off one pair of angle brackets, then tries the quoted form before the plain one, since
    // a quoted field name may itself hold dots or spaces. The out parameters mean something only
    // when the result is true.
    t = t.trimmed();
    if (t.startsWith(QLatin1Char('<')) && t.endsWith(QLatin1Char('>')))
        t = t.mid(1, t.size() - 2).trimmed();
    const int q = int(t.indexOf(QLatin1String(".\"")));
    if (q > 0 && t.endsWith(QLatin1Char('"'))) {
        ds = t.left(q);
        // The 3 takes off the dot and the two quotes: DS."Net sum" has 12 characters and q = 2, so
        // 7 characters are taken from position 4, giving Net sum.
        field = t.mid(q + 2, t.size() - q - 3);
        return !field.isEmpty();
    }
    const int dot = int(t.indexOf(QLatin1Char('.')));
    // Spaces and parentheses rule out the plain form, so a call such as SUM(DS.X) is not taken for
    // a field named X).
    if (dot > 0 && !t.contains(QLatin1Char(' ')) && !t.contains(QLatin1Char('('))) {
        ds = t.left(dot);
        field = t.mid(dot + 1);
        return !field.isEmpty();
    }
    return false;
}

// Splits "a, b" of a call at top-level commas.
QStringList SplitArgs(const QString &s)
{
    // Depth counts parentheses and angle brackets alike, and nothing inside quotes counts. In
    // <DS."a,b">, Band1 the first comma is quoted and the second stands at depth 0, so the result
    // is <DS."a,b"> and Band1.
    QStringList out;
    int depth = 0;
    bool quoted = false;
    QString cur;
    for (QChar c : s) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (!quoted && (c == QLatin1Char('(') || c == QLatin1Char('<')))
            ++depth;
        if (!quoted && (c == QLatin1Char(')') || c == QLatin1Char('>')))
            --depth;
        if (!quoted && depth == 0 && c == QLatin1Char(',')) {
            out << cur.trimmed();
            cur.clear();
        } else
            cur += c;
    }
    // A blank last argument is dropped, while a blank one between commas is kept so that later
    // arguments hold their position.
    if (!cur.trimmed().isEmpty())
        out << cur.trimmed();
    return out;
}

// Recognises text that is one aggregate call and splits it into function, argument and band name.
// COUNT takes the band as its first argument, the others as their second: SUM(<DS."X">, Band1)
// gives arg <DS."X"> and band Band1, COUNT(Band1) gives band Band1 alone.
bool ParseAggregate(const QString &expr, TAggregate &a, QString &arg, QString &band)
{
    static const struct {
        const char *name;
        TAggregate::TFunc f;
    } funcs[] = {{"SUM", TAggregate::fSum}, {"COUNT", TAggregate::fCount}, {"AVG", TAggregate::fAvg},
                 {"MIN", TAggregate::fMin}, {"MAX", TAggregate::fMax}};
    const QString t = expr.trimmed();
    const int open = int(t.indexOf(QLatin1Char('(')));
    // The name must not be empty and the text must end with the closing parenthesis, so SUM(DS.X)
    // + 1 is refused.
    if (open <= 0 || !t.endsWith(QLatin1Char(')')))
        return false;
    const QString name = t.left(open).trimmed().toUpper();
    for (const auto &f : funcs)
        if (name == QLatin1String(f.name)) {
            a.Func = f.f;
            // Missing arguments come back from value() as empty strings, which CollectAggregates
            // reads as "not given".
            const QStringList args = SplitArgs(t.mid(open + 1, t.size() - open - 2));
            if (a.Func == TAggregate::fCount) {
                band = args.value(0);
            } else {
                arg = args.value(0);
                band = args.value(1);
            }
            return true;
        }
    return false;
}

// Writes a value within 1e-9 of a whole number without decimals, so the rounding noise of a sum
// does not show: 12.0000000001 gives 12, while 12.5 goes to FloatToStr. The 1e15 limit keeps the
// conversion to qint64 well inside its range.
QString NumberText(double v)
{
    if (std::abs(v - std::round(v)) < 1e-9 && std::abs(v) < 1e15)
        return QString::number(qint64(std::llround(v)));
    return FloatToStr(v);
}

} // namespace

// Carries one preparation as a state machine. Step takes m_phase from phStartPage through phChains
// to phEndPage and back for the next template page. The position in the data is kept in members
// instead of locals, so that RunSteps can leave between two steps and go on later.
class TfrxEngine {
public:
    explicit TfrxEngine(TfrxReport &r);
    ~TfrxEngine();
    // One step: the start of a template page, a data row with the bands it brings, the end of a chain or of
    // a page; false once the report is done. Between steps the caller may hand the window its events: a data
    // set moved meanwhile is put back, one closed or gone ends the preparation.
    bool Step();
    // The walk's data sets as a step leaves them, and back before the next.
    void Pause();
    void Resume();

private:
    // One data band with the bands printed around it. The two lists run in opposite directions:
    // group g closes with GroupFooters[Groups.size() - 1 - g], so with two groups footer 0 belongs
    // to group 1, the inner one.
    struct TDataChain {
        TfrxMasterData *Data = nullptr;
        TfrxHeader *Header = nullptr;
        TfrxFooter *Footer = nullptr;
        std::vector<TfrxGroupHeader *> Groups;      // outer first
        std::vector<TfrxGroupFooter *> GroupFooters; // inner first
    };
    // What LayoutBand puts back after printing, because expanded texts and handler changes are
    // written into the template objects themselves.
    struct TMemoState {
        QStringList Lines;
        TfrxFont Font;
        TColor Color;
        TfrxFrame Frame;
        bool Visible;
        double Left, Top, Width, Height;
        TfrxHAlign HAlign;
        TfrxVAlign VAlign;
    };

    void BeginTemplatePage(TfrxReportPage *page);
    bool BeginChain(TDataChain &chain);
    bool StepChain(TDataChain &chain);
    void EndChain(TDataChain &chain);
    void Finish();
    void StartPage();
    void EndPage();
    void ShowBand(TfrxBand *band, bool dataRow = false);
    void AddOutline(TfrxBand *band, double y);
    void PrintBandAt(TfrxBand *band, double y, double height, std::vector<TPreparedItem> &items);
    double LayoutBand(TfrxBand *band, std::vector<TPreparedItem> &items);
    QString Expand(TfrxMemoView *memo, const QString &text);
    QString Evaluate(TfrxMemoView *memo, const QString &expr, bool &ok);
    TField *FieldOf(const QString &ds, const QString &field);
    QString FieldText(TField *f);
    QVariant ConditionValue(const QString &condition);
    void CollectAggregates(TfrxReportPage *page, const std::vector<TDataChain> &chains);
    void Accumulate(TfrxBand *dataBand);
    void ResetAggregates(TfrxBand *owner);
    void ResetSuppression() { m_lastText.clear(); }

    TfrxReport &R;
    TfrxReportPage *m_page = nullptr;
    TPreparedPage *m_out = nullptr;
    double m_y = 0;        // body pixels used on the current page
    double m_bodyH = 0;    // body height
    double m_footerH = 0;  // page footer reserved
    double m_topOfData = 0; // where a page's own bands end (a break there would loop)
    TfrxPageHeader *m_pageHeader = nullptr;
    TfrxPageFooter *m_pageFooter = nullptr;
    TDataChain *m_chain = nullptr; // chain whose rows are printing
    // How many group headers, counted from the outermost, StartPage may repeat.
    int m_openGroups = 0;
    int m_dataRows = 0; // rows of the running chain printed so far
    std::vector<TAggregate> m_aggs;
    // Lookups by "dataset.field", failures included as null. The pointers belong to the data sets,
    // so the table is emptied for each template page and on Resume.
    QHash<QString, TField *> m_fields;
    // The last full text of each memo that suppresses repeats; a new page and a change of group
    // empty it.
    QHash<const TfrxMemoView *, QString> m_lastText;
    bool m_reprinting = false; // headers repeated on a new page make no outline entries
    TfrxMemoView m_outlineMemo; // the context of outline expressions

    // where the preparation stands between steps
    enum TPhase { phStartPage, phChains, phEndPage, phDone };
    TPhase m_phase = phStartPage;
    std::vector<TfrxReportPage *> m_templatePages;
    size_t m_templatePage = 0;
    std::vector<TDataChain> m_chains;
    size_t m_chainIndex = 0;
    // True from a successful BeginChain until the chain ends. The destructor relies on it to know
    // that a data set still has its controls disabled.
    bool m_chainOpen = false;
    TfrxReportSummary *m_summary = nullptr;
    // the open chain's walk
    QPointer<TDataSet> m_ds;
    // Tells a chain that has no data set from one whose data set was destroyed on the way; m_ds is
    // null in both cases.
    bool m_hasDs = false;
    // Zero means there is no row to go back to.
    int m_startRecNo = 0;
    int m_pausedRecNo = 0;
    // The group conditions of the row printed last, compared with the next row to find a change of
    // group.
    std::vector<QVariant> m_groupValues;
    bool m_first = true;
    int m_row = 0;
};

TField *TfrxEngine::FieldOf(const QString &ds, const QString &field)
{
    // A failed lookup is stored too, so an unknown name is searched for once and then answered
    // from the table until it is cleared.
    const QString key = ds + QLatin1Char('.') + field;
    auto it = m_fields.constFind(key);
    if (it != m_fields.constEnd())
        return it.value();
    TField *f = nullptr;
    if (TfrxDBDataset *w = R.FindDataSet(ds))
        if (TDataSet *d = w->DataSet())
            f = d->FindField(field);
    m_fields.insert(key, f);
    return f;
}

QString TfrxEngine::FieldText(TField *f)
{
    if (f->IsNull())
        return {};
    if (f->DataType() == ftFloat || f->DataType() == ftCurrency || f->DataType() == ftBCD)
        return f->DisplayText();
    QString t = f->DisplayText();
    if (t.contains(QLatin1Char('\r')))
        t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return t;
}

// A condition that does not resolve to a field comes back as its own text. That value is the same
// on every row, so the group opens once and closes at the end of the chain.
QVariant TfrxEngine::ConditionValue(const QString &condition)
{
    QString ds, field;
    if (ParseFieldRef(condition, ds, field))
        if (TField *f = FieldOf(ds, field))
            return f->Value();
    return condition;
}

// Tries the built-in names, then a field, the totals of this memo and last the report's variables;
// the first match wins. With ok false the caller keeps the text as written.
QString TfrxEngine::Evaluate(TfrxMemoView *memo, const QString &expr, bool &ok)
{
    ok = true;
    const QString e = expr.trimmed();
    if (e.compare(QLatin1String("PAGE#"), Qt::CaseInsensitive) == 0 || e.compare(QLatin1String("Page"), Qt::CaseInsensitive) == 0)
        return QString::number(R.m_pageNo);
    if (e.compare(QLatin1String("TOTALPAGES#"), Qt::CaseInsensitive) == 0)
        return TfrxPreparedPages::TotalPagesMark();
    if (e.compare(QLatin1String("DATE"), Qt::CaseInsensitive) == 0)
        return DateToStr(Date());
    if (e.compare(QLatin1String("TIME"), Qt::CaseInsensitive) == 0)
        return TimeToStr(Time());
    QString ds, field;
    if (ParseFieldRef(e, ds, field)) {
        if (TField *f = FieldOf(ds, field))
            return FieldText(f);
        // A name in field form ends here even when no such field exists, so a variable called a.b
        // cannot be reached.
        ok = false;
        return {};
    }
    // The memo is part of the match, so the same call in two memos keeps two separate totals, each
    // reset with its own band.
    for (const TAggregate &a : m_aggs)
        if (a.Memo == memo && a.Call == expr) {
            // a total reads as the rows of its field do: in the field's display format
            TField *f = a.Func == TAggregate::fCount ? nullptr : FieldOf(a.DataSet, a.Field);
            const auto text = [f](double v) {
                return f && !f->DisplayFormat().isEmpty() ? FormatFloat(f->DisplayFormat(), v) : NumberText(v);
            };
            switch (a.Func) {
            case TAggregate::fCount:
                return QString::number(a.Count);
            case TAggregate::fSum:
                return text(a.Sum);
            case TAggregate::fAvg:
                // Without values there is no average, least or greatest, so the text stays empty;
                // a sum prints its zero.
                return a.Count ? text(a.Sum / double(a.Count)) : QString();
            case TAggregate::fMin:
                return a.Count ? text(a.Min) : QString();
            case TAggregate::fMax:
                return a.Count ? text(a.Max) : QString();
            }
        }
    // Compares each name in turn, because a direct lookup would be case-sensitive.
    for (auto it = R.Variables.constBegin(); it != R.Variables.constEnd(); ++it)
        if (it.key().compare(e, Qt::CaseInsensitive) == 0) {
            const QVariant &v = it.value();
            if (v.typeId() == QMetaType::Double)
                return NumberText(v.toDouble());
            return v.toString();
        }
    ok = false;
    return {};
}

// Replaces bracketed expressions and leaves those that do not resolve, brackets included. On page
// 3 the text "Page [Page] of [x]" with an unknown x becomes "Page 3 of [x]".
QString TfrxEngine::Expand(TfrxMemoView *memo, const QString &text)
{
    if (!memo->AllowExpressions || !text.contains(QLatin1Char('[')))
        return text;
    QString out;
    out.reserve(text.size());
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('[')) {
            out += c;
            ++i;
            continue;
        }
        // j starts on the opening bracket itself, so depth is 1 after the first round and the loop
        // stops at the matching bracket. Brackets inside quotes do not count, which lets a field
        // name contain them.
        int depth = 0, j = i;
        bool quoted = false;
        for (; j < n; ++j) {
            const QChar d = text.at(j);
            if (d == QLatin1Char('"'))
                quoted = !quoted;
            else if (!quoted && d == QLatin1Char('['))
                ++depth;
            else if (!quoted && d == QLatin1Char(']') && --depth == 0)
                break;
        }
        if (j >= n) { // no closing bracket: plain text
            out += text.mid(i);
            break;
        }
        const QString expr = text.mid(i + 1, j - i - 1);
        bool ok = false;
        const QString value = Evaluate(memo, expr, ok);
        out += ok ? value : text.mid(i, j - i + 1);
        i = j + 1;
    }
    return out;
}

// Finds the aggregate calls in the template texts before anything prints, since totals have to
// gather from the first row, long before the footer that shows them is laid out.
void TfrxEngine::CollectAggregates(TfrxReportPage *page, const std::vector<TDataChain> &chains)
{
    m_aggs.clear();
    for (TfrxBand *band : page->Bands()) {
        for (TfrxView *v : band->Views()) {
            auto *memo = dynamic_cast<TfrxMemoView *>(v);
            if (!memo)
                continue;
            const QString text = memo->Text();
            int from = 0;
            while ((from = int(text.indexOf(QLatin1Char('['), from))) >= 0) {
                const int close = int(text.indexOf(QLatin1Char(']'), from));
                if (close < 0)
                    break;
                const QString call = text.mid(from + 1, close - from - 1);
                from = close + 1;
                TAggregate a;
                QString arg, bandName;
                if (!ParseAggregate(call, a, arg, bandName))
                    continue;
                a.Memo = memo;
                a.Call = call;
                a.Owner = band;
                // A call whose argument is not a field reference gets no total. An empty argument
                // passes, as it does for COUNT.
                if (!arg.isEmpty() && !ParseFieldRef(arg, a.DataSet, a.Field))
                    continue;
                // A name that finds no band leaves DataBand null, and the default below applies.
                if (!bandName.isEmpty())
                    a.DataBand = dynamic_cast<TfrxBand *>(page->FindObject(bandName));
                // A footer totals the rows of its own chain. A memo elsewhere, say in the report
                // summary, takes the first chain, so on a page with two data bands it must name
                // the second to total that one.
                if (!a.DataBand) { // the data band of the chain the footer belongs to, else the first
                    for (const auto &ch : chains) {
                        bool mine = ch.Footer == band;
                        for (auto *gf : ch.GroupFooters)
                            mine = mine || gf == band;
                        if (mine)
                            a.DataBand = ch.Data;
                    }
                    if (!a.DataBand && !chains.empty())
                        a.DataBand = chains.front().Data;
                }
                m_aggs.push_back(a);
            }
        }
    }
}

// Adds the current record to the totals that count this band. Nulls are passed over except by
// COUNT: the values 10, null, 20 give Sum 30 and Count 2, so AVG is 15 while COUNT over the same
// rows is 3.
void TfrxEngine::Accumulate(TfrxBand *dataBand)
{
    for (TAggregate &a : m_aggs) {
        if (a.DataBand != dataBand)
            continue;
        if (a.Func == TAggregate::fCount) {
            ++a.Count;
            continue;
        }
        TField *f = FieldOf(a.DataSet, a.Field);
        if (!f || f->IsNull())
            continue;
        const double v = f->AsFloat();
        // The first value sets both ends. Starting from zero, the minimum of 5 and 7 would come
        // out as 0.
        if (a.Count == 0)
            a.Min = a.Max = v;
        a.Min = std::min(a.Min, v);
        a.Max = std::max(a.Max, v);
        a.Sum += v;
        ++a.Count;
    }
}

// StepChain and EndChain call this right after a footer has printed. A null owner, from a chain
// without a footer, matches nothing. Totals in other bands, such as the summary, run on to the end
// of the template page.
void TfrxEngine::ResetAggregates(TfrxBand *owner)
{
    for (TAggregate &a : m_aggs)
        if (a.Owner == owner)
            a.Reset();
}

// Turns a band into prepared items in the band's own coordinates and returns its final height;
// nothing reaches the page yet. The template objects are changed on the way and put back at the
// end, so ShowBand may lay out the same band twice.
double TfrxEngine::LayoutBand(TfrxBand *band, std::vector<TPreparedItem> &items)
{
    // Runs ahead of the save below, so what it changes in the objects stays, while changes made by
    // DoBeforePrint(v) to the saved properties last for this print only.
    R.DoBeforePrint(band);
    const std::vector<TfrxView *> views = band->Views();
    std::vector<TMemoState> saved;
    saved.reserve(views.size());
    for (TfrxView *v : views) {
        auto *m = dynamic_cast<TfrxMemoView *>(v);
        saved.push_back(m ? TMemoState{m->Lines, m->Font, m->Color, m->Frame, m->Visible, m->Left, m->Top, m->Width,
                                       m->Height, m->HAlign, m->VAlign}
                          : TMemoState{{}, {}, v->Color, v->Frame, v->Visible, v->Left, v->Top, v->Width, v->Height,
                                       haLeft, vaTop});
    }
    // Texts first (fields, expressions, suppressed repeats, zeros), then the handlers, then heights.
    for (TfrxView *v : views) {
        if (auto *m = dynamic_cast<TfrxMemoView *>(v)) {
            QString text;
            // A bound field takes precedence over the memo's text, and one that cannot be found
            // prints as empty.
            if (!m->DataField.isEmpty() && !m->DataSetName.isEmpty()) {
                TField *f = FieldOf(m->DataSetName, m->DataField);
                text = f ? FieldText(f) : QString();
            } else {
                text = Expand(m, m->Text());
            }
            if (m->HideZeros) {
                bool isNum = false;
                QString t = text.trimmed();
                t.replace(QLatin1Char(','), QLatin1Char('.'));
                t.remove(QChar(0xA0)).remove(QLatin1Char(' '));
                const double d = t.toDouble(&isNum);
                if (isNum && d == 0)
                    text.clear();
            }
            if (m->SuppressRepeated) {
                auto it = m_lastText.find(m);
                const bool repeated = it != m_lastText.end() && it.value() == text;
                // The real text is remembered, not its replacement; otherwise a third equal row
                // would differ from SuppressText and print again.
                m_lastText.insert(m, text);
                if (repeated)
                    text = m->SuppressText;
            }
            // Stored in the memo before the call below, so a handler finds the finished text and
            // may still change it; the measuring further down reads it back from the memo.
            m->SetText(text);
        }
        R.DoBeforePrint(v);
    }
    double height = band->Height;
    double bodyW = m_page->BodyWidth();
    // Runs parallel to views. Objects that are not measured keep 0, and the band's height then
    // goes by their own Height.
    std::vector<double> own(views.size(), 0);
    std::vector<double> advance(views.size(), -1); // one-line widths measured for the stretch
    for (size_t i = 0; i < views.size(); ++i) {
        auto *m = dynamic_cast<TfrxMemoView *>(views[i]);
        if (!m || !m->Visible)
            continue;
        const QString text = m->Text();
        if (m->FitWidth) {
            // The text width plus both gaps and 2 pixels, limited by the body. With a body of 700,
            // Left 600 and w 150 the memo would end at 750, so it gets 700 - 600 - 30 = 70.
            double w = TextWidth(text, m->Font) + 2 * m->GapX + 2;
            if (m->Left + w > bodyW)
                w = bodyW - m->Left - 30;
            // The limit above can go below zero for a memo near the right edge; at least one pixel
            // is kept.
            m->Width = std::max(1.0, w);
        }
        own[i] = m->Height;
        // Comes after FitWidth has settled the width, because the wrapped height depends on it.
        // Rotated texts keep their height.
        if (band->Stretched && m->StretchMode != smDontStretch && m->Rotation == 0) {
            const double need =
                TextHeight(text, m->Font, m->Width - 2 * m->GapX, m->WordWrap, m->WordBreak, &advance[i]) + 2 * m->GapY;
            own[i] = std::max(m->Height, need);
        }
    }
    // A stretched band holds all its objects, those that keep their height too: the next band starts below them.
    if (band->Stretched)
        for (size_t i = 0; i < views.size(); ++i)
            if (views[i]->Visible)
                height = std::max(height, views[i]->Top + std::max(own[i], views[i]->Height));
    // A second pass is needed because smMaxHeight depends on the band's final height, known only
    // once every object has been measured.
    for (size_t i = 0; i < views.size(); ++i) {
        TfrxView *v = views[i];
        if (!v->Visible)
            continue;
        TPreparedItem it;
        it.ObjectName = v->Name;
        it.Rect = QRectF(v->Left, v->Top, v->Width, v->Height);
        it.Frame = v->Frame;
        it.Fill = v->Color;
        if (auto *m = dynamic_cast<TfrxMemoView *>(v)) {
            double h = m->Height;
            // In a band grown to 40, a memo at Top 5 becomes 35 high with smMaxHeight, reaching
            // the band's bottom; with smActualHeight it gets only what its text needs, but not
            // less than its own height.
            if (band->Stretched && m->StretchMode == smMaxHeight)
                h = height - m->Top;
            else if (band->Stretched && m->StretchMode == smActualHeight)
                h = own[i];
            it.Rect.setHeight(h);
            it.Text = m->Text();
            it.Font = m->Font;
            it.HAlign = m->HAlign;
            it.VAlign = m->VAlign;
            it.WordWrap = m->WordWrap;
            it.WordBreak = m->WordBreak;
            it.GapX = m->GapX;
            it.GapY = m->GapY;
            it.Rotation = m->Rotation;
            it.Advance = advance[i];
            if (!m->FitWidth)
                FitNumberInCell(it);
        } else if (auto *p = dynamic_cast<TfrxPictureView *>(v)) {
            it.Kind = TPreparedItem::ikPicture;
            it.Picture = p->Picture;
            it.KeepAspectRatio = p->KeepAspectRatio;
            it.Center = p->Center;
        } else if (auto *l = dynamic_cast<TfrxLineView *>(v)) {
            it.Kind = TPreparedItem::ikLine;
            it.Diagonal = l->Diagonal;
        } else {
            // Other kinds of view produce no item, though their height has counted towards a
            // stretched band.
            continue;
        }
        items.push_back(std::move(it));
    }
    // Without this the expanded text would replace the template's expressions, and the second row
    // would repeat the first row's values.
    for (size_t i = 0; i < views.size(); ++i) {
        TfrxView *v = views[i];
        const TMemoState &s = saved[i];
        if (auto *m = dynamic_cast<TfrxMemoView *>(v)) {
            m->Lines = s.Lines;
            m->Font = s.Font;
            m->HAlign = s.HAlign;
            m->VAlign = s.VAlign;
        }
        v->Color = s.Color;
        v->Frame = s.Frame;
        v->Visible = s.Visible;
        v->Left = s.Left;
        v->Top = s.Top;
        v->Width = s.Width;
        v->Height = s.Height;
    }
    return height;
}

// Moves the items from band coordinates to page pixels and into the current page. y counts from
// the top of the body, so the top margin is added here. The items are moved out, so the caller's
// vector must not be used afterwards without clearing it.
void TfrxEngine::PrintBandAt(TfrxBand *band, double y, double height, std::vector<TPreparedItem> &items)
{
    const double x0 = m_page->LeftMargin * frxPixelsPerMm + band->Left;
    const double y0 = m_page->TopMargin * frxPixelsPerMm + y;
    for (TPreparedItem &it : items) {
        it.Rect.translate(x0, y0);
        m_out->Items.push_back(std::move(it));
    }
    Q_UNUSED(height);
}

void TfrxEngine::StartPage()
{
    // Raised before any band is laid out, so that the page header already shows the new number.
    ++R.m_pageNo;
    m_out = &R.m_prepared.AddPage();
    m_out->Size = QSizeF(m_page->PagePixelWidth(), m_page->PagePixelHeight());
    m_out->PaperSize = QSizeF(m_page->PaperWidth, m_page->PaperHeight);
    m_out->Landscape = m_page->Landscape;
    m_y = 0;
    // The first row of a page shows its values again even if the page before ended with the same
    // ones.
    ResetSuppression();
    // Saved rather than simply set to false afterwards: ShowBand below can itself start a page,
    // and the outer call must still count as reprinting when it returns.
    const bool reprinting = m_reprinting;
    m_reprinting = true;
    if (m_pageHeader && m_pageHeader->Visible)
        ShowBand(m_pageHeader);
    // StepChain sets m_chain only after printing the chain's header, so a page begun before that
    // point does not repeat it.
    if (m_chain) { // the data goes on: its headers again
        if (m_chain->Header && m_chain->Header->ReprintOnNewPage)
            ShowBand(m_chain->Header);
        for (int g = 0; g < m_openGroups && g < int(m_chain->Groups.size()); ++g)
            if (m_chain->Groups[size_t(g)]->ReprintOnNewPage)
                ShowBand(m_chain->Groups[size_t(g)]);
    }
    m_reprinting = reprinting;
    m_topOfData = m_y;
}

// Sets the page footer against the bottom of the body: with a body of 1000 and a footer of 40 it
// stands at 960. It does not go through ShowBand, which would put it at m_y and might start
// another page.
void TfrxEngine::EndPage()
{
    if (m_pageFooter && m_pageFooter->Visible) {
        std::vector<TPreparedItem> items;
        const double h = LayoutBand(m_pageFooter, items);
        PrintBandAt(m_pageFooter, m_bodyH - h, h, items);
    }
}

// Prints a band at m_y, starting a new page first when needed. Null and invisible bands are
// ignored, so callers pass optional bands unchecked.
void TfrxEngine::ShowBand(TfrxBand *band, bool dataRow)
{
    if (!band || !band->Visible)
        return;
    // A band that starts a page does so from its second print on (the first follows its headers).
    if (band->StartNewPage && (m_chain ? m_dataRows > 0 : m_y > m_topOfData)) {
        // StepChain raises m_dataRows after a row has printed, so it is still 0 for the first row,
        // which therefore stays below its headers.
        EndPage();
        StartPage();
    }
    std::vector<TPreparedItem> items;
    const double h = LayoutBand(band, items);
    // With a body of 1000 and 40 reserved for the footer, a band of 50 at m_y = 930 would end at
    // 980, past 960, and moves on. At the top of the data it prints in any case, since a band
    // taller than the page would fit no better on the next one.
    if (m_y + h > m_bodyH - m_footerH && m_y > m_topOfData) {
        // Does not fit: the page footer, a new page with its headers, and the band again there
        // (page numbers and repeated texts belong to the new page).
        EndPage();
        StartPage();
        items.clear();
        // Runs the DoBeforePrint calls again, so a handler is called twice for a band that moves
        // to a new page and must not count on one call per print.
        const double h2 = LayoutBand(band, items);
        PrintBandAt(band, m_y, h2, items);
        AddOutline(band, m_y);
        m_y += h2;
    } else {
        PrintBandAt(band, m_y, h, items);
        AddOutline(band, m_y);
        m_y += h;
    }
    Q_UNUSED(dataRow);
}

void TfrxEngine::AddOutline(TfrxBand *band, double y)
{
    if (band->OutlineText.isEmpty() || m_reprinting)
        return;
    // groups nest by their depth, the rows of a chain under its innermost group
    int level = 0;
    if (m_chain) {
        const auto &groups = m_chain->Groups;
        // The cast serves only to compare addresses; band may be of another kind. With two groups
        // their headers get levels 0 and 1 and the data rows level 2; other bands stay at 0.
        const auto it = std::find(groups.begin(), groups.end(), static_cast<TfrxGroupHeader *>(band));
        if (it != groups.end())
            level = int(it - groups.begin());
        else if (band == m_chain->Data)
            level = int(groups.size());
    }
    QString text = band->OutlineText.trimmed();
    if (text.contains(QLatin1Char('['))) {
        // Totals are matched by their memo, and m_outlineMemo owns none, so an outline text can
        // use fields, variables and built-in names but no aggregates.
        text = Expand(&m_outlineMemo, text);
    } else {
        bool ok = false;
        // Text without brackets is tried as one whole expression. If that fails, 'Text' in single
        // quotes loses the quotes and other text is used as it stands.
        const QString value = Evaluate(&m_outlineMemo, text, ok);
        if (ok)
            text = value;
        else if (text.size() >= 2 && text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\'')))
            text = text.mid(1, text.size() - 2);
    }
    // Count() - 1 is the index of the page just printed on, and the top margin is added as in
    // PrintBandAt, so the entry points at the band's place on the page.
    R.m_prepared.Outline.push_back({text, level, R.m_prepared.Count() - 1, m_page->TopMargin * frxPixelsPerMm + y});
}

// Sets up the walk over one chain. On false the chain is skipped whole, header and footers
// included, and nothing needs undoing. Without a data set the data band prints RowCount times;
// with one, RowCount is not looked at.
bool TfrxEngine::BeginChain(TDataChain &chain)
{
    TDataSet *ds = nullptr;
    if (TfrxDBDataset *w = R.FindDataSet(chain.Data->DataSetName))
        ds = w->DataSet();
    if (!ds && chain.Data->RowCount <= 0)
        return false;
    if (ds && !ds->Active())
        return false;
    m_ds = ds;
    m_hasDs = ds != nullptr;
    // The walk leaves the data set where it stood: a grid over it keeps its row, and a one-record
    // form printed afterwards shows the record the user chose.
    m_startRecNo = ds ? ds->RecNo() : 0;
    if (ds) {
        // Has to be matched by one EnableControls, which EndChain makes, or the destructor if the
        // engine goes away earlier.
        ds->DisableControls();
        ds->First();
    }
    m_groupValues.assign(chain.Groups.size(), QVariant());
    m_first = true;
    m_row = 0;
    m_dataRows = 0;
    return true;
}

// Prints one row with the group footers and headers it brings, then moves to the next record.
// False means that the rows are over or the run was stopped, and Step then calls EndChain.
bool TfrxEngine::StepChain(TDataChain &chain)
{
    TDataSet *ds = m_ds.data();
    if (m_hasDs && (!ds || !ds->Active()))
        R.Terminated = true;
    if (R.Terminated || (m_hasDs ? ds->Eof() : m_row >= chain.Data->RowCount))
        return false;
    // Read before anything prints, because the cursor goes back a record for the group footers.
    std::vector<QVariant> values(chain.Groups.size());
    for (size_t g = 0; g < chain.Groups.size(); ++g)
        values[g] = ConditionValue(chain.Groups[g]->Condition);
    if (m_first) {
        // Printed here and not in BeginChain, so a chain without rows shows no header. m_chain is
        // set only afterwards, or a page started by the header would print it twice.
        ShowBand(chain.Header);
        m_chain = &chain;
        for (size_t g = 0; g < chain.Groups.size(); ++g) {
            m_openGroups = int(g) + 1;
            ShowBand(chain.Groups[g]);
        }
        m_first = false;
    } else {
        size_t changed = chain.Groups.size();
        // The outermost change decides, and the groups inside it close as well: from (A, 1) to (B,
        // 1) changed is 0 and both groups close, though the inner value is the same.
        for (size_t g = 0; g < chain.Groups.size(); ++g)
            if (values[g] != m_groupValues[g]) {
                changed = g;
                break;
            }
        if (changed < chain.Groups.size()) {
            // Footers of the closing groups (inner first) belong to the previous record.
            if (ds)
                ds->Prior();
            // With three groups and changed = 1, g runs 2, 1 and fi runs 0, 1; group 0 stays open
            // and its totals go on. There may be fewer footers than groups, hence the check on fi.
            for (size_t g = chain.Groups.size(); g-- > changed;) {
                const size_t fi = chain.Groups.size() - 1 - g;
                if (fi < chain.GroupFooters.size()) {
                    ShowBand(chain.GroupFooters[fi]);
                    ResetAggregates(chain.GroupFooters[fi]);
                }
            }
            // Back to the record that opens the new groups; the headers below read their fields
            // from it.
            if (ds)
                ds->Next();
            // The first row of a new group shows its values even if they equal those of the group
            // before.
            ResetSuppression();
            for (size_t g = changed; g < chain.Groups.size(); ++g) {
                m_openGroups = int(g) + 1;
                ShowBand(chain.Groups[g]);
            }
        }
    }
    m_groupValues = std::move(values);
    // Comes before printing, so a total placed in the data band itself already includes the row it
    // stands in.
    Accumulate(chain.Data);
    ShowBand(chain.Data, true);
    ++m_row;
    m_dataRows = m_row;
    if (ds)
        ds->Next();
    return true;
}

// Closes the groups still open, prints the footer and gives the data set back. If no row was
// printed, or the data set is gone or closed, the footers are left out.
void TfrxEngine::EndChain(TDataChain &chain)
{
    TDataSet *ds = m_ds.data();
    const bool walkable = !m_hasDs || (ds && ds->Active());
    if (!m_first && walkable) {
        // The walk has run past the end, and the footers' fields should show the last record.
        if (ds)
            ds->Last();
        for (size_t fi = 0; fi < chain.GroupFooters.size(); ++fi) {
            ShowBand(chain.GroupFooters[fi]);
            ResetAggregates(chain.GroupFooters[fi]);
        }
        // Cleared before the footer prints, so a page started by the footer does not repeat the
        // data headers.
        m_chain = nullptr;
        m_openGroups = 0;
        ShowBand(chain.Footer);
        ResetAggregates(chain.Footer);
    }
    m_chain = nullptr;
    m_openGroups = 0;
    if (ds) {
        // The row is restored before the controls are enabled, so a grid does not pass through the
        // rows of the walk.
        if (m_startRecNo > 0 && ds->Active())
            ds->SetRecNo(m_startRecNo);
        ds->EnableControls();
    }
    m_ds = nullptr;
    m_hasDs = false;
}

// Notes the record the next step will read, since the user may move the data set between slices.
void TfrxEngine::Pause()
{
    if (m_chainOpen && m_ds && m_ds->Active())
        m_pausedRecNo = m_ds->RecNo();
}

void TfrxEngine::Resume()
{
    if (!m_chainOpen || !m_hasDs)
        return;
    // the fields looked up may have gone with a data set opened again
    m_fields.clear();
    TDataSet *ds = m_ds.data();
    if (!ds || !ds->Active()) {
        // The next StepChain then returns false, and EndChain skips the footers because there is
        // no record left to read.
        R.Terminated = true;
        return;
    }
    if (ds->RecNo() != m_pausedRecNo)
        ds->SetRecNo(m_pausedRecNo);
}

// Sorts the bands by Top and groups them into chains, then opens the first page with the page
// header and the title. Where a band stands on the template thus decides which data band it
// belongs to.
void TfrxEngine::BeginTemplatePage(TfrxReportPage *page)
{
    m_page = page;
    m_fields.clear();
    std::vector<TfrxBand *> bands = page->Bands();
    // Stable, so bands with the same Top keep the order in which the page lists them.
    std::stable_sort(bands.begin(), bands.end(), [](TfrxBand *a, TfrxBand *b) { return a->Top < b->Top; });
    TfrxReportTitle *title = nullptr;
    TfrxReportSummary *&summary = m_summary;
    summary = nullptr;
    m_pageHeader = nullptr;
    m_pageFooter = nullptr;
    std::vector<TDataChain> &chains = m_chains;
    chains.clear();
    // The chain being gathered. Once it has its data band, a further header, group header or data
    // band closes it, while footers join it. Header, Group, Data1, Footer, Data2 gives two chains,
    // the second with a data band alone.
    TDataChain pending;
    auto flushPending = [&] {
        // Headers with no data band below them are dropped here.
        if (pending.Data)
            chains.push_back(pending);
        pending = TDataChain();
    };
    for (TfrxBand *b : bands) {
        switch (b->Kind()) {
        case bkReportTitle:
            title = static_cast<TfrxReportTitle *>(b);
            break;
        case bkReportSummary:
            summary = static_cast<TfrxReportSummary *>(b);
            break;
        case bkPageHeader:
            m_pageHeader = static_cast<TfrxPageHeader *>(b);
            break;
        case bkPageFooter:
            m_pageFooter = static_cast<TfrxPageFooter *>(b);
            break;
        case bkHeader:
            if (pending.Data)
                flushPending();
            pending.Header = static_cast<TfrxHeader *>(b);
            break;
        case bkGroupHeader:
            if (pending.Data)
                flushPending();
            pending.Groups.push_back(static_cast<TfrxGroupHeader *>(b));
            break;
        case bkMasterData:
            if (pending.Data)
                flushPending();
            pending.Data = static_cast<TfrxMasterData *>(b);
            break;
        case bkGroupFooter:
            pending.GroupFooters.push_back(static_cast<TfrxGroupFooter *>(b));
            break;
        case bkFooter:
            pending.Footer = static_cast<TfrxFooter *>(b);
            break;
        case bkChild:
            break;
        }
    }
    flushPending();
    // Has to come before StartPage, which already lays out the page header and could meet a total
    // there.
    CollectAggregates(page, chains);
    m_bodyH = page->BodyHeight();
    m_footerH = m_pageFooter && m_pageFooter->Visible ? m_pageFooter->Height : 0;
    m_chain = nullptr;
    m_openGroups = 0;
    StartPage();
    ShowBand(title);
    // The title counts among the page's own bands, so the band right below it prints here even if
    // it does not fit.
    m_topOfData = m_y;
}

// The pages are chosen once. BeginPreparation calls DoBeginDoc first, so a page can still be
// hidden there, but not later.
TfrxEngine::TfrxEngine(TfrxReport &r) : R(r)
{
    for (TfrxReportPage *p : R.Pages())
        if (p->Visible)
            m_templatePages.push_back(p);
}

TfrxEngine::~TfrxEngine()
{
    // stopped halfway: the data set gets its row and its controls back
    if (m_chainOpen && m_ds) {
        if (m_startRecNo > 0 && m_ds->Active())
            m_ds->SetRecNo(m_startRecNo);
        m_ds->EnableControls();
    }
}

// True means "call again", even when a step printed nothing. One template page with a single chain
// of two rows takes eight calls: start, open the chain, two rows, close it, leave the chains, end
// the page, finish.
bool TfrxEngine::Step()
{
    switch (m_phase) {
    case phStartPage:
        // Terminated is checked here and in StepChain, not at phEndPage, so a run stopped during a
        // step still closes its page with summary and footer.
        if (m_templatePage >= m_templatePages.size() || R.Terminated) {
            Finish();
            return false;
        }
        BeginTemplatePage(m_templatePages[m_templatePage]);
        m_chainIndex = 0;
        m_phase = phChains;
        return true;
    case phChains:
        if (m_chainIndex >= m_chains.size()) {
            m_phase = phEndPage;
            return true;
        }
        if (!m_chainOpen) {
            m_chainOpen = BeginChain(m_chains[m_chainIndex]);
            if (!m_chainOpen)
                ++m_chainIndex;
            return true;
        }
        if (!StepChain(m_chains[m_chainIndex])) {
            m_chainOpen = false;
            EndChain(m_chains[m_chainIndex]);
            ++m_chainIndex;
        }
        return true;
    case phEndPage:
        ShowBand(m_summary);
        EndPage();
        ++m_templatePage;
        m_phase = phStartPage;
        return true;
    case phDone:
        break;
    }
    return false;
}

void TfrxEngine::Finish()
{
    m_phase = phDone;
}

// Stands here because TfrxEngine is complete only in this source; deleting it through the bare
// declaration would not run its destructor.
void TfrxReport::TEngineDeleter::operator()(TfrxEngine *engine) const { delete engine; }

void TfrxReport::BeginPreparation(bool clearLastReport)
{
    m_preparing = true;
    Terminated = false;
    if (clearLastReport)
        m_prepared.Clear();
    // New pages go on counting after those that were kept: with three of them, StartPage numbers
    // the next one 4.
    m_pageNo = m_prepared.Count();
    if (OnProgressStart)
        OnProgressStart(ptRunning);
    try {
        DoBeginDoc();
        m_engine.reset(new TfrxEngine(*this));
    } catch (...) {
        // Takes back the preparing state before the error goes on; otherwise m_preparing would
        // stay set and PrepareReport would refuse from then on.
        EndPreparation();
        throw;
    }
}

void TfrxReport::EndPreparation()
{
    // Goes first, because the engine's destructor gives the data set its row and controls back.
    // m_preparing is cleared before the signal, so its receivers see the final ReadyPageCount.
    m_engine.reset();
    m_prepared.Finish();
    m_prepared.SetTotalPages(m_prepared.Count());
    m_preparing = false;
    // The timer exists only once ShowReport has needed it.
    if (m_slices)
        m_slices->stop();
    if (OnProgressStop)
        OnProgressStop(ptRunning);
    emit PagesPrepared();
}

// Runs the engine until it is done or a limit is reached; a negative pages or ms means no such
// limit. True means there is more to prepare. A call made from inside a step returns at once, as
// the engine must not be entered twice.
bool TfrxReport::RunSteps(int pages, qint64 ms)
{
    if (!m_engine || m_stepping)
        return m_preparing;
    m_stepping = true;
    QElapsedTimer clock;
    clock.start();
    const int until = m_prepared.Count() + pages;
    bool more = true;
    try {
        m_engine->Resume();
        for (int n = 1; more; ++n) {
            more = m_engine->Step();
            // The test is "greater", because the newest page is still being filled: with pages = 1
            // and none yet, until is 1 and the loop stops when page 2 exists, so page 1 is
            // complete.
            if (pages >= 0 && m_prepared.Count() > until)
                break;
            // The clock is read on every 32nd step only, so a slice can run somewhat over its
            // time.
            if (ms >= 0 && (n & 31) == 0 && clock.elapsed() >= ms)
                break;
            // the window is drawn again during a long preparation; its input waits
            if (ms < 0 && (n & 1023) == 0)
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        if (more)
            m_engine->Pause();
    } catch (...) {
        m_stepping = false;
        EndPreparation();
        throw;
    }
    // Cleared before EndPreparation, so that a receiver of its signal can begin a new preparation;
    // RunSteps would otherwise return without doing anything.
    m_stepping = false;
    if (!more)
        EndPreparation();
    return more;
}

void TfrxReport::PrepareSlice()
{
    if (!m_preparing || m_stepping)
        return;
    // the window keeps its input between slices; an error ends the preparation and is shown
    SafeCall([this] {
        // Works for about 40 ms, then restarts the single-shot timer, so waiting window events get
        // their turn. When the run is complete the timer is not started again, and EndPreparation
        // has already sent the signal.
        if (RunSteps(-1, 40)) {
            emit PagesPrepared();
            m_slices->start();
        }
    });
}

bool TfrxReport::PrepareReport(bool clearLastReport)
{
    if (m_preparing)
        return false;
    BeginPreparation(clearLastReport);
    RunSteps(-1, -1);
    // Pages kept from before count as well, so with clearLastReport false the result can be true
    // though this run added none.
    return !Terminated && m_prepared.Count() > 0;
}

void TfrxReport::ShowReport(bool clearLastReport)
{
    if (m_preparing)
        return;
    BeginPreparation(clearLastReport);
    // At least one page is finished before the window opens, even if PagesBeforeShow is zero or
    // negative; the rest follows in slices.
    const bool more = RunSteps(std::max(1, PagesBeforeShow), -1);
    ShowPreparedReport();
    if (!more)
        return;
    if (!m_slices) {
        m_slices = new QTimer(this);
        m_slices->setSingleShot(true);
        m_slices->setInterval(0);
        connect(m_slices, &QTimer::timeout, this, [this] { PrepareSlice(); });
    }
    m_slices->start();
}

// While preparing, the last page is still being filled and is left out: with four pages begun,
// three are ready.
int TfrxReport::ReadyPageCount() const { return m_preparing ? std::max(0, m_prepared.Count() - 1) : m_prepared.Count(); }

// Prepares the remaining pages in one go. Called from within a step it returns at once, with the
// preparation still unfinished.
void TfrxReport::FinishPreparation()
{
    if (m_preparing && !m_stepping)
        RunSteps(-1, -1);
}

void TfrxReport::StopPreparation()
{
    if (!m_preparing)
        return;
    Terminated = true; // a step running now stops at its next row
    // Between steps the engine can be dropped right away, and the page begun stays as it is.
    // During a step it is still in use, so RunSteps ends the preparation once Step returns false.
    if (!m_stepping)
        EndPreparation();
}

} // namespace kv
