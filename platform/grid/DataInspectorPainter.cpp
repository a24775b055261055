// The data inspector's painting: rows, lines, caption and data cells, the indicator.
#include "platform/grid/DataInspectorPainter.h"

#include "platform/grid/DataInspector.h"
#include "platform/grid/DataInspectorEdit.h"
#include "platform/grid/DataInspectorInput.h"
#include "platform/core/Variants.h"
#include "platform/ui/Gradient.h"

#include <QApplication>
#include <QPainter>

namespace kv {

namespace {

QColor Q(TColor c) { return ColorToQColor(c); }

// Covers x1 up to but not including x2, because drawLine paints both of its end points. From 0 to
// 10 it colours pixels 0 to 9, so neighbouring spans can share an edge value without overlapping.
void DrawHLine(QPainter &p, TColor c, int x1, int x2, int y)
{
    p.setPen(Q(c));
    p.drawLine(x1, y, x2 - 1, y);
}

// The same half-open rule downwards: y2 is the first pixel left alone.
void DrawVLine(QPainter &p, TColor c, int x, int y1, int y2)
{
    p.setPen(Q(c));
    p.drawLine(x, y1, x, y2 - 1);
}

// Colours every second pixel counted from x1: for 0 to 10 these are 0, 2, 4, 6 and 8. The pattern
// starts anew with each span.
void DottedHLine(QPainter &p, TColor c, int x1, int x2, int y)
{
    p.setPen(Q(c));
    for (int x = x1; x < x2; x += 2)
        p.drawPoint(x, y);
}

} // namespace

// Number of columns, the caption included, that have something to show. With five columns and two
// records it is min(5, 3) = 3, and with no records 1, the caption alone. An inspector with fewer
// than three columns, or without active data, counts all of its columns.
int TDataInspectorPainter::RecordColumns() const
{
    if (m_view.DataLink()->Active() && m_view.ColCount() >= 3)
        return std::max(1, std::min(m_view.ColCount(), m_view.DataLink()->RecordCount() + 1));
    return m_view.ColCount();
}

// Gives the case number for the switch in DisplayIndicatorCell: 1 while editing, 2 while
// inserting, 0 for other states and when there is no data set.
int TDataInspectorPainter::IndicatorImage() const
{
    TDataSet *ds = m_view.DataLink()->DataSet();
    if (!ds)
        return 0;
    return ds->State() == dsEdit ? 1 : ds->State() == dsInsert ? 2 : 0;
}

// Paints from back to front: backgrounds, cells, row lines, the frame of the current cell and last
// the sizing line. Each step covers part of the one before, so the order cannot be changed freely.
void TDataInspectorPainter::Paint(QPainter &p)
{
    const QRect client = m_view.GridClientRect();
    p.setClipRect(client);
    // Runs before the rows are counted, so a handler that shows or hides items still affects this
    // very paint.
    if (m_view.OnBeforePaint)
        m_view.OnBeforePaint(&m_view);
    m_view.UpdateRowCount();
    // The editor stays when the focus is on the inspector, on one of its child widgets, or when
    // FocusedGrid() holds. isAncestorOf gives false for null, so the editor is also hidden when no
    // widget of the application has the focus.
    if (!m_view.hasFocus() && !m_view.isAncestorOf(QApplication::focusWidget()) && m_view.InplaceEditor() && m_view.InplaceEditor()->isVisible() && !m_view.FocusedGrid())
        m_view.InplaceEditor()->hide();
    // clNone is no colour to fill with, so both areas fall back to the window colour.
    const TColor back = m_view.Color() == clNone ? clWindow : m_view.Color();
    const TColor caption = m_view.CaptionColor() == clNone ? clWindow : m_view.CaptionColor();
    p.fillRect(QRect(client.left() + m_view.ColWidths(0), client.top(), client.width() - m_view.ColWidths(0), client.height()), Q(back));
    p.fillRect(QRect(client.left(), client.top(), m_view.ColWidths(0), client.height()), Q(caption));
    const bool focusedRowBand = m_view.FocusedGrid() && (m_view.Options() & TInspectorOptionsEh::ovHighlightActiveRow);
    auto drawRow = [&](int r) {
        for (int c = 0; c < m_view.ColCount(); ++c) {
            const QRect cell = m_view.CellRect(c, r);
            if (cell.isNull() || cell.width() <= 0)
                continue;
            DrawCell(p, c, r, cell, m_view.FocusedGrid() && r == m_view.Row());
        }
    };
    // Fixed rows are drawn apart from the rest because they keep their place whatever TopRow() is.
    for (int r = 0; r < m_view.FixedRows() && r < m_view.RowCount(); ++r)
        drawRow(r);
    int y = client.top();
    for (int r = 0; r < m_view.FixedRows() && r < m_view.RowCount(); ++r)
        y += m_view.RowHeights(r);
    // y is the top of the row about to be drawn, so a row that is only partly visible is still
    // painted. After the loop it is the lower edge of the last drawn row, which the filler and the
    // 3D lines below rely on.
    for (int r = m_view.TopRow(); r < m_view.RowCount() && y <= client.bottom(); ++r) {
        drawRow(r);
        y += m_view.RowHeights(r);
    }
    // bottom() is the last pixel inside the rectangle, hence the + 1. When the rows reach the end
    // of the client area, y is already past it and there is nothing to fill.
    if ((m_view.Options() & TInspectorOptionsEh::ovFillNonCellArea) && y <= client.bottom())
        p.fillRect(QRect(client.left(), y, client.width(), client.bottom() - y + 1), Q(caption));
    // Has to follow the cells, since they fill their whole rectangles and would wipe the lines
    // out.
    PaintRowLines(p);
    // Frame of the current cell and the band of the current row.
    if (m_view.GetActiveItem()) {
        const QRect cur = m_view.CellRect(m_view.Col(), m_view.Row());
        if (!cur.isNull()) {
            p.setPen(Q(clWindowFrame));
            p.setBrush(Qt::NoBrush);
            // An outline drawn with a one-pixel pen reaches one pixel beyond the rectangle's
            // height. Taking one off puts the lower edge on the cell's last pixel: top 40 and
            // height 20 give a line at 59.
            p.drawRect(cur.adjusted(0, 0, 0, -1));
            if (focusedRowBand) {
                const int right = m_view.CellRect(m_view.ColCount() - 1, m_view.Row()).right();
                // The band takes two lines above the row and two at its lower edge. For a cell
                // from 40 to 59 they lie at 38, 39, 59 and 60, partly on the neighbouring rows,
                // which is another reason to draw them after all cells.
                DrawHLine(p, clBtnShadow, client.left(), right, cur.top() - 2);
                DrawHLine(p, clBlack, client.left(), right, cur.top() - 1);
                DrawHLine(p, clSilver, client.left(), right - 1, cur.bottom());
                DrawHLine(p, clBtnHighlight, client.left(), right, cur.bottom() + 1);
            }
        }
    }
    if ((m_view.Options() & TInspectorOptionsEh::ovActiveRecord3DLines) && m_view.ColCount() > 2) {
        // Only the left and right edges of this rectangle are used; the row serves just to ask for
        // one that is on screen. The vertical extent comes from the client top and y.
        const QRect top = m_view.CellRect(m_view.Col(), m_view.FixedRows() < m_view.RowCount() ? m_view.TopRow() : 0);
        if (!top.isNull()) {
            DrawVLine(p, clBtnShadow, top.left() - 1, client.top(), y);
            DrawVLine(p, clBlack, top.left(), client.top(), y);
            DrawVLine(p, clSilver, top.right() - 1, client.top(), y);
            DrawVLine(p, clWhite, top.right(), client.top(), y);
        }
    }
    if (const std::optional<int> line = m_input.RowSizingLine()) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawLine(client.left(), *line, client.right(), *line);
    }
}

