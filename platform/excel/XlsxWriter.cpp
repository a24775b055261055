/*
 * Writes .xlsx workbooks through libxlsxwriter, which is loaded at run time. The workbook creates
 * sheets and shared styles, and sheets pass cells straight to the library while noting text
 * widths, column settings and visibility on their own side. Close hands those notes over, lets the
 * library write a temporary part file beside the target, patches it if sheets are to be very
 * hidden, and renames it into place. A workbook that is never closed is discarded and its target
 * stays untouched. Library errors surface as EXlsxError.
 */
#include "platform/excel/XlsxWriter.h"

#include "platform/excel/ExcelTypes.h"
#include "platform/excel/XlsxPatch.h"
#include "platform/core/LazyLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTemporaryFile>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <xlsxwriter.h>

// clang-format off
#define KV_XLSX_CALLS(X) \
    X(format_set_align) \
    X(format_set_bg_color) \
    X(format_set_bold) \
    X(format_set_bottom) \
    X(format_set_bottom_color) \
    X(format_set_diag_border) \
    X(format_set_diag_color) \
    X(format_set_diag_type) \
    X(format_set_font_color) \
    X(format_set_font_name) \
    X(format_set_font_size) \
    X(format_set_font_strikeout) \
    X(format_set_italic) \
    X(format_set_left) \
    X(format_set_left_color) \
    X(format_set_num_format) \
    X(format_set_pattern) \
    X(format_set_right) \
    X(format_set_right_color) \
    X(format_set_text_wrap) \
    X(format_set_top) \
    X(format_set_top_color) \
    X(format_set_underline) \
    X(lxw_strerror) \
    X(lxw_workbook_free) \
    X(workbook_add_format) \
    X(workbook_add_worksheet) \
    X(workbook_close) \
    X(workbook_new_opt) \
    X(worksheet_activate) \
    X(worksheet_hide) \
    X(worksheet_merge_range) \
    X(worksheet_set_column) \
    X(worksheet_write_blank) \
    X(worksheet_write_formula_num) \
    X(worksheet_write_formula_str) \
    X(worksheet_write_number) \
    X(worksheet_write_string)
// clang-format on

