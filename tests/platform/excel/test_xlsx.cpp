// The .xlsx writer, read back from the file: values, formulas, merges, formats, columns, sheet states,
// the target name only for a whole file, and the sheet's limits.
#include "XlsxRead.h"
#include "platform/excel/ExcelTypes.h"
#include "platform/excel/XlsxWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv;
using kvtest::ReadXlsx;
using kvtest::TXlsxRead;

namespace {

// Lists the plain names of the files directly in the folder, sorted by name. Hidden files are
// included, so a leftover temporary file shows up even if its name starts with a dot. Subfolders
// are left out.
QStringList FilesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden);
}

// Rows and columns are counted from 0 here, while the address counts rows from 1 and names columns
// with letters that have no zero digit.
TEST(XlsxAddress, BijectiveBase26)
{
    // ZZ is 26 * 26 + 26 = 702 counted from 1, so index 701; the next index, 702, needs a third
    // letter. XFD is 24 * 676 + 6 * 26 + 4 = 16384, so index 16383, the last column. A negative
    // column falls back to A, as the last case shows.
    const struct { int row, column; const char *address; } cases[] = {
        {0, 0, "A1"}, {9, 25, "Z10"}, {0, 26, "AA1"}, {4, 701, "ZZ5"}, {0, 702, "AAA1"},
        {1048575, 16383, "XFD1048576"}, {0, 51, "AZ1"}, {0, 52, "BA1"}, {2, -1, "A3"}};
    for (const auto &c : cases)
        EXPECT_EQ(xl::CellAddress(c.row, c.column), QString::fromLatin1(c.address)) << c.column;
    EXPECT_EQ(xl::MaxColumns, 16384u);
    EXPECT_EQ(xl::MaxRows, 1048576u);
    // every column name up to the last is new: the numbering has no gaps and no repeats
    QSet<QString> seen;
    // A set drops duplicates, so its size equals MaxColumns only if no two indexes share a name.
    for (int c = 0; c < int(xl::MaxColumns); ++c)
        seen.insert(xl::ColumnName(c));
    EXPECT_EQ(seen.size(), int(xl::MaxColumns));
}

TEST(XlsxFormat, LaterFormatsWinOnlyWhereTheySetSomething)
{
    TXlsxFormat header;
    header.Bold = true;
    header.FontSize = 10;
    header.InteriorColor = TColor(0xF2F2F2);
    header.Borders[xcbTop].LineStyle = xl::xlContinuous;
    TXlsxFormat group;
    group.FontSize = 12;
    group.Borders[xcbTop].Color = TColor(0x0000FF);
    // The copy keeps the header format intact for the key comparison below. Overlay then replaces
    // only what the group sets: the size goes from 10 to 12, while bold and the fill stay. Borders
    // merge attribute by attribute, so the top line keeps the header's line style and takes the
    // group's colour.
    TXlsxFormat cell = header;
    cell.Overlay(group);
    EXPECT_EQ(cell.Bold, true);
    EXPECT_EQ(cell.FontSize, 12.0);
    EXPECT_EQ(cell.InteriorColor, TColor(0xF2F2F2));
    EXPECT_EQ(cell.Borders[xcbTop].LineStyle, xl::xlContinuous);
    EXPECT_EQ(cell.Borders[xcbTop].Color, TColor(0x0000FF));
    // The key follows the content: the overlay changed it, and a plain copy has the same one.
    EXPECT_NE(cell.Key(), header.Key());
    EXPECT_EQ(cell.Key(), TXlsxFormat(cell).Key());

    // edges where a cell touches the range, inside lines elsewhere
    TXlsxRangeFormat range;
    range.Border(xl::xlEdgeTop).LineStyle = xl::xlDouble;
    range.Border(xl::xlEdgeBottom).LineStyle = xl::xlDash;
    range.Border(xl::xlInsideHorizontal).LineStyle = xl::xlDot;
    range.Border(xl::xlEdgeLeft).LineStyle = xl::xlContinuous;
    range.Border(xl::xlDiagonalUp).LineStyle = xl::xlContinuous;
    // The first two flags say whether the cell touches the top and the bottom of the range; the
    // other two are set throughout, as in a range one column wide. A side that touches the range
    // takes the edge line, any other side the inside line: the first row gets a double line above
    // and a dotted one below. Diagonals apply to every cell, wherever it lies.
    const TXlsxFormat first = range.ForCell(true, false, true, true);
    const TXlsxFormat middle = range.ForCell(false, false, true, true);
    const TXlsxFormat last = range.ForCell(false, true, true, true);
    EXPECT_EQ(first.Borders[xcbTop].LineStyle, xl::xlDouble);
    EXPECT_EQ(first.Borders[xcbBottom].LineStyle, xl::xlDot);
    EXPECT_EQ(middle.Borders[xcbTop].LineStyle, xl::xlDot);
    EXPECT_EQ(last.Borders[xcbBottom].LineStyle, xl::xlDash);
    EXPECT_EQ(last.Borders[xcbLeft].LineStyle, xl::xlContinuous);
    EXPECT_EQ(middle.Borders[xcbDiagonalUp].LineStyle, xl::xlContinuous);
    EXPECT_EQ(XlsxRgb(TColor(0x0000FF)), 0xFF0000u); // BGR in, RGB out
    EXPECT_EQ(XlsxRgb(clYellow), 0xFFFF00u);
}

