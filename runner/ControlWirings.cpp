#include "runner/ControlWirings.h"

#include "controls/TaskActions.h"
#include "controls/TaskButtons.h"
#include "controls/TaskDBTree.h"
#include "controls/TaskEditors.h"
#include "controls/TaskFilters.h"
#include "controls/TaskFiltersSingle.h"
#include "controls/TaskFilterTree.h"
#include "controls/TaskForms.h"
#include "controls/TaskGrid.h"
#include "controls/TaskInspector.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Menus.h"
#include "runner/OpenCascade.h"
#include "runner/TaskBinder.h"
#include "runner/TaskRuntime.h"
#include "taskmodel/Fields.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"

namespace kv {

namespace {

// A button gets its own action; the action joins the list of the form that holds the button (the
// frame's for the task's main surface), where its short-cut works.
// The run conditions of an action or a button read their values through the frame.
void WireRunConditions(const QPointer<TTaskRuntime> &self, QObject *owner, TTaskRunning *running)
{
    running->RunEnabled()->SetOnGetValue(
        [self, sender = QPointer<QObject>(owner)](TRunConditionItems *, TRunConditionItem *item, bool &pass) {
            if (self)
                self->Binder().GetConditionValue(sender, item, pass);
        });
}

// Its action is enabled by its run conditions.
template <class T> void WireButton(int type)
{
    RegisterObjectWiring(type, [](TTaskRuntime *runtime, QObject *, TTaskCollectionObject *, QObject *object) {
        auto *button = qobject_cast<T *>(object);
        if (!button)
            return;
        button->SetCommandSink(runtime->Sink());
        button->InitAction();
        if (TActionList *list = runtime->Frame() ? runtime->Frame()->ActionListOf(object) : nullptr)
            button->ButtonAction()->SetActionList(list);
        QPointer<TTaskRuntime> self(runtime);
        WireRunConditions(self, button, button->Running());
        button->OnUpdateAction = [self, sender = QPointer<T>(button)](QObject *) {
            if (self && sender)
                self->Binder().UpdateRunEnabled(sender);
        };
    });
}

// The data set a grid or an inspector asks to open (a sort, a refresh) opens through the cascade.
std::function<void(TTaskDataSet *)> OpenThroughCascade(TTaskRuntime *runtime)
{
    return [self = QPointer<TTaskRuntime>(runtime)](TTaskDataSet *d) {
        if (self)
            self->Cascade().OpenDataSet(d);
    };
}

// A control's data set may stand later in the task than the control: the data source is looked up in
// the first pass over the group, once every object of it is made and wired.
template <class T, class Assign> void WireDataSource(int type, Assign assign)
{
    RegisterGroupWiring(1, type, [assign](TTaskRuntime *runtime, QObject *, TTaskCollectionObject *, QObject *object) {
        if (auto *control = qobject_cast<T *>(object))
            assign(runtime, control, runtime->GetDataSource(object, control->DataSetID()));
    });
}

// Editors that take their data source through AssignDataSource.
template <class T> void WireFieldEditor(int type)
{
    WireDataSource<T>(type, [](TTaskRuntime *, T *editor, TDataSource *source) { editor->AssignDataSource(source); });
}

// The views, grids and trees take the data source as it is.
template <class T> void WireDataView(int type)
{
    WireDataSource<T>(type, [](TTaskRuntime *, T *view, TDataSource *source) { view->SetDataSource(source); });
}

// Grids, inspectors and data trees also show the task popup menu their PopupMenuID names; like the data set,
// the menu may stand later in the task.
template <class T> void WireDataViewWithMenu(int type)
{
    WireDataSource<T>(type, [](TTaskRuntime *runtime, T *view, TDataSource *source) {
        view->SetDataSource(source);
        view->SetPopupMenu(qobject_cast<TPopupMenu *>(runtime->GetPopupMenu(view, view->PopupMenuID())));
    });
}

// A filter reports its changes to the frame, which also evaluates its start value and binds its list SQL.
template <class T> void WireFilterCallbacks(int type)
{
    RegisterObjectWiring(type, [](TTaskRuntime *runtime, QObject *, TTaskCollectionObject *, QObject *object) {
        auto *filter = dynamic_cast<T *>(object);
        if (!filter)
            return;
        QPointer<TTaskRuntime> self(runtime);
        filter->OnValueChanged = [self](QObject *sender) {
            if (self)
                self->Cascade().OnFilterChanged(sender);
        };
        filter->OnApply = [self](QObject *sender) {
            if (self)
                self->Cascade().OnFilterApply(sender);
        };
        filter->OnExpression = [self](QObject *sender, TTaskSQLEdit *edit, QString &value) {
            if (self)
                self->Binder().EvaluateSQLExpression(sender, edit, value);
        };
        filter->OnCustomSQLBind = [self](TFilterCustomSQLEdit *edit, TDbQuery *query) {
            if (self)
                self->Binder().BindCustomSQL(edit, query);
        };
        filter->OnDefaultChanged = runtime->DefaultsCallback();
    });
}

// Whether a bind of the combo box's list SQL names an object of the filter's own group: such a filter
// is loaded when that object has loaded, not before.
bool WaitsForItsGroup(TTaskRuntime *runtime, TTaskFilterComboBox *combo, int id)
{
    return combo->GetCustomBindCount() != 0 &&
           runtime->Cascade().BindsObjectOfGroup(combo, combo->CustomSQLText()->Binds(), runtime->Objects().at(id).GroupID);
}

// The first loading of a filter, then of the filters whose list SQL takes its value.
template <class T> void WireFilterLoading(int type)
{
    RegisterGroupWiring(2, type, [](TTaskRuntime *runtime, QObject *, TTaskCollectionObject *row, QObject *object) {
        auto *filter = dynamic_cast<T *>(object);
        if (!filter)
            return;
        if constexpr (std::is_same_v<T, TTaskFilterComboBox>)
            if (WaitsForItsGroup(runtime, filter, row->ID()))
                return;
        filter->Load(false);
        runtime->Cascade().RefreshDependentFilters(row->ID(), false);
    });
}

// The tree filter: its list binds, value-changed and apply callbacks, the values of its levels' run
// conditions, and its function words.
void WireFilterTree()
{
    RegisterObjectWiring(obtFilterTreeView, [](TTaskRuntime *runtime, QObject *, TTaskCollectionObject *,
                                               QObject *object) {
        auto *tree = qobject_cast<TTaskFilterTreeView *>(object);
        if (!tree)
            return;
        QPointer<TTaskRuntime> self(runtime);
        QPointer<TTaskFilterTreeView> sender(tree);
        tree->Wired = true;
        tree->OnCustomSQLBind = [self](TFilterCustomSQLEdit *edit, TDbQuery *query) {
            return self ? self->Binder().BindCustomSQL(edit, query) : 0;
        };
        tree->OnValueChanged = [self](QObject *o) {
            if (self)
                self->Cascade().OnFilterChanged(o);
        };
        tree->OnApply = [self](QObject *o) {
            if (self)
                self->Cascade().OnFilterApply(o);
        };
        tree->SetOnGetValue([self, sender](TRunConditionItems *, TRunConditionItem *item, bool &pass) {
            if (self)
                self->Binder().GetConditionValue(sender, item, pass);
        });
    });
    // first loading: a tree whose lists bind another object of its group loads when that object reloads
    // its dependants
    RegisterGroupWiring(2, obtFilterTreeView, [](TTaskRuntime *runtime, QObject *, TTaskCollectionObject *row,
                                                 QObject *object) {
        auto *tree = qobject_cast<TTaskFilterTreeView *>(object);
        if (!tree) {
            runtime->ReportWrongClass(row);
            return;
        }
        if (tree->HasCustomBinds()) {
            const int group = runtime->Objects().at(row->ID()).GroupID;
            bool waits = false;
            for (int i = 0; i < tree->Items()->Count(); ++i)
                waits = runtime->Cascade().BindsObjectOfGroup(tree, tree->Items()->GetItem(i)->TreeOptions()->CustomSQLText()->Binds(),
                                                  group) || waits;
            if (waits)
                return;
        }
        tree->Load(false);
        runtime->Cascade().RefreshDependentFilters(row->ID(), false);
    });
}

} // namespace

void RegisterControlWirings()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    WireFilterCallbacks<TTaskFilterComboBox>(obtFilterComboBox);
    WireFilterLoading<TTaskFilterComboBox>(obtFilterComboBox);
    WireFilterCallbacks<TTaskFilterDateTime>(obtFilterDateTime);
    WireFilterLoading<TTaskFilterDateTime>(obtFilterDateTime);
    WireFilterCallbacks<TTaskFilterMonthYear>(obtFilterMonthYear);
    WireFilterLoading<TTaskFilterMonthYear>(obtFilterMonthYear);
    WireFilterCallbacks<TTaskFilterCheckBox>(obtFilterCheckBox);
    WireFilterLoading<TTaskFilterCheckBox>(obtFilterCheckBox);
    WireFilterCallbacks<TTaskFilterEdit>(obtFilterEdit);
    WireFilterLoading<TTaskFilterEdit>(obtFilterEdit);
    WireFilterTree();
    WireButton<TTaskButton>(obtButton);
    WireButton<TTaskSpeedButton>(obtSpeedButton);
    RegisterObjectWiring(obtAction, [](TTaskRuntime *runtime, QObject *, TTaskCollectionObject *, QObject *object) {
        auto *action = qobject_cast<TTaskAction *>(object);
        if (!action)
            return;
        QPointer<TTaskRuntime> self(runtime);
        WireRunConditions(self, action, action->Running());
        action->OnUpdate = [self, sender = QPointer<TTaskAction>(action)](QObject *) {
            if (self && sender)
                self->Binder().UpdateRunEnabled(sender);
        };
    });
    // an action's short-cut works on the form of its group
    RegisterGroupWiring(1, obtAction, [](TTaskRuntime *runtime, QObject *owner, TTaskCollectionObject *, QObject *object) {
        auto *action = qobject_cast<TAction *>(object);
        if (TActionList *list = action && runtime->Frame() ? runtime->Frame()->ActionListOf(owner) : nullptr)
            action->SetActionList(list);
    });
    // a pop-up menu gets the frame's own items after the task's
    RegisterGroupWiring(1, obtPopupMenu, [](TTaskRuntime *runtime, QObject *, TTaskCollectionObject *row, QObject *object) {
        if (runtime->Frame())
            runtime->Frame()->AddFrameItems(qobject_cast<TPopupMenu *>(object), runtime->Objects().at(row->ID()).GroupID);
    });
    RegisterObjectWiring(obtToolBar, [](TTaskRuntime *runtime, QObject *, TTaskCollectionObject *, QObject *object) {
        if (auto *bar = qobject_cast<TTaskToolBar *>(object)) {
            // the filters on the bar report their defaults through it
            QPointer<TTaskRuntime> self(runtime);
            bar->OnDefaultChanged = [self](QObject *sender) {
                if (!self)
                    return;
                if (TTaskCollectionObject *row = self->FindObjectRow(sender))
                    self->SaveObjectDefaults(sender, row->ID(), 0);
            };
            bar->ArrangeObjects();
        }
    });
    RegisterObjectWiring(obtPageControl, [](TTaskRuntime *, QObject *, TTaskCollectionObject *, QObject *object) {
        if (auto *pages = qobject_cast<TTaskPageControl *>(object)) {
            pages->SetSaveIni(true);
            pages->Load();
        }
    });
    RegisterObjectWiring(obtEdit, [](TTaskRuntime *, QObject *, TTaskCollectionObject *, QObject *object) {
        if (auto *e = qobject_cast<TTaskEdit *>(object))
            e->Load();
    });
    RegisterObjectWiring(obtDBGrid, [](TTaskRuntime *runtime, QObject *, TTaskCollectionObject *, QObject *object) {
        if (auto *grid = qobject_cast<TTaskDBGrid *>(object)) {
            grid->CommandSink = runtime->Sink();
            grid->OnOpenDataSet = OpenThroughCascade(runtime);
            grid->OnDefaultChanged = runtime->DefaultsCallback();
            grid->Loaded = true;
            grid->Load(runtime->Frame() && runtime->Frame()->FromDatabase() ? 1 : 0);
        }
    });
    RegisterObjectWiring(obtDBInspector, [](TTaskRuntime *runtime, QObject *, TTaskCollectionObject *, QObject *object) {
        if (auto *inspector = qobject_cast<TTaskDBInspector *>(object)) {
            inspector->OnDefaultChanged = runtime->DefaultsCallback();
            inspector->OnOpenDataSet = OpenThroughCascade(runtime);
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
    WireDataViewWithMenu<TTaskDBGrid>(obtDBGrid);
    WireDataViewWithMenu<TTaskDBInspector>(obtDBInspector);
    WireDataViewWithMenu<TTaskDBTreeView>(obtDBTreeView);
}

} // namespace kv
