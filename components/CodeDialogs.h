#pragma once
// Dialogs built in code on the base dialog: a read-only tree, the picker of a domain or folder
// of the task tree, the icon picker of the shared list, and the resizable list view with its two
// choosers (fields of a data set, named values of the task root).
#include "components/BaseForms.h"
#include "components/Remembering.h"
#include "components/TreeViews.h"
#include "foundation/TaskTree.h"

namespace kv {

class TCollection;
class TCollectionItem;

class TTreeViewDialog : public TMDialog {
    Q_OBJECT
public:
    explicit TTreeViewDialog(TComponent *owner = nullptr);
    TBaseTreeView *TreeFrame = nullptr;
};

// Domains and folders of kv.list, level by level in their sort order.
class TTreeFolderDialog : public TTreeViewDialog {
    Q_OBJECT
public:
    explicit TTreeFolderDialog(TComponent *owner = nullptr);

    // Loads the rows on the host's session (without the rows of the tag excludeTag and everything
    // below them; empty: none), shows the tree and on OK keeps the chosen row. Database errors
    // reach the caller.
    bool Execute(const THost &host, const QString &excludeTag);
    // The rows loaded, under the keys 1, 2, 3, ... in row order.
    const TTreeTaskMap &Rows() const { return m_rows; }
    QString ID() const { return m_id; }
    int TagID() const { return m_tagId; }
    // The top row above the row (following FK_ID among the loaded rows); "0" when not loaded.
    QString GetDomainID(const QString &rowId) const;
    // Adds the rows whose parent is parentId under node (top level for none), with their children.
    void AddChildren(TTreeNode *node, const QString &parentId);

    bool CloseQuery() override;

private:
    TTreeTaskMap m_rows;
    QString m_id;
    int m_tagId = 0;
};

// One item per image of the shared 16-pixel list and a last one, "Очистить".
class TListIConDialog : public TMDialog {
    Q_OBJECT
public:
    explicit TListIConDialog(TComponent *owner = nullptr);
    TListView *ListIcon = nullptr;

    // The clicked icon's index, -1 for "Очистить", -2 when closed without a click.
    int Execute();
    int Result() const { return m_result; }
    void ListData(TListItem *item);
    void ListClick();

private:
    int m_result = -2;
};

// A resizable report list; a double click is OK. Tag 1111: the list's settings key starts at the
// dialog, so each dialog name keeps its own column widths.
class TListViewDialog : public TMDialog {
    Q_OBJECT
public:
    explicit TListViewDialog(TComponent *owner = nullptr);
    TMListView *ListView = nullptr;
    TMListView *GetItems() const { return ListView; }

protected:
    // Placement and column widths under the dialog's name, the check boxes, one row per item
    // (its data the item), the first selected; shown modally, true on OK.
    bool ShowRows(TCollection *rows, bool checkBoxes, const std::function<void(TCollectionItem *, TListItem *)> &fill);
    // The collection item of the selected row, or null.
    TCollectionItem *SelectedItem() const;
    // A string (ordinal) property of the selected row's item; empty (0) without a selection.
    QString SelectedText(const QString &property) const;
    int SelectedOrdinal(const QString &property) const;
};

// Chooser of a data set's fields: the task field collection, read through the fields' published
// FieldName, DisplayLabel, FieldType, Disable and LookupGroup.
class TListViewFieldsDialog : public TListViewDialog {
    Q_OBJECT
public:
    explicit TListViewFieldsDialog(TComponent *owner = nullptr);
    bool Execute(TCollection *fields, bool checkBoxes);
    QString GetSelectedFieldName() const;
    int GetSelectedFieldType() const;

private:
    TCollection *m_fields = nullptr;
};

// Chooser of the task root's named values: items with published Value, Type and ImageIndex.
class TListViewRootDialog : public TListViewDialog {
    Q_OBJECT
public:
    explicit TListViewRootDialog(TComponent *owner = nullptr);
    bool Execute(TCollection *items, bool checkBoxes = false);
    QString GetSelectedValue() const;
    int GetSelectedType() const;

private:
    TCollection *m_items = nullptr;
};

} // namespace kv
