#pragma once
// Filters of a task: controls whose value the task's data sets, scripts and expressions take as a bind
// variable. TTaskFilter is what every filter shares with the runner: loading, the value (Null when it
// restricts nothing), its declaration on a query, the change notification and the remembered settings.
// The combo box offers years, months, constants, dictionary rows, a custom query or comma list, or free
// text with a history; its value is the key of the chosen entry, never its shown name.
#include "controls/FilterCustomSqlEdit.h"
#include "controls/TaskActions.h"
#include "controls/TaskSqlEdit.h"
#include "foundation/Save.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/DependentFilter.h"
#include "taskmodel/TaskEvents.h"
#include "taskmodel/TaskInterfaces.h"

#include <QObject>
#include <QVariant>
#include <functional>

namespace kv {

class TDbQuery;
class TDbSession;
class TWinControl;

class TTaskFilterEnums : public QObject {
    Q_OBJECT
public:
    // The kind of a filter's value; the ordinals are stored.
    enum TFilterType {
        fltNone, fltYear, fltMonthNum, fltMonthName, fltMonthYear, fltInteger, fltNumber, fltString, fltCons, fltDics,
        fltCheckBox, fltDate, fltTime, fltDateTime
    };
    Q_ENUM(TFilterType)
    enum TFilterNameType { fntName, fntCode, fntCodeName };
    Q_ENUM(TFilterNameType)
    // fstNameList keeps the order of the ID list of CustomSQLText.
    enum TFilterSortType { fstCodeAsc, fstCodeDesc, fstNameAsc, fstNameDesc, fstNameList };
    Q_ENUM(TFilterSortType)
};
using TFilterType = TTaskFilterEnums::TFilterType;
using TFilterNameType = TTaskFilterEnums::TFilterNameType;
using TFilterSortType = TTaskFilterEnums::TFilterSortType;

// Published properties the filter classes share (moc needs them listed in each class, in that class's order).
#define KV_P_FilterType Q_PROPERTY(kv::TTaskFilterEnums::TFilterType Type READ Type WRITE SetType)
#define KV_P_FilterCaption Q_PROPERTY(QString Caption READ FilterCaption WRITE SetFilterCaption)
#define KV_P_VisibleCheckBox Q_PROPERTY(bool VisibleCheckBox READ VisibleCheckBox WRITE SetVisibleCheckBox)
#define KV_P_DefaultSQLText Q_PROPERTY(kv::TTaskSQLEdit *DefaultSQLText READ DefaultSQLText)
#define KV_P_SearchAfterChange Q_PROPERTY(bool SearchAfterChange READ SearchAfterChange WRITE SetSearchAfterChange)
#define KV_P_FilterEvents Q_PROPERTY(kv::TTaskEvents *Events READ Events)
#define KV_P_FilterDefaultOptions Q_PROPERTY(kv::TTaskFilterDefaultOptions *DefaultOptions READ DefaultOptions)
// The run every single-value filter publishes: start value, apply after a change, events.
#define KV_P_FilterValueRun KV_P_DefaultSQLText KV_P_SearchAfterChange KV_P_FilterEvents
// Stored tests of the shared properties, for a public section.
#define KV_FILTER_STORED_TESTS                                                                                      \
    Q_INVOKABLE bool IsSearchAfterChangeStored() const { return !m_searchAfterChange; }                            \
    Q_INVOKABLE bool IsTabOrderStored() const { return OffToolBar(); }
#define KV_FILTER_CAPTION_STORED Q_INVOKABLE bool IsCaptionStored() const { return !m_filterCaption.isEmpty(); }

// The key of the entry that restricts nothing ("Все").
inline const QString EmptyKeyValue = QStringLiteral("EmptyKeyValue");

// The designer's default width of a filter (combo box, date and edit filters).
class TTaskFilterDefaultOptions : public TPersistent {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassName", "TDefaultOptions")
    Q_PROPERTY(int Width MEMBER Width)
public:
    explicit TTaskFilterDefaultOptions(QObject *parent = nullptr) : TPersistent(parent) {}
    Q_INVOKABLE bool IsWidthStored() const { return Width != 0; }
    int Width = 0;
};

// A number as a user types it: with "." the longest leading number ("12.5x" is 12.5, none is 0), otherwise
// read with the user's decimal separator; false when it is no number.
bool ReadFilterNumber(const QString &text, double &value);
// The variable type of a typed value: float for numbers, string for texts, integer for the rest.
int FilterVariableType(TFilterType type);

// The protocol every filter keeps with the runner.
class TTaskFilter : public TToolBarFilter, public ITaskValue, public ITaskDefaults, public ITaskHandlers {
public:
    ~TTaskFilter() override = default;

    int OID() const { return m_oid; }
    // Stores the ID and passes it to the start value's SQL and the events.
    virtual void SetOID(int oid);
    bool IsLoaded() const { return m_loaded; }
    const QString &ValueText() const { return m_valueText; }
    const QString &SaveKey() const { return m_saveKey; }
    int SaveType() const { return m_saveType; }
    void SetCommandSink(TTaskEventSink sink) { m_sink = std::move(sink); }