// Walks the rows a second time and draws the line at the lower edge of each, then the vertical
// lines. Its y has to add up the same heights in the same order as Paint, or the lines drift away
// from the cells.
void TDataInspectorPainter::PaintRowLines(QPainter &p)
{
    const QRect client = m_view.GridClientRect();
    const int w0 = m_view.ColWidths(0);
    // Data lines end after the last column that has a record. With widths 100, 80, 80, 80 and two
    // records, three columns count and the sum is 260.
    const int right = client.left() + [&] {
        int s = 0;
        for (int c = 0; c < std::min(m_view.ColCount(), RecordColumns()); ++c)
            s += m_view.ColWidths(c);
        return s;
    }();
    // y is the first pixel below the row, so y - 1 is the row's last pixel and y already belongs
    // to the next row. bandRow marks the highlighted row, whose dotted and highlight lines are
    // left out because the band is drawn there.
    auto lineAt = [&](int y, bool bandRow) {
        auto styled = [&](TMDBDataInspectorLineStyle style, int x1, int x2) {
            switch (style) {
            case TInspectorOptionsEh::ovNoLines:
                break;
            case TInspectorOptionsEh::ovDottedLine:
                if (!bandRow)
                    DottedHLine(p, m_view.DottedLineColor(), x1, x2, y - 1);
                break;
            case TInspectorOptionsEh::ovLight3DLine:
                DrawHLine(p, clBtnShadow, x1, x2 - 1, y - 1);
                if (!bandRow)
                    DrawHLine(p, clBtnHighlight, x1, x2, y);
                break;
            case TInspectorOptionsEh::ovDark3DLine:
                DrawHLine(p, m_view.FixedLineColor(), x1, x2 - 1, y - 1);
                if (!bandRow)
                    DrawHLine(p, clBtnHighlight, x1, x2, y);
                break;
            // Uses three pixel rows, y - 2 to y, and is drawn in full for the highlighted row too.
            case TInspectorOptionsEh::ovButtonLine:
                DrawHLine(p, clBtnShadow, x1, x2 - 1, y - 2);
                DrawHLine(p, clBlack, x1, x2 - 1, y - 1);
                DrawHLine(p, clBtnHighlight, x1, x2, y);
                break;
            }
        };
        styled(m_view.LineStyleCaption(), client.left(), client.left() + w0);
        styled(m_view.LineStyleData(), client.left() + w0, right);
    };
    int y = client.top();
    if (m_view.IndicatorRow()->Enabled() && m_view.RowCount() > 0) {
        y += m_view.RowHeights(0);
        DrawHLine(p, clBlack, client.left(), right, y - 2);
    }
    // Row 0 is skipped when it is the indicator row, because it has just got its own black line
    // and its height is already in y.
    for (int r = (m_view.IndicatorRow()->Enabled() ? 1 : 0); r < m_view.FixedRows() && r < m_view.RowCount(); ++r) {
        y += m_view.RowHeights(r);
        lineAt(y, false);
    }
    for (int r = m_view.TopRow(); r < m_view.RowCount() && y <= client.bottom(); ++r) {
        y += m_view.RowHeights(r);
        lineAt(y, m_view.FocusedGrid() && (m_view.Options() & TInspectorOptionsEh::ovHighlightActiveRow) && r == m_view.Row());
    }
    // Vertical lines of the data columns.
    int x = client.left() + w0;
    // x is the left edge of column c, so each pass draws the border between column c - 1 and
    // column c. The right edge of the last column gets no line here.
    for (int c = 1; c < m_view.ColCount(); ++c) {
        if (!((m_view.Options() & TInspectorOptionsEh::ovHideVertFixedLines) && (m_view.Options() & TInspectorOptionsEh::ovHideVertDataLines))) {
            // Even with data lines hidden, the border next to the captions stays full length when
            // there are several data columns.
            const bool full = !(m_view.Options() & TInspectorOptionsEh::ovHideVertDataLines) || (c == 1 && m_view.DataColumns() > 1);
            const int bottom = full && c <= RecordColumns() ? y : (m_view.IndicatorRow()->Enabled() ? m_view.RowHeights(0) : 0);
            if (m_view.LineStyleData() == TInspectorOptionsEh::ovDottedLine) {
                p.setPen(Q(m_view.DottedLineColor()));
                for (int yy = client.top() + 1; yy < bottom; yy += 2)
                    p.drawPoint(x - 1, yy);
            } else {
                DrawVLine(p, m_view.FixedLineColor(), x - 1, client.top(), bottom);
                if (m_view.LineStyleData() != TInspectorOptionsEh::ovButtonLine)
                    DrawVLine(p, clBtnHighlight, x, client.top(), bottom);
            }
        }
        x += m_view.ColWidths(c);
    }
}

