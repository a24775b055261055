/*
 * Keeps fetched rows in a buffer, moves one cursor over them and lets one record at a time be
 * edited. OpenCursor gets the columns, binds the fields to them and fetches a first block;
 * navigation, Locate and bookmarks pull further blocks through FetchMore when they need them.
 * m_state decides what may be read or written: changes collect in m_work and reach the buffer in
 * PostRecord, after InternalPost has accepted them. Rows carry serial numbers, which let bookmarks
 * and the cursor follow a row when its position changes. Attached data sources hear of changes
 * through DataEvent, which holds events back while controls are disabled.
 */
#include "platform/db/DataSet.h"

#include "platform/core/ErrorLog.h"
#include "platform/core/Variants.h"
#include "platform/db/DataSource.h"

#include <QBuffer>
#include <QDataStream>
#include <QRegularExpression>
#include <atomic>

namespace kv {

namespace {
// Runs op; when it fails the error event decides: retry (after beforeRetry), abort silently, or
// let the error go on. A silent abort from op itself is never offered to the event.
void RunWithErrorEvent(TDataSet *ds, const TDataSetErrorEvent &event, const std::function<void()> &op,
                       const std::function<void()> &beforeRetry = {})
{
    // Another pass happens only on daRetry, and the number of passes has no limit, so op must be
    // fit to run again after a failure.
    for (;;) {
        try {
            op();
            return;
        } catch (const EAbort &) {
            throw;
        } catch (const Exception &e) {
            // daFail is the preset answer: without a handler, or when the handler leaves the
            // action alone, the original exception goes on.
            TDataAction action = daFail;
            if (event)
                event(ds, e, action);
            if (action == daRetry) {
                if (beforeRetry)
                    beforeRetry();
                continue;
            }
            if (action == daAbort)
                throw EAbort();
            throw;
        }
    }
}
} // namespace


namespace {

// Shared by all data sets, so two openings do not get the same number and a bookmark from one is
// refused by another. It starts at 1 because Close sets m_openGeneration to 0.
std::atomic<quint64> g_openGeneration{1};

// Text under which a key value is indexed: numbers of any type alike, dates in one form.
QString KeyText(const QVariant &v)
{
    // A missing key has a marker of its own that differs from the n, d and s prefixes below, so a
    // Null key finds a row whose key is Null.
    if (VarIsMissing(v))
        return QStringLiteral("\x01N");
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short: return QStringLiteral("n") + QString::number(v.toLongLong());
    case QMetaType::Double: {
        const double d = v.toDouble();
        // Whole doubles are written as integers, so 5.0 and the integer 5 both become "n5". Other
        // values get 17 digits, enough to tell two different doubles apart.
        if (d == double(qint64(d)))
            return QStringLiteral("n") + QString::number(qint64(d));
        return QStringLiteral("n") + QString::number(d, 'g', 17);
    }
    case QMetaType::Bool: return QStringLiteral("n") + QString::number(v.toBool() ? 1 : 0);
    case QMetaType::QDateTime: return QStringLiteral("d") + v.toDateTime().toString(Qt::ISODateWithMs);
    // A date is written as the start of its day, so it meets a local date-time at midnight under
    // the same text.
    case QMetaType::QDate: return QStringLiteral("d") + v.toDate().startOfDay().toString(Qt::ISODateWithMs);
    default: {
        // a text that is a number finds numeric keys (codes typed into editors)
        const QString s = v.toString();
        // Blanks and leading zeros do not count here: " 007 " becomes "n7" and finds the integer
        // 7. A text that is no integer keeps its exact form after "s".
        bool ok = false;
        const qint64 n = s.trimmed().toLongLong(&ok);
        if (ok)
            return QStringLiteral("n") + QString::number(n);
        return QStringLiteral("s") + s;
    }
    }
}

// A QBuffer over a private copy of the field's bytes. Writing changes the copy; the field gets the
// whole result in one SetValue when the stream closes.
class TBlobStream : public QBuffer {
public:
    TBlobStream(TField *field, TBlobStreamMode mode) : m_field(field), m_mode(mode)
    {
        // bmWrite starts with an empty copy, so what is written replaces the old content; the
        // other modes start with the field's current bytes.
        if (mode != bmWrite) {
            if (auto *b = qobject_cast<TBlobField *>(field))
                m_bytes = b->AsBytes();
            else
                m_bytes = field->AsString().toUtf8();
        }
        // QBuffer accepts a new buffer only while it is closed, so this precedes open().
        setBuffer(&m_bytes);
        open(mode == bmRead ? QIODevice::ReadOnly : (mode == bmWrite ? QIODevice::WriteOnly : QIODevice::ReadWrite));
    }
    // Closes here because m_bytes is still alive; the base class destructor runs after the members
    // are gone.
    ~TBlobStream() override
    {
        try {
            close();
        } catch (...) {
            // a destructor must not throw; callers who care close the stream first
        }
    }
    void close() override
    {
        // Read before QBuffer::close() resets it. A second close, such as the destructor's after
        // an explicit one, then stores nothing, even if the first SetValue threw. The QPointer is
        // null when the field was deleted in the meantime.
        const bool wasOpen = isOpen();
        QBuffer::close();
        if (wasOpen && m_mode != bmRead && m_field) {
            if (qobject_cast<TMemoField *>(m_field.data()))
                m_field->SetValue(QVariant(m_bytes)); // decoded in the system code page
            else
                m_field->SetValue(QVariant(m_bytes));
        }
    }

private:
    QPointer<TField> m_field;
    TBlobStreamMode m_mode;
    QByteArray m_bytes;
};

} // namespace

TDataSet::TDataSet(TComponent *owner) : QObject(nullptr), TComponent(this, owner), m_fieldDefs(this) {}

TDataSet::~TDataSet()
{
    for (TDataSource *s : std::as_const(m_sources))
        s->SetDataSet(nullptr);
    // Fields may outlive the data set and must not keep a pointer to it.
    for (TField *f : std::as_const(m_fields))
        f->m_dataSet = nullptr;
    m_fields.clear();
}

// Closes without going through Close(), so BeforeClose and AfterClose are not raised; links are
// told through deUpdateState.
void TDataSet::BeforeDestruction()
{
    try {
        if (Active()) {
            ClearBuffers();
            InternalClose();
            m_state = dsInactive;
            DataEvent(deUpdateState, 0);
        }
    } catch (...) {
        // nothing can be reported from a dying data set but the log
        LogCurrentException("TDataSet: close while freed");
    }
    TComponent::BeforeDestruction();
}

void TDataSet::Error(const QString &message) const
{
    if (Name().isEmpty())
        throw EDatabaseError(message);
    throw EDatabaseError(QStringLiteral("%1: %2").arg(Name(), message));
}

// ---- hooks ------------------------------------------------------------------------------------

