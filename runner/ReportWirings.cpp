/*
 * Ties the report and preview objects of a task to its runtime through callbacks registered by
 * object type. The wiring callbacks give a report its condition evaluator and filter captions, and
 * a preview its data sets. The command callbacks find the task again through the frame that owns
 * the object, since they receive no runtime.
 */
#include "runner/ReportWirings.h"

#include "runner/TaskBinder.h"
#include "runner/TaskMainFrame.h"
#include "services/ReportTree.h"
#include "services/TaskPreviewReport.h"
#include "services/TaskReport.h"
#include "components/SmallPieces.h"
#include "controls/TaskFilters.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskObjects.h"

namespace kv {

namespace {

// The task's filters that restrict its data now, as "caption: value" in object order.
QStringList AppliedFilterLines(TTaskRuntime *runtime)
{
    QStringList lines;
    // Objects that are not filters, are not loaded or hold a null value add no line.
    for (const auto &[id, entry] : runtime->Objects()) {
        auto *filter = dynamic_cast<TTaskFilter *>(entry.Object.data());
        if (!filter || !filter->IsLoaded() || filter->GetValue().isNull())
            continue;
        QString caption = filter->FilterCaption();
        if (caption.isEmpty() && entry.Row)
            caption = entry.Row->Caption();
        const QString value = filter->ShownValue().trimmed();
        // With caption "Year" and shown value " 2024 " the line is "Year: 2024"; a blank shown
        // value leaves just "Year".
        lines << (value.isEmpty() ? caption : QStringLiteral("%1: %2").arg(caption, value));
    }
    return lines;
}

} // namespace

void RegisterReportWirings()
{
    // The classes may be registered again, but a type's wiring is accepted once, so later calls
    // must do nothing.
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterObjectWiring(obtReport, [](TTaskRuntime *runtime, QObject *, TTaskCollectionObject *, QObject *object) {
        auto *report = qobject_cast<TTaskReport *>(object);
        if (!report)
            return;
        report->InitSection();
        // The report keeps these callbacks, so they hold guarded pointers: once the runtime is
        // gone, pass stays as the caller set it and the filter list is empty.
        QPointer<TTaskRuntime> self(runtime);
        QPointer<TTaskReport> sender(report);
        report->SetOnGetValue([self, sender](TRunConditionItems *, TRunConditionItem *item, bool &pass) {
            if (self)
                self->Binder().GetConditionValue(sender, item, pass);
        });
        report->OnFilterLines = [self] { return self ? AppliedFilterLines(self) : QStringList(); };
    });
    RegisterObjectWiring(obtPreviewReport, [](TTaskRuntime *runtime, QObject *, TTaskCollectionObject *, QObject *object) {
        if (auto *preview = qobject_cast<TTaskPreviewReport *>(object))
            preview->SetDataSetItems(runtime->ReportDataSets());
    });
    RegisterObjectCommand(obtReport, [](QObject *object, const QString &function, bool &cancel) {
        auto *report = qobject_cast<TTaskReport *>(object);
        if (!report)
            return false;
        TTaskMainFrame *frame = report->FindOwner<TTaskMainFrame>();
        // A Show that returns false is reported through cancel; the result is false only for an
        // object that is not a report.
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
        TTaskRuntime *runtime = frame->Runtime();
        auto it = runtime->Objects().find(preview->ObjectID());
        if (it == runtime->Objects().end() || !it->second.Row || it->second.Row->TypeCode() != obtReport)
            return true;
        if (auto *report = qobject_cast<TTaskReport *>(it->second.Object.data())) {
            // Handed over again so that Show works with the data sets the runtime has now, not
            // those from wiring.
            preview->SetDataSetItems(runtime->ReportDataSets());
            preview->Show(report);
        }
        return true;
    });
}

} // namespace kv
