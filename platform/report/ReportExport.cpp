/*
 * Turns prepared report pages into files of various formats, by way of a list of filters that
 * callers look up by class name. The PDF filter paints pages straight into a writer, the picture
 * filters go through RenderPage, the HTML filter places items at their coordinates, and the CSV,
 * plain text and ODT filters regroup the texts into lines with PageRows. Filters builds the
 * built-in list on its first use, and RegisterExportFilter appends to that same list. TIFF, GIF
 * and ZIP bytes are put together by hand near the end, so the order of the writes there is the
 * file format itself. A write that fails inside the filters defined here reaches the caller as
 * EReportError.
 */
#include "platform/report/ReportExport.h"
#include "platform/core/SafeFiles.h"
#include "platform/core/Zlib.h"
#include "platform/report/ReportExportFilters.h"
#include "platform/report/ReportObjects.h"
#include "platform/ui/Dialogs.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QTemporaryFile>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QTextTable>
#include <QtEndian>
#include <unordered_map>
#include <memory>

namespace kv {

namespace {

// Turns a failed write into an EReportError that names the file and carries the reason, so the
// filters need no result check after calling it.
void WriteFile(const QString &fileName, const QByteArray &bytes)
{
    QString error;
    if (!WriteFileNoLinks(fileName, bytes, &error))
        throw EReportError(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(fileName, error));
}

// Names the file of one page when a format holds a single picture per file. The index counts from
// zero and the first page keeps the name the user chose: for "scan.png", index 0 gives "scan.png"
// and index 2 gives "scan_3.png".
QString PageFileName(const QString &fileName, int index)
{
    if (index == 0)
        return fileName;
    const QFileInfo fi(fileName);
    // The suffix is the part after the last dot, so "a.b.png" becomes "a.b_2.png". A name without
    // a suffix gets the number at its very end.
    const QString suffix = fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix();
    const QString base = fileName.left(fileName.size() - suffix.size());
    return QStringLiteral("%1_%2%3").arg(base).arg(index + 1).arg(suffix);
}

class TPdfExport : public TfrxCustomExportFilter {
public:
    QString ClassName() const override { return QStringLiteral("TfrxPDFExport"); }
    QString Description() const override { return QStringLiteral("Документ PDF"); }
    QString DefaultExt() const override { return QStringLiteral("pdf"); }
    void Export(const TfrxPreparedPages &pages, const QString &fileName) override
    {
        // written page by page into an unnamed file of the user's own, then copied to its place: a
        // report of thousands of pages is never held whole
        QTemporaryFile spool(QDir::tempPath() + QStringLiteral("/kv-pdf-XXXXXX"));
        if (!spool.open())
            throw EReportError(QStringLiteral("Не удалось создать временный файл: %1").arg(spool.errorString()));
        {
            // The writer and the painter live in an inner block, so both are finished and
            // destroyed before the spool is rewound and copied. Reading earlier could miss the end
            // of the document.
            QPdfWriter w(&spool);
            w.setCreator(QStringLiteral("Kolvaren"));
            w.setResolution(1200);
            QPainter p;
            for (int i = 0; i < pages.Count(); ++i) {
                // The size must be set before the page is started, by begin for the first page and
                // by newPage for the later ones. That is how pages of different sizes can share
                // one document.
                w.setPageSize(QPageSize(pages.Page(i).PaperSize, QPageSize::Millimeter));
                // With no margins the painter's origin is the corner of the paper, which matches
                // the page coordinates of the report.
                w.setPageMargins(QMarginsF(0, 0, 0, 0));
                if (i == 0) {
                    if (!p.begin(&w))
                        throw EReportError(QStringLiteral("Не удалось начать документ PDF"));
                } else {
                    w.newPage();
                }
                // Scaling multiplies into the current transform. Without the reset the second page
                // would be drawn at 12.5 times 12.5 instead of 12.5.
                p.resetTransform();
                // Report coordinates are in units of 1/96 inch and the writer was set to 1200 dots
                // per inch, so one unit is 12.5 dots. The 1200 here and in setResolution must
                // change together.
                p.scale(1200.0 / 96.0, 1200.0 / 96.0);
                pages.PaintPage(p, i);
            }
            if (pages.Count() == 0) { // an empty document still opens
                p.begin(&w);
            }
            p.end();
        }
        QString error;
        // WriteFileNoLinks copies from the spool's current position, hence the seek to the start.
        // If the seek itself fails, error is still empty and the message falls back to the spool's
        // own text.
        if (!spool.seek(0) || !WriteFileNoLinks(fileName, spool, &error))
            throw EReportError(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(fileName, error.isEmpty() ? spool.errorString() : error));
    }
};

// Escapes first and adds the line breaks afterwards. In the other order the angle brackets of the
// break tags would be escaped too and show up as text.
QString Html(const QString &t)
{
    QString s = t.toHtmlEscaped();
    s.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return s;
}

// Gives the "#rrggbb" form, which CSS accepts as it stands.
QString Css(TColor c) { return ColorToQColor(c).name(); }

// Writes a single page of HTML in which each report page is a positioned box and its items are
// absolutely placed boxes inside it. Report units are used directly as CSS pixels, since both
// count 96 to the inch. Items are written in page order, so later ones lie over earlier ones.
class THtmlExport : public TfrxCustomExportFilter {
public:
    QString ClassName() const override { return QStringLiteral("TfrxHTMLExport"); }
    QString Description() const override { return QStringLiteral("Документ HTML"); }
    QString DefaultExt() const override { return QStringLiteral("html"); }
    void Export(const TfrxPreparedPages &pages, const QString &fileName) override
    {
        QString out = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>\n"
                                     "<style>.page{position:relative;background:#fff;margin:8px auto;"
                                     "box-shadow:0 0 4px #888;overflow:hidden}.page div{position:absolute;"
                                     "box-sizing:border-box;overflow:hidden}</style></head><body style=\"background:#ddd\">\n")
                          .arg(QFileInfo(fileName).completeBaseName().toHtmlEscaped());
        for (int i = 0; i < pages.Count(); ++i) {
            const TPreparedPage &page = pages.Page(i);
            out += QStringLiteral("<div class=\"page\" style=\"width:%1px;height:%2px\">\n")
                       .arg(qRound(page.Size.width()))
                       .arg(qRound(page.Size.height()));
            for (const TPreparedItem &it : page.Items) {
                QString style = QStringLiteral("left:%1px;top:%2px;width:%3px;height:%4px;")
                                    .arg(qRound(it.Rect.left()))
                                    .arg(qRound(it.Rect.top()))
                                    .arg(std::max(1, qRound(it.Rect.width())))
                                    .arg(std::max(1, qRound(it.Rect.height())));
                // A line becomes a box filled with its frame colour. It is finished here, so the
                // fill, border and font styles below do not apply to it.
                if (it.Kind == TPreparedItem::ikLine) {
                    style += QStringLiteral("background:%1;").arg(Css(it.Frame.Color));
                    out += QStringLiteral("<div style=\"%1\"></div>\n").arg(style);
                    continue;
                }
                if (it.Fill != clNone)
                    style += QStringLiteral("background:%1;").arg(Css(it.Fill));
                const QString border = QStringLiteral("%1px solid %2;").arg(it.Frame.Width).arg(Css(it.Frame.Color));
                // Typ is a set of bits, one for each side, so any combination of borders can be
                // drawn. The style sheet's border-box sizing keeps them inside the item's
                // rectangle.
                if (it.Frame.Typ & ftLeft)
                    style += QStringLiteral("border-left:") + border;
                if (it.Frame.Typ & ftRight)
                    style += QStringLiteral("border-right:") + border;
                if (it.Frame.Typ & ftTop)
                    style += QStringLiteral("border-top:") + border;
                if (it.Frame.Typ & ftBottom)
                    style += QStringLiteral("border-bottom:") + border;
                if (it.Kind == TPreparedItem::ikPicture) {
                    // The picture is packed as PNG into memory and embedded as base64, so the HTML
                    // needs no picture files beside it.
                    QByteArray png;
                    QBuffer buf(&png);
                    buf.open(QIODevice::WriteOnly);
                    it.Picture.save(&buf, "PNG");
                    out += QStringLiteral("<div style=\"%1\"><img style=\"max-width:100%;max-height:100%\" "
                                          "src=\"data:image/png;base64,%2\"></div>\n")
                               .arg(style, QString::fromLatin1(png.toBase64()));
                    continue;
                }
                // CSS reads the first padding value as top and bottom and the second as left and
                // right, which is why GapY comes before GapX.
                style += QStringLiteral("font-family:'%1';font-size:%2px;color:%3;padding:%4px %5px;")
                             .arg(it.Font.Name)
                             .arg(it.Font.PixelSize())
                             .arg(Css(it.Font.Color))
                             .arg(it.GapY)
                             .arg(it.GapX);
                if (it.Font.Style & fsBold)
                    style += QStringLiteral("font-weight:bold;");
                if (it.Font.Style & fsItalic)
                    style += QStringLiteral("font-style:italic;");
                if (it.HAlign == haRight)
                    style += QStringLiteral("text-align:right;");
                else if (it.HAlign == haCenter)
                    style += QStringLiteral("text-align:center;");
                if (!it.WordWrap)
                    style += QStringLiteral("white-space:nowrap;");
                // Both values go into one arg call on purpose. With chained calls, a "%2" inside
                // the first value would be taken for a placeholder and replaced.
                out += QStringLiteral("<div style=\"%1\">%2</div>\n").arg(style, Html(it.Text));
            }
            out += QStringLiteral("</div>\n");
        }
        out += QStringLiteral("</body></html>\n");
        WriteFile(fileName, out.toUtf8());
    }
};

// Writes one record per row found by PageRows, with semicolons between the cells. A cell's column
// is just its place among the non-blank texts of its row and does not depend on its horizontal
// position.
class TCsvExport : public TfrxCustomExportFilter {
public:
    QString ClassName() const override { return QStringLiteral("TfrxCSVExport"); }
    QString Description() const override { return QStringLiteral("Текст с разделителями CSV"); }
    QString DefaultExt() const override { return QStringLiteral("csv"); }
    void Export(const TfrxPreparedPages &pages, const QString &fileName) override
    {
        QString out;
        for (int i = 0; i < pages.Count(); ++i)
            for (const auto &row : PageRows(pages.Page(i))) {
                QStringList cells;
                for (const TPreparedItem *it : row) {
                    QString t = it->Text;
                    // A cell holding a separator, a quote or a line break is wrapped in quotes and
                    // its own quotes are doubled, so a"b;c becomes "a""b;c".
                    if (t.contains(QLatin1Char(';')) || t.contains(QLatin1Char('"')) || t.contains(QLatin1Char('\n')))
                        t = QLatin1Char('"') + t.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
                    cells << t;
                }
                out += cells.join(QLatin1Char(';')) + QLatin1String("\r\n");
            }
        WriteFile(fileName, out.toUtf8());
    }
};

class TTextExport : public TfrxCustomExportFilter {
public:
    QString ClassName() const override { return QStringLiteral("TfrxSimpleTextExport"); }
    QString Description() const override { return QStringLiteral("Простой текст"); }
    QString DefaultExt() const override { return QStringLiteral("txt"); }
    void Export(const TfrxPreparedPages &pages, const QString &fileName) override
    {
        // A grid of characters about 7 pixels wide: each text starts in the column of its left edge.
        QString out;
        for (int i = 0; i < pages.Count(); ++i) {
            // A form feed goes between pages, not after the last one.
            if (i > 0)
                out += QLatin1Char('\f');
            for (const auto &row : PageRows(pages.Page(i))) {
                // The output lines of one report row. A text with line breaks runs down over
                // several of them, and the list grows to fit the tallest text.
                QStringList lines;
                for (const TPreparedItem *it : row) {
                    const int col = std::max(0, qRound(it->Rect.left() / 7.0));
                    const QStringList parts = it->Text.split(QLatin1Char('\n'));
                    for (int k = 0; k < parts.size(); ++k) {
                        while (lines.size() <= k)
                            lines << QString();
                        QString &line = lines[k];
                        // A line that is still short is padded up to the text's column. One that
                        // already reaches it gets a single space, so neighbours do not run
                        // together: "Total" at 0 and "12" at 21 pixels, column 3, give "Total 12".
                        if (line.size() < col)
                            line += QString(col - line.size(), QLatin1Char(' '));
                        else if (!line.isEmpty())
                            line += QLatin1Char(' ');
                        line += parts[k];
                    }
                }
                for (const QString &l : lines)
                    out += l + QLatin1Char('\n');
            }
        }
        WriteFile(fileName, out.toUtf8());
    }
};

// Rebuilds the pages as flowing text. A row with one text becomes plain text in that item's font,
// and a row with several becomes a table of one row with a column for each text, so exact
// positions on the page are not kept.
class TOdtExport : public TfrxCustomExportFilter {
public:
    QString ClassName() const override { return QStringLiteral("TfrxODTExport"); }
    QString Description() const override { return QStringLiteral("Текст OpenDocument"); }
    QString DefaultExt() const override { return QStringLiteral("odt"); }
    void Export(const TfrxPreparedPages &pages, const QString &fileName) override
    {
        QTextDocument doc;
        QTextCursor cur(&doc);
        for (int i = 0; i < pages.Count(); ++i) {
            const auto rows = PageRows(pages.Page(i));
            if (i > 0) {
                QTextBlockFormat bf;
                bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
                cur.insertBlock(bf);
            }
            for (const auto &row : rows) {
                if (row.size() == 1) {
                    QTextCharFormat cf;
                    cf.setFont(row[0]->Font.ToQFont());
                    cur.insertText(row[0]->Text, cf);
                    cur.insertBlock();
                    continue;
                }
                QTextTableFormat tf;
                tf.setBorder(0.5);
                tf.setCellPadding(2);
                tf.setCellSpacing(0);
                QTextTable *table = cur.insertTable(1, int(row.size()), tf);
                for (int c = 0; c < int(row.size()); ++c) {
                    QTextCharFormat cf;
                    cf.setFont(row[size_t(c)]->Font.ToQFont());
                    table->cellAt(0, c).firstCursorPosition().insertText(row[size_t(c)]->Text, cf);
                }
                // insertTable leaves the cursor in the first cell. Without this move the next row
                // would be inserted inside the table.
                cur.movePosition(QTextCursor::End);
            }
        }
        QByteArray bytes;
        // The document is built in memory first, so that the file itself is written through
        // WriteFile like the other formats.
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        QTextDocumentWriter w(&buf, "odf");
        if (!w.write(&doc))
            throw EReportError(QStringLiteral("Не удалось записать документ ODF"));
        buf.close();
        WriteFile(fileName, bytes);
    }
};

// One class serves all picture formats, and the extension decides the path. GIF and TIFF use the
// encoders below, while the rest are saved by Qt under m_format. TIFF puts all pages into one
// file, and the others write a file per page, named by PageFileName, so a report without pages
// leaves no file.
class TImageExport : public TfrxCustomExportFilter {
public:
    TImageExport(const char *cls, const char *fmt, const char *ext, const QString &descr)
        : m_class(QString::fromLatin1(cls)), m_format(fmt), m_ext(QString::fromLatin1(ext)), m_descr(descr)
    {
    }
    QString ClassName() const override { return m_class; }
    QString Description() const override { return m_descr; }
    QString DefaultExt() const override { return m_ext; }
    void Export(const TfrxPreparedPages &pages, const QString &fileName) override
    {
        const double dpi = 150;
        if (m_ext == QLatin1String("gif")) { // Qt reads GIF but does not write it
            for (int i = 0; i < pages.Count(); ++i)
                WriteFile(PageFileName(fileName, i), GifBytes(RenderPage(pages, i, dpi)));
            return;
        }
        if (m_ext == QLatin1String("tif")) {
            // All pages are held as images at once, because WriteTiff builds the whole file from
            // them. Memory use grows with the number of pages.
            std::vector<QImage> images;
            for (int i = 0; i < pages.Count(); ++i)
                images.push_back(RenderPage(pages, i, dpi));
            // WriteTiff reports failure by its result alone, so it is turned into an exception
            // here.
            if (!WriteTiff(images, fileName, dpi))
                throw EReportError(QStringLiteral("Не удалось записать файл \"%1\"").arg(fileName));
            return;
        }
        for (int i = 0; i < pages.Count(); ++i) {
            QByteArray bytes;
            QBuffer buf(&bytes);
            buf.open(QIODevice::WriteOnly);
            if (!RenderPage(pages, i, dpi).save(&buf, m_format.constData(), 90))
                throw EReportError(QStringLiteral("Не удалось записать рисунок \"%1\"").arg(fileName));
            WriteFile(PageFileName(fileName, i), bytes);
        }
    }

private:
    QString m_class;
    // Format name handed to QImage::save. The GIF and TIFF paths return before it is used.
    QByteArray m_format;
    QString m_ext, m_descr;
};

// Builds the built-in filters on the first call and returns the same list from then on. The
// objects belong to owned, while list holds plain pointers to them and also to those added by
// RegisterExportFilter. Its order is the order in which filters were added.
std::vector<TfrxCustomExportFilter *> &Filters()
{
    static std::vector<std::unique_ptr<TfrxCustomExportFilter>> owned;
    static std::vector<TfrxCustomExportFilter *> list;
    if (owned.empty()) {
        owned.push_back(std::make_unique<TPdfExport>());
        owned.push_back(std::make_unique<THtmlExport>());
        owned.push_back(std::make_unique<TCsvExport>());
        owned.push_back(std::make_unique<TTextExport>());
        owned.push_back(std::make_unique<TOdtExport>());
        owned.push_back(std::make_unique<TImageExport>("TfrxPNGExport", "PNG", "png", QStringLiteral("Рисунок PNG")));
        owned.push_back(std::make_unique<TImageExport>("TfrxJPEGExport", "JPEG", "jpg", QStringLiteral("Рисунок JPEG")));
        owned.push_back(std::make_unique<TImageExport>("TfrxTIFFExport", "TIFF", "tif", QStringLiteral("Рисунок TIFF")));
        owned.push_back(std::make_unique<TImageExport>("TfrxBMPExport", "BMP", "bmp", QStringLiteral("Рисунок BMP")));
        owned.push_back(std::make_unique<TImageExport>("TfrxGIFExport", "GIF", "gif", QStringLiteral("Рисунок GIF")));
        owned.push_back(NewRtfExport());
        owned.push_back(NewExcelXmlExport());
        owned.push_back(NewOdsExport());
        owned.push_back(NewMailExport());
        for (auto &f : owned)
            list.push_back(f.get());
    }
    return list;
}

} // namespace

