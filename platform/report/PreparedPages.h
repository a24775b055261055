#pragma once
// A prepared report: pages of positioned, fully expanded items, painted the same way on screen,
// on paper, into PDF and into pictures.
#include "platform/report/ReportObjects.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <memory>
#include <vector>

class QFile;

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
    // The width of a one-line text at its font where preparation measured it (-1: not measured); painting
    // then lays the text out without measuring it again.
    double Advance = -1;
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

// The pages of a prepared report. A finished page is kept packed (its looks, pictures and fonts once in
// tables, each item a few numbers and its text) in a spool that goes to an unnamed temporary file once it
// outgrows a few megabytes, so a report of thousands of pages holds no more memory than a few pages.
// Pages are read back on demand; a few read last are kept.
class TfrxPreparedPages {
public:
    TfrxPreparedPages();
    ~TfrxPreparedPages();
    TfrxPreparedPages(const TfrxPreparedPages &) = delete;
    TfrxPreparedPages &operator=(const TfrxPreparedPages &) = delete;

    int Count() const { return int(m_index.size()); }
    // The page read back; the reference holds until kKeptPages other pages have been read.
    const TPreparedPage &Page(int index) const;
    QSizeF PageSize(int index) const { return m_index.at(size_t(index)).Size; } // without reading the page
    // A new last page, filled in place until the next one starts or Finish is called.
    TPreparedPage &AddPage();
    // Packs the page being filled.
    void Finish();
    // The text of one text item, kept for viewing, printing and export; false for no such text item.
    bool SetItemText(int page, int item, const QString &text);
    void Clear();

    // "[TOTALPAGES#]" prints as this mark until the count is known; pages read after SetTotalPages show it.
    static const QString &TotalPagesMark();
    void SetTotalPages(int total);

    // In the order the bands printed.
    std::vector<TPreparedOutlineItem> Outline;
    // Page texts in item order, one line per item (what the find box and tests read).
    QString PageText(int index) const;

    // Paints one page in page pixels; the caller's transform maps pixels to the device.
    void PaintPage(QPainter &painter, int index) const;

    // What the pages hold in memory: the items of pages kept unpacked, and the packed bytes not in the file.
    qint64 ItemsInMemory() const;
    qint64 PackedBytesInMemory() const { return m_packed.size(); }
    static constexpr int kKeptPages = 8;
    // Packed bytes kept in memory before the pages move to the file.
    qint64 PackedInMemoryLimit = 4 << 20;

private:
    struct TEntry {
        QSizeF Size, PaperSize;
        bool Landscape = false;
        bool HasTotalMark = false;
        qint64 Offset = 0;
        qint64 Length = 0;
    };
    struct TTables;
    void Pack(int index, const TPreparedPage &page);
    std::unique_ptr<TPreparedPage> Unpack(int index, bool withTotal = true) const;
    QByteArray ReadPacked(const TEntry &e) const;

    std::vector<TEntry> m_index;
    std::unique_ptr<TPreparedPage> m_open; // the last page while it is filled
    std::unique_ptr<TTables> m_tables;
    QByteArray m_packed;                    // packed pages, until they move to the file
    std::unique_ptr<QFile> m_spool;         // then all of them are here
    qint64 m_spoolSize = 0;
    int m_total = 0;
    mutable std::vector<std::pair<int, std::unique_ptr<TPreparedPage>>> m_kept; // read last first
};

// Text layout shared by preparation (heights) and painting.
// A one-line text's width is given back in oneLine (-1 for texts of several lines).
double TextHeight(const QString &text, const TfrxFont &font, double width, bool wordWrap, bool wordBreak,
                  double *oneLine = nullptr);
double TextWidth(const QString &text, const TfrxFont &font); // widest line
// A number is never wrapped, cut or drawn past its cell: one wider than the room inside the frame is
// set in a smaller font (down to two thirds of its size), and one that does not fit even so shows as
// "###". Other texts are left as they are.
bool IsNumberText(const QString &text);
void FitNumberInCell(TPreparedItem &item);
void PaintItem(QPainter &painter, const TPreparedItem &item);

} // namespace kv