// Sorts the cells by kind. The indicator row comes first because it is drawn without an item; the
// other rows look up their item, and column 0 is the caption.
void TDataInspectorPainter::DrawCell(QPainter &p, int col, int row, const QRect &r, bool focusedRow)
{
    if (m_view.IndicatorRow()->Enabled() && row == 0) {
        p.setFont(m_view.CaptionFont()->ToQFont());
        p.fillRect(r.adjusted(1, -1, -1, 0), Q(m_view.IndicatorRow()->Color()));
        if (m_view.Gradient())
            FillGradient(&p, r, clWhite, m_view.IndicatorRow()->Color(), TGradientColor::gdHorizontalEnd);
        DisplayIndicatorCell(p, col, r);
        return;
    }
    // A row without an item keeps the background that Paint has already filled in.
    TInspectorItemEh *item = m_view.GetItemByRow(row);
    if (!item)
        return;
    if (col >= 1) {
        const int records = m_view.DataLink()->Active() ? m_view.DataLink()->RecordCount() : 0;
        // col - 1 is the record's position counted from zero. With two records, column 3 gives 2
        // >= 2 and is left blank. When there is a single data column it is drawn even without
        // records, so unbound values still show.
        if ((col > 1 || m_view.ColCount() >= 3) && m_view.DataLink()->Active() && (col - 1 >= records)) {
            p.fillRect(r.adjusted(-1, 0, -1, 0), Q(m_view.Color()));
            return;
        }
        DrawDataCell(p, col, row, r, item, focusedRow);
    } else {
        DrawCaptionCell(p, row, r, item, focusedRow);
    }
}

