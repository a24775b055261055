#pragma once
// Texts a user may type into a name, a note, a caption or SQL that spell the markers of the task text and of
// exchange files, or the escape that keeps them apart: alone, at the start and the end of a text, repeated,
// between lines, and as whole made-up rows.
#include "foundation/TextScanner.h"

#include <QString>
#include <vector>

namespace kvtest {

inline std::vector<QString> MarkerTexts()
{
    const QString esc(QChar(kv::MarkedTextEscape));
    const QString markers[] = {
        "[HEADER]", "[ROW]", "[INFO]", "[LIST]", "ROWS[", "]ROWS", "ID[", "]ID", "FK_ID[", "]FK_ID", "XML[", "]XML",
        "TYPE[", "]TYPE", "CAPTION[", "]CAPTION", "LIST_ID[", "]ID_LIST", "LIST_FK_ID[", "]FK_ID_LIST", "LIST_FTYPE[",
        "]FTYPE_LIST", "LIST_NAME[", "]NAME_LIST", "LIST_TAG_ID[", "]TAG_ID_LIST", "LIST_SORT[", "]SORT_LIST",
        "LIST_ICON[", "]ICON_LIST", "LIST_HIDE[", "]HIDE_LIST", "LIST_XML[", "]XML_LIST", "]xml", "]Xml_list", "]",
        "]]XML", "]1", "]_", "]Я", esc, esc + esc, "]" + esc, esc + "]XML", "]" + esc + "XML", esc + "X",
        "-- комментарий ]XML\nselect 1"};
    std::vector<QString> out;
    for (const QString &m : markers) {
        out.push_back(m);
        out.push_back(m + QStringLiteral(" конец"));
        out.push_back(QStringLiteral("начало ") + m);
        out.push_back(m + m + m);
        out.push_back(QStringLiteral("a") + m + QStringLiteral("\nb\n") + m + QStringLiteral("c"));
    }
    // whole rows of the other formats, ending the text they stand in and starting one made up
    out.push_back(QStringLiteral("заметка]XML_LIST\n[LIST]\nLIST_ID[999]ID_LIST\nLIST_FK_ID[0]FK_ID_LIST\n"
                                 "LIST_FTYPE[2]FTYPE_LIST\nLIST_NAME[Чужая]NAME_LIST\nLIST_TAG_ID[999]TAG_ID_LIST\n"
                                 "LIST_SORT[1]SORT_LIST\nLIST_ICON[19]ICON_LIST\nLIST_HIDE[0]HIDE_LIST\nLIST_XML["));
    out.push_back(QStringLiteral("имя]NAME_LIST\nLIST_TAG_ID[5]TAG_ID_LIST\n"));
    out.push_back(QStringLiteral("<SQL>select 1 -- ]XML\n[ROW]\nID[77]ID\nFK_ID[0]FK_ID\nXML[<TTaskForm/>]XML\n"
                                 "TYPE[obtForm]TYPE\nCAPTION[чужой]CAPTION\n</SQL>"));
    out.push_back(QStringLiteral("подпись]CAPTION\n[ROW]\nID[78]ID\nFK_ID[0]FK_ID\nXML[]XML\nTYPE[obtForm]TYPE\nCAPTION["));
    return out;
}

} // namespace kvtest
