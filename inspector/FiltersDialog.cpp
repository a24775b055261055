#include "inspector/FiltersDialog.h"

#include "foundation/Values.h"
#include "platform/core/Notifier.h"
#include "platform/ui/StdCtrls.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kv {

namespace {
constexpr int kShownPairs = 11; // rows of an empty table
}

TListFiltersDialog::TListFiltersDialog(TComponent *owner) : TMDialog(owner)
{
    SetName(QStringLiteral("ListFiltersDialog"));
    SetBorderStyle(bsToolWindow);
    SetHeight(300);
    SetWidth(350);
    SetCaption(QStringLiteral("Список расширений"));
    auto *panel = SetupControl(new TPanel(this), QStringLiteral("GridPanel"), this, alClient);
    m_grid = new QTableWidget(panel);
    m_grid->setObjectName(QStringLiteral("Grid"));
    m_grid->setColumnCount(2);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Расширение")});
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(18);
    m_grid->setColumnWidth(0, 200);
    m_grid->setColumnWidth(1, 100);
    m_grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid);
    connect(m_grid, &QTableWidget::cellChanged, this, [this](int r, int c) { CellChanged(r, c); });
    SetRows({});
}

QList<QPair<QString, QString>> TListFiltersDialog::SplitFilter(const QString &filter)
{
    QList<QPair<QString, QString>> pairs;
    qsizetype pos = 0;
    while (pos < filter.size()) {
        const qsizetype bar = filter.indexOf(QLatin1Char('|'), pos);
        if (bar < 0)
            break;
        const QString description = filter.mid(pos, bar - pos);
        const qsizetype next = filter.indexOf(QLatin1Char('|'), bar + 1);
        const QString mask = next < 0 ? filter.mid(bar + 1) : filter.mid(bar + 1, next - bar - 1);
        pairs.append({description, mask});
        if (next < 0)
            break;
        pos = next + 1;
    }
    return pairs;
}

void TListFiltersDialog::SetRows(const QList<QPair<QString, QString>> &pairs)
{
    m_filling = true;
    m_grid->clearContents();
    m_grid->setRowCount(std::max<int>(kShownPairs, int(pairs.size()) + 1));
    for (int r = 0; r < m_grid->rowCount(); ++r)
        for (int c = 0; c < 2; ++c)
            m_grid->setItem(r, c, new QTableWidgetItem(r < pairs.size() ? (c == 0 ? pairs[r].first : pairs[r].second) : QString()));
    m_filling = false;
}

void TListFiltersDialog::CellChanged(int row, int column)
{
    if (m_filling)
        return;
    QTableWidgetItem *item = m_grid->item(row, column);
    if (!item)
        return;
    QString text = item->text();
    if (text.contains(QLatin1Char('|'))) {
        m_filling = true;
        text.remove(QLatin1Char('|'));
        item->setText(text);
        m_filling = false;
        NotifyWarning(QStringLiteral("Символ \"|\" разделяет наименования и расширения и не может быть частью ячейки."));
    }
    // a filled last row opens another
    if (row == m_grid->rowCount() - 1 && !text.isEmpty()) {
        m_filling = true;
        m_grid->setRowCount(row + 2);
        for (int c = 0; c < 2; ++c)
            m_grid->setItem(row + 1, c, new QTableWidgetItem(QString()));
        m_filling = false;
    }
}

QString TListFiltersDialog::BuildFilter() const
{
    QString text;
    for (int r = 0; r < m_grid->rowCount(); ++r) {
        const QString description = m_grid->item(r, 0) ? m_grid->item(r, 0)->text() : QString();
        const QString mask = m_grid->item(r, 1) ? m_grid->item(r, 1)->text() : QString();
        if (description.isEmpty() || mask.isEmpty())
            continue;
        text = JoinWithSeparator(text, description + QLatin1Char('|') + mask, QStringLiteral("|"));
    }
    return text;
}

bool TListFiltersDialog::Execute(QString &filter)
{
    SetRows(SplitFilter(filter));
    if (ShowModal() != mrOk)
        return false;
    // a cell still being typed in counts
    if (QWidget *editor = m_grid->focusWidget(); editor && editor != m_grid)
        m_grid->setFocus();
    filter = BuildFilter();
    return true;
}

} // namespace kv
