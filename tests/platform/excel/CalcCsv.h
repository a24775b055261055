#pragma once
// Has LibreOffice Calc (Debian libreoffice-calc-nogui) open a written .xlsx file and save its active sheet
// as CSV: what a real spreadsheet program shows, formulas calculated by it. Each run has its own profile
// and home folder, so tests running side by side never share (or lock) a user installation.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

namespace kvtest {

inline QString CalcProgram()
{
    const QString p = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    return p.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("soffice")) : p;
}

// Sets the process up to run Calc with a home and a profile of its own inside work, without a display, its output
// merged; the arguments that start Calc so, the conversion's to follow.
inline QStringList CalcOnItsOwn(QProcess &p, const QTemporaryDir &work)
{
    const QString home = work.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    return {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(work.filePath(QStringLiteral("profile"))).toString(),
            QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nolockcheck")};
}

// RFC 4180 lines: quoted fields may hold separators, doubled quotes and line breaks.
inline QList<QStringList> ParseCsv(const QString &text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (quoted) {
            if (ch == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                field += u'"';
                ++i;
            } else if (ch == u'"')
                quoted = false;
            else
                field += ch;
            continue;
        }
        any = true;
        if (ch == u'"')
            quoted = true;
        else if (ch == u',') {
            row << field;
            field.clear();
        } else if (ch == u'\n') {
            row << field;
            rows << row;
            row.clear();
            field.clear();
            any = false;
        } else if (ch != u'\r')
            field += ch;
    }
    if (any) {
        row << field;
        rows << row;
    }
    return rows;
}

struct TCalcCsv {
    QList<QStringList> Rows;
    QString Error;
    // The text of a cell by its 1-based row and column; empty outside the sheet's used range.
    QString At(int row, int column) const
    {
        if (row < 1 || row > Rows.size() || column < 1 || column > Rows.at(row - 1).size())
            return {};
        return Rows.at(row - 1).at(column - 1);
    }
};

// Comma separated, quoted text, UTF-8 (filter options 44,34,76). inputFilter names Calc's import
// filter for files Calc would otherwise hand to a module it lacks (RTF: "Rich Text Format (StarCalc)").
// Several files go through one start of the program: a start costs seconds of processor time, a file
// little more. The files' base names must differ (one CSV each in one folder).
inline QList<TCalcCsv> ConvertAllWithCalc(const QStringList &fileNames, int timeoutMs = 300000,
                                          const QString &inputFilter = QString())
{
    QList<TCalcCsv> all(fileNames.size());
    auto fail = [&all](const QString &error) {
        for (TCalcCsv &r : all)
            r.Error = error;
        return all;
    };
    QTemporaryDir work;
    const QString out = work.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    QProcess p;
    QStringList args = CalcOnItsOwn(p, work);
    if (!inputFilter.isEmpty())
        args << QStringLiteral("--infilter=") + inputFilter;
    args << QStringLiteral("--convert-to") << QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76")
         << QStringLiteral("--outdir") << out << fileNames;
    p.start(CalcProgram(), args);
    // On a busy machine the program now and then writes every file and then never quits: done is when it
    // quits, or when every CSV has stood unchanged for a while after it was written.
    const auto csvOf = [&out](const QString &fileName) {
        return QDir(out).filePath(QFileInfo(fileName).completeBaseName() + QStringLiteral(".csv"));
    };
    const auto writtenSizes = [&] {
        QList<qint64> sizes;
        for (const QString &f : fileNames) {
            const QFileInfo csv(csvOf(f));
            if (!csv.exists())
                return QList<qint64>();
            sizes << csv.size();
        }
        return sizes;
    };
    QElapsedTimer waited, still;
    waited.start();
    QList<qint64> lastSizes;
    bool finished = false, written = false;
    while (!(finished = p.waitForFinished(1000)) && waited.elapsed() < timeoutMs) {
        const QList<qint64> sizes = writtenSizes();
        if (sizes.isEmpty() || sizes != lastSizes) {
            lastSizes = sizes;
            still.start();
        } else if (still.elapsed() >= 15000) {
            written = true;
            break;
        }
    }
    const QString log = QString::fromLocal8Bit(p.readAll());
    if (!finished) {
        p.kill();
        p.waitForFinished();
        if (!written)
            return fail(QStringLiteral("LibreOffice did not finish: ") + log);
    } else if (p.exitCode() != 0)
        return fail(QStringLiteral("LibreOffice failed (exit %1): %2").arg(p.exitCode()).arg(log));
    for (qsizetype i = 0; i < fileNames.size(); ++i) {
        QFile csv(csvOf(fileNames.at(i)));
        if (!csv.open(QIODevice::ReadOnly))
            all[i].Error = QStringLiteral("LibreOffice wrote no CSV of %1: %2").arg(fileNames.at(i), log);
        else
            all[i].Rows = ParseCsv(QString::fromUtf8(csv.readAll()));
    }
    return all;
}

// Has Calc open each file and save it as an Excel workbook (.xlsx) in outDir, the cells where Calc placed them and
// of the type it gave them; empty when done, else what went wrong.
inline QString ConvertAllToXlsxWithCalc(const QStringList &fileNames, const QString &outDir, int timeoutMs = 300000)
{
    QTemporaryDir work;
    QProcess p;
    p.start(CalcProgram(), CalcOnItsOwn(p, work)
                               << QStringLiteral("--convert-to") << QStringLiteral("xlsx:Calc MS Excel 2007 XML")
                               << QStringLiteral("--outdir") << outDir << fileNames);
    const auto written = [&] {
        for (const QString &f : fileNames)
            if (!QFileInfo::exists(QDir(outDir).filePath(QFileInfo(f).completeBaseName() + QStringLiteral(".xlsx"))))
                return false;
        return true;
    };
    // as with the CSV: done when it quits, or when every file has stood written for a while
    QElapsedTimer waited, still;
    waited.start();
    bool finished = false;
    while (!(finished = p.waitForFinished(1000)) && waited.elapsed() < timeoutMs) {
        if (!written())
            still.start();
        else if (still.isValid() && still.elapsed() >= 15000)
            break;
    }
    const QString log = QString::fromLocal8Bit(p.readAll());
    if (!finished) {
        p.kill();
        p.waitForFinished();
    }
    return written() ? QString() : QStringLiteral("LibreOffice wrote no workbook: ") + log;
}

inline TCalcCsv ConvertWithCalc(const QString &fileName, int timeoutMs = 300000, const QString &inputFilter = QString())
{
    return ConvertAllWithCalc({fileName}, timeoutMs, inputFilter).constFirst();
}

} // namespace kvtest
