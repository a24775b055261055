#pragma once
// The preview report object of a task (type 48): a frame on a form that shows the templates of a
// report object embedded, with a tree of the usable templates on its left when there are several.
#include "components/BaseForms.h"
#include "components/SplitPanels.h"
#include "services/TaskReport.h"
#include "taskmodel/TaskInterfaces.h"

#include <QPointer>

namespace kv {

class TTaskPreviewReport : public TMFrame, public ITaskObject {
    Q_OBJECT
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
    Q_PROPERTY(int ObjectID READ ObjectID WRITE SetObjectID)
public:
    explicit TTaskPreviewReport(TComponent *owner = nullptr);
    ~TTaskPreviewReport() override;

    TTaskEvents *Events() const { return m_events; }
    int ObjectID() const { return m_objectId; }
    void SetObjectID(int v) { m_objectId = v; }
    // Geometry is stored only where the alignment leaves it free.
    Q_INVOKABLE bool IsLeftStored() const { return Align() == alNone; }
    Q_INVOKABLE bool IsTopStored() const { return Align() == alNone; }
    Q_INVOKABLE bool IsWidthStored() const { return Align() == alNone || Align() == alLeft || Align() == alRight; }
    Q_INVOKABLE bool IsHeightStored() const { return Align() == alNone || Align() == alTop || Align() == alBottom; }

    int OID() const { return m_oid; }
    void SetOID(int oid);
    void SetSink(TTaskEventSink sink) { m_sink = std::move(sink); }
    void SetDataSetItems(TDataSetItems *items) { m_items = items; }

    void Show(TTaskReport *report);
    void CallFunction(const QString &function, bool &cancel) override;

    bool Busy() const { return m_busy; }
    TfrxPreview *PreviewControl() const { return m_preview.data(); }
    TTaskReport *OwnReport() const { return m_report.data(); }
    TReportTreeFrame *TreeFrame() const { return m_frame.data(); }
    TMNetScapePanel *TreePanel() const { return m_panel.data(); }

private:
    void BuildPreview();
    TTaskEvents *m_events;
    int m_objectId = 0;
    int m_oid = 0;
    TTaskEventSink m_sink;
    QPointer<TDataSetItems> m_items;
    bool m_busy = false;
    QPointer<TfrxPreview> m_preview;
    QPointer<TTaskReport> m_report;
    QPointer<TReportTreeFrame> m_frame;
    QPointer<TMNetScapePanel> m_panel;
};

} // namespace kv
