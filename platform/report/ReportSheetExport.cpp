// The prepared pages as a sheet, and the two spreadsheet files written here: Excel's XML spreadsheet
// (the 2003 format, one XML file) and the ODF spreadsheet (a zip of XML parts).
#include "platform/core/Colors.h"
#include "platform/core/SafeFiles.h"
#include "platform/report/ReportExportFilters.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <map>

namespace kv {

namespace {

// Left edges closer than this are one column.
constexpr double kEdgeTolerance = 3;

// For edges 0, 50 and 100, x = 48 is looked up as 51 and gives column 1. An x left of all edges,
// or an empty list, gives 0, so the result can index the list only when there is at least one
// edge.
int ColumnOf(const std::vector<double> &edges, double x)
{
    // the last edge at or before x (within the tolerance)
    const auto it = std::upper_bound(edges.begin(), edges.end(), x + kEdgeTolerance);
    return std::max(0, int(it - edges.begin()) - 1);
}

// Both spreadsheet exports end here. A failed write becomes an EReportError carrying the file name
// and the reason, so a caller of Export has no result to test.
void WriteSheetFile(const QString &fileName, const QByteArray &bytes)
{
    QString error;
    if (!WriteFileNoLinks(fileName, bytes, &error))
        throw EReportError(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(fileName, error));
}

// Text for XML: escaped, and without what XML 1.0 cannot hold (a reader refuses the whole file over
// one of them): control characters, U+FFFE and U+FFFF, and halves of surrogate pairs on their own.
QString Xml(const QString &text)
{
    // Filtering comes before escaping, so the escaping adds only characters that XML allows.
    // Double quotes are escaped too, which lets the result stand inside the double-quoted
    // attributes written below.
    QString t;
    t.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A complete pair is copied as a whole and the index moves past its second half. This test
        // must come first, because the branch below drops surrogates, which by then can only be
        // lone halves. Carriage returns are dropped there as well.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            t += c;
            t += text[++i];
        } else if ((c.unicode() >= 0x20 || c == u'\n' || c == u'\t') && !c.isSurrogate() && c.unicode() < 0xFFFE) {
            t += c;
        }
    }
    return t.toHtmlEscaped();
}

// Gives the colour as #rrggbb. clNone means no fill, so callers test for it before they come here.
QString Hex(TColor c) { return ColorToQColor(c).name(); }

// A sheet's name: no characters spreadsheets refuse, at most 31 of them.
QString SheetName(const QString &fileName)
{
    // Only the last extension is cut off: "sales.2020.xml" gives "sales.2020". The result is not
    // escaped yet; callers pass it through Xml, which also removes half a surrogate pair if the
    // cut at 31 left one.
    QString name = QFileInfo(fileName).completeBaseName();
    name.replace(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\]")), QStringLiteral("_"));
    name = name.left(31);
    return name.isEmpty() ? QStringLiteral("Лист1") : name;
}

// The look of a cell both spreadsheet files write, and the key that makes equal looks one style.
struct TCellLook {
    // Holds only a reference, so a look must not outlive its item. StyleIdOf makes one for the
    // length of a call.
    explicit TCellLook(const TPreparedItem &it) : Item(it) {}
    const TPreparedItem &Item;
    QString Key() const
    {
        const TPreparedItem &i = Item;
        // The key has to cover all that the two `make` functions read from the item. If one of
        // them starts to use another property, it must be added here, or cells that differ in it
        // would share the style of whichever came first. Of the text itself only the presence of a
        // line break counts, since that decides wrapping.
        return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
            .arg(i.Font.Name)
            .arg(i.Font.PixelSize())
            .arg(i.Font.Style)
            .arg(i.Font.Color)
            .arg(i.Fill)
            .arg(QStringLiteral("%1/%2/%3").arg(i.Frame.Typ).arg(i.Frame.Width).arg(i.Frame.Color))
            .arg(int(i.HAlign))
            .arg(int(i.VAlign))
            .arg(int(i.Text.contains(u'\n')));
    }
    // Pixels at 96 per inch to points at 72 per inch: 16 pixels are 12 points.
    double Points() const { return Item.Font.PixelSize() * 72.0 / 96.0; }
};

