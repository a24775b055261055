/*
 * Carries events from a data set through a data source to the links attached to it, and requests
 * to edit back the other way. A link derives its active and editing state from the source and data
 * set on each deUpdateState, and handles other events only while active. It also keeps a window of
 * m_bufferCount rows, starting at m_first, that follows the current row. TFieldDataLink narrows
 * this to one named field and hands the notices to callbacks. Lists of links are mostly copied
 * before a walk, since a callback may attach or detach links.
 */
#include "platform/db/DataSource.h"

namespace kv {

// ---- TDataSource ------------------------------------------------------------------------------

TDataSource::TDataSource(TComponent *owner) : QObject(nullptr), TComponent(this, owner) {}

TDataSource::~TDataSource()
{
    // Each SetDataSource(nullptr) removes its link from m_links, so the walk needs a copy.
    const QList<TDataLink *> links = m_links;
    for (TDataLink *l : links)
        l->SetDataSource(nullptr);
    if (m_dataSet)
        m_dataSet->DetachSource(this);
}

void TDataSource::Notification(TComponent *component, TOperation operation)
{
    if (operation == opRemove && m_dataSet && component == static_cast<TComponent *>(m_dataSet)) {
        m_dataSet->DetachSource(this);
        // Cleared before the links are told, so they find no data set when they work out their
        // state and go inactive.
        m_dataSet = nullptr;
        for (TDataLink *l : std::as_const(m_links))
            l->DataEvent(deUpdateState, 0);
    }
    TComponent::Notification(component, operation);
}

void TDataSource::SetDataSet(TDataSet *dataSet)
{
    if (dataSet == m_dataSet)
        return;
    if (m_dataSet) {
        m_dataSet->DetachSource(this);
        RemoveFreeNotification(m_dataSet);
    }
    m_dataSet = dataSet;
    if (m_dataSet) {
        m_dataSet->AttachSource(this);
        FreeNotification(m_dataSet);
    }
    const QList<TDataLink *> links = m_links;
    for (TDataLink *l : links) {
        l->DataEvent(deUpdateState, 0);
        // A link active both before and after the swap sees no change of state, so it needs this
        // event to reload from the new data set.
        if (l->Active())
            l->DataEvent(deDataSetChange, 0);
    }
    if (State() != m_lastState) {
        m_lastState = State();
        if (OnStateChange)
            OnStateChange(this);
    }
}

void TDataSource::SetEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    const QList<TDataLink *> links = m_links;
    // Links count the source's Enabled() in their active state, so disabling closes them and
    // enabling opens them again.
    for (TDataLink *l : links)
        l->DataEvent(deUpdateState, 0);
}

void TDataSource::Edit()
{
    if (m_autoEdit && State() == dsBrowse)
        m_dataSet->Edit();
}

void TDataSource::AddLink(TDataLink *link)
{
    if (!m_links.contains(link))
        m_links.append(link);
}

void TDataSource::RemoveLink(TDataLink *link)
{
    m_links.removeAll(link);
}

void TDataSource::DataEvent(TDataEvent event, qintptr info)
{
    // State updates pass even while the source is disabled; other events are dropped then.
    // OnStateChange fires only when the state differs from the last one reported.
    if (event == deUpdateState) {
        if (State() != m_lastState) {
            m_lastState = State();
            if (OnStateChange)
                OnStateChange(this);
        }
    } else if (!m_enabled) {
        return;
    }
    const QList<TDataLink *> links = m_links;
    // A link removed by an earlier link's handler is still in the copy but may be destroyed, so
    // membership is checked before the call.
    for (TDataLink *l : links)
        if (m_links.contains(l))
            l->DataEvent(event, info);
    switch (event) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
        // info is a field only for deFieldChange; deDataSetChange may carry a TRowsChange there,
        // so the handler gets null for the rest.
        if (OnDataChange)
            OnDataChange(this, event == deFieldChange ? reinterpret_cast<TField *>(info) : nullptr);
        break;
    case deUpdateRecord:
        if (OnUpdateData)
            OnUpdateData(this);
        break;
    default: break;
    }
}

