#pragma once
// Reads a written .xlsx file back through openpyxl (xlsx_dump.py beside this header): what a spreadsheet
// library finds in the file, independent of the writer. Debian's interpreter, where python3-openpyxl lives.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

namespace kvtest {

struct TXlsxRead {
    QJsonArray Sheets;
    QString Error;

    QJsonObject Sheet(int index) const { return Sheets.at(index).toObject(); }
    QJsonObject Sheet(const QString &name) const
    {
        for (const QJsonValue &s : Sheets)
            if (s.toObject().value(QStringLiteral("name")).toString() == name)
                return s.toObject();
        return {};
    }
    static QJsonObject Cell(const QJsonObject &sheet, const QString &address)
    {
        return sheet.value(QStringLiteral("cells")).toObject().value(address).toObject();
    }
    // Null for a cell without a value (or no cell at all).
    static QJsonValue Value(const QJsonObject &sheet, const QString &address)
    {
        const QJsonValue v = Cell(sheet, address).value(QStringLiteral("v"));
        return v.isUndefined() ? QJsonValue() : v;
    }
    static QString Formula(const QJsonObject &sheet, const QString &address)
    {
        return Cell(sheet, address).value(QStringLiteral("f")).toString();
    }
    static QJsonObject Style(const QJsonObject &sheet, const QString &address)
    {
        return Cell(sheet, address).value(QStringLiteral("style")).toObject();
    }
    static QStringList Merges(const QJsonObject &sheet)
    {
        QStringList out;
        for (const QJsonValue &m : sheet.value(QStringLiteral("merges")).toArray())
            out << m.toString();
        out.sort();
        return out;
    }
};

inline TXlsxRead ReadXlsx(const QString &fileName)
{
    TXlsxRead r;
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(KV_SOURCE_DIR "/tests/platform/excel/xlsx_dump.py"), fileName});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        r.Error = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput());
    r.Sheets = doc.object().value(QStringLiteral("sheets")).toArray();
    return r;
}

} // namespace kvtest