TEST(XlsxWriter, ValuesFormulasAndMergesReadBack)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("книга.xlsx"));
    {
        // The book lives in its own block, so it is closed and destroyed before the file is read
        // back.
        TXlsxWorkbook book(name);
        TXlsxSheet *sheet = book.AddSheet(QStringLiteral("Данные"));
        TXlsxFormat bold;
        bold.Bold = true;
        bold.HorizontalAlignment = xl::xlHAlignCenter;
        const TXlsxStyle *b = book.Style(bold);
        EXPECT_EQ(book.Style(bold), b); // made once
        // The arguments are first row, first column, last row, last column: (0, 0, 0, 1) is A1:B1
        // and (0, 2, 1, 2) is C1:C2.
        sheet->Merge(0, 0, 0, 1, QStringLiteral("Группа"), b);
        sheet->Merge(0, 2, 1, 2, QStringLiteral("Сумма"), b);
        sheet->WriteString(1, 0, QStringLiteral("Имя"), b);
        sheet->WriteString(1, 1, QStringLiteral("Ссылка"), b);
        sheet->WriteValue(2, 0, QStringLiteral("Иванов \"И\""), nullptr);
        // Inside a formula a quote within a string is doubled, while the result passed last is
        // plain text with single quotes. The formula reads back without its leading equals sign.
        sheet->WriteFormula(2, 1, QStringLiteral("=HYPERLINK(\"http://a.b/?q=\"\"x\"\"\")"), nullptr,
                            QStringLiteral("http://a.b/?q=\"x\""));
        sheet->WriteValue(2, 2, 12, nullptr);
        sheet->WriteValue(3, 2, 0.5, nullptr);
        sheet->WriteValue(3, 0, QVariant(), nullptr);
        // The result is handed in by the caller, here 12 + 0.5. openpyxl does not calculate
        // formulas, so the 12.5 read back can only be this stored value.
        sheet->WriteFormula(4, 2, QStringLiteral("=SUM(C3:C4)"), b, 12.5);
        book.Close();
    }
    const TXlsxRead r = ReadXlsx(name);
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    const QJsonObject s = r.Sheet(0);
    EXPECT_EQ(s.value("name").toString(), QStringLiteral("Данные"));
    EXPECT_EQ(TXlsxRead::Value(s, "A1").toString(), QStringLiteral("Группа"));
    EXPECT_EQ(TXlsxRead::Merges(s), QStringList({"A1:B1", "C1:C2"}));
    EXPECT_EQ(TXlsxRead::Value(s, "A3").toString(), QStringLiteral("Иванов \"И\""));
    EXPECT_EQ(TXlsxRead::Formula(s, "B3"), QStringLiteral("HYPERLINK(\"http://a.b/?q=\"\"x\"\"\")"));
    EXPECT_EQ(TXlsxRead::Value(s, "B3").toString(), QStringLiteral("http://a.b/?q=\"x\""));
    EXPECT_EQ(TXlsxRead::Value(s, "C3").toDouble(), 12.0);
    EXPECT_EQ(TXlsxRead::Value(s, "C4").toDouble(), 0.5);
    // Checked through Cell, because Value turns a missing value into null and could not tell the
    // two apart.
    EXPECT_FALSE(TXlsxRead::Cell(s, "A4").contains("v")) << "a null writes no cell";
    EXPECT_EQ(TXlsxRead::Formula(s, "C5"), QStringLiteral("SUM(C3:C4)"));
    EXPECT_EQ(TXlsxRead::Value(s, "C5").toDouble(), 12.5);
    EXPECT_TRUE(TXlsxRead::Style(s, "C5").value("font").toObject().value("bold").toBool());
    EXPECT_EQ(TXlsxRead::Style(s, "C1").value("horizontal").toString(), QStringLiteral("center"));
}