// ---- TDataLink --------------------------------------------------------------------------------

TDataLink::TDataLink() = default;

TDataLink::~TDataLink()
{
    // Only unregisters: derived parts are already destroyed, so the virtual notices of
    // SetDataSource would no longer reach them.
    if (m_source)
        m_source->RemoveLink(this);
}

void TDataLink::SetDataSource(TDataSource *source)
{
    if (source == m_source)
        return;
    if (m_source)
        m_source->RemoveLink(this);
    m_source = source;
    if (m_source)
        m_source->AddLink(this);
    UpdateState();
    if (m_active)
        DataSetChanged();
}

void TDataLink::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    UpdateState();
}

void TDataLink::SetActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    m_first = 0;
    m_activeOverride = -1;
    // The window is placed before ActiveChanged, so handlers can already use record positions.
    if (active)
        UpdateWindow(false);
    ActiveChanged();
}

void TDataLink::UpdateState()
{
    TDataSet *ds = DataSet();
    // Must come before the editing test: m_active being true is what guarantees that ds is not
    // null there.
    SetActive(m_source && m_source->Enabled() && ds && ds->Active());
    const bool editing = m_active && !m_readOnly && (ds->State() == dsEdit || ds->State() == dsInsert);
    if (editing != m_editing) {
        m_editing = editing;
        EditingChanged();
    }
}

bool TDataLink::Edit()
{
    if (!m_readOnly && m_source)
        m_source->Edit();
    // m_editing is updated by UpdateState, so this is true only if the link was editing already or
    // the state event arrived during the call.
    return m_editing;
}

void TDataLink::UpdateRecord()
{
    // While set, field changes caused by UpdateData do not come back as RecordChanged and
    // overwrite the control. On a throw m_modified stays set, so the value is still pending.
    m_updating = true;
    try {
        UpdateData();
    } catch (...) {
        m_updating = false;
        throw;
    }
    m_updating = false;
    m_modified = false;
}

void TDataLink::Reset()
{
    m_modified = false;
    if (m_active)
        RecordChanged(nullptr);
}

void TDataLink::SetBufferCount(int count)
{
    m_bufferCount = std::max(1, count);
    if (m_active) {
        UpdateWindow(false);
        DataSetChanged();
    }
}

void TDataLink::UpdateWindow(bool)
{
    TDataSet *ds = DataSet();
    if (!ds || !ds->Active())
        return;
    // Moves the window as little as needed to hold the current row: with 10 slots from row 0 and
    // current row 12, m_first becomes 3 and the window spans rows 3 to 12.
    const int cur = ds->CurrentRow();
    if (cur < 0) {
        m_first = 0;
        return;
    }
    if (cur < m_first)
        m_first = cur;
    else if (cur >= m_first + m_bufferCount)
        m_first = cur - m_bufferCount + 1;
    // fill the window downwards where rows exist
    ds->EnsureRow(m_first + m_bufferCount - 1);
    const int rows = ds->BufferedRows();
    // Pulls the window up when it runs past the last row: 10 slots from row 5 with 12 rows start
    // at 2 instead, and with 4 rows at 0.
    if (m_first + m_bufferCount > rows)
        m_first = std::max(0, std::min(m_first, rows - m_bufferCount));
    if (cur < m_first)
        m_first = cur;
}

int TDataLink::ActiveRecord() const
{
    if (m_activeOverride >= 0)
        return m_activeOverride;
    TDataSet *ds = DataSet();
    if (!ds || !ds->Active() || ds->CurrentRow() < 0)
        return 0;
    // Positions are relative to the window: current row 12 with m_first 3 is record 9.
    return ds->CurrentRow() - m_first;
}

