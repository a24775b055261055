// Opening a task of 100 objects (panels, labels, group boxes, data sets over SQLite that its open
// event opens) in the task frame, from its text to the first paint of the page; and tasks of 1,000 to
// 20,000 objects built by the task runtime in design mode and freed again, beside the same number of
// bare Qt widgets and objects (the time per object stays the same as the task grows). The open's raw
// peer: the same text split into rows and each row's XML read by Qt's stream reader, the data sets'
// first rows selected through SQLite's own API, the same widgets built bare, placed and painted.
#include "BenchMain.h"
#include "bench/BenchRawTask.h"
#include "bench/BenchSqlite.h"
#include "app/ProgramHost.h"
#include "app/Startup.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "runner/TaskMainFrame.h"
#include "runner/TaskRuntime.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Graphics.h"
#include "taskmodel/Task.h"
#include "taskmodel/Domain.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPixmap>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sqlite3.h>

#include <algorithm>
#include <ctime>

namespace {

struct Db : kvbench::TSqliteBench {
    Db()
    {
        kv::TDbQuery(&session, QStringLiteral("create table bt (id integer primary key, name varchar(40))")).Execute();
        kv::TDbQuery ins(&session, QStringLiteral("insert into bt values (:ID, :NAME)"));
        ins.DeclareVariable(QStringLiteral("ID"), kv::otInteger);
        ins.DeclareVariable(QStringLiteral("NAME"), kv::otString);
        for (int i = 1; i <= 1000; ++i) {
            ins.SetVariable(0, i);
            ins.SetVariable(1, QStringLiteral("строка %1").arg(i));
            ins.Execute();
        }
        session.Commit();
    }
};

QString Row(int id, int fk, const char *type, const QString &xml)
{
    return QStringLiteral("[ROW]\nID[%1]ID\nFK_ID[%2]FK_ID\nXML[%3]XML\nTYPE[%4]TYPE\nCAPTION[Объект %1]CAPTION\n")
        .arg(id)
        .arg(fk)
        .arg(xml, QString::fromLatin1(type));
}

// 1 root, 10 data sets (opened by the root's open event), 10 size panels with a group box each holding
// 3 panels with 2 labels each... trimmed to 100 objects in all.
QString TaskText()
{
    QString events = QStringLiteral("\t<Events>\n");
    for (int d = 0; d < 10; ++d)
        events += QStringLiteral("\t\t<TTaskEvent>\n\t\t\t<Type>etOpen</Type>\n\t\t\t<ObjectID>%1</ObjectID>\n\t\t\t<Function>Open</Function>\n\t\t</TTaskEvent>\n").arg(1000 + d);
    events += QStringLiteral("\t</Events>\n");
    QString rows = Row(1, 0, "obtRoot", QStringLiteral("<TTaskRoot>\n") + events + QStringLiteral("</TTaskRoot>"));
    int count = 1;
    for (int d = 0; d < 10; ++d, ++count)
        rows += Row(1000 + d, 1, "obtDataSet",
                    QStringLiteral("<TTaskDataSet>\n\t<SQLText>select id, name from bt where id > %1 order by id</SQLText>\n</TTaskDataSet>").arg(d * 10));
    int id = 2;
    for (int p = 0; count < 100; ++p) {
        const int sizePanel = id++;
        rows += Row(sizePanel, 1, "obtSizePanel", QStringLiteral("<TTaskSizePanel>\n\t<Align>alLeft</Align>\n\t<Width>80</Width>\n\t<SaveIni>false</SaveIni>\n</TTaskSizePanel>"));
        ++count;
        const int box = id++;
        rows += Row(box, sizePanel, "obtGroupBox", QStringLiteral("<TTaskGroupBox>\n\t<Align>alClient</Align>\n\t<Caption>Группа %1</Caption>\n</TTaskGroupBox>").arg(p));
        ++count;
        for (int k = 0; k < 3 && count < 100; ++k) {
            const int panel = id++;
            rows += Row(panel, box, "obtPanel", QStringLiteral("<TTaskPanel>\n\t<Align>alTop</Align>\n\t<Height>60</Height>\n\t<MovingTypes>cmtHorz</MovingTypes>\n</TTaskPanel>"));
            ++count;
            for (int l = 0; l < 2 && count < 100; ++l, ++count) {
                const int label = id++;
                rows += Row(label, panel, "obtLabel", QStringLiteral("<TTaskLabel>\n\t<Left>4</Left>\n\t<Top>%1</Top>\n\t<Caption>Надпись %2</Caption>\n</TTaskLabel>").arg(4 + l * 20).arg(label));
            }
        }
    }
    return QStringLiteral("[HEADER]\nXML[<TTaskOptions>\n\t<Version>1</Version>\n</TTaskOptions>]XML\n") + rows;
}

void BM_OpenTaskOf100ObjectsToFirstPaint(benchmark::State &state)
{
    Db &db = kvbench::Kept<Db>();
    kv::TProgramHost host(&db.session);
    auto *domain = kv::Create<kv::TDomain>(nullptr);
    kv::TTreeTask node;
    node.Source = 2;
    node.ID = QStringLiteral("1");
    node.FType = 3;
    node.Name = QStringLiteral("Сто объектов");
    node.Script = TaskText();
    auto *frame = kv::Create<kv::TTaskMainFrame>(nullptr, &host);
    frame->SetBounds(0, 0, 1000, 700);
    for (auto _ : state) {
        frame->OpenTask(node, domain, false);
        QPixmap shot = frame->Widget()->grab();
        benchmark::DoNotOptimize(shot);
    }
    state.counters["objects"] = double(frame->Objects().size());
    state.counters["messages"] = frame->Messages() ? frame->Messages()->Count() : 0;
    kv::Free(frame);
    kv::Free(domain);
}
BENCHMARK(BM_OpenTaskOf100ObjectsToFirstPaint)->Unit(benchmark::kMillisecond);

// The raw peer of the open: the rows read from the text, each data set's statement run on a
// connection of its own through SQLite's API for the first rows a data set holds when it opens (25), and
// the widgets built bare under the page: side panels from the left, group boxes filling them, panels from
// the top, labels where their rows place them; the page painted. The page before is freed first, as the
// frame frees the task it showed.
struct RawOpen {
    sqlite3 *handle = nullptr;
    QWidget page;
    QWidget *shown = nullptr;
    explicit RawOpen(Db &db)
    {
        sqlite3_open_v2(db.session.LogonDatabase().toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr);
        page.resize(1000, 700);
    }
    ~RawOpen() { sqlite3_close(handle); }
    struct Held {
        std::vector<qint64> ids;
        QStringList names;
    };
    Held Select(const QString &sql) const
    {
        Held rows;
        sqlite3_stmt *q = nullptr;
        sqlite3_prepare_v2(handle, sql.toUtf8().constData(), -1, &q, nullptr);
        for (int n = 0; n < 25 && sqlite3_step(q) == SQLITE_ROW; ++n) {
            rows.ids.push_back(sqlite3_column_int64(q, 0));
            rows.names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q, 1)), sqlite3_column_bytes(q, 1));
        }
        sqlite3_finalize(q);
        return rows;
    }
    int Open(const QString &text)
    {
        delete shown;
        const std::vector<kvbench::TRawObject> rows = kvbench::RawTaskObjects(text, true);
        std::vector<Held> data;
        auto *root = new QWidget(&page);
        root->setGeometry(page.rect());
        std::map<int, QWidget *> made{{1, root}};
        std::map<QWidget *, int> left, top; // where the next side panel and top panel go in a parent
        for (const kvbench::TRawObject &row : rows) {
            const auto property = [&row](const char *name) {
                const auto it = row.properties.find(QLatin1String(name));
                return it == row.properties.end() ? QString() : it->second;
            };
            if (row.type == QLatin1String("obtDataSet")) {
                data.push_back(Select(property("SQLText")));
                continue;
            }
            const auto parentIt = made.find(row.fk);
            if (row.id == 1 || parentIt == made.end())
                continue;
            QWidget *parent = parentIt->second;
            QWidget *w = nullptr;
            if (row.type == QLatin1String("obtSizePanel")) {
                w = new QFrame(parent);
                const int width = property("Width").toInt();
                w->setGeometry(left[parent], 0, width, parent->height());
                left[parent] += width;
            } else if (row.type == QLatin1String("obtGroupBox")) {
                w = new QGroupBox(property("Caption"), parent);
                w->setGeometry(parent->rect());
            } else if (row.type == QLatin1String("obtPanel")) {
                w = new QFrame(parent);
                const int height = property("Height").toInt();
                w->setGeometry(0, top[parent], parent->width(), height);
                top[parent] += height;
            } else {
                w = new QLabel(property("Caption"), parent);
                w->move(property("Left").toInt(), property("Top").toInt());
                w->adjustSize();
            }
            made[row.id] = w;
        }
        shown = root;
        QPixmap shot = page.grab();
        benchmark::DoNotOptimize(shot);
        benchmark::DoNotOptimize(data.data());
        return int(rows.size());
    }
};

