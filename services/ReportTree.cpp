/*
 * Keeps report templates as a flat list whose FK_ID values point at parent IDs, and lets the user
 * pick one from a tree built out of it. TReportTreeFrame::Load filters a source list into the
 * frame's own m_items, builds the tree view when the result is 1, and restores the last choice
 * from the saved settings. Later selections pass through TreeChange, which updates m_selectedId,
 * tells OnChange and saves the ID. Tree nodes carry plain pointers to the items, so the items must
 * outlive the nodes.
 */
#include "services/ReportTree.h"
#include "components/TreeViews.h"
#include "foundation/Save.h"
#include "services/TaskReport.h"
#include "taskmodel/TaskObjects.h"

namespace kv {

void TPrintOptions::Assign(TPersistent *source)
{
    if (auto *o = qobject_cast<TPrintOptions *>(source)) {
        m_showDialog = o->m_showDialog;
        m_collate = o->m_collate;
        m_copies = o->m_copies;
        return;
    }
    TPersistent::Assign(source);
}

TReportTreeItem::TReportTreeItem(TCollection *collection)
    : TTaskCollectionItem(nullptr), m_events(new TTaskEvents(this)), m_condition(new TRunConditionItems(this)),
      m_printOptions(new TPrintOptions(this))
{
    // The item joins its collection only here, not through the base constructor, so that the
    // events, condition and print options already exist when SetCollection runs.
    if (collection)
        SetCollection(collection);
}

void TReportTreeItem::SetOID(int oid)
{
    TTaskCollectionItem::SetOID(oid);
    m_events->SetOID(oid);
}

QString TReportTreeItem::GetHiddenProperties() const
{
    QString s = QStringLiteral("ID;FK_ID;Type;Caption;Template");
    if (m_type == rttFolder)
        s += QStringLiteral(";Events;PrintOptions;AllowEdit");
    return s;
}

void TReportTreeItem::LoadDefaultTemplate(int kind)
{
    TTaskDModule module(nullptr);
    m_template = QString::fromUtf8(module.GetTemplate(kind));
}

TReportTreeItems::TReportTreeItems(QObject *owner) : TTaskCollection(TCollectionItemClass::Of<TReportTreeItem>(), owner) {}

// One more than the highest ID in use, so gaps are not filled: 1, 2 and 5 give 6. An empty list
// gives 1, which leaves 0 free as the parent of top-level items.
int TReportTreeItems::GetNextID() const
{
    int id = 0;
    for (int i = 0; i < Count(); ++i)
        id = std::max(id, GetItem(i)->ID());
    return id + 1;
}

TReportTreeItem *TReportTreeItems::Add(int fkId, TReportTreeType type, const QString &caption)
{
    const int id = GetNextID();
    TReportTreeItem *item = AddItem();
    item->SetID(id);
    item->SetFK_ID(fkId);
    item->SetType(type);
    item->SetCaption(caption);
    return item;
}

TReportTreeItem *TReportTreeItems::FindID(int id) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->ID() == id)
            return GetItem(i);
    return nullptr;
}

void TReportTreeItems::CopyForShow(const TReportTreeItems *source)
{
    // The list is emptied first, so source must be a different collection. Events, Condition and
    // AllowEdit are not copied and keep the defaults of a new item.
    Clear();
    for (int i = 0; i < source->Count(); ++i) {
        const TReportTreeItem *s = source->GetItem(i);
        TReportTreeItem *d = AddItem();
        d->SetID(s->ID());
        d->SetFK_ID(s->FK_ID());
        d->SetType(s->Type());
        d->SetCaption(s->Caption());
        d->SetTemplate(s->Template());
        d->SetEnabled(s->Enabled());
        d->PrintOptions()->Assign(s->PrintOptions());
    }
}

TDataSetItems::TDataSetItems(QObject *owner) : TTaskCollection(TCollectionItemClass::Of<TDataSetItem>(), owner) {}

TDataSetItem *TDataSetItems::Add(TTaskCollectionObject *row, TDataSet *dataSet)
{
    auto *item = static_cast<TDataSetItem *>(TCollection::Add());
    item->SetItem(row);
    item->SetDataSet(dataSet);
    return item;
}

TDataSetItem *TDataSetItems::Find(int objectId) const
{
    // Entries without a row object are passed over, and the first match wins.
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->Item() && GetItem(i)->Item()->ID() == objectId)
            return GetItem(i);
    return nullptr;
}

