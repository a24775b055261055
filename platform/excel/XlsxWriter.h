#pragma once
// The spreadsheet file writer: an .xlsx workbook written through libxlsxwriter. Cells take a style
// made once from a TXlsxFormat (styles are cached by their properties); rows are written in order
// (the workbook keeps constant memory: a row once left is on disk). The file is written beside its
// target under a temporary name and takes the target name only when it is whole; a workbook that
// is discarded (or never closed) leaves nothing under the target name.
#include "platform/core/Exceptions.h"
#include "platform/excel/XlsxFormat.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace kv {

class EXlsxError : public Exception {
public:
    using Exception::Exception;
};

// A style of the workbook (one per distinct format); owned by its workbook.
class TXlsxStyle {
public:
    const TXlsxFormat &Format() const { return m_format; }
    lxw_format *Lxw() const { return m_lxw; }

private:
    friend class TXlsxWorkbook;
    friend class TXlsxSheet;
    TXlsxFormat m_format;
    lxw_format *m_lxw = nullptr;
    // Pixels of a line in this style's font: the advances of its characters, each measured once
    // (kerning left out: widths only need to be close).
    double TextWidth(QStringView line);
    std::unique_ptr<QFontMetricsF> m_metrics;
    std::vector<float> m_advance; // characters below 0x500 (Latin, Cyrillic); < 0 not measured yet
    QHash<char16_t, float> m_otherAdvance;
    bool m_measured = false;
};

class TXlsxWorkbook;

class TXlsxSheet {
public:
    QString Name() const { return m_name; }
    int Index() const { return m_index; }

    // Rows go in increasing order; within a row any column order. A null style: the default cell.
    void WriteBlank(int row, int column, const TXlsxStyle *style);
    void WriteNumber(int row, int column, double value, const TXlsxStyle *style);
    void WriteString(int row, int column, const QString &text, const TXlsxStyle *style);
    // A formula in the file's (English) function names, with the result shown until it is calculated.
    void WriteFormula(int row, int column, const QString &formula, const TXlsxStyle *style, double result = 0);
    void WriteFormula(int row, int column, const QString &formula, const TXlsxStyle *style, const QString &result);
    // Null: blank (styled); integers and floats: numbers; everything else its text.
    void WriteValue(int row, int column, const QVariant &value, const TXlsxStyle *style);
    // One cell over the range showing value; every cell of it takes the style.
    void Merge(int firstRow, int firstColumn, int lastRow, int lastColumn, const QVariant &value,
               const TXlsxStyle *style);

    // The format of whole columns (cells never written show it too).
    void SetColumnStyle(int firstColumn, int lastColumn, const TXlsxStyle *style);
    void SetColumnWidth(int firstColumn, int lastColumn, double width);
    // Widths that fit what was written into the columns (merged cells do not count); columns without
    // text keep theirs.
    void FitColumns(int firstColumn, int lastColumn);
    double MeasuredWidth(int column) const; // in characters; 0 when nothing was measured
    bool MeasureWidths = true;

    // xlSheetVisible, xlSheetHidden or xlSheetVeryHidden.
    void SetVisible(int visibility);
    int Visible() const { return m_visible; }
    // Shown and selected when the file opens.
    void Activate();

private:
    friend class TXlsxWorkbook;
    TXlsxSheet(TXlsxWorkbook *book, lxw_worksheet *sheet, const QString &name, int index);
    void Check(int error, int row, int column) const;
    void Measure(int column, const QString &text, const TXlsxStyle *style);
    void MeasureNumber(int column, double value, const TXlsxStyle *style);
    struct Column {
        const TXlsxStyle *Style = nullptr;
        double Width = -1;       // characters; -1 default
        double MeasuredPx = 0;
    };
    Column &ColumnAt(int column);

    TXlsxWorkbook *m_book;
    lxw_worksheet *m_sheet;
    QString m_name;
    int m_index;
    int m_visible = -1;
    std::vector<Column> m_columns;
};

class TXlsxWorkbook {
public:
    // A new workbook for fileName (its folder must exist). EXlsxError when no file can be made there.
    explicit TXlsxWorkbook(const QString &fileName, bool constantMemory = true);
    ~TXlsxWorkbook();
    TXlsxWorkbook(const TXlsxWorkbook &) = delete;
    TXlsxWorkbook &operator=(const TXlsxWorkbook &) = delete;

    QString FileName() const { return m_fileName; }
    // The file format's version: .xlsx is that of version 12 of the spreadsheet program.
    static QString Version() { return QStringLiteral("12.0"); }

    // A new sheet at the end. Characters a sheet name cannot hold become "_", the name is cut to 31
    // characters, and a name already taken (without regard to case) gets " (2)", " (3)", ...
    TXlsxSheet *AddSheet(const QString &name);
    int SheetCount() const { return int(m_sheets.size()); }
    TXlsxSheet *Sheet(int index) const { return m_sheets.at(size_t(index)).get(); }
    // The name AddSheet gives for name.
    QString SheetName(const QString &name) const;

    // The style of a format, made once per distinct format.
    const TXlsxStyle *Style(const TXlsxFormat &format);

    // Writes the file and gives it its name. EXlsxError when writing fails (nothing is left then).
    void Close();
    // Drops everything written; nothing is left under the name.
    void Discard();
    bool IsOpen() const { return m_book != nullptr; }

private:
    friend class TXlsxSheet;
    lxw_workbook *m_book = nullptr;
    QString m_fileName, m_partName;
    QByteArray m_tmpDir;
    std::vector<std::unique_ptr<TXlsxSheet>> m_sheets;
    QHash<QString, TXlsxStyle *> m_styleByKey;
    std::vector<std::unique_ptr<TXlsxStyle>> m_styles;
    TXlsxStyle m_default;
};

} // namespace kv
