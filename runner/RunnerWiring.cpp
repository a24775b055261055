#include "runner/RunnerWiring.h"

#include "controls/TaskButtons.h"
#include "controls/TaskDBTree.h"
#include "controls/TaskForms.h"
#include "controls/TaskGrid.h"
#include "controls/TaskInspector.h"
#include "platform/ui/ActnList.h"
#include "runner/TaskMainFrame.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskObjects.h"

#include <QPointer>
#include <QTimer>

namespace kv {

namespace {

// A button gets its own action; the action joins the list of the form that holds the button (the
// frame's for the task's main surface), where its short-cut works.
template <class T> void WireButton(TTaskMainFrame *frame, QObject *object)
{
    auto *button = qobject_cast<T *>(object);
    if (!button)
        return;
    button->SetCommandSink(frame->Sink());
    button->InitAction();
    TActionList *list = frame->FrameActions();
    for (QObject *o = object->parent(); o; o = o->parent())
        if (auto *form = qobject_cast<TTaskForm *>(o)) {
            list = form->ActionList();
            break;
        }
    if (list)
        button->ButtonAction()->SetActionList(list);
}

// The data set a control shows may stand later in the task than the control: then its source is
// looked up once the frame has built the rest (the next turn of the event loop).
template <class T> void LinkDataSource(TTaskMainFrame *frame, T *control)
{
    QPointer<TTaskMainFrame> self(frame);
    QPointer<T> target(control);
    auto link = [self, target] {
        if (self && target && !target->DataSource())
            target->SetDataSource(self->GetDataSource(target, target->DataSetID()));
    };
    auto *ds = qobject_cast<TTaskDataSet *>(frame->LiveObject(control->DataSetID()));
    if (ds && frame->DataSources().count(ds))
        link();
    else
        QTimer::singleShot(0, frame, link);
}

} // namespace

void RegisterRunnerWiring()
{
    RegisterObjectWiring(obtButton, [](TTaskMainFrame *frame, QObject *, TTaskCollectionObject *, QObject *object) {
        WireButton<TTaskButton>(frame, object);
    });
    RegisterObjectWiring(obtSpeedButton, [](TTaskMainFrame *frame, QObject *, TTaskCollectionObject *, QObject *object) {
        WireButton<TTaskSpeedButton>(frame, object);
    });
    RegisterObjectWiring(obtDBGrid, [](TTaskMainFrame *frame, QObject *, TTaskCollectionObject *, QObject *object) {
        auto *grid = qobject_cast<TTaskDBGrid *>(object);
        if (!grid)
            return;
        grid->CommandSink = frame->Sink();
        grid->Loaded = true;
        grid->Load(frame->Node().FromDatabase() ? 1 : 0);
        LinkDataSource(frame, grid);
    });
    RegisterObjectWiring(obtDBInspector, [](TTaskMainFrame *frame, QObject *, TTaskCollectionObject *, QObject *object) {
        auto *inspector = qobject_cast<TTaskDBInspector *>(object);
        if (!inspector)
            return;
        inspector->Loaded = true;
        inspector->Load();
        LinkDataSource(frame, inspector);
    });
    RegisterObjectWiring(obtDBTreeView, [](TTaskMainFrame *frame, QObject *, TTaskCollectionObject *, QObject *object) {
        if (auto *tree = qobject_cast<TTaskDBTreeView *>(object))
            LinkDataSource(frame, tree);
    });
}

} // namespace kv