namespace kv {

namespace {
// libxlsxwriter is opened by the first workbook written (see LazyLibrary.h)
KV_LAZY_CALLS_TYPE(TXlsxCalls, KV_XLSX_CALLS)
KV_LAZY_CALLS_GETTER(TXlsxCalls, Xlsx, KV_XLSX_CALLS, KV_LIBXLSXWRITER_SONAME)
} // namespace

namespace {

constexpr int MaxTextLength = 32767; // what a cell holds
constexpr double DefaultFontSize = 11;
const char *const DefaultFontName = "Calibri";
constexpr double DigitWidthPx = 7; // the default font's digit at 96 dpi, the unit of column widths

// The style decides whether there is a line at all, and the weight only varies it: a border with a
// weight or colour but no style draws nothing. xlDash with xlMedium gives medium dashed, with
// xlThin plain dashed.
uint8_t LxwBorder(const TXlsxBorder &b)
{
    const int style = b.LineStyle.value_or(xl::xlLineStyleNone);
    const int weight = b.Weight.value_or(xl::xlThin);
    const bool heavy = weight == xl::xlMedium || weight == xl::xlThick;
    switch (style) {
    case xl::xlContinuous:
        if (weight == xl::xlThick)
            return LXW_BORDER_THICK;
        if (weight == xl::xlMedium)
            return LXW_BORDER_MEDIUM;
        // a hairline stays what it is only when asked for with a weight of its own
        return b.Weight && weight == xl::xlHairline ? LXW_BORDER_HAIR : LXW_BORDER_THIN;
    case xl::xlDash: return heavy ? LXW_BORDER_MEDIUM_DASHED : LXW_BORDER_DASHED;
    case xl::xlDashDot: return heavy ? LXW_BORDER_MEDIUM_DASH_DOT : LXW_BORDER_DASH_DOT;
    case xl::xlDashDotDot: return heavy ? LXW_BORDER_MEDIUM_DASH_DOT_DOT : LXW_BORDER_DASH_DOT_DOT;
    case xl::xlDot: return LXW_BORDER_DOTTED;
    case xl::xlDouble: return LXW_BORDER_DOUBLE;
    case xl::xlSlantDashDot: return LXW_BORDER_SLANT_DASH_DOT;
    default: return LXW_BORDER_NONE;
    }
}

// General and unknown values give LXW_ALIGN_NONE, for which ApplyFormat makes no call and leaves
// the library's default.
uint8_t LxwHAlign(int a)
{
    switch (a) {
    case xl::xlHAlignCenter: return LXW_ALIGN_CENTER;
    case xl::xlHAlignCenterAcrossSelection: return LXW_ALIGN_CENTER_ACROSS;
    case xl::xlHAlignDistributed: return LXW_ALIGN_DISTRIBUTED;
    case xl::xlHAlignFill: return LXW_ALIGN_FILL;
    case xl::xlHAlignJustify: return LXW_ALIGN_JUSTIFY;
    case xl::xlHAlignLeft: return LXW_ALIGN_LEFT;
    case xl::xlHAlignRight: return LXW_ALIGN_RIGHT;
    default: return LXW_ALIGN_NONE;
    }
}

uint8_t LxwVAlign(int a)
{
    switch (a) {
    case xl::xlVAlignCenter: return LXW_ALIGN_VERTICAL_CENTER;
    case xl::xlVAlignDistributed: return LXW_ALIGN_VERTICAL_DISTRIBUTED;
    case xl::xlVAlignJustify: return LXW_ALIGN_VERTICAL_JUSTIFY;
    case xl::xlVAlignTop: return LXW_ALIGN_VERTICAL_TOP;
    case xl::xlVAlignBottom: return LXW_ALIGN_VERTICAL_BOTTOM;
    default: return LXW_ALIGN_NONE;
    }
}

// The library takes 0 for "no colour"; black has a value of its own.
lxw_color_t LxwColor(TColor color)
{
    const quint32 rgb = XlsxRgb(color);
    return rgb == 0 ? lxw_color_t(LXW_COLOR_BLACK) : lxw_color_t(rgb);
}

// Expects a newly added library format and only switches things on. A property set to false
// therefore looks the same in the file as an unset one, though the two have different keys.
void ApplyFormat(lxw_format *f, const TXlsxFormat &x)
{
    if (x.Bold.value_or(false))
        Xlsx().format_set_bold(f);
    if (x.Italic.value_or(false))
        Xlsx().format_set_italic(f);
    if (x.Underline.value_or(false))
        Xlsx().format_set_underline(f, LXW_UNDERLINE_SINGLE);
    if (x.Strikethrough.value_or(false))
        Xlsx().format_set_font_strikeout(f);
    if (x.FontColor)
        Xlsx().format_set_font_color(f, LxwColor(*x.FontColor));
    if (x.FontName && !x.FontName->isEmpty())
        Xlsx().format_set_font_name(f, x.FontName->toUtf8().constData());
    if (x.FontSize && *x.FontSize > 0)
        Xlsx().format_set_font_size(f, *x.FontSize);
    // clNone means no fill, so neither pattern nor colour is set.
    if (x.InteriorColor && *x.InteriorColor != clNone) {
        Xlsx().format_set_pattern(f, LXW_PATTERN_SOLID);
        Xlsx().format_set_bg_color(f, LxwColor(*x.InteriorColor));
    }
    if (x.HorizontalAlignment) {
        const uint8_t a = LxwHAlign(*x.HorizontalAlignment);
        if (a != LXW_ALIGN_NONE)
            Xlsx().format_set_align(f, a);
    }
    if (x.VerticalAlignment) {
        const uint8_t a = LxwVAlign(*x.VerticalAlignment);
        if (a != LXW_ALIGN_NONE)
            Xlsx().format_set_align(f, a);
    }
    if (x.WrapText.value_or(false))
        Xlsx().format_set_text_wrap(f);
    if (x.NumberFormat && !x.NumberFormat->isEmpty())
        Xlsx().format_set_num_format(f, x.NumberFormat->toUtf8().constData());

    const TXlsxBorder *b = x.Borders;
    auto colour = [](const TXlsxBorder &border) { return border.Color && *border.Color != clNone; };
    // LXW_BORDER_NONE is 0, so a side without a line is skipped together with its colour.
    if (uint8_t s = LxwBorder(b[xcbLeft])) {
        Xlsx().format_set_left(f, s);
        if (colour(b[xcbLeft]))
            Xlsx().format_set_left_color(f, LxwColor(*b[xcbLeft].Color));
    }
    if (uint8_t s = LxwBorder(b[xcbTop])) {
        Xlsx().format_set_top(f, s);
        if (colour(b[xcbTop]))
            Xlsx().format_set_top_color(f, LxwColor(*b[xcbTop].Color));
    }
    if (uint8_t s = LxwBorder(b[xcbBottom])) {
        Xlsx().format_set_bottom(f, s);
        if (colour(b[xcbBottom]))
            Xlsx().format_set_bottom_color(f, LxwColor(*b[xcbBottom].Color));
    }
    if (uint8_t s = LxwBorder(b[xcbRight])) {
        Xlsx().format_set_right(f, s);
        if (colour(b[xcbRight]))
            Xlsx().format_set_right_color(f, LxwColor(*b[xcbRight].Color));
    }
    const uint8_t down = LxwBorder(b[xcbDiagonalDown]), up = LxwBorder(b[xcbDiagonalUp]);
    if (down || up) {
        // one line style and colour for both diagonals in the file; the down line's when both are set
        const TXlsxBorder &d = down ? b[xcbDiagonalDown] : b[xcbDiagonalUp];
        Xlsx().format_set_diag_type(f, down && up ? LXW_DIAGONAL_BORDER_UP_DOWN
                                           : (down ? LXW_DIAGONAL_BORDER_DOWN : LXW_DIAGONAL_BORDER_UP));
        Xlsx().format_set_diag_border(f, down ? down : up);
        if (colour(d))
            Xlsx().format_set_diag_color(f, LxwColor(*d.Color));
    }
}

// The font used for measuring, which should match what ApplyFormat writes. The default 11 points
// become 11 * 96 / 72 = 14.67, rounded to 15 pixels.
QFont StyleFont(const TXlsxFormat &x)
{
    QFont font(x.FontName && !x.FontName->isEmpty() ? *x.FontName : QString::fromLatin1(DefaultFontName));
    // pixels at 96 dpi, so that widths do not depend on the screen
    font.setPixelSize(qMax(1, int(std::lround(x.FontSize.value_or(DefaultFontSize) * 96.0 / 72.0))));
    font.setBold(x.Bold.value_or(false));
    font.setItalic(x.Italic.value_or(false));
    return font;
}

// Qt font metrics need a QGuiApplication. A process without one still writes workbooks, with
// widths estimated in TextWidth.
bool CanMeasure()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

QString ErrorText(lxw_error e)
{
    return QString::fromUtf8(Xlsx().lxw_strerror(e));
}

} // namespace

// ---- sheet ---------------------------------------------------------------------------------------

TXlsxSheet::TXlsxSheet(TXlsxWorkbook *book, lxw_worksheet *sheet, const QString &name, int index)
    : m_book(book), m_sheet(sheet), m_name(name), m_index(index)
{
}

// Turns a library error code into an exception naming the sheet and the cell; row 0, column 0 is
// reported as A1.
void TXlsxSheet::Check(int error, int row, int column) const
{
    if (error != LXW_NO_ERROR)
        throw EXlsxError(QStringLiteral("Лист <%1>, ячейка %2: %3")
                             .arg(m_name, xl::CellAddress(row, column), ErrorText(lxw_error(error))));
}

// Columns get an entry when first touched, and the entries before them are filled in with
// defaults. Measure and MeasureNumber turn negative columns away before calling this.
TXlsxSheet::Column &TXlsxSheet::ColumnAt(int column)
{
    if (size_t(column) >= m_columns.size())
        m_columns.resize(size_t(column) + 1);
    return m_columns[size_t(column)];
}

// A null format tells the library to use the workbook's default one.
static lxw_format *Lxw(const TXlsxStyle *style)
{
    return style ? style->Lxw() : nullptr;
}

// Width of one line in pixels, as the sum of its characters' advances. Each advance is measured
// once per style and then remembered, which keeps large sheets quick; kerning between neighbours
// is left out.
double TXlsxStyle::TextWidth(QStringView line)
{
    // The font is set up at the first measurement, so a style that is never measured costs
    // nothing.
    if (!m_measured) {
        m_measured = true;
        if (CanMeasure())
            m_metrics = std::make_unique<QFontMetricsF>(StyleFont(m_format));
        // The table covers codes below 0x500, which takes in Latin, Greek and basic Cyrillic. -1
        // marks a character not measured yet, since 0 is a valid advance.
        m_advance.assign(0x500, -1.0f);
    }
    // Without metrics each character counts as one digit plus a tenth: 10 characters give 77
    // pixels.
    if (!m_metrics)
        return double(line.size()) * DigitWidthPx * 1.1;
    double px = 0;
    for (const QChar ch : line) {
        const char16_t u = ch.unicode();
        float *slot = u < m_advance.size() ? &m_advance[u] : nullptr;
        if (slot && *slot >= 0) {
            px += *slot;
            continue;
        }
        // Characters beyond the table go through the hash; for those within it the lookup is
        // skipped.
        auto it = slot ? m_otherAdvance.end() : m_otherAdvance.find(u);
        if (!slot && it != m_otherAdvance.end()) {
            px += *it;
            continue;
        }
        const float advance = float(m_metrics->horizontalAdvance(ch));
        if (slot)
            *slot = advance;
        else
            m_otherAdvance.insert(u, advance);
        px += advance;
    }
    return px;
}

// Keeps the widest text seen in the column. Text with line breaks counts by its longest line, not
// by its whole length.
void TXlsxSheet::Measure(int column, const QString &text, const TXlsxStyle *style)
{
    if (!MeasureWidths || text.isEmpty() || column < 0)
        return;
    Column &c = ColumnAt(column);
    // The cast is there because measuring fills the style's cache of advances; its format is not
    // changed. Text without a style is measured with the workbook's default one.
    auto *s = const_cast<TXlsxStyle *>(style ? style : &m_book->m_default);
    double px = 0;
    if (!text.contains(u'\n'))
        px = s->TextWidth(text);
    else
        for (const QStringView line : QStringView(text).split(u'\n'))
            px = qMax(px, s->TextWidth(line));
    c.MeasuredPx = qMax(c.MeasuredPx, px);
}

// Estimates the width from the General form of the value, whatever number format the style has.
// One third becomes 0.33333333333, which is 13 characters.
void TXlsxSheet::MeasureNumber(int column, double value, const TXlsxStyle *style)
{
    if (!MeasureWidths || column < 0)
        return;
    // General shows up to 11 significant digits; digits have one width
    char buffer[32];
    const int n = std::snprintf(buffer, sizeof buffer, "%.11g", value);
    if (n <= 0)
        return;
    Column &c = ColumnAt(column);
    auto *s = const_cast<TXlsxStyle *>(style ? style : &m_book->m_default);
    char16_t wide[32];
    for (int i = 0; i < n; ++i)
        wide[i] = char16_t(buffer[i]);
    c.MeasuredPx = qMax(c.MeasuredPx, s->TextWidth(QStringView(wide, n)));
}

void TXlsxSheet::WriteBlank(int row, int column, const TXlsxStyle *style)
{
    // A blank cell exists only to carry a format, so without a style there is nothing to write.
    if (style)
        Check(Xlsx().worksheet_write_blank(m_sheet, lxw_row_t(row), lxw_col_t(column), Lxw(style)), row, column);
}

void TXlsxSheet::WriteNumber(int row, int column, double value, const TXlsxStyle *style)
{
    // A cell cannot hold NaN or infinity as a number, so they go in as text such as "nan" or
    // "inf".
    if (!std::isfinite(value)) {
        WriteString(row, column, QString::number(value), style);
        return;
    }
    Check(Xlsx().worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column), value, Lxw(style)), row, column);
    MeasureNumber(column, value, style);
}

