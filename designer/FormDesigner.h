#pragma once
// The form designer: a surface that shows a live root control with everything it owns as at run time,
// and lets the user select, move, size, insert and delete those components with the mouse and the
// keys. The controls themselves stay inert: their input never reaches them while they are designed.
// Every change is only reported (modified with its kind, after delete, after select, drag over and
// drag insert, can move/resize/select); what it means for the task is the listener's business.
#include "platform/ui/ComCtrls.h"
#include "platform/ui/StdCtrls.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace kv {

class TzFormDesigner;

enum TModifiedType { mtInsert, mtDelete, mtEdit, mtDouble };

// The picture a non-visual component shows on the surface; it has a place and no size of its own.
class TComponentIcon : public TGraphicControlT<QWidget> {
    Q_OBJECT
public:
    static constexpr int IconSize = 28;
    TComponentIcon(TComponent *owner, QObject *component);
    QObject *Component() const { return m_component.data(); }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QPointer<QObject> m_component;
};

// The scrolled area the designed root stands on.
class TDesignSurface : public TScrollBox {
    Q_OBJECT
public:
    explicit TDesignSurface(TComponent *owner = nullptr);
    bool ShowRuler() const { return m_showRuler; }
    void SetShowRuler(bool v) { m_showRuler = v; }
    TzFormDesigner *Designer() const { return m_designer; }
    // A class dragged from the palette: taken where a click with it chosen would insert it.
    bool DragOver(TControl *source, int x, int y, TDragState state) override;
    void DragDrop(TControl *source, int x, int y) override;

private:
    friend class TzFormDesigner;
    TzFormDesigner *m_designer = nullptr;
    bool m_showRuler = true;
};

class TDesignerOverlay;

class TzFormDesigner : public TNonVisualComponent {
    Q_OBJECT
public:
    // Sender of every event is the designer itself.
    using TModifiedEvent = std::function<void(TzFormDesigner *, QObject *obj, TModifiedType kind, bool &accept)>;
    using TDesignNotify = std::function<void(TzFormDesigner *)>;
    using TDesignDragOver =
        std::function<void(TzFormDesigner *, QObject *source, int x, int y, TDragState state, bool &accept)>;
    using TComponentAccept = std::function<void(TzFormDesigner *, QObject *component, bool &accept)>;
    using TComponentHint = std::function<void(TzFormDesigner *, QObject *component, QString &hint, bool &showHint)>;
    using TComponentName = std::function<void(TzFormDesigner *, QObject *component, QString &name)>;

    explicit TzFormDesigner(TComponent *owner = nullptr);
    ~TzFormDesigner() override;

    TDesignSurface *DesignSurface() const { return m_surface; }
    void SetDesignSurface(TDesignSurface *surface);
    // The designed root: a windowed control placed on the surface.
    TWinControl *Target() const;
    void SetTarget(TWinControl *target);
    bool Active() const { return m_active; }
    // Activation makes the root and what it owns designed (inert, selectable); reports a modification
    // unless SkipModified is set.
    void SetActive(bool v);
    bool SkipModified = false;
    // Pixels the mouse moves and sizes snap to.
    int GridSize = 8;

    // ---- selection ----
    // Selects the component alone (null: nothing); a component the designer does not show is ignored.
    void SelectComponent(QObject *component);
    // Adds to or removes from the selection.
    void AddToSelection(QObject *component);
    void ClearSelection();
    int GetSelCount() const;
    QObject *GetSel(int index) const;
    bool IsSelected(QObject *component) const;

