#pragma once
// The task designer's side of the design surface: the live objects of a form, the root or a frame built on
// it from their rows, and what the window does with everything the surface reports. Every change of the
// task is made here, through the task's owner (TDesignedTask); what it built is mapped in the centre's
// owner (TDesignerCentre); the surface only shows and reports. Owned by the window.
#include "designer/FormDesigner.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

namespace kv {

class TComponent;
class TTaskCollectionObject;
class TDesignedTask;
class TDesignerCentre;
class TDesignerWindow;
struct TListObjects;

class TTaskDesignerSurface {
public:
    TTaskDesignerSurface(TDesignerWindow &window, TDesignedTask &designed, TDesignerCentre &centre);
    TTaskDesignerSurface(const TTaskDesignerSurface &) = delete;
    TTaskDesignerSurface &operator=(const TTaskDesignerSurface &) = delete;

    // Builds the surface of a form, the root or a frame in the window's centre with its live objects.
    void BuildDesignSurface(TTaskCollectionObject *editorRoot);
    // The surface component that stands for a task object: an action's tool or status button, a button's
    // or menu item's action, else the object itself.
    QObject *GetTaskObject(QObject *component) const;
    // Writes back what the surface's gesture changed: the selected objects (the designed root when none is)
    // with the objects standing inside them; the rest keep their rows' texts. Panels that centre their objects
    // then settle (SettleCentredBlocks).
    void StoreSelected();
    // Whether the surface's selection (the designed root when none) stands for the row, its first object
    // being the row's: then the objects for the inspector, in selection order, each with its class's list.
    bool SelectionStandsFor(const TTaskCollectionObject *row, std::vector<TListObjects> &objects) const;

private:
    void CreateChildren(TComponent *parent, int parentId);
    void DesignModified(QObject *component, TModifiedType kind, bool &accept);
    void DesignAfterDelete();
    void DesignAfterSelect();
    void DesignDragOver(QObject *source, bool &accept);
    void DesignDragInsert(QObject *component, bool &accept);
    void CanModifyComponent(QObject *component, bool &accept, int kind);
    void GetComponentHint(QObject *component, QString &hint);
    void GetComponentName(QObject *component, QString &name);
    QObject *SurfaceObject(QObject *component) const;
    void ForgetRows(int id);
    // The row the surface's selection stands for first (the designed root's when none is selected), with the
    // objects for the inspector.
    TTaskCollectionObject *SelectionRow(std::vector<TListObjects> &objects) const;
    // Whether an object without a face refused where it was pointed goes where the tree would put it for a
    // click on the designed root (its data).
    bool GoesIntoTheData(int type) const;
    // The row of a surface control takes the parent the control now stands in; true when it changed.
    bool FollowSurfaceParent(QObject *component, TTaskCollectionObject *row);
    bool SurfaceEntry(QObject *component, QString &caption, QString &display, QString &className) const;
    // After any change on the surface (a placement, a deletion, a drag in or out, a size or place typed in the
    // inspector): every panel that centres its objects centres their block as the load will, and a block that
    // moved, or one of whose objects was written, is written whole where it stands, so that its rows share one
    // frame. A block nothing touched keeps its rows' texts.
    void SettleCentredBlocks();

    TDesignerWindow &W;
    TDesignedTask &Designed;
    TDesignerCentre &Centre;
    std::vector<QPointer<QObject>> m_surfaceOrphans;
};

} // namespace kv
