#pragma once
// The analytic view of a task (type 42): a tree of the analytics defined in its items on the left and,
// on the right, one analytic frame per analytic the user opened, only the selected one visible. It works
// over the rows of one task data set; the runner binds it, sets its four hooks and prepares it once the
// task's objects are built. Sub-analytics opened from a result hang below their node until deleted.
#include "components/BaseForms.h"
#include "taskmodel/TaskEvents.h"
#include "taskmodel/TaskInterfaces.h"

#include <QPointer>
#include <QVariant>
#include <functional>
#include <map>

namespace kv {

class TAction;
class TAnalyticItem;
class TAnalyticItems;
class TAnalyticParam;
class TAnalyticValues;
class TDbQuery;
class TMNetScapePanel;
class TMToolBar;
class TBaseTreeView;
class TPanel;
class TPopupMenu;
class TTaskAnalyticFrame;
class TTaskDataSet;
class TTaskSQLEdit;
class TTreeNode;

// The proportions of the view kept as the task's defaults: fractions of the view's width (tree and
// right panel) and height (grid panel); 0 means not set.
class TTaskAnalyticDefaultOptions : public TPersistent {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassName", "TDefaultOptions")
    Q_PROPERTY(float TreePanelWidth MEMBER TreePanelWidth)
    Q_PROPERTY(float RightPanelWidth MEMBER RightPanelWidth)
    Q_PROPERTY(float GridPanelHeight MEMBER GridPanelHeight)
public:
    explicit TTaskAnalyticDefaultOptions(QObject *parent = nullptr) : TPersistent(parent) {}
    float TreePanelWidth = 0;
    float RightPanelWidth = 0;
    float GridPanelHeight = 0;
};

class TTaskAnalytic : public TMFrame, public ITaskObject, public ITaskDefaults, public ITaskHandlers {
    Q_OBJECT
    Q_PROPERTY(int DataSetID READ DataSetID WRITE SetDataSetID)
    Q_PROPERTY(kv::TAnalyticItems *AnalyticItems READ AnalyticItems)
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
    Q_PROPERTY(QString FieldLocate READ FieldLocate WRITE SetFieldLocate)
    Q_PROPERTY(kv::TTaskAnalyticDefaultOptions *DefaultOptions READ DefaultOptions)
public:
    using TDefaultOptions = TTaskAnalyticDefaultOptions;

    // One node of the tree.
    struct TAnalyticList {
        int ID = 0;
        int ParentID = 0;
        QString Caption;
        int Type = 0; // TAnalyticType
        TAnalyticItem *Item = nullptr;
        QPointer<TTaskAnalyticFrame> Frame;
        QPointer<TTaskDataSet> DataSet;
        TAnalyticParam *Param = nullptr;
        QString LocateField;
        QVariant LocateValue;
        bool Fixed = false;
    };

    explicit TTaskAnalytic(TComponent *owner = nullptr);
    ~TTaskAnalytic() override;
    void BeforeDestruction() override;

    // Geometry is stored only where the alignment leaves it free.
    Q_INVOKABLE bool IsLeftStored() const { return Align() == alNone; }
    Q_INVOKABLE bool IsTopStored() const { return Align() == alNone; }
    Q_INVOKABLE bool IsWidthStored() const { return Align() == alNone || Align() == alLeft || Align() == alRight; }
    Q_INVOKABLE bool IsHeightStored() const { return Align() == alNone || Align() == alTop || Align() == alBottom; }

    int DataSetID() const { return m_dataSetId; }
    void SetDataSetID(int v) { m_dataSetId = v; }
    TAnalyticItems *AnalyticItems() const { return m_items; }
    TTaskEvents *Events() const { return m_events; }
    QString FieldLocate() const { return m_fieldLocate; }
    void SetFieldLocate(const QString &v) { m_fieldLocate = v; }
    TTaskAnalyticDefaultOptions *DefaultOptions() const { return m_defaults; }

    int OID() const { return m_oid; }
    void SetOID(int oid);
    void SetCommandSink(TTaskEventSink sink) { m_sink = std::move(sink); }
    const TTaskEventSink &CommandSink() const { return m_sink; }

    // The runner's hooks, set before Prepare: re-open the bound data set (with GetSelectionSQL), set the
    // bound data set's bind values, evaluate an SQL value, and the defaults were copied into the object.
    std::function<void(TTaskDataSet *dataSet)> OnOpenDataSet;
    std::function<void(TTaskAnalytic *view)> OnBindDataSet;
    std::function<void(QObject *sender, TTaskSQLEdit *edit, QString &value)> OnGetSQLValue;
    std::function<void(QObject *sender, int objectId, int writeBack)> OnDefaultChanged;
    // without a data set named the view reads nothing and runs nothing
    QStringList UnsetHandlers() const override
    {
        return DataSetID() == 0 ? QStringList()
                                : UnsetOf({{"OnOpenDataSet", bool(OnOpenDataSet)}, {"OnBindDataSet", bool(OnBindDataSet)},
                                           {"OnGetSQLValue", bool(OnGetSQLValue)}, {"OnDefaultChanged", bool(OnDefaultChanged)}});
    }
    QList<TBound> BoundProperties() const override { return {BoundOf("DataSetID", DataSetID(), BoundDataSet())}; }

