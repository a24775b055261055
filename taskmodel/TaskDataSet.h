#pragma once
// The data set of a task (object type 18): its state, task events and command words; its query with
// bound variables, attribute columns spliced in at "/*ATTR_FIELD*/" and written back after a post,
// the user's sort order, default and carried values of new records. The query text itself is
// handled by TaskQueryText.h, the totals by TTaskTotals, the fields and layout by TTaskFieldBuilder.
#include "foundation/LookupDataSets.h"
#include "foundation/Save.h"
#include "platform/core/HandlerSlots.h"
#include "platform/core/Strings.h"
#include "taskmodel/Fields.h"
#include "taskmodel/Legends.h"
#include "taskmodel/TaskFieldBuilder.h"
#include "taskmodel/TaskQueryText.h"
#include "taskmodel/TaskTotals.h"
#include "taskmodel/TaskInterfaces.h"

#include <QHash>
#include <QMap>
#include <map>

namespace kv {

class TTaskDataSet;
using TTaskDataSetOpen = std::function<void(TTaskDataSet *dataSet)>;
using TTaskSaveLayout = std::function<void(TTaskDataSet *dataSet, int objectId, int mode)>;

// What the running task hands a data set, in one block made when the first is given (THandlerSlot): the
// data sets of a design surface get none.
struct TTaskDataSetHandlers {
#define KV_TASK_DATA_SET_HANDLERS(X)                                                                                   \
    X(TTaskDataSetOpen, m_onOpen) X(TTaskSaveLayout, m_onSaveLayout) X(TTaskDataSetOpen, m_onBindValues)
    KV_HANDLER_SLOTS(TTaskDataSetHandlers, KV_TASK_DATA_SET_HANDLERS)
#undef KV_TASK_DATA_SET_HANDLERS
};

class TTaskDataSet : public TBaseOracleDataSet, public ITaskObject, public ITaskMembers, private TTaskDataSetHandlers, public ITaskHandlers {
    Q_OBJECT
    Q_PROPERTY(bool SaveIni READ SaveIni WRITE SetSaveIni)
    Q_PROPERTY(QString SQLText READ SQLText WRITE SetSQLText)
    Q_PROPERTY(kv::TTaskDataSetBinds *Binds READ Binds)
    Q_PROPERTY(kv::TTaskFields *BaseFields READ BaseFields)
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
    Q_PROPERTY(kv::TTaskLegends *Legends READ Legends)
    Q_PROPERTY(bool SaveBaseOrder READ SaveBaseOrder WRITE SetSaveBaseOrder)
    Q_PROPERTY(bool SaveSort READ SaveSort WRITE SetSaveSort)
    Q_PROPERTY(int SessionID READ SessionID WRITE SetSessionID)
    Q_PROPERTY(QString MasterFields READ MasterFields WRITE SetMasterFields)
    Q_PROPERTY(QString DetailFields READ DetailFields WRITE SetDetailFields)
    Q_PROPERTY(QString UpdatingTable READ UpdatingTable WRITE SetUpdatingTable)
    Q_PROPERTY(bool QueryAllRecords READ QueryAllRecords WRITE SetQueryAllRecords)
    Q_PROPERTY(bool CommitOnPost READ CommitOnPost WRITE SetCommitOnPost)
    Q_PROPERTY(TLockingMode LockingMode READ LockingMode WRITE SetLockingMode)
    Q_PROPERTY(TRefreshOptions RefreshOptions READ RefreshOptions WRITE SetRefreshOptions)
    Q_PROPERTY(bool LocalAggregation READ LocalAggregation WRITE SetLocalAggregation)
public:
    QStringList UnsetHandlers() const override
    {
        return UnsetOf({{"OnOpen", bool(m_onOpen)}, {"OnBindValues", bool(m_onBindValues)}, {"OnSaveLayout", bool(m_onSaveLayout)}});
    }
    QList<TBound> BoundProperties() const override;
    // host: the program's host it speaks through (none given: its owner's, as for the runner's objects)
    explicit TTaskDataSet(TComponent *owner = nullptr, THost *host = nullptr);
    ~TTaskDataSet() override;
    void BeforeDestruction() override;

