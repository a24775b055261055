#pragma once
// TListFiltersDialog: the file-type filter of an open or save dialog ("Text files|*.txt|All files|*.*") edited
// as a table of description and mask pairs. The table edits a copy: OK rebuilds the text, Cancel and the close
// box leave it. The table has one empty row more than the pairs it holds, so every pair of the text is shown;
// a "|" typed into a cell is refused, since it would split the pair.
#include "components/BaseForms.h"

#include <QList>
#include <QPair>

class QTableWidget;

namespace kv {

class TListFiltersDialog : public TMDialog {
    Q_OBJECT
public:
    explicit TListFiltersDialog(TComponent *owner = nullptr);

    // Shows the pairs of the filter; with OK the filter becomes the text of the filled rows.
    bool Execute(QString &filter);

    QTableWidget *Grid() const { return m_grid; }

    // The pairs of a filter text; a trailing description without a mask is dropped.
    static QList<QPair<QString, QString>> SplitFilter(const QString &filter);
    // The text of the rows whose description and mask are both filled.
    QString BuildFilter() const;

private:
    void SetRows(const QList<QPair<QString, QString>> &pairs);
    void CellChanged(int row, int column);
    QTableWidget *m_grid = nullptr;
    bool m_filling = false;
};

} // namespace kv
