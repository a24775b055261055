#pragma once
// The designer's look, before a save, for what stays empty when the task runs: grids whose data set nothing
// opens (no event runs its "Open" or "ReOpen", no filter it binds reopens it, no analytic view runs it and no
// master it stands under opens it), which show no rows and no column titles without a word; and Excel sheets
// without a field, which the export refuses.
#include <QString>
#include <vector>

namespace kv {

class THost;
class TTask;

struct TUnopenedGrid {
    int GridID = 0;
    QString Grid;
    int DataSetID = 0;
    QString DataSet;
};

struct TFieldlessSheet {
    int ExcelID = 0;
    QString Excel;
    QString Sheet;
};

// The grids of the task, in the task's order, whose data set nothing opens.
std::vector<TUnopenedGrid> GridsOpenedByNothing(const TTask *task);
// The enabled sheets of the task's Excel exports, in the task's order, under which no enabled field stands.
std::vector<TFieldlessSheet> ExcelSheetsWithoutFields(const TTask *task);
// With such grids or sheets, asks whether to save all the same; true: save (also when there are none).
bool AskSaveWithUnopenedGrids(THost *host, const TTask *task);

} // namespace kv
