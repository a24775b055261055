// The task designer's shell: a designer window made with its caption table and palette and freed again (what every
// opening of the designer pays on top of the task), and its inspector painting a data set's rows through the
// caption table's hooks.
#include "BenchMain.h"
#include "analytics/AnalyticClasses.h"
#include "components/ComponentClasses.h"
#include "controls/ControlClasses.h"
#include "designer/CaptionTables.h"
#include "designer/DesignerDialogs.h"
#include "designer/DesignerEditors.h"
#include "designer/Palette.h"
#include "inspector/ClassInspector.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/UiClasses.h"
#include "runner/RunnerClasses.h"
#include "services/ExcelClasses.h"
#include "services/ReportClasses.h"
#include "services/ServiceClasses.h"
#include "taskmodel/Fields.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskEnums.h"
#include "taskmodel/TaskModelClasses.h"

#include <QApplication>
#include <QPixmap>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace kv;

void RegisterAll()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterUiClasses();
    RegisterComponentClasses();
    RegisterTaskModelClasses();
    RegisterControlClasses();
    RegisterServiceClasses();
    RegisterExcelClasses();
    RegisterAnalyticClasses();
    RegisterRunnerClasses();
    RegisterReportClasses();
}

TDesignerDialog *MakeShell()
{
    auto *d = new TDesignerDialog(nullptr);
    d->SetName(QStringLiteral("BenchDesigner"));
    d->AfterConstruction();
    RegisterDesignerEditors();
    d->AddProperties(TaskDesignerCaptions());
    auto *palette = SetupControl(new TPaletteTab(d), QStringLiteral("Palette"), d, alTop);
    palette->SetHeight(56);
    return d;
}

void BM_DesignerShellMadeAndFreed(benchmark::State &state)
{
    RegisterAll();
    Free(MakeShell()); // the process-wide first reads and registrations
    for (auto _ : state) {
        TDesignerDialog *d = MakeShell();
        d->SetBounds(0, 0, 1000, 700);
        d->Show();
        QApplication::processEvents();
        Free(d);
    }
}
BENCHMARK(BM_DesignerShellMadeAndFreed)->Unit(benchmark::kMillisecond);

void BM_InspectorPaintsADataSetThroughTheCaptions(benchmark::State &state)
{
    RegisterAll();
    TDesignerDialog *d = MakeShell();
    d->SetBounds(0, 0, 1000, 800);
    auto *inspector = SetupControl(new TClassInspector(d), QStringLiteral("Inspector"), d, alLeft);
    inspector->SetWidth(420);
    inspector->SetSaveIni(false);
    d->Show();
    QApplication::processEvents();
    QObject *ds = CreateObject(QStringLiteral("TTaskDataSet"), d);
    for (auto _ : state) {
        inspector->Load(ds, ClassPropertyList(obtDataSet));
        QPixmap pm(inspector->PaintBox()->size());
        inspector->PaintBox()->render(&pm);
        benchmark::DoNotOptimize(pm);
    }
    state.counters["rows"] = inspector->Count();
    inspector->Load(nullptr);
    Free(d);
}
BENCHMARK(BM_InspectorPaintsADataSetThroughTheCaptions)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return kvbench::RunGuiBenchmarks(argc, argv, true);
}