// Offers a name made of the base name and the filter's own extension, so "Sales" with the PDF
// filter is proposed as "Sales.pdf".
QString TfrxCustomExportFilter::AskTarget(QWidget *parent, const QString &baseName)
{
    return ChooseSaveFileName(parent, QStringLiteral("Экспорт"), baseName + QLatin1Char('.') + DefaultExt(), FilterText());
}

const std::vector<TfrxCustomExportFilter *> &ExportFilters() { return Filters(); }

// Takes ownership of the filter, which must not be null since its class name is read. A duplicate
// is deleted on return, so the caller must not use the pointer afterwards without looking it up
// again. Adding may move the list's storage, so do not register while walking ExportFilters.
void RegisterExportFilter(TfrxCustomExportFilter *filter)
{
    // kept to the end of the program; a second one of a class is dropped
    static std::vector<std::unique_ptr<TfrxCustomExportFilter>> registered;
    // Ownership is taken before the search, so the early return for a duplicate frees the filter.
    std::unique_ptr<TfrxCustomExportFilter> kept(filter);
    auto &list = Filters();
    for (auto *f : list)
        if (f->ClassName() == filter->ClassName())
            return;
    list.push_back(filter);
    registered.push_back(std::move(kept));
}

// The match is exact, including letter case. Returns null when no filter has that class name, and
// the list keeps ownership of what is returned.
TfrxCustomExportFilter *FindExportFilter(const QString &className)
{
    for (auto *f : ExportFilters())
        if (f->ClassName() == className)
            return f;
    return nullptr;
}

