#pragma once
// TColor: the class library's 32-bit colour, blue-green-red byte order (clRed is 0x0000FF).
// clNone (0x1FFFFFFF) means "not set". Values with the high byte 0xFF are system colours (the low
// byte is the system colour index) and must be resolved with ColorToRGB before channel maths.
// A distinct type, so that property helpers can tell a colour property from a plain integer.
#include <QColor>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace kv {

enum TColor : qint32 {
    clBlack = 0x000000,
    clMaroon = 0x000080,
    clGreen = 0x008000,
    clOlive = 0x008080,
    clNavy = 0x800000,
    clPurple = 0x800080,
    clTeal = 0x808000,
    clGray = 0x808080,
    clSilver = 0xC0C0C0,
    clRed = 0x0000FF,
    clLime = 0x00FF00,
    clYellow = 0x00FFFF,
    clBlue = 0xFF0000,
    clFuchsia = 0xFF00FF,
    clAqua = 0xFFFF00,
    clLtGray = 0xC0C0C0,
    clDkGray = 0x808080,
    clWhite = 0xFFFFFF,
    clMoneyGreen = 0xC0DCC0,
    clSkyBlue = 0xF0CAA6,
    clCream = 0xF0FBFF,
    clMedGray = 0xA4A0A0,
    clNone = 0x1FFFFFFF,
    clDefault = 0x20000000,

    clScrollBar = qint32(0xFF000000),
    clBackground = qint32(0xFF000001),
    clActiveCaption = qint32(0xFF000002),
    clInactiveCaption = qint32(0xFF000003),
    clMenu = qint32(0xFF000004),
    clWindow = qint32(0xFF000005),
    clWindowFrame = qint32(0xFF000006),
    clMenuText = qint32(0xFF000007),
    clWindowText = qint32(0xFF000008),
    clCaptionText = qint32(0xFF000009),
    clActiveBorder = qint32(0xFF00000A),
    clInactiveBorder = qint32(0xFF00000B),
    clAppWorkSpace = qint32(0xFF00000C),
    clHighlight = qint32(0xFF00000D),
    clHighlightText = qint32(0xFF00000E),
    clBtnFace = qint32(0xFF00000F),
    clBtnShadow = qint32(0xFF000010),
    clGrayText = qint32(0xFF000011),
    clBtnText = qint32(0xFF000012),
    clInactiveCaptionText = qint32(0xFF000013),
    clBtnHighlight = qint32(0xFF000014),
    cl3DDkShadow = qint32(0xFF000015),
    cl3DLight = qint32(0xFF000016),
    clInfoText = qint32(0xFF000017),
    clInfoBk = qint32(0xFF000018),
    clHotLight = qint32(0xFF00001A),
    clGradientActiveCaption = qint32(0xFF00001B),
    clGradientInactiveCaption = qint32(0xFF00001C),
    clMenuHighlight = qint32(0xFF00001D),
    clMenuBar = qint32(0xFF00001E),
};

inline bool IsSystemColor(TColor c) { return (quint32(c) & 0xFF000000u) == 0xFF000000u; }

// The colour's name ("clRed") when it has one, else "$" and eight hex digits.
QString ColorToString(TColor color);
// A colour name (without regard to case) or an integer text (decimal or "$" hex);
// EConvertError "'%s' is not a valid integer value" otherwise.
TColor StringToColor(const QString &text);
bool IdentToColor(const QString &ident, TColor &color);
bool ColorToIdent(TColor color, QString &ident);
// The colour identifiers in the platform's own order (for editors' lists).
QStringList ColorIdents();

// Plain RGB value (0x00BBGGRR) with system colours resolved; clNone and clDefault give black.
TColor ColorToRGB(TColor color);
QColor ColorToQColor(TColor color);
TColor QColorToColor(const QColor &color);
inline int GetRValue(TColor c) { return int(quint32(c) & 0xFF); }
inline int GetGValue(TColor c) { return int((quint32(c) >> 8) & 0xFF); }
inline int GetBValue(TColor c) { return int((quint32(c) >> 16) & 0xFF); }
inline TColor RGBColor(int r, int g, int b) { return TColor(qint32((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16))); }

} // namespace kv


