// The prepared pages as a rich-text document: each line of texts one table row, each text a cell
// from its left to its right edge (gaps between texts are empty cells), with its font, fill, frame and
// alignment; every page a section of its paper size.
#include "platform/core/Colors.h"
#include "platform/core/SafeFiles.h"
#include "platform/report/ReportExportFilters.h"

#include <QFileInfo>

namespace kv {

namespace {

constexpr double kTwipsPerPixel = 15; // 1440 per inch, 96 pixels per inch

int Twips(double pixels) { return qRound(pixels * kTwipsPerPixel); }

QByteArray RtfText(const QString &text)
{
    QByteArray out;
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u == '\\' || u == '{' || u == '}')
            out.append('\\').append(char(u));
        else if (u == '\n')
            out.append("\\line ");
        else if (u == '\t')
            out.append("\\tab ");
        else if (u < 0x20)
            continue;
        else if (u < 0x80)
            out.append(char(u));
        else // one UTF-16 unit each, with "?" for readers that do not know \u
            out.append("\\u").append(QByteArray::number(qint16(u))).append('?');
    }
    return out;
}

// Export builds the body first, and the fonts and colours it meets collect in two lists on the
// way. The header with the font and colour tables is put together afterwards, because only then
// are the lists complete, though it stands before the body in the file. Numbers already written
// into the body are positions in those lists, so the lists may only grow at the end.
class TRtfExport : public TfrxCustomExportFilter {
public:
    QString ClassName() const override { return QStringLiteral("TfrxRTFExport"); }
    QString Description() const override { return QStringLiteral("Документ RTF"); }
    QString DefaultExt() const override { return QStringLiteral("rtf"); }
    void Export(const TfrxPreparedPages &pages, const QString &fileName) override
    {
        QStringList fonts;
        QList<TColor> colors;
        auto fontIndex = [&](const QString &name) {
            if (!fonts.contains(name))
                fonts << name;
            return int(fonts.indexOf(name));
        };
        // The index is one more than the list position, because the colour table opens with an
        // empty entry: the first colour met is 1, the second 2.
        auto colorIndex = [&](TColor c) { // 0 is the reader's automatic colour
            if (!colors.contains(c))
                colors << c;
            return int(colors.indexOf(c)) + 1;
        };
        // Registered before the texts so that Arial is font 0, the one \deff0 in the header names
        // as default.
        fontIndex(QStringLiteral("Arial"));

        QByteArray body;
        for (int p = 0; p < pages.Count(); ++p) {
            const TPreparedPage &page = pages.Page(p);
            // \sect ends the section before it, so it goes between pages and not before the first
            // one.
            if (p > 0)
                body += "\\sect";
            // \sectd resets the section, otherwise a portrait page after a landscape one would
            // keep the landscape flag. With all margins zero, row offsets count from the paper's
            // edge.
            body += "\\sectd\\pgwsxn" + QByteArray::number(Twips(page.Size.width())) + "\\pghsxn" +
                    QByteArray::number(Twips(page.Size.height())) + "\\marglsxn0\\margrsxn0\\margtsxn0\\margbsxn0";
            if (page.Landscape)
                body += "\\lndscpsxn";
            body += '\n';
            for (const auto &row : PageRows(page)) {
                // Cell definitions and cell contents grow side by side, since RTF wants all
                // definitions of a row before its contents. Whatever adds a \cellx to one must add
                // a \cell to the other, or the row's texts shift into the wrong cells.
                QByteArray cells, texts;
                // x is the right edge of the last cell defined. It starts at the first text, so no
                // gap cell comes before it; \trleft moves the whole row there instead. The row
                // must not be empty, and its texts are expected from left to right.
                double x = row.front()->Rect.left();
                for (const TPreparedItem *it : row) {
                    // A text that begins inside the one before it is pushed to that one's right
                    // edge, because cells in a row cannot overlap.
                    const double left = std::max(x, it->Rect.left());
                    if (left - x > 3) { // the gap before the text
                        cells += "\\cellx" + QByteArray::number(Twips(left));
                        texts += "\\pard\\intbl\\cell\n";
                    }
                    // Keeps the cell at least one pixel wide so that the \cellx positions keep
                    // rising. After a cell ending at 100, a text from 90 to 95 gets the cell from
                    // 100 to 101.
                    const double right = std::max(left + 1, it->Rect.right());
                    const struct {
                        int side;
                        const char *word;
                    } sides[] = {{ftTop, "t"}, {ftLeft, "l"}, {ftBottom, "b"}, {ftRight, "r"}};
                    // Borders, fill and vertical alignment must come before the cell's \cellx,
                    // which closes the definition they belong to.
                    for (const auto &s : sides)
                        if (it->Frame.Typ & s.side)
                            cells += QByteArray("\\clbrdr") + s.word + "\\brdrs\\brdrw" +
                                     QByteArray::number(std::max(1, Twips(it->Frame.Width))) + "\\brdrcf" +
                                     QByteArray::number(colorIndex(it->Frame.Color));
                    if (it->Fill != clNone)
                        cells += "\\clcbpat" + QByteArray::number(colorIndex(it->Fill));
                    cells += it->VAlign == vaCenter ? "\\clvertalc" : it->VAlign == vaBottom ? "\\clvertalb" : "\\clvertalt";
                    cells += "\\cellx" + QByteArray::number(Twips(right));
                    x = right;

                    texts += "\\pard\\intbl";
                    texts += it->HAlign == haRight ? "\\qr" : it->HAlign == haCenter ? "\\qc" : it->HAlign == haBlock ? "\\qj" : "\\ql";
                    // \fs counts half points: a 16 pixel font is 12 points and is written as
                    // \fs24.
                    texts += "\\f" + QByteArray::number(fontIndex(it->Font.Name)) + "\\fs" +
                             QByteArray::number(qRound(it->Font.PixelSize() * 72.0 / 96.0 * 2)) + "\\cf" +
                             QByteArray::number(colorIndex(it->Font.Color));
                    if (it->Font.Style & fsBold)
                        texts += "\\b";
                    if (it->Font.Style & fsItalic)
                        texts += "\\i";
                    if (it->Font.Style & fsUnderline)
                        texts += "\\ul";
                    if (it->Font.Style & fsStrikeOut)
                        texts += "\\strike";
                    // The space ends the last control word and is not part of the text. \plain
                    // after the cell switches off bold, italic and the rest, which \pard would
                    // leave on for the next text.
                    texts += ' ' + RtfText(it->Text) + "\\cell\\plain\n";
                }
                body += "\\trowd\\trgaph30\\trleft" + QByteArray::number(Twips(row.front()->Rect.left())) + cells + '\n' +
                        texts + "\\row\n";
            }
        }
        QByteArray out = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1\n{\\fonttbl";
        for (int i = 0; i < fonts.size(); ++i)
            out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset204 " + RtfText(fonts[i]) + ";}";
        out += "}\n{\\colortbl;";
        for (TColor c : colors) {
            const QColor q = ColorToQColor(c);
            out += "\\red" + QByteArray::number(q.red()) + "\\green" + QByteArray::number(q.green()) + "\\blue" +
                   QByteArray::number(q.blue()) + ';';
        }
        out += "}\n" + body + "}\n";
        QString error;
        if (!WriteFileNoLinks(fileName, out, &error))
            throw EReportError(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(fileName, error));
    }
};

} // namespace

std::unique_ptr<TfrxCustomExportFilter> NewRtfExport() { return std::make_unique<TRtfExport>(); }

} // namespace kv
