// The design surface: a form of 200 controls opened on it (the live objects built from their rows, laid out,
// made inert and painted), and one mouse move while a control is dragged (the outline drawn again). Beside
// each the raw peer: the same 200 controls built as bare Qt widgets from the rows' XML read by Qt's
// stream reader, shown and painted; a bare rubber band moved over them and the view painted again.
#include "BenchMain.h"
#include "bench/BenchRawTask.h"
#include "analytics/AnalyticClasses.h"
#include "components/ComponentClasses.h"
#include "components/ControlHelpers.h"
#include "controls/ControlClasses.h"
#include "designer/DesignFrame.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Forms.h"
#include "platform/ui/UiClasses.h"
#include "services/ServiceClasses.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskModelClasses.h"
#include "taskmodel/TaskObjects.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRubberBand>
#include <QPixmap>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace kv;

struct SurfaceStage {
    SurfaceStage()
    {
        RegisterUiClasses();
        RegisterComponentClasses();
        RegisterTaskModelClasses();
        RegisterControlClasses();
        RegisterServiceClasses();
        RegisterAnalyticClasses();
        window = Create<TForm>(nullptr);
        window->SetName(QStringLiteral("BenchWindow"));
        window->SetBounds(0, 0, 1280, 900);
        window->Show();
        task = Create<TTask>(nullptr);
        // the root, ten panels, and under each twenty controls of five kinds
        Add(1, 0, obtRoot, QStringLiteral("<TTaskRoot>\n\t<Width>1200</Width>\n\t<Height>840</Height>\n</TTaskRoot>"));
        const TObjectType kinds[] = {obtButton, obtLabel, obtDBEdit, obtEdit, obtGroupBox};
        int id = 2;
        for (int p = 0; p < 10; ++p) {
            const int panel = id++;
            Add(panel, 1, obtPanel,
                QStringLiteral("<TTaskPanel>\n\t<Left>%1</Left>\n\t<Top>%2</Top>\n\t<Width>230</Width>\n\t<Height>400</Height>\n"
                               "</TTaskPanel>")
                    .arg(8 + (p % 5) * 236)
                    .arg(8 + (p / 5) * 408));
            for (int c = 0; c < 19; ++c) {
                const TObjectType kind = kinds[c % 5];
                const QString cls = ObjectTypeClassName(kind);
                Add(id++, panel, kind,
                    QStringLiteral("<%1>\n\t<Left>8</Left>\n\t<Top>%2</Top>\n\t<Width>200</Width>\n\t<Height>18</Height>\n</%1>")
                        .arg(cls)
                        .arg(8 + c * 20));
            }
        }
        controls = id - 2;
    }
    ~SurfaceStage()
    {
        Free(window);
        Free(task);
    }
    void Add(int id, int parent, TObjectType type, const QString &xml)
    {
        TTaskCollectionObject *row = task->Objects()->Add();
        row->SetID(id);
        row->SetFK_ID(parent);
        row->SetType(type);
        row->SetCaption(QStringLiteral("Объект %1").arg(id));
        row->SetXML(xml);
    }
    void Children(TComponent *owner, TComponent *parent, int parentId)
    {
        for (TTaskCollectionObject *row : task->Objects()->Tree().Children.value(parentId)) {
            QObject *o = CreateTaskObject(owner, parent, row, TTaskEventSink(), task);
            TComponent *under = parent;
            if (auto *w = dynamic_cast<TWinControl *>(AsComponent(o))) {
                PlaceAfterSiblings(parent, w);
                under = w;
            }
            Children(owner, under, row->ID());
        }
    }
    // A new frame with the task's root and its controls on it, activated and painted.
    TDesignFrame *Open()
    {
        auto *frame = SetupControl(Create<TDesignFrame>(window), QStringLiteral("DesignFrame"), window, alClient);
        frame->Task = task;
        TWinControl *root = frame->CreateObject(task->Objects()->FindByID(1));
        Children(root, root, 1);
        frame->Activate(root);
        QPixmap pm(frame->Widget()->size());
        frame->Widget()->render(&pm);
        benchmark::DoNotOptimize(pm);
        return frame;
    }
    TForm *window = nullptr;
    TTask *task = nullptr;
    int controls = 0;
};

