#pragma once
// A grid on the design surface bound to a data set shows the columns it will have when it runs: one per field
// of the data set's field list the grid lists, titled as the field, over an empty table of the surface's own.
// Nothing is opened on the database and nothing of it is written into the grid's row.
namespace kv {

class TTask;
class TTaskDBGrid;

// Shows the grid's columns from the task's rows as they are now (none when it names no data set).
void ShowBoundColumns(TTaskDBGrid *grid, TTask *task);

} // namespace kv
