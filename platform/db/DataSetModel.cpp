#include "platform/db/DataSetModel.h"

namespace kv {

class TDataSetTableModel::TModelLink : public TDataLink {
public:
    explicit TModelLink(TDataSetTableModel *model) : m_model(model) {}
    void ActiveChanged() override { m_model->Rebuild(); }
    void LayoutChanged() override { m_model->Rebuild(); }
    void DataSetChanged() override { m_model->Rebuild(); }
    void DataSetScrolled(int) override { m_model->CurrentRecordChanged(); }
    void RecordChanged(TField *) override { m_model->CurrentRecordChanged(); }

private:
    TDataSetTableModel *m_model;
};

TDataSetTableModel::TDataSetTableModel(QObject *parent)
    : QAbstractTableModel(parent), m_link(std::make_unique<TModelLink>(this))
{
}

TDataSetTableModel::~TDataSetTableModel()
{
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
    beginResetModel();
    m_columns.clear();
    m_rows = 0;
    TDataSet *ds = m_link->DataSet();
    if (m_link->Active() && ds) {
        for (TField *f : ds->FieldList())
            if (f->Visible())
                m_columns << f;
        m_rows = ds->BufferedRows();
    }
    endResetModel();
}

void TDataSetTableModel::CurrentRecordChanged()
{
    TDataSet *ds = m_link->DataSet();
    if (!ds || !m_link->Active())
        return;
    // rows fetched while moving become rows of the model
    const int rows = ds->BufferedRows();
    if (rows > m_rows) {
        beginInsertRows(QModelIndex(), m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    } else if (rows < m_rows) {
        Rebuild();
        return;
    }
    if (ds->CurrentRow() >= 0 && !m_columns.isEmpty())
        emit dataChanged(index(ds->CurrentRow(), 0), index(ds->CurrentRow(), int(m_columns.size()) - 1));
}

TField *TDataSetTableModel::FieldOfColumn(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns[column] : nullptr;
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
    if (!ds || !f || !ds->Active() || index.row() >= ds->BufferedRows())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        const int keep = ds->ReadRow();
        ds->SetReadRow(index.row());
        QString text;
        try {
            text = role == Qt::DisplayRole ? f->DisplayText() : f->Text();
        } catch (const Exception &) {
            text.clear();
        }
        ds->SetReadRow(keep);
        return text;
    }
    if (role == Qt::TextAlignmentRole) {
        switch (f->DataType()) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftLargeint:
        case ftFloat:
        case ftCurrency:
        case ftBCD: return QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
        default: return {};
        }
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
            ds->CheckBrowseMode();
            ds->SetRecNo(index.row() + 1);
        }
        const bool wasBrowsing = ds->State() == dsBrowse;
        ds->Edit();
        f->SetAsString(value.toString());
        if (wasBrowsing)
            ds->Post();
    } catch (const Exception &) {
        if (ds->State() == dsEdit)
            ds->Cancel();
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
    return !parent.isValid() && ds && ds->Active() && !ds->AllFetched();
}

void TDataSetTableModel::fetchMore(const QModelIndex &parent)
{
    TDataSet *ds = m_link->DataSet();
    if (parent.isValid() || !ds || !ds->Active())
        return;
    ds->EnsureRow(ds->BufferedRows() + 99);
    const int rows = ds->BufferedRows();
    if (rows > m_rows) {
        beginInsertRows(QModelIndex(), m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    }
}

} // namespace kv
