// The property inspector's painting: its rows, names, values and the lines between them.
#include "inspector/ClassInspector.h"
#include "inspector/ClassInspectorShared.h"
#include "platform/core/Exceptions.h"

#include <QPainter>

#include <algorithm>

namespace kv {

// ---- painting -----------------------------------------------------------------------------------------

void TClassInspector::PaintRows(QPainter &p, const QRect &exposed)
{
    p.fillRect(exposed, Qt::white);
    if (m_noRows)
        return;
    p.setFont(font());
    const int first = std::max(0, GetIndexOnHeight(exposed.top()) - 1);
    for (int i = first; i < Count(); ++i) {
        if (GetHeightOnIndex(i) > exposed.bottom() + 1)
            break;
        DrawOneLine(p, i, i == m_itemIndex);
    }
}

void TClassInspector::DrawOneLine(QPainter &p, int i, bool selected)
{
    TMPropertyItem *item = GetItem(i);
    TMPropertyEditor *editor = item->Editor.get();
    const int top = GetHeightOnIndex(i), h = GetRowHeight(i), s = SplitterPos(), W = m_pb->width();
    const int d = DpiShift(this);
    const TEditorAttributes a = editor->GetAttributes();
    const QString propName = editor->GetName();
    QString name = ShownName(i);
    int nameIndent = d + 13;
    if (item->SubList) {
        nameIndent = d + 1;
        name.prepend(item->Expanded ? QLatin1Char('-') : QLatin1Char('+'));
    }
    editor->Indent = MeasureRowHeight(i); // a value after its picture or box, whatever lines the name takes
    const QRect nameCell(QPoint(0, top), QPoint(s - 1, top + h - 1));
    if (selected) {
        p.setPen(Qt::lightGray);
        p.drawLine(0, top - 1, W, top - 1);
        p.drawLine(0, top + h - 1, W, top + h - 1);
        p.fillRect(nameCell, QColor(0xC0, 0xC0, 0xC0));
        p.setPen(Qt::blue);
        p.drawLine(s - 1, top - 1, s - 1, top + h);
    } else {
        QPen pen(Qt::lightGray);
        pen.setStyle(i == Count() - 1 ? Qt::SolidLine : Qt::DotLine);
        p.setPen(pen);
        p.drawLine(0, top + h - 1, W, top + h - 1);
        p.setPen(Qt::blue);
        p.drawLine(s - 1, top, s - 1, top + h - 1);
    }
    // the grip of a row that holds several lines; a one-line row is sized by the same drag without it, one made tall
    // only by its wrapped name too
    if ((a & eaResizableRow) && MeasureRowHeight(i) > m_defaultRowHeight) {
        p.setPen(Qt::blue);
        p.drawLine(s / 2 - s / 4, top + h - 1, s / 2 + s / 4, top + h - 1);
    }
    const bool ro = IsPropReadOnly(item);
    if (ro)
        p.fillRect(QRect(QPoint(s, top), QPoint(W, top + h - 2)), ColorToQColor(m_colorReadOnly));
    DrawProperty(p, nameCell, i, name, nameIndent, d, propName);
    p.setPen(editor->ShowsUnfit() ? QColor(Qt::red) : QColor(0, 0, 0x80));
    const QRect valueRect(QPoint(s + 2, top + 1), QPoint(W, top + h - 2));
    try {
        if (a & eaOwnerDraw) {
            // a picture or a box as high as the row's own line, not as its wrapped name
            editor->DrawValue(p, QRect(valueRect.topLeft(), QSize(valueRect.width(), std::min(valueRect.height(), MeasureRowHeight(i) - 2))));
        } else if (!selected || ro) {
            const QString text = editor->DisplayText();
            const QStringList lines = text.split(QLatin1Char('\n'));
            const int lh = p.fontMetrics().height();
            int y = valueRect.top();
            for (const QString &line : lines) {
                if (y + lh > valueRect.bottom() + 2 && y != valueRect.top())
                    break;
                p.drawText(QRect(valueRect.left(), y, valueRect.width(), std::min(lh, valueRect.height())),
                           Qt::AlignLeft | Qt::AlignVCenter,
                           p.fontMetrics().elidedText(line, Qt::ElideRight, valueRect.width()));
                y += lh;
            }
        }
    } catch (...) {
        // shown once, after the paint
        if (!m_shownErrors.contains(editor->Path)) {
            m_shownErrors.insert(editor->Path);
            ShowErrorOnce(std::current_exception());
        }
    }
}

void TClassInspector::DrawProperty(QPainter &p, const QRect &rect, int index, const QString &nameIn, int nameIndent, int d,
                                   const QString &propName)
{
    QString name = nameIn;
    const int depth = GetOffset(index);
    int x = depth * (d + 12) + nameIndent;
    const int y = rect.top() + 1;
    p.setPen(Qt::blue);
    p.setBrush(Qt::white);
    const bool sub = nameIndent < 12;
    if (sub) {
        p.drawRect(QRect(QPoint(x + 1, y + d + 2), QPoint(x + 9, y + d + 10)));
        p.drawLine(x + 3, y + d + 6, x + 7, y + d + 6);
        if (name.startsWith(QLatin1Char('+')))
            p.drawLine(x + 5, y + d + 4, x + 5, y + d + 8);
        name.remove(0, 1);
        x += d + 12;
    } else if (depth > 0) {
        p.drawLine(x - 11, rect.top() + 3, x - 11, rect.bottom() - 3);
    }
    p.setBrush(Qt::NoBrush);
    p.save();
    p.setPen(sub ? Qt::blue : Qt::black);
    TMPropertyItem *item = GetItem(index);
    DoDrawProperty(InstanceClass(item->Editor.get()), propName, p);
    // the comment's mark keeps its place at the cell's right: the name stops before it; a name longer than its
    // room goes on in the lines below (the row was made as high), cut only when a word alone is wider
    const bool commented = !GetComment(item).isEmpty();
    const int room = std::max(rect.right() - (commented ? 16 : 0) - x + 1, 0);
    const QFontMetrics fm(p.font()); // as the row's height was measured
    const QRect wrapped = fm.boundingRect(QRect(0, 0, room, 1 << 20), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, name);
    const bool whole = wrapped.width() <= room && wrapped.height() <= rect.bottom() - y + 1;
    const int textHeight = whole ? wrapped.height() : fm.height();
    int textTop = y;
    if (textHeight < rect.bottom() - y)
        textTop = y + (rect.bottom() - y - textHeight) / 2;
    const QRect r(QPoint(x, textTop), QPoint(x + room - 1, rect.bottom()));
    if (whole) {
        m_cutNames.remove(index);
        p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, name);
    } else {
        m_cutNames.insert(index);
        p.drawText(r, Qt::AlignLeft | Qt::AlignTop, fm.elidedText(name, Qt::ElideRight, room));
    }
    p.restore();
    if (commented) {
        p.setPen(Qt::blue);
        p.drawText(QRect(rect.right() - 15, y, 12, 12), Qt::AlignCenter, QStringLiteral("?"));
    }
}

} // namespace kv
