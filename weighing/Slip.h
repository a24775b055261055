#pragma once
// The weighing slip "Отвесная" of one weighing: its variables, drawing on a page, print, PDF and
// preview through Qt Print Support.
#include "weighing/WeighingDb.h"

#include <QString>

class QPainter;
class QPrinter;
class QWidget;

namespace wgt {

// The value of a slip variable for the row; other names leave the value as it was.
bool SlipValue(const QString &name, const TWeighingRow &row, const QString &scaleName, QString *value);
// Draws the slip on the painter's device (one page).
void RenderSlip(QPainter &p, const QRectF &page, const TWeighingRow &row, const QString &scaleName);
void PrintSlip(QPrinter &printer, const TWeighingRow &row, const QString &scaleName);
// Writes the slip as a PDF file; false when the file cannot be written.
bool SlipToPdf(const QString &path, const TWeighingRow &row, const QString &scaleName);
// The preview window with print and PDF export (modal).
void PreviewSlip(QWidget *parent, const TWeighingRow &row, const QString &scaleName);

} // namespace wgt
