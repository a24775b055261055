#pragma once
// Layout objects of a task: the container (built and wired as a unit), plain groups and frames,
// the panel that keeps its children centred, and the size panel that remembers its size per user.
// Geometry is written to the task text only where it carries information.
#include "components/ControlHelpers.h"
#include "components/SplitPanels.h"
#include "controls/TaskForms.h"
#include "controls/TaskGeometry.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/TaskBases.h"
#include "taskmodel/TaskInterfaces.h"

namespace kv {

using TTaskControl = TTaskControlT<TControlT<QWidget>>;

// A unit of objects the runner builds and wires as a whole; it tells the runner when it goes.
class TTaskContainer : public TTaskControl {
    Q_OBJECT
public:
    explicit TTaskContainer(TComponent *owner = nullptr);
    TObjectNotify OnObjectDestroy;
    void BeforeDestruction() override;

private:
    bool m_destroyFired = false;
};

// Plain holders of other objects.
class TTaskGroup : public TControlT<QWidget> {
    Q_OBJECT
public:
    explicit TTaskGroup(TComponent *owner = nullptr);
};

class TTaskFrame : public TBaseFrame {
    Q_OBJECT
public:
    explicit TTaskFrame(TComponent *owner = nullptr);
};

// A panel that keeps its non-aligned children centred once the task is wired.
class TTaskPanel : public TCustomPanel {
    Q_OBJECT
    Q_CLASSINFO("kv.ClassLibrary", "true")
    KV_P_Name KV_P_Tag
    KV_P_Constraints
    Q_PROPERTY(kv::ControlEnums::TCmpMovingTypes MovingTypes READ MovingTypes WRITE SetMovingTypes)
    KV_P_Align KV_P_Top KV_P_Left KV_P_Width KV_P_Height KV_P_Visible KV_P_Enabled
    Q_PROPERTY(kv::ControlEnums::TBevelEdges BevelEdges READ BevelEdges WRITE SetBevelEdges)
    Q_PROPERTY(kv::ui::TBevelCut BevelInner READ BevelInner WRITE SetBevelInner)
    Q_PROPERTY(kv::ControlEnums::TBevelKind BevelKind READ BevelKind WRITE SetBevelKind)
    Q_PROPERTY(kv::ui::TBevelCut BevelOuter READ BevelOuter WRITE SetBevelOuter)
    Q_PROPERTY(int BevelWidth READ BevelWidth WRITE SetBevelWidth)
    Q_PROPERTY(int BorderWidth READ BorderWidth WRITE SetBorderWidth)
    Q_PROPERTY(kv::ui::TBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(bool ParentBackground READ ParentBackground WRITE SetParentBackground)
    KV_P_ParentColor
    Q_PROPERTY(bool ParentCtl3D READ ParentCtl3D WRITE SetParentCtl3D)
    KV_P_ParentFont
    KV_P_Anchors KV_P_Caption KV_P_Color KV_P_Font KV_P_TabOrder KV_P_TabStop
    Q_PROPERTY(bool Ctl3D READ Ctl3D WRITE SetCtl3D)
public:
    explicit TTaskPanel(TComponent *owner = nullptr);
    KV_CONTROL_STORED_TESTS
    KV_TASK_GEOMETRY_STORED_TESTS
    Q_INVOKABLE bool IsMovingTypesStored() const { return m_movingTypes != TCmpMovingTypes(); }
    Q_INVOKABLE bool IsBevelEdgesStored() const { return m_bevelEdges != AllEdges(); }
    Q_INVOKABLE bool IsBevelInnerStored() const { return BevelInner() != bvNone; }
    Q_INVOKABLE bool IsBevelKindStored() const { return m_bevelKind != bkNone; }
    Q_INVOKABLE bool IsBevelOuterStored() const { return BevelOuter() != bvRaised; }
    Q_INVOKABLE bool IsBevelWidthStored() const { return BevelWidth() != 1; }
    Q_INVOKABLE bool IsBorderWidthStored() const { return BorderWidth() != 0; }
    Q_INVOKABLE bool IsBorderStyleStored() const { return BorderStyle() != bsNone; }
    Q_INVOKABLE bool IsParentBackgroundStored() const { return !ParentBackground(); }
    Q_INVOKABLE bool IsParentCtl3DStored() const { return !ParentCtl3D(); }

    static TBevelEdges AllEdges() { return TBevelEdges(beLeft) | beTop | beRight | beBottom; }
    TCmpMovingTypes MovingTypes() const { return m_movingTypes; }
    void SetMovingTypes(TCmpMovingTypes v) { m_movingTypes = v; }
    TBevelEdges BevelEdges() const { return m_bevelEdges; }
    void SetBevelEdges(TBevelEdges v);
    TBevelKind BevelKind() const { return m_bevelKind; }
    void SetBevelKind(TBevelKind v);
    bool IsLoaded() const { return m_loaded; }
    // From the wiring on, every resize re-centres the children.
    void SetLoaded() { m_loaded = true; }

protected:
    void BoundsChanged(bool sizeChanged) override;
    void WidgetShowHide(bool shown) override;
    void Paint() override;

private:
    bool m_loaded = false;
    TCmpMovingTypes m_movingTypes;
    TBevelEdges m_bevelEdges = AllEdges();
    TBevelKind m_bevelKind = bkNone;
};

// A collapsible split panel of a task; its size and collapsed state are kept per user.
class TTaskSizePanel : public TMNetScapePanel, public ITaskDefaults, public ITaskHandlers {
    Q_OBJECT
    Q_PROPERTY(bool SaveIni READ SaveIni WRITE SetSaveIni)
    KV_P_Constraints
    Q_PROPERTY(kv::ControlEnums::TCmpMovingTypes MovingTypes READ MovingTypes WRITE SetMovingTypes)
    KV_P_Align KV_P_Top KV_P_Left KV_P_Width KV_P_Height
public:
    QStringList UnsetHandlers() const override
    {
        return UnsetOf({{"OnDefaultChanged", bool(OnDefaultChanged)}});
    }
    explicit TTaskSizePanel(TComponent *owner = nullptr);
    KV_TASK_GEOMETRY_STORED_TESTS
    Q_INVOKABLE bool IsSaveIniStored() const { return !SaveIni(); }
    Q_INVOKABLE bool IsMovingTypesStored() const { return m_movingTypes != TCmpMovingTypes(); }

    int OID() const { return m_oid; }
    void SetOID(int oid) { m_oid = oid; }
    TCmpMovingTypes MovingTypes() const { return m_movingTypes; }
    void SetMovingTypes(TCmpMovingTypes v) { m_movingTypes = v; }
    bool IsLoaded() const { return m_loaded; }
    TDefaultChanged OnDefaultChanged;

    // The per-user size against the reference size of the window being wired; then re-centring starts.
    void Load(int width, int height);
    void SaveDefaultOptions(int width, int height) override;
    // Against the size of the group's window.
    bool SaveDefaults(int width, int height) override
    {
        SaveDefaultOptions(width, height);
        return true;
    }
    void RestoreDefaults(int width, int height) override { RestoreDefaultOptions(width, height); }
    // The task text says where the panel sits: the remembered size waits for the runner's Load.
    void Loaded() override;

protected:
    void BoundsChanged(bool sizeChanged) override;
    void WidgetShowHide(bool shown) override;

private:
    bool m_loaded = false;
    int m_oid = 0;
    TCmpMovingTypes m_movingTypes;
};

} // namespace kv