#define KV_HOOK(Hook, Event) \
    void TDataSet::Hook() \
    { \
        if (Event) \
            Event(this); \
    }
// A hook does nothing without a handler. Exceptions from a handler pass through to the calling
// operation, so a Before event can stop it by throwing.
KV_HOOK(DoBeforeOpen, BeforeOpen)
KV_HOOK(DoAfterOpen, AfterOpen)
KV_HOOK(DoBeforeClose, BeforeClose)
KV_HOOK(DoAfterClose, AfterClose)
KV_HOOK(DoBeforeInsert, BeforeInsert)
KV_HOOK(DoAfterInsert, AfterInsert)
KV_HOOK(DoBeforeEdit, BeforeEdit)
KV_HOOK(DoAfterEdit, AfterEdit)
KV_HOOK(DoBeforePost, BeforePost)
KV_HOOK(DoAfterPost, AfterPost)
KV_HOOK(DoBeforeCancel, BeforeCancel)
KV_HOOK(DoAfterCancel, AfterCancel)
KV_HOOK(DoBeforeDelete, BeforeDelete)
KV_HOOK(DoAfterDelete, AfterDelete)
KV_HOOK(DoBeforeScroll, BeforeScroll)
KV_HOOK(DoAfterScroll, AfterScroll)
KV_HOOK(DoBeforeRefresh, BeforeRefresh)
KV_HOOK(DoAfterRefresh, AfterRefresh)
KV_HOOK(DoOnNewRecord, OnNewRecord)
KV_HOOK(DoOnCalcFields, OnCalcFields)
#undef KV_HOOK

// ---- default (in-memory) behaviour --------------------------------------------------------------

void TDataSet::InternalOpen(std::vector<TColumn> &columns)
{
    InternalDescribe(columns);
}

void TDataSet::InternalDescribe(std::vector<TColumn> &columns)
{
    columns.clear();
    // Field definitions take precedence; the fields themselves describe the columns only when
    // there are none. Calculated and lookup fields are left out because they have no data column.
    if (m_fieldDefs.Count() > 0) {
        for (int i = 0; i < m_fieldDefs.Count(); ++i)
            columns.push_back({m_fieldDefs.Items(i).Name, m_fieldDefs.Items(i).DataType, m_fieldDefs.Items(i).Size});
        return;
    }
    for (TField *f : std::as_const(m_fields))
        if (f->FieldKind() == fkData || f->FieldKind() == fkInternalCalc)
            columns.push_back({f->FieldName(), f->DataType(), f->Size()});
}

bool TDataSet::InternalFetch(int)
{
    // False means that no further rows will come; FetchMore then marks the data set as completely
    // fetched.
    return false;
}

// Accepts the values unchanged, after which PostRecord stores them in the buffer.
void TDataSet::InternalPost(bool, std::vector<QVariant> &, const std::vector<QVariant> &) {}

// ---- life cycle -------------------------------------------------------------------------------

void TDataSet::SetActive(bool active)
{
    if (active)
        Open();
    else
        Close();
}

