#pragma once
// The template tree of a report object (folders and templates with their print options, events and
// run conditions), the data sets handed to a report, and the frame in which the user picks a template.
#include "components/BaseForms.h"
#include "platform/ui/ComCtrls.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/TaskEvents.h"

#include <QByteArray>
#include <memory>

namespace kv {

class TBaseTreeView;
class TDataSet;
class TTaskCollectionObject;

class TPrintOptions : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool ShowDialog READ ShowDialog WRITE SetShowDialog)
    Q_PROPERTY(bool Collate READ Collate WRITE SetCollate)
    Q_PROPERTY(int Copies READ Copies WRITE SetCopies)
public:
    explicit TPrintOptions(QObject *parent = nullptr) : TPersistent(parent) {}
    bool ShowDialog() const { return m_showDialog; }
    void SetShowDialog(bool v) { m_showDialog = v; }
    bool Collate() const { return m_collate; }
    void SetCollate(bool v) { m_collate = v; }
    int Copies() const { return m_copies; }
    void SetCopies(int v) { m_copies = v; }
    Q_INVOKABLE bool IsShowDialogStored() const { return m_showDialog; }
    Q_INVOKABLE bool IsCollateStored() const { return m_collate; }
    Q_INVOKABLE bool IsCopiesStored() const { return m_copies != 1; }
    void Assign(TPersistent *source) override;

private:
    bool m_showDialog = false;
    bool m_collate = false;
    int m_copies = 1;
};

class TReportTreeItem : public TTaskCollectionItem {
    Q_OBJECT
    Q_PROPERTY(int ID READ ID WRITE SetID)
    Q_PROPERTY(int FK_ID READ FK_ID WRITE SetFK_ID)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(kv::TaskEnums::TReportTreeType Type READ Type WRITE SetType)
    Q_PROPERTY(QString Template READ Template WRITE SetTemplate)
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(kv::TRunConditionItems *Condition READ Condition)
    Q_PROPERTY(bool AllowEdit READ AllowEdit WRITE SetAllowEdit)
    Q_PROPERTY(kv::TPrintOptions *PrintOptions READ PrintOptions)
public:
    Q_INVOKABLE explicit TReportTreeItem(TCollection *collection = nullptr);

    int ID() const { return m_id; }
    void SetID(int v) { m_id = v; }
    int FK_ID() const { return m_fkId; }
    void SetFK_ID(int v) { m_fkId = v; }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &v) { m_caption = v; }
    TReportTreeType Type() const { return m_type; }
    void SetType(TReportTreeType v) { m_type = v; }
    QString Template() const { return m_template; }
    void SetTemplate(const QString &v) { m_template = v; }
    TTaskEvents *Events() const { return m_events; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool v) { m_enabled = v; }
    TRunConditionItems *Condition() const { return m_condition; }
    bool AllowEdit() const { return m_allowEdit; }
    void SetAllowEdit(bool v) { m_allowEdit = v; }
    TPrintOptions *PrintOptions() const { return m_printOptions; }
    Q_INVOKABLE bool IsTemplateStored() const { return !m_template.isEmpty(); }
    Q_INVOKABLE bool IsEnabledStored() const { return !m_enabled; }
    Q_INVOKABLE bool IsAllowEditStored() const { return m_allowEdit; }

    void SetOID(int oid) override;
    // What the inspector hides for this item: more for a folder.
    QString GetHiddenProperties() const;
    // The template as bytes in the system code page (UTF-8).
    QByteArray GetTemplateStream() const { return m_template.toUtf8(); }
    // The text of a built-in template: 0 portrait, 1 landscape.
    void LoadDefaultTemplate(int kind);

private:
    int m_id = 0;
    int m_fkId = 0;
    QString m_caption;
    TReportTreeType m_type = rttNone;
    QString m_template;
    TTaskEvents *m_events;
    bool m_enabled = true;
    TRunConditionItems *m_condition;
    bool m_allowEdit = false;
    TPrintOptions *m_printOptions;
};

class TReportTreeItems : public TTaskCollection {
    Q_OBJECT
public:
    explicit TReportTreeItems(QObject *owner = nullptr);
    TReportTreeItem *GetItem(int index) const { return static_cast<TReportTreeItem *>(Items(index)); }
    int GetNextID() const;
    TReportTreeItem *AddItem() { return static_cast<TReportTreeItem *>(TCollection::Add()); }
    TReportTreeItem *Add(int fkId, TReportTreeType type, const QString &caption);
    TReportTreeItem *FindID(int id) const;
    // The items of another tree with ID, FK_ID, Type, Caption, Template, Enabled and print options
    // (the copies the template dialog and the embedded preview work on).
    void CopyForShow(const TReportTreeItems *source);
};

class TDataSetItem : public TTaskCollectionItem {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TDataSetItem(TCollection *collection = nullptr) : TTaskCollectionItem(collection) {}
    TTaskCollectionObject *Item() const { return m_item; }
    void SetItem(TTaskCollectionObject *item) { m_item = item; }
    // The task's data set, or what stands for it (the designer's empty preview tables).
    TDataSet *DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet *ds) { m_dataSet = ds; }

private:
    TTaskCollectionObject *m_item = nullptr;
    TDataSet *m_dataSet = nullptr;
};

class TDataSetItems : public TTaskCollection {
    Q_OBJECT
public:
    explicit TDataSetItems(QObject *owner = nullptr);
    TDataSetItem *GetItem(int index) const { return static_cast<TDataSetItem *>(Items(index)); }
    TDataSetItem *Add(TTaskCollectionObject *row, TDataSet *dataSet);
    TDataSetItem *Find(int objectId) const;
};

class TReportTreeFrame : public TMFrame {
    Q_OBJECT
public:
    explicit TReportTreeFrame(TComponent *owner = nullptr);
    ~TReportTreeFrame() override;

    // 0 no template, 1 several (a tree is shown), 2 exactly one.
    int Load(const TReportTreeItems *source);
    int GetTemplateID() const;

    TReportTreeItems *Items() const { return m_items; }
    TBaseTreeView *TreeView() const { return m_tree; }
    bool Notify = true;
    bool Locked = false;
    TTVChangedEvent OnChange;
    TNotifyEvent OnDblClick;

private:
    void TreeChange(TTreeNode *node);
    void AddNodes(TTreeNode *parent, int parentId);
    TReportTreeItems *m_items;
    TBaseTreeView *m_tree = nullptr;
    QString m_key;
    int m_selectedId = 0;
};

} // namespace kv
