/*
 * Shows the rows of a dataset as a tree built from a key field and a parent field, and keeps the
 * selected node and the current record in step. Dataset changes arrive through the link and either
 * rebuild all nodes or only move the selection; a selection made in the tree goes back as a Locate
 * on the key. The m_syncing flag marks changes the tree makes itself, so that they do not travel
 * back to the dataset. Parent circles are still shown, and are reported through a method the task
 * tree overrides.
 */
#include "controls/TaskDBTree.h"

#include "controls/MessageDialog.h"
#include "foundation/Host.h"
#include "platform/core/Notifier.h"
#include "platform/core/Variants.h"

#include <QSet>

namespace kv {

// ---- link ----------------------------------------------------------------------------------------

void TdxDBTreeLink::ActiveChanged() { m_tree->Rebuild(); }
void TdxDBTreeLink::DataSetChanged() { m_tree->Rebuild(); }
void TdxDBTreeLink::DataSetScrolled(int) { m_tree->SyncToDataSet(); }
void TdxDBTreeLink::RecordChanged(TField *field)
{
    // A null field stands for the record as a whole; a change of one field leaves the tree alone.
    if (!field)
        m_tree->SyncToDataSet();
}

// ---- tree ----------------------------------------------------------------------------------------

TdxDBTreeView::TdxDBTreeView(TComponent *owner) : TTreeView(owner), m_link(this)
{
    connect(this, &QTreeWidget::currentItemChanged, this, [this] { NodeSelected(); });
}

// Detached while the tree's members still exist, because the link's callbacks use them.
TdxDBTreeView::~TdxDBTreeView() { m_link.SetDataSource(nullptr); }

void TdxDBTreeView::SetDataSource(TDataSource *ds)
{
    m_link.SetDataSource(ds);
    Rebuild();
}

QVariant TdxDBTreeView::KeyOfNode(const TTreeNode *node) const { return node ? node->data(0, Qt::UserRole) : QVariant(); }

TTreeNode *TdxDBTreeView::NodeOfKey(const QVariant &key) const { return m_nodes.value(VarToStr(key)); }

void TdxDBTreeView::Rebuild()
{
    // Clearing and adding nodes can change the current item; without the flag NodeSelected would
    // move the dataset in the middle of the build. Every return below must reset it.
    m_syncing = true;
    ClearNodes();
    m_nodes.clear();
    m_cycleKeys.clear();
    TDataSet *ds = m_link.Active() ? m_link.DataSet() : nullptr;
    TField *key = ds ? ds->FindField(m_keyField) : nullptr;
    TField *parent = ds ? ds->FindField(m_parentField) : nullptr;
    if (!ds || !key || !parent) {
        m_syncing = false;
        return;
    }
    QList<TField *> shown;
    for (const QString &n : (m_displayField.isEmpty() ? m_listField : m_displayField).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (TField *f = ds->FindField(n.trimmed()))
            shown << f;
    TField *image = ds->FindField(m_imageIndexField);
    TField *selImage = ds->FindField(m_selectedIndexField);
    TField *state = ds->FindField(m_stateIndexField);
    // All rows are needed before linking, since a child may come before its parent.
    ds->FetchAll();
    const int rows = ds->BufferedRows();
    QHash<QString, int> rowOfKey;
    std::vector<QString> keys(static_cast<size_t>(rows)), parents(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        keys[size_t(r)] = ds->Text(r, key);
        parents[size_t(r)] = ds->Text(r, parent);
        if (!rowOfKey.contains(keys[size_t(r)]))
            rowOfKey.insert(keys[size_t(r)], r);
    }
    QHash<QString, QList<int>> children;
    QList<int> roots;
    for (int r = 0; r < rows; ++r) {
        const QString &p = parents[size_t(r)];
        // A row whose parent key matches no row becomes a root, so it stays visible. A row that
        // names itself as parent is no root and is left for the circle handling below.
        if (p.isEmpty() || p == m_rootValue || !rowOfKey.contains(p))
            roots << r;
        else
            children[p] << r;
    }
    // Fields "Code;Name" holding 12 and Bolt with the separator " - " give "12 - Bolt"; with no
    // usable display field the key itself is the caption.
    auto textOf = [&](int r) {
        QStringList parts;
        for (TField *f : shown)
            parts << ds->DisplayText(r, f);
        return parts.isEmpty() ? keys[size_t(r)] : parts.join(m_separatedSt);
    };
    auto sorted = [&](QList<int> list) {
        // The stable sort keeps rows with equal captions in dataset order; other sort types leave
        // the whole list in that order.
        if (m_sortType == stText || m_sortType == stBoth)
            std::stable_sort(list.begin(), list.end(), [&](int a, int b) {
                return QString::localeAwareCompare(textOf(a), textOf(b)) < 0;
            });
        return list;
    };
    std::vector<char> placed(size_t(rows), 0);
    // Depth first with an explicit stack: deep trees need no deep recursion.
    auto grow = [&](TTreeNode *under, int start) {
        std::vector<std::pair<TTreeNode *, int>> stack{{under, start}};
        while (!stack.empty()) {
            auto [at, r] = stack.back();
            stack.pop_back();
            // Ends circles: with 1 under 2 and 2 under 1, starting at 1 adds 2 below it, then
            // finds 1 already placed. When two rows share a key, the children go to whichever node
            // is taken first.
            if (placed[size_t(r)])
                continue;
            placed[size_t(r)] = 1;
            TTreeNode *node = at ? AddChild(at, textOf(r)) : Add(nullptr, textOf(r));
            // The node keeps the cell's own value for Locate, while m_nodes is looked up by the
            // key's text.
            node->setData(0, Qt::UserRole, ds->Cell(r, key));
            if (image) {
                node->SetImageIndex(VarAsInt(ds->Cell(r, image), -1));
                // Without a field for the selected image, the node keeps its normal image when
                // selected.
                node->SetSelectedIndex(selImage ? VarAsInt(ds->Cell(r, selImage), -1) : node->ImageIndex());
            }
            if (state)
                node->SetStateIndex(VarAsInt(ds->Cell(r, state), -1));
            m_nodes.insert(keys[size_t(r)], node);
            const QList<int> kids = sorted(children.value(keys[size_t(r)]));
            // Pushed in reverse because the stack takes the last first: children 4, 7, 9 go in as
            // 9, 7, 4 and are added as 4, 7, 9.
            for (int i = int(kids.size()) - 1; i >= 0; --i)
                stack.emplace_back(node, kids[i]);
        }
    };
    for (int r : sorted(roots))
        grow(nullptr, r);
    // Rows left over hang on a circle of parents: each circle starts at the top at its first row.
    for (int r = 0; r < rows; ++r) {
        if (placed[size_t(r)])
            continue;
        // The keys are gathered before any of these rows is placed, as growing one marks others.
        // Rows that merely hang below a circle are listed too. One pass finds them all, hence the
        // break.
        for (int k = 0; k < rows; ++k)
            if (!placed[size_t(k)])
                m_cycleKeys << keys[size_t(k)];
        break;
    }
    for (int r = 0; r < rows; ++r)
        if (!placed[size_t(r)])
            grow(nullptr, r);
    // Reported with m_syncing still set, so a selection change during the message does not move
    // the dataset.
    if (!m_cycleKeys.isEmpty())
        ReportCycle(QStringLiteral("Строки дерева ссылаются на родителей по кругу (ключи: %1); они показаны от верхнего уровня")
                          .arg(m_cycleKeys.join(QStringLiteral(", "))));
    if (m_autoFullExpand)
        FullExpand();
    m_syncing = false;
    // The rebuild dropped the old nodes, so the current record's node is selected anew.
    SyncToDataSet();
}

void TdxDBTreeView::ReportCycle(const QString &text) { NotifyWarning(text); }

void TdxDBTreeView::SyncToDataSet()
{
    TDataSet *ds = m_link.Active() ? m_link.DataSet() : nullptr;
    TField *key = ds ? ds->FindField(m_keyField) : nullptr;
    if (!key || ds->IsEmpty())
        return;
    TTreeNode *node = NodeOfKey(key->Value());
    // An unknown key keeps the present selection. The second test ends the round trip of a click:
    // Locate scrolls the dataset, which calls back here with the node already selected.
    if (!node || node == Selected())
        return;
    m_syncing = true;
    SetSelected(node);
    if (m_autoExpand)
        node->Expand(false);
    m_syncing = false;
}

void TdxDBTreeView::NodeSelected()
{
    // Only selections from outside the tree's own updates pass on to the dataset.
    if (m_syncing)
        return;
    TDataSet *ds = m_link.Active() ? m_link.DataSet() : nullptr;
    TTreeNode *node = Selected();
    if (!ds || !node)
        return;
    SafeCall([&] {
        ds->Locate(m_keyField, KeyOfNode(node));
    });
}

// ---- task tree -----------------------------------------------------------------------------------

TTaskDBTreeView::TTaskDBTreeView(TComponent *owner) : TdxDBTreeView(owner), m_events(new TTaskEvents(this)) {}

void TTaskDBTreeView::ReportCycle(const QString &text)
{
    // To the task frame that owns the tree; without one through the host of its task.
    if (ShowTaskMessage(this, OID(), text, 2, QString()) != 0)
        return;
    if (THost *host = HostOf(this))
        HostTaskMessage(host, this, OID(), text, 2, QString());
    else
        TdxDBTreeView::ReportCycle(text);
}

void TTaskDBTreeView::SetOID(int oid)
{
    TTaskObjectID::SetOID(oid);
    m_events->SetOID(oid);
}

} // namespace kv
