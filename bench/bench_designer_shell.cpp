// The task designer's shell: a designer window made with its caption table and palette and freed again (what every
// opening of the designer pays on top of the task), and its inspector painting a data set's rows through the
// caption table's hooks. Beside each the raw peer: a bare main window with a tab of tool bars holding a
// button per palette type, made, shown and freed; a bare QTreeWidget filled with the data set's shown
// properties read through Qt's meta-object, named from the same caption table, and painted.
#include "BenchMain.h"
#include "bench/BenchBareInspector.h"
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
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/TaskModelClasses.h"

#include <QApplication>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QTabWidget>
#include <QToolBar>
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

// The raw peer of the shell: a main window with the palette as a tab of tool bars, one per page,
// a checkable button per type with a picture and its caption as hint, shown, its events handled and freed.
void BM_BareShellMadeAndFreed(benchmark::State &state)
{
    RegisterAll();
    const QStringList pages = PalettePages();
    QStringList hints;
    for (const int type : PaletteTypes())
        hints << ObjectTypeName(type);
    QPixmap picture(16, 16);
    picture.fill(Qt::darkCyan);
    const QIcon icon(picture);
    const auto make = [&] {
        auto *window = new QMainWindow;
        auto *palette = new QTabWidget(window);
        std::vector<QToolBar *> bars;
        for (const QString &page : pages) {
            bars.push_back(new QToolBar(palette));
            palette->addTab(bars.back(), page);
        }
        for (qsizetype i = 0; i < hints.size(); ++i) {
            QAction *button = bars[size_t(i % pages.size())]->addAction(icon, hints[i]);
            button->setCheckable(true);
        }
        palette->setFixedHeight(56);
        window->setMenuWidget(palette);
        window->setCentralWidget(new QWidget(window));
        window->setGeometry(0, 0, 1000, 700);
        window->show();
        QApplication::processEvents();
        delete window;
    };
    make(); // the process-wide first style and font look-ups, as the shell's first is made before
    for (auto _ : state)
        make();
}
BENCHMARK(BM_BareShellMadeAndFreed)->Unit(benchmark::kMillisecond);

void BM_BareTreePaintsADataSetThroughTheCaptions(benchmark::State &state)
{
    RegisterAll();
    kvbench::TBareCaptions captions; // the same table, read once per process as the designer's
    for (const TCaptionEntry &e : TaskDesignerCaptionEntries())
        captions.insert(e.Key, e.Caption);
    QWidget window;
    window.setGeometry(0, 0, 1000, 800);
    QTreeWidget *tree = kvbench::BareInspectorTree(&window);
    tree->setGeometry(0, 0, 420, 800);
    window.show();
    QApplication::processEvents();
    QObject *ds = CreateObject(QStringLiteral("TTaskDataSet"), nullptr);
    QStringList names; // the rows the designer's inspector shows, untimed: the peer shows the same
    {
        TDesignerDialog *d = MakeShell();
        auto *inspector = SetupControl(new TClassInspector(d), QStringLiteral("Inspector"), d, alLeft);
        inspector->SetSaveIni(false);
        inspector->Load(ds, ClassPropertyList(obtDataSet));
        names = kvbench::InspectorRowNames(*inspector);
        inspector->Load(nullptr);
        Free(d);
    }
    int rows = 0;
    for (auto _ : state)
        rows = kvbench::BareInspectAndPaint(tree, {ds}, &captions, &names);
    state.counters["rows"] = rows;
    tree->clear();
    Free(AsComponent(ds));
}
BENCHMARK(BM_BareTreePaintsADataSetThroughTheCaptions)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return kvbench::RunGuiBenchmarks(argc, argv, true);
}
