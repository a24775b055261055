#pragma once
// A prepared report: pages of positioned, fully expanded items, painted the same way on screen,
// on paper, into PDF and into pictures.
#include "platform/report/ReportObjects.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <vector>

class QPainter;

namespace kv {

struct TPreparedItem {
    enum TKind { ikText, ikPicture, ikLine };
    TKind Kind = ikText;
    QRectF Rect; // page pixels, margins included
    QString Text;
    QString ObjectName;
    TfrxFont Font;
    TfrxFrame Frame;
    TColor Fill = clNone;
    TfrxHAlign HAlign = haLeft;
    TfrxVAlign VAlign = vaTop;
    bool WordWrap = true;
    bool WordBreak = false;
    double GapX = 2, GapY = 1;
    int Rotation = 0;
    QImage Picture;
    bool KeepAspectRatio = true;
    bool Center = false;
    bool Diagonal = false;
};

struct TPreparedPage {
    QSizeF Size;      // pixels
    QSizeF PaperSize; // millimetres
    bool Landscape = false;
    std::vector<TPreparedItem> Items;
};

// An entry of the outline: its text, depth (0 outermost), page (0-based) and top on the page in pixels.
struct TPreparedOutlineItem {
    QString Text;
    int Level = 0;
    int Page = 0;
    double Top = 0;
};

class TfrxPreparedPages {
public:
    int Count() const { return int(m_pages.size()); }
    const TPreparedPage &Page(int index) const { return m_pages.at(size_t(index)); }
    TPreparedPage &Page(int index) { return m_pages.at(size_t(index)); }
    TPreparedPage &AddPage() { return m_pages.emplace_back(); }
    void Clear()
    {
        m_pages.clear();
        Outline.clear();
    }
    // In the order the bands printed.
    std::vector<TPreparedOutlineItem> Outline;
    // Page texts in item order, one line per item (what the find box and tests read).
    QString PageText(int index) const;

    // Paints one page in page pixels; the caller's transform maps pixels to the device.
    void PaintPage(QPainter &painter, int index) const;

private:
    std::vector<TPreparedPage> m_pages;
};

// Text layout shared by preparation (heights) and painting.
double TextHeight(const QString &text, const TfrxFont &font, double width, bool wordWrap, bool wordBreak);
double TextWidth(const QString &text, const TfrxFont &font); // widest line
// A number is never wrapped, cut or drawn past its cell: one wider than the room inside the frame is
// set in a smaller font (down to two thirds of its size), and one that does not fit even so shows as
// "###". Other texts are left as they are.
bool IsNumberText(const QString &text);
void FitNumberInCell(TPreparedItem &item);
void PaintItem(QPainter &painter, const TPreparedItem &item);

} // namespace kv