void TXlsxSheet::WriteString(int row, int column, const QString &text, const TXlsxStyle *style)
{
    if (text.isEmpty()) {
        WriteBlank(row, column, style);
        return;
    }
    // The library refuses longer strings, and Check would then throw, so the text is cut to the
    // limit first.
    const QString cut = text.size() > MaxTextLength ? text.left(MaxTextLength) : text;
    Check(Xlsx().worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(column), cut.toUtf8().constData(), Lxw(style)),
          row, column);
    Measure(column, cut, style);
}

void TXlsxSheet::WriteFormula(int row, int column, const QString &formula, const TXlsxStyle *style, double result)
{
    // The result is stored beside the formula for programs that show a file without recalculating
    // it. A result that isn't finite is stored as 0.
    Check(Xlsx().worksheet_write_formula_num(m_sheet, lxw_row_t(row), lxw_col_t(column), formula.toUtf8().constData(),
                                      Lxw(style), std::isfinite(result) ? result : 0),
          row, column);
    MeasureNumber(column, result, style);
}

void TXlsxSheet::WriteFormula(int row, int column, const QString &formula, const TXlsxStyle *style,
                              const QString &result)
{
    Check(Xlsx().worksheet_write_formula_str(m_sheet, lxw_row_t(row), lxw_col_t(column), formula.toUtf8().constData(),
                                      Lxw(style), result.toUtf8().constData()),
          row, column);
    // The width follows the result, which is what the cell shows, not the formula's text.
    Measure(column, result, style);
}