void TDataSet::CheckActive() const
{
    if (!Active())
        Error(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TDataSet::Open()
{
    if (Active())
        return;
    DoBeforeOpen();
    try {
        // m_state is still dsInactive while this runs; it turns to dsBrowse only once the cursor,
        // the fields and the first block are in place.
        OpenCursor();
    } catch (...) {
        ClearBuffers();
        try {
            InternalClose();
        } catch (...) {
            LogCurrentException("TDataSet: close after a failed open"); // the open's error goes on
        }
        if (m_defaultFields) {
            // Loops over a copy because m_fields may shrink while its fields are freed.
            // m_defaultFields marks fields made by CreateFields; without it the fields stay for
            // the next opening.
            const QList<TField *> fields = m_fields;
            for (TField *f : fields)
                Free(f);
            m_defaultFields = false;
        }
        throw;
    }
    SetState(dsBrowse);
    DoAfterOpen();
    DoAfterScroll();
}

void TDataSet::OpenCursor()
{
    m_columns.clear();
    InternalOpen(m_columns);
    if (m_fields.isEmpty())
        CreateFields();
    // Sets the row stride, so it has to come before the first fetch.
    BindFields();
    ClearBuffers();
    m_pendingIdentity.clear();
    m_pendingSerials.clear();
    m_openGeneration = g_openGeneration++;
    m_nextSerial = 1; // bookmarks carry the opening: serials start again
    ++m_dataGeneration;
    // ClearBuffers left this true, and FetchMore returns at once while it is.
    m_allFetched = false;
    FetchMore();
    m_cur = Buffer().Count() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = Buffer().Count() == 0;
    AfterInternalOpen();
}

void TDataSet::CreateFields()
{
    for (const TColumn &c : m_columns) {
        TField *f = CreateFieldOfType(c.DataType == ftUnknown ? ftString : c.DataType, this);
        f->SetFieldName(c.Name);
        if (c.Size > 0)
            f->SetSize(c.Size);
        AddField(f);
    }
    m_defaultFields = true;
}

void TDataSet::BindFields()
{
    int calc = 0;
    const int dataCols = int(m_columns.size());
    // a select may name two columns alike: the n-th field of a name reads the n-th column of it
    QHash<QString, int> taken;
    for (TField *f : std::as_const(m_fields)) {
        switch (f->FieldKind()) {
        case fkData:
        case fkInternalCalc: {
            // seen counts the fields already bound under this name. With columns ID, NAME, NAME
            // the first NAME field gets column 1 and the second column 2; a third finds no column
            // left and falls back to the first match, 1.
            int &seen = taken[f->FieldName().toUpper()];
            int first = -1, col = -1;
            for (int i = 0, n = 0; i < dataCols && col < 0; ++i)
                if (m_columns[size_t(i)].Name.compare(f->FieldName(), Qt::CaseInsensitive) == 0) {
                    if (first < 0)
                        first = i;
                    if (n++ == seen)
                        col = i;
                }
            if (first < 0)
                Error(QStringLiteral("Field '%1' not found").arg(f->FieldName()));
            ++seen;
            f->m_column = col >= 0 ? col : first;
            break;
        }
        // Calculated values are stored behind the data columns: with 3 data columns the first
        // calculated field gets column 3, the second 4, and the stride is 5. Lookup fields get -1
        // since their value is worked out by LookupAt.
        case fkCalculated: f->m_column = dataCols + calc++; break;
        default: f->m_column = -1; break;
        }
    }
    Buffer().SetStride(dataCols + calc);
}

// Leaves the state and m_columns alone. Afterwards m_allFetched is true, so nothing is fetched
// until the caller resets it.
void TDataSet::ClearBuffers()
{
    Buffer().Clear();
    m_cur = -1;
    m_readRow = -1;
    m_work.clear();
    m_extra.clear();
    m_extraSet.clear();
    m_insertRow = -1;
    m_modified = false;
    m_eof = m_bof = true;
    m_allFetched = true;
    m_lookupIndex.clear();
    ++m_dataGeneration;
}

void TDataSet::ReorderRows(const std::vector<int> &order)
{
    CheckBrowseMode();
    // The serial finds the current row again after its position has changed. Serials start at 1,
    // so 0 can stand for no current row.
    const quint64 serial = m_cur >= 0 && m_cur < Buffer().Count() ? Buffer().Serial(m_cur) : 0;
    Buffer().Permute(order);
    if (serial)
        m_cur = Buffer().RowOfSerial(serial);
    m_lookupIndex.clear();
    ++m_dataGeneration;
    DataEvent(deDataSetChange, 0);
}

void TDataSet::Close()
{
    if (!Active())
        return;
    DoBeforeClose();
    if (m_state == dsEdit || m_state == dsInsert) {
        // An unfinished edit is dropped here, whereas CheckBrowseMode would post it, and no cancel
        // events are raised.
        m_work.clear();
        m_insertRow = -1;
    }
    ClearBuffers();
    m_pendingIdentity.clear();
    m_pendingSerials.clear();
    InternalClose();
    m_openGeneration = 0;
    // links learn of the close while the fields they show still exist (grids keep their columns'
    // settings by field then)
    SetState(dsInactive);
    if (m_defaultFields) {
        const QList<TField *> fields = m_fields;
        for (TField *f : fields)
            Free(f);
        m_defaultFields = false;
    }
    m_fieldDefs.SetUpdated(false);
    DoAfterClose();
}

void TDataSet::SetState(TDataSetState state)
{
    // An unchanged state raises no event, which is why PostRecord sets m_state back to dsEdit
    // before it asks for dsBrowse.
    if (m_state == state)
        return;
    const bool activeChange = (m_state == dsInactive) != (state == dsInactive);
    m_state = state;
    if (activeChange && m_disableCount > 0)
        m_activeChangedWhileDisabled = true;
    DataEvent(deUpdateState, 0);
}

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    DataEvent(deCheckBrowseMode, 0);
    if (m_state == dsEdit || m_state == dsInsert) {
        // Links write their pending input into the fields here, which may set m_modified, so the
        // flag is read afterwards. A new record nobody changed is cancelled. If Post throws, the
        // caller's move or reopening does not happen.
        UpdateRecord();
        if (m_modified)
            Post();
        else
            Cancel();
    }
}

// ---- rows -------------------------------------------------------------------------------------

void TDataSet::AppendRow(std::vector<QVariant> &&values)
{
    NewRow();
    // Surplus values beyond the stride are ignored, and columns without a value are not written.
    const size_t n = std::min(values.size(), size_t(Buffer().Stride()));
    for (size_t i = 0; i < n; ++i)
        Buffer().Put(int(i), values[i]);
    CommitRow();
}

void TDataSet::CommitRow()
{
    Buffer().Seal(); // RowIdentity reads it
    quint64 serial = 0;
    // After a Refresh a row gets its former serial back through its identity. The row is not
    // committed yet, so its index is Count(). The entry is removed once used, so a second row with
    // the same identity gets a new serial.
    if (!m_pendingIdentity.isEmpty()) {
        auto it = m_pendingIdentity.find(RowIdentity(Buffer().Count()));
        if (it != m_pendingIdentity.end()) {
            serial = it.value();
            m_pendingIdentity.erase(it);
        }
    } else if (size_t(Buffer().Count()) < m_pendingSerials.size()) {
        // Without identities the position decides: if the old serials were 4, 9, 5, the second row
        // fetched becomes 9 again.
        serial = m_pendingSerials[size_t(Buffer().Count())];
    }
    Buffer().Commit(serial ? serial : m_nextSerial++);
    if (Buffer().Stride() > int(m_columns.size()) && OnCalcFields) {
        const int keepRow = m_readRow;
        const TDataSetState keepState = m_state;
        // Redirects field reads to the row just committed, while dsCalcFields lets SetFieldData
        // write calculated fields. Both are put back even when the handler throws, and m_state is
        // set directly so that links hear nothing.
        m_readRow = Buffer().Count() - 1;
        m_state = dsCalcFields;
        try {
            DoOnCalcFields();
        } catch (...) {
            m_state = keepState;
            m_readRow = keepRow;
            throw;
        }
        m_state = keepState;
        m_readRow = keepRow;
    }
}

bool TDataSet::AppendFetchedRow(const TDbCell *cells, int count)
{
    // This quick path can neither look up an identity nor run OnCalcFields. False tells the caller
    // that the row was not taken this way.
    if (!m_pendingIdentity.isEmpty() || (Buffer().Stride() > int(m_columns.size()) && OnCalcFields))
        return false;
    const size_t at = size_t(Buffer().Count());
    const quint64 pending = at < m_pendingSerials.size() ? m_pendingSerials[at] : 0;
    if (!Buffer().AppendCells(cells, count, pending ? pending : m_nextSerial))
        return false;
    // A new serial is used up only after the row has been taken, so a refused row leaves the
    // numbering as it was.
    if (!pending)
        ++m_nextSerial;
    return true;
}

bool TDataSet::FetchMore()
{
    // m_inFetch makes a nested call return false instead of entering InternalFetch a second time.
    if (m_allFetched || m_inFetch)
        return false;
    const int before = Buffer().Count();
    m_inFetch = true;
    bool more = false;
    try {
        more = InternalFetch(-2); // the data set's block size
    } catch (...) {
        m_inFetch = false;
        Buffer().DropUncommitted(); // the row that failed half-way
        throw;
    }
    m_inFetch = false;
    if (!more) {
        m_allFetched = true;
        Buffer().Trim();
    }
    if (Buffer().Count() != before)
        ++m_dataGeneration;
    // Tells whether rows arrived, not whether more will follow: the last block can return true
    // while m_allFetched is already set.
    return Buffer().Count() > before;
}

bool TDataSet::EnsureRow(int row)
{
    while (row >= Buffer().Count() && !m_allFetched)
        if (!FetchMore() && m_allFetched)
            break;
    return row >= 0 && row < Buffer().Count();
}

void TDataSet::FetchAll()
{
    while (!m_allFetched)
        FetchMore();
}

int TDataSet::RecordCount() const
{
    // Counts the rows fetched so far, so it grows as further blocks arrive. It includes a record
    // being inserted.
    return Active() ? Rows().Count() : 0;
}

bool TDataSet::IsEmpty() const
{
    return !Active() || Rows().Count() == 0;
}

int TDataSet::RecNo() const
{
    // Numbered from 1; an empty data set has m_cur at -1 and so gives 0.
    return Active() ? m_cur + 1 : 0;
}

void TDataSet::SetRecNo(int recNo)
{
    CheckBrowseMode();
    // A number outside the rows is ignored without an error, though a pending edit has been posted
    // or cancelled by then.
    if (!EnsureRow(recNo - 1))
        return;
    MoveTo(recNo - 1, true);
}

// ---- navigation -------------------------------------------------------------------------------

void TDataSet::MoveTo(int row, bool events)
{
    if (events)
        DoBeforeScroll();
    const int old = m_cur;
    m_cur = row;
    // Cleared even when the target is the first or last row. After a MoveBy, m_bof and m_eof
    // record an attempt to go beyond the end, not a position on the outermost row.
    m_bof = false;
    m_eof = false;
    if (m_cur != old)
        DataEvent(deDataSetScroll, m_cur - old);
    if (events)
        DoAfterScroll();
}

void TDataSet::First()
{
    CheckBrowseMode();
    DoBeforeScroll();
    const int old = m_cur;
    m_cur = Buffer().Count() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = Buffer().Count() == 0;
    // The event carries the distance moved, negative towards the start: going from row 5 to row 0
    // sends -5.
    if (old != m_cur)
        DataEvent(deDataSetScroll, m_cur - old);
    DoAfterScroll();
}

void TDataSet::Last()
{
    CheckBrowseMode();
    DoBeforeScroll();
    // The last row is known only once everything has been fetched.
    FetchAll();
    const int old = m_cur;
    m_cur = Buffer().Count() - 1;
    m_eof = true;
    m_bof = Buffer().Count() == 0;
    if (old != m_cur)
        DataEvent(deDataSetScroll, m_cur - old);
    DoAfterScroll();
}

int TDataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    DoBeforeScroll();
    int moved = 0;
    const int old = m_cur;
    // With 3 rows in all and the cursor on row 1, MoveBy(5) steps to row 2, finds no row 3, sets
    // m_eof and returns 1. Landing on the last row does not set m_eof, so a loop of Next until the
    // end still visits it.
    if (distance > 0 && !m_eof) {
        m_bof = false;
        while (moved < distance) {
            if (m_cur + 1 >= Buffer().Count() && !EnsureRow(m_cur + 1)) {
                m_eof = true;
                break;
            }
            ++m_cur;
            ++moved;
        }
    } else if (distance < 0 && !m_bof) {
        m_eof = false;
        while (moved > distance) {
            if (m_cur <= 0) {
                m_bof = true;
                break;
            }
            --m_cur;
            --moved;
        }
    }
    if (m_cur != old)
        DataEvent(deDataSetScroll, m_cur - old);
    DoAfterScroll();
    return moved;
}

