#pragma once
// What a task's grid shows, read as the user reads it.
#include "controls/TaskGrid.h"
#include "platform/db/DataSetModel.h"

#include <QHeaderView>
#include <QStringList>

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

} // namespace kvtest