void TXlsxSheet::WriteValue(int row, int column, const QVariant &value, const TXlsxStyle *style)
{
    // A null value still writes a blank, so the cell keeps its style.
    if (value.isNull()) {
        WriteBlank(row, column, style);
        return;
    }
    // Numeric types become number cells through double, which holds integers exactly up to 2^53.
    // Other types are written as their text, a bool as "true" or "false".
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        WriteNumber(row, column, value.toDouble(), style);
        return;
    default:
        WriteString(row, column, value.toString(), style);
    }
}

void TXlsxSheet::Merge(int firstRow, int firstColumn, int lastRow, int lastColumn, const QVariant &value,
                       const TXlsxStyle *style)
{
    // The library refuses to merge a single cell, so it is written as a plain one, and a number
    // stays a number there. In a real range the value is always text.
    if (firstRow == lastRow && firstColumn == lastColumn) {
        WriteValue(firstRow, firstColumn, value, style);
        return;
    }
    // the value goes in with the range: rows once left cannot be written again
    const QString text = value.isNull() ? QString() : value.toString();
    // Merged text isn't measured: it spreads over several columns and shouldn't widen the first.
    Check(Xlsx().worksheet_merge_range(m_sheet, lxw_row_t(firstRow), lxw_col_t(firstColumn), lxw_row_t(lastRow),
                                lxw_col_t(lastColumn), text.left(MaxTextLength).toUtf8().constData(), Lxw(style)),
          firstRow, firstColumn);
}

