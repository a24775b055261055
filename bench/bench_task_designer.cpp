// The task designer on tasks of 1,000 to 5,000 objects stored in an SQLite database: opening one (the
// text read and parsed, the object tree, the palette, the first object in the inspector, the first
// paint) and saving it after one caption changed (stamp, text, lost-update check, write and commit),
// each beside its raw peer: the stored text fetched by a plain query and parsed and the widgets built
// and painted bare (x_read_bare; x_bare sets the widgets alone beside it), the text joined and committed, run
// after each open and save too (x_read_bare, x_raw: the least processor time of the open or save over the
// least of its peer, in the same runs: a loaded machine slows single runs of either at random).
#include "BenchMain.h"
#include "bench/BenchRawTask.h"
#include "bench/BenchSqlite.h"
#include "app/ProgramHost.h"
#include "app/Startup.h"
#include "designer/TaskDesigner.h"
#include "foundation/Save.h"
#include "foundation/TaskScripts.h"
#include "foundation/TaskTree.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/core/Colors.h"
#include "platform/ui/Graphics.h"
#include "taskmodel/Task.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QTreeWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>

namespace {

QString Row(int id, int fk, const char *type, const QString &xml, const QString &caption)
{
    return QStringLiteral("[ROW]\nID[%1]ID\nFK_ID[%2]FK_ID\nXML[%3]XML\nTYPE[%4]TYPE\nCAPTION[%5]CAPTION\n")
        .arg(id)
        .arg(fk)
        .arg(xml, QString::fromLatin1(type), caption);
}

// A root with its data container of n/5 data sets and n/10 actions, and n/50 panels of 34 labels each:
// n objects (2,000: 400 data sets, 200 actions, 40 panels).
int DataSets(int objects) { return objects / 5; }
int FirstActionId(int objects) { return 3 + DataSets(objects); }

QString TaskText(int objects)
{
    QString rows = Row(1, 0, "obtRoot", QStringLiteral("<TTaskRoot>\n\t<Width>900</Width>\n</TTaskRoot>"), QStringLiteral("Главная форма"));
    rows += Row(2, 1, "obtContainer", QStringLiteral("<TTaskContainer>\n</TTaskContainer>"), QStringLiteral("Данные"));
    int id = 3;
    for (int d = 0; d < DataSets(objects); ++d, ++id)
        rows += Row(id, 2, "obtDataSet",
                    QStringLiteral("<TTaskDataSet>\n\t<SQLText>select id, name from t%1 order by id</SQLText>\n</TTaskDataSet>").arg(d),
                    QStringLiteral("Датасет %1").arg(d));
    for (int a = 0; a < objects / 10; ++a, ++id)
        rows += Row(id, 2, "obtAction", QStringLiteral("<TTaskAction>\n\t<Caption>Команда %1</Caption>\n</TTaskAction>").arg(a),
                    QStringLiteral("Команда %1").arg(a));
    for (int p = 0; p < objects / 50; ++p) {
        const int panel = id++;
        rows += Row(panel, 1, "obtPanel", QStringLiteral("<TTaskPanel>\n\t<Align>alTop</Align>\n\t<Height>60</Height>\n</TTaskPanel>"),
                    QStringLiteral("Панель %1").arg(p));
        for (int l = 0; l < 34; ++l, ++id)
            rows += Row(id, panel, "obtLabel",
                        QStringLiteral("<TTaskLabel>\n\t<Left>%1</Left>\n\t<Caption>Надпись %2</Caption>\n</TTaskLabel>").arg(l * 10).arg(id),
                        QStringLiteral("Надпись %1").arg(id));
    }
    return QStringLiteral("[HEADER]\nXML[<TTaskOptions>\n\t<Version>1</Version>\n</TTaskOptions>]XML\n") + rows;
}

struct Db : kvbench::TSqliteBench {
    QString domain;
    std::map<std::pair<int, bool>, QString> tasks; // by size, and whether it is the peers' own
    Db() { domain = kv::InsertTreeNode(QStringLiteral("Область"), 1, QString(), &session, 20001, 0, true); }
    QString Task(int objects, bool raw = false)
    {
        auto it = tasks.find({objects, raw});
        if (it != tasks.end())
            return it->second;
        const QString id = kv::InsertTreeNode(QStringLiteral("Задача из %1 объектов").arg(objects), 3, domain, &session, 0, 20001, true);
        kv::InsertTaskScript(id, TaskText(objects), &session);
        session.Commit();
        tasks.emplace(std::pair(objects, raw), id);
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

// Processor time of this thread, in milliseconds: the project's figure and its raw peer measured
// alike, in the same run, on a loaded machine.
double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The raw peer of a save: the task's rows joined into one text, written over the stored one by
// one update and committed (no stamp, no check, no object turned into text).
void JoinAndCommit(Db &db, const QString &taskId, QStringList &rows, int n)
{
    rows[1] = QStringLiteral("\nID[1]ID\nFK_ID[0]FK_ID\nXML[<TTaskRoot>\n\t<Tag>%1</Tag>\n</TTaskRoot>]XML\nTYPE[obtRoot]TYPE\n").arg(n);
    const QString text = rows.join(QStringLiteral("[ROW]"));
    kv::TDbQuery q(&db.session, QStringLiteral("update kv.script set script = :SCRIPT where list_id = :ID and date_history is null"));
    q.DeclareVariable(QStringLiteral("SCRIPT"), kv::otBLOB);
    q.DeclareVariable(QStringLiteral("ID"), kv::otInteger);
    q.SetVariable(QStringLiteral("SCRIPT"), text.toUtf8());
    q.SetVariable(QStringLiteral("ID"), taskId.toLongLong());
    q.Execute();
    db.session.Commit();
}

// What a raw program reads before it builds: the current text of the task fetched with a plain query on its
// own connection, split into rows at the markers, each row's fields taken and its XML parsed by Qt's stream
// reader (the properties of the object's element, nested elements kept by their names).
struct RawReader {
    sqlite3 *handle = nullptr;
    explicit RawReader(Db &db)
    {
        const QString file = db.session.LogonDatabase();
        sqlite3_open_v2(file.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_exec(handle, QStringLiteral("attach database '%1' as kv").arg(kv::TDbSession::SqliteKvFilePath(file)).toUtf8().constData(),
                     nullptr, nullptr, nullptr);
    }
    ~RawReader() { sqlite3_close(handle); }
    std::vector<kvbench::TRawObject> Read(const QString &taskId) const
    {
        sqlite3_stmt *q = nullptr;
        sqlite3_prepare_v2(handle, "select script from kv.script where date_history is null and list_id = ?", -1, &q, nullptr);
        sqlite3_bind_int64(q, 1, taskId.toLongLong());
        QString text;
        if (sqlite3_step(q) == SQLITE_ROW)
            text = QString::fromUtf8(static_cast<const char *>(sqlite3_column_blob(q, 0)), sqlite3_column_bytes(q, 0));
        sqlite3_finalize(q);
        return kvbench::RawTaskObjects(text, true);
    }
};

// The raw peer of an open: the widgets a task of n objects shows made, placed, captioned and
// painted, bare: a window in the font and colour a task shows, a frame per panel, a label per label object sized to its
// text's advance (as an autosized label is shown; measured the cheapest way, one metrics for all) and, beside them, the object tree with an item per object under its parent; returned to
// be freed untimed. Without the tree and the sizing (surfaceOnly) it is the surface alone.
QWidget *BareBuildAndPaint(int objects, bool surfaceOnly = false)
{
    auto *window = new QWidget;
    window->resize(1200, 800);
    if (!surfaceOnly) {
        // the font and face colour a task shows unless told otherwise
        window->setFont(kv::TFont().ToQFont());
        QPalette face = window->palette();
        face.setColor(QPalette::Window, kv::ColorToQColor(kv::clBtnFace));
        window->setPalette(face);
    }
    QWidget *surface = window;
    QTreeWidget *tree = nullptr;
    QTreeWidgetItem *root = nullptr, *container = nullptr;
    if (!surfaceOnly) {
        tree = new QTreeWidget(window);
        tree->setHeaderHidden(true);
        tree->setGeometry(0, 0, 300, 800);
        surface = new QWidget(window);
        surface->setGeometry(300, 0, 900, 800);
        // the items are joined before the tree takes them, as a tree of many items is best filled
        root = new QTreeWidgetItem(QStringList(QStringLiteral("Главная форма")));
        container = new QTreeWidgetItem(root, QStringList(QStringLiteral("Данные")));
        for (int d = 0; d < DataSets(objects); ++d)
            new QTreeWidgetItem(container, QStringList(QStringLiteral("Датасет %1").arg(d)));
        for (int a = 0; a < objects / 10; ++a)
            new QTreeWidgetItem(container, QStringList(QStringLiteral("Команда %1").arg(a)));
    }
    const QFontMetrics metrics(window->font()); // every label shows the window's font
    int id = 3 + DataSets(objects) + objects / 10;
    for (int p = 0; p < objects / 50; ++p) {
        auto *panel = new QFrame(surface);
        panel->setGeometry(0, p * 60, 900, 60);
        QTreeWidgetItem *panelItem = tree ? new QTreeWidgetItem(root, QStringList(QStringLiteral("Панель %1").arg(p))) : nullptr;
        ++id;
        for (int l = 0; l < 34; ++l, ++id) {
            const QString caption = QStringLiteral("Надпись %1").arg(id);
            auto *label = new QLabel(caption, panel);
            label->move(l * 10, 0);
            if (panelItem) {
                label->resize(metrics.horizontalAdvance(caption), metrics.height());
                new QTreeWidgetItem(panelItem, QStringList(caption));
            }
        }
    }
    if (tree) {
        tree->addTopLevelItem(root);
        root->setExpanded(true);
    }
    QPixmap shot = window->grab();
    benchmark::DoNotOptimize(shot);
    return window;
}

// What the event loop does between two windows the user opens: the events the last one posted (layout
// and update requests, deferred deletions) are handled, not left to pile up for the next build.
void SettleEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Each open is followed by the bare build of the same size, untimed: x_bare is the open's least processor
// time over the bare build's least, both measured in the same runs.
void BM_OpenTask(benchmark::State &state)
{
    Db &db = Database();
    const QString taskId = db.Task(int(state.range(0)));
    kv::TProgramHost host(&db.session);
    host.SetSchemaUserID(1);
    const RawReader raw(db);
    int objects = 0;
    double openCpu = 0, bareCpu = 0, readBareCpu = 0, surfaceCpu = 0;
    for (auto _ : state) {
        const double cpu0 = ThreadCpuMs();
        auto *d = new kv::TTaskDesignerDialog(nullptr, &host);
        d->resize(1200, 800);
        d->LoadTask(taskId, false);
        QPixmap shot = d->Widget()->grab();
        benchmark::DoNotOptimize(shot);
        const double opened = ThreadCpuMs() - cpu0;
        openCpu = openCpu > 0 ? std::min(openCpu, opened) : opened;
        objects = d->Task()->Objects()->Count();
        state.PauseTiming();
        kv::Free(d);
        SettleEvents();
        const double cpu1 = ThreadCpuMs();
        const std::vector<kvbench::TRawObject> read = raw.Read(taskId);
        benchmark::DoNotOptimize(read.data());
        const double cpuBuilt = ThreadCpuMs();
        QWidget *bare = BareBuildAndPaint(int(state.range(0)));
        const double built = ThreadCpuMs();
        const double bareRun = built - cpuBuilt, readRun = built - cpu1;
        bareCpu = bareCpu > 0 ? std::min(bareCpu, bareRun) : bareRun;
        readBareCpu = readBareCpu > 0 ? std::min(readBareCpu, readRun) : readRun;
        delete bare;
        SettleEvents();
        const double cpu2 = ThreadCpuMs();
        bare = BareBuildAndPaint(int(state.range(0)), true);
        const double surfaceRun = ThreadCpuMs() - cpu2;
        surfaceCpu = surfaceCpu > 0 ? std::min(surfaceCpu, surfaceRun) : surfaceRun;
        delete bare;
        SettleEvents();
        state.ResumeTiming();
    }
    state.counters["objects"] = objects;
    state.counters["open_ms"] = openCpu;
    state.counters["bare_ms"] = bareCpu;
    state.counters["read_bare_ms"] = readBareCpu;
    if (bareCpu > 0)
        state.counters["x_bare"] = openCpu / bareCpu; // the widgets alone, the figure before the text was read too
    if (readBareCpu > 0)
        state.counters["x_read_bare"] = openCpu / readBareCpu;
    if (surfaceCpu > 0)
        state.counters["x_surface"] = openCpu / surfaceCpu;
}
BENCHMARK(BM_OpenTask)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_SaveTaskAfterACaptionChanged(benchmark::State &state)
{
    Db &db = Database();
    const int objects = int(state.range(0));
    const QString taskId = db.Task(objects);
    kv::TProgramHost host(&db.session);
    host.SetSchemaUserID(1);
    auto *d = new kv::TTaskDesignerDialog(nullptr, &host);
    d->LoadTask(taskId, false);
    kv::TTaskCollectionObject *row = d->Task()->Objects()->FindByID(FirstActionId(objects));
    // the raw peer after each save, untimed: x_raw is the save's least processor time over its least
    const QString rawId = db.Task(objects, true);
    QStringList rows = TaskText(objects).split(QStringLiteral("[ROW]"));
    int n = 0;
    double saveCpu = 0, rawCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        row->SetXML(QStringLiteral("<TTaskAction>\n\t<Caption>Команда %1</Caption>\n</TTaskAction>").arg(++n));
        state.ResumeTiming();
        const double cpu0 = ThreadCpuMs();
        d->SaveTask(QStringLiteral("Подпись команды"), false);
        const double save = ThreadCpuMs() - cpu0;
        saveCpu = saveCpu > 0 ? std::min(saveCpu, save) : save;
        state.PauseTiming();
        const double cpu1 = ThreadCpuMs();
        JoinAndCommit(db, rawId, rows, n);
        const double raw = ThreadCpuMs() - cpu1;
        rawCpu = rawCpu > 0 ? std::min(rawCpu, raw) : raw;
        state.ResumeTiming();
    }
    if (rawCpu > 0)
        state.counters["x_raw"] = saveCpu / rawCpu;
    kv::Free(d);
}
BENCHMARK(BM_SaveTaskAfterACaptionChanged)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

// The raw peers alone, timed.
void BM_JoinAndCommit(benchmark::State &state)
{
    Db &db = Database();
    const int objects = int(state.range(0));
    const QString taskId = db.Task(objects, true); // a save would see this text as another's
    QStringList rows = TaskText(objects).split(QStringLiteral("[ROW]"));
    int n = 0;
    for (auto _ : state)
        JoinAndCommit(db, taskId, rows, ++n);
}
BENCHMARK(BM_JoinAndCommit)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_BareBuildAndPaint(benchmark::State &state)
{
    const int objects = int(state.range(0));
    for (auto _ : state) {
        QWidget *window = BareBuildAndPaint(objects);
        state.PauseTiming();
        delete window;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareBuildAndPaint)->Arg(1000)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return kvbench::RunGuiBenchmarks(
        argc, argv, true,
        [] {
            kv::RegisterProgramClasses();
            // the designer's remembered selection goes to the settings folder of the run
            kv::DefaultSaveType(kv::stRegistry);
        },
        [] { g_db.reset(); });
}
