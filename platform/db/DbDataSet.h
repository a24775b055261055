#pragma once
// The data set over a query: variables as on TDbQuery, rows fetched in blocks as the cursor moves
// (or all at open), edits written back to the updating table by row identity (SQLite: a ROWID
// column of the query or the table's primary key; PostgreSQL: the table's primary key), posted
// rows read again from the server, master/detail by variables.
#include "platform/db/DataSet.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"

#include <QFlags>
#include <QHash>
#include <QSet>
#include <memory>

namespace kv {

class TDbSession;
class TDataSource;

class TDbDataSet : public TDataSet {
    Q_OBJECT
    Q_PROPERTY(QString MasterFields READ MasterFields WRITE SetMasterFields)
    Q_PROPERTY(QString DetailFields READ DetailFields WRITE SetDetailFields)
    Q_PROPERTY(QString UpdatingTable READ UpdatingTable WRITE SetUpdatingTable)
    Q_PROPERTY(bool QueryAllRecords READ QueryAllRecords WRITE SetQueryAllRecords)
    Q_PROPERTY(bool CountAllRecords READ CountAllRecords WRITE SetCountAllRecords)
    Q_PROPERTY(bool CommitOnPost READ CommitOnPost WRITE SetCommitOnPost)
    Q_PROPERTY(TLockingMode LockingMode READ LockingMode WRITE SetLockingMode)
    Q_PROPERTY(TRefreshOptions RefreshOptions READ RefreshOptions WRITE SetRefreshOptions)
    Q_PROPERTY(int ReadBuffer READ ReadBuffer WRITE SetReadBuffer)

public:
    enum TLockingMode { lmLockImmediate, lmCheckImmediate, lmLockDelayed, lmNone };
    Q_ENUM(TLockingMode)
    enum TRefreshOption { roBeforeEdit = 0x1, roAfterInsert = 0x2, roAfterUpdate = 0x4, roAllFields = 0x8 };
    Q_DECLARE_FLAGS(TRefreshOptions, TRefreshOption)
    Q_FLAG(TRefreshOptions)

    explicit TDbDataSet(TComponent *owner = nullptr);
    ~TDbDataSet() override;

    // The session given; null until one is set.
    TDbSession *Session() const;
    void SetSession(TDbSession *session); // null is ignored
    QString SQL() const { return m_query->SQL(); }
    void SetSQL(const QString &sql);

    // ---- variables -----------------------------------------------------------------------------
    void DeclareVariable(const QString &name, int type) { m_query->DeclareVariable(name, type); }
    void DeleteVariable(const QString &name) { m_query->DeleteVariable(name); }
    void DeleteVariables() { m_query->DeleteVariables(); }
    void SetVariable(const QString &name, const QVariant &value) { m_query->SetVariable(name, value); }
    void SetComplexVariable(const QString &name, const QVariantList &e) { m_query->SetComplexVariable(name, e); }
    QVariant GetVariable(const QString &name) const { return m_query->GetVariable(name); }
    int VariableCount() const { return m_query->VariableCount(); }
    int VariableIndex(const QString &name) const { return m_query->VariableIndex(name); }
    int VariableType(int index) const { return m_query->VariableType(index); }
    QString VariableName(int index) const { return m_query->VariableName(index); }
    // Declares this data set's variables (type and value) in another query.
    void CopyVariablesInto(TDbQuery &query) const;

    // ---- master/detail -------------------------------------------------------------------------
    TDataSet *Master() const;
    void SetMaster(TDataSet *master);
    const QString &MasterFields() const { return m_masterFields; }
    void SetMasterFields(const QString &v) { m_masterFields = v; }
    const QString &DetailFields() const { return m_detailFields; }
    void SetDetailFields(const QString &v) { m_detailFields = v; }
    // ";" or "," separated list, blanks removed.
    static QStringList SplitFieldList(const QString &list);