// Only notes the style, which reaches the library in Close. The pointer must stay valid until
// then, as it does for styles obtained from the same workbook.
void TXlsxSheet::SetColumnStyle(int firstColumn, int lastColumn, const TXlsxStyle *style)
{
    for (int c = firstColumn; c <= lastColumn; ++c)
        ColumnAt(c).Style = style;
}

void TXlsxSheet::SetColumnWidth(int firstColumn, int lastColumn, double width)
{
    // 255 is the widest column the format allows. A width of 0 counts as set, unlike the negative
    // value of an untouched column.
    for (int c = firstColumn; c <= lastColumn; ++c)
        ColumnAt(c).Width = qBound(0.0, width, 255.0);
}

// Converts pixels to column units, rounded up to hundredths: 75 pixels give 75 / 7 + 1 = 11.714,
// so 11.72. A column with nothing measured gives 0.
double TXlsxSheet::MeasuredWidth(int column) const
{
    if (column < 0 || size_t(column) >= m_columns.size() || m_columns[size_t(column)].MeasuredPx <= 0)
        return 0;
    // the cell's margins take about one digit
    return std::ceil((m_columns[size_t(column)].MeasuredPx / DigitWidthPx + 1.0) * 100) / 100;
}

// Call it after the cells are written, since it uses the widths measured so far. Columns without
// measured text keep their present width.
void TXlsxSheet::FitColumns(int firstColumn, int lastColumn)
{
    for (int c = firstColumn; c <= lastColumn; ++c)
        if (const double w = MeasuredWidth(c); w > 0)
            SetColumnWidth(c, c, w);
}