void BM_RawOpenTaskOf100ObjectsToFirstPaint(benchmark::State &state)
{
    Db &db = kvbench::Kept<Db>();
    RawOpen raw(db);
    const QString text = TaskText();
    int objects = 0;
    for (auto _ : state)
        objects = raw.Open(text);
    state.counters["objects"] = objects;
}
BENCHMARK(BM_RawOpenTaskOf100ObjectsToFirstPaint)->Unit(benchmark::kMillisecond);

// 1 root, n/50 panels, under each a filter and 48 objects: labels, edits, data-aware edits, buttons,
// group boxes, data sets and memories in turn.
QString DesignTaskText(int objects)
{
    QString rows = Row(1, 0, "obtRoot", QStringLiteral("<TTaskRoot>\n\t<Width>1200</Width>\n\t<Height>840</Height>\n</TTaskRoot>"));
    int id = 2;
    for (int p = 0; p < objects / 50; ++p) {
        const int panel = id++;
        rows += Row(panel, 1, "obtPanel", QStringLiteral("<TTaskPanel>\n\t<Left>%1</Left>\n\t<Top>%2</Top>\n\t<Width>140</Width>\n"
                                                         "\t<Height>1000</Height>\n</TTaskPanel>").arg((p % 8) * 150).arg((p / 8) * 1010));
        rows += Row(id++, panel, "obtFilterComboBox",
                    QStringLiteral("<TTaskFilterComboBox>\n\t<Left>4</Left>\n\t<Top>4</Top>\n\t<Type>fltYear</Type>\n</TTaskFilterComboBox>"));
        for (int c = 1; c < 49; ++c, ++id) {
            const QString at = QStringLiteral("\t<Left>4</Left>\n\t<Top>%1</Top>\n\t<Width>130</Width>\n").arg(4 + c * 20);
            switch (c % 7) {
            case 0: rows += Row(id, panel, "obtLabel", QStringLiteral("<TTaskLabel>\n%1\t<Caption>Надпись %2</Caption>\n</TTaskLabel>").arg(at).arg(id)); break;
            case 1: rows += Row(id, panel, "obtEdit", QStringLiteral("<TTaskEdit>\n%1</TTaskEdit>").arg(at)); break;
            case 2: rows += Row(id, panel, "obtDBEdit", QStringLiteral("<TTaskDBEdit>\n%1</TTaskDBEdit>").arg(at)); break;
            case 3: rows += Row(id, panel, "obtButton", QStringLiteral("<TTaskButton>\n%1\t<Caption>Кнопка</Caption>\n</TTaskButton>").arg(at)); break;
            case 4: rows += Row(id, panel, "obtGroupBox", QStringLiteral("<TTaskGroupBox>\n%1\t<Height>18</Height>\n</TTaskGroupBox>").arg(at)); break;
            case 5: rows += Row(id, panel, "obtDataSet", QStringLiteral("<TTaskDataSet>\n\t<SQLText>select id from bt where id = %1</SQLText>\n</TTaskDataSet>").arg(id)); break;
            default: rows += Row(id, panel, "obtMemory", QStringLiteral("<TTaskMemory>\n\t<VarType>mmtString</VarType>\n</TTaskMemory>")); break;
            }
        }
    }
    return QStringLiteral("[HEADER]\nXML[<TTaskOptions>\n\t<Version>1</Version>\n</TTaskOptions>]XML\n") + rows;
}

