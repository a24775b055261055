#include "runner/ControlWirings.h"

#include "controls/TaskActions.h"
#include "controls/TaskButtons.h"
#include "controls/TaskDBTree.h"
#include "controls/TaskEditors.h"
#include "controls/TaskForms.h"
#include "controls/TaskGrid.h"
#include "controls/TaskInspector.h"
#include "platform/ui/ActnList.h"
#include "runner/TaskMainFrame.h"
#include "taskmodel/TaskObjects.h"

namespace kv {

namespace {

// A button gets its own action; the action joins the list of the form that holds the button (the
// frame's for the task's main surface), where its short-cut works.
template <class T> void WireButton(int type)
{
    RegisterObjectWiring(type, [](TTaskMainFrame *frame, QObject *, TTaskCollectionObject *, QObject *object) {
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
    });
}

// A control's data set may stand later in the task than the control: the data source is looked up in
// the first pass over the group, once every object of it is made and wired.
template <class T, class Assign> void WireDataSource(int type, Assign assign)
{
    RegisterGroupWiring(1, type, [assign](TTaskMainFrame *frame, QObject *, TTaskCollectionObject *, QObject *object) {
        if (auto *control = qobject_cast<T *>(object))
            assign(control, frame->GetDataSource(object, control->DataSetID()));
    });
}

// Editors that take their data source through AssignDataSource.
template <class T> void WireFieldEditor(int type)
{
    WireDataSource<T>(type, [](T *editor, TDataSource *source) { editor->AssignDataSource(source); });
}

// The views, grids and trees take the data source as it is.
template <class T> void WireDataView(int type)
{
    WireDataSource<T>(type, [](T *view, TDataSource *source) { view->SetDataSource(source); });
}

} // namespace

void RegisterControlWirings()
{
    WireButton<TTaskButton>(obtButton);
    WireButton<TTaskSpeedButton>(obtSpeedButton);
    RegisterObjectWiring(obtToolBar, [](TTaskMainFrame *, QObject *, TTaskCollectionObject *, QObject *object) {
        if (auto *bar = qobject_cast<TTaskToolBar *>(object))
            bar->ArrangeObjects();
    });
    RegisterObjectWiring(obtPageControl, [](TTaskMainFrame *, QObject *, TTaskCollectionObject *, QObject *object) {
        if (auto *pages = qobject_cast<TTaskPageControl *>(object)) {
            pages->SetSaveIni(true);
            pages->Load();
        }
    });
    RegisterObjectWiring(obtEdit, [](TTaskMainFrame *, QObject *, TTaskCollectionObject *, QObject *object) {
        if (auto *e = qobject_cast<TTaskEdit *>(object))
            e->Load();
    });
    RegisterObjectWiring(obtDBGrid, [](TTaskMainFrame *frame, QObject *, TTaskCollectionObject *, QObject *object) {
        if (auto *grid = qobject_cast<TTaskDBGrid *>(object)) {
            grid->CommandSink = frame->Sink();
            grid->Loaded = true;
            grid->Load(frame->Node().FromDatabase() ? 1 : 0);
        }
    });
    RegisterObjectWiring(obtDBInspector, [](TTaskMainFrame *, QObject *, TTaskCollectionObject *, QObject *object) {
        if (auto *inspector = qobject_cast<TTaskDBInspector *>(object)) {
            inspector->Loaded = true;
            inspector->Load();
        }
    });
    WireFieldEditor<TTaskDBEdit>(obtDBEdit);
    WireFieldEditor<TTaskDBMemo>(obtDBMemo);
    WireFieldEditor<TTaskDBDateTime>(obtDBDateTime);
    WireFieldEditor<TTaskDBNumber>(obtDBNumber);
    WireFieldEditor<TTaskDBCheckBox>(obtDBCheckBox);
    WireFieldEditor<TTaskDBLookup>(obtDBLookup);
    WireDataView<TTaskDBImage>(obtDBImage);
    WireDataView<TTaskDBWebBrowser>(obtDBWebBrowser);
    WireDataView<TTaskDBGrid>(obtDBGrid);
    WireDataView<TTaskDBInspector>(obtDBInspector);
    WireDataView<TTaskDBTreeView>(obtDBTreeView);
}

} // namespace kv
