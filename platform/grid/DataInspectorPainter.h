#pragma once
// The data inspector's painter: one paint of the control from its state (rows and their lines, caption and
// data cells, the indicator row, the current cell's frame and row band); made for each paint event.
#include <QRect>

class QPainter;

namespace kv {

class TDBDataInspectorEh;
class TDataInspectorInput;
class TInspectorItemEh;

class TDataInspectorPainter {
public:
    TDataInspectorPainter(TDBDataInspectorEh &inspector, const TDataInspectorInput &input)
        : m_view(inspector), m_input(input)
    {
    }
    void Paint(QPainter &p);

private:
    // The columns that show a record, the caption column counted.
    int RecordColumns() const;
    // The indicator's picture of the data set's state: 0 browse, 1 edit, 2 insert.
    int IndicatorImage() const;
    void PaintRowLines(QPainter &p);
    void DrawCell(QPainter &p, int col, int row, const QRect &r, bool focusedRow);
    void DrawDataCell(QPainter &p, int col, int row, const QRect &r, TInspectorItemEh *item, bool focusedRow);
    void DrawCaptionCell(QPainter &p, int row, const QRect &r, TInspectorItemEh *item, bool focusedRow);
    void PaintLines(QPainter &p, const QRect &r, TInspectorItemEh *item);
    void DisplayIndicatorCell(QPainter &p, int col, const QRect &r);

    TDBDataInspectorEh &m_view;
    const TDataInspectorInput &m_input;
};

} // namespace kv