// Processor time of this thread, in milliseconds: the build and its bare peer measured alike, in
// the same run, on a loaded machine.
double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The page faults this thread took so far (fresh memory and first-run code alike).
double ThreadFaults()
{
    rusage r{};
    getrusage(RUSAGE_THREAD, &r);
    return double(r.ru_minflt + r.ru_majflt);
}

// The allocator's bytes in use, after it gave back what it could.
double HeapInUse()
{
    malloc_trim(0);
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd);
}

// The raw peer: the same number of plain Qt widgets of the same kinds (a frame per panel, an
// editable combo box, labels sized to their texts, edits, buttons, group boxes titled with their names; bare QObjects for the data sets and memories) made,
// placed and captioned under one window, then freed with it; its processor time. With heap given, the
// allocator first gives back what it can (as before the build it is set beside) and heap receives the
// bytes the widgets hold while made; the weighing is not timed.
double BareWidgetsAndQObjects(int objects, double *heap = nullptr, double *faults = nullptr)
{
    const double before = heap ? HeapInUse() : 0;
    const double faults0 = ThreadFaults();
    const double cpu0 = ThreadCpuMs();
    auto *window = new QWidget;
    window->resize(1200, 840);
    auto *completesNothing = new QCompleter(window);
    int made = 1;
    for (int p = 0; made < objects; ++p) {
        auto *panel = new QFrame(window);
        panel->setObjectName(QStringLiteral("Panel%1").arg(p));
        panel->setGeometry((p % 8) * 150, (p / 8) * 1010, 140, 1000);
        // the filter's box is editable, as the build's is; its edit gets the one shared completer that
        // completes nothing, so Qt makes none per box (the build's boxes make none either)
        auto *filter = new QComboBox(panel);
        auto *filterEdit = new QLineEdit;
        filterEdit->setCompleter(completesNothing);
        filter->setLineEdit(filterEdit);
        filter->move(4, 4);
        made += 2;
        for (int c = 1; c < 49 && made < objects; ++c, ++made) {
            QObject *o = nullptr;
            switch (c % 7) {
            case 0: {
                // sized to its text as the build's labels are
                auto *label = new QLabel(QStringLiteral("Надпись %1").arg(made), panel);
                const QFontMetrics metrics = label->fontMetrics();
                label->resize(metrics.horizontalAdvance(label->text()), metrics.height());
                o = label;
                break;
            }
            case 1:
            case 2: o = new QLineEdit(panel); break;
            case 3: o = new QPushButton(QStringLiteral("Кнопка"), panel); break;
            case 4: o = new QGroupBox(panel); break;
            default: o = new QObject(window); break;
            }
            o->setObjectName(QStringLiteral("Object%1").arg(made));
            if (auto *box = qobject_cast<QGroupBox *>(o))
                box->setTitle(box->objectName()); // a new group box shows its name, as the build's does
            if (auto *label = qobject_cast<QLabel *>(o))
                label->move(4, 4 + c * 20);
            else if (auto *w = qobject_cast<QWidget *>(o))
                w->setGeometry(4, 4 + c * 20, 130, 18);
        }
    }
    double cpu = ThreadCpuMs() - cpu0;
    if (heap)
        *heap = HeapInUse() - before;
    const double cpu1 = ThreadCpuMs();
    delete window;
    cpu += ThreadCpuMs() - cpu1;
    if (faults)
        *faults = ThreadFaults() - faults0;
    return cpu;
}

