#include "platform/report/Report.h"
#include "platform/core/Strings.h"
#include "platform/db/DataSet.h"
#include "platform/report/ReportPreview.h"

#include <QIODevice>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

namespace kv {

namespace {

const char *const kButtonNames[] = {"pbPrint", "pbLoad", "pbSave", "pbExport", "pbZoom", "pbFind",
                                    "pbOutline", "pbPageSetup", "pbTools", "pbEdit", "pbNavigator"};
const char *const kZoomNames[] = {"zmDefault", "zmWholePage", "zmPageWidth", "zmManyPages"};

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

TfrxReport::TfrxReport(TComponent *owner) : QObject(nullptr), TComponent(this, owner) { Clear(); }

TfrxReport::~TfrxReport()
{
    if (m_previewForm)
        delete m_previewForm.data();
}

void TfrxReport::Clear()
{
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
    page->Name = QStringLiteral("Page%1").arg(Pages().size() + 1);
    auto *raw = page.get();
    m_children.push_back(std::move(page));
    return raw;
}

std::vector<TfrxReportPage *> TfrxReport::Pages() const
{
    std::vector<TfrxReportPage *> out;
    for (const auto &c : m_children)
        if (auto *p = dynamic_cast<TfrxReportPage *>(c.get()))
            out.push_back(p);
    return out;
}

TfrxComponent *TfrxReport::FindObject(const QString &name) const
{
    for (TfrxReportPage *p : Pages())
        if (TfrxComponent *o = p->FindObject(name))
            return o;
    return nullptr;
}

void TfrxReport::ReadRoot(const TXmlNode &root)
{
    if (root.Name != QLatin1String("TfrxReport") && !root.Name.startsWith(QLatin1String("Tfrx")))
        throw EReportError(QStringLiteral("Текст не является шаблоном отчёта (<%1>)").arg(root.Name));
    m_children.clear();
    m_rootExtra.clear();
    PrintOptions = {};
    PreviewOptions = {};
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
    if (Pages().empty())
        AddPage();
}

TXmlNode TfrxReport::WriteRoot() const
{
    TXmlNode n;
    n.Name = QStringLiteral("TfrxReport");
    bool version = false;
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

void TfrxReport::LoadFromText(const QString &text)
{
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

void TfrxReport::SetPreview(TfrxPreview *preview)
{
    m_preview = preview;
    if (preview)
        preview->SetReport(this);
}

TfrxPreview *TfrxReport::Preview() const { return m_preview.data(); }
TfrxPreviewForm *TfrxReport::PreviewForm() const { return m_previewForm.data(); }

void TfrxReport::ShowReport(bool clearLastReport)
{
    if (m_preparing)
        return;
    PrepareReport(clearLastReport);
    ShowPreparedReport();
}

void TfrxReport::ShowPreparedReport()
{
    if (m_preview) {
        m_preview->SetReport(this);
        m_preview->Refresh();
        return;
    }
    if (!m_previewForm) {
        m_previewForm = new TfrxPreviewForm(nullptr);
        m_previewForm->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_previewForm->Preview()->SetReport(this);
    m_previewForm->Preview()->Refresh();
    // shown as the form's own Visible, so that its close box hides it again
    m_previewForm->SetVisible(true);
    m_previewForm->raise();
}

bool TfrxReport::Print()
{
    bool allow = true;
    if (OnClickPrintButton)
        OnClickPrintButton(allow);
    if (!allow)
        return false;
    if (m_prepared.Count() == 0 && !PrepareReport())
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setCopyCount(std::max(1, PrintOptions.Copies));
    printer.setCollateCopies(PrintOptions.Collate);
    if (PrintOptions.ShowDialog) {
        QPrintDialog dlg(&printer, m_preview ? static_cast<QWidget *>(m_preview.data()) : nullptr);
        dlg.setOption(QAbstractPrintDialog::PrintCollateCopies);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        PrintOptions.Copies = printer.copyCount();
        PrintOptions.Collate = printer.collateCopies();
    }
    return PrintTo(printer);
}

bool TfrxReport::PrintTo(QPrinter &printer)
{
    if (m_prepared.Count() == 0 && !PrepareReport())
        return false;
    if (OnProgressStart)
        OnProgressStart(ptPrinting);
    printer.setFullPage(true);
    const int copies = std::max(1, printer.copyCount());
    // Devices without copies of their own (PDF, pictures) get them page by page here.
    const int own = printer.supportsMultipleCopies() ? 1 : copies;
    const bool collate = printer.collateCopies();
    std::vector<int> order;
    const int n = m_prepared.Count();
    if (collate)
        for (int c = 0; c < own; ++c)
            for (int i = 0; i < n; ++i)
                order.push_back(i);
    else
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < own; ++c)
                order.push_back(i);
    QPainter painter;
    bool ok = true;
    for (size_t k = 0; k < order.size() && ok; ++k) {
        const TPreparedPage &page = m_prepared.Page(order[k]);
        const QPageSize ps(page.PaperSize, QPageSize::Millimeter);
        printer.setPageSize(ps);
        printer.setPageOrientation(QPageLayout::Portrait);
        printer.setPageMargins(QMarginsF(0, 0, 0, 0));
        if (k == 0)
            ok = painter.begin(&printer);
        else
            ok = printer.newPage();
        if (!ok)
            break;
        const double scale = printer.resolution() / 96.0;
        painter.resetTransform();
        painter.scale(scale, scale);
        m_prepared.PaintPage(painter, order[k]);
    }
    if (painter.isActive())
        painter.end();
    if (OnProgressStop)
        OnProgressStop(ptPrinting);
    return ok;
}

} // namespace kv
