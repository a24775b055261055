#pragma once
// Exchange texts of one domain with folders nested one inside the other or side by side under it
// (rows in all), as the import test and the import and export benchmarks read them.
#include "taskmodel/Exchange.h"

#include <vector>

namespace kvtest {

// One [LIST] block of an exchange text.
struct TExchangeBlock {
    int Id, Parent, FType;
    QString Name;
    int Tag;
};

// The block as the program writes it, with its sort number, icon, hide flag and text (written as it is).
inline QString ExchangeBlockText(const TExchangeBlock &b, int sort, int icon, int hide, const QString &text)
{
    const auto n = [](int v) { return QString::number(v); };
    return QStringLiteral("[LIST]\nLIST_ID[%1]ID_LIST\nLIST_FK_ID[%2]FK_ID_LIST\nLIST_FTYPE[%3]FTYPE_LIST\n"
                          "LIST_NAME[%4]NAME_LIST\nLIST_TAG_ID[%5]TAG_ID_LIST\nLIST_SORT[%6]SORT_LIST\n"
                          "LIST_ICON[%7]ICON_LIST\nLIST_HIDE[%8]HIDE_LIST\nLIST_XML[%9")
               .arg(n(b.Id), n(b.Parent), n(b.FType), b.Name, n(b.Tag), n(sort), n(icon), n(hide), text) +
           QStringLiteral("]XML_LIST\n");
}

// The [LIST] blocks of rows as the program writes them, each with sort number 1, the icon given and no text.
inline QString ExchangeBlocksText(const std::vector<TExchangeBlock> &blocks, int icon)
{
    QString text;
    for (const TExchangeBlock &b : blocks)
        text += ExchangeBlockText(b, 1, icon, 0, QString());
    return text;
}

// wide: every folder directly under the domain (sort numbers 1, 2, ...) instead of inside the one before.
// Nested folders go in chains of at most `chain` (each chain starts under the domain again): an import
// refuses a tree deeper than any real one.
inline QString NestedExchangeText(int rows, bool wide = false, int chain = 99)
{
    kv::TFileInfo info;
    info.SetVersion(1);
    info.SetType(kv::TFileInfo::ctDomain);
    info.SetName(QStringLiteral("Глубокая"));
    info.SetTagID(40001);
    // with its row count, as the program writes it
    QString text = QStringLiteral("[INFO]\nXML[") + info.SaveToText() + QStringLiteral("]XML\nROWS[%1]ROWS\n").arg(rows);
    for (int i = 1; i <= rows; ++i)
        text += ExchangeBlockText({i, i == 1 ? 0 : wide || (i - 2) % chain == 0 ? 1 : i - 1, i == 1 ? 1 : 2,
                                   QStringLiteral("П%1").arg(i), i == 1 ? 40001 : i},
                                  wide && i > 1 ? i - 1 : 1, -1, 0, QString());
    return text;
}

} // namespace kvtest
