/*
 * Maps an object type's code to a component name and a maker function, and builds editor frames
 * from that table. Both lookups run the registration first, so a caller needs no set-up call, and
 * the table is filled on the first lookup. A frame belongs to its type only through its entry
 * here.
 */
#include "designer/DesignFrameRegistry.h"

#include "designer/AnalyticFrame.h"
#include "designer/ChangePropFrame.h"
#include "designer/DataSetFrame.h"
#include "designer/ExcelFrame.h"
#include "designer/ReportFrame.h"
#include "designer/SqlScriptFrames.h"
#include "designer/SwitchFrame.h"

#include "taskmodel/TaskEnums.h"

#include <QHash>

namespace kv {

namespace {
struct TFrameEntry {
    QString Name;
    TDesignFrameMaker Maker;
};
// Built at the first call, so a registration made during another file's static initialisation
// already finds the table.
QHash<int, TFrameEntry> &FrameEntries()
{
    static QHash<int, TFrameEntry> entries;
    return entries;
}
} // namespace

void RegisterDesignFrame(int type, const QString &name, TDesignFrameMaker maker)
{
    // A later entry for the same type replaces the earlier one, so a built-in type registered
    // before the first lookup is overwritten by the built-in line.
    FrameEntries().insert(type, {name, std::move(maker)});
}

bool HasDesignFrame(int type)
{
    RegisterDesignFrames();
    return FrameEntries().contains(type);
}

TBaseDesignFrame *CreateDesignFrame(int type, TComponent *owner)
{
    RegisterDesignFrames();
    auto it = FrameEntries().constFind(type);
    if (it == FrameEntries().constEnd())
        return nullptr;
    // The maker must not register frames: the iterator is read again below, and an insertion may
    // invalidate it.
    TBaseDesignFrame *frame = it->Maker(owner);
    if (frame)
        frame->setObjectName(it->Name);
    return frame;
}

void RegisterDesignFrames()
{
    static bool done = false;
    if (done)
        return;
    // Set before the registrations, so a call arriving while they run returns at once.
    done = true;
    // Each frame adds its line here: RegisterDesignFrame(obtX, "XFrame", [](TComponent *o) { ... });
    RegisterDesignFrame(obtExcel, QStringLiteral("ExcelFrame"), [](TComponent *o) { return new TDesignExcelFrame(o); });
    RegisterDesignFrame(obtReport, QStringLiteral("ReportFrame"), [](TComponent *o) { return new TDesignReportFrame(o); });
    RegisterDesignFrame(obtAnalytic, QStringLiteral("AnalyticFrame"),
                        [](TComponent *o) { return new TDesignAnalyticFrame(o); });
    RegisterDesignFrame(obtChangeProp, QStringLiteral("ChangePropFrame"),
                        [](TComponent *o) { return new TDesignChangePropFrame(o); });
    RegisterDesignFrame(obtSwitch, QStringLiteral("SwitchFrame"), [](TComponent *o) { return new TDesignSwitchFrame(o); });
    RegisterDesignFrame(obtDataSet, QStringLiteral("DataSetFrame"), [](TComponent *o) { return new TDesignDataSetFrame(o); });
    RegisterDesignFrame(obtSQLScript, QStringLiteral("SQLScriptFrame"), [](TComponent *o) { return new TDesignSQLScriptFrame(o); });
    RegisterDesignFrame(obtMessages, QStringLiteral("MessagesFrame"), [](TComponent *o) { return new TDesignMessagesFrame(o); });
}

} // namespace kv
