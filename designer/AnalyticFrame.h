#pragma once
// The analytic view's editor frame: the tree of folders and analytics (grouping, dynamic, state), each
// analytic inside a folder, folders at the top or nested; the selected item's settings in an inspector.
#include "designer/ItemTreeFrame.h"

namespace kv {

class TPopupMenu;
class TTaskAnalytic;
class TToolButton;

class TDesignAnalyticFrame : public TItemTreeFrame {
    Q_OBJECT
public:
    explicit TDesignAnalyticFrame(TComponent *owner = nullptr);

    QObject *Load(TTaskCollectionObject *row) override;
    bool CanDrop(const TTreeNode *target, const TTreeNode *dragged) const override;
    // Asks for a name (pre-filled with the default) and adds an item of the type under the rules above.
    void AddItem(const QString &caption, const QString &defaultName, int type);

    TTaskAnalytic *Analytic() const { return m_analytic; }
    TToolButton *AddButton() const { return m_addButton; }
    TPopupMenu *AddMenu() const { return m_addMenu; }
    TAction *AddFolderAction = nullptr;
    TAction *AddGroupingAction = nullptr;
    TAction *AddDynamicAction = nullptr;
    TAction *AddStateAction = nullptr;
    TAction *RenameAction = nullptr;

protected:
    int ItemImage(const TCollectionItem *item) const override;
    QString HiddenProperties(const TCollectionItem *item) const override;
    void UpdateActions() override;
    void UpdateMoves() override;

private:
    bool CurrentIsFolder() const;
    TTaskAnalytic *m_analytic = nullptr;
    TToolButton *m_addButton = nullptr;
    TPopupMenu *m_addMenu = nullptr;
};

} // namespace kv
