#pragma once
// The tree filter of a task (object type 41): one tree of values per level, each level read by its own
// query; one node chosen, or checked nodes with a tri-state mark on their parents. Each level's choice
// reaches the task's SQL as one collection variable (a JSON array on SQLite, an array on PostgreSQL),
// whatever its size. Checked keys per level and the single choice are remembered per user.
#include "components/BaseForms.h"
#include "components/CodeDialogs.h"
#include "components/TreeViews.h"
#include "controls/FilterCustomSqlEdit.h"
#include "controls/TaskGeometry.h"
#include "taskmodel/DependentFilter.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/TaskBases.h"
#include "taskmodel/TaskEvents.h"
#include "taskmodel/TaskInterfaces.h"

#include <QHash>
#include <QPixmap>
#include <QStyle>
#include <QVariant>
#include <functional>
#include <map>

namespace kv {

class TAction;
class TDbQuery;
class TMToolBar;
class TPopupMenu;
class TTaskFilterTreeView;

// The query of a level and the columns it reads.
class TTreeOptions : public TTaskPersistent {
    Q_OBJECT
    Q_PROPERTY(kv::TFilterCustomSQLEdit *CustomSQLText READ CustomSQLText)
    Q_PROPERTY(QString KeyFieldName READ KeyFieldName WRITE SetKeyFieldName)
    Q_PROPERTY(QString ParentFieldName READ ParentFieldName WRITE SetParentFieldName)
    Q_PROPERTY(QString DisplayFieldName READ DisplayFieldName WRITE SetDisplayFieldName)
    Q_PROPERTY(QString ValueFieldName READ ValueFieldName WRITE SetValueFieldName)
    Q_PROPERTY(QString ImageFieldName READ ImageFieldName WRITE SetImageFieldName)
    Q_PROPERTY(QString ExpandFieldName READ ExpandFieldName WRITE SetExpandFieldName)
public:
    explicit TTreeOptions(QObject *parent = nullptr);
    TFilterCustomSQLEdit *CustomSQLText() const { return m_sql; }
    QString KeyFieldName() const { return m_key; }
    void SetKeyFieldName(const QString &v) { m_key = v; }
    QString ParentFieldName() const { return m_parent; }
    void SetParentFieldName(const QString &v) { m_parent = v; }
    QString DisplayFieldName() const { return m_display; }
    void SetDisplayFieldName(const QString &v) { m_display = v; }
    QString ValueFieldName() const { return m_value; }
    void SetValueFieldName(const QString &v) { m_value = v; }
    QString ImageFieldName() const { return m_image; }
    void SetImageFieldName(const QString &v) { m_image = v; }
    QString ExpandFieldName() const { return m_expand; }
    void SetExpandFieldName(const QString &v) { m_expand = v; }
    Q_INVOKABLE bool IsImageFieldNameStored() const { return !m_image.isEmpty(); }
    Q_INVOKABLE bool IsExpandFieldNameStored() const { return !m_expand.isEmpty(); }
    void SetOID(int oid) override;

private:
    TFilterCustomSQLEdit *m_sql;
    QString m_key, m_parent, m_display, m_value, m_image, m_expand;
};

class TTreeValueItem : public TTaskCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QVariant Value READ Value WRITE SetValue)
public:
    Q_INVOKABLE explicit TTreeValueItem(TCollection *collection = nullptr) : TTaskCollectionItem(collection) {}
    QVariant Value() const { return m_value; }
    void SetValue(const QVariant &v) { m_value = v; }

private:
    QVariant m_value;
};

class TTreeValueItems : public TTaskCollection {
    Q_OBJECT
public:
    explicit TTreeValueItems(QObject *owner = nullptr);
    TTreeValueItem *GetItem(int index) const { return static_cast<TTreeValueItem *>(Items(index)); }
    QVariantList ValueList() const;
};

// One level: its query, the caption of its top node, the collection type of its value.
class TFilterTreeItem : public TTaskCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QString NameType READ NameType WRITE SetNameType)
    Q_PROPERTY(kv::TTreeOptions *TreeOptions READ TreeOptions)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(kv::TRunConditionItems *Condition READ Condition)
    Q_PROPERTY(bool ClearSetValue READ ClearSetValue WRITE SetClearSetValue)