// The task runtime builds the task on a design surface and the surface is freed again (both timed):
// each object made, placed and named, nothing wired or opened. Each run is followed, untimed, by the
// bare build of the same size: x_bare is the least processor time of the build and free over the least
// of the bare one's, first_x_bare the same of the process's first runs; kb_per_object and
// bare_kb_per_object the fresh memory each object holds while built, first_faults and first_bare_faults
// the page faults each took, in the first runs.
void BM_BuildAndFreeTaskInDesignMode(benchmark::State &state)
{
    Db &db = kvbench::Kept<Db>();
    kv::TProgramHost host(&db.session);
    auto *task = kv::Create<kv::TTask>(nullptr);
    task->LoadFromText(DesignTaskText(int(state.range(0))));
    size_t objects = 0;
    double least = 0, leastBare = 0, first = 0, firstBare = 0, heap = 0, bareHeap = 0, faults = 0, bareFaults = 0;
    for (auto _ : state) {
        const bool firstRun = first == 0;
        // the heap weighed around and inside the first build is not the build's time, by either clock
        double weighing = 0;
        double heap0 = 0;
        if (firstRun) {
            state.PauseTiming();
            heap0 = HeapInUse();
            state.ResumeTiming();
        }
        const double faults0 = ThreadFaults();
        const double cpu0 = ThreadCpuMs();
        auto *surface = kv::Create<kv::TForm>(nullptr);
        surface->SetDesigning(true);
        {
            kv::TTaskRuntime runtime(&host);
            runtime.CreateRoot(task, surface);
            runtime.BuildRoot();
            objects = runtime.Objects().size();
            if (firstRun) {
                state.PauseTiming();
                const double cpu1 = ThreadCpuMs();
                heap = HeapInUse() - heap0;
                weighing = ThreadCpuMs() - cpu1;
                state.ResumeTiming();
            }
            runtime.Clear();
        }
        kv::Free(surface);
        const double cpu = ThreadCpuMs() - cpu0 - weighing;
        if (firstRun)
            faults = ThreadFaults() - faults0;
        least = least > 0 ? std::min(least, cpu) : cpu;
        state.PauseTiming();
        // the bare build of the first run starts from a heap given back too, as the build did
        const double bareCpu = BareWidgetsAndQObjects(int(state.range(0)), firstRun ? &bareHeap : nullptr,
                                                     firstRun ? &bareFaults : nullptr);
        if (firstRun) {
            first = cpu;
            firstBare = bareCpu;
        }
        leastBare = leastBare > 0 ? std::min(leastBare, bareCpu) : bareCpu;
        state.ResumeTiming();
    }
    state.counters["objects"] = double(objects);
    if (leastBare > 0 && firstBare > 0 && objects > 0) {
        state.counters["x_bare"] = least / leastBare;
        state.counters["first_x_bare"] = first / firstBare;
        state.counters["kb_per_object"] = heap / 1024.0 / double(objects);
        state.counters["bare_kb_per_object"] = bareHeap / 1024.0 / double(objects);
        state.counters["first_faults"] = faults;
        state.counters["first_bare_faults"] = bareFaults;
    }
    kv::Free(task);
}
BENCHMARK(BM_BuildAndFreeTaskInDesignMode)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The raw peer alone, timed: made and freed (one run in a process of its own: the peer's first build). Its
// first run starts from a heap given back, untimed, as the build's first run does.
void BM_BareWidgetsAndQObjectsMadeAndFreed(benchmark::State &state)
{
    const int objects = int(state.range(0));
    bool firstRun = true;
    for (auto _ : state) {
        if (firstRun) {
            state.PauseTiming();
            malloc_trim(0);
            state.ResumeTiming();
            firstRun = false;
        }
        BareWidgetsAndQObjects(objects);
    }
}
BENCHMARK(BM_BareWidgetsAndQObjectsMadeAndFreed)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return kvbench::RunGuiBenchmarks(argc, argv, false, [] {
        kv::RegisterProgramClasses();
        // A user's first task is designed after the log-on and main windows showed their texts: Qt's font
        // database is read, the application's font and the controls' font the log-on form writes in loaded by
        // then, for the build and the bare peer alike.
        QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("Надпись"));
        QFontMetrics(kv::TFont().ToQFont()).horizontalAdvance(QStringLiteral("Пользователь User"));
    });
}
