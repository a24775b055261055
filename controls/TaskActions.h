#pragma once
// The command and navigation objects of a task: actions that fire the task's events, the tool bar that
// lays out buttons, separators and filters in the order of the task's objects, and page controls whose
// sheets fire events when shown, hidden or activated by a function.
#include "components/Remembering.h"
#include "components/ToolBar.h"
#include "controls/TaskGeometry.h"
#include "controls/TaskObjectIds.h"
#include "platform/ui/ActnList.h"
#include "taskmodel/RunConditions.h"
#include "taskmodel/TaskEvents.h"
#include "taskmodel/TaskInterfaces.h"

#include <QList>
#include <QPointer>

namespace kv {

class TTaskCollectionObject;
class TMCheckBox;

// Runs only through its events; a second run while the first still goes does nothing.
class TTaskAction : public TAction, public TTaskObjectID, public ITaskObject {
    Q_OBJECT
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
    Q_PROPERTY(kv::TTaskRunning *Running READ Running)
public:
    explicit TTaskAction(TComponent *owner = nullptr);
    ~TTaskAction() override;

    Q_INVOKABLE bool IsShortCutStored() const { return ShortCut() != 0; }
    Q_INVOKABLE bool IsHintStored() const { return !Hint().isEmpty(); }
    Q_INVOKABLE bool IsImageIndexStored() const { return ImageIndex() != -1; }

    void SetOID(int oid);
    TTaskEvents *Events() const { return m_events; }
    TTaskRunning *Running() const { return m_running; }
    // The tool button or status button that shows the action (set by the object factory).
    QObject *Control() const { return m_control; }
    void SetControl(QObject *control) { m_control = control; }
    void SetCommandSink(TTaskEventSink sink) { m_sink = std::move(sink); }
    bool Busy() const { return m_busy; }

    // etBeforeExecute (may cancel), the action's own handling, etExecute.
    bool Execute() override;
    // "Execute" on an enabled action; false from Execute sets cancel.
    void CallFunction(const QString &function, bool &cancel) override;

private:
    QPointer<QObject> m_control;
    TTaskEvents *m_events;
    TTaskRunning *m_running;
    TTaskEventSink m_sink;
    bool m_busy = false;
};

class TTaskToolButton : public TToolButton {
    Q_OBJECT
public:
    explicit TTaskToolButton(TComponent *owner = nullptr) : TToolButton(owner) {}
};

class TTaskToolSeparator : public TToolButton {
    Q_OBJECT
public:
    explicit TTaskToolSeparator(TComponent *owner = nullptr);
    Q_INVOKABLE bool IsWidthStored() const { return Width() != 6; }
    // Always a separator: a stored style would set the width back to 6 when read.
    Q_INVOKABLE bool IsStyleStored() const { return false; }
};

// What a filter placed on a tool bar offers the bar: its caption, whether it wants an on/off box, and
// the hand-over of that box. Filter classes implement it beside their control base.
class TToolBarFilter {
public:
    virtual ~TToolBarFilter() = default;
    virtual QString FilterCaption() const = 0;
    virtual bool VisibleCheckBox() const { return false; }
    // The bar's on/off box for the filter, or null when it has none.
    virtual void SetFilterCheckBox(TMCheckBox * /*box*/) {}
    // Where the filter reports a change of its stored defaults: (sender, object ID, argument).
    std::function<void(QObject *sender, int objectId, int arg)> OnDefaultChanged;
};

class TTaskToolBar : public TMToolBar, public TTaskImageListID {
    Q_OBJECT
    KV_P_ImageListID
    KV_P_Align KV_P_Top KV_P_Left KV_P_Width KV_P_Height KV_P_Visible KV_P_AutoSize
    Q_PROPERTY(kv::ui::TEdgeBorders EdgeBorders READ EdgeBorders WRITE SetEdgeBorders)
public:
    explicit TTaskToolBar(TComponent *owner = nullptr);
    // The bar is made top-aligned, so alNone is what must be written and alTop need not be.
    Q_INVOKABLE bool IsAlignStored() const { return Align() != alTop; }
    Q_INVOKABLE bool IsTopStored() const { return IsGeometryPositionStored(this); }
    Q_INVOKABLE bool IsLeftStored() const { return IsGeometryPositionStored(this); }
    Q_INVOKABLE bool IsWidthStored() const { return IsGeometryWidthStored(this); }
    Q_INVOKABLE bool IsHeightStored() const { return IsGeometryHeightStored(this); }
    KV_IMAGE_LIST_ID_STORED_TEST
    Q_INVOKABLE bool IsAutoSizeStored() const { return !AutoSize(); }
    Q_INVOKABLE bool IsEdgeBordersStored() const;

    struct TBarObject {
        TTaskCollectionObject *Row;
        QPointer<QObject> Control;
    };
    const QList<TBarObject> &Objects() const { return m_objects; }

    // A separator for a separator row, else a tool button; owned by owner, no parent yet.
    TToolButton *CreateButton(TComponent *owner, TTaskCollectionObject *row, TToolButtonStyle style);
    void AddObject(TTaskCollectionObject *row, QObject *control);
    // Parents the objects left to right in their order, each filter with its caption, on/off box,
    // splitter and divider; the bar is shown afterwards whatever it was.
    void ArrangeObjects();

    std::function<void(QObject *sender)> OnDefaultChanged;

private:
    QList<TBarObject> m_objects;
};

class TTaskPageControl : public TMPageControl, public TTaskObjectID, public TTaskImageListID {
    Q_OBJECT
    KV_P_Constraints KV_P_Align KV_P_Top KV_P_Left KV_P_Width KV_P_Height
    KV_P_ImageListID
public:
    explicit TTaskPageControl(TComponent *owner = nullptr);
    KV_TASK_GEOMETRY_STORED_TESTS
    KV_IMAGE_LIST_ID_STORED_TEST
};

class TTaskTabSheet : public TTabSheet, public TTaskObjectID, public ITaskObject {
    Q_OBJECT
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
public:
    explicit TTaskTabSheet(TComponent *owner = nullptr);
    ~TTaskTabSheet() override;
    Q_INVOKABLE bool IsImageIndexStored() const { return ImageIndex() != -1; }

    void SetOID(int oid);
    TTaskEvents *Events() const { return m_events; }
    void SetCommandSink(TTaskEventSink sink) { m_sink = std::move(sink); }

    void DoShow() override;
    void DoHide() override;
    // "Active": etBeforeActive (a cancel sets cancel), then the sheet becomes the active page.
    void CallFunction(const QString &function, bool &cancel) override;

private:
    TTaskEvents *m_events;
    TTaskEventSink m_sink;
};

} // namespace kv
