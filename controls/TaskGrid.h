#pragma once
// The task grid (object type 22): the data grid with the program's colours and read-only shading
// (TBaseDBGrid, shared with the analytic result grid), and the task object over a task data set
// (TTaskDBGrid): columns set up from the field descriptions, legends, footers of the aggregates,
// the indicator menu, the remembered and default layout, task events, and sorting and title
// filters that re-open the data set on the server.
#include "controls/TaskGeometry.h"
#include "platform/grid/DBGridEh.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskInterfaces.h"

#include <map>

namespace kv {

class TAction;

class TBaseDBGrid : public TDBGridEh {
    Q_OBJECT
    Q_PROPERTY(kv::TColor ColorReadOnly READ ColorReadOnly WRITE SetColorReadOnly)
public:
    static constexpr TColor kColorReadOnly = TColor(15066597);
    explicit TBaseDBGrid(TComponent *owner = nullptr);
    ~TBaseDBGrid() override;
    TColor ColorReadOnly() const { return m_colorReadOnly; }
    void SetColorReadOnly(TColor v);
    Q_INVOKABLE bool IsColorReadOnlyStored() const { return m_colorReadOnly != kColorReadOnly; }
    // The indicator title's menu, made on first use with the shared 16-pixel pictures.
    TPopupMenu *GetIndicatorMenu();

protected:
    void DoCalcCellColors(TField *field, grid::TGridDrawState state, bool highlight, TFont *font, TBrush *brush) override;
    TPopupMenu *m_indicatorMenu = nullptr;

private:
    TColor m_colorReadOnly = kColorReadOnly;
};

class TTaskDBGridEnums : public QObject {
    Q_OBJECT
public:
    enum TIndicatorMenuType {
        imtOptimizeColsWidth = 0x1, imtFindDialog = 0x2, imtExport = 0x4, imtClearFilter = 0x8, imtStoringFilter = 0x10,
        imtTitleButton = 0x20, imtLockColMoved = 0x40, imtSaveDefault = 0x80, imtLoadDefault = 0x100
    };
    Q_DECLARE_FLAGS(TIndicatorMenuTypes, TIndicatorMenuType)
    Q_FLAG(TIndicatorMenuTypes)
    enum TBooleanType { btNone, btTrue, btFalse };
    Q_ENUM(TBooleanType)
};
Q_DECLARE_OPERATORS_FOR_FLAGS(TTaskDBGridEnums::TIndicatorMenuTypes)

// The place of one column in the row panel, kept in the default layout.
class TMSizeItem : public TCollectionItem {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassName", "TMSizeItem")
    Q_PROPERTY(int Top MEMBER Top)
    Q_PROPERTY(int Left MEMBER Left)
    Q_PROPERTY(int Width MEMBER Width)
    Q_PROPERTY(int Height MEMBER Height)
    Q_PROPERTY(int LinePos MEMBER LinePos)
    Q_PROPERTY(int LineHeight MEMBER LineHeight)
    Q_PROPERTY(QString FieldName MEMBER FieldName)
public:
    Q_INVOKABLE explicit TMSizeItem(TCollection *collection = nullptr) : TCollectionItem(collection) {}
    Q_INVOKABLE bool IsTopStored() const { return Top != 0; }
    Q_INVOKABLE bool IsLeftStored() const { return Left != 0; }
    Q_INVOKABLE bool IsLinePosStored() const { return LinePos != 0; }
    Q_INVOKABLE bool IsLineHeightStored() const { return LineHeight != 1; }
    int Top = 0, Left = 0, Width = 0, Height = 0, LinePos = 0, LineHeight = 1;
    QString FieldName;
};

// The default layout stored in the task text; zero or btNone means "no default".
class TTaskDBGridDefaultOptions : public TPersistent {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassName", "TDefaultOptions")
    Q_PROPERTY(int FrozenCols MEMBER FrozenCols)
    Q_PROPERTY(int RowLines MEMBER RowLines)
    Q_PROPERTY(int RowHeight MEMBER RowHeight)
    Q_PROPERTY(kv::TCollection *ColSize READ ColSize)
    Q_PROPERTY(kv::TTaskDBGridEnums::TBooleanType TitleButton MEMBER TitleButton)
    Q_PROPERTY(kv::TTaskDBGridEnums::TBooleanType ColumnMoved MEMBER ColumnMoved)
public:
    explicit TTaskDBGridDefaultOptions(QObject *parent = nullptr)
        : TPersistent(parent), m_colSize(TCollection::Make<TMSizeItem>(this))
    {
    }
    TCollection *ColSize() const { return m_colSize; }
    Q_INVOKABLE bool IsFrozenColsStored() const { return FrozenCols != 0; }
    Q_INVOKABLE bool IsRowLinesStored() const { return RowLines != 0; }
    Q_INVOKABLE bool IsRowHeightStored() const { return RowHeight != 0; }
    Q_INVOKABLE bool IsTitleButtonStored() const { return TitleButton != TTaskDBGridEnums::btNone; }
    Q_INVOKABLE bool IsColumnMovedStored() const { return ColumnMoved != TTaskDBGridEnums::btNone; }
    int FrozenCols = 0, RowLines = 0, RowHeight = 0;
    TTaskDBGridEnums::TBooleanType TitleButton = TTaskDBGridEnums::btNone;
    TTaskDBGridEnums::TBooleanType ColumnMoved = TTaskDBGridEnums::btNone;

private:
    TCollection *m_colSize;
};

class TTaskDBGrid : public TBaseDBGrid, public ITaskDefaults, public ITaskHandlers {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassName", "TTaskDBGrid")
    KV_P_Constraints KV_P_Align KV_P_Top KV_P_Left KV_P_Width KV_P_Height
    Q_PROPERTY(int DataSetID READ DataSetID WRITE SetDataSetID)
    Q_PROPERTY(int PopupMenuID READ PopupMenuID WRITE SetPopupMenuID)
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
    Q_PROPERTY(QString ListFields READ ListFields WRITE SetListFields)
    Q_PROPERTY(kv::TTaskDBGridEnums::TIndicatorMenuTypes IndicatorMenuTypes READ IndicatorMenuTypes WRITE SetIndicatorMenuTypes)
    Q_PROPERTY(kv::TTaskDBGridDefaultOptions *DefaultOptions READ DefaultOptions)
    KV_P_Visible KV_P_Enabled
public:
    QStringList UnsetHandlers() const override
    {
        return UnsetOf({{"OnOpenDataSet", bool(OnOpenDataSet)}, {"OnDefaultChanged", bool(OnDefaultChanged)}, {"CommandSink", bool(CommandSink)}});
    }
    QList<TBound> BoundProperties() const override
    {
        return {BoundOf("DataSetID", m_dataSetId, DataSource()), BoundOf("PopupMenuID", m_popupMenuId, PopupMenu())};
    }
    using TIndicatorMenuTypes = TTaskDBGridEnums::TIndicatorMenuTypes;
    // A title filter kept while the data set is closed: the expression and its SQL condition.
    struct TLocalFilterValue {
        QString Expression;
        QString Condition;
    };

