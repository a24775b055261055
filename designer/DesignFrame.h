#pragma once
// The design surface of the task designer's centre: a form, the root or a frame shown with its visual
// objects as at run time, where the user places, moves, sizes, selects and deletes them. The frame
// passes every notification of its form designer on to whoever listens (the designer window).
#include "components/BaseForms.h"
#include "designer/FormDesigner.h"

namespace kv {

class TTask;
class TTaskCollectionObject;

class TDesignFrame : public TMFrame {
    Q_OBJECT
public:
    explicit TDesignFrame(TComponent *owner = nullptr);

    TzFormDesigner *Designer = nullptr;
    TDesignSurface *Surface = nullptr;
    // The task whose rows the frame builds; the objects are made without an event sink.
    TTask *Task = nullptr;
    // The task's key (its node's ID): a page running it gives the size its main form runs at.
    QString TaskKey;

    // The designer's events, passed on unchanged; the three permission queries as one with their kind:
    // 0 move, 1 resize, 2 select.
    std::function<void(QObject *sender, QObject *obj, TModifiedType kind, bool &accept)> OnModified;
    std::function<void(QObject *sender)> OnAfterDelete, OnAfterSelect;
    std::function<void(QObject *sender, QObject *source, int x, int y, TDragState state, bool &accept)> OnDragOver;
    std::function<void(QObject *sender, QObject *component, bool &accept)> OnDragInsert;
    std::function<void(QObject *sender, QObject *component, bool &accept, int kind)> OnCanModify;
    std::function<void(QObject *sender, QObject *component, QString &hint, bool &showHint)> OnGetComponentHint;
    std::function<void(QObject *sender, QObject *component, QString &name)> OnGetComponentName;

    // The live object of a row placed on the surface (its owner and parent); null when the factory gives
    // none or the object is not a windowed control.
    TWinControl *CreateObject(const TTaskCollectionObject *row);
    // Designs the component: it becomes the designer's target, and the designer is activated without
    // reporting a modification.
    void Activate(TWinControl *component);
    // The container of a component being inserted: the designer's active pane, else the designed root.
    TWinControl *GetActiveContainer() const;

    // The client size of a page running the designed task: the page the designer was opened from, else a shown
    // page of the same task; empty when none runs.
    QSize RunningPageSize() const;
    // Places the designed root on the surface. A task's main form stands at the client size of the page it runs
    // in, so that the same placing puts every control where it will run; without a running page it fills the
    // surface. Below the form's size the surface scrolls.
    void PlaceRoot(TWinControl *root, bool mainForm);
};

} // namespace kv
