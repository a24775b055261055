#include "runner/ReportWirings.h"

#include "runner/TaskMainFrame.h"
#include "services/ReportTree.h"
#include "services/TaskPreviewReport.h"
#include "services/TaskReport.h"
#include "components/SmallPieces.h"
#include "controls/TaskFilters.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskObjects.h"

namespace kv {

TDataSetItems *TTaskMainFrame::ReportDataSets()
{
    if (!m_reportDataSets)
        m_reportDataSets = new TDataSetItems(m_classPanel ? static_cast<QObject *>(m_classPanel->Widget()) : this);
    // every data set of the task made so far, in ID order (those of a form come with the form)
    m_reportDataSets->Clear();
    for (const auto &[id, entry] : m_objects)
        if (entry.Row && entry.Row->TypeCode() == obtDataSet)
            if (auto *ds = qobject_cast<TTaskDataSet *>(entry.Object.data()))
                m_reportDataSets->Add(entry.Row, ds);
    return m_reportDataSets;
}

namespace {

// The task's filters that restrict its data now, as "caption: value" in object order.
QStringList AppliedFilterLines(TTaskMainFrame *frame)
{
    QStringList lines;
    for (const auto &[id, entry] : frame->Objects()) {
        auto *filter = dynamic_cast<TTaskFilter *>(entry.Object.data());
        if (!filter || !filter->IsLoaded() || filter->GetValue().isNull())
            continue;
        QString caption = filter->FilterCaption();
        if (caption.isEmpty() && entry.Row)
            caption = entry.Row->Caption();
        const QString value = filter->ShownValue().trimmed();
        lines << (value.isEmpty() ? caption : QStringLiteral("%1: %2").arg(caption, value));
    }
    return lines;
}

} // namespace

void RegisterReportWirings()
{
    RegisterObjectWiring(obtReport, [](TTaskMainFrame *frame, QObject *, TTaskCollectionObject *, QObject *object) {
        auto *report = qobject_cast<TTaskReport *>(object);
        if (!report)
            return;
        report->InitSection();
        QPointer<TTaskMainFrame> self(frame);
        QPointer<TTaskReport> sender(report);
        report->SetOnGetValue([self, sender](TRunConditionItems *, TRunConditionItem *item, bool &pass) {
            if (self)
                self->GetConditionValue(sender, item, pass);
        });
        report->OnFilterLines = [self] { return self ? AppliedFilterLines(self) : QStringList(); };
    });
    RegisterObjectWiring(obtPreviewReport, [](TTaskMainFrame *frame, QObject *, TTaskCollectionObject *, QObject *object) {
        if (auto *preview = qobject_cast<TTaskPreviewReport *>(object))
            preview->SetDataSetItems(frame->ReportDataSets());
    });
    RegisterObjectCommand(obtReport, [](QObject *object, const QString &function, bool &cancel) {
        auto *report = qobject_cast<TTaskReport *>(object);
        if (!report)
            return false;
        TTaskMainFrame *frame = report->FindOwner<TTaskMainFrame>();
        if (function == QLatin1String("Show") && frame && !report->Show(frame->ReportDataSets()))
            cancel = true;
        return true;
    });
    RegisterObjectCommand(obtPreviewReport, [](QObject *object, const QString &function, bool &cancel) {
        auto *preview = qobject_cast<TTaskPreviewReport *>(object);
        if (!preview)
            return false;
        if (function != QLatin1String("Show")) {
            preview->CallFunction(function, cancel);
            return true;
        }
        // only a report object named by ObjectID is shown; anything else leaves the frame as it is
        TTaskMainFrame *frame = preview->FindOwner<TTaskMainFrame>();
        if (!frame)
            return true;
        auto it = frame->Objects().find(preview->ObjectID());
        if (it == frame->Objects().end() || !it->second.Row || it->second.Row->TypeCode() != obtReport)
            return true;
        if (auto *report = qobject_cast<TTaskReport *>(it->second.Object.data())) {
            preview->SetDataSetItems(frame->ReportDataSets());
            preview->Show(report);
        }
        return true;
    });
}

} // namespace kv