    // Once the task's objects are built: settings, sizes, the entries of the items and the tree.
    void Prepare(TTaskDataSet *dataSet);
    // "Execute" (case-sensitive) runs the selected analytic; other words do nothing.
    void CallFunction(const QString &function, bool &cancel) override;
    // Runs the selected analytic between etBeforeExecute (may cancel) and etAfterExecute; false when
    // cancelled or when the bound data set has no SQL (reported).
    bool ExecuteCurrent();
    // The bound data set's SQL restricted to the selected result row; empty without one.
    QString GetSelectionSQL() const;
    void SaveDefaultOptions(bool writeBack);
    void RestoreDefaultOptions();
    // The view's row is written whole, its items' layouts included.
    bool SaveDefaults(int, int) override
    {
        SaveDefaultOptions(false);
        return true;
    }
    void RestoreDefaults(int, int) override { RestoreDefaultOptions(); }

    // ---- what the tree's commands and the tests reach ----
    TTaskDataSet *BoundDataSet() const;
    QString BaseSQL() const { return m_baseSQL; }
    const std::map<int, TAnalyticList> &Entries() const { return m_entries; }
    int CurrentKey() const { return m_currentKey; }
    // The entry of the selected node, or null.
    const TAnalyticList *CurrentEntry() const;
    TTaskAnalyticFrame *CurrentFrame() const;
    // The entry whose ID equals, or null.
    const TAnalyticList *EntryByID(int id) const;
    TBaseTreeView *TreeView() const { return m_treeView; }
    TMNetScapePanel *TreePanel() const { return m_treePanel; }
    TMToolBar *ToolBar() const { return m_toolBar; }
    TPanel *Placeholder() const { return m_placeholder.data(); }
    TAction *DeleteAction() const { return m_deleteAction; }
    TAction *AllDeleteAction() const { return m_allDeleteAction; }
    int RightPanelWidth() const { return m_rightPanelWidth; }
    int GridPanelHeight() const { return m_gridPanelHeight; }
    QString SaveKey() const { return m_saveKey; }
    // Selects the node of the entry ID (the first node when there is none).
    void SelectEntryID(int id);
    // Opens the analytic item ID from the frame's selected result (the frame's sub-analytic command).
    void OpenSubAnalytic(TTaskAnalyticFrame *frame, int itemId);
    void DeleteCurrent();
    void DeleteAll();
    // Whether a sub-analytic is open (the delete-all command's enabled state).
    bool HasOpenedEntries() const;
    void Resize() override;
    // The frame's panels were resized: their sizes go to the settings and the other frames.
    void PanelResized(TTaskAnalyticFrame *frame);

private:
    void TreeChanged(TTreeNode *node);
    void BuildTree();
    void AddNodes(int parentId, TTreeNode *parent);
    void ShowFrame(TAnalyticList &entry, bool show);
    TTaskAnalyticFrame *CreateFrame(int key, int kind, TAnalyticValues *values, TAnalyticParam *param,
                                    TAnalyticItem *item, TAnalyticItem *baseItem);
    TAnalyticParam *CreateParam(TAnalyticItem *item);
    void ParamChange(TAnalyticParam *param);
    void ParamChanged(TAnalyticParam *param);
    void SaveFrameDefaults(TTaskAnalyticFrame *frame, int objectId, bool writeBack);
    void RestoreFrameDefaults(TTaskAnalyticFrame *frame);
    // An entry showing the caption and kind of shown, with the item it belongs to.
    TAnalyticList NewEntry(int id, int parentId, const TAnalyticItem *shown, TAnalyticItem *item,
                           TAnalyticParam *param, bool fixed) const;
    void PruneFolders();
    void SpreadSizes(TTaskAnalyticFrame *except);
    void WriteSizes();
    // The panel sizes from the defaults' ratios of the view's size, where the user's own settings do not say.
    void ApplySizes();
    void RemoveEntry(int key);
    int KeyOfID(int id) const;
    TTreeNode *NodeOfKey(int key) const;
    bool CurrentRunning() const;
    QString ParamSection(const TAnalyticParam *param) const;

    int m_dataSetId = 0;
    TAnalyticItems *m_items;
    TTaskEvents *m_events;
    QString m_fieldLocate;
    TTaskAnalyticDefaultOptions *m_defaults;

    TAction *m_deleteAction = nullptr;
    TAction *m_allDeleteAction = nullptr;
    QString m_saveKey;
    int m_saveKind = 0;
    bool m_treeChange = true;
    bool m_runNewView = true;
    bool m_resize = true;
    // Prepared before the view was laid out: its ratios wait for its first real size.
    bool m_sizesPending = false;
    int m_currentKey = 0;
    int m_oid = 0;
    TTaskEventSink m_sink;
    QPointer<TTaskDataSet> m_dataSet;
    TMNetScapePanel *m_treePanel = nullptr;
    TMToolBar *m_toolBar = nullptr;
    TPopupMenu *m_deleteMenu = nullptr;
    TBaseTreeView *m_treeView = nullptr;
    QPointer<TPanel> m_placeholder;
    std::map<int, TAnalyticList> m_entries;
    int m_rightPanelWidth = 200;
    int m_gridPanelHeight = 150;
    QString m_baseSQL;
    bool m_tearingDown = false;
};

// The view's class and its factory protocol for type 42 (placed like a control, ID and command sink).
void RegisterTaskAnalyticClass();

} // namespace kv