// Works in stages: local copies of font and brush, colour handlers, background, the draw handler,
// then the built-in content. The edit buttons come last and are drawn even when a handler has
// taken over the content.
void TDataInspectorPainter::DrawDataCell(QPainter &p, int col, int row, const QRect &cellRect, TInspectorItemEh *item,
                                      bool focusedRow)
{
    const int bufRow = m_view.RecordRowOfColumn(col);
    // Set before the handlers below run, so that they can tell whether the cell belongs to the
    // active record.
    item->ActiveRecord = col == m_view.ActiveRecordColumn();
    // Copies, so that what the colour handler changes lasts for this one cell and never reaches
    // the item's own font.
    TFont font;
    font.Assign(item->Font());
    TBrush brush;
    brush.SetColor(item->Color());
    QRect textRect = cellRect;
    // Makes room for the buttons at the right. With a right edge of 199 and 17 pixels of buttons
    // the text ends at 181 and the first button starts at 182.
    if (item->AlwaysShowEditButton())
        textRect.setRight(textRect.right() - item->EditButtonsWidth() - 1);
    m_view.DoCalcCellColors(item->Field(), focusedRow, row == m_view.Row(), &font, &brush);
    p.save();
    p.fillRect(textRect, Q(brush.Color()));
    p.setFont(font.ToQFont());
    p.setPen(Q(font.Color()));
    p.setBrush(Q(brush.Color()));
    const bool drawDefault = m_view.DoDrawDataCell(item, row == m_view.Row(), textRect.adjusted(0, 0, 0, -1));
    // A negative bufRow means the column has no buffered record: a bound item then shows only its
    // background, while an unbound item still shows its edit text.
    if (drawDefault && (bufRow >= 0 || !item->Field())) {
        QString text = item->Field() ? item->DisplayText(bufRow) : item->EditText();
        // The handler may replace the text, but this reaches only the branches that draw it:
        // links, plain text and a Gantt cell without values. Blob and progress cells read the
        // field themselves.
        m_view.DoCalcDataPaintText(item, text);
        QWidget *cc = item->CustomControl();
        const TColumnEhType bar = item->GetBarType();
        // One widget stands for the item in all columns, so cells get a picture of it. The
        // exception is the current cell when the live control is visible there.
        if (cc && !(cc == m_input.CurrentCustomEdit() && cc->isVisible() && row == m_view.Row() && col == m_view.Col())) {
            m_view.InitCustomEdit(cc, item);
            const QRect cr = m_view.ControlRect(col, row);
            // grab() renders the widget at its present size, so the set-up and the resize both
            // have to come first.
            cc->resize(cr.size());
            const QPixmap shot = cc->grab();
            p.drawPixmap(cr.topLeft(), shot);
        } else if (cc) {
            // the control itself stands over the current cell
        } else if (item->ImageList() && item->ShowImageAndText()) {
            const int idx = item->GetImageIndex(bufRow);
            // The box is six pixels wider than the image, which puts the image three pixels in
            // from the left.
            const int boxW = item->ImageList()->Width() + 6;
            TCanvas canvas(&p);
            item->ImageList()->Draw(&canvas, textRect.left() + (boxW - item->ImageList()->Width()) / 2,
                                    textRect.top() + (textRect.height() - item->ImageList()->Height()) / 2, idx);
        } else if (bar == TInspectorEnumsEh::ctBlobField) {
            TField *f = item->Field();
            // Only a blob field shown as a memo keeps its letters as they are; in all other cases
            // the field's text is put in upper case.
            QString t = item->VisibleOptions()->VisibleType() == TVisibleEnums::vftMemo
                            ? (f->IsBlob() ? f->DataSet()->Text(bufRow, f) : f->DataSet()->Text(bufRow, f).toUpper())
                            : f->DataSet()->Text(bufRow, f).toUpper();
            WriteTextEh(&p, textRect.adjusted(2, 1, 0, 0), false, 0, 0, t, ui::taLeftJustify, ui::tlTop, item->WordWrap(),
                        true, 0, 0);
        } else if (bar == TInspectorEnumsEh::ctKeyImageList) {
            // Without an image list the cell stays empty; there is no fallback to text.
            if (item->ImageList()) {
                TCanvas canvas(&p);
                item->ImageList()->Draw(&canvas, textRect.left() + (textRect.width() - item->ImageList()->Width()) / 2,
                                        textRect.top() + (textRect.height() - item->ImageList()->Height()) / 2,
                                        item->GetImageIndex(bufRow));
            }
        } else if (bar == TInspectorEnumsEh::ctCheckboxes) {
            const QSize box = DefaultCheckBoxSize();
            int x = textRect.left() + 2;
            if (item->Alignment() == ui::taRightJustify)
                x = textRect.right() - 16;
            else if (item->Alignment() == ui::taCenter)
                x = textRect.left() + (textRect.width() - box.width()) / 2;
            // A cell too narrow for the box and its margins gets the box flush left, and the
            // intersection below cuts off the rest. With a box of 13 this applies below 17 pixels;
            // in a cell 100 wide, a centred box starts 43 pixels in.
            if (textRect.width() < box.width() + 4)
                x = textRect.left();
            const QRect b(x, textRect.top() + (textRect.height() - box.height()) / 2, box.width(), box.height());
            PaintButtonControlEh(&p, b.intersected(textRect), brush.Color(), TInspectorEnumsEh::bcsCheckboxEh, false,
                                 m_view.Flat(), false, true, item->CheckboxState(bufRow));
        } else if (bar == TInspectorEnumsEh::ctProgressView) {
            TField *f = item->Field();
            TDataSet *ds = f->DataSet();
            const TProgressOptionsEh *po = item->VisibleOptions()->ProgressOptions();
            TProgressValuesEh v;
            v.Value = VarAsFloat(ds->Cell(bufRow, f));
            // The fixed maximum from the options holds unless MaxField names a field of the data
            // set; then the same record's value replaces it. Colour and text are also taken from
            // the record only if their fields are found.
            v.MaxValue = po->MaxValue();
            if (TField *mf = ds->FindField(po->MaxField()))
                v.MaxValue = VarAsFloat(ds->Cell(bufRow, mf));
            if (TField *cf = ds->FindField(po->ColorField()))
                v.Color = TColor(VarAsInt(ds->Cell(bufRow, cf), clNone));
            if (TField *tf = ds->FindField(po->TextField()))
                v.CustomText = ds->DisplayText(bufRow, tf);
            DrawProgressView(&p, textRect, po, v, item->Alignment());
        } else if (bar == TInspectorEnumsEh::ctURLView) {
            // Overrides the item's font and the handler's text colour for the link look; the
            // restore at the end undoes it.
            QFont f = p.font();
            f.setUnderline(true);
            p.setFont(f);
            p.setPen(QColor(Qt::blue));
            WriteTextEh(&p, textRect, false, 3, 0, text, item->Alignment(), item->Layout(), false, item->EndEllipsis(), 0, 0);
        } else if (bar == TInspectorEnumsEh::ctGanttView) {
            TGanttChartEh chart;
            TField *f = item->Field();
            // Blob fields hand over their text and other fields the raw value. If the handler puts
            // no values into the chart, the cell falls back to ordinary text.
            const QVariant value = f->IsBlob() ? QVariant(f->DataSet()->Text(bufRow, f)) : f->DataSet()->Cell(bufRow, f);
            m_view.DoGanttValues(value, &chart);
            if (chart.HasValues())
                DrawGanttView(&p, textRect, &chart, item->VisibleOptions()->GanttOptions());
            else
                WriteTextEh(&p, textRect, false, 3, 0, text, item->Alignment(), item->Layout(), false,
                            item->EndEllipsis(), 0, 0);
        } else {
            WriteTextEh(&p, textRect, false, 3, 0, text, item->Alignment(), item->Layout(), item->WordWrap(),
                        item->EndEllipsis(), 0, 0);
        }
    }
    // Edit buttons shown on every row.
    if (item->AlwaysShowEditButton()) {
        // Width of the built-in button, and of extra buttons that give no width of their own.
        const int bw = m_view.Flat() ? FlatButtonWidth() + 1 : 16;
        int x = textRect.right() + 1;
        if (item->EditButtonsWidth() > 0 && item->ButtonStyle() != TInspectorEnumsEh::cbsNone) {
            // Only the ellipsis and up-down styles have pictures of their own here; each remaining
            // style is drawn as a drop-down button.
            const TDrawButtonControlStyleEh st = item->ButtonStyle() == TInspectorEnumsEh::cbsEllipsis ? TInspectorEnumsEh::bcsEllipsisEh
                                                 : item->ButtonStyle() == TInspectorEnumsEh::cbsUpDown ? TInspectorEnumsEh::bcsUpDownEh
                                                                                                       : TInspectorEnumsEh::bcsDropDownEh;
            PaintButtonControlEh(&p, QRect(x, cellRect.top(), bw, cellRect.height() - 1), brush.Color(), st, false,
                                 m_view.Flat(), false, item->DataLink() && item->DataLink()->Active(), ui::cbUnchecked);
            x += bw;
        }
        for (int i = 0; i < item->EditButtons()->Count(); ++i) {
            TEditButtonEh *b = item->EditButtons()->Items(i);
            if (!b->Visible())
                continue;
            // A flat button takes one pixel more than its own width, so 20 becomes 21. Hidden
            // buttons are skipped before this and take no space.
            const int w = b->Width() > 0 ? b->Width() + (m_view.Flat() ? 1 : 0) : bw;
            PaintButtonControlEh(&p, QRect(x, cellRect.top(), w, cellRect.height() - 1).intersected(cellRect),
                                 brush.Color(), DrawStyleOfEditButton(b->Style()), false, m_view.Flat(), false,
                                 item->DataLink() && item->DataLink()->Active(), ui::cbUnchecked);
            x += w;
        }
    }
    p.restore();
}

