// Forms of a few hundred to 4,000 panels aligned to the top, opened in the task frame (running, to the first
// paint) and in the task designer (the text read, the tree and the surface built, the first paint), each
// beside the same task with the panels placed by Top and no alignment: x_top is the least processor time of
// the aligned task over the least of the placed one, both run in turn in the same runs (a loaded machine
// slows single runs of either at random); us_per_panel the aligned task's least time per panel, which stays
// the same as the form grows when the layout is linear.
#include "BenchMain.h"
#include "bench/BenchSqlite.h"
#include "app/ProgramHost.h"
#include "app/Startup.h"
#include "designer/TaskDesigner.h"
#include "foundation/Save.h"
#include "foundation/TaskScripts.h"
#include "foundation/TaskTree.h"
#include "runner/TaskMainFrame.h"
#include "taskmodel/Domain.h"
#include "taskmodel/Task.h"

#include <QApplication>
#include <QPixmap>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>

namespace {

constexpr int kPanelHeight = 24;

QString Row(int id, int fk, const char *type, const QString &xml)
{
    return QStringLiteral("[ROW]\nID[%1]ID\nFK_ID[%2]FK_ID\nXML[%3]XML\nTYPE[%4]TYPE\nCAPTION[Панель %1]CAPTION\n")
        .arg(id)
        .arg(fk)
        .arg(xml, QString::fromLatin1(type));
}

// A root of n panels, each with a caption: aligned to the top (only the height stored, as the task text
// keeps an aligned panel), or placed where the alignment would put it by Left, Top and Width.
QString PanelsText(int panels, bool aligned)
{
    QString rows = Row(1, 0, "obtRoot", QStringLiteral("<TTaskRoot>\n\t<Width>900</Width>\n\t<Height>700</Height>\n</TTaskRoot>"));
    for (int p = 0; p < panels; ++p) {
        const QString place = aligned ? QStringLiteral("\t<Align>alTop</Align>\n\t<Height>%1</Height>\n").arg(kPanelHeight)
                                      : QStringLiteral("\t<Left>0</Left>\n\t<Top>%1</Top>\n\t<Width>900</Width>\n\t<Height>%2</Height>\n")
                                            .arg(p * kPanelHeight)
                                            .arg(kPanelHeight);
        rows += Row(p + 2, 1, "obtPanel", QStringLiteral("<TTaskPanel>\n%1\t<Caption>Панель %2</Caption>\n</TTaskPanel>").arg(place).arg(p));
    }
    return QStringLiteral("[HEADER]\nXML[<TTaskOptions>\n\t<Version>1</Version>\n</TTaskOptions>]XML\n") + rows;
}

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void SettleEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct Db : kvbench::TSqliteBench {
    QString domain;
    std::map<std::pair<int, bool>, QString> tasks; // by panels and alignment
    Db() { domain = kv::InsertTreeNode(QStringLiteral("Область"), 1, QString(), &session, 20001, 0, true); }
    QString Task(int panels, bool aligned)
    {
        auto it = tasks.find({panels, aligned});
        if (it != tasks.end())
            return it->second;
        const QString id = kv::InsertTreeNode(QStringLiteral("Панели %1").arg(panels), 3, domain, &session, 0, 20001, true);
        kv::InsertTaskScript(id, PanelsText(panels, aligned), &session);
        session.Commit();
        tasks.emplace(std::pair(panels, aligned), id);
        return id;
    }
};

std::unique_ptr<Db> g_db; // freed before the application goes

Db &Database()
{
    if (!g_db)
        g_db = std::make_unique<Db>();
    return *g_db;
}

// Sets the least of the two kinds and their ratio; run(aligned) returns one run's processor time.
template <class Run> void AlignedBesidePlaced(benchmark::State &state, Run run)
{
    const int panels = int(state.range(0));
    double aligned = 0, placed = 0;
    for (auto _ : state) {
        const double a = run(true);
        aligned = aligned > 0 ? std::min(aligned, a) : a;
        state.PauseTiming();
        const double p = run(false);
        placed = placed > 0 ? std::min(placed, p) : p;
        state.ResumeTiming();
    }
    state.counters["aligned_ms"] = aligned;
    state.counters["top_ms"] = placed;
    if (placed > 0)
        state.counters["x_top"] = aligned / placed;
    state.counters["us_per_panel"] = aligned * 1e3 / panels;
}

// The running task: opened in the task frame (its objects made, placed and wired) and painted.
void BM_RunTaskOfAlignedPanels(benchmark::State &state)
{
    Db &db = Database();
    kv::TProgramHost host(&db.session);
    auto *domain = kv::Create<kv::TDomain>(nullptr);
    const int panels = int(state.range(0));
    const auto node = [&](bool aligned) {
        kv::TTreeTask n;
        n.Source = 2;
        n.ID = QStringLiteral("1");
        n.FType = 3;
        n.Name = QStringLiteral("Панели");
        n.Script = PanelsText(panels, aligned);
        return n;
    };
    const kv::TTreeTask alignedNode = node(true), placedNode = node(false);
    AlignedBesidePlaced(state, [&](bool aligned) {
        const double cpu0 = ThreadCpuMs();
        auto *frame = kv::Create<kv::TTaskMainFrame>(nullptr, &host);
        frame->SetBounds(0, 0, 1000, 700);
        frame->OpenTask(aligned ? alignedNode : placedNode, domain, false);
        QPixmap shot = frame->Widget()->grab();
        benchmark::DoNotOptimize(shot);
        const double cpu = ThreadCpuMs() - cpu0;
        kv::Free(frame);
        SettleEvents();
        return cpu;
    });
    kv::Free(domain);
}
BENCHMARK(BM_RunTaskOfAlignedPanels)->Arg(200)->Arg(800)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

// The designer: the task read from the database, its tree, the surface with the panels, the first paint.
void BM_DesignTaskOfAlignedPanels(benchmark::State &state)
{
    Db &db = Database();
    const int panels = int(state.range(0));
    const QString alignedId = db.Task(panels, true), placedId = db.Task(panels, false);
    kv::TProgramHost host(&db.session);
    host.SetSchemaUserID(1);
    AlignedBesidePlaced(state, [&](bool aligned) {
        const double cpu0 = ThreadCpuMs();
        auto *d = new kv::TTaskDesignerDialog(nullptr, &host);
        d->resize(1200, 800);
        d->LoadTask(aligned ? alignedId : placedId, false);
        QPixmap shot = d->Widget()->grab();
        benchmark::DoNotOptimize(shot);
        const double cpu = ThreadCpuMs() - cpu0;
        kv::Free(d);
        SettleEvents();
        return cpu;
    });
}
BENCHMARK(BM_DesignTaskOfAlignedPanels)->Arg(200)->Arg(800)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return kvbench::RunGuiBenchmarks(
        argc, argv, true,
        [] {
            kv::RegisterProgramClasses();
            kv::DefaultSaveType(kv::stRegistry);
        },
        [] { g_db.reset(); });
}
