#pragma once
// The data set of the class library: buffered rows, states, navigation, edits, bookmarks, locate
// and lookup, field list, data links. TDataSet on its own keeps rows in memory (posting stores the
// record in the buffer); database data sets override the Internal* hooks to fetch and write rows.
#include "platform/core/HandlerSlots.h"
#include "platform/db/Fields.h"
#include "platform/db/RowBuffer.h"

#include <QByteArray>
#include <QFlags>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>
#include <vector>

namespace kv {

class TDataSource;
class TDataLink;

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields };

enum TDataEvent {
    deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange, deUpdateRecord,
    deUpdateState, deCheckBrowseMode, dePropertyChange, deFieldListChange, deFocusControl
};

enum TLocateOption { loCaseInsensitive = 0x1, loPartialKey = 0x2 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TLocateOptions)

enum TDataAction { daFail, daAbort, daRetry };

using TBookmark = QByteArray;

// What a deDataSetChange event changed when it is rows in place: its info points to one of these
// (info 0: anything may have changed). Rows fetched meanwhile come after the last row.
struct TRowsChange {
    enum TKind { rcChanged, rcInserted, rcRemoved };
    TKind Kind;
    int Row;
    int Count = 1;
};

using TDataSetNotifyEvent = std::function<void(TDataSet *)>;
using TDataSetErrorEvent = std::function<void(TDataSet *, const Exception &, TDataAction &)>;

// The handlers a data set may have, in one block made when the first of them is set (THandlerSlot): most
// data sets get none, and twenty-three empty std::function would be over 700 bytes of every data set.
struct TDataSetHandlers {
#define KV_DATA_SET_HANDLERS(X)                                                                                        \
    X(TDataSetNotifyEvent, BeforeOpen)                                                                               \
    X(TDataSetNotifyEvent, AfterOpen)                                                                                \
    X(TDataSetNotifyEvent, BeforeClose)                                                                              \
    X(TDataSetNotifyEvent, AfterClose)                                                                               \
    X(TDataSetNotifyEvent, BeforeInsert)                                                                             \
    X(TDataSetNotifyEvent, AfterInsert)                                                                              \
    X(TDataSetNotifyEvent, BeforeEdit)                                                                               \
    X(TDataSetNotifyEvent, AfterEdit)                                                                                \
    X(TDataSetNotifyEvent, BeforePost)                                                                               \
    X(TDataSetNotifyEvent, AfterPost)                                                                                \
    X(TDataSetNotifyEvent, BeforeCancel)                                                                             \
    X(TDataSetNotifyEvent, AfterCancel)                                                                              \
    X(TDataSetNotifyEvent, BeforeDelete)                                                                             \
    X(TDataSetNotifyEvent, AfterDelete)                                                                              \
    X(TDataSetNotifyEvent, BeforeScroll)                                                                             \
    X(TDataSetNotifyEvent, AfterScroll)                                                                              \
    X(TDataSetNotifyEvent, BeforeRefresh)                                                                            \
    X(TDataSetNotifyEvent, AfterRefresh)                                                                             \
    X(TDataSetNotifyEvent, OnNewRecord)                                                                              \
    X(TDataSetNotifyEvent, OnCalcFields)                                                                             \
    X(TDataSetErrorEvent, OnPostError)                                                                               \
    X(TDataSetErrorEvent, OnDeleteError)                                                                             \
    X(TDataSetErrorEvent, OnEditError)
    KV_HANDLER_SLOTS(TDataSetHandlers, KV_DATA_SET_HANDLERS)
#undef KV_DATA_SET_HANDLERS
};

class TDataSet : public QObject, public TComponent, public TDataSetHandlers {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassLibrary", "true")
    Q_PROPERTY(QString Name READ Name WRITE SetName STORED false)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
    Q_PROPERTY(bool Active READ Active WRITE SetActive STORED false)

public:
    explicit TDataSet(TComponent *owner = nullptr);
    ~TDataSet() override;
    void BeforeDestruction() override;

    // ---- life cycle ----------------------------------------------------------------------------
    bool Active() const { return m_state != dsInactive; }
    void SetActive(bool active);
    void Open();  // nothing when open
    void Close(); // nothing when closed; drops the rows, keeps persistent fields
    TDataSetState State() const { return m_state; }
    void Refresh();
    void CheckActive() const;
    void CheckBrowseMode(); // posts a modified record, cancels an unmodified one