// Lets a handler set the colours first, then fills the background, then asks a second handler
// whether to go on with text, button and tree lines.
void TDataInspectorPainter::DrawCaptionCell(QPainter &p, int row, const QRect &r, TInspectorItemEh *item, bool focusedRow)
{
    p.save();
    TCanvas canvas(&p);
    canvas.Font()->Assign(m_view.CaptionFont());
    canvas.Brush()->SetColor(m_view.CaptionColor());
    // Has to run before the fill and before the font is read, because the handler works by
    // changing this canvas.
    m_view.DoDrawCaptionColor(item, row == m_view.Row(), &canvas);
    p.fillRect(r, Q(canvas.Brush()->Color()));
    if (m_view.Gradient())
        FillGradient(&p, r, clWhite, canvas.Brush()->Color(), TGradientColor::gdHorizontalEnd);
    // The indent moves the left edge and shortens the width by the same amount, so the right edge
    // stays. Indent 16, level 1 and width 120 give a start at 32 and a width of 88.
    QRect capRect(r.left() + (item->Level() + 1) * m_view.CaptionIndent(), r.top() + 1, r.width() - (item->Level() + 1) * m_view.CaptionIndent(), r.height() - 1);
    const QFont font = canvas.Font()->ToQFont();
    p.setFont(font);
    p.setPen(Q(canvas.Font()->Color()));
    const int h = QFontMetrics(font).height();
    QRect textRect = capRect;
    // Only the top is moved. A row 40 high with text 16 high puts it 11 pixels down; the maximum
    // keeps it from rising above the caption area in low rows.
    if (m_view.Options() & TInspectorOptionsEh::ovCenterCaptionVert)
        textRect.setTop(std::max(capRect.top(), r.top() + (r.height() - h - 2) / 2));
    const bool def = m_view.DoDrawCaptionCell(item, row == m_view.Row(), r.adjusted(0, 0, -1, 0), textRect);
    if (def) {
        WriteTextEh(&p, textRect, false, 0, 0, item->Caption(), ui::taLeftJustify, ui::tlTop, false, true, 0, 0);
        item->ButtonPoint = m_view.ButtonPt(r, item);
        if (item->HaveVisibleItem()) {
            const QPoint c = item->ButtonPoint;
            const QPixmap &glyph = item->Expanded() ? m_view.ButtonOptions()->CollapseGlyph : m_view.ButtonOptions()->ExpandGlyph;
            if (!glyph.isNull()) {
                // A glyph taller than the row is shrunk to leave one pixel for the row line;
                // scaledToHeight keeps its proportions.
                const QPixmap g = glyph.height() > r.height() - 1 ? glyph.scaledToHeight(r.height() - 1) : glyph;
                p.drawPixmap(c.x() - g.width() / 2, c.y() - g.height() / 2, g);
            } else {
                p.fillRect(QRect(QPoint(c.x() - 3, c.y() - 4), QPoint(c.x() + 2, c.y() + 3)), Q(clWindow));
                p.setPen(Q(clBlack));
                p.setBrush(Qt::NoBrush);
                p.drawRect(QRect(QPoint(c.x() - 5, c.y() - 4), QPoint(c.x() + 3, c.y() + 4)));
                // The horizontal stroke is always drawn and the vertical one only while collapsed,
                // which gives a minus for an open item and a plus for a closed one.
                p.drawLine(c.x() - 3, c.y(), c.x() + 1, c.y());
                if (!item->Expanded())
                    p.drawLine(c.x() - 1, c.y() - 2, c.x() - 1, c.y() + 2);
            }
        }
        PaintLines(p, r, item);
    }
    p.restore();
}

