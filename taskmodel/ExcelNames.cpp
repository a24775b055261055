/*
 * Turns an aggregate code into a worksheet function name through two tables that must keep the
 * same order.
 */
#include "taskmodel/ExcelNames.h"

namespace kv {

QString GetExcelFunctionName(int languageId, int code)
{
    static const char *const english[] = {"SUM", "COUNTA", "AVERAGE", "MAX", "MIN"};
    static const char *const russian[] = {"СУММ", "СЧЁТЗ", "СРЗНАЧ", "МАКС", "МИН"};
    if (code < 1 || code > 5)
        return QString();
    // Code 2 reads index 1, COUNTA or СЧЁТЗ; the Cyrillic names need UTF-8 decoding.
    return languageId == ExcelLanguageRussian ? QString::fromUtf8(russian[code - 1])
                                              : QString::fromLatin1(english[code - 1]);
}

} // namespace kv