void TDataSet::Next()
{
    MoveBy(1);
}

void TDataSet::Prior()
{
    MoveBy(-1);
}

// ---- editing ----------------------------------------------------------------------------------

void TDataSet::Edit()
{
    if (m_state == dsEdit || m_state == dsInsert)
        return;
    CheckActive();
    if (!CanModify())
        Error(QStringLiteral("Cannot modify a read-only dataset"));
    if (Buffer().Count() == 0) {
        Insert();
        return;
    }
    DoBeforeEdit();
    // Runs before the state changes, so a failure leaves the data set browsing.
    RunWithErrorEvent(this, OnEditError, [&] { InternalEdit(m_cur); });
    // Edits go to this copy while the buffer keeps the old values, which FieldOldData and
    // PostRecord read. It is filled before SetState because links may read the fields as soon as
    // they hear of dsEdit.
    m_work = RowValues(m_cur);
    m_extra.assign(size_t(m_fields.size()), QVariant());
    m_extraSet.assign(size_t(m_fields.size()), 0);
    m_modified = false;
    SetState(dsEdit);
    DataEvent(deRecordChange, 0);
    DoAfterEdit();
}

void TDataSet::Insert()
{
    CheckBrowseMode();
    // The new record takes the current row's place and pushes that row down; in an empty data set
    // it becomes row 0.
    InsertRowAt(m_cur < 0 ? 0 : m_cur);
}

void TDataSet::Append()
{
    CheckBrowseMode();
    // Without this, blocks fetched later would land behind the new record and it would not be the
    // last one.
    FetchAll();
    if (Buffer().Count() > 0 && m_cur != Buffer().Count() - 1) {
        m_cur = Buffer().Count() - 1;
        DataEvent(deDataSetScroll, 0);
    }
    // the new record goes after the last one
    InsertRowAt(Buffer().Count());
}

void TDataSet::InsertRowAt(int at)
{
    if (!CanModify())
        Error(QStringLiteral("Cannot modify a read-only dataset"));
    DoBeforeInsert();
    DoBeforeScroll();
    // The new record occupies a real buffer row with its own serial before it is posted; Cancel
    // has to take it out again.
    Buffer().Insert(at, m_nextSerial++);
    m_insertRow = at;
    m_cur = at;
    m_work.assign(size_t(Buffer().Stride()), QVariant());
    m_extra.assign(size_t(m_fields.size()), QVariant());
    m_extraSet.assign(size_t(m_fields.size()), 0);
    m_bof = m_eof = false;
    // Set before OnNewRecord because fields can be written only in an edit state, and the handler
    // may fill in initial values.
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        // the new record goes away again; links never saw it
        Buffer().Erase(at);
        m_insertRow = -1;
        m_cur = std::min(at, Buffer().Count() - 1);
        m_work.clear();
        SetState(dsBrowse);
        DataEvent(deDataSetChange, 0);
        throw;
    }
    // Values set by OnNewRecord do not count as changes, so leaving the untouched record cancels
    // it instead of posting it.
    m_modified = false;
    RowsChanged(TRowsChange::rcInserted, at);
    DoAfterInsert();
    DoAfterScroll();
}

void TDataSet::RowsChanged(TRowsChange::TKind kind, int row)
{
    TRowsChange change{kind, row};
    // The event points to a local variable, so a link may use it only while it handles the event.
    // An info of 0 with deDataSetChange means that the rows as a whole changed.
    DataEvent(deDataSetChange, reinterpret_cast<qintptr>(&change));
}

void TDataSet::UpdateRecord()
{
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    DataEvent(deUpdateRecord, 0);
}

void TDataSet::CheckRequired()
{
    for (TField *f : std::as_const(m_fields))
        if (f->Required() && !f->ReadOnly() && f->FieldKind() == fkData && f->IsNull())
            Error(QStringLiteral("Поле '%1' должно иметь значение").arg(f->DisplayLabel()));
}

void TDataSet::Post()
{
    CheckActive();
    // Comes first so that input still held by the links is in the fields before BeforePost and the
    // checks see them.
    UpdateRecord();
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    // Runs ahead of CheckRequired, so a handler may still fill required fields. Required fields
    // that are read-only are not checked, as the user could not fill them.
    DoBeforePost();
    CheckRequired();
    PostRecord();
    DoAfterPost();
}

