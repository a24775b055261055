#pragma once
// A task text as a raw program reads it, without the task model: the text split into rows at the markers,
// each row's fields taken by a plain search, and (when asked) each row's XML parsed by Qt's stream reader.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QXmlStreamReader>

#include <map>
#include <vector>

namespace kvbench {

// One stored object: its fields and, when parsed, its XML's properties (nested elements kept by their names).
struct TRawObject {
    int id = 0, fk = 0;
    QString type, caption, xml;
    qsizetype from = 0, size = 0; // where the row's whole text stands in the text it was read from
    std::map<QString, QString> properties;
};

// The properties of an object's element: each child element's text by its name.
inline std::map<QString, QString> RawProperties(const QString &xml)
{
    std::map<QString, QString> properties;
    QXmlStreamReader reader(xml);
    int depth = 0;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth == 2)
            properties[reader.name().toString()] = reader.readElementText(QXmlStreamReader::IncludeChildElements), --depth;
        else if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    return properties;
}

// The rows of a task text; with parse, each row's XML read into its properties as well. The fields are
// taken in the order a row writes them, each search starting where the last field ended.
inline std::vector<TRawObject> RawTaskObjects(const QString &text, bool parse)
{
    std::vector<TRawObject> objects;
    const QString rowMark = QStringLiteral("[ROW]");
    qsizetype at = text.indexOf(rowMark);
    const auto field = [&text, &at](const QString &open, const QString &close) {
        const qsizetype from = text.indexOf(open, at);
        if (from < 0)
            return QStringView();
        const qsizetype start = from + open.size(), end = text.indexOf(close, start);
        if (end < 0)
            return QStringView();
        at = end + close.size();
        return QStringView(text).sliced(start, end - start);
    };
    const QString idOpen = QStringLiteral("ID["), idClose = QStringLiteral("]ID"), fkOpen = QStringLiteral("FK_ID["),
                  fkClose = QStringLiteral("]FK_ID"), xmlOpen = QStringLiteral("XML["), xmlClose = QStringLiteral("]XML"),
                  typeOpen = QStringLiteral("TYPE["), typeClose = QStringLiteral("]TYPE"),
                  captionOpen = QStringLiteral("CAPTION["), captionClose = QStringLiteral("]CAPTION");
    while (at >= 0) {
        const qsizetype rowStart = at;
        at += rowMark.size();
        TRawObject o;
        o.id = field(idOpen, idClose).toInt();
        o.fk = field(fkOpen, fkClose).toInt();
        o.xml = field(xmlOpen, xmlClose).toString();
        o.type = field(typeOpen, typeClose).toString();
        o.caption = field(captionOpen, captionClose).toString();
        if (parse)
            o.properties = RawProperties(o.xml);
        at = text.indexOf(rowMark, at);
        o.from = rowStart;
        o.size = (at < 0 ? text.size() : at) - rowStart;
        objects.push_back(std::move(o));
    }
    return objects;
}

} // namespace kvbench
