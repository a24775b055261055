#include "services/ReportClasses.h"
#include "services/ReportXlsxExport.h"
#include "platform/core/ClassRegistry.h"
#include "services/TaskPreviewReport.h"
#include "services/TaskReport.h"
#include "taskmodel/ObjectFactory.h"

namespace kv {

void RegisterReportClasses()
{
    RegisterClass<TTaskReport>();
    RegisterClass<TTaskPreviewReport>();
    RegisterObjectClass(obtReport, NamedObjectHooks<TTaskReport>("Events;TreeItems"));
    // the preview is a control: placed on its parent like the other controls of a form
    TObjectClassHooks preview = NamedObjectHooks<TTaskPreviewReport>("Top;Left;Width;Height;Align;Constraints;Events;ObjectID");
    preview.Place = [](QObject *object, const QString &name, TComponent *parent) {
        if (auto *frame = qobject_cast<TTaskPreviewReport *>(object))
            SetupControl(frame, name, dynamic_cast<TWinControl *>(parent), alNone);
    };
    RegisterObjectClass(obtPreviewReport, preview);
    RegisterReportXlsxExport();
}

} // namespace kv
