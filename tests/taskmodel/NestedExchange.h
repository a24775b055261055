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

// The [LIST] blocks of rows as the program writes them, each with sort number 1, the icon given and no text.
inline QString ExchangeBlocksText(const std::vector<TExchangeBlock> &blocks, int icon)
{
    QString text;
    for (const TExchangeBlock &b : blocks)
        text += QStringLiteral("[LIST]\nLIST_ID[%1]ID_LIST\nLIST_FK_ID[%2]FK_ID_LIST\nLIST_FTYPE[%3]FTYPE_LIST\n"
                               "LIST_NAME[%4]NAME_LIST\nLIST_TAG_ID[%5]TAG_ID_LIST\nLIST_SORT[1]SORT_LIST\n"
                               "LIST_ICON[%6]ICON_LIST\nLIST_HIDE[0]HIDE_LIST\nLIST_XML[]XML_LIST\n")
                    .arg(b.Id)
                    .arg(b.Parent)
                    .arg(b.FType)
                    .arg(b.Name)
                    .arg(b.Tag)
                    .arg(icon);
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
        text += QStringLiteral("[LIST]\nLIST_ID[%1]ID_LIST\nLIST_FK_ID[%2]FK_ID_LIST\nLIST_FTYPE[%3]FTYPE_LIST\n"
                               "LIST_NAME[П%1]NAME_LIST\nLIST_TAG_ID[%4]TAG_ID_LIST\nLIST_SORT[%5]SORT_LIST\n"
                               "LIST_ICON[-1]ICON_LIST\nLIST_HIDE[0]HIDE_LIST\nLIST_XML[]XML_LIST\n")
                    .arg(i)
                    .arg(i == 1 ? 0 : wide || (i - 2) % chain == 0 ? 1 : i - 1)
                    .arg(i == 1 ? 1 : 2)
                    .arg(i == 1 ? 40001 : i)
                    .arg(wide && i > 1 ? i - 1 : 1);
    return text;
}

} // namespace kvtest