void TDataSet::PostRecord()
{
    const bool inserting = m_state == dsInsert;
    // InternalPost gets this copy by reference, and what it leaves there is stored in the buffer.
    // A retry starts again from m_work, without traces of the failed attempt.
    std::vector<QVariant> values = m_work;
    std::vector<QVariant> old;
    if (!inserting) {
        old = RowValues(m_cur);
    }
    RunWithErrorEvent(this, OnPostError, [&] { InternalPost(inserting, values, old); }, [&] { values = m_work; });
    values.resize(size_t(Buffer().Stride()));
    // Up to here neither the buffer nor m_work has changed, so after a failed post the record is
    // still being edited with its input intact.
    Buffer().Store(m_cur, values);
    m_work.clear();
    m_extra.clear();
    m_extraSet.clear();
    m_insertRow = -1;
    m_modified = false;
    ++m_dataGeneration;
    if (Buffer().Stride() > int(m_columns.size()) && OnCalcFields) {
        m_readRow = m_cur;
        m_state = dsCalcFields;
        // InternalPost has already succeeded, so an error in the handler is logged and does not
        // make the post fail.
        try {
            DoOnCalcFields();
        } catch (...) {
            LogCurrentException("TDataSet: calculated fields of the cancelled record");
        }
        m_readRow = -1;
    }
    m_state = dsEdit; // SetState below notices the change
    SetState(dsBrowse);
    RowsChanged(TRowsChange::rcChanged, m_cur);
}

void TDataSet::Cancel()
{
    if (m_state != dsEdit && m_state != dsInsert)
        return;
    DoBeforeCancel();
    int removed = -1;
    if (m_state == dsInsert && m_insertRow >= 0) {
        // The following row moves up into the freed index, so the cursor can stay; it steps back
        // only when the new record was the last row.
        const int at = removed = m_insertRow;
        Buffer().Erase(at);
        if (m_cur >= Buffer().Count())
            m_cur = Buffer().Count() - 1;
        m_eof = Buffer().Count() == 0;
        m_bof = Buffer().Count() == 0;
    }
    m_insertRow = -1;
    m_work.clear();
    m_extra.clear();
    m_extraSet.clear();
    m_modified = false;
    SetState(dsBrowse);
    if (removed >= 0)
        RowsChanged(TRowsChange::rcRemoved, removed);
    else
        RowsChanged(TRowsChange::rcChanged, m_cur);
    DoAfterCancel();
}

void TDataSet::Delete()
{
    CheckActive();
    if (m_state == dsInsert) {
        Cancel();
        return;
    }
    if (Buffer().Count() == 0)
        Error(QStringLiteral("Cannot perform this operation on an empty dataset"));
    if (!CanModify())
        Error(QStringLiteral("Cannot modify a read-only dataset"));
    DoBeforeDelete();
    DoBeforeScroll();
    std::vector<QVariant> values = RowValues(m_cur);
    // The buffer row is erased only after InternalDelete has succeeded, so an error leaves the row
    // in place.
    RunWithErrorEvent(this, OnDeleteError, [&] { InternalDelete(values); });
    const int at = m_cur;
    Buffer().Erase(at);
    ++m_dataGeneration;
    // The index now names the row after the deleted one. If none has been fetched there, another
    // block is tried before the cursor steps back.
    if (m_cur >= Buffer().Count()) {
        EnsureRow(m_cur);
        if (m_cur >= Buffer().Count())
            m_cur = Buffer().Count() - 1;
    }
    // Set when the last row was deleted: with rows 0 to 2, deleting row 2 leaves m_cur at 1 and at
    // > m_cur holds. Deleting row 1 leaves both at 1, so a loop that deletes until the end goes on
    // with the next row.
    m_eof = Buffer().Count() == 0 || (m_allFetched && m_cur == Buffer().Count() - 1 && at > m_cur);
    m_bof = Buffer().Count() == 0;
    m_work.clear();
    m_modified = false;
    if (m_state != dsBrowse)
        SetState(dsBrowse);
    RowsChanged(TRowsChange::rcRemoved, at);
    DoAfterDelete();
    DoAfterScroll();
}

// ---- refresh ----------------------------------------------------------------------------------

void TDataSet::Refresh()
{
    CheckBrowseMode();
    DoBeforeRefresh();
    DoBeforeReQuery();
    // rows keep their bookmarks where they survive: by identity, or by position without one
    QHash<QByteArray, quint64> byIdentity;
    std::vector<quint64> oldSerials;
    oldSerials.reserve(size_t(Buffer().Count()));
    // The serials and identities must be collected before ClearBuffers empties the rows they are
    // read from.
    for (int r = 0; r < Buffer().Count(); ++r)
        oldSerials.push_back(Buffer().Serial(r));
    QByteArray curIdentity;
    const quint64 curSerial = m_cur >= 0 ? Buffer().Serial(m_cur) : 0;
    const int oldCur = m_cur;
    bool identified = false;
    for (int r = 0; r < Buffer().Count(); ++r) {
        const QByteArray id = RowIdentity(r);
        if (id.isEmpty())
            break;
        identified = true;
        byIdentity.insert(id, Buffer().Serial(r));
        if (r == m_cur)
            curIdentity = id;
    }
    // Keeping the generation keeps earlier bookmarks valid. m_nextSerial is not reset either, so
    // new rows get numbers that no old row had.
    const quint64 keepGeneration = m_openGeneration;
    ClearBuffers();
    InternalClose();
    m_columns.clear();
    InternalOpen(m_columns);
    BindFields();
    m_openGeneration = keepGeneration;
    m_allFetched = false;
    m_pendingIdentity.clear();
    m_pendingSerials.clear();
    if (identified)
        m_pendingIdentity = std::move(byIdentity);
    else
        m_pendingSerials = std::move(oldSerials);
    FetchMore();
    int target = -1;
    int checked = 0;
    for (;;) {
        // Looks only at rows added since the last pass. Blocks are fetched until the former row
        // turns up; without identities the search ends once the old position has been passed.
        for (int r = checked; r < Buffer().Count() && target < 0; ++r)
            if (curSerial && Buffer().Serial(r) == curSerial)
                target = r;
        checked = Buffer().Count();
        if (target >= 0 || m_allFetched || (!identified && Buffer().Count() > oldCur))
            break;
        FetchMore();
    }
    // The former row is gone, so the cursor stays at its position as far as there are rows:
    // position 7 with 5 rows left becomes 4.
    if (target < 0)
        target = std::min(std::max(oldCur, 0), Buffer().Count() - 1);
    m_cur = Buffer().Count() > 0 ? target : -1;
    m_bof = m_cur <= 0;
    m_eof = Buffer().Count() == 0;
    (void)curIdentity;
    DataEvent(deDataSetChange, 0);
    DoAfterRefresh();
}

