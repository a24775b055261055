/*
 * Shows a folder's direct children as icons and passes a double click on to the workspace as a
 * page change. MakeFolderPage builds the page, fills it through Load and then ties it to the
 * navigator's rows, so that later tree changes arrive in RefreshPage. The list items carry just
 * the keys of m_rows, so the list and the map have to be filled together, as Load does.
 */
#include "app/FolderPage.h"

#include "app/Navigator.h"
#include "app/WorkspaceSite.h"
#include "components/ControlBuilders.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Graphics.h"

namespace kv {

TTaskFolderFrame::TTaskFolderFrame(TComponent *owner) : TMFrame(owner)
{
    FolderLabel = SetupControl(new TLabel(this), QStringLiteral("FolderLabel"), this, alTop);
    FolderLabel->SetTransparent(false);
    FolderLabel->Font()->SetStyle(TFontStyles(fsBold));
    FolderLabel->Font()->SetColor(clNavy);
    ListView = SetupControl(new TListView(this), QStringLiteral("ListView"), this, alClient);
    ListView->SetReadOnly(true);
    ListView->SetViewStyle(vsIcon);
    ListView->SetLargeImages(GetImageList(16));
    ListView->OnDblClick = [this](QObject *) { OpenSelected(); };
}

TTaskFolderFrame::~TTaskFolderFrame() = default;

void TTaskFolderFrame::Load(const TTreeTask &node, const TTreeTaskMap &rows)
{
    m_node = node;
    // Refresh passes m_rows itself, which needs no copy.
    if (&rows != &m_rows)
        m_rows = rows;
    FolderLabel->SetCaption(QStringLiteral("[%1] - %2").arg(m_node.ID, m_node.Name));
    ListView->ClearItems();
    for (const auto &[key, row] : m_rows) {
        if (row.FK_ID != m_node.ID)
            continue;
        TListItem *item = ListView->AddItem(row.Name);
        item->SetData(reinterpret_cast<void *>(quintptr(key)));
        int image = row.Icon;
        // A folder gets the filled icon once some row names it as parent: for folder "12" the
        // first row with FK_ID "12" ends the search.
        if (row.FType == 2)
            for (const auto &[k2, r2] : m_rows)
                if (r2.FK_ID == row.ID) {
                    image = FilledFolderIcon;
                    break;
                }
        item->SetImageIndex(image);
    }
}

void TTaskFolderFrame::Refresh() { Load(m_node, m_rows); }

void TTaskFolderFrame::FollowNavigator(const TTreeTaskMap *rows)
{
    // The first source stays for good; a second call would connect the signal twice.
    if (!rows || m_source)
        return;
    m_source = rows;
    // queued: the navigator has read the rows again first
    connect(TTaskTreeChanges::Instance(), &TTaskTreeChanges::Changed, this,
            [this](QObject *session, const QObject *) {
                // Changes made on another session than the workspace's own are ignored.
                auto *ws = dynamic_cast<TWorkspaceSite *>(Owner());
                if (ws && session == ws->Session())
                    RefreshPage();
            },
            Qt::QueuedConnection);
}

void TTaskFolderFrame::RefreshPage()
{
    if (!m_source) {
        Refresh();
        return;
    }
    // the node too: a rename in the navigator shows in the caption
    for (const auto &[key, row] : *m_source)
        if (row.ID == m_node.ID) {
            TTaskFolderFrame::Load(row, *m_source);
            return;
        }
    // The node is gone from the navigator's rows: the page keeps its last known caption and lists
    // whatever rows still name it as parent.
    TTaskFolderFrame::Load(m_node, *m_source);
}

int TTaskFolderFrame::ItemKey(int index) const
{
    return int(reinterpret_cast<quintptr>(ListView->Items(index)->Data()));
}

void TTaskFolderFrame::OpenSelected()
{
    TListItem *item = ListView->Selected();
    if (!item || !OnPageChange)
        return;
    // A key no longer in the map is passed on as an empty id.
    auto it = m_rows.find(int(reinterpret_cast<quintptr>(item->Data())));
    OnPageChange(this, 0, it == m_rows.end() ? QString() : it->second.ID);
}

TControl *MakeFolderPage(const TPageRequest &r)
{
    auto *page = new TTaskFolderFrame(r.Owner);
    page->SetName(r.Name);
    page->Load(r.Node, *r.Rows);
    page->FollowNavigator(r.Rows);
    return page;
}

} // namespace kv
