#pragma once
// The spreadsheet's own constants, as task texts store them (line styles, weights, alignments, border
// indexes, sheet visibility), the limits of an .xlsx sheet and the A1 addresses of its cells.
#include <QString>

namespace kv::xl {

// line styles
constexpr int xlLineStyleNone = -4142;
constexpr int xlContinuous = 1;
constexpr int xlDash = -4115;
constexpr int xlDashDot = 4;
constexpr int xlDashDotDot = 5;
constexpr int xlDot = -4118;
constexpr int xlDouble = -4119;
constexpr int xlSlantDashDot = 13;

// border weights
constexpr int xlHairline = 1;
constexpr int xlThin = 2;
constexpr int xlMedium = -4138;
constexpr int xlThick = 4;

// vertical alignment
constexpr int xlVAlignBottom = -4107;
constexpr int xlVAlignCenter = -4108;
constexpr int xlVAlignDistributed = -4117;
constexpr int xlVAlignJustify = -4130;
constexpr int xlVAlignTop = -4160;

// horizontal alignment
constexpr int xlHAlignGeneral = 1;
constexpr int xlHAlignCenter = -4108;
constexpr int xlHAlignCenterAcrossSelection = 7;
constexpr int xlHAlignDistributed = -4117;
constexpr int xlHAlignFill = 5;
constexpr int xlHAlignJustify = -4130;
constexpr int xlHAlignLeft = -4131;
constexpr int xlHAlignRight = -4152;

// indexes of a range's borders
constexpr int xlDiagonalDown = 5;
constexpr int xlDiagonalUp = 6;
constexpr int xlEdgeLeft = 7;
constexpr int xlEdgeTop = 8;
constexpr int xlEdgeBottom = 9;
constexpr int xlEdgeRight = 10;
constexpr int xlInsideVertical = 11;
constexpr int xlInsideHorizontal = 12;

// sheet visibility
constexpr int xlSheetVisible = -1;
constexpr int xlSheetHidden = 0;
constexpr int xlSheetVeryHidden = 2;

// An .xlsx sheet (the format of version 12 on).
constexpr unsigned MaxColumns = 16384;
constexpr unsigned MaxRows = 1048576;

// Column name of a zero-based index in bijective base 26: 0 A, 25 Z, 26 AA, 701 ZZ, 702 AAA, 16383 XFD.
// A negative index gives "A".
QString ColumnName(int column);
// "%s%d": the column name and row + 1.
QString CellAddress(int row, int column);

} // namespace kv::xl