void TXlsxSheet::SetVisible(int visibility)
{
    // An unknown value counts as visible. The setting takes effect in Close, when the state of all
    // sheets is known.
    m_visible = visibility == xl::xlSheetHidden || visibility == xl::xlSheetVeryHidden ? visibility : xl::xlSheetVisible;
}

void TXlsxSheet::Activate()
{
    Xlsx().worksheet_activate(m_sheet);
}

// ---- workbook ------------------------------------------------------------------------------------

TXlsxWorkbook::TXlsxWorkbook(const QString &fileName, bool constantMemory) : m_fileName(fileName)
{
    const QFileInfo target(fileName);
    if (!target.dir().exists())
        throw EXlsxError(QStringLiteral("Нет папки для файла %1").arg(fileName));
    // The part file lies in the target's own folder because rename works only within one file
    // system.
    QTemporaryFile part(target.dir().filePath(QStringLiteral(".%1.XXXXXX.part").arg(target.fileName())));
    // The file must outlive this local object: the library writes to its name, and Close or
    // Discard then renames or removes it.
    part.setAutoRemove(false);
    if (!part.open())
        throw EXlsxError(QStringLiteral("Не удалось создать файл %1: %2").arg(fileName, part.errorString()));
    m_partName = part.fileName();
    part.close();
    // The library's own temporary files go to the target's folder as well. The bytes are kept in a
    // member, as options.tmpdir only points to them.
    m_tmpDir = QFile::encodeName(target.dir().absolutePath());

    try {
        Xlsx();
    } catch (const Exception &e) {
        throw EXlsxError(e.Message());
    }
    lxw_workbook_options options = {};
    // In constant memory mode the library flushes a row once a later one is started, so cells must
    // then be written row by row from the top.
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    options.tmpdir = m_tmpDir.data();
    m_book = Xlsx().workbook_new_opt(QFile::encodeName(m_partName).constData(), &options);
    if (!m_book) {
        QFile::remove(m_partName);
        throw EXlsxError(QStringLiteral("Не удалось создать файл %1").arg(fileName));
    }
}

TXlsxWorkbook::~TXlsxWorkbook()
{
    // Reached without Close, for instance when an exception unwinds the caller: the half-made file
    // goes and an existing target stays as it was.
    if (m_book)
        Discard();
}

