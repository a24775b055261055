#include "platform/excel/ExcelTypes.h"

namespace kv::xl {

QString ColumnName(int column)
{
    if (column < 0)
        column = 0;
    QString name;
    // bijective: every digit is 1..26, so take one off before each division
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

QString CellAddress(int row, int column)
{
    return ColumnName(column) + QString::number(row + 1);
}

} // namespace kv::xl
