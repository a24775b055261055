#pragma once
// One object row of a task text, as the task document writes it, for tests that make their tasks in code.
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

} // namespace kvtest
