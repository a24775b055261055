#pragma once
// The data-aware tree: the rows of a data set as a tree, each row under the row its parent field
// names; selecting a node moves the data set to its row, moving the data set selects the node. The
// task's tree view (object type 24) adds the task object's identity to it.
#include "controls/TaskGeometry.h"
#include "controls/TaskObjectIds.h"
#include "platform/db/DataSource.h"
#include "platform/ui/ComCtrls.h"
#include "taskmodel/TaskEvents.h"
#include "taskmodel/TaskInterfaces.h"

namespace kv {

class TdxDBTreeView;

class TdxDBTreeLink : public TDataLink {
public:
    explicit TdxDBTreeLink(TdxDBTreeView *tree) : m_tree(tree) {}
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled(int distance) override;
    void RecordChanged(TField *field) override;

private:
    TdxDBTreeView *m_tree;
};

class TdxDBTreeView : public TTreeView {
    Q_OBJECT
    Q_PROPERTY(kv::TDataSource *DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString KeyField READ KeyField WRITE SetKeyField)
    Q_PROPERTY(QString ParentField READ ParentField WRITE SetParentField)
    Q_PROPERTY(QString ListField READ ListField WRITE SetListField)
    Q_PROPERTY(QString DisplayField READ DisplayField WRITE SetDisplayField)
    Q_PROPERTY(QString SeparatedSt READ SeparatedSt WRITE SetSeparatedSt)
    Q_PROPERTY(QString ImageIndexField READ ImageIndexField WRITE SetImageIndexField)
    Q_PROPERTY(QString SelectedIndexField READ SelectedIndexField WRITE SetSelectedIndexField)
    Q_PROPERTY(QString StateIndexField READ StateIndexField WRITE SetStateIndexField)
    Q_PROPERTY(QString RootValue READ RootValue WRITE SetRootValue)
    Q_PROPERTY(bool AutoExpand READ AutoExpand WRITE SetAutoExpand)
    Q_PROPERTY(bool AutoFullExpand READ AutoFullExpand WRITE SetAutoFullExpand)
    Q_PROPERTY(bool ShowNodeHint READ ShowNodeHint WRITE SetShowNodeHint)
    Q_PROPERTY(bool ToolTips READ ToolTips WRITE SetToolTips)
    Q_PROPERTY(kv::TdxDBTreeView::TSortType SortType READ SortType WRITE SetSortType)
    Q_PROPERTY(int SelectedIndex READ SelectedIndex WRITE SetSelectedIndex)
public:
    enum TSortType { stNone, stData, stText, stBoth };
    Q_ENUM(TSortType)

    explicit TdxDBTreeView(TComponent *owner = nullptr);
    ~TdxDBTreeView() override;

    TDataSource *DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource *ds);
    QString KeyField() const { return m_keyField; }
    void SetKeyField(const QString &v) { m_keyField = v; Rebuild(); }
    QString ParentField() const { return m_parentField; }
    void SetParentField(const QString &v) { m_parentField = v; Rebuild(); }
    QString ListField() const { return m_listField; }
    void SetListField(const QString &v) { m_listField = v; Rebuild(); }
    QString DisplayField() const { return m_displayField; }
    void SetDisplayField(const QString &v) { m_displayField = v; Rebuild(); }
    QString SeparatedSt() const { return m_separatedSt; }
    void SetSeparatedSt(const QString &v) { m_separatedSt = v; Rebuild(); }
    QString ImageIndexField() const { return m_imageIndexField; }
    void SetImageIndexField(const QString &v) { m_imageIndexField = v; Rebuild(); }
    QString SelectedIndexField() const { return m_selectedIndexField; }
    void SetSelectedIndexField(const QString &v) { m_selectedIndexField = v; Rebuild(); }
    QString StateIndexField() const { return m_stateIndexField; }
    void SetStateIndexField(const QString &v) { m_stateIndexField = v; Rebuild(); }
    QString RootValue() const { return m_rootValue; }
    void SetRootValue(const QString &v) { m_rootValue = v; Rebuild(); }
    bool AutoExpand() const { return m_autoExpand; }
    void SetAutoExpand(bool v) { m_autoExpand = v; }
    bool AutoFullExpand() const { return m_autoFullExpand; }
    void SetAutoFullExpand(bool v) { m_autoFullExpand = v; }
    bool ShowNodeHint() const { return m_showNodeHint; }
    void SetShowNodeHint(bool v) { m_showNodeHint = v; }
    bool ToolTips() const { return m_toolTips; }
    void SetToolTips(bool v) { m_toolTips = v; }
    TSortType SortType() const { return m_sortType; }
    void SetSortType(TSortType v) { m_sortType = v; Rebuild(); }
    int SelectedIndex() const { return m_selectedIndex; }
    void SetSelectedIndex(int v) { m_selectedIndex = v; }
    Q_INVOKABLE bool IsSeparatedStStored() const { return m_separatedSt != QLatin1String(" - "); }

