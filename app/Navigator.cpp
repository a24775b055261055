/*
 * Keeps domains, folders and tasks as a map of rows under integer keys and shows them as a tree or
 * a one-level icon list. LoadRows fills the map from the database and the domain files, and
 * IndexRows derives the lookups. Nodes and items carry just a key, so the view has to be rebuilt
 * after the rows are read again. Load comes first: it sets the settings key, creates the view and
 * restores the selection. A selection is copied into m_selected and m_selectedDomain, then Fire
 * hands it to OnTreeChange. Design commands return through TreeWritten, which reloads and
 * announces the change.
 */
#include "app/Navigator.h"

#include "components/ControlBuilders.h"
#include "components/ToolBar.h"
#include "foundation/Host.h"
#include "platform/db/DbSession.h"
#include "foundation/Save.h"
#include "platform/core/Persistent.h"
#include "platform/core/Notifier.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Graphics.h"
#include "taskmodel/Domains.h"

namespace kv {

namespace {
// Sets the flag for the scope and its negation at the end.
struct TBusy {
    TBusy(bool &flag, bool value) : Flag(flag), Value(value) { Flag = value; }
    // m_eventsEnabled rests at true and m_building at false, so the negated value is the resting
    // state: a scope that set m_eventsEnabled to false leaves it true.
    ~TBusy() { Flag = !Value; }
    bool &Flag;
    bool Value;
};

// Tree nodes and list items carry the row key; 0 is the "..." item of a top-level parent.
void *KeyData(int key) { return reinterpret_cast<void *>(quintptr(key)); }
int DataKey(void *data) { return int(reinterpret_cast<quintptr>(data)); }
} // namespace

TTaskTreeFrame::TTaskTreeFrame(TComponent *owner) : TMFrame(owner), m_saveType(DefaultSaveType()) {}

TTaskTreeFrame::~TTaskTreeFrame()
{
    // nothing leaves a destructor: the selection is remembered when it can be, and the frame goes all the same
    try {
        // Before Load there is no selection to keep, and writing one would replace what an earlier
        // run remembered.
        if (m_loaded)
            SaveSelection();
    } catch (const std::exception &) {
    }
}

void TTaskTreeFrame::SaveSelection()
{
    // Load fills m_saveKey; a call made before it works the key out here instead.
    TSave save(this, m_saveType, m_saveKey.isEmpty() ? GetSaveKey(this) : m_saveKey);
    save.WriteString(QStringLiteral("SelectedNode"), SelectionText(m_selected));
}

// Joins the TagID of the row's domain with that of the row: a task with TagID 57 in domain 3 gives
// "3_57", the domain itself "3_3". Load finds the remembered row by comparing this text, so a
// change of format loses the stored selections.
QString TTaskTreeFrame::SelectionText(const TTreeTask &row) const
{
    return QStringLiteral("%1_%2").arg(GetDomain(row.ID).TagID).arg(row.TagID);
}

// Gives null for a key without a row, such as 0. The pointer leads into m_rows and lasts until
// LoadRows clears the map.
const TTreeTask *TTaskTreeFrame::RowOf(int key) const
{
    auto it = m_rows.find(key);
    return it == m_rows.end() ? nullptr : &it->second;
}

void TTaskTreeFrame::CreateView()
{
    // Design mode takes the tree whatever list type is set, because its popup menu is attached to
    // TreeView.
    const bool tree = m_listShowType == lstTree || m_designMode;
    if ((tree && TreeView) || (!tree && ListView))
        return;
    // The view of the other kind is freed and its pointer nulled, so at most one of the two is
    // set. Other methods test these pointers to learn which form is shown.
    if (TreeView)
        Free(TreeView);
    TreeView = nullptr;
    if (ListView)
        Free(ListView);
    ListView = nullptr;
    if (!ListFrame)
        ListFrame = SetupControl(new TFrame(this), QStringLiteral("ListFrame"), this, alClient);
    if (tree) {
        TreeView = SetupControl(new TTreeView(this), QStringLiteral("TreeView"), ListFrame, alClient);
        TreeView->SetReadOnly(true);
        TreeView->SetImages(GetImageList(16));
        TreeView->OnChange = [this](QObject *, TTreeNode *node) { TreeChanged(node); };
        TreeView->OnExpanded = [this](QObject *, TTreeNode *node) { Expanded(node, true); };
        TreeView->OnCollapsed = [this](QObject *, TTreeNode *node) { Expanded(node, false); };
        TreeView->OnCustomDrawItem = [this](QObject *, TTreeNode *node, TOwnerDrawState state, bool &def) {
            DrawNode(node, state, def);
        };
    } else {
        ListView = SetupControl(new TListView(this), QStringLiteral("ListView"), ListFrame, alClient);
        ListView->SetReadOnly(true);
        ListView->SetViewStyle(vsIcon);
        ListView->SetLargeImages(GetImageList(16));
        ListView->OnChange = [this](QObject *) {
            TListItem *item = m_eventsEnabled ? ListView->Selected() : nullptr;
            if (!item)
                return;
            // the choice rebuilds the list: it runs after the view has finished with the item
            const int key = DataKey(item->Data());
            // Both facts are read from the item now, since the item may be gone when the queued
            // call runs. Caption and icon are tested together, so a row merely named "..." with
            // another icon still counts as a row.
            const bool up = item->Caption() == QLatin1String("...") && item->ImageIndex() == UpItemIcon;
            // Passing this as the context makes Qt drop the queued call if the frame is destroyed
            // before it runs.
            QMetaObject::invokeMethod(
                this, [this, key, up] { ListSelected(key, up); }, Qt::QueuedConnection);
        };
    }
}

void TTaskTreeFrame::Load(const QString &startId, bool designMode)
{
    m_startId = startId;
    m_designMode = designMode;
    m_saveKey = GetSaveKey(this);
    // The view has to exist before CreateDesignCommands, which attaches the popup menu to
    // TreeView.
    CreateView();
    if (designMode) {
        CreateDesignCommands();
        TSave save(this, m_saveType, m_saveKey);
        VisibleIDAction->SetChecked(save.ReadBool(QStringLiteral("VisibleID"), true));
        IConAction->SetChecked(save.ReadBool(QStringLiteral("VisibleICon"), true));
        // Set before LoadRows, which passes Icons on to LoadTaskTree; later it would miss the
        // first load.
        Icons = IConAction->Checked();
        // In design mode a selection is reported with tctNone until ToggleRun switches the type to
        // tctOpen.
        m_changeType = tctNone;
    }
    LoadRows();
    m_loaded = true;
    // Load can run more than once on a frame. The flag keeps it to one connection, as a second
    // would read the rows twice for each change.
    if (!m_treeFollowed) {
        // a change of the tree made elsewhere on this session (the designers' window) shows here too
        m_treeFollowed = true;
        connect(TTaskTreeChanges::Instance(), &TTaskTreeChanges::Changed, this,
                [this](QObject *session, const QObject *origin) {
                    // The navigator that made the change has already reloaded in TreeWritten, so
                    // it skips its own announcement; those on another session are not concerned.
                    if (origin != this && Host && session == Host->Session())
                        FollowTreeChange();
                });
    }
    if (!designMode && !m_domainsWatched) {
        // domain files are fetched in the background: their rows join when they arrive
        m_domainsWatched = true;
        connect(GetDomains(), &TDomains::Fetched, this, [this] {
            // a navigator whose session has logged off reads nothing, and one that fails keeps no other
            // navigator from the rows that came
            const TDbSession *s = Host ? Host->Session() : nullptr;
            // Only a session that exists and is disconnected stops the reload. A frame without a
            // host or session goes on, since domain files can supply rows without a database.
            if (s && !s->Connected())
                return;
            SafeCall([this] { Reload(SelectedRow().ID); });
        });
    }
    ShowWhyEmpty();
    TSave save(this, m_saveType, m_saveKey);
    const QString saved = save.ReadString(QStringLiteral("SelectedNode"), QStringLiteral("0_0"));
    if (TreeView) {
        BuildTree();
        TTreeNode *found = nullptr;
        for (TTreeNode *n = TreeView->GetFirstNode(); n && !found; n = n->GetNext())
            if (const TTreeTask *row = RowOf(DataKey(n->Data())); row && SelectionText(*row) == saved)
                found = n;
        if (!found)
            found = TreeView->GetFirstNode();
        if (found) {
            {
                // Events are off so that SetSelected does not report the row by itself. The scope
                // has to close before TreeChanged below, which returns at once while events are
                // off.
                TBusy off(m_eventsEnabled, false);
                TreeView->SetSelected(found);
            }
            TreeChanged(found); // the restored selection opens its page
        }
        return;
    }
    const TTreeTask *match = nullptr;
    for (const auto &[key, row] : m_rows)
        if (SelectionText(row) == saved) {
            match = &row;
            break;
        }
    // The list opens at the level that holds the remembered row. With no match it opens at the top
    // level, and nothing is selected or reported, whereas the tree falls back to its first node.
    ShowList(match ? match->FK_ID : QString());
    if (!match)
        return;
    for (int i = 0; i < ListView->ItemCount(); ++i)
        if (const TTreeTask *row = RowOf(DataKey(ListView->Items(i)->Data())); row && row->ID == match->ID) {
            {
                TBusy off(m_eventsEnabled, false);
                ListView->SetSelected(ListView->Items(i));
            }
            m_selected = *row;
            m_selectedDomain = GetDomain(row->ID);
            Fire();
            break;
        }
}

void TTaskTreeFrame::ShowWhyEmpty()
{
    // The explanation concerns rights in the database, so it needs a host with a schema user; the
    // same test lets the code below use Host without checking it again.
    const bool empty = m_rows.empty() && Host && Host->SchemaUserID() != 0;
    if (!empty) {
        if (EmptyLabel)
            EmptyLabel->SetVisible(false);
        return;
    }
    if (!EmptyLabel) {
        EmptyLabel = SetupControl(new TLabel(this), QStringLiteral("EmptyLabel"), this, alTop);
        EmptyLabel->SetWordWrap(true);
        EmptyLabel->SetAutoSize(false);
        EmptyLabel->SetHeight(80);
        EmptyLabel->setMargin(8);
    }
    TDbSession *s = Host->Session();
    EmptyLabel->SetCaption(
        QStringLiteral("Пользователю %1 не выдано прав ни на одну область этой базы данных, поэтому список задач пуст. "
                       "Права на области и задачи выдаёт администратор базы данных.")
            .arg(s ? s->LogonUsername().toUpper() : QString()));
    EmptyLabel->SetVisible(true);
}

void TTaskTreeFrame::LoadRows()
{
    // Without a schema user the rows can come from domain files alone, so the two checks below
    // apply to that case.
    const bool schema = Host && Host->SchemaUserID() != 0;
    if (!schema && GetDomains()->Fetching())
        return; // the domain files may still bring rows: the arrival loads them
    if (!schema && !GetDomains()->HasLoadedItems()) {
        TDbSession *s = Host ? Host->Session() : nullptr;
        Notify(NotifyKind::Error,
               QStringLiteral("В БД <%1> отсутствует схема KV").arg(s ? s->LogonDatabase().toUpper() : QString()));
        return;
    }
    m_rows.clear();
    // Keys start at 1 because 0 is kept for the "..." item of a top-level parent. The same counter
    // then goes to ParseItems, so keys of file rows carry on after the database's.
    int key = 1;
    if (schema)
        LoadTaskTree(*Host, m_rows, key, m_startId, Privilege, ExcludeID, Hides, Icons);
    // the domains published as files follow the database's rows (not in design mode)
    if (!m_designMode)
        GetDomains()->ParseItems(m_rows, key);
    // Indexing waits until both sources have added their rows; a row added later would be missing
    // from the tree, the list and the domain lookup.
    IndexRows();
    if (m_designMode && DesignToolBar)
        UpdateDesignActions();
}

void TTaskTreeFrame::IndexRows()
{
    m_keyOfId.clear();
    m_childKeys.clear();
    for (const auto &[key, row] : m_rows) {
        // With a repeated ID the first key wins: if keys 4 and 9 both have ID 12, RowOfId("12")
        // gives row 4. Both keys still go under their parents, so both are displayed.
        if (!m_keyOfId.contains(row.ID))
            m_keyOfId.insert(row.ID, key);
        m_childKeys[row.FK_ID].append(key);
    }
}

const TTreeTask *TTaskTreeFrame::RowOfId(const QString &id) const
{
    const auto it = m_keyOfId.constFind(id);
    if (it == m_keyOfId.constEnd())
        return nullptr;
    const auto row = m_rows.find(*it);
    return row == m_rows.end() ? nullptr : &row->second;
}

bool TTaskTreeFrame::HasChildRows(const QString &id) const { return m_childKeys.contains(id); }

void TTaskTreeFrame::BuildTree()
{
    // Two flags cover the rebuild: with events off, clearing and adding nodes reports no
    // selection, and m_building stops Expanded from writing states back while they are being
    // restored.
    TBusy off(m_eventsEnabled, false);
    TBusy building(m_building, true);
    TreeView->ClearNodes();
    AddChildren(nullptr, QString());
}

// Adds the rows under parentId in key order and calls itself for each. A row without children
// yields an empty key list, which ends the recursion; the top level is the empty parent ID.
void TTaskTreeFrame::AddChildren(TTreeNode *parent, const QString &parentId)
{
    TSave save(this, m_saveType, m_saveKey);
    for (int key : m_childKeys.value(parentId)) {
        const TTreeTask &row = m_rows.at(key);
        const QString caption = VisibleIDAction && VisibleIDAction->Checked()
                                    ? QStringLiteral("%1 - [%2/%3]").arg(row.Name, row.ID).arg(row.TagID)
                                    : row.Name;
        TTreeNode *node = TreeView->AddChild(parent, caption, KeyData(key));
        node->SetImageIndex(row.Icon);
        // A task with the standard icon gets the selected variant; a row with another icon looks
        // the same selected or not.
        node->SetSelectedIndex(row.FType == 3 && row.Icon == TaskIcon ? TaskSelectedIcon : row.Icon);
        AddChildren(node, row.ID);
        // Tested after the recursive call, because a node has children to expand only once they
        // have been added.
        if (node->HasChildren() && save.ReadBool(ExpandedKey(row.TagID), false)) {
            node->Expand(false);
            if (row.FType == 2)
                node->SetImageIndex(FolderOpenIcon);
        }
    }
}

// Shows one level. Under a parent, the "..." item comes first and carries the key of the parent's
// own parent: if folder 20 lies in domain 5 and that domain has key 3, the item carries 3 and
// ListSelected opens domain 5. Under a domain it carries 0, which leads to the top level.
void TTaskTreeFrame::ShowList(const QString &parentId)
{
    TBusy off(m_eventsEnabled, false);
    ListView->ClearItems();
    if (!parentId.isEmpty()) {
        int up = 0; // the top level
        if (const TTreeTask *row = RowOfId(parentId); row && !row->FK_ID.isEmpty())
            up = m_keyOfId.value(row->FK_ID, 0);
        TListItem *item = ListView->AddItem(QStringLiteral("..."));
        item->SetImageIndex(UpItemIcon);
        item->SetData(KeyData(up));
    }
    for (int key : m_childKeys.value(parentId)) {
        const TTreeTask &row = m_rows.at(key);
        TListItem *item = ListView->AddItem(row.Name);
        item->SetData(KeyData(key));
        item->SetImageIndex(row.FType == 2 && HasChildRows(row.ID) ? FilledFolderIcon : row.Icon);
        if (row.Hide)
            item->setForeground(0, ColorToQColor(clSilver));
    }
}

void TTaskTreeFrame::Fire()
{
    if (m_designMode)
        UpdateDesignActions();
    if (!OnTreeChange)
        return;
    // Events stay off while the handler runs, so a selection it causes in the view does not come
    // back here as a new report.
    TBusy off(m_eventsEnabled, false);
    OnTreeChange(this, m_selected, m_changeType);
}

void TTaskTreeFrame::TreeChanged(TTreeNode *node)
{
    if (!m_eventsEnabled || !node)
        return;
    // The node holds only a key; the row is copied into m_selected, so the selection outlives the
    // next clearing of m_rows.
    const TTreeTask *row = RowOf(DataKey(node->Data()));
    if (!row)
        return;
    m_selected = *row;
    m_selectedDomain = GetDomain(row->ID);
    Fire();
}

void TTaskTreeFrame::ListSelected(int key, bool upItem)
{
    // The call was queued, and the view may have been switched to the tree in the meantime.
    if (!ListView)
        return;
    const TTreeTask *row = RowOf(key);
    if (upItem && !row) { // "..." of a top-level parent: back to the domains
        ShowList(QString());
        if (m_rows.empty())
            return;
        m_selected = m_rows.begin()->second;
        m_selectedDomain = GetDomain(m_selected.ID);
        Fire();
        return;
    }
    // "..." of a deeper parent carries the grandparent row and opens it like any item
    if (!row)
        return;
    m_selected = *row;
    m_selectedDomain = GetDomain(row->ID);
    // Domains and folders open their content; for a task the list stays at its level.
    if (row->FType == 1 || row->FType == 2)
        ShowList(row->ID);
    Fire();
}

void TTaskTreeFrame::Expanded(TTreeNode *node, bool expanded)
{
    const TTreeTask *row = RowOf(DataKey(node->Data()));
    if (!row)
        return;
    // The picture follows the state during a rebuild too; only the writing to the settings is
    // skipped then.
    if (row->FType == 2)
        node->SetImageIndex(expanded ? FolderOpenIcon : FolderIcon);
    if (m_building)
        return;
    TSave save(this, m_saveType, m_saveKey);
    save.WriteBool(ExpandedKey(row->TagID), expanded);
}

void TTaskTreeFrame::DrawNode(TTreeNode *node, TOwnerDrawState state, bool &defaultDraw)
{
    const TTreeTask *row = RowOf(DataKey(node->Data()));
    if (!row)
        return;
    // Grey is set before the handler is called, so the handler can still choose another colour for
    // a hidden row.
    if (row->Hide)
        TreeView->Canvas()->Font()->SetColor(clSilver);
    if (OnCustomDrawItemEvent)
        OnCustomDrawItemEvent(this, TreeView->Canvas(), state, defaultDraw, *row);
}

namespace {
// The navigator is not painted while its rows are read again and its view rebuilt.
struct TNavigatorUpdatesOff {
    explicit TNavigatorUpdatesOff(QWidget *w) : W(w) { W->setUpdatesEnabled(false); }
    ~TNavigatorUpdatesOff() { W->setUpdatesEnabled(true); }
    QWidget *W;
};
} // namespace

void TTaskTreeFrame::Reload(const QString &id)
{
    TNavigatorUpdatesOff off(this);
    // Reading renumbers the keys, so the tree is rebuilt before SelectNode looks rows up through
    // its nodes. For the list, SelectNode does the rebuilding through ShowList.
    LoadRows();
    if (TreeView)
        BuildTree();
    SelectNode(id);
}

void TTaskTreeFrame::TreeWritten(const QString &id)
{
    // The own view is reloaded first; passing this as the origin then keeps the announcement from
    // reloading it again.
    Reload(id);
    if (Host)
        TTaskTreeChanges::Announce(Host->Session(), this);
}

void TTaskTreeFrame::FollowTreeChange()
{
    if (!m_loaded)
        return;
    const QString id = m_selected.ID;
    {
        TNavigatorUpdatesOff updates(this);
        LoadRows();
        // Looked up by ID after the load, since the keys and row pointers from before it no longer
        // hold.
        const TTreeTask *row = RowOfId(id);
        if (row) {
            TBusy off(m_eventsEnabled, false);
            if (TreeView) {
                BuildTree();
                for (TTreeNode *n = TreeView->GetFirstNode(); n; n = n->GetNext())
                    if (RowOf(DataKey(n->Data())) == row) {
                        TreeView->SetSelected(n);
                        break;
                    }
            } else if (ListView) {
                // A domain or folder shows its content and a task its siblings, the same level a
                // click in ListSelected leads to.
                ShowList(row->FType == 1 || row->FType == 2 ? row->ID : row->FK_ID);
            }
            // The copies are renewed because the name, parent or other fields of the row may have
            // changed.
            m_selected = *row;
            m_selectedDomain = GetDomain(row->ID);
            if (m_designMode)
                UpdateDesignActions();
            return;
        }
    }
    Reload(id); // the selected row has gone: the first one is chosen and shown
}

// Selects the row with this ID, or the first one when it is not found, and reports it through
// OnTreeChange. With no rows at all it leaves m_selected as it was.
void TTaskTreeFrame::SelectNode(const QString &id)
{
    if (TreeView) {
        TTreeNode *found = nullptr;
        for (TTreeNode *n = TreeView->GetFirstNode(); n && !found; n = n->GetNext())
            if (const TTreeTask *row = RowOf(DataKey(n->Data())); row && row->ID == id)
                found = n;
        if (!found)
            found = TreeView->GetFirstNode();
        if (!found)
            return;
        {
            TBusy off(m_eventsEnabled, false);
            TreeView->SetSelected(found);
        }
        TreeChanged(found);
        return;
    }
    const TTreeTask *target = nullptr;
    for (const auto &[key, row] : m_rows)
        if (row.ID == id) {
            target = &row;
            break;
        }
    if (!target && !m_rows.empty())
        target = &m_rows.begin()->second;
    if (!target)
        return;
    ShowList(target->FK_ID);
    for (int i = 0; i < ListView->ItemCount(); ++i)
        if (const TTreeTask *row = RowOf(DataKey(ListView->Items(i)->Data()));
            row && row->ID == target->ID && ListView->Items(i)->ImageIndex() != UpItemIcon) {
            TBusy off(m_eventsEnabled, false);
            ListView->SetSelected(ListView->Items(i));
            break;
        }
    m_selected = *target;
    m_selectedDomain = GetDomain(target->ID);
    Fire();
}

// Climbs the FK_ID links to the row without a parent: task 30 in folder 20 in domain 5 gives row
// 5, and a domain gives itself. An unknown ID gives an empty row. The limit of 1000 steps ends the
// climb if parent links form a loop.
TTreeTask TTaskTreeFrame::GetDomain(const QString &id) const
{
    const TTreeTask *cur = RowOfId(id);
    for (int guard = 0; cur && !cur->FK_ID.isEmpty() && guard < 1000; ++guard) {
        const TTreeTask *up = RowOfId(cur->FK_ID);
        if (!up)
            break; // the parent was filtered out: the highest row loaded stands for the domain
        cur = up;
    }
    return cur ? *cur : TTreeTask{};
}

void TTaskTreeFrame::RepaintView()
{
    if (TreeView)
        TreeView->viewport()->update();
    if (ListView)
        ListView->viewport()->update();
}

void TTaskTreeFrame::SetListShowType(TListShowType v)
{
    if (v == m_listShowType)
        return;
    m_listShowType = v;
    // Before Load the type is just noted, and CreateView picks the view from it later.
    if (!m_loaded)
        return;
    const QString id = m_selected.ID;
    CreateView();
    if (TreeView) {
        BuildTree();
        SelectNode(id);
    } else {
        SelectNode(id);
    }
}

} // namespace kv
