// The property inspector: a data set of 60 field descriptions loaded and painted, the inspected object switched
// between two such data sets, and the common properties of 50 selected controls. Beside each the raw
// peer: a bare QTreeWidget of the same size filled with the same objects' properties read through
// Qt's meta-object, and painted.
#include "BenchMain.h"
#include "bench/BenchBareInspector.h"
#include "analytics/AnalyticClasses.h"
#include "components/ComponentClasses.h"
#include "controls/ControlClasses.h"
#include "inspector/ClassInspector.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Forms.h"
#include "platform/ui/UiClasses.h"
#include "services/ServiceClasses.h"
#include "taskmodel/Fields.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskModelClasses.h"

#include <QApplication>
#include <QPixmap>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace kv;

struct Stage {
    Stage()
    {
        RegisterUiClasses();
        RegisterComponentClasses();
        RegisterTaskModelClasses();
        RegisterControlClasses();
        RegisterServiceClasses();
        RegisterAnalyticClasses();
        form = Create<TForm>(nullptr);
        form->SetName(QStringLiteral("BenchForm"));
        form->SetBounds(0, 0, 420, 800);
        inspector = SetupControl(new TClassInspector(form), QStringLiteral("Inspector"), form, alClient);
        inspector->SetSaveIni(false);
        form->Show();
        QApplication::processEvents();
    }
    ~Stage() { Free(form); }
    TTaskDataSet *DataSet(int fields)
    {
        auto *ds = qobject_cast<TTaskDataSet *>(CreateObject(QStringLiteral("TTaskDataSet"), form));
        for (int i = 0; i < fields; ++i) {
            TTaskField *f = ds->BaseFields()->Add();
            f->SetFieldName(QStringLiteral("FIELD_%1").arg(i));
            f->SetDisplayLabel(QStringLiteral("Поле номер %1").arg(i));
        }
        return ds;
    }
    // What the screen shows: the rows drawn as the paint box paints them.
    void Paint()
    {
        QPixmap pm(inspector->PaintBox()->size());
        inspector->PaintBox()->render(&pm);
        benchmark::DoNotOptimize(pm);
    }
    // The names of the rows the inspector shows for the objects, taken untimed: the peer shows the same.
    QStringList RowNames(const std::vector<TListObjects> &objects)
    {
        inspector->Load(objects);
        const QStringList names = kvbench::InspectorRowNames(*inspector);
        inspector->Load(nullptr);
        return names;
    }
    // The raw peer's tree, on a bare window of the inspector's size.
    QTreeWidget *BareTree()
    {
        if (!bare) {
            bare = std::make_unique<QWidget>();
            bare->resize(420, 800);
            kvbench::BareInspectorTree(bare.get())->resize(bare->size());
            bare->show();
            QApplication::processEvents();
        }
        return bare->findChild<QTreeWidget *>();
    }
    TForm *form = nullptr;
    TClassInspector *inspector = nullptr;
    std::unique_ptr<QWidget> bare;
};

std::unique_ptr<Stage> g_stage; // freed before the application goes

Stage &TheStage()
{
    if (!g_stage)
        g_stage = std::make_unique<Stage>();
    return *g_stage;
}

void BM_LoadAndPaintDataSetOf60Fields(benchmark::State &state)
{
    Stage &s = TheStage();
    TTaskDataSet *ds = s.DataSet(60);
    for (auto _ : state) {
        s.inspector->Load(ds);
        s.Paint();
    }
    state.counters["rows"] = s.inspector->Count();
    s.inspector->Load(nullptr);
    Free(ds);
}
BENCHMARK(BM_LoadAndPaintDataSetOf60Fields)->Unit(benchmark::kMillisecond);