// Makes a name the spreadsheet accepts: forbidden characters become underscores, the length is
// held to 31 and repeats get a number. "Q1/Q2" becomes "Q1_Q2", and a second sheet of that name
// "Q1_Q2 (2)".
QString TXlsxWorkbook::SheetName(const QString &name) const
{
    QString base = name;
    for (QChar &ch : base)
        if (QStringLiteral("[]:*?/\\").contains(ch) || ch.unicode() < 0x20)
            ch = u'_';
    // a name may not start or end with an apostrophe
    if (base.startsWith(u'\''))
        base[0] = u'_';
    if (base.endsWith(u'\''))
        base[base.size() - 1] = u'_';
    if (base.isEmpty())
        base = QStringLiteral("Лист%1").arg(m_sheets.size() + 1);
    base = base.left(31);
    // Sheet names that differ only in case count as the same in a workbook.
    auto taken = [this](const QString &n) {
        for (const auto &s : m_sheets)
            if (s->Name().compare(n, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    QString result = base;
    for (int i = 2; taken(result); ++i) {
        const QString tail = QStringLiteral(" (%1)").arg(i);
        // The base gives way to the tail: " (2)" takes 4 characters, so at most 27 of the base
        // remain.
        result = base.left(31 - tail.size()) + tail;
    }
    return result;
}

TXlsxSheet *TXlsxWorkbook::AddSheet(const QString &name)
{
    if (!m_book)
        throw EXlsxError(QStringLiteral("Книга %1 уже закрыта").arg(m_fileName));
    const QString sheetName = SheetName(name);
    lxw_worksheet *ws = Xlsx().workbook_add_worksheet(m_book, sheetName.toUtf8().constData());
    if (!ws)
        throw EXlsxError(QStringLiteral("Не удалось добавить лист <%1>").arg(sheetName));
    // The workbook owns the sheet and the caller gets a plain pointer, which lasts as long as the
    // workbook. The index is the count before the sheet is added, so the first one gets 0.
    m_sheets.push_back(std::unique_ptr<TXlsxSheet>(new TXlsxSheet(this, ws, sheetName, int(m_sheets.size()))));
    return m_sheets.back().get();
}

const TXlsxStyle *TXlsxWorkbook::Style(const TXlsxFormat &format)
{
    if (!m_book)
        throw EXlsxError(QStringLiteral("Книга %1 уже закрыта").arg(m_fileName));
    // Equal formats share one style, so a caller may ask for the same format at every cell without
    // filling the file with copies.
    const QString key = format.Key();
    if (TXlsxStyle *s = m_styleByKey.value(key))
        return s;
    auto style = std::make_unique<TXlsxStyle>();
    style->m_format = format;
    style->m_lxw = Xlsx().workbook_add_format(m_book);
    if (!style->m_lxw)
        throw EXlsxError(QStringLiteral("Не удалось создать формат ячеек"));
    ApplyFormat(style->m_lxw, format);
    TXlsxStyle *raw = style.get();
    // m_styles owns the style and the map only points to it. Both are filled after the format has
    // been applied, so a failure before that leaves no half-made style to be found.
    m_styles.push_back(std::move(style));
    m_styleByKey.insert(key, raw);
    return raw;
}

void TXlsxWorkbook::Close()
{
    if (!m_book)
        throw EXlsxError(QStringLiteral("Книга %1 уже закрыта").arg(m_fileName));
    QStringList veryHidden;
    bool anyShown = false;
    for (const auto &s : m_sheets) {
        // Column settings go to the library this late because one call sets both width and format
        // and replaces an earlier call for that column. Columns with neither are left alone.
        for (size_t c = 0; c < s->m_columns.size(); ++c) {
            const TXlsxSheet::Column &col = s->m_columns[c];
            if (col.Style || col.Width >= 0)
                Xlsx().worksheet_set_column(s->m_sheet, lxw_col_t(c), lxw_col_t(c),
                                     col.Width >= 0 ? col.Width : LXW_DEF_COL_WIDTH, Lxw(col.Style));
        }
        // When no sheet is visible the flag stays false, nothing is hidden below, and even sheets
        // marked very hidden are shown.
        anyShown = anyShown || s->m_visible == xl::xlSheetVisible;
    }
    // the file needs one shown sheet; hiding waits for the last one
    for (const auto &s : m_sheets)
        if (s->m_visible != xl::xlSheetVisible && anyShown) {
            Xlsx().worksheet_hide(s->m_sheet);
            // The library can only hide the sheet; its name is kept for the patch of the finished
            // file.
            if (s->m_visible == xl::xlSheetVeryHidden)
                veryHidden << s->m_name;
        }
    // A workbook must hold at least one sheet. The null name lets the library choose its default
    // one.
    if (m_sheets.empty())
        Xlsx().workbook_add_worksheet(m_book, nullptr);
    const lxw_error e = Xlsx().workbook_close(m_book);
    // workbook_close frees the book even when it fails, so the pointer is cleared before anything
    // can throw. Otherwise the destructor would free it again.
    m_book = nullptr;
    try {
        if (e != LXW_NO_ERROR)
            throw EXlsxError(QStringLiteral("Не удалось записать файл %1: %2").arg(m_fileName, ErrorText(e)));
        // The patch must come before the rename, so that the target appears only in its final
        // state.
        if (!veryHidden.isEmpty())
            MarkSheetsVeryHidden(m_partName, veryHidden);
        if (std::rename(QFile::encodeName(m_partName).constData(), QFile::encodeName(m_fileName).constData()) != 0)
            throw EXlsxError(QStringLiteral("Не удалось записать файл %1: %2")
                                 .arg(m_fileName, QString::fromLocal8Bit(std::strerror(errno))));
    } catch (...) {
        // Whichever step failed, the part file is removed and an earlier file under the target
        // name remains.
        QFile::remove(m_partName);
        throw;
    }
}

// Frees the book without writing it and removes the part file. After a successful Close it finds
// neither, since the book is gone and the part has been renamed. Sheets and styles must not be
// used for writing afterwards, as their library objects belong to the freed book.
void TXlsxWorkbook::Discard()
{
    if (m_book) {
        Xlsx().lxw_workbook_free(m_book);
        m_book = nullptr;
    }
    QFile::remove(m_partName);
}

} // namespace kv