    // ---- published ----------------------------------------------------------------------------
    bool SaveIni() const { return m_saveIni; }
    void SetSaveIni(bool v) { m_saveIni = v; }
    QString SQLText() const { return SQL(); }
    void SetSQLText(const QString &text); // keeps the text and makes it the query
    // (each made when first asked for: the many data sets of a design surface mostly hold none)
    TTaskDataSetBinds *Binds() const;
    TTaskFields *BaseFields() const;
    TTaskEvents *Events() const;
    TTaskLegends *Legends() const;
    bool SaveBaseOrder() const { return m_saveBaseOrder; }
    void SetSaveBaseOrder(bool v) { m_saveBaseOrder = v; }
    bool SaveSort() const { return m_saveSort; }
    void SetSaveSort(bool v) { m_saveSort = v; }
    int SessionID() const { return m_sessionId; }
    void SetSessionID(int v) { m_sessionId = v; }
    bool LocalAggregation() const { return m_localAggregation; }
    void SetLocalAggregation(bool v) { m_localAggregation = v; }

    Q_INVOKABLE bool IsSaveIniStored() const { return !m_saveIni; }
    Q_INVOKABLE bool IsSaveBaseOrderStored() const { return m_saveBaseOrder; }
    Q_INVOKABLE bool IsSaveSortStored() const { return !m_saveSort; }
    Q_INVOKABLE bool IsSessionIDStored() const { return m_sessionId != 0; }
    Q_INVOKABLE bool IsMasterFieldsStored() const { return !MasterFields().isEmpty(); }
    Q_INVOKABLE bool IsDetailFieldsStored() const { return !DetailFields().isEmpty(); }
    Q_INVOKABLE bool IsUpdatingTableStored() const { return !UpdatingTable().isEmpty(); }
    Q_INVOKABLE bool IsQueryAllRecordsStored() const { return QueryAllRecords(); }
    Q_INVOKABLE bool IsCommitOnPostStored() const { return !CommitOnPost(); }
    Q_INVOKABLE bool IsLockingModeStored() const { return LockingMode() != lmCheckImmediate; }
    Q_INVOKABLE bool IsRefreshOptionsStored() const;
    Q_INVOKABLE bool IsLocalAggregationStored() const { return m_localAggregation; }

    // ---- identity and handlers ----------------------------------------------------------------
    void SetOID(int oid);
    int OID() const { return m_oid; }
    void SetSink(TTaskEventSink sink) { m_sink = std::move(sink); }
    // The runner's open routine ("Open", "ReOpen").
    void SetOnOpen(TTaskDataSetOpen handler) { m_onOpen = std::move(handler); }
    // The runner's binding: the variables take their objects' values before the rows are read again.
    void SetOnBindValues(TTaskDataSetOpen handler) { m_onBindValues = std::move(handler); }
    // Called after the layout was copied into the descriptions.
    void SetOnSaveLayout(TTaskSaveLayout handler) { m_onSaveLayout = std::move(handler); }
    // Where the user's column layout and sort are kept (Prepare makes the key from the name and user).
    const QString &SaveKey() const { return m_saveKey; }
    void SetSaveKey(const QString &key) { m_saveKey = key; }
    int SaveType() const { return m_saveType; }
    void SetSaveType(int type) { m_saveType = type; }

    // ---- SQL ----------------------------------------------------------------------------------
    const QString &KeptSQLText() const { return m_keptSql; }
    void SetQueryText(const QString &text); // empty: the kept text
    void Prepare();
    void DeclareBind(const TTaskDataSetBind *bind);
    // The query's own order list; list gets (name, TOrderDirection) per item.
    QString GetOrderBy(TStringList *list, bool qualify);
    // Sorts by orderText now: the query's order list is replaced by it.
    void SetOrder(const QString &orderText);
    // The user's sort, applied at the next open.
    const QString &OrderText() const { return m_orderText; }
    void SetOrderText(const QString &orderText) { m_orderText = orderText; }
    // Field name per item of the current sort; object TOrderDirection.
    const TStringList &OrderFields() const { return m_orderFields.OrEmpty(); }
    // The markers of the commands every data set offers, the same for all of them.
    static const QStringList &ActionMarkers();
    bool CopyVariablesTo(TDbQuery *query);
    QVariant GetVariableValue(const QString &name) const;
    bool DeclareFieldVariable(TDbQuery *query, const QString &fieldName, const QString &variableName);
    void RemoveNullCondition(const QString &name);
    QString GetSQLWithValues(const QString &text);
    // A saved sort order that names only fields (or lookup fields) of this data set, as plain items.
    bool SavedOrderFits(const QString &order);