    // Builds the nodes from the data set's rows (read through the row reader).
    void Rebuild();
    // Rows whose parent chain runs in a circle: each circle starts at the top level at the row met
    // first, and the last build reported them; empty when the data had none.
    const QStringList &CycleKeys() const { return m_cycleKeys; }
    // The node of a key, or null.
    TTreeNode *NodeOfKey(const QVariant &key) const;
    QVariant KeyOfNode(const TTreeNode *node) const;
    // Selects the node of the data set's current row.
    void SyncToDataSet();

protected:
    // Tells about rows whose parents run in a circle (a warning box by default).
    virtual void ReportCycle(const QString &text);

private:
    void NodeSelected();
    TdxDBTreeLink m_link;
    QString m_keyField, m_parentField, m_listField, m_displayField, m_separatedSt = QStringLiteral(" - ");
    QString m_imageIndexField, m_selectedIndexField, m_stateIndexField, m_rootValue;
    bool m_autoExpand = false, m_autoFullExpand = false, m_showNodeHint = true, m_toolTips = true;
    TSortType m_sortType = stNone;
    int m_selectedIndex = -1;
    bool m_syncing = false;
    QHash<QString, TTreeNode *> m_nodes;
    QStringList m_cycleKeys;
};

// The task's data tree: the data set, image list and popup menu named by object IDs.
class TTaskDBTreeView : public TdxDBTreeView, public TTaskObjectID, public TTaskImageListID, public ITaskHandlers {
    Q_OBJECT
    KV_P_Constraints KV_P_Align KV_P_Top KV_P_Left KV_P_Width KV_P_Height
    Q_PROPERTY(int DataSetID READ DataSetID WRITE SetDataSetID)
    KV_P_ImageListID
    Q_PROPERTY(int PopupMenuID READ PopupMenuID WRITE SetPopupMenuID)
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
public:
    explicit TTaskDBTreeView(TComponent *owner = nullptr);
    KV_TASK_GEOMETRY_STORED_TESTS
    QStringList UnsetHandlers() const override { return {}; }
    QList<TBound> BoundProperties() const override
    {
        return {BoundOf("DataSetID", m_dataSetId, DataSource()), BoundOf("PopupMenuID", m_popupMenuId, PopupMenu())};
    }
    void SetOID(int oid);
    int DataSetID() const { return m_dataSetId; }
    void SetDataSetID(int v) { m_dataSetId = v; }
    int PopupMenuID() const { return m_popupMenuId; }
    void SetPopupMenuID(int v) { m_popupMenuId = v; }
    TTaskEvents *Events() const { return m_events; }
    KV_IMAGE_LIST_ID_STORED_TEST
    Q_INVOKABLE bool IsPopupMenuIDStored() const { return m_popupMenuId != 0; }
    std::function<void(QObject *sender, const QString &function, bool &cancel)> CommandSink;

protected:
    // A task object hands the problem to its task as a warning.
    void ReportCycle(const QString &text) override;

private:
    int m_dataSetId = 0;
    int m_popupMenuId = 0;
    TTaskEvents *m_events;
};

} // namespace kv
