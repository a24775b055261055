#pragma once
// The task designer window as its object tree commands and its surface side see it: what a side needs of the
// window itself, read through this face, so that neither reaches up into the window's own header. The window
// (TTaskDesignerDialog) is the one that implements it. The task's changes and the selection go through their
// owner (TDesignedTask), the centre's editor and live objects through theirs (TDesignerCentre); each side is
// given both.
#include <QString>
#include <functional>

namespace kv {

class TClassInspector;
class TDesignerDialog;
class THost;
class TTaskCollectionObject;
class TTreeNode;

class TDesignerWindow {
public:
    virtual ~TDesignerWindow() = default;

    // The window itself: the owner of the dialogs its sides open, and of their settings.
    virtual TDesignerDialog &Window() = 0;
    virtual THost *Host() const = 0;
    virtual QString SettingsKey() const = 0;
    // What the palette class chosen is for and where it may stand, or why a gesture placed nothing.
    virtual void ShowStatus(const QString &text) = 0;

    // Selects the object (none or 0: the first object), through the owner of the selection, once the editor
    // being left has been checked; false when there is no such object.
    virtual bool SelectObject(int objectId) = 0;
    // The object tree filled again from the rows.
    virtual void FillTree() = 0;
    // False while the window itself follows a selection: what its views report then is no gesture.
    virtual bool TreeEventsEnabled() const = 0;
    virtual void WithoutTreeEvents(const std::function<void()> &fn) = 0;

    // The inspector, and the values typed into it or into the centre's editor taken (false: refused, the user
    // has been told).
    virtual TClassInspector *ClassInspector() const = 0;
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
};

} // namespace kv
