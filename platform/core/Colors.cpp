/*
 * Converts a TColor to and from text and QColor, and resolves system colours to plain RGB. The
 * name look-ups in both directions and the editors' list walk the same table, kNames, so a new row
 * there changes all three at once. Text is tried as a name first and as an integer second.
 * ColorToQColor goes through ColorToRGB, which takes system colours from the fixed table kSystem,
 * not from the running desktop.
 */
#include "platform/core/Colors.h"

#include "platform/core/Exceptions.h"
#include "platform/core/SysUtils.h"

namespace kv {

namespace {
struct ColorName {
    TColor color;
    const char *name;
};

// The platform's order.
const ColorName kNames[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clActiveBorder, "clActiveBorder"},
    {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"},
    {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"},
    {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"},
    {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"},
    {clMenu, "clMenu"},
    {clMenuBar, "clMenuBar"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuText, "clMenuText"},
    {clNone, "clNone"},
    {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clWindowText, "clWindowText"},
};

// Classic desktop values of the system colours, by index (0x00BBGGRR).
const quint32 kSystem[] = {
    0xC8C8C8, // scroll bar
    0x000000, // background
    0xD1B499, // active caption
    0xDBCDBF, // inactive caption
    0xF0F0F0, // menu
    0xFFFFFF, // window
    0x646464, // window frame
    0x000000, // menu text
    0x000000, // window text
    0x000000, // caption text
    0xB4B4B4, // active border
    0xFCF7F4, // inactive border
    0xABABAB, // app workspace
    0xFF9933, // highlight
    0xFFFFFF, // highlight text
    0xF0F0F0, // button face
    0xA0A0A0, // button shadow
    0x6D6D6D, // gray text
    0x000000, // button text
    0x544E43, // inactive caption text
    0xFFFFFF, // button highlight
    0x696969, // 3-D dark shadow
    0xE3E3E3, // 3-D light
    0x000000, // info text
    0xE1FFFF, // info background
    0x000000, // (unused)
    0xCC6600, // hot light
    0xEAD1B9, // gradient active caption
    0xF2E4D7, // gradient inactive caption
    0xFF9933, // menu highlight
    0xF0F0F0, // menu bar
};
} // namespace

// The first row with an equal value wins. clLtGray and clDkGray have no rows of their own, so
// 0xC0C0C0 comes out as "clSilver" and 0x808080 as "clGray". Without a match, ident keeps what the
// caller had in it.
bool ColorToIdent(TColor color, QString &ident)
{
    for (const ColorName &n : kNames)
        if (n.color == color) {
            ident = QLatin1String(n.name);
            return true;
        }
    return false;
}

bool IdentToColor(const QString &ident, TColor &color)
{
    for (const ColorName &n : kNames)
        if (ident.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) {
            color = n.color;
            return true;
        }
    return false;
}

QString ColorToString(TColor color)
{
    QString ident;
    if (ColorToIdent(color, ident))
        return ident;
    // No row has this value: 0x123456 gives "$00123456".
    return QLatin1Char('$') + IntToHex(quint32(color), 8);
}

TColor StringToColor(const QString &text)
{
    TColor c;
    if (IdentToColor(text.trimmed(), c))
        return c;
    // Not a name: StrToInt gets the text as passed, untrimmed, and its EConvertError goes on to
    // the caller.
    return TColor(StrToInt(text));
}

QStringList ColorIdents()
{
    QStringList out;
    for (const ColorName &n : kNames)
        out << QLatin1String(n.name);
    return out;
}

TColor ColorToRGB(TColor color)
{
    if (IsSystemColor(color)) {
        // The low byte picks the row: clBtnFace, 0xFF00000F, is index 15 and gives 0xF0F0F0. The
        // table has 31 rows, so an index from 31 up gives black instead of reading past the end.
        // Rows must stay in index order, the unused row 25 included.
        const quint32 index = quint32(color) & 0xFF;
        return index < sizeof(kSystem) / sizeof(kSystem[0]) ? TColor(qint32(kSystem[index])) : clBlack;
    }
    // Has to come before the mask below: clNone, 0x1FFFFFFF, would lose its high byte there and
    // turn into white.
    if (color == clNone || color == clDefault)
        return clBlack;
    return TColor(qint32(quint32(color) & 0x00FFFFFF));
}

QColor ColorToQColor(TColor color)
{
    const TColor rgb = ColorToRGB(color);
    // Red sits in the low byte: clSkyBlue, 0xF0CAA6, gives red 166, green 202, blue 240.
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// Alpha is dropped. A system colour does not survive the round trip: clWindow becomes white and
// comes back as clWhite.
TColor QColorToColor(const QColor &color) { return RGBColor(color.red(), color.green(), color.blue()); }

} // namespace kv
