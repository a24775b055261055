/*
 * Builds, compares and keys cell formats whose properties may each be unset. Overlay lets later
 * settings win property by property, so several formats written onto one cell add up. ForCell
 * turns a format for a whole range into the format of one cell, picking edge or inside borders by
 * the cell's position. Key gives the text by which the workbook writer finds a format it has
 * already made, so a property added to the struct must also go into Overlay, operator== and Key.
 */
#include "platform/excel/XlsxFormat.h"

#include "platform/excel/ExcelTypes.h"

namespace kv {

namespace {

template <class T> void Take(std::optional<T> &to, const std::optional<T> &from)
{
    if (from)
        to = from;
}

// Appends the tag and the value: Bold set to true adds "b1;", a FontSize of 10.5 adds "z10.5;".
// Text ends with the control character 0x1F instead, because a number format may itself hold a
// semicolon.
template <class T> void KeyOf(QString &key, QChar tag, const std::optional<T> &v)
{
    // An unset property adds nothing, so it differs from one set to false, which adds "b0;".
    if (!v)
        return;
    key += tag;
    // 17 significant digits tell any two different doubles apart.
    if constexpr (std::is_same_v<T, QString>)
        key += *v + u'\x1f';
    else if constexpr (std::is_same_v<T, double>)
        key += QString::number(*v, 'g', 17) + u';';
    else
        key += QString::number(qint64(*v)) + u';';
}

void BorderKey(QString &key, const TXlsxBorder &b)
{
    KeyOf(key, u's', b.LineStyle);
    KeyOf(key, u'w', b.Weight);
    KeyOf(key, u'c', b.Color);
    // The bar is added even for an empty border, so the place between bars tells which border a
    // value belongs to.
    key += u'|';
}

} // namespace

void TXlsxBorder::Overlay(const TXlsxBorder &over)
{
    Take(LineStyle, over.LineStyle);
    Take(Weight, over.Weight);
    Take(Color, over.Color);
}

void TXlsxFormat::Overlay(const TXlsxFormat &over)
{
    Take(Bold, over.Bold);
    Take(Italic, over.Italic);
    Take(Underline, over.Underline);
    Take(Strikethrough, over.Strikethrough);
    Take(FontColor, over.FontColor);
    Take(FontName, over.FontName);
    Take(FontSize, over.FontSize);
    Take(InteriorColor, over.InteriorColor);
    Take(HorizontalAlignment, over.HorizontalAlignment);
    Take(VerticalAlignment, over.VerticalAlignment);
    Take(WrapText, over.WrapText);
    Take(NumberFormat, over.NumberFormat);
    for (int i = 0; i < xcbCount; ++i)
        Borders[i].Overlay(over.Borders[i]);
}

bool TXlsxFormat::operator==(const TXlsxFormat &o) const
{
    if (!(Bold == o.Bold && Italic == o.Italic && Underline == o.Underline && Strikethrough == o.Strikethrough
          && FontColor == o.FontColor && FontName == o.FontName && FontSize == o.FontSize
          && InteriorColor == o.InteriorColor && HorizontalAlignment == o.HorizontalAlignment
          && VerticalAlignment == o.VerticalAlignment && WrapText == o.WrapText && NumberFormat == o.NumberFormat))
        return false;
    for (int i = 0; i < xcbCount; ++i)
        if (!(Borders[i] == o.Borders[i]))
            return false;
    return true;
}

QString TXlsxFormat::Key() const
{
    QString key;
    KeyOf(key, u'b', Bold);
    KeyOf(key, u'i', Italic);
    KeyOf(key, u'u', Underline);
    KeyOf(key, u'k', Strikethrough);
    KeyOf(key, u'c', FontColor);
    KeyOf(key, u'n', FontName);
    KeyOf(key, u'z', FontSize);
    KeyOf(key, u'f', InteriorColor);
    KeyOf(key, u'h', HorizontalAlignment);
    KeyOf(key, u'v', VerticalAlignment);
    KeyOf(key, u'w', WrapText);
    KeyOf(key, u'#', NumberFormat);
    key += u'/';
    for (const TXlsxBorder &b : Borders)
        BorderKey(key, b);
    return key;
}

TXlsxBorder &TXlsxRangeFormat::Border(int xlIndex)
{
    // Any index outside 5..12 lands in slot 0, which ForCell doesn't read, so such a setting has
    // no effect.
    return Borders[(xlIndex >= xl::xlDiagonalDown && xlIndex <= xl::xlInsideHorizontal) ? xlIndex : 0];
}

TXlsxFormat TXlsxRangeFormat::ForCell(bool top, bool bottom, bool left, bool right) const
{
    TXlsxFormat f = Cells;
    // The top left cell of a 2 by 2 range takes the top and left edges, and inside lines for its
    // bottom and right.
    f.Borders[xcbTop] = Borders[top ? xl::xlEdgeTop : xl::xlInsideHorizontal];
    f.Borders[xcbBottom] = Borders[bottom ? xl::xlEdgeBottom : xl::xlInsideHorizontal];
    f.Borders[xcbLeft] = Borders[left ? xl::xlEdgeLeft : xl::xlInsideVertical];
    f.Borders[xcbRight] = Borders[right ? xl::xlEdgeRight : xl::xlInsideVertical];
    f.Borders[xcbDiagonalDown] = Borders[xl::xlDiagonalDown];
    f.Borders[xcbDiagonalUp] = Borders[xl::xlDiagonalUp];
    return f;
}

quint32 XlsxRgb(TColor color)
{
    const TColor c = ColorToRGB(color);
    // Red and blue change places: 0x00FF8000 becomes 0x0080FF.
    return (quint32(GetRValue(c)) << 16) | (quint32(GetGValue(c)) << 8) | quint32(GetBValue(c));
}

} // namespace kv