// The inspected object switched between two data sets of 60 fields, each shown by show with the names of
// the rows the inspector shows.
template <class Show>
void SwitchBetweenTwo(benchmark::State &state, Stage &s, Show show)
{
    TTaskDataSet *a = s.DataSet(60);
    TTaskDataSet *b = s.DataSet(60);
    const QStringList names = s.RowNames({{a, {}, {}}});
    bool first = true;
    for (auto _ : state) {
        show(first ? a : b, names);
        first = !first;
    }
    s.inspector->Load(nullptr);
    Free(a);
    Free(b);
}

void BM_SwitchBetweenTwoDataSets(benchmark::State &state)
{
    Stage &s = TheStage();
    SwitchBetweenTwo(state, s, [&s](TTaskDataSet *ds, const QStringList &) {
        s.inspector->Load(ds);
        s.Paint();
    });
}
BENCHMARK(BM_SwitchBetweenTwoDataSets)->Unit(benchmark::kMillisecond);

void BM_BareTreeOfDataSetOf60Fields(benchmark::State &state)
{
    Stage &s = TheStage();
    TTaskDataSet *ds = s.DataSet(60);
    QTreeWidget *tree = s.BareTree();
    const QStringList names = s.RowNames({{ds, {}, {}}});
    int rows = 0;
    for (auto _ : state)
        rows = kvbench::BareInspectAndPaint(tree, {ds}, nullptr, &names);
    state.counters["rows"] = rows;
    tree->clear();
    Free(ds);
}
BENCHMARK(BM_BareTreeOfDataSetOf60Fields)->Unit(benchmark::kMillisecond);

void BM_BareTreeSwitchBetweenTwoDataSets(benchmark::State &state)
{
    Stage &s = TheStage();
    QTreeWidget *tree = s.BareTree();
    SwitchBetweenTwo(state, s, [tree](TTaskDataSet *ds, const QStringList &names) {
        kvbench::BareInspectAndPaint(tree, {ds}, nullptr, &names);
    });
    tree->clear();
}
BENCHMARK(BM_BareTreeSwitchBetweenTwoDataSets)->Unit(benchmark::kMillisecond);

// Fifty controls of five kinds in turn, selected together.
std::vector<TListObjects> FiftyControls(Stage &s)
{
    const QStringList classes = {QStringLiteral("TTaskPanel"), QStringLiteral("TTaskLabel"), QStringLiteral("TTaskGroupBox"),
                                 QStringLiteral("TTaskDBEdit"), QStringLiteral("TTaskBevel")};
    std::vector<TListObjects> objects;
    for (int i = 0; i < 50; ++i)
        objects.push_back({CreateObject(classes[i % classes.size()], s.form), {}, {}});
    return objects;
}

void BM_CommonPropertiesOf50Controls(benchmark::State &state)
{
    Stage &s = TheStage();
    const std::vector<TListObjects> objects = FiftyControls(s);
    for (auto _ : state) {
        s.inspector->Load(objects);
        s.Paint();
    }
    state.counters["rows"] = s.inspector->Count();
    s.inspector->Load(nullptr);
    for (const TListObjects &o : objects)
        Free(AsComponent(o.Object));
}
BENCHMARK(BM_CommonPropertiesOf50Controls)->Unit(benchmark::kMillisecond);

void BM_BareTreeOfCommonPropertiesOf50Controls(benchmark::State &state)
{
    Stage &s = TheStage();
    const std::vector<TListObjects> selected = FiftyControls(s);
    std::vector<QObject *> objects;
    for (const TListObjects &o : selected)
        objects.push_back(o.Object);
    QTreeWidget *tree = s.BareTree();
    const QStringList names = s.RowNames(selected);
    int rows = 0;
    for (auto _ : state)
        rows = kvbench::BareInspectAndPaint(tree, objects, nullptr, &names);
    state.counters["rows"] = rows;
    tree->clear();
    for (QObject *o : objects)
        Free(AsComponent(o));
}
BENCHMARK(BM_BareTreeOfCommonPropertiesOf50Controls)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return kvbench::RunGuiBenchmarks(argc, argv, true, {}, [] { g_stage.reset(); });
}