// Looks the item's key up in `ids`; for a new key it makes the next id and appends the style that
// `make` writes to `styles`. Ids are numbered by the size of the map, so the first is prefix plus
// 1, and one map and one style text must serve the whole document. An entry is never removed,
// otherwise a number could be given twice.
template <class Make>
QString StyleIdOf(std::map<QString, QString> &ids, QString &styles, const TPreparedItem &item, const QString &prefix,
                  Make make)
{
    const TCellLook look(item);
    const QString key = look.Key();
    auto it = ids.find(key);
    if (it != ids.end())
        return it->second;
    const QString id = prefix + QString::number(ids.size() + 1);
    ids.emplace(key, id);
    styles += make(id, look);
    return id;
}

// The rows of the sheet in order, each between `open` and `close`, its cells (by column) handed to
// `cell` with their style's id (a new look adds its style through `make`) and the first column of
// the row not yet written.
template <class Make, class Cell>
QString SheetRows(const TSheetLayout &sheet, std::map<QString, QString> &ids, QString &styles, const QString &prefix,
                  Make make, QLatin1String open, QLatin1String close, Cell cell)
{
    QString table;
    // One index runs through all the cells just once, so they must be sorted by row and, within a
    // row, by column. SheetLayoutOf creates them in that order; a cell out of order would stop the
    // walk and leave the rest unwritten.
    size_t k = 0;
    for (int row = 0; row < sheet.RowCount; ++row) {
        table += open;
        int next = 0;
        for (; k < sheet.Cells.size() && sheet.Cells[k].Row == row; ++k) {
            const TSheetCell &c = sheet.Cells[k];
            table += cell(c, StyleIdOf(ids, styles, *c.Item, prefix, make), next);
            // A cell covering columns 1 to 3 leaves 4 as the next free column. A writer that must
            // fill gaps compares this with the column of its cell.
            next = c.LastColumn + 1;
        }
        table += close;
    }
    return table;
}

// ---- Excel XML spreadsheet (2003) ----

