#pragma once
// The designer's look, before a save, for grids whose data set nothing opens when the task runs: no event
// runs its "Open" or "ReOpen", no filter it binds reopens it, no analytic view runs it and no master it
// stands under opens it. Such a grid shows no rows and no column titles, without a word.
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

// The grids of the task, in the task's order, whose data set nothing opens.
std::vector<TUnopenedGrid> GridsOpenedByNothing(const TTask *task);
// With such grids, asks whether to save all the same; true: save (also when there are none).
bool AskSaveWithUnopenedGrids(THost *host, const TTask *task);

} // namespace kv