void TDataSet::ReQuery()
{
    CheckBrowseMode();
    DoBeforeReQuery();
    ClearBuffers();
    m_pendingIdentity.clear();
    m_pendingSerials.clear();
    InternalClose();
    m_columns.clear();
    InternalOpen(m_columns);
    // The existing fields are bound again by name to the new columns; a data field whose column is
    // missing raises an error.
    BindFields();
    // Unlike Refresh, this counts as a new opening: bookmarks taken before are refused, serials
    // start at 1 and the cursor goes to the first row.
    m_openGeneration = g_openGeneration++;
    m_nextSerial = 1;
    m_allFetched = false;
    FetchMore();
    m_cur = Buffer().Count() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = Buffer().Count() == 0;
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
    DoAfterReQuery();
}

void TDataSet::RefreshCurrentRow()
{
    if (m_cur < 0)
        return;
    std::vector<QVariant> values = RowValues(m_cur);
    // The links need the index the row had, and m_cur may step back when the row is erased.
    const int row = m_cur;
    const bool found = InternalRefreshRow(values);
    if (found) {
        values.resize(size_t(Buffer().Stride()));
        Buffer().Store(m_cur, values);
    } else {
        // the row is gone on the server
        Buffer().Erase(m_cur);
        if (m_cur >= Buffer().Count())
            m_cur = Buffer().Count() - 1;
        m_eof = Buffer().Count() == 0;
    }
    ++m_dataGeneration;
    RowsChanged(found ? TRowsChange::rcChanged : TRowsChange::rcRemoved, row);
}

// ---- fields -----------------------------------------------------------------------------------

TField *TDataSet::Fields(int index) const
{
    if (index < 0 || index >= m_fields.size())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_fields[index];
}

TField *TDataSet::FindField(const QString &name) const
{
    // reports and lookups ask by name on every record: one hash look-up, no copy of the name
    // when it is written as stored (upper-case, no blanks)
    if (!m_fieldIndexValid) {
        // Built on the first search after the field list changed. When two fields share a name,
        // the first in the list is kept.
        m_fieldIndex.clear();
        for (TField *f : m_fields)
            if (!m_fieldIndex.contains(f->FieldName()))
                m_fieldIndex.insert(f->FieldName(), f);
        m_fieldIndexValid = true;
    }
    auto it = m_fieldIndex.constFind(name);
    if (it != m_fieldIndex.constEnd())
        return it.value();
    const QString n = name.trimmed();
    TField *found = nullptr;
    it = m_fieldIndex.constFind(n.toUpper());
    // The index also holds spellings remembered from earlier calls, so the hit is compared with
    // the wanted name before it is used. The limit below bounds how many spellings are remembered:
    // 10 fields allow about 104 entries.
    if (it != m_fieldIndex.constEnd() && it.value()->FieldName().compare(n, Qt::CaseInsensitive) == 0) {
        found = it.value();
    } else {
        // names that upper-casing does not fold the way a case-insensitive compare does
        for (TField *f : m_fields)
            if (f->FieldName().compare(n, Qt::CaseInsensitive) == 0) {
                found = f;
                break;
            }
    }
    // the name as the caller writes it finds the field at once next time (until the list changes)
    if (found && m_fieldIndex.size() < 4 * m_fields.size() + 64)
        m_fieldIndex.insert(name, found);
    return found;
}

TField *TDataSet::FieldByName(const QString &name) const
{
    TField *f = FindField(name);
    if (!f)
        Error(QStringLiteral("Field '%1' not found").arg(name));
    return f;
}

QList<TField *> TDataSet::FieldsOf(const QString &names) const
{
    QList<TField *> out;
    // Semicolon and comma both separate names, and blanks around a name are dropped. An unknown
    // name raises an error in FieldByName.
    const QStringList parts = names.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts);
    for (const QString &p : parts)
        out << FieldByName(p.trimmed());
    return out;
}

QVariant TDataSet::FieldValues(const QString &fieldNames) const
{
    const QList<TField *> fields = FieldsOf(fieldNames);
    // One name gives the bare value, several give a list in the order of the names; Locate and
    // Lookup expect key values in the same shape.
    if (fields.size() == 1)
        return fields[0]->Value();
    QVariantList list;
    for (TField *f : fields)
        list << f->Value();
    return list;
}

void TDataSet::AddField(TField *field)
{
    if (m_fields.contains(field))
        return;
    m_fields.append(field);
    m_fieldIndexValid = false;
    field->m_dataSet = this;
    DataEvent(deFieldListChange, 0);
}

void TDataSet::RemoveField(TField *field)
{
    if (m_fields.removeAll(field) > 0) {
        m_fieldIndexValid = false;
        field->m_dataSet = nullptr;
        DataEvent(deFieldListChange, 0);
    }
}

void TDataSet::MoveField(TField *field, int index)
{
    const int from = m_fields.indexOf(field);
    if (from < 0)
        return;
    index = std::clamp(index, 0, int(m_fields.size()) - 1);
    if (from == index)
        return;
    m_fields.move(from, index);
    m_fieldIndexValid = false;
    DataEvent(deLayoutChange, 0);
}

QVariant TDataSet::StoredAt(int row, const TField *field) const
{
    const int col = field->m_column;
    if (col < 0 || col >= Rows().Stride() || row < 0 || row >= Rows().Count())
        return {};
    // Unposted input is visible to readers of the edited row, while other rows come from the
    // buffer.
    if (EditedRow(row))
        return m_work[size_t(col)];
    return Rows().Value(row, col);
}

QVariant TDataSet::RawAt(int row, const TField *field) const
{
    if (m_state == dsInactive)
        return {};
    return field->FieldKind() == fkLookup ? LookupAt(row, field) : StoredAt(row, field);
}

QVariant TDataSet::FieldData(const TField *field) const
{
    return StoredAt(ReadOrCurrentRow(), field);
}

QVariant TDataSet::LookupValueOf(const TField *field) const
{
    return LookupAt(ReadOrCurrentRow(), field);
}

QVariant TDataSet::Cell(int row, const TField *field) const
{
    if (!field || field->DataSet() != this)
        return QVariant::fromValue(nullptr);
    const QVariant v = RawAt(row, field);
    // Callers get Null for a missing value, whether it was Null or Unassigned in the row.
    return VarIsMissing(v) ? QVariant::fromValue(nullptr) : v;
}

QString TDataSet::RowText(int row, const TField *field, bool display) const
{
    QString text = field->TextOf(RawAt(row, field), display);
    if (field->OnGetText) {
        // the handler reads the record through the fields: this row while it runs
        TDataSet *self = const_cast<TDataSet *>(this);
        const int keep = m_readRow;
        // -1 means that reads are not redirected, so the current record is read in the usual way,
        // including its unposted input. The former value is put back on both ways out because
        // calls can be nested.
        self->m_readRow = row == m_cur ? -1 : row;
        try {
            field->OnGetText(const_cast<TField *>(field), text, display);
        } catch (...) {
            self->m_readRow = keep;
            throw;
        }
        self->m_readRow = keep;
    }
    return text;
}

