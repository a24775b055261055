#pragma once
// The report object's editor frame: the tree of folders and templates (new ones from the built-in
// portrait or landscape template, copies, renaming in place, moves, drag and drop, deletes that ask),
// the selected item's settings in an inspector, the template designer, and a live preview of the
// selected template over the task's data sets, each opened empty.
#include "designer/ItemTreeFrame.h"
#include "platform/report/ReportPreview.h"

#include <QPointer>

namespace kv {

class TDataSetItems;
class TPopupMenu;
class TTaskReport;

class TDesignReportFrame : public TItemTreeFrame {
    Q_OBJECT
public:
    explicit TDesignReportFrame(TComponent *owner = nullptr);

    QObject *Load(TTaskCollectionObject *row) override;
    void DesignerResized() override;
    bool CanDrop(const TTreeNode *target, const TTreeNode *dragged) const override;

    void CreateFolder();
    // 0 portrait, 1 landscape.
    void CreateTemplate(int kind);
    void SaveAs();
    void EditTemplate();
    // Shows the item's template over the preview data sets; a folder shows none.
    void ShowPreview(TCollectionItem *item);

    TTaskReport *Report() const { return m_report; }
    TfrxPreview *Preview() const { return m_preview.data(); }
    TDataSetItems *PreviewDataSets() const { return m_dataSets; }
    TAction *CrtFolderAction = nullptr;
    TAction *CrtTemplateAction = nullptr;
    TAction *CrtLandscapeTemplateAction = nullptr;
    TAction *EditTemplateAction = nullptr;
    TAction *SaveAsAction = nullptr;

protected:
    int ItemImage(const TCollectionItem *item) const override;
    QString HiddenProperties(const TCollectionItem *item) const override;
    void ItemShown(TCollectionItem *item) override;
    void UpdateActions() override;

private:
    bool CurrentIsFolder() const;
    bool CurrentIsTemplate() const;
    void BuildPreviewDataSets();
    TTaskReport *m_report = nullptr;
    TDataSetItems *m_dataSets = nullptr;
    QPointer<TfrxPreview> m_preview;
    TMNetScapePanel *m_treePanel = nullptr;
    TMNetScapePanel *m_inspectorPanel = nullptr;
};

} // namespace kv
