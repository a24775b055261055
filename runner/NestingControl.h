#pragma once
// A task inside a task: the control shows another node of the hosting task's domain, found by its
// TAG_ID in the database or, for a task of a domain file, in the same fetched file. A nested task runs
// in an embedded task frame of its own (optionally a detail of a data set of the hosting task); a nested
// folder shows its subtree on the left and opens the chosen task beside it, remembering it by TAG_ID.
#include "controls/TaskGeometry.h"
#include "controls/TaskPanels.h"
#include "foundation/TaskTree.h"

#include <QPointer>
#include <functional>

namespace kv {

class TDomain;
class TLabel3D;
class TMNetScapePanel;
class TBaseTreeView;
class TTaskDataSet;
class TTaskMainFrame;
class TTreeNode;

class TNestingControl : public TTaskControl, public ITaskHandlers {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassLibrary", "true")
    KV_P_Constraints KV_P_Align KV_P_Top KV_P_Left KV_P_Width KV_P_Height KV_P_Anchors KV_P_Visible KV_P_Enabled
    Q_PROPERTY(int ListTagID READ ListTagID WRITE SetListTagID)
    Q_PROPERTY(int DataSetID READ DataSetID WRITE SetDataSetID)
    Q_PROPERTY(QString MasterFields READ MasterFields WRITE SetMasterFields)
public:
    explicit TNestingControl(TComponent *owner = nullptr);
    ~TNestingControl() override;
    KV_CONTROL_STORED_TESTS
    KV_TASK_GEOMETRY_STORED_TESTS

    int ListTagID() const { return m_listTagId; }
    // A new value looks the node up (once the hosting task's row key is known).
    void SetListTagID(int value);
    int DataSetID() const { return m_dataSetId; }
    void SetDataSetID(int v) { m_dataSetId = v; }
    QString MasterFields() const { return m_masterFields; }
    void SetMasterFields(const QString &v) { m_masterFields = v; }

    // The key of the hosting task's tree row: a kv.list ID, or "<file>_<ID>" for a row of a domain file.
    QString HostKey() const { return m_hostKey; }
    void SetHostKey(const QString &key);
    // The nested node (FType 0: not found).
    const TTreeTask &Entry() const { return m_entry; }

    // Builds the content: the designers' caption, then the folder tree, the task frame or the "not found" text.
    void CreateContent(TDomain *domain, TTaskDataSet *master);
    // Shows the row in a new embedded task frame (the previous one goes).
    void OpenTask(const TTreeTask &row);
    TTaskMainFrame *Frame() const { return m_frame; }
    TBaseTreeView *Tree() const { return m_tree; }
    const TTreeTaskMap &Rows() const { return m_rows; }
    TLabel3D *CaptionLabel() const { return m_captionLabel; }
    TLabel *NotFoundLabel() const { return m_notFound; }
    // Notifications of the embedded frame (sender, kind, row key), passed on to the hosting side.
    std::function<void(QObject *sender, int code, const QString &key)> OnFrameNotify;
    QStringList UnsetHandlers() const override { return UnsetOf({{"OnFrameNotify", bool(OnFrameNotify)}}); }
    // the nested task is a detail of the data set its DataSetID names
    QList<TBound> BoundProperties() const override { return {BoundOf("DataSetID", m_dataSetId, !m_master.isNull())}; }
    // The frame's state for tests: true after construction; tree changes open tasks only while set.
    bool Ready() const { return m_ready; }

private:
    void LookUp();
    void BuildTree(TTreeNode *parent, const QString &parentKey);
    void TreeChanged(TTreeNode *node);
    // A red notice in place of the content: the node not found, or refused.
    void ShowNotice(const QString &text);
    // The row is the task of a frame this control stands in, at any depth.
    bool NestsItself(const TTreeTask &row) const;
    QString SettingsKey() const;

    int m_listTagId = 0;
    int m_dataSetId = 0;
    QString m_masterFields;
    QString m_hostKey;
    TTreeTask m_entry;
    QPointer<TDomain> m_domain;
    QPointer<TTaskDataSet> m_master;
    QPointer<TTaskMainFrame> m_frame;
    TMNetScapePanel *m_treePanel = nullptr;
    TBaseTreeView *m_tree = nullptr;
    TLabel3D *m_captionLabel = nullptr;
    TLabel *m_notFound = nullptr;
    TTreeTaskMap m_rows;
    bool m_ready = true;
};

} // namespace kv