public:
    Q_INVOKABLE explicit TFilterTreeItem(TCollection *collection = nullptr);
    QString Name() const { return m_name; }
    void SetName(const QString &v) { m_name = v; }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &v) { m_caption = v; }
    QString NameType() const { return m_nameType; }
    void SetNameType(const QString &v) { m_nameType = v; }
    TTreeOptions *TreeOptions() const { return m_options; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool v) { m_enabled = v; }
    TRunConditionItems *Condition() const { return m_condition; }
    bool ClearSetValue() const { return m_clearSetValue; }
    void SetClearSetValue(bool v) { m_clearSetValue = v; }
    Q_INVOKABLE bool IsEnabledStored() const { return !m_enabled; }
    Q_INVOKABLE bool IsClearSetValueStored() const { return !m_clearSetValue; }
    void SetOID(int oid) override;

    // The level's current values.
    TTreeValueItems *Values() const { return m_values; }
    void ClearValues();
    void AddValue(const QVariant &v);
    // The collection the SQL gets: the values as elements of the level's collection type (numbers,
    // texts or dates when NameType names one of those), made on first use and kept until the values change.
    const QVariantList &Collection();
    bool HasCollection() const { return m_collectionMade; }

private:
    QString m_name, m_caption, m_nameType;
    TTreeOptions *m_options;
    bool m_enabled = true;
    TRunConditionItems *m_condition;
    bool m_clearSetValue = true;
    TTreeValueItems *m_values;
    QVariantList m_collection;
    bool m_collectionMade = false;
};

class TFilterTreeItems : public TTaskCollection {
    Q_OBJECT
public:
    explicit TFilterTreeItems(QObject *owner = nullptr);
    TFilterTreeItem *GetItem(int index) const { return static_cast<TFilterTreeItem *>(Items(index)); }
    TFilterTreeItem *Add() { return static_cast<TFilterTreeItem *>(TCollection::Add()); }
    // The first level of that exact name, or null.
    TFilterTreeItem *FindByName(const QString &name) const;
};

// The tree of the filter: a click on a node's picture or the space key toggles its check, and an unchecked
// node with a checked node below it carries the partial-check mark over its picture.
class TFilterTreeWidget : public TBaseTreeView {
    Q_OBJECT
public:
    explicit TFilterTreeWidget(TTaskFilterTreeView *filter, TComponent *owner);
    // Where a node's picture is drawn, in viewport coordinates.
    QRect IconRect(TTreeNode *node) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QRect ItemRect(TTreeNode *node, QStyle::SubElement element) const;
    TTaskFilterTreeView *m_filter;
};

class TTaskFilterTreeView : public TMFrame, public TDependentFilter, public ITaskObject, public ITaskMembers, public ITaskHandlers {
    Q_OBJECT
    KV_P_Constraints KV_P_Align KV_P_Top KV_P_Left KV_P_Width KV_P_Height
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
    Q_PROPERTY(kv::TFilterTreeItems *Items READ Items)
    Q_PROPERTY(bool ControlPanel READ ControlPanel WRITE SetControlPanel)
    Q_PROPERTY(bool SearchAfterChange READ SearchAfterChange WRITE SetSearchAfterChange)
    Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE SetMultiSelect)
