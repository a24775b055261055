/*
 * Shows a report object's templates embedded in a frame. Show filters the report tree, then
 * rebuilds the preview control and a private TTaskReport from scratch, adding a tree panel only
 * when there is a choice to make. A change in that tree goes straight to the private report's
 * ShowTemplate. The build hooks keep m_busy set while a build runs, and a Show arriving then
 * returns at once.
 */
#include "services/TaskPreviewReport.h"
#include "foundation/Save.h"
#include "platform/ui/WindowLock.h"

namespace kv {

TTaskPreviewReport::TTaskPreviewReport(TComponent *owner) : TMFrame(owner), m_events(new TTaskEvents(this))
{
    BuildPreview();
}

TTaskPreviewReport::~TTaskPreviewReport() = default;

void TTaskPreviewReport::SetOID(int oid)
{
    m_oid = oid;
    m_events->SetOID(oid);
}

void TTaskPreviewReport::BuildPreview()
{
    auto *p = new TfrxPreview(this);
    p->SetName(QStringLiteral("FRPreview"));
    p->SetAlign(alClient);
    p->SetParent(this);
    m_preview = p;
}

// The before event fires ahead of the freeing, so a handler that refuses leaves the previous
// preview in place. A filter result of 0 comes after it and leaves the frame empty.
void TTaskPreviewReport::Show(TTaskReport *report)
{
    if (m_busy || !report)
        return;
    m_busy = true;
    struct TClear {
        bool &flag;
        ~TClear() { flag = false; }
    } clear{m_busy};
    TLockWindowUpdate lock(Widget());
    if (FireTaskEvent(this, m_events, etBeforeShow, m_sink))
        return;
    if (m_preview)
        Free(m_preview.data());
    if (m_report)
        Free(m_report.data());
    if (m_frame)
        Free(m_frame.data());
    if (m_panel)
        Free(m_panel.data());
    TReportTreeItems filtered;
    const int result = FilterReportTree(report->TreeItems(), &filtered);
    if (result == 0)
        return;
    int templateId = 0;
    // Result 2 shows no tree, so the ID is found here; with result 1 the tree supplies it below.
    if (result == 2)
        for (int i = 0; i < filtered.Count(); ++i)
            if (filtered.GetItem(i)->Type() == rttTemplate)
                templateId = filtered.GetItem(i)->ID();
    BuildPreview();
    // InitSection is not called for this report, so ShowTemplate opens it at page width and keeps
    // neither zoom nor copies.
    auto *own = new TTaskReport(this);
    own->SetName(QStringLiteral("Report"));
    own->SetPreviewControl(m_preview.data());
    own->OnBeforeBuild = [this](QObject *) {
        m_busy = true;
        if (m_frame)
            m_frame->Notify = false;
    };
    own->OnAfterBuild = [this](QObject *) {
        m_busy = false;
        if (m_frame)
            m_frame->Notify = true;
    };
    own->TreeItems()->CopyForShow(report->TreeItems());
    // Set before the tree is loaded, because the tree's OnChange shows templates through m_report.
    m_report = own;
    if (result == 1) {
        auto *panel = new TMNetScapePanel(this);
        panel->SetName(QStringLiteral("TreePanel"));
        panel->SetAlign(alLeft);
        panel->SetParent(this);
        panel->SetHotSpotVisible(false);
        panel->SetRealTimeDrag(true);
        panel->Constraints()->SetMinWidth(100);
        panel->SetSaveKind(DefaultSaveType());
        panel->Load(Width(), Height());
        m_panel = panel;
        auto *frame = SetupControl(new TReportTreeFrame(this), QStringLiteral("ReportTreeFrame"), panel, alClient);
        frame->OnChange = [this](QObject *, TTreeNode *node) {
            auto *item = node ? static_cast<TReportTreeItem *>(node->Data()) : nullptr;
            if (m_report)
                m_report->ShowTemplate(m_items.data(), item ? item->ID() : 0);
        };
        m_frame = frame;
        frame->Load(own->TreeItems());
        panel->WidenToTree(frame->TreeView());
        templateId = frame->GetTemplateID();
    }
    own->ShowTemplate(m_items.data(), templateId);
    FireTaskEvent(this, m_events, etAfterShow, m_sink);
}

void TTaskPreviewReport::CallFunction(const QString &function, bool &cancel)
{
    Q_UNUSED(cancel);
    // Before a Show has made a report there is nothing to print, and the word is ignored.
    if (function == QLatin1String("Print") && m_preview && m_report && m_report->Report())
        m_preview->Print();
}

} // namespace kv