class TExcelXmlExport : public TfrxCustomExportFilter {
public:
    QString ClassName() const override { return QStringLiteral("TfrxXMLExport"); }
    QString Description() const override { return QStringLiteral("Таблица Excel XML"); }
    QString DefaultExt() const override { return QStringLiteral("xml"); }
    void Export(const TfrxPreparedPages &pages, const QString &fileName) override
    {
        // The layout is kept in a local for the whole export, because the cells point at items it
        // holds. Rows are produced before the file text is joined: writing them is what fills
        // `styles`, which stands ahead of the table in the file.
        const TSheetLayout sheet = SheetLayoutOf(pages);
        std::map<QString, QString> ids;
        QString styles, table;
        // Writes one Style element. It runs once for each distinct look, so it must depend on
        // nothing that is missing from the look's key.
        auto make = [](const QString &id, const TCellLook &look) {
            const TPreparedItem &i = look.Item;
            QString s = QStringLiteral("<Style ss:ID=\"%1\">").arg(id);
            s += QStringLiteral("<Font ss:FontName=\"%1\" ss:Size=\"%2\"").arg(Xml(i.Font.Name)).arg(look.Points());
            if (i.Font.Style & fsBold)
                s += QStringLiteral(" ss:Bold=\"1\"");
            if (i.Font.Style & fsItalic)
                s += QStringLiteral(" ss:Italic=\"1\"");
            if (i.Font.Style & fsUnderline)
                s += QStringLiteral(" ss:Underline=\"Single\"");
            if (i.Font.Style & fsStrikeOut)
                s += QStringLiteral(" ss:StrikeThrough=\"1\"");
            s += QStringLiteral(" ss:Color=\"%1\"/>").arg(Hex(i.Font.Color));
            if (i.Fill != clNone)
                s += QStringLiteral("<Interior ss:Color=\"%1\" ss:Pattern=\"Solid\"/>").arg(Hex(i.Fill));
            // The Borders element is left out when no side is framed. Line weight has two steps
            // here: frames from 2 pixels up get 2, thinner ones 1.
            if (i.Frame.Typ) {
                s += QStringLiteral("<Borders>");
                const struct {
                    int side;
                    const char *name;
                } sides[] = {{ftLeft, "Left"}, {ftRight, "Right"}, {ftTop, "Top"}, {ftBottom, "Bottom"}};
                for (const auto &side : sides)
                    if (i.Frame.Typ & side.side)
                        s += QStringLiteral("<Border ss:Position=\"%1\" ss:LineStyle=\"Continuous\" ss:Weight=\"%2\" "
                                            "ss:Color=\"%3\"/>")
                                 .arg(QLatin1String(side.name))
                                 .arg(i.Frame.Width >= 2 ? 2 : 1)
                                 .arg(Hex(i.Frame.Color));
                s += QStringLiteral("</Borders>");
            }
            const char *h = i.HAlign == haRight ? "Right" : i.HAlign == haCenter ? "Center" : i.HAlign == haBlock ? "Justify" : "Left";
            const char *v = i.VAlign == vaTop ? "Top" : i.VAlign == vaCenter ? "Center" : "Bottom";
            s += QStringLiteral("<Alignment ss:Horizontal=\"%1\" ss:Vertical=\"%2\"%3/>")
                     .arg(QLatin1String(h), QLatin1String(v),
                          i.Text.contains(u'\n') ? QStringLiteral(" ss:WrapText=\"1\"") : QString());
            return s + QStringLiteral("</Style>\n");
        };
        // Widths go from pixels to points, at least one point: a column of 100 pixels is written
        // as 75.
        for (double w : sheet.ColumnWidths)
            table += QStringLiteral("<Column ss:Width=\"%1\"/>\n").arg(std::max(1.0, w * 0.75));
        table += SheetRows(sheet, ids, styles, QStringLiteral("s"), make, QLatin1String("<Row>"), QLatin1String("</Row>\n"),
                           [](const TSheetCell &c, const QString &style, int) {
                               // ss:Index counts from 1 and lets a cell skip the empty columns
                               // before it, so the next free column passed in is not needed.
                               // ss:MergeAcross counts the additional columns: a cell over columns
                               // 1 to 3 gets index 2 and merge 2.
                               QString cell = QStringLiteral("<Cell ss:Index=\"%1\" ss:StyleID=\"%2\"").arg(c.Column + 1).arg(style);
                               if (c.LastColumn > c.Column)
                                   cell += QStringLiteral(" ss:MergeAcross=\"%1\"").arg(c.LastColumn - c.Column);
                               // Seventeen significant digits are enough to read back exactly the
                               // same double. The decimal sign is a point whatever the user's
                               // locale.
                               if (c.IsNumber)
                                   return cell + QStringLiteral("><Data ss:Type=\"Number\">%1</Data></Cell>").arg(c.Number, 0, 'g', 17);
                               // The line break is replaced after escaping; done before, the
                               // ampersand of &#10; would itself be escaped and show up as text.
                               return cell + QStringLiteral("><Data ss:Type=\"String\">%1</Data></Cell>")
                                                 .arg(Xml(c.Text).replace(u'\n', QStringLiteral("&#10;")));
                           });
        const QString out =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
                           "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
                           "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
                           "xmlns:x=\"urn:schemas-microsoft-com:office:excel\" "
                           "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n<Styles>\n") +
            styles + QStringLiteral("</Styles>\n<Worksheet ss:Name=\"%1\">\n<Table>\n").arg(Xml(SheetName(fileName))) +
            table + QStringLiteral("</Table>\n</Worksheet>\n</Workbook>\n");
        // The XML declaration names UTF-8, so the bytes must be made with toUtf8.
        WriteSheetFile(fileName, out.toUtf8());
    }
};

// ---- ODF spreadsheet ----

