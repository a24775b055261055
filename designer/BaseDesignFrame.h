#pragma once
// The base every editor frame of the task designer's centre derives from; which frame edits which
// object type is kept apart, in DesignFrameRegistry.h.
#include "components/BaseForms.h"

#include <QPointer>
#include <QTreeWidget>
#include <functional>

namespace kv {

class TClassInspector;
class TControl;
class TDbSession;
class TListView;
class TStatusBar;
class TTreeView;
class TTask;
class TTaskCollectionObject;

class TBaseDesignFrame : public TMFrame {
    Q_OBJECT
public:
    explicit TBaseDesignFrame(TComponent *owner = nullptr);
    ~TBaseDesignFrame() override;

    // The frame's change notification (sender, whether the inspector must read the object again).
    std::function<void(TBaseDesignFrame *sender, bool refreshInspector)> OnModified;
    // The task being designed; the group sets it before Load.
    TTask *Task = nullptr;

    void DoModified(bool refreshInspector);
    // The session the task is designed on: its host's (the owner chain's host without a task).
    TDbSession *Session() const;
    // The live object of a row, owned by this frame, not placed on any control; null for a type the
    // factory does not build.
    QObject *CreateObject(const TTaskCollectionObject *row);

    // Builds the frame for the row's live object and shows it; returns that object (the one the
    // inspector edits).
    virtual QObject *Load(TTaskCollectionObject *row) = 0;
    // Commits pending edits into the live object; false keeps the user on the object.
    virtual bool Check() { return true; }
    // Whether the frame holds text the user typed that its object does not have yet (Check would write it): a
    // close without saving asks first.
    virtual bool HoldsTypedText() const { return false; }
    // The designer window was resized.
    virtual void DesignerResized() {}
    // Says a word in the status line of the window the frame stands in (the designer's), when it has one; the
    // word leaves with the frame.
    void ShowStatus(const QString &text);

protected:
    // Widens the frame's side pane the inspector stands in until the names and values of its rows stand whole, up to
    // two thirds of the frame: what stands beside it keeps a third. A pane already wider stays as it is.
    void FitPaneToInspector(TClassInspector *inspector);
    // The list filling the frame's middle shows its columns whole: a cut column widened to its title and texts,
    // a wider one narrowed to them while the columns pass the list's width, then the frame's side panes
    // narrowed by what the columns still lack, each down to a third of the frame. Remembered, so that an
    // inspector's pane widens only into the room the list leaves.
    void GiveListItsColumns(TListView *list);
    // The tree filling the frame's middle shows its names whole as the list its columns: the side panes yield to
    // it as far as a third of the frame, and an inspector's pane widens only into the room it leaves (the
    // inspector's names wrap instead).
    void GiveTreeItsNames(TTreeView *tree);

private:
    // The frame's side panes narrowed by what the remembered list or tree still lacks, each down to a third of
    // the frame (only the split panes yield: a tool bar keeps its buttons).
    void YieldPanesToList();
    // The width the remembered list needs to show its columns (a tree: its widest name at its depth), its frame
    // and scroll bar.
    int ListNeed() const;
    // The frame's own child the remembered list stands in (the list itself when it stands on the frame).
    TControl *ListHolder() const;
    // The most a side pane may take: two thirds of the frame, less what a list beside it needs.
    int PaneLimit(const TControl *pane) const;
    QTreeWidget *m_list = nullptr; // a list view or a tree view
    QPointer<TStatusBar> m_statusLine;
    QString m_status;
};

} // namespace kv
