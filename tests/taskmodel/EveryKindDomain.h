#pragma once
// An exchange file of one domain holding every kind of row and object: the domain with its own text, folders
// nested, hidden, with and without an icon and a note, a task with an object of every type code (the golden
// task text without its loading scripts, so that an import runs none) and a task whose names, captions,
// objects and options hold "]" before a letter everywhere but before their own field's end marker, with
// rights of a user and a role. Written by hand as every version wrote the format, so that any version reads it.
#include "tests/taskmodel/DataFiles.h"
#include "tests/taskmodel/NestedExchange.h"

#include <QRegularExpression>
#include <QString>

namespace kvtest {

inline QString EveryKindDomainText()
{
    QString allTypes = QString::fromUtf8(DataFileBytes("task_all_types.txt"));
    allTypes.remove(QRegularExpression(QStringLiteral("\t<LoadingOptions>.*</LoadingOptions>\n"),
                                       QRegularExpression::DotMatchesEverythingOption));
    const QString domainText = QStringLiteral(
        "[HEADER]\nXML[<TDomainOptions>\n\t<Version>3</Version>\n\t<DateTime></DateTime>\n\t<APPVersion></APPVersion>\n"
        "\t<CaptionSQLText>select 'Все виды [ВВ]Образец' as name, '1]ID' as version, -1 as image_index -- ]CAPTION "
        "]NAME_LIST ]Xml_LIST ]xml</CaptionSQLText>\n</TDomainOptions>]XML\n");
    // "]" before letters: other fields' markers, other spellings of its own, brackets in SQL and names
    const QString neighbours = QStringLiteral(
        "[HEADER]\nXML[<TTaskOptions>\n\t<Version>7</Version>\n\t<DateTime></DateTime>\n"
        "\t<RegSaveName>[7]Склад ]ID ]CAPTION ]Xml_list</RegSaveName>\n\t<APPVersion></APPVersion>\n"
        "</TTaskOptions>]XML\n"
        "[ROW]\nID[1]ID\nFK_ID[0]FK_ID\nXML[<TTaskRoot>\n</TTaskRoot>]XML\nTYPE[obtRoot]TYPE\nCAPTION[Корень]XML ]ID]CAPTION\n"
        "[ROW]\nID[2]ID\nFK_ID[1]FK_ID\nXML[<TTaskForm>\n\t<Caption>Форма [а]б ]TYPE ]FK_ID ]ROWS ]Xml</Caption>\n"
        "</TTaskForm>]XML\nTYPE[obtForm]TYPE\nCAPTION[]xml_list ]XML_LIS ]NAME_LIST ]TYPE]CAPTION\n"
        "[ROW]\nID[3]ID\nFK_ID[2]FK_ID\nXML[<TTaskDataSet>\n\t<SQLText>select a[1]as x, b[2]_y, c[3]9 -- ]CAPTION ]ID_LIST "
        "]NAME_LIST ]XmL_LIST\r\nfrom t]Я</SQLText>\n</TTaskDataSet>]XML\nTYPE[obtDataSet]TYPE\n"
        "CAPTION[Данные [шт]Итого]CAPTION\n");
    struct Row {
        TExchangeBlock Block;
        int Sort, Icon, Hide;
        QString Text;
    };
    const Row rows[] = {
        {{1, 0, 1, QStringLiteral("Все виды [ВВ]Образец"), 30001}, 1, 228, 0, domainText},
        {{2, 1, 2, QStringLiteral("Папка [1]Первая ]XML ]ID"), 1}, 1, -1, 0,
         QStringLiteral("Заметка ]ID ]CAPTION ]XML ]NAME_LIST\n[ROW]\n")},
        {{3, 2, 2, QStringLiteral("Скрытая"), 2}, 1, 7, 1, QString()},
        {{4, 2, 3, QStringLiteral("Все типы объектов"), 3}, 2, -1, 0, allTypes},
        {{5, 1, 3, QStringLiteral("Соседи ]XML_LIST ]ICON_LIST]"), 4}, 2, 42, 0, neighbours},
        {{6, 3, 3, QStringLiteral("Пустая"), 5}, 1, -1, 1, QStringLiteral("[HEADER]\nXML[]XML\n")},
    };
    QString text = QStringLiteral("[INFO]\nXML[<TFileInfo>\n\t<Name>Все виды [ВВ]Образец</Name>\n\t<Version>1</Version>\n"
                                  "\t<Type>ctDomain</Type>\n\t<TagID>30001</TagID>\n\t<IconIndex>-1</IconIndex>\n"
                                  "\t<Privileges>\n"
                                  "\t\t<TPrivilegeItem>\n\t\t\t<TagID>30001</TagID>\n\t\t\t<DomainTagID>30001</DomainTagID>\n"
                                  "\t\t\t<Name>IVANOV</Name>\n\t\t\t<Type>ptUser</Type>\n\t\t</TPrivilegeItem>\n"
                                  "\t\t<TPrivilegeItem>\n\t\t\t<TagID>4</TagID>\n\t\t\t<DomainTagID>30001</DomainTagID>\n"
                                  "\t\t\t<Name>KV_READERS</Name>\n\t\t\t<Type>ptRole</Type>\n\t\t</TPrivilegeItem>\n"
                                  "\t</Privileges>\n</TFileInfo>]XML\nROWS[%1]ROWS\n")
                       .arg(std::size(rows));
    for (const Row &r : rows)
        text += ExchangeBlockText(r.Block, r.Sort, r.Icon, r.Hide, r.Text);
    return text;
}

} // namespace kvtest
