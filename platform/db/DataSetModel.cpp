/*
 * Shows a data set as a Qt table model: a private data link receives the data set's notices, and
 * the model turns them into row inserts, removals, repaints or a full reset. m_rows is the number
 * of rows the views have been told of; it may lag behind the data set's BufferedRows, and
 * AppendFetched closes the gap. Changes that cannot be matched to m_rows end in Rebuild, which
 * takes columns and rows anew. Cell texts are not kept here but read from the data set by row, and
 * setData writes back through the data set's current record.
 */
#include "platform/db/DataSetModel.h"

#include "platform/core/ErrorLog.h"

#include <QScopedValueRollback>
#include <utility>

namespace kv {

// Passes the link's virtual notices on to the model. OnLinkActive and OnFieldsChanged run before
// Rebuild, so a view can prepare its columns before ColumnFields is asked for them.
class TDataSetTableModel::TModelLink : public TDataLink {
public:
    explicit TModelLink(TDataSetTableModel *model) : m_model(model) {}
    void ActiveChanged() override
    {
        if (m_model->OnLinkActive)
            m_model->OnLinkActive(Active());
        m_model->Rebuild();
    }
    void LayoutChanged() override
    {
        if (m_model->OnFieldsChanged)
            m_model->OnFieldsChanged();
        m_model->Rebuild();
    }
    void DataSetChanged() override { m_model->Rebuild(); }
    void DataSetScrolled(int) override { m_model->AppendFetched(); }
    void RecordChanged(TField *) override { m_model->RecordChanged(); }
    void RowsChanged(const TRowsChange &change) override { m_model->RowsChanged(change); }

private:
    TDataSetTableModel *m_model;
};

TDataSetTableModel::TDataSetTableModel(QObject *parent)
    : QAbstractTableModel(parent), m_link(std::make_unique<TModelLink>(this))
{
}

TDataSetTableModel::~TDataSetTableModel()
{
    // Detaching here, while the model's members still exist, lets the closing notice run through
    // OnLinkActive and Rebuild; the link's own destructor sends no such notice.
    m_link->SetDataSource(nullptr);
}

TDataSource *TDataSetTableModel::DataSource() const
{
    return m_link->DataSource();
}

void TDataSetTableModel::SetDataSource(TDataSource *source)
{
    m_link->SetDataSource(source);
    Rebuild();
}

void TDataSetTableModel::Rebuild()
{
    // Columns and rows change only between begin and end of the reset, and a closed link leaves
    // both empty.
    beginResetModel();
    m_columns.clear();
    m_rows = 0;
    TDataSet *ds = m_link->DataSet();
    if (m_link->Active() && ds) {
        if (ColumnFields)
            m_columns = ColumnFields();
        else
            for (TField *f : ds->FieldList())
                if (f->Visible())
                    m_columns << f;
        m_rows = ds->BufferedRows();
    }
    endResetModel();
}

// Rows the data set fetched meanwhile (moving, locating) become rows of the model.
void TDataSetTableModel::AppendFetched()
{
    TDataSet *ds = m_link->DataSet();
    if (!ds || !m_link->Active())
        return;
    const int rows = ds->BufferedRows();
    if (rows > m_rows) {
        // Qt wants the first and last new row, and the count changed between the two calls: with
        // 100 rows shown and 150 buffered, rows 100 to 149 are inserted.
        beginInsertRows(QModelIndex(), m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    } else if (rows < m_rows) {
        Rebuild(); // rows went away without a word: start over
    }
}

void TDataSetTableModel::RowDataChanged(int row)
{
    // Without columns the right-hand index would be built from column -1, so nothing is emitted.
    if (row >= 0 && row < m_rows && !m_columns.isEmpty())
        emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

// A field of the record being edited changed: its row shows the edited values.
void TDataSetTableModel::RecordChanged()
{
    TDataSet *ds = m_link->DataSet();
    if (m_quiet || !ds || !m_link->Active())
        return;
    // The current row may lie beyond the rows shown so far; it has to be in the model before it
    // can be repainted.
    AppendFetched();
    RowDataChanged(ds->CurrentRow());
}

void TDataSetTableModel::RowsChanged(const TRowsChange &change)
{
    TDataSet *ds = m_link->DataSet();
    if (!ds || !m_link->Active())
        return;
    // BufferedRows already includes the change, while m_rows is still the count before it. Each
    // case below checks the two against each other before touching the model.
    const int rows = ds->BufferedRows();
    const int first = change.Row, count = change.Count;
    // a change among rows the model has not shown yet arrives with them
    if (first >= m_rows || count <= 0) {
        AppendFetched();
        return;
    }
    switch (change.Kind) {
    case TRowsChange::rcChanged:
        if (rows < m_rows) {
            Rebuild();
            return;
        }
        if (!m_columns.isEmpty())
            emit dataChanged(index(first, 0), index(std::min(first + count, m_rows) - 1, int(m_columns.size()) - 1));
        break;
    case TRowsChange::rcInserted:
        // rows - count is the buffer size before the insert. With 100 rows shown, 151 buffered and
        // 1 inserted, 150 is not below 100, so the insert is reported alone and the final
        // AppendFetched adds the other 50.
        if (rows - count < m_rows) {
            Rebuild();
            return;
        }
        beginInsertRows(QModelIndex(), first, first + count - 1);
        m_rows += count;
        endInsertRows();
        break;
    case TRowsChange::rcRemoved:
        // A removal reaching past the shown rows, or a former size (rows + count) below m_rows,
        // cannot be reported as one range, so the model resets.
        if (first + count > m_rows || rows + count < m_rows) {
            Rebuild();
            return;
        }
        beginRemoveRows(QModelIndex(), first, first + count - 1);
        m_rows -= count;
        endRemoveRows();
        break;
    }
    AppendFetched();
}

TField *TDataSetTableModel::FieldOfColumn(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns[column] : nullptr;
}

int TDataSetTableModel::ColumnOfField(const TField *field) const
{
    return int(m_columns.indexOf(const_cast<TField *>(field)));
}

int TDataSetTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TDataSetTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TDataSetTableModel::data(const QModelIndex &index, int role) const
{
    TDataSet *ds = m_link->DataSet();
    TField *f = FieldOfColumn(index.column());
    // The row is checked against the data set's own count, not m_rows, since rows may already be
    // gone there before the model hears of it.
    if (!ds || !f || !ds->Active() || index.row() >= ds->BufferedRows())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        try {
            return role == Qt::DisplayRole ? ds->DisplayText(index.row(), f) : ds->Text(index.row(), f);
        } catch (const Exception &) {
            return QString(); // a value the field cannot show paints empty
        }
    }
    if (role == Qt::TextAlignmentRole) {
        if (IsNumericType(f->DataType()))
            return QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    }
    return {};
}

bool TDataSetTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    TDataSet *ds = m_link->DataSet();
    TField *f = FieldOfColumn(index.column());
    if (role != Qt::EditRole || !ds || !f || !f->CanModify())
        return false;
    try {
        if (ds->CurrentRow() != index.row()) {
            // The record being left must be out of edit state before the move. SetRecNo counts
            // from 1, so row 4 is record 5.
            ds->CheckBrowseMode();
            ds->SetRecNo(index.row() + 1);
        }
        const bool wasBrowsing = ds->State() == dsBrowse;
        // The post-on-write flag is used up only when the record was not browsing, because ||
        // skips the exchange otherwise; it then serves a single write.
        const bool post = (wasBrowsing || std::exchange(m_postOnWrite, false)) && !m_holdPosts;
        // a value the record holds already is no edit
        if (wasBrowsing && ds->Text(index.row(), f) == value.toString())
            return true;
        // a record left in edit state repaints as its fields change
        const QScopedValueRollback<bool> quiet(m_quiet, post);
        // When a post follows, m_quiet silences RecordChanged for these steps. The rollback
        // restores it on a throw too, before the handler below runs, which therefore repaints the
        // row itself.
        ds->Edit();
        f->SetAsString(value.toString());
        if (post)
            ds->Post();
    } catch (const Exception &) {
        // the record keeps what was typed (a refused post leaves it in edit state), and the next post tries again
        if (ds->State() == dsEdit || ds->State() == dsInsert)
            RowDataChanged(ds->CurrentRow());
        if (OnWriteError)
            OnWriteError(std::current_exception());
        else
            LogCurrentException("TDataSetTableModel: a value not written");
        return false;
    }
    return true;
}

QVariant TDataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    TField *f = FieldOfColumn(section);
    return f ? QVariant(f->DisplayLabel()) : QVariant();
}

Qt::ItemFlags TDataSetTableModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags fl = QAbstractTableModel::flags(index);
    TField *f = FieldOfColumn(index.column());
    if (f && f->CanModify())
        fl |= Qt::ItemIsEditable;
    return fl;
}

bool TDataSetTableModel::canFetchMore(const QModelIndex &parent) const
{
    TDataSet *ds = m_link->DataSet();
    return !parent.isValid() && ds && m_link->Active() && (ds->BufferedRows() > m_rows || !ds->AllFetched());
}

void TDataSetTableModel::fetchMore(const QModelIndex &parent)
{
    TDataSet *ds = m_link->DataSet();
    if (parent.isValid() || !ds || !m_link->Active())
        return;
    // Fetches only when the buffer holds nothing new. With 100 rows shown, EnsureRow(199) asks for
    // the next 100; rows buffered already are just appended.
    if (ds->BufferedRows() <= m_rows)
        ds->EnsureRow(m_rows + kFetchRows - 1);
    AppendFetched();
}

} // namespace kv
