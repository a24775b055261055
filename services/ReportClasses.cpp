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
    RegisterTaskClassProtocol(obtReport, NamedObjectProtocol<TTaskReport>());
    // the preview is a control: placed on its parent like the other controls of a form
    TTaskClassProtocol preview = NamedObjectProtocol<TTaskPreviewReport>();
    preview.Place = [](QObject *object, const QString &name, TComponent *parent) {
        if (auto *frame = qobject_cast<TTaskPreviewReport *>(object))
            SetupControl(frame, name, dynamic_cast<TWinControl *>(parent), alNone);
    };
    RegisterTaskClassProtocol(obtPreviewReport, preview);
    RegisterReportXlsxExport();
}

} // namespace kv
