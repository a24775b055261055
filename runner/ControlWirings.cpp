#include "runner/ControlWirings.h"

#include "controls/TaskActions.h"
#include "controls/TaskEditors.h"
#include "runner/TaskMainFrame.h"
#include "taskmodel/TaskObjects.h"

namespace kv {

namespace {

// Editors that take their data source through AssignDataSource.
template <class T> void WireFieldEditor(int type)
{
    RegisterObjectWiring(type, [](TTaskMainFrame *frame, QObject *, TTaskCollectionObject *, QObject *object) {
        if (auto *e = qobject_cast<T *>(object))
            e->AssignDataSource(frame->GetDataSource(object, e->DataSetID()));
    });
}

// The image and the HTML view take the data source as it is.
template <class T> void WireFieldView(int type)
{
    RegisterObjectWiring(type, [](TTaskMainFrame *frame, QObject *, TTaskCollectionObject *, QObject *object) {
        if (auto *e = qobject_cast<T *>(object))
            e->SetDataSource(frame->GetDataSource(object, e->DataSetID()));
    });
}

} // namespace

void RegisterControlWirings()
{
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
    WireFieldEditor<TTaskDBEdit>(obtDBEdit);
    WireFieldEditor<TTaskDBMemo>(obtDBMemo);
    WireFieldEditor<TTaskDBDateTime>(obtDBDateTime);
    WireFieldEditor<TTaskDBNumber>(obtDBNumber);
    WireFieldEditor<TTaskDBCheckBox>(obtDBCheckBox);
    WireFieldEditor<TTaskDBLookup>(obtDBLookup);
    WireFieldView<TTaskDBImage>(obtDBImage);
    WireFieldView<TTaskDBWebBrowser>(obtDBWebBrowser);
}

} // namespace kv