// Draws just the part of the tree lines that crosses this row. Pieces run to the row's edges so
// that they join up with those of the rows above and below.
void TDataInspectorPainter::PaintLines(QPainter &p, const QRect &r, TInspectorItemEh *item)
{
    if (!(m_view.Options() & TInspectorOptionsEh::ovShowTreeLines))
        return;
    p.setPen(QPen(Q(m_view.TreeLineColor()), 2));
    const QPoint b = m_view.ButtonPt(r, item);
    // Starts the line to the children seven pixels under the button's centre, leaving the button
    // itself clear.
    if (item->Expanded() && item->HaveVisibleItem())
        p.drawLine(b.x() - 1, b.y() + 7, b.x() - 1, r.bottom());
    // Climbs through the ancestors, one vertical line per level. A level with a later visible
    // sibling gets a line through the whole row. A last sibling gets a line down to the button
    // height in its own row only, and none in the rows of its descendants.
    for (TInspectorItemEh *it = item; it && it->ParentItem(); it = it->ParentItem()) {
        const int x = m_view.ButtonPt(r, it->ParentItem()).x() - 1;
        if (it->GetNextSibling(true))
            p.drawLine(x, r.top(), x, r.bottom());
        else if (it == item)
            p.drawLine(x, r.top(), x, b.y());
    }
    if (item->ParentItem()) {
        const int x = m_view.ButtonPt(r, item->ParentItem()).x() - 1;
        // The branch stops eight pixels before the button's centre, or two pixels before the
        // caption if there is no button.
        const int end = item->HaveVisibleItem() ? b.x() - 8 : r.left() + (item->Level() + 1) * m_view.CaptionIndent() - 2;
        p.drawLine(x, b.y(), end, b.y());
    }
}

