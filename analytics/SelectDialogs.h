#pragma once
// The two small modal windows of the analytic view: the grouping field of a new grouping frame, and the
// date range, period, step and number of steps of a dynamic or state analytic opened as a sub-analytic.
#include "analytics/AnalyticValues.h"
#include "components/BaseForms.h"

namespace kv {

class TBaseTreeView;
class TLabel;

class TSelectGroupingDialog : public TMForm {
    Q_OBJECT
public:
    explicit TSelectGroupingDialog(TComponent *owner = nullptr);

    TBaseTreeView *GroupTreeView = nullptr;

    // The field the user clicked (or the only free one, without showing the window); null when closed
    // otherwise.
    TGroupingItem *Execute(const TGroupingItems *items, const TAnalyticValues *values);
    // A click on a field's icon or label closes the window with OK; folders, buttons and empty space do not.
    void TreeClick(QObject *sender);

private:
    bool HitsIconOrLabel(TTreeNode *node, const QPoint &pos) const;
    QPoint m_releasePos;
};

class TSelectDynamicDialog : public TMDialog {
    Q_OBJECT
public:
    explicit TSelectDynamicDialog(TComponent *owner = nullptr);

    // Made by Execute.
    TComboBox *FieldEdit = nullptr;
    TLabel *BeginLabel = nullptr;
    TDBDateTimeEditEh *BeginDate = nullptr;
    TLabel *EndLabel = nullptr;
    TDBDateTimeEditEh *EndDate = nullptr;
    TLabel *StepLabel = nullptr;
    TComboBox *StepEdit = nullptr;
    TLabel *CountLabel = nullptr;
    TStepCountEdit *CountEdit = nullptr;

    // The item has a dynamic or a state analytic. True when the user confirmed: the choices are then
    // written into the values; else the values stay as they were. Called once per dialog.
    bool Execute(const TAnalyticItem *item, TAnalyticValues *values, bool keepStep);
    // OK is refused while the analytic offers no date range.
    bool CloseQuery() override;
};

} // namespace kv
