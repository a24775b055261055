#pragma once
// Object rows and events of a task text, as the task document writes them, for tests that make their tasks in
// code.
#include <QString>

namespace kvtest {

// The row's caption defaults to "Объект <id>".
inline QString TaskRow(int id, int fk, const char *type, const QString &xml, const QString &caption = QString())
{
    return QStringLiteral("[ROW]\nID[%1]ID\nFK_ID[%2]FK_ID\nXML[%3]XML\nTYPE[%4]TYPE\nCAPTION[%5]CAPTION\n")
        .arg(id)
        .arg(fk)
        .arg(xml, QString::fromLatin1(type),
             caption.isNull() ? QStringLiteral("Объект %1").arg(id) : caption);
}

// An object's list of events holding one event: of that type, calling that object's function.
inline QString TaskEvent(const char *type, int objectId, const char *function)
{
    return QStringLiteral("\t<Events>\n\t\t<TTaskEvent>\n\t\t\t<Type>%1</Type>\n\t\t\t<ObjectID>%2</ObjectID>\n"
                          "\t\t\t<Function>%3</Function>\n\t\t</TTaskEvent>\n\t</Events>\n")
        .arg(QLatin1String(type))
        .arg(objectId)
        .arg(QLatin1String(function));
}

} // namespace kvtest
