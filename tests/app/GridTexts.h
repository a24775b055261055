#pragma once
// What a task's grid or a tree shows, read as the user reads it.
#include "controls/TaskGrid.h"
#include "platform/db/DataSetModel.h"
#include "platform/grid/GridParts.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStringList>
#include <QTreeWidget>
#include <algorithm>

namespace kvtest {

// The texts of the column under that title, top to bottom (none when no column has the title).
inline QStringList ColumnTexts(kv::TTaskDBGrid *grid, const QString &title)
{
    QStringList out;
    int column = -1;
    for (int c = 0; c < grid->Model()->columnCount(); ++c)
        if (grid->Model()->headerData(c, Qt::Horizontal).toString() == title)
            column = c;
    for (int r = 0; column >= 0 && r < grid->Model()->rowCount(); ++r)
        out << grid->Model()->index(r, column).data().toString();
    return out;
}

// The titles of the columns the grid shows, left to right.
inline QStringList ColumnTitles(kv::TTaskDBGrid *grid)
{
    QStringList out;
    QHeaderView *header = grid->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (!header->isSectionHidden(c) && header->sectionSize(c) > 0)
            out << grid->Model()->headerData(c, Qt::Horizontal).toString();
    }
    return out;
}

// The columns whose title or current row (both may be drawn bold) is wider than the column shows them:
// "title: text" for each.
inline QStringList CutCells(kv::TDBGridEh *grid)
{
    QStringList out;
    kv::TDataSet *ds = grid->DataSet();
    QFont cells = grid->font(), titles = grid->TitleHeader()->font();
    cells.setBold(true);
    titles.setBold(true);
    const QFontMetrics cellMetrics(cells), titleMetrics(titles);
    for (kv::TColumnEh *c : grid->Columns()) {
        if (!c->Field() || grid->isColumnHidden(c->Index()))
            continue;
        const int room = grid->columnWidth(c->Index()) - 6;
        const QString title = c->Title()->Caption.split(QLatin1Char('|')).last();
        if (titleMetrics.horizontalAdvance(title) > room)
            out << title + QStringLiteral(": title");
        const QString text = ds && ds->Active() ? ds->DisplayText(ds->CurrentRow(), c->Field()) : QString();
        if (cellMetrics.horizontalAdvance(text) > room)
            out << title + QStringLiteral(": ") + text;
    }
    return out;
}

// Where an open item's text ends (after its indent and picture) in the tree's viewport; -1 for an item not shown.
inline int TreeItemTextEnd(QTreeWidget *tree, QTreeWidgetItem *item)
{
    const QRect at = tree->visualItemRect(item);
    if (at.isEmpty())
        return -1;
    const int picture = item->icon(0).isNull() ? 0 : tree->iconSize().width() + 4;
    return at.left() + picture + QFontMetrics(tree->font()).horizontalAdvance(item->text(0)) + 4;
}

// The open items of a tree whose text runs past the tree's visible width.
inline QStringList CutTreeItems(QTreeWidget *tree)
{
    QStringList out;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (TreeItemTextEnd(tree, *it) > tree->viewport()->width())
            out << (*it)->text(0);
    return out;
}

// The room left of the tree's visible width after its widest open text.
inline int TreeRoomAfterTexts(QTreeWidget *tree)
{
    int end = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        end = std::max(end, TreeItemTextEnd(tree, *it));
    return tree->viewport()->width() - end;
}

} // namespace kvtest