    explicit TTaskDBGrid(TComponent *owner = nullptr);
    ~TTaskDBGrid() override;
    void BeforeDestruction() override;
    KV_TASK_GEOMETRY_STORED_TESTS
    Q_INVOKABLE bool IsPopupMenuIDStored() const { return m_popupMenuId != 0; }
    Q_INVOKABLE bool IsListFieldsStored() const { return !m_listFields.isEmpty(); }

    // ---- the task object ----
    void SetOID(int oid);
    int OID() const { return m_oid; }
    int DataSetID() const { return m_dataSetId; }
    void SetDataSetID(int v) { m_dataSetId = v; }
    int PopupMenuID() const { return m_popupMenuId; }
    void SetPopupMenuID(int v) { m_popupMenuId = v; }
    TTaskEvents *Events() const { return m_events; }
    QString ListFields() const { return m_listFields; }
    void SetListFields(const QString &v) { m_listFields = v; }
    TIndicatorMenuTypes IndicatorMenuTypes() const { return m_menuTypes; }
    void SetIndicatorMenuTypes(TIndicatorMenuTypes v);
    TTaskDBGridDefaultOptions *DefaultOptions() const { return m_defaults; }
    TTaskEventSink CommandSink;
    // The runner's re-opening of a data set (sorting and title filters call it).
    std::function<void(TTaskDataSet *)> OnOpenDataSet;
    // After SaveDefaultOptions: (sender, object ID, flag).
    std::function<void(QObject *, int, int)> OnDefaultChanged;
    // Whether the remembered layout is read and written (set by the runner before Load).
    bool Loaded = false;
    QString SaveKey;
    int SaveType;
    int KeptFrozenCols() const { return m_keptFrozenCols; }
    bool Busy() const { return m_busy; }

