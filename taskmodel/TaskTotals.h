#pragma once
// Totals of a task data set's fields (sum, average, minimum, maximum, count, a custom expression):
// on the server over the data set's query, or over the rows fetched. The results go into each
// field description's aggregate options.
namespace kv {

class TTaskDataSet;

class TTaskTotals {
public:
    explicit TTaskTotals(TTaskDataSet &dataSet) : m_ds(dataSet) {}
    TTaskTotals(const TTaskTotals &) = delete;
    TTaskTotals &operator=(const TTaskTotals &) = delete;

    void CalcOnServer();
    void CalcLocal();
    // Again after a row was written or removed: locally or by the server, as the data set says.
    void Recalc();
    void Reset();

private:
    TTaskDataSet &m_ds;
};

} // namespace kv