// Groups the non-blank texts of a page into rows from top to bottom, each ordered from left to
// right. Lines and pictures are left out. The result points into page.Items, so the page must
// outlive it and stay unchanged.
std::vector<std::vector<const TPreparedItem *>> PageRows(const TPreparedPage &page)
{
    std::vector<const TPreparedItem *> texts;
    for (const TPreparedItem &it : page.Items)
        if (it.Kind == TPreparedItem::ikText && !it.Text.trimmed().isEmpty())
            texts.push_back(&it);
    std::stable_sort(texts.begin(), texts.end(), [](auto *a, auto *b) { return a->Rect.top() < b->Rect.top(); });
    std::vector<std::vector<const TPreparedItem *>> rows;
    double rowTop = -1e9;
    for (const TPreparedItem *it : texts) {
        // The distance is measured from the first item of the row, not from the previous item, so
        // small steps cannot chain into one tall row. Tops of 10, 12 and 13 share a row, and 14
        // starts a new one because 14 - 10 is more than 3.
        if (rows.empty() || it->Rect.top() - rowTop > 3) {
            rows.emplace_back();
            rowTop = it->Rect.top();
        }
        rows.back().push_back(it);
    }
    // Until now each row is in order of top, so it is sorted again by left edge. Both sorts are
    // stable, so items at equal positions keep their order on the page.
    for (auto &r : rows)
        std::stable_sort(r.begin(), r.end(), [](auto *a, auto *b) { return a->Rect.left() < b->Rect.left(); });
    return rows;
}