TEST(XlsxWriter, FormatsAsTheFileHoldsThem)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("f.xlsx"));
    {
        TXlsxWorkbook book(name);
        TXlsxSheet *sheet = book.AddSheet(QStringLiteral("F"));
        TXlsxFormat f;
        f.Italic = true;
        f.Underline = true;
        f.Strikethrough = true;
        f.FontColor = TColor(0xFF0000); // blue in BGR
        f.FontName = QStringLiteral("Calibri");
        f.FontSize = 11;
        // Black is the number 0, so a colour that is set must be told apart from one that is not;
        // the file must hold a solid black fill.
        f.InteriorColor = TColor(0x000000);
        f.HorizontalAlignment = xl::xlHAlignRight;
        f.VerticalAlignment = xl::xlVAlignTop;
        f.WrapText = true;
        f.NumberFormat = QStringLiteral("@");
        // A line style without a weight comes out thin; the bottom line below differs only by its
        // medium weight.
        f.Borders[xcbTop].LineStyle = xl::xlContinuous;
        f.Borders[xcbBottom].LineStyle = xl::xlContinuous;
        f.Borders[xcbBottom].Weight = xl::xlMedium;
        f.Borders[xcbLeft].LineStyle = xl::xlDash;
        f.Borders[xcbLeft].Color = TColor(0x00FF00);
        f.Borders[xcbRight].LineStyle = xl::xlLineStyleNone;
        f.Borders[xcbRight].Color = TColor(0x00FF00);
        f.Borders[xcbDiagonalDown].LineStyle = xl::xlContinuous;
        sheet->WriteString(0, 0, QStringLiteral("x"), book.Style(f));
        TXlsxFormat text;
        text.NumberFormat = QStringLiteral("@");
        // The style goes to the column itself. The text written into it next has no style of its
        // own, so the number format is looked for in the column entry.
        sheet->SetColumnStyle(1, 1, book.Style(text));
        sheet->WriteString(0, 1, QStringLiteral("a rather long text in the second column"), nullptr);
        sheet->WriteString(0, 2, QStringLiteral("ab"), nullptr);
        sheet->FitColumns(1, 2);
        // The texts are 39 and 2 characters long. Comparing a ratio instead of exact widths keeps
        // the check independent of the font in use.
        EXPECT_GT(sheet->MeasuredWidth(1), sheet->MeasuredWidth(2) * 5);
        book.Close();
    }
    const TXlsxRead r = ReadXlsx(name);
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    const QJsonObject s = r.Sheet(0);
    const QJsonObject st = TXlsxRead::Style(s, "A1");
    const QJsonObject font = st.value("font").toObject();
    EXPECT_FALSE(font.value("bold").toBool());
    EXPECT_TRUE(font.value("italic").toBool());
    EXPECT_EQ(font.value("underline").toString(), QStringLiteral("single"));
    EXPECT_TRUE(font.value("strike").toBool());
    // The file stores alpha, red, green, blue, so the blue 0xFF0000 of a TColor becomes FF
    // followed by 0000FF.
    EXPECT_EQ(font.value("color").toString(), QStringLiteral("FF0000FF"));
    EXPECT_EQ(font.value("name").toString(), QStringLiteral("Calibri"));
    EXPECT_EQ(font.value("size").toDouble(), 11.0);
    EXPECT_EQ(st.value("fill").toObject().value("color").toString(), QStringLiteral("FF000000"));
    EXPECT_EQ(st.value("horizontal").toString(), QStringLiteral("right"));
    EXPECT_EQ(st.value("vertical").toString(), QStringLiteral("top"));
    EXPECT_TRUE(st.value("wrap").toBool());
    EXPECT_EQ(st.value("numFmt").toString(), QStringLiteral("@"));
    const QJsonObject border = st.value("border").toObject();
    EXPECT_EQ(border.value("top").toObject().value("style").toString(), QStringLiteral("thin"));
    EXPECT_EQ(border.value("bottom").toObject().value("style").toString(), QStringLiteral("medium"));
    EXPECT_EQ(border.value("left").toObject().value("style").toString(), QStringLiteral("dashed"));
    EXPECT_EQ(border.value("left").toObject().value("color").toString(), QStringLiteral("FF00FF00"));
    EXPECT_FALSE(border.contains("right")) << "no line, whatever its colour";
    EXPECT_TRUE(border.value("diagonalDown").toBool());
    EXPECT_FALSE(border.value("diagonalUp").toBool());

    const QJsonArray cols = s.value("cols").toArray();
    // Only the two fitted columns have entries; column A has neither a width nor a style. The file
    // counts columns from 1, so index 1 is stored as 2.
    ASSERT_EQ(cols.size(), 2);
    EXPECT_EQ(cols[0].toObject().value("min").toInt(), 2);
    EXPECT_EQ(cols[0].toObject().value("style").toObject().value("numFmt").toString(), QStringLiteral("@"));
    EXPECT_GT(cols[0].toObject().value("width").toDouble(), 4 * cols[1].toObject().value("width").toDouble());
}

