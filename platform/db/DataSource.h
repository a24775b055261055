#pragma once
// Data sources and data links: how controls follow a data set. A data source joins one data set
// to any number of links; a link sees the data set's notifications (unless the data set's controls
// are disabled) and keeps a window of BufferCount consecutive records for controls that show
// several records at once.
#include "platform/db/DataSet.h"

#include <QObject>
#include <QPointer>

namespace kv {

class TDataSource : public QObject, public TComponent {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassLibrary", "true")
    Q_PROPERTY(QString Name READ Name WRITE SetName STORED false)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    Q_PROPERTY(bool AutoEdit READ AutoEdit WRITE SetAutoEdit)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)

public:
    explicit TDataSource(TComponent *owner = nullptr);
    ~TDataSource() override;
    void Notification(TComponent *component, TOperation operation) override;

    TDataSet *DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet *dataSet);
    bool AutoEdit() const { return m_autoEdit; }
    void SetAutoEdit(bool v) { m_autoEdit = v; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    TDataSetState State() const { return m_dataSet && m_enabled ? m_dataSet->State() : dsInactive; }
    void Edit(); // puts a browsing data set into edit state when AutoEdit

    std::function<void(TDataSource *, TField *)> OnDataChange;
    std::function<void(TDataSource *)> OnStateChange;
    std::function<void(TDataSource *)> OnUpdateData;

    // ---- used by data sets and links -----------------------------------------------------------
    void AddLink(TDataLink *link);
    void RemoveLink(TDataLink *link);
    const QList<TDataLink *> &Links() const { return m_links; }
    void DataEvent(TDataEvent event, qintptr info);

private:
    TDataSet *m_dataSet = nullptr;
    bool m_autoEdit = true;
    bool m_enabled = true;
    TDataSetState m_lastState = dsInactive;
    QList<TDataLink *> m_links;
};

class TDataLink {
public:
    TDataLink();
    virtual ~TDataLink();
    TDataLink(const TDataLink &) = delete;
    TDataLink &operator=(const TDataLink &) = delete;

    TDataSource *DataSource() const { return m_source; }
    void SetDataSource(TDataSource *source);
    TDataSet *DataSet() const { return m_source ? m_source->DataSet() : nullptr; }
    bool Active() const { return m_active; }
    bool Editing() const { return m_editing; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    bool VisualControl() const { return m_visualControl; }
    void SetVisualControl(bool v) { m_visualControl = v; }
    // Puts the data set into edit state when it browses; true when it is editing afterwards.
    bool Edit();
    void UpdateRecord(); // asks the control to write its pending value (UpdateData)
    void Modified() { m_modified = true; }
    void Reset();
    bool IsModified() const { return m_modified; }

    // Window of consecutive records around the current one.
    int BufferCount() const { return m_bufferCount; }
    void SetBufferCount(int count);
    int ActiveRecord() const;          // position of the current (or painted) record in the window
    void SetActiveRecord(int record);  // reads go to that record of the window until set back
    int RecordCount() const;           // records in the window
    int FirstRecord() const { return m_first; } // buffer row at the window's top

    // ---- notifications (what controls override) -------------------------------------------------
    virtual void ActiveChanged() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
    // A post, insert, delete or cancel that changed rows in place.
    virtual void RowsChanged(const TRowsChange & /*change*/) { DataSetChanged(); }
    virtual void RecordChanged(TField * /*field*/) {}
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void EditingChanged() {}
    virtual void FocusControl(TField ** /*field*/) {}
    virtual void UpdateData() {}
    virtual void CheckBrowseMode() {}

    // Called by the data source.
    void DataEvent(TDataEvent event, qintptr info);

protected:
    void ClearModified() { m_modified = false; }

private:
    void UpdateWindow(bool notifyScroll);
    void SetActive(bool active);
    void UpdateState();

    TDataSource *m_source = nullptr;
    bool m_active = false;
    bool m_editing = false;
    bool m_readOnly = false;
    bool m_visualControl = false;
    bool m_modified = false;
    bool m_updating = false;
    int m_bufferCount = 1;
    int m_first = 0;
    int m_activeOverride = -1;
};

// A link to one field: the data-aware controls' link.
class TFieldDataLink : public TDataLink {
public:
    TFieldDataLink() = default;
    TField *Field() const { return m_field; }
    const QString &FieldName() const { return m_fieldName; }
    void SetFieldName(const QString &name);
    QObject *Control() const { return m_control; }
    void SetControl(QObject *control) { m_control = control; }
    bool DataSourceFixed() const { return m_fixed; }
    void SetDataSourceFixed(bool fixed) { m_fixed = fixed; }
    bool CanModify() const;

    std::function<void(TFieldDataLink *)> OnDataChange;
    std::function<void(TFieldDataLink *)> OnEditingChange;
    std::function<void(TFieldDataLink *)> OnUpdateData;
    std::function<void(TFieldDataLink *)> OnActiveChange;

    void ActiveChanged() override;
    void RecordChanged(TField *field) override;
    void LayoutChanged() override;
    void EditingChanged() override;
    void FocusControl(TField **field) override;
    void UpdateData() override;

private:
    void UpdateField();
    QPointer<TField> m_field;
    QString m_fieldName;
    QObject *m_control = nullptr;
    bool m_fixed = false;
};

} // namespace kv