    // Reads the remembered layout and builds the indicator menu; sourceKind 1: a task of the database.
    void Load(int sourceKind);
    void SaveDefaultOptions(int flag);
    void RestoreDefaultOptions();
    bool SaveDefaults(int, int) override
    {
        SaveDefaultOptions(0);
        return true;
    }
    void RestoreDefaults(int, int) override { RestoreDefaultOptions(); }
    bool IsListField(const QString &fieldName) const;
    TTaskDataSet *TaskDataSet() const;

    // ---- sorting and title filters ----
    void FillFilterValues(TField *field, QStringList &items);
    QString GetColumnFilterSQL(const QString &fieldName, const QString &expression);
    QString GetFilterSQL();
    const std::map<QString, TLocalFilterValue> &KeptFilters() const { return m_keptFilters; }
    // The action of an indicator menu command by its tag (null before Load or when not offered).
    TAction *MenuAction(int tag) const;
    // Writing a data set to a spreadsheet lives above the controls: the program installs it.
    using TExportHook = std::function<void(TDataSet *, const QList<TField *> &)>;
    static TExportHook &ExportHook();

protected:
    void DoSortMarkingChanged() override;
    void DoGanttValues(const QVariant &value, TGanttChartEh *chart) override;
    void DoCheckButton(TColumnEh *column, bool &enabled) override;
    void OldDrawDataCell(const QRect &rect, TField *field, grid::TGridDrawState state) override;
    void LayoutChanged() override;
    void DoCalcCellColors(TField *field, grid::TGridDrawState state, bool highlight, TFont *font, TBrush *brush) override;
    void DoDataSource(TDataSource *source) override;
    void DoCreateColumn(TColumnEh *column) override;
    void DoLinkActive(bool active) override;
    QString GetFooterValue(int row, TColumnEh *column) override;
    void DoEnter() override;
    void DoExit() override;
    void DblClick() override;

private:
    void Fire(TEventType kind);
    void BuildIndicatorMenu(int sourceKind);
    void MenuExecute(QObject *sender);
    void MenuUpdate(QObject *sender);
    void NotInList(TColumnEh *column, const QString &text, bool &accept);
    bool CanModifyUsersHere() const;
    TTaskField *DescriptionOf(TField *field) const; // of its key field

    int m_oid = 0;
    int m_dataSetId = 0;
    int m_popupMenuId = 0;
    QString m_listFields;
    TIndicatorMenuTypes m_menuTypes;
    TTaskDBGridDefaultOptions *m_defaults;
    TTaskEvents *m_events;
    int m_keptFrozenCols = 0;
    bool m_busy = false;
    std::map<QString, TLocalFilterValue> m_keptFilters; // code-unit order of the field names
    QList<TAction *> m_actions;
};

} // namespace kv
