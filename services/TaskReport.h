#pragma once
// The report object of a task (type 47): offers the templates whose conditions hold, prepares the
// chosen one with the task's data sets and shows its preview; the template dialog with its optional
// preview glued to its right edge; the built-in templates new templates start from.
#include "components/BaseForms.h"
#include "platform/report/ReportPreview.h"
#include "services/ReportTree.h"
#include "taskmodel/TaskBases.h"

#include <QPointer>

namespace kv {

class TCheckBox;
class TFlatPanel;

class TTaskReport : public TTaskComponent {
    Q_OBJECT
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
    Q_PROPERTY(kv::TReportTreeItems *TreeItems READ TreeItems)
public:
    explicit TTaskReport(TComponent *owner = nullptr, THost *host = nullptr);
    ~TTaskReport() override;

    TTaskEvents *Events() const { return m_events; }
    TReportTreeItems *TreeItems() const { return m_treeItems; }

    void SetOID(int oid) override;
    void SetSink(TTaskEventSink sink) { m_sink = std::move(sink); }
    // The settings section from the owner chain; without one nothing is remembered.
    void InitSection();
    QString Section() const { return m_section; }
    void SetOnGetValue(TConditionValueEvent fn);

    // "Show": false when a before-show handler cancelled.
    bool Show(TDataSetItems *items);
    bool ShowTemplate(TDataSetItems *items, int templateId);
    // Edits a template in the designer; true when its text was replaced.
    bool DesignTemplate(TReportTreeItem *item);
    // The current item's own events of that kind; true when one cancelled.
    bool FireItemEvent(TEventType kind);

    // The preview control to show in; none: the report's own window.
    void SetPreviewControl(TfrxPreview *preview) { m_previewControl = preview; }
    TfrxPreview *PreviewControl() const { return m_previewControl.data(); }
    TReportTreeItem *CurrentItem() const { return m_current.data(); }
    TfrxReport *Report() const { return m_report.data(); }
    TNotifyEvent OnBeforeBuild, OnAfterBuild;
    // The filters the task's data are shown under, as "caption: value" lines, for the title's
    // "Ограничение:" line (the task frame gives them).
    std::function<QStringList()> OnFilterLines;

private:
    void FreeReport();
    TTaskEvents *m_events;
    TReportTreeItems *m_treeItems;
    TTaskEventSink m_sink;
    TConditionValueEvent m_onGetValue;
    QString m_section;
    QPointer<TReportTreeItem> m_current;
    QPointer<TDataSetItems> m_items;
    QPointer<TfrxReport> m_report;
    QList<QPointer<TfrxDBDataset>> m_wrappers;
    QPointer<TfrxPreview> m_previewControl;
};

// The data module of the built-in templates.
class TTaskDModule : public TDataModule {
    Q_OBJECT
public:
    explicit TTaskDModule(TComponent *owner = nullptr);
    // 0 portrait, 1 landscape; anything else: empty.
    QByteArray GetTemplate(int kind) const;
    TfrxReport *PortraitReport() const { return m_portrait; }
    TfrxReport *LandscapeReport() const { return m_landscape; }

private:
    TfrxReport *m_portrait;
    TfrxReport *m_landscape;
};

// The side preview of the template dialog: a tool window that follows the dialog's right edge.
class TPreviewDialog : public TfrxPreviewForm {
    Q_OBJECT
public:
    explicit TPreviewDialog(TComponent *owner = nullptr);
};

class TReportTreeDialog : public TMDialog {
    Q_OBJECT
public:
    explicit TReportTreeDialog(TComponent *owner);
    ~TReportTreeDialog() override;

    bool Execute(TTaskReport *report, TDataSetItems *items);
    int ChosenID() const { return m_chosenId; }

    TReportTreeFrame *Frame() const { return m_frame; }
    TCheckBox *PreviewCheckBox() const { return m_check; }
    TAction *PreviewAction() const { return m_previewAction; }
    TPreviewDialog *Preview() const { return m_preview.data(); }
    TTaskReport *PreviewReport() const { return m_previewReport.data(); }
    // Places the preview beside the dialog (after every move and resize).
    void PlacePreview();
    void TogglePreview();
    void RefreshPreview();
    void TreeDblClick();

protected:
    void DoShow() override;
    bool CloseQuery() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BeforeBuild();
    void AfterBuild();
    TTaskReport *m_report = nullptr;
    TDataSetItems *m_items = nullptr;
    TReportTreeFrame *m_frame;
    TFlatPanel *m_checkPanel;
    TCheckBox *m_check;
    TAction *m_previewAction;
    QPointer<TPreviewDialog> m_preview;
    QPointer<TTaskReport> m_previewReport;
    int m_chosenId = 0;
    bool m_accepted = false;
};

} // namespace kv
