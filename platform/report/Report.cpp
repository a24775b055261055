/*
 * Holds a report template as a tree of components, converts it to and from XML text and sends its
 * prepared pages to a printer. Loading replaces the tree and options and drops the pages prepared
 * from the earlier template. Printing finishes a preparation under way, prepares the report if it
 * has no pages yet, and then paints from the prepared pages. Options equal to their defaults are
 * left out on writing, which is why reading resets them first.
 */
#include "platform/report/Report.h"
#include "platform/core/Strings.h"
#include "platform/db/DataSet.h"
#include "platform/ui/ViewsModule.h"

#include <QIODevice>
#include <QPainter>
#include <QWidget>

namespace kv {

namespace {

// The position of a name is its bit in the button set. Reordering would change the meaning of sets
// stored as numbers, and a new name also means raising the 11 in both loops below.
const char *const kButtonNames[] = {"pbPrint", "pbLoad", "pbSave", "pbExport", "pbZoom", "pbFind",
                                    "pbOutline", "pbPageSetup", "pbTools", "pbEdit", "pbNavigator"};
// The order must follow the values of TfrxZoomMode, since the index is cast to it on reading and
// the mode is used as the index on writing.
const char *const kZoomNames[] = {"zmDefault", "zmWholePage", "zmPageWidth", "zmManyPages"};

// Takes a plain number or a list of names: "17" and "[pbPrint,pbZoom]" both give 17, from bits 0
// and 4. Names not in the table are passed over, and "[]" gives 0.
int ParseButtons(const QString &v)
{
    bool ok = false;
    const int n = v.toInt(&ok);
    if (ok)
        return n;
    int out = 0;
    QString t = v;
    t.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    for (const QString &part : t.split(QLatin1Char(','), Qt::SkipEmptyParts))
        for (int i = 0; i < 11; ++i)
            if (part.trimmed() == QLatin1String(kButtonNames[i]))
                out |= 1 << i;
    return out;
}

// The reverse of ParseButtons, in table order: 17 becomes "[pbPrint,pbZoom]". Bits without a name
// are left out.
QString ButtonsText(int b)
{
    QStringList parts;
    for (int i = 0; i < 11; ++i)
        if (b & (1 << i))
            parts << QString::fromLatin1(kButtonNames[i]);
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

bool Bool(const QString &v) { return v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0; }

} // namespace

TfrxDBDataset::TfrxDBDataset(TComponent *owner) : QObject(nullptr), TComponent(this, owner) {}
TfrxDBDataset::~TfrxDBDataset() = default;
TDataSet *TfrxDBDataset::DataSet() const { return static_cast<TDataSet *>(m_dataSet.data()); }
void TfrxDBDataset::SetDataSet(TDataSet *ds) { m_dataSet = ds; }

// Clear gives a new report its first blank page.
TfrxReport::TfrxReport(TComponent *owner) : QObject(nullptr), TComponent(this, owner) { Clear(); }

TfrxReport::~TfrxReport()
{
    m_engine.reset(); // gives a data set walked halfway its row back
    if (m_previewForm)
        delete m_previewForm.data();
}

// Leaves a template with default options and one blank page. The registered data sets are not
// touched here.
void TfrxReport::Clear()
{
    StopPreparation(); // the engine walks the bands about to go
    m_children.clear();
    m_rootExtra.clear();
    m_prepared.Clear();
    PrintOptions = {};
    PreviewOptions = {};
    AddPage();
}

TfrxReportPage *TfrxReport::AddPage()
{
    auto page = std::make_unique<TfrxReportPage>();
    // Counted before the page joins the tree, so the first one is Page1.
    page->Name = QStringLiteral("Page%1").arg(Pages().size() + 1);
    auto *raw = page.get();
    // The tree owns the page from here on; the raw pointer returned is good until the children are
    // cleared.
    m_children.push_back(std::move(page));
    return raw;
}

// Built anew on each call, in tree order. Children of the root that are not pages are skipped,
// though they stay in the tree and are written back.
std::vector<TfrxReportPage *> TfrxReport::Pages() const
{
    std::vector<TfrxReportPage *> out;
    for (const auto &c : m_children)
        if (auto *p = dynamic_cast<TfrxReportPage *>(c.get()))
            out.push_back(p);
    return out;
}

// Searches page by page, so with equal names the one on the earlier page wins.
TfrxComponent *TfrxReport::FindObject(const QString &name) const
{
    for (TfrxReportPage *p : Pages())
        if (TfrxComponent *o = p->FindObject(name))
            return o;
    return nullptr;
}

void TfrxReport::ReadRoot(const TXmlNode &root)
{
    // Checked before anything is cleared, so a text with a foreign root leaves the present
    // template as it was.
    if (root.Name != QLatin1String("TfrxReport") && !root.Name.startsWith(QLatin1String("Tfrx")))
        throw EReportError(QStringLiteral("Текст не является шаблоном отчёта (<%1>)").arg(root.Name));
    m_children.clear();
    m_rootExtra.clear();
    PrintOptions = {};
    PreviewOptions = {};
    // Values out of range are brought back: Copies of "0" or "abc" becomes 1, and a Zoom that is
    // not positive becomes 1. Attributes not known here go to m_rootExtra, so that saving does not
    // lose them.
    for (const auto &a : root.Attrs) {
        const QString &v = a.Value;
        if (a.Name == QLatin1String("PrintOptions.ShowDialog"))
            PrintOptions.ShowDialog = Bool(v);
        else if (a.Name == QLatin1String("PrintOptions.Collate"))
            PrintOptions.Collate = Bool(v);
        else if (a.Name == QLatin1String("PrintOptions.Copies"))
            PrintOptions.Copies = std::max(1, v.toInt());
        else if (a.Name == QLatin1String("PreviewOptions.Buttons"))
            PreviewOptions.Buttons = ParseButtons(v);
        else if (a.Name == QLatin1String("PreviewOptions.Zoom"))
            PreviewOptions.Zoom = ParseFloatAttr(v) > 0 ? ParseFloatAttr(v) : 1;
        else if (a.Name == QLatin1String("PreviewOptions.ZoomMode")) {
            // An unknown name matches nothing and leaves the default mode.
            for (int i = 0; i < 4; ++i)
                if (v == QLatin1String(kZoomNames[i]))
                    PreviewOptions.ZoomMode = TfrxZoomMode(i);
        } else if (a.Name == QLatin1String("PreviewOptions.AllowEdit"))
            PreviewOptions.AllowEdit = Bool(v);
        else if (a.Name == QLatin1String("PreviewOptions.OutlineVisible"))
            PreviewOptions.OutlineVisible = Bool(v);
        else
            m_rootExtra.append(a);
    }
    for (const auto &c : root.Children)
        m_children.push_back(CreateReportObject(c));
    // Keeps the rule that a report has at least one page.
    if (Pages().empty())
        AddPage();
}

// Writes what ReadRoot needs to restore the same template: the attributes carried along, the
// options that differ from their defaults, then the children.
TXmlNode TfrxReport::WriteRoot() const
{
    TXmlNode n;
    n.Name = QStringLiteral("TfrxReport");
    bool version = false;
    // A version read from the template is kept; the default one is added if there was none.
    for (const auto &a : m_rootExtra)
        version = version || a.Name == QLatin1String("Version");
    if (!version)
        n.Set(QStringLiteral("Version"), QStringLiteral("4.0"));
    for (const auto &a : m_rootExtra)
        n.Set(a.Name, a.Value);
    const TfrxPreviewOptions dp;
    if (PreviewOptions.Buttons != dp.Buttons)
        n.Set(QStringLiteral("PreviewOptions.Buttons"), ButtonsText(PreviewOptions.Buttons));
    if (PreviewOptions.Zoom != dp.Zoom)
        n.Set(QStringLiteral("PreviewOptions.Zoom"), FloatAttr(PreviewOptions.Zoom));
    if (PreviewOptions.ZoomMode != dp.ZoomMode)
        n.Set(QStringLiteral("PreviewOptions.ZoomMode"), QString::fromLatin1(kZoomNames[PreviewOptions.ZoomMode]));
    if (PreviewOptions.AllowEdit != dp.AllowEdit)
        n.Set(QStringLiteral("PreviewOptions.AllowEdit"), BoolText(PreviewOptions.AllowEdit));
    if (PreviewOptions.OutlineVisible != dp.OutlineVisible)
        n.Set(QStringLiteral("PreviewOptions.OutlineVisible"), BoolText(PreviewOptions.OutlineVisible));
    const TfrxPrintOptions dpr;
    if (PrintOptions.ShowDialog != dpr.ShowDialog)
        n.Set(QStringLiteral("PrintOptions.ShowDialog"), BoolText(PrintOptions.ShowDialog));
    if (PrintOptions.Collate != dpr.Collate)
        n.Set(QStringLiteral("PrintOptions.Collate"), BoolText(PrintOptions.Collate));
    if (PrintOptions.Copies != dpr.Copies)
        n.Set(QStringLiteral("PrintOptions.Copies"), QString::number(PrintOptions.Copies));
    for (const auto &c : m_children)
        n.Children.push_back(c->WriteNode());
    return n;
}

// Preparation stops first, because ReadRoot destroys the tree it works from. The prepared pages go
// once the new template has been read.
void TfrxReport::LoadFromText(const QString &text)
{
    StopPreparation();
    ReadRoot(ParseXmlDocument(text));
    m_prepared.Clear();
    Modified = false;
}

QString TfrxReport::SaveToText() const { return WriteXmlDocument(WriteRoot()); }

void TfrxReport::LoadFromStream(QIODevice &stream)
{
    LoadFromText(TStrings::DecodeFileText(stream.readAll(), QStringLiteral("шаблон отчёта")));
}

void TfrxReport::SaveToStream(QIODevice &stream) const { stream.write(SaveToText().toUtf8()); }

void TfrxReport::AddDataSet(TfrxDBDataset *ds)
{
    if (!m_dataSets.contains(ds))
        m_dataSets.append(ds);
}

// Letter case is ignored and the first match in order of adding wins. An empty name finds nothing,
// so it cannot match a data set whose own name is empty.
TfrxDBDataset *TfrxReport::FindDataSet(const QString &userName) const
{
    if (userName.isEmpty())
        return nullptr;
    for (TfrxDBDataset *d : m_dataSets)
        if (d->UserName().compare(userName, Qt::CaseInsensitive) == 0)
            return d;
    return nullptr;
}

void TfrxReport::DoPageZoom(TfrxZoomMode mode, double zoom)
{
    // Stored before the handler runs, so a handler that looks at PreviewOptions sees the new
    // values.
    PreviewOptions.ZoomMode = mode;
    PreviewOptions.Zoom = zoom;
    if (OnPageZoom)
        OnPageZoom(mode, zoom);
}

void TfrxReport::DoBeforePrint(TfrxComponent *c)
{
    if (OnBeforePrint)
        OnBeforePrint(c);
}

// The handler can refuse by clearing allow, before any preparation is done. The actual output
// comes through the callback to PrintTo.
bool TfrxReport::Print()
{
    bool allow = true;
    if (OnClickPrintButton)
        OnClickPrintButton(allow);
    if (!allow)
        return false;
    FinishPreparation();
    if (m_prepared.Count() == 0 && !PrepareReport())
        return false;
    return views::Views().Print(m_preview.data(), PrintOptions.ShowDialog, PrintOptions.Copies, PrintOptions.Collate,
                                [this](QPrinter &printer) { return PrintTo(printer); });
}

bool TfrxReport::PrintTo(QPrinter &printer)
{
    // Repeated here so that PrintTo also works when called without Print; with pages already
    // prepared the second check costs little.
    FinishPreparation();
    if (m_prepared.Count() == 0 && !PrepareReport())
        return false;
    if (OnProgressStart)
        OnProgressStart(ptPrinting);
    // Both callbacks go through Page, so a page unpacked for its paper size is still among the
    // kept ones when it is painted right after.
    const bool ok = views::Views().PrintPages(
        printer, m_prepared.Count(), [this](int i) { return m_prepared.Page(i).PaperSize; },
        [this](QPainter &painter, int i) { m_prepared.PaintPage(painter, i); });
    if (OnProgressStop)
        OnProgressStop(ptPrinting);
    return ok;
}

} // namespace kv
