#pragma once
// The task designer's side of the design surface: the live objects of a form, the root or a frame built on
// it from their rows, and what the window does with everything the surface reports. Every change of the
// task is made here, on the rows and in the window's ObjectMap; the surface only shows and reports. Owned by
// the window.
#include "designer/FormDesigner.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <map>
#include <vector>

namespace kv {

class TComponent;
class TTaskCollectionObject;
class TDesignerWindow;
struct TListObjects;

class TTaskDesignerSurface {
public:
    explicit TTaskDesignerSurface(TDesignerWindow &dialog);
    TTaskDesignerSurface(const TTaskDesignerSurface &) = delete;
    TTaskDesignerSurface &operator=(const TTaskDesignerSurface &) = delete;

    // Builds the surface of a form, the root or a frame in the window's centre with its live objects.
    void BuildDesignSurface(TTaskCollectionObject *editorRoot);
    // The surface component that stands for a task object: an action's tool or status button, a button's
    // or menu item's action, else the object itself.
    QObject *GetTaskObject(QObject *component) const;
    // A live object paired with its row in the window's map: a pair leaves with its object; rows deleted on
    // the surface take their pairs along, and their objects are freed once the surface has deleted what it
    // selected.
    // withText: its text kept as it stands now (the surface's objects keep theirs once a gesture may reach them).
    void MapObject(QObject *object, TTaskCollectionObject *row, bool withText = true);
    // The text a designed object stood with before the user's gestures, or was last written with (null: none
    // kept: no gesture reached it).
    const QString *BuiltText(QObject *object) const;
    // Whether a surface object's text is still the one kept for it (its row then keeps its own text); a
    // different one is kept from now on, as its row takes it.
    bool UnchangedOnSurface(QObject *object, const QString &text);
    // A gesture may change the object next (it is selected or inspected): it and the objects standing inside it
    // keep their texts as they are now, where none is kept yet. The open takes no object's text: a panel that
    // centres its objects moves them once shown, which is no change of theirs.
    void KeepTextsOf(QObject *object);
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
    TTaskCollectionObject *MappedRow(QObject *component) const;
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
    // The mapped objects whose widgets stand inside the object's widget.
    std::vector<QObject *> ObjectsInside(QObject *object) const;
    void KeepText(QObject *object);
    // After any change on the surface (a placement, a deletion, a drag in or out, a size or place typed in the
    // inspector): every panel that centres its objects centres their block as the load will, and a block that
    // moved, or one of whose objects was written, is written whole where it stands, so that its rows share one
    // frame. A block nothing touched keeps its rows' texts.
    void SettleCentredBlocks();
    // The object's row written as it stands, whatever text was kept for it.
    void WriteAsShown(QObject *object, TTaskCollectionObject *row);

    TDesignerWindow &D;
    std::vector<QPointer<QObject>> m_surfaceOrphans;
    std::map<QObject *, QString> m_builtText;
    // The objects whose rows were written since the last settling of the centred blocks.
    QSet<QObject *> m_written;
    // The context of the surface's connections: declared last, it goes first, before the maps they change.
    QObject m_surfaceContext;
};

} // namespace kv