class TOdsExport : public TfrxCustomExportFilter {
public:
    QString ClassName() const override { return QStringLiteral("TfrxODSExport"); }
    QString Description() const override { return QStringLiteral("Таблица OpenDocument"); }
    QString DefaultExt() const override { return QStringLiteral("ods"); }
    void Export(const TfrxPreparedPages &pages, const QString &fileName) override
    {
        // Works in the same order as the Excel export: layout, then rows that fill `styles`, then
        // the joined content. The result is three parts packed into one archive rather than a
        // single XML file.
        const TSheetLayout sheet = SheetLayoutOf(pages);
        std::map<QString, QString> ids;
        QString styles, table;
        // The ODF counterpart of the Excel style writer. The attributes are spread over three
        // elements, for the cell, the paragraph and the text, so two strings are built in parallel
        // and joined at the end. Frame widths are converted from pixels to points: 2 pixels become
        // 1.5pt.
        auto make = [](const QString &id, const TCellLook &look) {
            const TPreparedItem &i = look.Item;
            QString cell = QStringLiteral("<style:table-cell-properties");
            if (i.Fill != clNone)
                cell += QStringLiteral(" fo:background-color=\"%1\"").arg(Hex(i.Fill));
            const struct {
                int side;
                const char *name;
            } sides[] = {{ftLeft, "left"}, {ftRight, "right"}, {ftTop, "top"}, {ftBottom, "bottom"}};
            for (const auto &side : sides)
                if (i.Frame.Typ & side.side)
                    cell += QStringLiteral(" fo:border-%1=\"%2pt solid %3\"")
                                .arg(QLatin1String(side.name))
                                .arg(i.Frame.Width * 0.75)
                                .arg(Hex(i.Frame.Color));
            cell += QStringLiteral(" style:vertical-align=\"%1\"")
                        .arg(QLatin1String(i.VAlign == vaTop ? "top" : i.VAlign == vaCenter ? "middle" : "bottom"));
            if (i.Text.contains(u'\n'))
                cell += QStringLiteral(" fo:wrap-option=\"wrap\"");
            cell += QStringLiteral("/>");
            const char *h = i.HAlign == haRight ? "end" : i.HAlign == haCenter ? "center" : i.HAlign == haBlock ? "justify" : "start";
            QString text = QStringLiteral("<style:text-properties fo:font-family=\"%1\" fo:font-size=\"%2pt\" fo:color=\"%3\"")
                               .arg(Xml(i.Font.Name))
                               .arg(look.Points())
                               .arg(Hex(i.Font.Color));
            if (i.Font.Style & fsBold)
                text += QStringLiteral(" fo:font-weight=\"bold\"");
            if (i.Font.Style & fsItalic)
                text += QStringLiteral(" fo:font-style=\"italic\"");
            if (i.Font.Style & fsUnderline)
                text += QStringLiteral(" style:text-underline-style=\"solid\" style:text-underline-width=\"auto\" "
                                       "style:text-underline-color=\"font-color\"");
            if (i.Font.Style & fsStrikeOut)
                text += QStringLiteral(" style:text-line-through-style=\"solid\"");
            text += QStringLiteral("/>");
            return QStringLiteral("<style:style style:name=\"%1\" style:family=\"table-cell\">%2"
                                  "<style:paragraph-properties fo:text-align=\"%3\"/>%4</style:style>\n")
                .arg(id, cell, QLatin1String(h), text);
        };
        QString columns;
        // Each column gets a style of its own, since ODF keeps the width in a style. The names
        // begin with "co" and those of cells with "ce", so the two numberings cannot collide. The
        // width is in inches: 96 pixels make 1in, and less than one pixel is raised to one.
        for (size_t c = 0; c < sheet.ColumnWidths.size(); ++c) {
            styles += QStringLiteral("<style:style style:name=\"co%1\" style:family=\"table-column\">"
                                     "<style:table-column-properties style:column-width=\"%2in\"/></style:style>\n")
                          .arg(c + 1)
                          .arg(std::max(1.0, sheet.ColumnWidths[c]) / 96.0);
            columns += QStringLiteral("<table:table-column table:style-name=\"co%1\"/>\n").arg(c + 1);
        }
        table = SheetRows(sheet, ids, styles, QStringLiteral("ce"), make, QLatin1String("<table:table-row>"),
                          QLatin1String("</table:table-row>\n"), [](const TSheetCell &c, const QString &style, int next) {
                              QString cell;
                              // Cells have no column number in ODF; their place follows from what
                              // stands before them. Missing columns are therefore written as one
                              // repeated empty cell: with `next` at 2 and the text in column 5, it
                              // is repeated 3 times.
                              if (c.Column > next)
                                  cell += QStringLiteral("<table:table-cell table:number-columns-repeated=\"%1\"/>").arg(c.Column - next);
                              cell += QStringLiteral("<table:table-cell table:style-name=\"%1\"").arg(style);
                              // The span counts the cell itself, unlike Excel's merge count:
                              // columns 1 to 3 give 3.
                              const int span = c.LastColumn - c.Column + 1;
                              if (span > 1)
                                  cell += QStringLiteral(" table:number-columns-spanned=\"%1\" table:number-rows-spanned=\"1\"").arg(span);
                              // The value is what the spreadsheet calculates with. The paragraphs
                              // below still carry the text as the report printed it, for numbers
                              // too.
                              if (c.IsNumber)
                                  cell += QStringLiteral(" office:value-type=\"float\" office:value=\"%1\"").arg(c.Number, 0, 'g', 17);
                              else
                                  cell += QStringLiteral(" office:value-type=\"string\"");
                              cell += QLatin1Char('>');
                              // One paragraph per line, because a plain line break inside text:p
                              // counts as mere white space. An empty text still gives one empty
                              // paragraph.
                              for (const QString &line : c.Text.split(u'\n'))
                                  cell += QStringLiteral("<text:p>%1</text:p>").arg(Xml(line));
                              cell += QStringLiteral("</table:table-cell>");
                              // The columns under a span must be present as covered cells, two for
                              // a span of 3. Without them the cells that follow would move to the
                              // left.
                              for (int i = 1; i < span; ++i)
                                  cell += QStringLiteral("<table:covered-table-cell/>");
                              return cell;
                          });
        // A report without texts has no rows, while an ODF table needs at least one, so a row with
        // one empty cell is written.
        if (sheet.RowCount == 0)
            table += QStringLiteral("<table:table-row><table:table-cell/></table:table-row>\n");
        const QString content =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                           "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
                           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                           "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
                           "office:version=\"1.2\">\n<office:automatic-styles>\n") +
            styles +
            QStringLiteral("</office:automatic-styles>\n<office:body><office:spreadsheet>\n<table:table table:name=\"%1\">\n")
                .arg(Xml(SheetName(fileName))) +
            columns + table + QStringLiteral("</table:table>\n</office:spreadsheet></office:body></office:document-content>\n");
        // The manifest lists the package itself and its parts. Another part added to the archive
        // needs an entry here as well. The mimetype entry is not listed.
        const QByteArray manifest(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">\n"
            " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
            "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>\n"
            " <manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\n"
            "</manifest:manifest>\n");
        // ODF wants the mimetype entry first in the archive, so that the file's type can be told
        // from its opening bytes. Keep it at the head of this list.
        WriteSheetFile(fileName, ZipArchive({{QStringLiteral("mimetype"), QByteArray("application/vnd.oasis.opendocument.spreadsheet")},
                                        {QStringLiteral("content.xml"), content.toUtf8()},
                                        {QStringLiteral("META-INF/manifest.xml"), manifest}}));
    }
};

} // namespace

