#pragma once
// The task designer window as its object tree commands and its surface side see it: the parts they work on,
// read through this face, so that neither reaches up into the window's own header. The window
// (TTaskDesignerDialog) is the one that implements it; the task's changes and the selection go through its
// owner (Designed).
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <vector>

class QObject;

namespace kv {

class TBaseTreeView;
class TClassInspector;
class TDesignerDialog;
class TDesignFrame;
class TDesignedTask;
class THost;
class TMFrame;
class TPanel;
class TTask;
class TTaskCollectionObject;
class TTreeNode;
class TTreeView;
class TWinControl;

class TDesignerWindow {
public:
    virtual ~TDesignerWindow() = default;

    // The window itself: the owner of the dialogs its sides open, and of their settings.
    virtual TDesignerDialog &Window() = 0;
    virtual THost *Host() const = 0;
    virtual QString SettingsKey() const = 0;

    virtual TTask *Task() const = 0;
    virtual const QString &TaskID() const = 0;
    // The owner of the task's changes and of the selection.
    virtual TDesignedTask *Designed() const = 0;
    // Selects the object (none or 0: the first object), through the owner; false when there is no such object.
    virtual bool SelectObject(int objectId) = 0;

    virtual TBaseTreeView *TreeView() const = 0;
    virtual void FillTree() = 0;
    virtual void FillTreeLevel(TTreeView *tree, TTreeNode *parentNode, int parentId) = 0;
    virtual TClassInspector *ClassInspector() const = 0;
    // The live object the inspector shows (null: none).
    virtual QObject *InspectedObject() const = 0;
    virtual TPanel *CenterPanel() const = 0;
    virtual void ShowStatus(const QString &text) = 0;
    virtual void ShowObjectCaption(const TTaskCollectionObject *row) = 0;

    // The centre: the design surface's frame (null for none), the live root on it, the ID of the object whose
    // editor it shows (0: rebuilt at the next selection), and the live objects it built with their rows.
    virtual TDesignFrame *Surface() const = 0;
    virtual TWinControl *DesignRoot() const = 0;
    virtual int EditorRootID() const = 0;
    virtual const std::map<QObject *, TTaskCollectionObject *> &ObjectMap() const = 0;
    virtual void LeaveCentre() = 0;
    // False while the window itself follows a selection: what its views report then is no gesture.
    virtual bool TreeEventsEnabled() const = 0;
    virtual void WithoutTreeEvents(const std::function<void()> &fn) = 0;

    // What the surface side tells the window it built and mapped.
    virtual void SurfaceBuilt(TMFrame *frame) = 0;
    virtual void RootBuilt(TWinControl *root) = 0;
    virtual void MapObject(QObject *object, TTaskCollectionObject *row) = 0;
    virtual void UnmapObject(QObject *object, const TTaskCollectionObject *row) = 0;
    virtual std::vector<QObject *> UnmapRows(const QSet<const TTaskCollectionObject *> &rows) = 0;

    // Writing typed values back.
    virtual void StoreObjectXML(QObject *object, TTaskCollectionObject *row) = 0;
    virtual bool TakeInspectorEdit() = 0;
    virtual bool TakeTypedText() = 0;

    // The name dialog of an object placed from the palette, in the tree or on the surface: the name kept as
    // typed; false when cancelled.
    virtual bool AskNewObjectName(int type, QString &name) = 0;
    // The class chosen on the palette placed for a gesture pointing at the object (0: the top level), where
    // the owner's rule puts it, its name asked; the new ID, 0 for none.
    virtual int PlaceChosenObject(int pointedId) = 0;

    // The row a tree node stands for (null for none).
    static TTaskCollectionObject *NodeRow(const TTreeNode *node);
    // The picture of a row's type in trees and lists (-1 for none).
    static int ObjectImageIndex(int type);
    // Whether the designer shows and writes objects of the type: the root and the palette's types.
    static bool IsDesignedType(int type);
    // The properties the inspector shows and the designer writes for such a type (empty: every stored one);
    // empty for any other type.
    static QString ObjectPropertyList(int type);
};

} // namespace kv