QVariant TDataSet::FieldOldData(const TField *field) const
{
    // During an edit the buffer still holds the row as it was before, since changes go to m_work.
    // A new record has no earlier values.
    const int col = field->m_column;
    if (col < 0 || m_cur < 0 || m_state == dsInsert)
        return {};
    return Rows().Value(m_cur, col);
}

void TDataSet::SetFieldData(TField *field, const QVariant &value)
{
    if (m_state == dsCalcFields) {
        if (field->FieldKind() != fkCalculated)
            Error(QStringLiteral("Dataset not in edit or insert mode"));
        // Written straight to the buffer row being calculated, without validation, change events
        // or setting m_modified.
        Buffer().Set(ReadOrCurrentRow(), field->m_column, value);
        return;
    }
    if (m_state != dsEdit && m_state != dsInsert)
        Error(QStringLiteral("Dataset not in edit or insert mode"));
    // While m_readRow points to another row, reads come from there, and a write would land in the
    // current record instead.
    if (m_readRow >= 0 && m_readRow != m_cur)
        Error(QStringLiteral("Only the current record can be changed"));
    if (field->ReadOnly() && field->FieldKind() == fkData)
        Error(QStringLiteral("Field '%1' cannot be modified").arg(field->DisplayName()));
    if (field->OnValidate) {
        // the handler reads the new value through the field
        if (field->FieldKind() == fkLookup || field->m_column < 0) {
            field->OnValidate(field);
        } else {
            // The new value is placed in m_work for the handler to read; if it throws to reject
            // the value, the old one returns.
            const QVariant keep = m_work[size_t(field->m_column)];
            m_work[size_t(field->m_column)] = value;
            try {
                field->OnValidate(field);
            } catch (...) {
                m_work[size_t(field->m_column)] = keep;
                throw;
            }
        }
    }
    if (field->FieldKind() == fkLookup || field->m_column < 0) {
        // Fields without a column keep an assigned value by their position in m_fields. The
        // separate flag tells a value set to Null from one that was not set.
        const int i = m_fields.indexOf(field);
        if (i >= 0 && size_t(i) < m_extra.size()) {
            m_extra[size_t(i)] = value;
            m_extraSet[size_t(i)] = 1;
        }
    } else {
        m_work[size_t(field->m_column)] = value;
    }
    // Set before OnChange, so the handler already finds the new value stored and the record marked
    // as modified.
    m_modified = true;
    if (field->OnChange)
        field->OnChange(field);
    DataEvent(deFieldChange, reinterpret_cast<qintptr>(field));
}

QVariant TDataSet::LookupAt(int row, const TField *field) const
{
    if ((m_state == dsEdit || m_state == dsInsert) && row == m_cur) {
        const int i = m_fields.indexOf(const_cast<TField *>(field));
        // A value assigned during this edit takes precedence over the looked-up one until the
        // record is posted or cancelled.
        if (i >= 0 && size_t(i) < m_extraSet.size() && m_extraSet[size_t(i)])
            return m_extra[size_t(i)];
    }
    TDataSet *lookup = field->LookupDataSet();
    if (!lookup || !lookup->Active() || row < 0)
        return {};
    const QStringList keys = field->KeyFields().split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts);
    if (keys.isEmpty())
        return {};
    QVariantList values;
    for (const QString &k : keys) {
        TField *kf = FindField(k.trimmed());
        if (!kf)
            return {};
        // Read through RawAt, so a key may itself be a lookup field. One missing key makes the
        // whole lookup give no value.
        const QVariant v = RawAt(row, kf);
        if (VarIsMissing(v))
            return {};
        values << v;
    }
    const QVariant result =
        lookup->Lookup(field->LookupKeyFields(), values.size() == 1 ? values[0] : QVariant(values), field->LookupResultField());
    return VarIsMissing(result) ? QVariant() : result;
}

// ---- bookmarks --------------------------------------------------------------------------------

TBookmark TDataSet::GetBookmark() const
{
    if (!Active() || m_cur < 0 || m_state == dsInsert)
        return {};
    TBookmark b;
    QDataStream s(&b, QIODevice::WriteOnly);
    // Two 64-bit numbers, the generation and then the serial, make 16 bytes; BookmarkValid checks
    // that size before reading them back in the same order.
    s << m_openGeneration << Rows().Serial(m_cur);
    return b;
}

bool TDataSet::BookmarkValid(const TBookmark &bookmark) const
{
    if (!Active() || bookmark.size() != 16)
        return false;
    QDataStream s(bookmark);
    quint64 generation = 0, serial = 0;
    s >> generation >> serial;
    if (generation != m_openGeneration)
        return false;
    if (Rows().RowOfSerial(serial) >= 0)
        return true;
    // a row not fetched again since a refresh may still come
    TDataSet *self = const_cast<TDataSet *>(this);
    // Searches just the newly fetched rows on each pass. For a row that no longer exists this
    // fetches everything that is left before it answers false.
    while (!m_allFetched) {
        const int before = Rows().Count();
        self->FetchMore();
        if (Rows().RowOfSerial(serial, before) >= 0)
            return true;
    }
    return false;
}

void TDataSet::GotoBookmark(const TBookmark &bookmark)
{
    CheckBrowseMode();
    if (!BookmarkValid(bookmark))
        Error(QStringLiteral("Record not found"));
    QDataStream s(bookmark);
    quint64 generation = 0, serial = 0;
    s >> generation >> serial;
    // BookmarkValid has fetched the row by now if it exists, so the serial is found in the buffer.
    const int row = Buffer().RowOfSerial(serial);
    DoBeforeScroll();
    const int old = m_cur;
    m_cur = row;
    m_bof = m_eof = false;
    if (old != m_cur)
        DataEvent(deDataSetScroll, m_cur - old);
    DoAfterScroll();
}

// ---- locate and lookup ------------------------------------------------------------------------