void TDataInspectorPainter::DisplayIndicatorCell(QPainter &p, int col, const QRect &r)
{
    bool def = true;
    // The handler sees every column of the indicator row, and setting def to false leaves out both
    // the caption and the record mark.
    if (m_view.OnDrawIndicatorCell)
        m_view.OnDrawIndicatorCell(&m_view, col, r, def);
    if (!def)
        return;
    if (col == 0 && !m_view.IndicatorRow()->Caption().isEmpty()) {
        const QRect t(r.left() + (m_view.IndicatorRow()->TextAlignment() == ui::taLeftJustify ? m_view.CaptionIndent() : 0), r.top() + 1,
                      r.width(), r.height() - 1);
        WriteTextEh(&p, t, false, 0, 0, m_view.IndicatorRow()->Caption(), m_view.IndicatorRow()->TextAlignment(), ui::tlTop, false,
                    false, 0, 0);
    }
    if (m_view.DataLink()->Active() && col == m_view.ActiveRecordColumn()) {
        p.save();
        // The arrow and the insert mark are filled shapes without an outline; only the pencil case
        // sets a pen, because it is a single stroke.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(Qt::black));
        const QPoint c = r.center();
        switch (IndicatorImage()) {
        case 1: // edit pencil
            p.setPen(QPen(Qt::black, 2));
            p.drawLine(c.x() - 4, c.y() + 4, c.x() + 4, c.y() - 4);
            break;
        case 2: // insert mark
            p.drawEllipse(c, 3, 3);
            break;
        default: { // browse arrow
            QPolygon tri;
            tri << QPoint(c.x() - 2, c.y() - 4) << QPoint(c.x() + 2, c.y()) << QPoint(c.x() - 2, c.y() + 4);
            p.drawPolygon(tri);
            break;
        }
        }
        p.restore();
    }
}

// The inspector paints through a painter made for each paint event.
void TDBDataInspectorEh::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    TDataInspectorPainter(*this, *m_input).Paint(p);
    // a new current item is told once it has been painted
    TInspectorItemEh *active = GetActiveItem();
    if (active != m_lastActiveItem) {
        m_lastActiveItem = active;
        if (OnAfterSelectCell)
            OnAfterSelectCell(this, active);
    }
}

} // namespace kv
