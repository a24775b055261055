#pragma once
// The result tables of an analytic frame and the grid that shows them: the memory table that reports
// layout changes to the frame, the result fields, and the read-only result grid with sums in its
// footer, multi-level titles and a menu in the indicator title that shows and hides columns.
#include "controls/TaskGrid.h"
#include "platform/db/MemoryData.h"

#include <map>

namespace kv {

class TMenuItem;

class TAnalyticDataSet : public TMMemoryData {
    Q_OBJECT
public:
    explicit TAnalyticDataSet(TComponent *owner = nullptr);
    // Called with the data set after a field's visibility, position or display width changed
    // while it is in browse state.
    TDataSetNotifyEvent OnLayoutChanged;

protected:
    void DoLayoutChanged() override;
};

// A result field owned by the data set and attached to it. Type codes: 1 string (500 characters),
// 3 integer, 6 float, 11 date-time; any other code raises EDatabaseError.
TField *CreateResultField(TDataSet *dataSet, const QString &name, const QString &displayLabel, int typeCode);

class TAnalyticDBGrid : public TBaseDBGrid {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassName", "TAnalyticDBGrid")
public:
    explicit TAnalyticDBGrid(TComponent *owner = nullptr);

    // The column items now in the indicator menu and the fields they show and hide.
    std::map<TMenuItem *, TField *> FColumnItems;
    // After the user showed or hid a column from the indicator menu; gets the grid's data set.
    TDataSetNotifyEvent OnColumnToggled;

    // Handler of the grid's request for its indicator title menu: the column items, made again.
    void BuildColumnMenu(TDBGridEh *grid, TPopupMenu *&menu);
    // Click handler of every column item.
    void ToggleColumn(QObject *sender);
};

} // namespace kv
