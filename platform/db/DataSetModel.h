#pragma once
// A Qt item model over a data set, for Qt views: one row per fetched record (more are fetched as
// the view asks), one column per visible field in field order. Display texts are the fields'
// display texts read by row, so painting never moves the data set's current or read record. A
// post, insert, delete or cancel changes only the rows it touched (the view keeps its scroll
// position and selection); edits put the data set into edit state on that record and post at once. A
// refused post leaves the record in edit state with the value written: nothing typed is lost.
#include "platform/db/DataSource.h"

#include <QAbstractTableModel>
#include <exception>
#include <functional>
#include <memory>

namespace kv {

class TDataSetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDataSetTableModel(QObject *parent = nullptr);
    ~TDataSetTableModel() override;

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    TField *FieldOfColumn(int column) const; // null when out of range
    int ColumnOfField(const TField *field) const; // -1 when not shown

    // A view with columns of its own: called when the link opens or closes (before the model
    // rebuilds) and when the data set's field list changes; ColumnFields then gives the shown
    // fields in their order (unset: every visible field in field order).
    std::function<void(bool active)> OnLinkActive;
    std::function<void()> OnFieldsChanged;
    std::function<QList<TField *>()> ColumnFields;
    // A value the record did not take, or a post the database refused (the record stays in edit state with
    // what was written): the view tells the user; unset, the error is only logged.
    std::function<void(std::exception_ptr)> OnWriteError;
    // While set, a written value is not posted: the data set's own post is asking its links for their values.
    void SetHoldPosts(bool hold) { m_holdPosts = hold; }
    // The record went into edit state as the user began typing into a cell: the cell's value, once written,
    // is posted as a value written on a browsed record is.
    void SetPostOnWrite(bool on) { m_postOnWrite = on; }
    bool PostOnWrite() const { return m_postOnWrite; }
    // Takes the columns again (the view changed its column set).
    void ResetColumns() { Rebuild(); }
    // Rows the data set fetched meanwhile (moving, locating) become rows of the model now.
    void SyncRows() { AppendFetched(); }
    // Records fetched for each fetchMore of the view.
    static constexpr int kFetchRows = 100;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    class TModelLink;
    void Rebuild();
    void AppendFetched();
    void RecordChanged();
    void RowsChanged(const TRowsChange &change);
    void RowDataChanged(int row);
    std::unique_ptr<TModelLink> m_link;
    QList<TField *> m_columns;
    int m_rows = 0;
    bool m_quiet = false; // setData posts: the row repaints once, on the post
    bool m_holdPosts = false;
    bool m_postOnWrite = false;
};

} // namespace kv