    // ---- navigation ----------------------------------------------------------------------------
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance); // moves at most distance records; answers the records moved
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    bool IsEmpty() const;
    int RecordCount() const; // rows fetched so far unless all are fetched
    int RecNo() const;       // 1-based; 0 when there is no current record
    void SetRecNo(int recNo);
    virtual bool IsSequenced() const { return true; }
    void UpdateCursorPos() {}
    void Resync() { DataEvent(deDataSetChange, 0); }
    // True when every row of the query is in the buffer.
    bool AllFetched() const { return m_allFetched; }
    // Fetches every remaining row.
    void FetchAll();

    // ---- editing -------------------------------------------------------------------------------
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    bool Modified() const { return m_modified; }
    virtual bool CanModify() const { return !m_readOnly; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    void UpdateRecord(); // links write their pending values

    // ---- fields --------------------------------------------------------------------------------
    int FieldCount() const { return int(m_fields.size()); }
    TField *Fields(int index) const;
    const QList<TField *> &FieldList() const { return m_fields; }
    TField *FindField(const QString &name) const; // case-insensitive; null when absent
    TField *FieldByName(const QString &name) const; // raises EDatabaseError when absent
    TFieldDefs &FieldDefs() { return m_fieldDefs; }
    // Fields made by the data set for a query without persistent fields.
    bool DefaultFields() const { return m_defaultFields; }
    // Value of several fields (";" list): a list variant for more than one.
    QVariant FieldValues(const QString &fieldNames) const;

    // ---- bookmarks, locate, lookup -------------------------------------------------------------
    TBookmark GetBookmark() const;
    bool BookmarkValid(const TBookmark &bookmark) const;
    void GotoBookmark(const TBookmark &bookmark); // raises when invalid
    void FreeBookmark(TBookmark &bookmark) { bookmark.clear(); }
    bool Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options = {});
    // Value of the result fields in the row whose key fields hold the key values, without moving;
    // Null when none.
    QVariant Lookup(const QString &keyFields, const QVariant &keyValues, const QString &resultFields);

    // ---- controls ------------------------------------------------------------------------------
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }
    virtual void DataEvent(TDataEvent event, qintptr info);

    // ---- blob streams --------------------------------------------------------------------------
    // A stream over the field's bytes of the current record; writing (edit or insert state) stores
    // the bytes in the field when the stream is closed or destroyed.
    std::unique_ptr<QIODevice> CreateBlobStream(TField *field, TBlobStreamMode mode);

    // ---- events: TDataSetHandlers ---------------------------------------------------------------

    // ---- used by fields, links and sources -----------------------------------------------------
    QVariant FieldData(const TField *field) const;
    void SetFieldData(TField *field, const QVariant &value);
    QVariant FieldOldData(const TField *field) const;
    QVariant LookupValueOf(const TField *field) const;
    void AddField(TField *field);
    void RemoveField(TField *field);
    void MoveField(TField *field, int index);
    void AttachSource(TDataSource *source);
    void DetachSource(TDataSource *source);
    // Record read by field accessors: an absolute buffer row while a link paints its window,
    // -1 for the current record.
    int ReadRow() const { return m_readRow; }
    void SetReadRow(int row) { m_readRow = row; }
    int CurrentRow() const { return m_cur; }
    int BufferedRows() const { return Rows().Count(); }

    // ---- row-addressed reading (grids, report bands, exports) ----------------------------------
    // A field of a buffered row as Value() gives it, without moving the current or read row and
    // without data events: the edited copy for the current row in edit/insert, a lookup field
    // through that row's keys; Null for a row not buffered.
    QVariant Cell(int row, const TField *field) const;
    // The field's display text (cells) and edit text of a buffered row; an OnGetText handler sees
    // that row through the fields while it runs.
    QString DisplayText(int row, const TField *field) const { return RowText(row, field, true); }
    QString Text(int row, const TField *field) const { return RowText(row, field, false); }
    // Makes sure rows up to index row are fetched (as far as there are rows).
    bool EnsureRow(int row);
    // Grows with every change of the buffered rows (open, refresh, post, delete).
    quint64 DataGeneration() const { return m_dataGeneration; }
    void Error(const QString &message) const;