TEST(XlsxWriter, SheetNamesStatesAndSelection)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("s.xlsx"));
    {
        TXlsxWorkbook book(name);
        book.AddSheet(QStringLiteral("Первый"));
        TXlsxSheet *hidden = book.AddSheet(QStringLiteral("Скрытый"));
        // Apostrophes, ampersands and angle brackets are allowed in a sheet name and must survive
        // the XML unchanged, unlike the characters of the next name.
        TXlsxSheet *very = book.AddSheet(QStringLiteral("Очень 'скрытый' & <другой>"));
        TXlsxSheet *odd = book.AddSheet(QStringLiteral("a/b:c*d?[e]"));
        TXlsxSheet *same = book.AddSheet(QStringLiteral("первый"));
        TXlsxSheet *longName = book.AddSheet(QString(40, u'Щ'));
        hidden->SetVisible(xl::xlSheetHidden);
        very->SetVisible(xl::xlSheetVeryHidden);
        hidden->WriteValue(0, 0, 1, nullptr);
        very->WriteValue(0, 0, 2, nullptr);
        // Each forbidden character becomes one underscore, so "?[" gives two. The adjusted names
        // are known as soon as the sheet is added.
        EXPECT_EQ(odd->Name(), QStringLiteral("a_b_c_d__e_"));
        // Sheet names are compared without regard to case, so this one clashes with the first
        // sheet and gets a number.
        EXPECT_EQ(same->Name(), QStringLiteral("первый (2)"));
        // 40 letters are cut to 31, the longest sheet name Excel accepts.
        EXPECT_EQ(longName->Name().size(), 31);
        book.Sheet(0)->Activate();
        book.Close();
    }
    const TXlsxRead r = ReadXlsx(name);
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    ASSERT_EQ(r.Sheets.size(), 6);
    EXPECT_EQ(r.Sheet(0).value("state").toString(), QStringLiteral("visible"));
    EXPECT_TRUE(r.Sheet(0).value("selected").toBool());
    EXPECT_EQ(r.Sheet(1).value("state").toString(), QStringLiteral("hidden"));
    EXPECT_EQ(r.Sheet(2).value("name").toString(), QStringLiteral("Очень 'скрытый' & <другой>"));
    EXPECT_EQ(r.Sheet(2).value("state").toString(), QStringLiteral("veryHidden"));
    EXPECT_EQ(TXlsxRead::Value(r.Sheet(2), "A1").toDouble(), 2.0); // the rewritten package still reads
    EXPECT_EQ(r.Sheet(4).value("state").toString(), QStringLiteral("visible"));
}