public:
    // One record of the node table, one per node; the level is taken from the record of the node's top node.
    struct TTreeList {
        QString Key;
        QString ParentKey;
        QString Display;
        QVariant Value = QVariant::fromValue(nullptr);
        int ImageIndex = -1;
        bool Expand = false;
        TFilterTreeItem *Item = nullptr;
    };
    static constexpr int ImageClosed = 13, ImageOpen = 14, ImageValue = 54;

    explicit TTaskFilterTreeView(TComponent *owner = nullptr);
    ~TTaskFilterTreeView() override;
    KV_TASK_GEOMETRY_STORED_TESTS
    Q_INVOKABLE bool IsControlPanelStored() const { return !m_controlPanel; }
    Q_INVOKABLE bool IsSearchAfterChangeStored() const { return !m_searchAfterChange; }
    Q_INVOKABLE bool IsMultiSelectStored() const { return m_multiSelect; }

    void SetOID(int oid);
    int OID() const { return m_oid; }
    void SetCommandSink(const TTaskEventSink &sink) { CommandSink = sink; }
    TTaskEvents *Events() const { return m_events; }
    TFilterTreeItems *Items() const { return m_items; }
    bool ControlPanel() const { return m_controlPanel; }
    void SetControlPanel(bool v);
    bool SearchAfterChange() const { return m_searchAfterChange; }
    void SetSearchAfterChange(bool v) { m_searchAfterChange = v; }
    bool MultiSelect() const { return m_multiSelect; }
    void SetMultiSelect(bool v) { m_multiSelect = v; }

    // Builds the tool bar, the tree and the partial-check picture (the factory calls it once made).
    void CreateControls();
    // Reads every level again; refresh keeps the mode and the remembered checks, not the single choice.
    void Load(bool refresh) override;
    bool DependsOn(int objectId) const override;
    bool HasCustomBinds() const;
    // The level's collection, or null when no level has that name.
    const QVariantList *GetOracleObject(const QString &levelName);
    // Declares the level's collection on the query; false before the first load.
    bool DeclareVariable(TDbQuery *query, const QString &levelName, const QString &variableName);
    // A collection made by a script as the level's choice (single selection: the first node of any level
    // holding one of its elements).
    void SetValue(const QString &levelName, const QVariantList &elements);
    // Its levels as the members its binds name: each level's choice is one collection.
    QList<TTaskMember> BindMembers() const override;
    bool DeclareMemberVariable(TDbQuery *query, const QString &member, const QString &name) override
    {
        return DeclareVariable(query, member, name);
    }
    // A collection a script gives back becomes the level's choice; no value leaves the choice.
    void TakeMemberValue(const QString &member, const QVariant &value) override;
    bool MembersAreCollections() const override { return true; }
    const QVariantList *MemberCollection(const QString &member) override { return GetOracleObject(member); }
    void CallFunction(const QString &function, bool &cancel) override;
    void SetOnGetValue(TConditionValueEvent callback);

    // The user's steps, as the tree and the tool bar run them.
    void ToggleNode(TTreeNode *node);
    void SwitchMode();
    void ClearChecks();

    TFilterTreeWidget *TreeView() const { return m_tree; }
    TMToolBar *ToolBar() const { return m_toolBar; }
    TAction *MultiSelectAction() const { return m_multiAction; }
    TAction *ClearAction() const { return m_clearAction; }
    const QPixmap &PartialCheckIcon() const { return m_partialIcon; }
    const std::map<int, TTreeList> &NodeTable() const { return m_table; }
    const TTreeList *RecordOf(const TTreeNode *node) const;
    // The level of a node: the item of its top node's record.
    TFilterTreeItem *LevelOf(const TTreeNode *node) const;
    bool IsChecked(const TTreeNode *node) const { return node && node->ImageIndex() == ImageChecked; }
    // An unchecked node with a checked node below it (multiple selection).
    bool IsPartlyChecked(const TTreeNode *node) const;
    QString SelectedID() const { return m_selectedId; }
    bool Loaded() const { return m_loaded; }
    QString SaveKey() const { return m_saveKey; }
    int SaveType() const { return m_saveType; }

    TTaskEventSink CommandSink;
    std::function<void(QObject *sender)> OnValueChanged;
    std::function<void(QObject *sender)> OnApply;
    std::function<int(TFilterCustomSQLEdit *edit, TDbQuery *query)> OnCustomSQLBind;
    QStringList UnsetHandlers() const override
    {
        return UnsetOf({{"OnValueChanged", bool(OnValueChanged)}, {"OnApply", bool(OnApply)},
                        {"OnCustomSQLBind", bool(OnCustomSQLBind)}});
    }
    // Set by the runner: the settings are remembered only for a filter it wired.
    bool Wired = false;

protected:
    void BeforeDestruction() override;

private:
    friend class TFilterTreeWidget;
    void LoadLevel(TFilterTreeItem *level);
    void BuildNodes();
    void ApplyImages();
    void CheckSubtree(TTreeNode *node, int image);
    void UpdateAncestors(TTreeNode *node);
    void SyncValues(bool user);
    void Notify(bool apply);
    void SaveChecks();
    void SelectionChanged(TTreeNode *node);
    QList<TTreeNode *> LevelNodes(TTreeNode *top) const;
    static constexpr int ImageChecked = 27, ImageUnchecked = 26;

    int m_oid = 0;
    TTaskEvents *m_events;
    TFilterTreeItems *m_items;
    bool m_controlPanel = true, m_searchAfterChange = true, m_multiSelect = false;
    bool m_loaded = false, m_changeEnabled = true, m_notifyEnabled = true;
    int m_saveType;
    QString m_saveKey;
    QString m_selectedId;
    TConditionValueEvent m_onGetValue;
    std::map<int, TTreeList> m_table;
    // the checked keys per level, kept here too for a filter without a settings store
    QHash<QString, QString> m_checkedKeys;
    TFilterTreeWidget *m_tree = nullptr;
    TMToolBar *m_toolBar = nullptr;
    TPopupMenu *m_menu = nullptr;
    TAction *m_multiAction = nullptr;
    TAction *m_clearAction = nullptr;
    QPixmap m_partialIcon;
};

// The designer's chooser of a level of a tree filter.
class TListViewFilterDialog : public TListViewDialog {
    Q_OBJECT
public:
    explicit TListViewFilterDialog(TComponent *owner = nullptr);
    bool Execute(TFilterTreeItems *items);
    QString GetSelectedName() const;
};

} // namespace kv
