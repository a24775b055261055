/*
 * Fills in and draws the printed slip of one weighing, for the printer, a PDF file or the preview.
 * SlipValue turns the row into the text of a named field, RenderSlip lays these texts out in one
 * frame, and PrintSlip opens a painter on a printer and gives RenderSlip the printable area.
 * SlipToPdf and PreviewSlip both go through PrintSlip, so a change of layout in RenderSlip reaches
 * every output. Nothing is kept between calls.
 */
#include "weighing/Slip.h"

#include <QFileInfo>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>

namespace wgt {

static QString Stamp(const QDateTime &t) { return t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : QString(); }

// Formatting with three decimals first guarantees a point, so the pattern only cuts zeros behind
// it: 12.500 becomes 12.5, and 20.000 becomes 20 rather than 2.
static QString Number(double v)
{
    // a number as the report shows it: no trailing zeros, "." as separator
    return QString::number(v, 'f', 3).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

// A weight of exactly 0 counts as not weighed, and then its number and its date both come out
// empty. The net needs both weights and keeps two decimals: 12.5 less 5 gives 7.50, while the
// gross shows 12.5. The slip's own date is the gross time, or the tare time when there is no
// gross. Names must match exactly, in lower case.
bool SlipValue(const QString &name, const TWeighingRow &r, const QString &scaleName, QString *value)
{
    const bool gross = r.Gross != 0, tare = r.Tare != 0;
    if (name == QStringLiteral("наименование весов"))
        *value = scaleName.trimmed();
    else if (name == QStringLiteral("брутто"))
        *value = gross ? Number(r.Gross) : QString();
    else if (name == QStringLiteral("дата брутто"))
        *value = gross ? Stamp(r.GrossAt).trimmed() : QString();
    else if (name == QStringLiteral("тара"))
        *value = tare ? Number(r.Tare) : QString();
    else if (name == QStringLiteral("дата тара"))
        *value = tare ? Stamp(r.TareAt).trimmed() : QString();
    else if (name == QStringLiteral("нетто"))
        *value = gross && tare ? QString::number(r.Gross - r.Tare, 'f', 2) : QString();
    else if (name == QStringLiteral("дата отвесной"))
        *value = gross ? Stamp(r.GrossAt).trimmed() : tare ? Stamp(r.TareAt).trimmed() : QString();
    else
        return false;
    return true;
}

void RenderSlip(QPainter &p, const QRectF &page, const TWeighingRow &row, const QString &scaleName)
{
    const auto var = [&](const char *name) {
        QString v;
        SlipValue(QString::fromUtf8(name), row, scaleName, &v);
        return v;
    };
    // the slip takes the upper part of the page; units are a fiftieth of its width
    const double u = page.width() / 50.0;
    // Every measure is a multiple of u, so the slip keeps its proportions at any resolution. The
    // frame is 40 u high and the rows end at about 39.6 u (1 u, then 16.1 rows of 2.4 u), so one
    // more row would run out of it.
    const QRectF area(page.left() + u, page.top() + u, page.width() - 2 * u, u * 40);
    p.save();
    p.setPen(QPen(Qt::black, u * 0.08));
    p.drawRect(area);
    QFont f(QStringLiteral("Times New Roman"));
    f.setPixelSize(int(u * 1.1));
    QFont bold = f;
    bold.setBold(true);
    bold.setPixelSize(int(u * 1.4));
    double y = area.top() + u;
    const double x0 = area.left() + u, x1 = area.left() + u * 16, right = area.right() - u;
    const double line = u * 2.4;
    const auto text = [&](double x, double yy, double w, const QString &t, const QFont &font, int align = Qt::AlignLeft) {
        p.setFont(font);
        p.drawText(QRectF(x, yy, w, line), align | Qt::AlignVCenter, t);
    };
    const auto underlined = [&](double x, double yy, double w, const QString &t) {
        text(x, yy, w, t, f);
        p.drawLine(QPointF(x, yy + line * 0.85), QPointF(x + w, yy + line * 0.85));
    };
    text(x0, y, right - x0, var("наименование весов"), bold, Qt::AlignHCenter);
    y += line;
    text(x0, y, right - x0, QStringLiteral("Отвесная № %1").arg(row.NumDoc), bold, Qt::AlignHCenter);
    y += line * 1.3;
    text(x0, y, x1 - x0, QStringLiteral("Дата и время"), f);
    underlined(x1, y, right - x1, var("дата отвесной"));
    y += line;
    text(x0, y, x1 - x0, QStringLiteral("Организация (Ф.И.О.)"), f);
    underlined(x1, y, right - x1, QString());
    y += line;
    text(x0, y, x1 - x0, QStringLiteral("Марка а/м, гос. №"), f);
    underlined(x1, y, right - x1, row.Make + QStringLiteral("   ") + row.Truck);
    y += line;
    // The weight field is 9 u wide and the date field starts 10 u after x1, which leaves a gap of
    // 1 u between the two underlines.
    const double xd = x1 + u * 10;
    text(x0, y, x1 - x0, QStringLiteral("Вес брутто, т"), f);
    underlined(x1, y, u * 9, var("брутто"));
    underlined(xd, y, right - xd, var("дата брутто"));
    y += line;
    text(x0, y, x1 - x0, QStringLiteral("Вес тары, т"), f);
    underlined(x1, y, u * 9, var("тара"));
    underlined(xd, y, right - xd, var("дата тара"));
    y += line;
    text(x0, y, x1 - x0, QStringLiteral("Вес нетто, т"), f);
    underlined(x1, y, u * 9, var("нетто"));
    text(xd, y, u * 7, QStringLiteral("% засора"), f);
    underlined(xd + u * 7, y, right - xd - u * 7, QString());
    y += line * 1.4;
    // the table to fill in by hand
    const double tw = u * 30, cw[3] = {u * 14, u * 8, u * 8};
    const char *heads[3] = {"Вид лома", "% кол-во", "% засора"};
    for (int r = 0; r < 5; ++r) {
        double x = x0;
        for (int c = 0; c < 3; ++c) {
            p.drawRect(QRectF(x, y, cw[c], line));
            if (r == 0)
                text(x, y, cw[c], QString::fromUtf8(heads[c]), f, Qt::AlignHCenter);
            x += cw[c];
        }
        y += line;
    }
    text(x0, y, tw, QStringLiteral("Итого:"), f);
    // The signature block stands 2 u to the right of the table. y is now just below the fifth
    // table row, so y - line * 4 is level with the second row.
    const double sx = x0 + tw + u * 2;
    text(sx, y - line * 4, right - sx, QStringLiteral("Подпись"), f, Qt::AlignHCenter);
    text(sx, y - line * 3, right - sx, QStringLiteral("(мастер ОТК)"), f, Qt::AlignHCenter);
    text(sx, y - line * 2, right - sx, QStringLiteral("___________"), f, Qt::AlignHCenter);
    y += line * 1.4;
    text(x0, y, x1 - x0, QStringLiteral("Подпись (весы)"), f);
    underlined(x1, y, u * 12, QString());
    p.restore();
}

void PrintSlip(QPrinter &printer, const TWeighingRow &row, const QString &scaleName)
{
    printer.setDocName(QStringLiteral("Отвесная"));
    QPainter p(&printer);
    // The painter's origin is the corner of the printable area, not of the sheet, so the rectangle
    // is moved to start at 0,0; otherwise the margins would count twice.
    RenderSlip(p, QRectF(printer.pageLayout().paintRectPixels(printer.resolution()).translated(
                             -printer.pageLayout().paintRectPixels(printer.resolution()).topLeft())),
               row, scaleName);
}

bool SlipToPdf(const QString &path, const TWeighingRow &row, const QString &scaleName)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // The painter inside PrintSlip is destroyed on return, which finishes the PDF, so the size can
    // be read only after this call.
    PrintSlip(printer, row, scaleName);
    return QFileInfo(path).size() > 0;
}

void PreviewSlip(QWidget *parent, const TWeighingRow &row, const QString &scaleName)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    QPrintPreviewDialog dlg(&printer, parent);
    dlg.setObjectName(QStringLiteral("frReport_OtvesnAuto"));
    dlg.setWindowTitle(QStringLiteral("Отвесная"));
    // The dialog asks for painting again when its page settings change, so the slot draws the
    // whole slip each time on the printer it is given. Capturing by reference works because exec
    // blocks until the window is closed.
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg,
                     [&](QPrinter *pr) { PrintSlip(*pr, row, scaleName); });
    dlg.exec();
}

} // namespace wgt