TEST(XlsxWriter, OnlyAWholeFileTakesTheTargetName)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("t.xlsx"));
    {
        TXlsxWorkbook book(name);
        book.AddSheet(QStringLiteral("A"))->WriteValue(0, 0, 1, nullptr);
        EXPECT_FALSE(QFile::exists(name)) << "nothing under the name while it is written";
        book.Discard();
    }
    EXPECT_EQ(FilesIn(dir.path()), QStringList()) << "a discarded book leaves nothing";
    {
        TXlsxWorkbook book(name);
        book.AddSheet(QStringLiteral("A"))->WriteValue(0, 0, 1, nullptr);
    } // never closed: the same
    EXPECT_EQ(FilesIn(dir.path()), QStringList());

    // A file that already has the target name must be replaced by a closed book.
    QFile old(name);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    {
        TXlsxWorkbook book(name);
        book.AddSheet(QStringLiteral("A"))->WriteValue(0, 0, 7, nullptr);
        book.Close();
    }
    EXPECT_EQ(FilesIn(dir.path()), QStringList({"t.xlsx"}));
    // The read error needs no check of its own: a failed read has no sheets, the value would be
    // null and its number 0, not 7.
    EXPECT_EQ(TXlsxRead::Value(ReadXlsx(name).Sheet(0), "A1").toDouble(), 7.0);

    // A folder that does not exist is reported by the constructor, before any sheet is written.
    EXPECT_THROW(TXlsxWorkbook(dir.filePath(QStringLiteral("no/such/folder.xlsx"))), EXlsxError);
}

TEST(XlsxWriter, CellsBeyondTheSheetAreRefused)
{
    QTemporaryDir dir;
    TXlsxWorkbook book(dir.filePath(QStringLiteral("l.xlsx")));
    TXlsxSheet *sheet = book.AddSheet(QStringLiteral("L"));
    // The last valid indexes are one below the limits, 16383 and 1048575; the limits themselves
    // are the first to be refused.
    sheet->WriteValue(0, int(xl::MaxColumns) - 1, 1, nullptr);
    sheet->WriteValue(int(xl::MaxRows) - 1, 0, 1, nullptr);
    EXPECT_THROW(sheet->WriteValue(int(xl::MaxRows), 0, 1, nullptr), EXlsxError);
    EXPECT_THROW(sheet->WriteValue(0, int(xl::MaxColumns), 1, nullptr), EXlsxError);
    // A refused cell does not spoil the book: it still closes, and the cells written before are in
    // the file.
    book.Close();
    const TXlsxRead r = ReadXlsx(dir.filePath(QStringLiteral("l.xlsx")));
    EXPECT_EQ(TXlsxRead::Value(r.Sheet(0), "XFD1").toDouble(), 1.0);
    EXPECT_EQ(TXlsxRead::Value(r.Sheet(0), "A1048576").toDouble(), 1.0);
}

} // namespace
