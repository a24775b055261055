#pragma once
// The memory table: a data set whose rows live only in memory, with persistent fields made at run
// time before it opens. Closing it drops every row, so each filling starts from an empty table.
// Adds to the data set an in-place sort and a hook that tells when the field layout changed while
// browsing (a field shown, hidden, moved or resized).
#include "platform/db/DataSet.h"

namespace kv {

class TMMemoryData : public TDataSet {
    Q_OBJECT
public:
    explicit TMMemoryData(TComponent *owner = nullptr);

    // Sorts the rows in place by the fields of a ";" list, in list order; equal rows keep their
    // order. Texts compare without regard to case when caseInsensitive; nulls come first in
    // ascending order. The current record stays on the same row; controls see one data change.
    void SortOnFields(const QString &fieldNames, bool caseInsensitive = true, bool descending = false);
    // Drops every row and stays open (closed: nothing).
    void EmptyTable();

    void DataEvent(TDataEvent event, qintptr info) override;

protected:
    // A field's Visible, Index or DisplayWidth changed while the table is in browse state.
    virtual void DoLayoutChanged() {}
};

} // namespace kv