    // Builds the list or value; refresh keeps the current value. Ends with etAfterLoad (first load) or
    // etAfterUpdate (reload), after which the filter is loaded.
    virtual void Load(bool refresh) = 0;
    // Null when no value restricts; before the first load the not-loaded message and Null.
    virtual QVariant GetValue() = 0;
    // A value given by the task, taken as if the user chose it; notifies, never applies.
    virtual void SetValue(const QVariant &value) = 0;
    // Declares the variable with the filter's type and value; false while not loaded.
    virtual bool DeclareVariable(TDbQuery *query, const QString &name) = 0;
    // The value as the user sees it in the filter (what a report names as applied).
    virtual QString ShownValue() const;
    QVariant ObjectValue() override { return GetValue(); }
    bool DeclareObjectValue(TDbQuery *query, const QString &name) override { return DeclareVariable(query, name); }
    void TakeObjectValue(const QVariant &value) override { SetValue(value); }
    // Only a filter with a DefaultOptions record keeps a default (its width).
    bool SaveDefaults(int, int) override
    {
        if (!m_defaults)
            return false;
        SaveDefaultOptions(0);
        return true;
    }
    void RestoreDefaults(int, int) override { RestoreDefaultOptions(); }

    // The runner's hooks: a changed value (dependent filters reload), an applied value (dependent data
    // sets re-open), the value of an SQL expression, the binds of a filter's list SQL.
    std::function<void(QObject *sender)> OnValueChanged;
    std::function<void(QObject *sender)> OnApply;
    TGetSQLValueEvent OnExpression;
    std::function<void(TFilterCustomSQLEdit *edit, TDbQuery *query)> OnCustomSQLBind;
    QStringList UnsetHandlers() const override
    {
        return UnsetOf({{"OnValueChanged", bool(OnValueChanged)}, {"OnApply", bool(OnApply)},
                        {"OnExpression", bool(OnExpression)}, {"OnCustomSQLBind", bool(OnCustomSQLBind)}});
    }

    // Kept while a notification runs, so that a notification cannot start another.
    bool NotifyEnabled() const { return m_notifyEnabled; }

    TTaskSQLEdit *DefaultSQLText() const { return m_defaultSql; }
    TTaskEvents *Events() const { return m_events; }
    // The label of the filter on a tool bar.
    QString FilterCaption() const override { return m_filterCaption; }
    void SetFilterCaption(const QString &v) { m_filterCaption = v; }
    // A user's change re-opens the data that depend on the filter.
    bool SearchAfterChange() const { return m_searchAfterChange; }
    void SetSearchAfterChange(bool v) { m_searchAfterChange = v; }
    // The combo box, date and edit filters: the current width becomes the designer's default, or comes back.
    void SaveDefaultOptions(int arg);
    void RestoreDefaultOptions();
    void ShowBarStartWidth() override;

protected:
    // defaults: the default-width record of the classes that have one.
    TTaskFilter(QObject *object, TComponent *component, TTaskFilterDefaultOptions *defaults = nullptr);

    // Clears a flag for a scope.
    struct TClearedFlag {
        explicit TClearedFlag(bool &flag) : m_flag(flag) { m_flag = false; }
        ~TClearedFlag() { m_flag = true; }
        bool &m_flag;
    };
    // Declares the variable with that type and the filter's value; false while not loaded.
    bool DeclareValue(TDbQuery *query, const QString &name, int type);
    // TabOrder is written only off a tool bar (a tool bar orders its filters itself).
    bool OffToolBar() const;

    // The message for a filter read before its first load; true when loaded.
    bool CheckLoaded() const;
    // The change notification; after a user's change the apply follows when asked for.
    void NotifyChange(bool byUser, bool searchAfterChange);
    // etAfterLoad or etAfterUpdate, then loaded.
    void FinishLoad(bool refresh);
    // Computes the key of the remembered settings; false when nothing is remembered.
    void ComputeSaveKey();
    bool CanRemember() const { return m_saveType != 0 && !m_saveKey.isEmpty(); }
    std::unique_ptr<TSave> OpenSave() const;
    // On a tool bar, the first load takes the remembered width (start: by type or the current width,
    // replaced by the designer's default width, never narrower than now).
    void RestoreBarWidth(TSave &save, TWinControl *control, int startWidth, int defaultWidth);
    static int BarStartWidth(const TControl *control, int startWidth, int defaultWidth);
    // The start width by type; the current width unless a class has one.
    virtual int TypeStartWidth() const;
    // The value of DefaultSQLText as text (unchanged when there is none).
    void EvaluateDefault(TTaskSQLEdit *edit, QString &value);
    // The session the filter's lists are read from: the one of the task's host.
    TDbSession *ListSession() const;