    // ---- what the listeners read ----
    // The container an insertion goes into: the one last clicked or dropped on, else the root.
    TWinControl *ActiveContainer() const;
    // The container under the mouse while the user inserts: the one the new component would go into.
    QObject *ControlAtMouse() const { return m_underMouse.data(); }
    // Whether other controls may be placed on the control: the root, and designed controls of the task
    // types that others stand under.
    bool AcceptsControls(TWinControl *control) const;
    // Whether the component is one the designer shows (the root or a component the root owns).
    bool IsDesigned(QObject *component) const;
    // The designed component at a point of the surface's client area (icons first), or the root.
    QObject *ComponentAt(const QPoint &p) const;
    // The container that takes controls dropped at a point of the surface's client area, looking through the
    // controls being dragged (and what stands on them); null outside the root.
    TWinControl *ContainerAt(const QPoint &p, const QList<QObject *> &dragged) const;
    // Whether the listeners let the component go into the container (the drag-over query with the component
    // as its source and the container as the control under the mouse).
    bool CanDropInto(QObject *component, TWinControl *container, const QPoint &p);
    // The page control whose tab is at a point, with the page of that tab; null when no tab is there.
    TPageControl *PageTabAt(const QPoint &p, TTabSheet **page) const;
    // Where a component stands on the surface's client area.
    QRect ComponentRect(QObject *component) const;
    // The surface's icon of a non-visual component, or null.
    TComponentIcon *IconOf(QObject *component) const;
    QString ComponentName(QObject *component);
    QString ComponentHint(QObject *component, bool *show = nullptr);

    // ---- inserting ----
    // The stored class name to insert on the next click or drop; empty: none chosen. Cleared through
    // InsertDone after an insertion.
    std::function<QString()> InsertClass;
    std::function<void()> InsertDone;
    // Makes a component of the class at the point (client coordinates of the surface) inside the
    // container and asks the listeners whether it stays; the new component, or null when refused.
    QObject *InsertComponent(const QString &className, TWinControl *container, const QRect &bounds);
    // Whether a class chosen elsewhere (a palette button dragged) may be dropped at the point of the surface's
    // client area: on the root, while a class is chosen.
    bool AcceptsDropAt(const QPoint &p) const;
    // The chosen class dropped there, inserted into the container under the point as a click there inserts it;
    // the new component, or null.
    QObject *InsertDroppedAt(const QPoint &p);

    // ---- commands (what the mouse and the keys do) ----
    // Asks, then deletes the selected components; false when refused or nothing is selected.
    bool DeleteSelection();
    // Moves (dx, dy) or sizes (dw, dh) every selected component that may be; reports one edit.
    bool MoveSelection(int dx, int dy, bool snap = false);
    bool SizeSelection(int dw, int dh);
    // Makes the icons of the non-visual components the root owns that have none, and drops the icons
    // of components gone; the new components are made inert.
    void UpdateDesigned();

    TModifiedEvent OnModified;
    TDesignNotify OnAfterDelete, OnAfterSelect;
    TDesignDragOver OnDragOver;
    TComponentAccept OnDragInsert, OnCanMove, OnCanResize, OnCanSelect;
    TComponentHint OnGetComponentHint;
    TComponentName OnGetComponentName;

    bool CanMove(QObject *component);
    bool CanResize(QObject *component);
    bool CanSelect(QObject *component);
    void Modified(QObject *obj, TModifiedType kind, bool &accept);
    void Modified(QObject *obj, TModifiedType kind);

    // The overlay that takes the mouse and the keys over the designed controls (tests drive it).
    QWidget *Overlay() const;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    friend class TDesignerOverlay;
    void MakeInert(QWidget *w);
    void SelectionChanged();
    void PruneSelection();
    void ComponentGone(QObject *component);
    void PlaceIcon(TComponentIcon *icon);
    QList<QObject *> LiveSelection() const;
    // Left and top in the container's client area of a point of the surface, on the grid.
    QPoint PlaceIn(TWinControl *container, const QPoint &p) const;

    QPointer<TDesignSurface> m_surface;
    QPointer<QWidget> m_target; // of the target control
    QPointer<TDesignerOverlay> m_overlay;
    QList<QPointer<QObject>> m_selection;
    QList<QPointer<TComponentIcon>> m_icons;
    QPointer<QWidget> m_activeContainer;
    QPointer<QObject> m_underMouse;
    bool m_active = false;
};

} // namespace kv