bool TDataSet::RowMatches(int row, const QList<TField *> &fields, const QVariantList &values, TLocateOptions options) const
{
    for (int i = 0; i < fields.size(); ++i) {
        const QVariant fv = Cell(row, fields[i]);
        const QVariant &kv = values[i];
        // Two missing values match each other, while a missing one does not match a present one.
        if (VarIsMissing(kv) || VarIsMissing(fv)) {
            if (VarIsMissing(kv) != VarIsMissing(fv))
                return false;
            continue;
        }
        const bool textCompare = fields[i]->DataType() == ftString || fields[i]->DataType() == ftWideString ||
                                 fields[i]->DataType() == ftMemo || fields[i]->DataType() == ftWideMemo ||
                                 fields[i]->DataType() == ftFixedChar;
        if (textCompare || options) {
            const QString a = fields[i]->FieldKind() == fkLookup ? VarToStr(fv) : VarToStr(fv);
            const QString b = VarToStr(kv);
            const Qt::CaseSensitivity cs = options.testFlag(loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
            // A partial key applies to text fields and compares the beginning: "Sm" finds "Smith".
            if (options.testFlag(loPartialKey) && textCompare) {
                if (!a.startsWith(b, cs))
                    return false;
            } else if (textCompare || options.testFlag(loCaseInsensitive)) {
                if (!textCompare) {
                    try {
                        if (!VarSameValue(fv, kv))
                            return false;
                    } catch (const EConvertError &) {
                        return false;
                    }
                } else if (a.compare(b, cs) != 0) {
                    return false;
                }
            } else if (!VarSameValue(fv, kv)) {
                return false;
            }
            continue;
        }
        // A key that cannot be converted to the field's type is no match rather than an error.
        try {
            if (!VarSameValue(fv, kv))
                return false;
        } catch (const EConvertError &) {
            return false;
        }
    }
    return true;
}

bool TDataSet::Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options)
{
    CheckBrowseMode();
    const QList<TField *> fields = FieldsOf(keyFields);
    if (fields.isEmpty())
        return false;
    QVariantList values;
    if (fields.size() == 1)
        values << keyValues;
    else
        values = keyValues.toList();
    if (values.size() != fields.size())
        Error(QStringLiteral("Wrong number of key values"));
    // Scans from the first row, not from the cursor, and fetches blocks only as far as needed.
    // When nothing matches, the cursor stays where it was.
    for (int row = 0;; ++row) {
        if (row >= Buffer().Count() && !EnsureRow(row))
            return false;
        if (RowMatches(row, fields, values, options)) {
            MoveTo(row, true);
            return true;
        }
    }
}

QVariant TDataSet::Lookup(const QString &keyFields, const QVariant &keyValues, const QString &resultFields)
{
    if (!Active())
        return QVariant::fromValue(nullptr);
    const QList<TField *> keys = FieldsOf(keyFields);
    QVariantList values = keys.size() == 1 ? QVariantList{keyValues} : keyValues.toList();
    if (keys.isEmpty() || values.size() != keys.size())
        return QVariant::fromValue(nullptr);
    // The index maps keys to row numbers of the whole data set, so all rows must be there before
    // it is built.
    FetchAll();
    // an index per key list, rebuilt whenever the rows change (names stay live)
    if (m_lookupIndexGeneration != m_dataGeneration) {
        m_lookupIndex.clear();
        m_lookupIndexGeneration = m_dataGeneration;
    }
    const QString indexKey = keyFields.toUpper();
    auto it = m_lookupIndex.find(indexKey);
    if (it == m_lookupIndex.end()) {
        QHash<QString, int> index;
        index.reserve(Buffer().Count());
        for (int r = 0; r < Buffer().Count(); ++r) {
            // A record still being inserted has not been posted and cannot be found.
            if (r == m_insertRow)
                continue;
            // The parts are closed by a separator, so the keys (1, 23) and (12, 3) give different
            // texts. Values come from the buffer, so unposted edits are not found.
            QString k;
            for (TField *f : keys)
                k += KeyText(f->m_column >= 0 ? Buffer().Value(r, f->m_column) : QVariant()) + QChar(0x1F);
            // Among rows with equal keys the first one is kept.
            if (!index.contains(k))
                index.insert(k, r);
        }
        it = m_lookupIndex.insert(indexKey, index);
    }
    QString k;
    for (const QVariant &v : values)
        k += KeyText(v) + QChar(0x1F);
    const auto hit = it->constFind(k);
    if (hit == it->constEnd())
        return QVariant::fromValue(nullptr);
    const QList<TField *> results = FieldsOf(resultFields);
    if (results.size() == 1)
        return Cell(hit.value(), results[0]);
    QVariantList out;
    for (TField *f : results)
        out << Cell(hit.value(), f);
    return out;
}

// ---- controls ---------------------------------------------------------------------------------

void TDataSet::DisableControls()
{
    // Calls may be nested; only the outermost one resets the flags, so changes noted further out
    // are not lost.
    if (m_disableCount++ == 0) {
        m_activeChangedWhileDisabled = false;
        m_layoutChangedWhileDisabled = false;
    }
}

void TDataSet::EnableControls()
{
    if (m_disableCount == 0)
        return;
    if (--m_disableCount == 0) {
        if (m_activeChangedWhileDisabled) {
            m_activeChangedWhileDisabled = false;
            NotifyLinks(deUpdateState, 0);
        } else {
            NotifyLinks(deUpdateState, 0);
        }
        // a layout change while disabled reaches the controls once, before the data
        if (m_layoutChangedWhileDisabled) {
            m_layoutChangedWhileDisabled = false;
            NotifyLinks(deLayoutChange, 0);
        }
        // Row events were dropped while disabled, so the links get one general change event to
        // read everything again.
        if (Active())
            NotifyLinks(deDataSetChange, 0);
    }
}

void TDataSet::DataEvent(TDataEvent event, qintptr info)
{
    if (m_disableCount > 0) {
        // Layout changes are remembered here; other events are discarded rather than queued, and
        // EnableControls makes up for them.
        if (event == deLayoutChange || event == deFieldListChange)
            m_layoutChangedWhileDisabled = true;
        return;
    }
    NotifyLinks(event, info);
}

void TDataSet::NotifyLinks(TDataEvent event, qintptr info)
{
    if (m_sources.isEmpty())
        return; // nothing listens: no copy of the list on every move
    // A link may attach or detach sources while it handles the event. The loop therefore runs on a
    // copy and skips sources that have left the real list in the meantime.
    const QList<TDataSource *> sources = m_sources;
    for (TDataSource *s : sources)
        if (m_sources.contains(s))
            s->DataEvent(event, info);
}

void TDataSet::AttachSource(TDataSource *source)
{
    if (!m_sources.contains(source))
        m_sources.append(source);
}

void TDataSet::DetachSource(TDataSource *source)
{
    m_sources.removeAll(source);
}

std::unique_ptr<QIODevice> TDataSet::CreateBlobStream(TField *field, TBlobStreamMode mode)
{
    if (!field)
        Error(QStringLiteral("No field"));
    // Writing needs a record in edit, and the bytes reach the field when the stream is closed, so
    // it has to be closed before the record is posted.
    if (mode != bmRead && m_state != dsEdit && m_state != dsInsert)
        Error(QStringLiteral("Dataset not in edit or insert mode"));
    return std::make_unique<TBlobStream>(field, mode);
}

} // namespace kv