    // ---- writing -------------------------------------------------------------------------------
    const QString &UpdatingTable() const { return m_updatingTable; }
    void SetUpdatingTable(const QString &table) { m_updatingTable = table; }
    // The table edits go to: UpdatingTable, or the only table of a simple query.
    QString EffectiveUpdatingTable() const;
    bool CanModify() const override;
    QString RowId() const; // identity of the current record as text (empty without one)
    void RefreshRecord();
    bool CommitOnPost() const { return m_commitOnPost; }
    void SetCommitOnPost(bool v) { m_commitOnPost = v; }
    TLockingMode LockingMode() const { return m_lockingMode; }
    void SetLockingMode(TLockingMode v) { m_lockingMode = v; }
    TRefreshOptions RefreshOptions() const { return m_refreshOptions; }
    void SetRefreshOptions(TRefreshOptions v) { m_refreshOptions = v; }

    // ---- fetching ------------------------------------------------------------------------------
    bool QueryAllRecords() const { return m_queryAll; }
    void SetQueryAllRecords(bool v) { m_queryAll = v; }
    bool CountAllRecords() const { return m_countAll; }
    void SetCountAllRecords(bool v) { m_countAll = v; }
    // Rows of the whole query when CountAllRecords (counted on the server), else RecordCount.
    int TotalRecordCount();
    int ReadBuffer() const { return m_readBuffer; }
    void SetReadBuffer(int rows) { m_readBuffer = std::max(1, rows); }

    TDbQuery *Query() const { return m_query.get(); }

    // Called by the master link.
    void MasterChanged();

protected:
    // After every execution of the query; when the fetched rows are dropped.
    virtual void DoAfterQuery() {}
    virtual void DoFreeRecords() {}

    void InternalOpen(std::vector<TColumn> &columns) override;
    bool InternalFetch(int count) override;
    void InternalClose() override;
    void InternalDescribe(std::vector<TColumn> &columns) override;
    void InternalEdit(int row) override;
    void InternalPost(bool inserting, std::vector<QVariant> &values, const std::vector<QVariant> &old) override;
    void InternalDelete(const std::vector<QVariant> &values) override;
    // Identity of the query's current row; rows the data set wrote while its result was half-read.
    QByteArray QueryIdentity() const;
    void NoteWrittenRow(const std::vector<QVariant> &values);
    bool InternalRefreshRow(std::vector<QVariant> &values) override;
    QByteArray RowIdentity(int row) const override;

private:
    class TMasterLink;
    struct TableInfo {
        QString table;                 // as written in statements
        QHash<QString, QString> cols;  // upper-case name -> catalog name
        QStringList pk;                // catalog names of the primary key
        QSet<QString> dates;           // SQLite: upper-case names of columns declared as dates without time
    };
    TDbSession *RequireSession() const;
    void ApplyMasterValues();
    void ResolveIdentity();
    TableInfo ReadTableInfo(const QString &table) const;
    QString IdentityCondition(TDbQuery &q, const QVariant *values, const QString &prefix) const;
    void CheckRow(const std::vector<QVariant> &values, bool lock);
    void ColumnsOfQuery(TDbQuery &q, std::vector<TColumn> &columns) const;
    void AfterWrite();

    std::unique_ptr<TDbQuery> m_query;
    QPointer<TDbSession> m_session;
    QString m_masterFields, m_detailFields, m_updatingTable;
    bool m_queryAll = false;
    bool m_countAll = false;
    bool m_commitOnPost = true;
    TLockingMode m_lockingMode = lmCheckImmediate;
    bool m_checkAtPost = false; // the edit began while another held the row: its post checks the row first
    TRefreshOptions m_refreshOptions;
    int m_readBuffer = 25;
    std::unique_ptr<TDataSource> m_masterSource;
    std::unique_ptr<TMasterLink> m_masterLink;
    QVariantList m_lastMasterValues;
    bool m_masterApplied = false;
    bool m_closedWithMaster = false; // reopened when the master opens again
    // identity and table of the open query
    // What writing rows back needs, made when first resolved: most data sets are never opened to be written.
    struct TWriting {
        TableInfo table;
        bool tableKnown = false;
        std::vector<int> identityCols; // result columns that identify a row
        QSet<QByteArray> writtenAhead;  // identities written while the result was half-read (SQLite)
        QStringList identityNames;     // their names for statements (rowid or catalog names)
        bool rowIdIdentity = false;
    };
    TWriting &Writing() { return m_writing.Made(); }
    const TWriting &Written() const { return m_writing.OrEmpty(); }
    TMadeWhenNeeded<TWriting> m_writing;
    TDbEngine m_engine = TDbEngine::None;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TDbDataSet::TRefreshOptions)

} // namespace kv