// Decides whether a text becomes a numeric cell. It returns false for an empty text and then
// leaves `value` alone; the same holds for other texts that do not match the pattern. A number too
// large for a double also gives false, though `value` has been written by then. Callers must
// therefore look at the result before using `value`.
bool SheetNumberOf(const QString &text, double &value)
{
    // Accepts an optional minus, then plain digits or groups of exactly three parted by a space or
    // a no-break space, then an optional fraction after a point or comma. "1 234,50" matches and
    // "12 34" does not. Leading zeros are refused, so a code such as "007" stays text and keeps
    // its zeros.
    static const QRegularExpression number(QStringLiteral("^-?(0|[1-9][0-9]{0,2}([ \u00a0][0-9]{3})*|[1-9][0-9]*)([.,][0-9]+)?$"));
    const QString t = text.trimmed();
    if (!number.match(t).hasMatch())
        return false;
    QString plain = t;
    plain.remove(QLatin1Char(' ')).remove(QChar(0xa0)).replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    value = plain.toDouble(&ok);
    return ok;
}

// Works in two passes. The first collects the left edges of the texts on all pages and forms one
// set of columns from them, so that pages laid out alike line up in the sheet. The second turns
// the lines of the pages into rows, numbered on from page to page. Space left of the leftmost text
// gets no column.
TSheetLayout SheetLayoutOf(const TfrxPreparedPages &pages)
{
    TSheetLayout out;
    std::vector<double> edges;
    double right = 0;
    for (int p = 0; p < pages.Count(); ++p)
        for (const TPreparedItem &it : pages.Page(p).Items)
            if (it.Kind == TPreparedItem::ikText) {
                edges.push_back(it.Rect.left());
                right = std::max(right, it.Rect.right());
            }
    std::sort(edges.begin(), edges.end());
    std::vector<double> columns;
    // An edge is compared with the last column kept, not with the edge before it, so a chain of
    // small steps cannot melt into one column. Edges 10, 12 and 14 give columns at 10 and 14. The
    // text at 12 is later placed by ColumnOf in the column at 14, which is within the tolerance.
    for (double e : edges)
        if (columns.empty() || e - columns.back() > kEdgeTolerance)
            columns.push_back(e);
    // A column reaches to the next one, the last to the rightmost text edge. For edges 0 and 100
    // and a right edge of 250 the widths are 100 and 150.
    for (size_t c = 0; c < columns.size(); ++c)
        out.ColumnWidths.push_back((c + 1 < columns.size() ? columns[c + 1] : right) - columns[c]);
    for (int p = 0; p < pages.Count(); ++p)
        for (const auto &line : PageRows(pages.Page(p))) {
            // one cell per column; texts that share a column are joined
            std::map<int, std::pair<const TPreparedItem *, QString>> cells;
            for (const TPreparedItem *it : line) {
                // The map keeps the row's cells sorted by column, which SheetRows relies on. Of
                // texts joined in one cell, the first supplies the look and the right edge, the
                // others only their words.
                auto &cell = cells[ColumnOf(columns, it->Rect.left())];
                cell.second = cell.first ? cell.second + QLatin1Char(' ') + it->Text : it->Text;
                if (!cell.first)
                    cell.first = it;
            }
            for (auto c = cells.begin(); c != cells.end(); ++c) {
                TSheetCell cell;
                cell.Row = out.RowCount;
                cell.Column = c->first;
                // The item is copied into the layout, so cells do not depend on the pages staying
                // alive. Cells keep pointers into Looks, which must therefore be a container that
                // does not move its elements when it grows at the end.
                cell.Item = &out.Looks.emplace_back(*c->second.first);
                cell.Text = c->second.second;
                // Tested on the joined text, not on the single ones: "10" and "руб." in one column
                // make a text cell, while "1" and "234" join to "1 234" and count as a number.
                cell.IsNumber = SheetNumberOf(cell.Text, cell.Number);
                // the text spans to the column before the next text or its own right edge
                int last = ColumnOf(columns, cell.Item->Rect.right() - kEdgeTolerance - 1);
                // With columns at 0, 100 and 200, a text from 0 to 100 is looked up at 96, which
                // the tolerance makes 99, and ends in column 0. One that reaches 150 ends in
                // column 1, unless another text starts there; then it is cut back to column 0.
                // Spans in a row therefore never overlap.
                const auto next = std::next(c);
                if (next != cells.end())
                    last = std::min(last, next->first - 1);
                // A very narrow text can have its right edge looked up before its own column; it
                // still covers that one, so a span is never less than 1.
                cell.LastColumn = std::max(cell.Column, last);
                out.Cells.push_back(std::move(cell));
            }
            ++out.RowCount;
        }
    return out;
}

// The exporter classes are local to this source, so other code gets them through these two
// functions, as a base class pointer that it owns.
std::unique_ptr<TfrxCustomExportFilter> NewExcelXmlExport() { return std::make_unique<TExcelXmlExport>(); }
std::unique_ptr<TfrxCustomExportFilter> NewOdsExport() { return std::make_unique<TOdsExport>(); }

} // namespace kv
