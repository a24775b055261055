#pragma once
// Cell formats as the spreadsheet's automation sets them: each property is either set or left as it
// was, so formats written one after another onto the same cells add up (Overlay), the later one
// winning. A range format also carries the borders that depend on where a cell lies in the range
// (edges, inside lines), and gives each cell its own format (ForCell).
#include "platform/core/Colors.h"

#include <QString>
#include <optional>

namespace kv {

struct TXlsxBorder {
    std::optional<int> LineStyle; // xl line style; xlLineStyleNone removes the line
    std::optional<int> Weight;    // xl weight; unset: thin
    std::optional<TColor> Color;  // BGR (TColor); unset: automatic

    void Overlay(const TXlsxBorder &over);
    bool operator==(const TXlsxBorder &) const = default;
};

// Borders of one cell.
enum TXlsxCellBorder { xcbLeft, xcbTop, xcbBottom, xcbRight, xcbDiagonalDown, xcbDiagonalUp, xcbCount };

struct TXlsxFormat {
    std::optional<bool> Bold, Italic, Underline, Strikethrough;
    std::optional<TColor> FontColor; // BGR; system colours are resolved when written
    std::optional<QString> FontName;
    std::optional<double> FontSize;  // points
    std::optional<TColor> InteriorColor;
    std::optional<int> HorizontalAlignment, VerticalAlignment; // xl constants
    std::optional<bool> WrapText;
    std::optional<QString> NumberFormat; // empty: General
    TXlsxBorder Borders[xcbCount];

    // Every property set in over replaces this one's.
    void Overlay(const TXlsxFormat &over);
    bool operator==(const TXlsxFormat &other) const;
    bool IsEmpty() const { return *this == TXlsxFormat(); }
    // A text key of exactly the set properties (equal formats, equal keys).
    QString Key() const;
};

// A format written onto a rectangular range: the cell properties, and the borders by the range's
// border index (xlEdgeLeft .. xlInsideHorizontal, xlDiagonalDown, xlDiagonalUp).
struct TXlsxRangeFormat {
    TXlsxFormat Cells;             // its Borders are not used
    TXlsxBorder Borders[13];       // by xl border index 5..12

    TXlsxBorder &Border(int xlIndex);
    // The format of a cell that lies on the range's top row, bottom row, left and right column as
    // told: edges where it touches them, inside lines elsewhere, the diagonals everywhere.
    TXlsxFormat ForCell(bool top, bool bottom, bool left, bool right) const;
};

// The spreadsheet's colour of a TColor (0x00BBGGRR) as 0xRRGGBB, system colours resolved.
quint32 XlsxRgb(TColor color);

} // namespace kv