    // ---- commands -----------------------------------------------------------------------------
    void CallFunction(const QString &function, bool &cancel) override;
    bool IsFunctionEnabled(const QString &function) const override;
    void SetFieldValue(const QString &fieldName, const QVariant &value);
    // Its fields as the members its binds name.
    QList<TTaskMember> BindMembers() const override;
    bool DeclareMemberVariable(TDbQuery *query, const QString &member, const QString &name) override
    {
        return DeclareFieldVariable(query, member, name);
    }
    void TakeMemberValue(const QString &member, const QVariant &value) override { SetFieldValue(member, value); }
    void UpdateLookupText(TField *field);
    // A lookup's key field is made read-only with the data set's fields; a control that edits it through
    // the lookup's list opens it while the text field may change and the data set can be changed.
    void AllowLookupKeyEditing(TField *key, TField *lookup);
    void RefreshLookupLists(TField *field, bool full);
    void RefreshLookupList(TField *field, bool full);
    bool LookupListsFull() const { return m_lookupsFull; }

    // ---- attribute fields, defaults, totals, field building -----------------------------------
    const QMap<QString, TTaskField *> &AttrFields() const { return m_attrFields; }
    const QMap<QString, QVariant> &AttrChanged() const { return m_attrChanged; }
    const QHash<TField *, QVariant> &CopyValues() const { return m_copyValues; }
    TTaskTotals &Totals() { return m_totals; }
    TTaskFieldBuilder &FieldBuilder() { return m_fieldBuilder; }

protected:
    void DoBeforeOpen() override;
    void DoAfterOpen() override;
    void DoBeforeClose() override;
    void DoAfterClose() override;
    void DoBeforeScroll() override;
    void DoAfterScroll() override;
    void DoBeforeInsert() override;
    void DoAfterInsert() override;
    void DoOnNewRecord() override;
    void DoBeforeEdit() override;
    void DoBeforePost() override;
    void DoAfterPost() override;
    void DoBeforeDelete() override;
    void DoAfterDelete() override;
    void DoBeforeCancel() override;
    void DoAfterCancel() override;
    void DoAfterRefresh() override;
    void DoAfterQuery() override;
    void DoBeforeReQuery() override;
    void DoAfterReQuery() override;
    void DoFreeRecords() override;

private:
    bool Fire(TEventType kind) { return FireTaskEvent(this, m_events, kind, m_sink); }
    void FireCancellable(TEventType kind);
    void Message(const QString &text, int kind, const QString &details);
    friend class TTaskFieldBuilder;
    void SpliceAttrFields();
    void BuildOrder();
    TColumnAt ColumnAt();
    void Report(const TQueryTextProblems &problems);
    void ApplyDefaults();
    void SaveAttrValues();
    void RestoreCommitOnPost();
    TField *AttrField(const QString &name) const;
    void FieldChanged(TField *field);
    void RunLoop(bool &cancel);
    TDbSession *WorkSession() const;
    bool IdentityCondition(QString &condition, TDbQuery &q);

    bool m_saveIni = true, m_saveBaseOrder = false, m_saveSort = true, m_localAggregation = false;
    int m_sessionId = 0;
    int m_oid = 0;
    mutable TTaskDataSetBinds *m_binds = nullptr;
    mutable TTaskFields *m_baseFields = nullptr;
    mutable TTaskEvents *m_events = nullptr;
    mutable TTaskLegends *m_legends = nullptr;
    TTaskEventSink m_sink;
    QString m_saveKey;
    int m_saveType = DefaultSaveType();
    QString m_orderText;
    TMadeWhenNeeded<TStringList> m_orderFields; // made by the first order given
    QString m_keptSql;
    QString m_splicedText, m_unsplicedText; // the last splice, to undo it on a re-open
    QMap<QString, TTaskField *> m_attrFields;
    QMap<QString, QVariant> m_attrOldValues, m_attrChanged;
    QHash<TField *, QVariant> m_copyValues;
    bool m_savedCommitOnPost = true;
    bool m_commitSuspended = false;
    bool m_lookupsFull = true;
    TTaskTotals m_totals{*this};
    TTaskFieldBuilder m_fieldBuilder{*this};
};

} // namespace kv