void TDataLink::SetActiveRecord(int record)
{
    TDataSet *ds = DataSet();
    if (!ds || !ds->Active())
        return;
    // Choosing another record redirects reading to its row without moving the current one. The
    // override stays until the current record's position is chosen or the active state changes, so
    // callers should go back to it when done.
    const int row = m_first + record;
    if (row == ds->CurrentRow()) {
        m_activeOverride = -1;
        ds->SetReadRow(-1);
    } else {
        m_activeOverride = record;
        ds->SetReadRow(row);
    }
}

int TDataLink::RecordCount() const
{
    TDataSet *ds = DataSet();
    if (!ds || !ds->Active())
        return 0;
    return std::max(0, std::min(m_bufferCount, ds->BufferedRows() - m_first));
}

void TDataLink::DataEvent(TDataEvent event, qintptr info)
{
    // Handled before the active check, as this is the event that can make an inactive link active.
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (!m_active)
        return;
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        if (!m_updating)
            RecordChanged(reinterpret_cast<TField *>(info));
        break;
    case deDataSetChange:
        // The window is adjusted first, so handlers see valid positions. A non-zero info describes
        // the affected rows; zero means everything may have changed.
        UpdateWindow(false);
        if (info)
            RowsChanged(*reinterpret_cast<const TRowsChange *>(info));
        else
            DataSetChanged();
        break;
    case deDataSetScroll: {
        const int oldFirst = m_first;
        UpdateWindow(true);
        // Passes how far the window moved, not the current row: from 3 to 5 gives 2, and a move
        // inside the window gives 0.
        DataSetScrolled(m_first - oldFirst);
        break;
    }
    case deLayoutChange:
    case deFieldListChange: LayoutChanged(); break;
    case deUpdateRecord: UpdateRecord(); break;
    case deCheckBrowseMode: CheckBrowseMode(); break;
    case deFocusControl: {
        TField *f = reinterpret_cast<TField *>(info);
        FocusControl(&f);
        break;
    }
    default: break;
    }
}

// ---- TFieldDataLink ---------------------------------------------------------------------------

void TFieldDataLink::SetFieldName(const QString &name)
{
    if (m_fieldName == name)
        return;
    m_fieldName = name;
    UpdateField();
}

void TFieldDataLink::UpdateField()
{
    TDataSet *ds = DataSet();
    // An inactive link or an empty name gives no field. OnDataChange fires only when the field
    // pointer really changes.
    TField *f = Active() && ds && !m_fieldName.isEmpty() ? ds->FindField(m_fieldName) : nullptr;
    if (f != m_field) {
        m_field = f;
        if (OnDataChange)
            OnDataChange(this);
    }
}

bool TFieldDataLink::CanModify() const
{
    return !ReadOnly() && m_field && m_field->CanModify();
}

void TFieldDataLink::ActiveChanged()
{
    // The field is looked up first, so OnActiveChange already sees the right one, or null after
    // closing.
    UpdateField();
    if (OnActiveChange)
        OnActiveChange(this);
}

void TFieldDataLink::RecordChanged(TField *field)
{
    // A null field stands for the whole record. The modified mark is cleared after the handler, so
    // refilling a control does not leave it marked as edited.
    if (!field || field == m_field) {
        if (OnDataChange)
            OnDataChange(this);
        ClearModified();
    }
}

void TFieldDataLink::LayoutChanged()
{
    UpdateField();
}

void TFieldDataLink::EditingChanged()
{
    if (OnEditingChange)
        OnEditingChange(this);
}

void TFieldDataLink::FocusControl(TField **field)
{
    if (field && *field && *field == m_field && m_control) {
        if (auto *w = qobject_cast<QObject *>(m_control)) {
            // The slot is called by name, so the control's class need not be known here. Nulling
            // *field marks the request as served.
            QMetaObject::invokeMethod(w, "setFocus", Qt::DirectConnection);
            *field = nullptr;
        }
    }
}

void TFieldDataLink::UpdateData()
{
    // An untouched control writes nothing back; after a successful write UpdateRecord clears the
    // modified mark.
    if (IsModified() && OnUpdateData)
        OnUpdateData(this);
}

} // namespace kv