void Mouse(QWidget *w, QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void BM_OpenFormOf200Controls(benchmark::State &state)
{
    SurfaceStage stage;
    for (auto _ : state) {
        TDesignFrame *frame = stage.Open();
        state.PauseTiming();
        Free(frame);
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["controls"] = stage.controls;
}
BENCHMARK(BM_OpenFormOf200Controls)->Unit(benchmark::kMillisecond);

void BM_MouseMoveWhileDragging(benchmark::State &state)
{
    SurfaceStage stage;
    TDesignFrame *frame = stage.Open();
    QWidget *overlay = frame->Designer->Overlay();
    QObject *target = frame->Designer->ComponentAt(QPoint(60, 30));
    const QPoint from = frame->Designer->ComponentRect(target).center();
    Mouse(overlay, QEvent::MouseButtonPress, from, Qt::LeftButton);
    QApplication::processEvents();
    QWidget *view = frame->Surface->viewport();
    QPixmap screen(view->size());
    int step = 0;
    for (auto _ : state) {
        ++step;
        Mouse(overlay, QEvent::MouseMove, from + QPoint(step % 200, step % 120), Qt::LeftButton);
        // what the screen shows after the move: the whole visible surface drawn again, controls and outline
        view->render(&screen);
    }
    benchmark::DoNotOptimize(screen);
    Mouse(overlay, QEvent::MouseButtonRelease, from, Qt::NoButton);
    Free(frame);
}
BENCHMARK(BM_MouseMoveWhileDragging)->Unit(benchmark::kMillisecond);

// The rows as the raw peer takes them: the fields each stored row carries, its XML unread.
std::vector<kvbench::TRawObject> StoredRows(const SurfaceStage &stage)
{
    std::vector<kvbench::TRawObject> rows;
    for (int i = 0; i < stage.task->Objects()->Count(); ++i) {
        const TTaskCollectionObject *row = stage.task->Objects()->GetItem(i);
        kvbench::TRawObject o;
        o.id = row->ID();
        o.fk = row->FK_ID();
        o.type = ObjectTypeClassName(row->Type());
        o.caption = row->Caption();
        o.xml = row->XML();
        rows.push_back(std::move(o));
    }
    return rows;
}

// The raw peer of an open: each row's XML read by the stream reader, a bare widget of the same kind
// made under its parent's, placed by the row's bounds and captioned; the surface shown and painted.
QWidget *BareOpen(QWidget *window, const std::vector<kvbench::TRawObject> &rows)
{
    auto *surface = new QWidget(window);
    surface->setGeometry(window->rect());
    std::map<int, QWidget *> made{{1, surface}};
    for (const kvbench::TRawObject &row : rows) {
        if (row.id == 1)
            continue;
        const std::map<QString, QString> p = kvbench::RawProperties(row.xml);
        QWidget *parent = made.at(row.fk);
        QWidget *w = nullptr;
        if (row.type == QLatin1String("TTaskPanel"))
            w = new QFrame(parent);
        else if (row.type == QLatin1String("TTaskButton"))
            w = new QPushButton(row.caption, parent);
        else if (row.type == QLatin1String("TTaskLabel"))
            w = new QLabel(row.caption, parent);
        else if (row.type == QLatin1String("TTaskGroupBox"))
            w = new QGroupBox(row.caption, parent);
        else
            w = new QLineEdit(row.caption, parent);
        const auto number = [&p](const char *name) {
            const auto it = p.find(QLatin1String(name));
            return it == p.end() ? 0 : it->second.toInt();
        };
        w->setGeometry(number("Left"), number("Top"), number("Width"), number("Height"));
        made[row.id] = w;
    }
    surface->show();
    QPixmap pm(surface->size());
    surface->render(&pm);
    benchmark::DoNotOptimize(pm);
    return surface;
}

void BM_BareOpenFormOf200Controls(benchmark::State &state)
{
    SurfaceStage stage;
    const std::vector<kvbench::TRawObject> rows = StoredRows(stage);
    for (auto _ : state) {
        QWidget *surface = BareOpen(stage.window->Widget(), rows);
        state.PauseTiming();
        delete surface;
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["controls"] = double(rows.size() - 1);
}
BENCHMARK(BM_BareOpenFormOf200Controls)->Unit(benchmark::kMillisecond);

// The raw peer of a drag: a bare rubber band moved over the bare controls, the view painted again.
void BM_BareRubberBandMove(benchmark::State &state)
{
    SurfaceStage stage;
    QWidget *surface = BareOpen(stage.window->Widget(), StoredRows(stage));
    QWidget *target = surface->childAt(QPoint(60, 30));
    const QRect from = target ? QRect(target->mapTo(surface, QPoint()), target->size()) : QRect(40, 20, 200, 18);
    auto *band = new QRubberBand(QRubberBand::Rectangle, surface);
    band->setGeometry(from);
    band->show();
    QApplication::processEvents();
    QPixmap screen(surface->size());
    int step = 0;
    for (auto _ : state) {
        ++step;
        band->move(from.topLeft() + QPoint(step % 200, step % 120));
        surface->render(&screen);
    }
    benchmark::DoNotOptimize(screen);
    delete surface;
}
BENCHMARK(BM_BareRubberBandMove)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return kvbench::RunGuiBenchmarks(argc, argv, true);
}