// ---- the frame ----

TReportTreeFrame::TReportTreeFrame(TComponent *owner) : TMFrame(owner), m_items(new TReportTreeItems(this)) {}

TReportTreeFrame::~TReportTreeFrame() = default;

// Adds the children of parentId and then calls itself for each of them, so siblings appear in list
// order. An item whose FK_ID matches no item reached from the top gets no node. Item IDs must not
// be 0, because that value means the top level.
void TReportTreeFrame::AddNodes(TTreeNode *parent, int parentId)
{
    for (int i = 0; i < m_items->Count(); ++i) {
        TReportTreeItem *item = m_items->GetItem(i);
        if (item->FK_ID() != parentId)
            continue;
        TTreeNode *node = m_tree->AddChild(parent, item->Caption(), item);
        const bool folder = item->Type() == rttFolder;
        node->SetImageIndex(folder ? 19 : 12);
        // a template shows its own picture while selected
        node->SetSelectedIndex(folder ? 19 : 30);
        AddNodes(node, item->ID());
    }
}

int TReportTreeFrame::Load(const TReportTreeItems *source)
{
    m_key = GetSaveKey(this);
    // The old tree goes before m_items is refilled, since its nodes point to the items held there.
    if (m_tree) {
        Free(m_tree);
        m_tree = nullptr;
    }
    m_selectedId = 0;
    const int result = FilterReportTree(source, m_items);
    if (result == 1) {
        const int remembered = TSave(this, DefaultSaveType(), m_key).ReadInteger(QStringLiteral("TemplateID"), 0);
        m_tree = SetupControl(new TBaseTreeView(this), QStringLiteral("TreeTemplate"), this, alClient);
        m_tree->SetReadOnly(true);
        m_tree->OnChange = [this](QObject *, TTreeNode *node) { TreeChange(node); };
        m_tree->OnChanging = [this](QObject *, TTreeNode *, bool &allow) { allow = !Locked; };
        m_tree->OnDblClick = [this](QObject *sender) {
            if (OnDblClick)
                OnDblClick(sender);
        };
        // Notify is off while the tree is filled and the first node selected, so TreeChange
        // neither calls OnChange nor overwrites the remembered ID. For that reason m_selectedId is
        // set by hand below.
        Notify = false;
        AddNodes(nullptr, 0);
        m_tree->FullExpand();
        TTreeNode *pick = nullptr;
        for (TTreeNode *n = m_tree->GetFirstNode(); n; n = n->GetNext())
            if (auto *item = static_cast<TReportTreeItem *>(n->Data()); item && item->ID() == remembered) {
                pick = n;
                break;
            }
        // The remembered template may have been deleted or filtered out; the first node, which can
        // be a folder, is taken instead.
        if (!pick)
            pick = m_tree->GetFirstNode();
        m_tree->SetSelected(pick);
        if (pick)
            m_selectedId = static_cast<TReportTreeItem *>(pick->Data())->ID();
        Notify = true;
    } else if (result == 2) {
        // No tree is built for a single template, so GetTemplateID answers from m_selectedId.
        for (int i = 0; i < m_items->Count(); ++i)
            if (m_items->GetItem(i)->Type() == rttTemplate)
                m_selectedId = m_items->GetItem(i)->ID();
    }
    return result;
}

void TReportTreeFrame::TreeChange(TTreeNode *node)
{
    if (!m_tree || m_tree->NodeCount() == 0 || !Notify)
        return;
    auto *item = node ? static_cast<TReportTreeItem *>(node->Data()) : nullptr;
    // Set before OnChange is called, so that a handler reading the frame's state finds the new
    // choice. A null node gives 0 and is not saved.
    m_selectedId = item ? item->ID() : 0;
    if (OnChange)
        OnChange(Self(), node);
    if (node && !m_key.isEmpty())
        TSave(this, DefaultSaveType(), m_key).WriteInteger(QStringLiteral("TemplateID"), m_selectedId);
}

int TReportTreeFrame::GetTemplateID() const
{
    if (m_tree) {
        if (TTreeNode *node = m_tree->Selected()) {
            auto *item = static_cast<TReportTreeItem *>(node->Data());
            return item ? item->ID() : 0;
        }
    }
    return m_selectedId;
}

} // namespace kv