// Paints one page into a bitmap at the given resolution. At 150 dpi the scale is 150/96 = 1.5625,
// so a page 794 units wide gives 1240.6 and is rounded up to 1241 pixels, which keeps the last
// partial column.
QImage RenderPage(const TfrxPreparedPages &pages, int index, double dpi)
{
    const TPreparedPage &page = pages.Page(index);
    const double scale = dpi / 96.0;
    QImage img(qCeil(page.Size.width() * scale), qCeil(page.Size.height() * scale), QImage::Format_RGB32);
    // Qt stores resolution in dots per metre and an inch is 0.0254 m, so 150 dpi becomes 5906.
    // This lets the saved picture keep its printed size.
    img.setDotsPerMeterX(qRound(dpi / 0.0254));
    img.setDotsPerMeterY(qRound(dpi / 0.0254));
    // A new QImage has undefined contents, so parts the page does not paint would otherwise show
    // garbage.
    img.fill(Qt::white);
    QPainter p(&img);
    p.scale(scale, scale);
    pages.PaintPage(p, index);
    p.end();
    return img;
}

bool WriteTiff(const std::vector<QImage> &pages, const QString &fileName, double dpi)
{
    // Little-endian baseline TIFF: header, then per page its pixels, resolution and directory.
    QByteArray out("II*\0\0\0\0\0", 8);
    auto u16 = [&](QByteArray &b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto u32 = [&](QByteArray &b, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    // The address is taken from out.data() at each call, because appending may move the buffer.
    auto put32 = [&](int at, quint32 v) { qToLittleEndian<quint32>(v, out.data() + at); };
    int linkAt = 4; // where the offset of the next directory goes
    for (const QImage &src : pages) {
        const QImage img = src.convertToFormat(QImage::Format_RGB888);
        const quint32 w = quint32(img.width()), h = quint32(img.height());
        const quint32 pixelsAt = quint32(out.size());
        // Rows are copied one by one because QImage pads its scan lines to four bytes. At a width
        // of 5 a row holds 15 bytes of pixels in a 16-byte line, and the padding must not get into
        // the file.
        for (int y = 0; y < img.height(); ++y)
            out.append(reinterpret_cast<const char *>(img.constScanLine(y)), int(w * 3));
        // TIFF wants directories to start at an even offset. The blocks written after the pixels
        // have even lengths, so one padding byte here is enough.
        if (out.size() % 2)
            out.append('\0');
        const quint32 bpsAt = quint32(out.size());
        u16(out, 8), u16(out, 8), u16(out, 8);
        const quint32 resAt = quint32(out.size());
        u32(out, quint32(dpi)), u32(out, 1);
        const quint32 ifdAt = quint32(out.size());
        // Links this directory from the header or, for later pages, from the end of the previous
        // directory.
        put32(linkAt, ifdAt);
        struct E {
            quint16 tag, type;
            quint32 count, value;
        };
        // The entries must stay in rising order of tag. Each page is one uncompressed strip, which
        // is why the strip's row count is h and its length is w * h * 3. Both resolution entries
        // point to the same number.
        const E entries[] = {{256, 4, 1, w},         {257, 4, 1, h},         {258, 3, 3, bpsAt},
                             {259, 3, 1, 1},         {262, 3, 1, 2},         {273, 4, 1, pixelsAt},
                             {277, 3, 1, 3},         {278, 4, 1, h},         {279, 4, 1, w * h * 3},
                             {282, 5, 1, resAt},     {283, 5, 1, resAt},     {296, 3, 1, 2}};
        u16(out, quint16(std::size(entries)));
        for (const E &e : entries) {
            u16(out, e.tag), u16(out, e.type), u32(out, e.count);
            // A single 16-bit value sits in the first two bytes of the four-byte field and the
            // rest is zero. Other entries fill the field with a 32-bit value or with the offset of
            // data too long to fit.
            if (e.type == 3 && e.count == 1)
                u16(out, quint16(e.value)), u16(out, 0);
            else
                u32(out, e.value);
        }
        // Remembers where the next page must put its directory offset. On the last page the zero
        // written here remains and ends the chain.
        linkAt = int(out.size());
        u32(out, 0);
    }
    return WriteFileNoLinks(fileName, out, nullptr);
}

// Encodes one image as a complete GIF file, reduced to at most 256 colours. The colour table comes
// first, then the pixels as LZW codes cut into short blocks.
QByteArray GifBytes(const QImage &image)
{
    const QImage img = image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    QList<QRgb> colors = img.colorTable();
    int bits = 1;
    // Finds the smallest power of two that holds the colours, as the header can only state such
    // sizes. With 200 colours bits is 8, and the table is then filled up with black to 256
    // entries.
    while ((1 << bits) < colors.size())
        ++bits;
    while (colors.size() < (1 << bits))
        colors << qRgb(0, 0, 0);
    QByteArray out("GIF89a");
    auto u16 = [&](int v) { out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    u16(img.width()), u16(img.height());
    out.append(char(0x80 | ((bits - 1) << 4) | (bits - 1))).append('\0').append('\0');
    for (QRgb c : colors)
        out.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
    out.append(',');
    u16(0), u16(0), u16(img.width()), u16(img.height());
    out.append('\0');

    // LZW with variable code sizes, the dictionary cleared whenever it is full
    const int minCodeSize = std::max(2, bits);
    const int clear = 1 << minCodeSize;
    out.append(char(minCodeSize));
    QByteArray data;
    quint32 acc = 0;
    int accBits = 0;
    // Packs codes of varying width into bytes, lowest bits first. Fewer than 8 bits are left over
    // after a call and a code has at most 12, so the accumulator never holds more than 19 of its
    // 32 bits.
    auto putCode = [&](int code, int size) {
        acc |= quint32(code) << accBits;
        accBits += size;
        while (accBits >= 8) {
            data.append(char(acc & 0xFF));
            acc >>= 8;
            accBits -= 8;
        }
    };
    std::unordered_map<quint32, int> dict;
    // Codes below clear stand for single colours, clear + 1 ends the data, and the first new
    // sequence gets clear + 2. maxCode is the last code in use, and cur is the code of the run
    // matched so far, or -1 before the first pixel.
    int codeSize = minCodeSize + 1, maxCode = clear + 1, cur = -1;
    putCode(clear, codeSize);
    for (int y = 0; y < img.height(); ++y) {
        const uchar *line = img.constScanLine(y);
        for (int x = 0; x < img.width(); ++x) {
            const int p = line[x];
            if (cur < 0) {
                cur = p;
                continue;
            }
            // The key joins the code of the run with the next pixel. A pixel fits in 8 bits, so
            // different pairs cannot collide.
            const quint32 key = quint32(cur) << 8 | quint32(p);
            const auto found = dict.find(key);
            if (found != dict.end()) {
                cur = found->second;
                continue;
            }
            putCode(cur, codeSize);
            dict.emplace(key, ++maxCode);
            // The reader adds its entries one code later than the writer, so the width grows when
            // maxCode reaches the power of two and not one entry before. With 256 colours codes
            // start at 9 bits and go to 10 when entry 512 is added.
            if (maxCode >= (1 << codeSize))
                ++codeSize;
            // Codes may not exceed 12 bits, so the dictionary starts over at 4095. The clear code
            // must still go out at the old width, before codeSize is reset. The pending pixel is
            // not lost, as it becomes cur just below.
            if (maxCode == 4095) {
                putCode(clear, codeSize);
                dict.clear();
                codeSize = minCodeSize + 1;
                maxCode = clear + 1;
            }
            cur = p;
        }
    }
    if (cur >= 0) {
        putCode(cur, codeSize);
        // the reader adds an entry on this last code, and may widen its codes with it
        if (++maxCode >= (1 << codeSize) && codeSize < 12)
            ++codeSize;
    }
    putCode(clear + 1, codeSize);
    if (accBits > 0)
        data.append(char(acc & 0xFF));
    // Data goes out in blocks of at most 255 bytes, each after its length byte: 600 bytes give
    // blocks of 255, 255 and 90. The zero written after the loop ends the sequence.
    for (qsizetype i = 0; i < data.size(); i += 255) {
        const qsizetype n = std::min<qsizetype>(255, data.size() - i);
        out.append(char(n)).append(data.constData() + i, n);
    }
    out.append('\0').append(';');
    return out;
}

// Builds a ZIP archive in memory from pairs of name and content, in the given order. Local headers
// and data go to out while the central directory grows beside it and is appended at the end. The
// format's plain fields limit it to 65535 entries and 32-bit sizes.
QByteArray ZipArchive(const std::vector<std::pair<QString, QByteArray>> &entries)
{
    QByteArray out, directory;
    auto u16 = [](QByteArray &b, quint32 v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    auto u32 = [&](QByteArray &b, quint32 v) { u16(b, v & 0xFFFF), u16(b, v >> 16); };
    const QDateTime now = QDateTime::currentDateTime();
    // ZIP keeps the time in 16 bits with seconds halved to fit: 14:35:20 gives 14 * 2048 + 35 * 32
    // + 10 = 29802. Years count from 1980, so an earlier clock is raised to that year to avoid a
    // negative number.
    const quint32 time = quint32(now.time().hour() << 11 | now.time().minute() << 5 | now.time().second() / 2);
    const quint32 date = quint32((std::max(1980, now.date().year()) - 1980) << 9 | now.date().month() << 5 | now.date().day());
    for (size_t i = 0; i < entries.size(); ++i) {
        const QByteArray name = entries[i].first.toUtf8();
        const QByteArray &data = entries[i].second;
        // The first entry is left uncompressed, as OpenDocument packages require for their
        // mimetype entry. A caller building such a package must therefore pass that entry first.
        const bool stored = i == 0;
        const QByteArray packed = stored ? data : ZPack(data, TZFormat::Raw);
        // The checksum covers the unpacked data. The offset is taken before the local header is
        // appended, because the directory must point to the start of that header.
        const quint32 crc = ZCrc32(data), at = quint32(out.size());
        // Writes either the local header or the directory record, so the fields they share cannot
        // drift apart. The extra fields of the central form must stay at exactly these places.
        auto header = [&](QByteArray &b, bool central) {
            u32(b, central ? 0x02014b50 : 0x04034b50);
            if (central)
                u16(b, 20);
            u16(b, 20), u16(b, 0x0800), u16(b, stored ? 0 : 8), u16(b, time), u16(b, date);
            u32(b, crc), u32(b, quint32(packed.size())), u32(b, quint32(data.size()));
            u16(b, quint32(name.size())), u16(b, 0);
            if (central)
                u16(b, 0), u16(b, 0), u16(b, 0), u32(b, 0), u32(b, at);
            b.append(name);
        };
        header(out, false);
        out.append(packed);
        header(directory, true);
    }
    // Taken before the directory is appended, since the closing record has to state where the
    // directory begins.
    const quint32 directoryAt = quint32(out.size());
    out.append(directory);
    u32(out, 0x06054b50), u16(out, 0), u16(out, 0);
    u16(out, quint32(entries.size())), u16(out, quint32(entries.size()));
    u32(out, quint32(directory.size())), u32(out, directoryAt), u16(out, 0);
    return out;
}

} // namespace kv