protected:
    // Hooks in the class library's order; the base versions call the events.
    virtual void DoBeforeOpen();
    virtual void DoAfterOpen();
    virtual void DoBeforeClose();
    virtual void DoAfterClose();
    virtual void DoBeforeInsert();
    virtual void DoAfterInsert();
    virtual void DoBeforeEdit();
    virtual void DoAfterEdit();
    virtual void DoBeforePost();
    virtual void DoAfterPost();
    virtual void DoBeforeCancel();
    virtual void DoAfterCancel();
    virtual void DoBeforeDelete();
    virtual void DoAfterDelete();
    virtual void DoBeforeScroll();
    virtual void DoAfterScroll();
    virtual void DoBeforeRefresh();
    virtual void DoAfterRefresh();
    virtual void DoOnNewRecord();
    virtual void DoOnCalcFields();

    // What a concrete data set provides. Column names are upper-case.
    struct TColumn {
        QString Name;
        TFieldType DataType = ftUnknown;
        int Size = 0;
    };
    // Starts the query; sets the columns. Rows are read by InternalFetch.
    virtual void InternalOpen(std::vector<TColumn> &columns);
    // Appends up to count rows (count < 0: all) through AppendRow; false when no more rows.
    virtual bool InternalFetch(int count);
    virtual void InternalClose() {}
    // Describes the columns without fetching rows (field definitions).
    virtual void InternalDescribe(std::vector<TColumn> &columns);
    // Checks before an edit (row locks); may update the stored row.
    virtual void InternalEdit(int /*row*/) {}
    // Writes the record: values = new values, old = stored values (empty for an insert). May
    // change values (server defaults, new row identity).
    virtual void InternalPost(bool inserting, std::vector<QVariant> &values, const std::vector<QVariant> &old);
    virtual void InternalDelete(const std::vector<QVariant> & /*values*/) {}
    // Re-reads one row by its identity; false when the row is gone.
    virtual bool InternalRefreshRow(std::vector<QVariant> & /*values*/) { return true; }
    // Identity of a stored row (empty when rows have none); bookmarks follow it across refresh.
    virtual QByteArray RowIdentity(int /*row*/) const { return {}; }
    virtual void AfterInternalOpen() {}
    // Before the rows are read again in place or refreshed: variables fed from elsewhere are taken anew.
    virtual void DoBeforeReQuery() {}
    // After the rows were read again in place (a detail following its master): what an open computes
    // over the rows follows.
    virtual void DoAfterReQuery() {}

    using TCell = TRowBuffer::TCell;
    void AppendRow(std::vector<QVariant> &&values);
    // Fetch without variants: NewRow starts a new last row (ColumnCount() columns, all Unassigned),
    // the buffer's Put calls fill it in column order, CommitRow makes it a row of the buffer.
    void NewRow() { Buffer().BeginRow(); }
    void CommitRow();
    // NewRow, the cells put and CommitRow at once where nothing needs the row in between (no
    // refresh matching rows, no calculated fields); false, nothing stored, otherwise.
    bool AppendFetchedRow(const TDbCell *cells, int count);
    TRowBuffer &Buffer() { return m_buffer.Made(); } // a data set never opened holds none
    int ColumnCount() const { return Rows().Stride(); }
    const std::vector<TColumn> &Columns() const { return m_columns; }
    // Stored values of a buffered row, one column, or all of them.
    QVariant CellValue(int row, int column) const { return Rows().Value(row, column); }
    std::vector<QVariant> RowValues(int row) const { return Rows().Values(row); }
    // Runs the query again from its first row (detail following its master); bookmarks die.
    void ReQuery();
    void RefreshCurrentRow(); // InternalRefreshRow of the current record into the buffer
    void ClearBuffers();
    // Puts the buffered rows in a new order (order[i]: the old index of the new row i); the
    // current record stays on its row; links see one data change.
    void ReorderRows(const std::vector<int> &order);
    void CreateFields();
    void BindFields();
    void SetState(TDataSetState state);
    void OpenCursor();
    void MoveTo(int row, bool events);
    void NotifyLinks(TDataEvent event, qintptr info);
    void RecordChanged(TField *field);