    QObject *m_object;
    TComponent *m_component;
    TTaskEvents *m_events;
    TTaskSQLEdit *m_defaultSql;
    TTaskFilterDefaultOptions *m_defaults;
    TTaskEventSink m_sink;
    int m_oid = 0;
    bool m_loaded = false;
    bool m_notifyEnabled = true;
    bool m_widthRestored = false;
    int m_saveType;
    QString m_saveKey;
    QString m_valueText;
    QString m_filterCaption;
    bool m_searchAfterChange = true;
};

class TTaskFilterComboBox : public TComboBox, public TTaskFilter, public TDependentFilter, public ITaskObject {
    Q_OBJECT
    KV_P_FilterType
    KV_P_FilterCaption
    Q_PROPERTY(kv::TFilterCustomSQLEdit *CustomSQLText READ CustomSQLText)
    KV_P_DefaultSQLText
    Q_PROPERTY(bool VisibleEmptyValue READ VisibleEmptyValue WRITE SetVisibleEmptyValue)
    Q_PROPERTY(int DicNum READ DicNum WRITE SetDicNum)
    Q_PROPERTY(kv::TTaskFilterEnums::TFilterNameType NameType READ NameType WRITE SetNameType)
    Q_PROPERTY(kv::TTaskFilterEnums::TFilterSortType SortType READ SortType WRITE SetSortType)
    KV_P_SearchAfterChange
    KV_P_FilterEvents
    KV_P_FilterDefaultOptions
public:
    // One entry: the value it stands for and what it shows.
    struct TFilterValue {
        QString Key;
        QString Name;
    };

    explicit TTaskFilterComboBox(TComponent *owner = nullptr);
    ~TTaskFilterComboBox() override;
    void BeforeDestruction() override;

    KV_FILTER_CAPTION_STORED
    KV_FILTER_STORED_TESTS
    Q_INVOKABLE bool IsVisibleEmptyValueStored() const { return !m_visibleEmptyValue; }
    Q_INVOKABLE bool IsDicNumStored() const { return m_dicNum != 0; }
    Q_INVOKABLE bool IsNameTypeStored() const { return m_nameType != TTaskFilterEnums::fntName; }
    Q_INVOKABLE bool IsSortTypeStored() const { return m_sortType != TTaskFilterEnums::fstNameAsc; }

    TFilterType Type() const { return m_type; }
    void SetType(TFilterType v) { m_type = v; }
    TFilterCustomSQLEdit *CustomSQLText() const { return m_customSql; }
    bool VisibleEmptyValue() const { return m_visibleEmptyValue; }
    void SetVisibleEmptyValue(bool v) { m_visibleEmptyValue = v; }
    int DicNum() const { return m_dicNum; }
    void SetDicNum(int v) { m_dicNum = v; }
    TFilterNameType NameType() const { return m_nameType; }
    void SetNameType(TFilterNameType v) { m_nameType = v; }
    TFilterSortType SortType() const { return m_sortType; }
    void SetSortType(TFilterSortType v) { m_sortType = v; }
    TTaskFilterDefaultOptions *DefaultOptions() const { return m_defaults; }

    void SetOID(int oid) override;
    void Load(bool refresh) override;
    QVariant GetValue() override;
    void SetValue(const QVariant &value) override;
    // By its filter type: a number, a month's name or a text; a date list offers no comparison.
    TTaskValueKind ValueKind() const override;
    bool DeclareVariable(TDbQuery *query, const QString &name) override;
    bool DependsOn(int objectId) const override;
    // "Refresh" reloads, keeping the value.
    void CallFunction(const QString &function, bool &cancel) override;
    // The number of distinct bind variables of the custom SQL.
    int GetCustomBindCount() const;

    const QList<TFilterValue> &KeyList() const { return m_keys; }
    const QStringList &History() const { return m_history; }
    int KeptItemIndex() const { return m_keptItemIndex; }
    bool ListFromCustomSQL() const { return m_listFromCustomSql; }
    bool CustomIsQuery() const { return m_customIsQuery; }
    int CustomFieldCount() const { return m_customFieldCount; }
    // Integer, number or string type whose entries are the remembered inputs.
    bool IsFreeText() const;

    void KeyPress(QChar &key) override;
    void Change() override;
    void Click() override;

protected:
    int TypeStartWidth() const override;

private:
    // Entries of a query (custom or built-in); false when it stopped for undeclared binds.
    // custom: CustomSQLText's own query (one column gives key and name; its column count is kept).
    bool ReadQuery(const QString &sql, int bindCount, bool custom);
    void ReadCommaList(const QString &text);
    void SelectIndex(int index);
    int FindByKey(const QString &key) const;
    int FindByName(const QString &name) const;
    void SelectByType(const QString &value);
    void AddHistory(const QString &text);
    void SetItemsFromKeys();
    void UpdateColor();
    bool ShowsEmptyEntry() const;

    TFilterType m_type = TTaskFilterEnums::fltNone;
    TFilterCustomSQLEdit *m_customSql;
    bool m_visibleEmptyValue = true;
    int m_dicNum = 0;
    TFilterNameType m_nameType = TTaskFilterEnums::fntName;
    TFilterSortType m_sortType = TTaskFilterEnums::fstNameAsc;
    QList<TFilterValue> m_keys;
    QStringList m_history;
    QString m_currentText;
    int m_keptItemIndex = -1;
    bool m_listFromCustomSql = false;
    bool m_customIsQuery = false;
    int m_customFieldCount = 0;
};

} // namespace kv
