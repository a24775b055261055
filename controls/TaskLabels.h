#pragma once
// The static decoration objects of a task: labels, 3-D labels, group boxes and bevels. They carry no
// object ID, fire no events and answer no functions: the object factory makes, places and fills them, and
// they take part in a task only through their published properties, written into the task text by the
// geometry storing rule.
#include "components/BaseControls.h"
#include "components/Label3D.h"
#include "controls/TaskGeometry.h"
#include "platform/ui/StdCtrls.h"

namespace kv {

// Transparent unless the text says otherwise: the text carries Transparent only when it is off.
class TTaskLabel : public TBaseLabel {
    Q_OBJECT
    KV_P_AutoSize KV_P_Constraints KV_P_Align KV_P_Top KV_P_Left KV_P_Width KV_P_Height
    Q_PROPERTY(kv::ui::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(kv::ui::TTextLayout Layout READ Layout WRITE SetLayout)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    KV_P_Visible
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    KV_P_ParentColor KV_P_ParentFont
public:
    explicit TTaskLabel(TComponent *owner = nullptr) : TBaseLabel(owner) { SetTransparent(true); }
    KV_TASK_GEOMETRY_STORED_TESTS
    Q_INVOKABLE bool IsAutoSizeStored() const { return !AutoSize(); }
    Q_INVOKABLE bool IsAlignmentStored() const { return Alignment() != taLeftJustify; }
    Q_INVOKABLE bool IsLayoutStored() const { return Layout() != tlTop; }
    Q_INVOKABLE bool IsTransparentStored() const { return !Transparent(); }
    Q_INVOKABLE bool IsWordWrapStored() const { return WordWrap(); }
};

// Made auto-sized, opaque and with antialiased text; stored values override these.
class TTaskLabel3D : public TLabel3D {
    Q_OBJECT
    KV_P_Constraints KV_P_Align KV_P_Top KV_P_Left KV_P_Width KV_P_Height
public:
    explicit TTaskLabel3D(TComponent *owner = nullptr);
    KV_TASK_GEOMETRY_STORED_TESTS
};

// A group box whose Enabled is pushed to every control it owns, both ways.
class TBaseGroupBox : public TGroupBox {
    Q_OBJECT
    KV_P_Constraints KV_P_Align KV_P_Top KV_P_Left KV_P_Width KV_P_Height KV_P_Visible KV_P_Enabled
public:
    explicit TBaseGroupBox(TComponent *owner = nullptr) : TGroupBox(owner) {}
    KV_TASK_GEOMETRY_STORED_TESTS
    // Unchanged values touch nothing; a change overwrites the Enabled of every owned control.
    void SetEnabled(bool value) override;
};

class TTaskGroupBox : public TBaseGroupBox {
    Q_OBJECT
public:
    explicit TTaskGroupBox(TComponent *owner = nullptr) : TBaseGroupBox(owner) {}
};

class TTaskBevel : public TBevel {
    Q_OBJECT
    KV_P_Constraints KV_P_Align KV_P_Top KV_P_Left KV_P_Width KV_P_Height
public:
    explicit TTaskBevel(TComponent *owner = nullptr) : TBevel(owner) {}
    KV_TASK_GEOMETRY_STORED_TESTS
};

} // namespace kv