private:
    bool FetchMore();
    QList<TField *> FieldsOf(const QString &names) const;
    bool RowMatches(int row, const QList<TField *> &fields, const QVariantList &values, TLocateOptions options) const;
    void CheckRequired();
    void PostRecord();
    // Insert and Append: a new record at row at, in insert state.
    void InsertRowAt(int at);
    void RowsChanged(TRowsChange::TKind kind, int row);
    QString RowText(int row, const TField *field, bool display) const;
    // Raw value of a field in a row: stored, edited or looked up (invalid when missing).
    QVariant RawAt(int row, const TField *field) const;
    QVariant StoredAt(int row, const TField *field) const;
    QVariant LookupAt(int row, const TField *field) const;
    int ReadOrCurrentRow() const { return m_readRow >= 0 ? m_readRow : m_cur; }
    bool EditedRow(int row) const
    {
        return (m_state == dsEdit || m_state == dsInsert) && row == m_cur && !m_work.empty();
    }

    TDataSetState m_state = dsInactive;
    QList<TField *> m_fields;
    TFieldDefs m_fieldDefs;
    bool m_defaultFields = false;
    std::vector<TColumn> m_columns;
    TMadeWhenNeeded<TRowBuffer> m_buffer;
    const TRowBuffer &Rows() const { return m_buffer.OrEmpty(); }
    // The stored value a field reads; false when its value comes another way (closed, the record
    // being edited, lookup fields, no such row).
    Q_ALWAYS_INLINE bool StoredCell(const TField *field, TCell *out) const
    {
        const int col = field->m_column;
        if (m_state == dsInactive || !m_buffer || col < 0 || col >= m_buffer->Stride() || field->m_fieldKind == fkLookup)
            return false;
        const int row = ReadOrCurrentRow();
        if (row < 0 || row >= m_buffer->Count() || EditedRow(row))
            return false;
        *out = m_buffer->At(row, col);
        return true;
    }
    quint64 m_nextSerial = 1;
    quint64 m_openGeneration = 0;
    quint64 m_dataGeneration = 0;
    int m_cur = -1;
    int m_readRow = -1;
    bool m_eof = true;
    bool m_bof = true;
    bool m_allFetched = true;
    bool m_readOnly = false;
    bool m_modified = false;
    int m_disableCount = 0;
    bool m_activeChangedWhileDisabled = false;
    bool m_layoutChangedWhileDisabled = false; // fields shown, hidden or moved meanwhile
    // the record being edited or inserted
    std::vector<QVariant> m_work;
    std::vector<QVariant> m_extra; // lookup/calculated field values written in edit state
    std::vector<char> m_extraSet;
    int m_insertRow = -1;
    QList<TDataSource *> m_sources;
    mutable QHash<QString, QHash<QString, int>> m_lookupIndex; // key fields -> key text -> row
    // field names (upper-case) -> the first field of that name; built on the first look-up
    mutable QHash<QString, TField *> m_fieldIndex;
    mutable bool m_fieldIndexValid = false;
    mutable quint64 m_lookupIndexGeneration = 0;
    bool m_inFetch = false;
    // bookmarks of rows not fetched again yet since a refresh
    QHash<QByteArray, quint64> m_pendingIdentity;
    std::vector<quint64> m_pendingSerials;
    friend class TField;
    friend class TFieldDefs;
    friend class TDataLink;
};

// Takes a data set's scroll handlers away while bulk work walks its rows, and gives them back after.
class TScrollHandlersHeld {
public:
    explicit TScrollHandlersHeld(TDataSet *ds)
        : m_ds(ds), m_before(ds->BeforeScroll.Get()), m_after(ds->AfterScroll.Get())
    {
        ds->BeforeScroll = nullptr;
        ds->AfterScroll = nullptr;
    }
    ~TScrollHandlersHeld()
    {
        m_ds->BeforeScroll = std::move(m_before);
        m_ds->AfterScroll = std::move(m_after);
    }
    TScrollHandlersHeld(const TScrollHandlersHeld &) = delete;
    TScrollHandlersHeld &operator=(const TScrollHandlersHeld &) = delete;

private:
    TDataSet *m_ds;
    TDataSetNotifyEvent m_before, m_after;
};

} // namespace kv
