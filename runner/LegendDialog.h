#pragma once
// The explanation of a data set's row colouring and row icons: the two fixed colourings (service and
// read-only fields) and the data set's own legends, colours in one group and icons in another.
#include "components/BaseForms.h"

namespace kv {

class TListView;
class TTaskLegends;

class TLegendDialog : public TMDialog {
    Q_OBJECT
public:
    explicit TLegendDialog(TComponent *owner = nullptr);

    TListView *LegendListView = nullptr;
    // Copies of what is shown: the fixed two first, then the data set's legends with a comment.
    TTaskLegends *Legends() const { return m_legends; }

    // Fills the list from the data set's legends (none: only the fixed two).
    void Prepare(const TTaskLegends *legends);
    // Prepare, then modal.
    void Execute(const TTaskLegends *legends);
    // The height the dialog takes for its groups and rows (never lower than it is).
    static int ListHeight(int groups, int rows) { return 25 * groups + 24 * rows + 40; }
    int GroupCount() const { return m_groups; }
    int RowCount() const { return m_rows; }

    void DoShow() override;

private:
    TTaskLegends *m_legends;
    int m_groups = 0;
    int m_rows = 0;
};

} // namespace kv
