#pragma once
// The page of a folder node: a caption with the folder's id and name and its direct children as
// icons; a double click asks the workspace (kind 0) to open the child.
#include "app/WorkspacePage.h"
#include "components/BaseForms.h"

namespace kv {

class TLabel;
class TListView;

class TTaskFolderFrame : public TMFrame, public TWorkspacePage {
    Q_OBJECT
public:
    explicit TTaskFolderFrame(TComponent *owner = nullptr);
    ~TTaskFolderFrame() override;

    // Copies the node and the rows (unless the page's own map is passed) and fills the list.
    void Load(const TTreeTask &node, const TTreeTaskMap &rows);
    void Refresh();
    // Follows the navigator's rows (they outlive the page: both belong to the workspace): a folder or task
    // made, renamed or deleted elsewhere on the workspace's session (the designers' window) shows at once.
    void FollowNavigator(const TTreeTaskMap *rows);
    void RefreshPage() override;
    // The row key of each list item, in list order (what the list shows).
    int ItemKey(int index) const;
    void OpenSelected();

    const TTreeTask &Node() const { return m_node; }
    const TTreeTaskMap &Rows() const { return m_rows; }

    TLabel *FolderLabel = nullptr;
    TListView *ListView = nullptr;

protected:
    TTreeTask m_node;
    TTreeTaskMap m_rows;
    const TTreeTaskMap *m_source = nullptr; // the navigator's rows followed; null: the page's own copy
};

TControl *MakeFolderPage(const TPageRequest &request);

} // namespace kv
