#pragma once
// The windows of a running task: the frame base, the root object (the task's main surface with its
// log-on values), the modal task form and the windowless module. Each keeps its object ID, its
// event list and the runner's command sink; the runner sets the hooks before it opens the object.
#include "components/BaseForms.h"
#include "taskmodel/TaskEvents.h"
#include "taskmodel/TaskInterfaces.h"

#include <QSize>
#include <functional>

class QVariant;

namespace kv {

class TActionList;
class TDbQuery;
class TStringList;

namespace ControlEnums {
Q_NAMESPACE
// Directions in which a form or panel keeps its non-aligned children centred.
enum TCmpMovingType { cmtHorz = 0x1, cmtVert = 0x2 };
Q_DECLARE_FLAGS(TCmpMovingTypes, TCmpMovingType)
Q_FLAG_NS(TCmpMovingTypes)
// The edges a panel's bevel is drawn on, and how.
enum TBevelEdge { beLeft = 0x1, beTop = 0x2, beRight = 0x4, beBottom = 0x8 };
Q_DECLARE_FLAGS(TBevelEdges, TBevelEdge)
Q_FLAG_NS(TBevelEdges)
enum TBevelKind { bkNone, bkTile, bkSoft, bkFlat };
Q_ENUM_NS(TBevelKind)
} // namespace ControlEnums
using ControlEnums::TBevelEdge;
using ControlEnums::TBevelEdges;
using ControlEnums::TBevelKind;
using enum ControlEnums::TBevelEdge;
using enum ControlEnums::TBevelKind;
using ControlEnums::TCmpMovingType;
using ControlEnums::TCmpMovingTypes;
using enum ControlEnums::TCmpMovingType;

// Runner notifications: (sender) and (sender, object ID, mode).
using TObjectNotify = std::function<void(QObject *sender)>;
using TDefaultChanged = std::function<void(QObject *sender, int objectId, int mode)>;

// A form used embedded: no border, its placement never stored.
class TBaseFrame : public TMForm {
    Q_OBJECT
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
public:
    explicit TBaseFrame(TComponent *owner = nullptr);
};

// One named root variable.
class TTaskRootItem : public TTaskCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Value READ Value WRITE SetValue)
    Q_PROPERTY(kv::TaskEnums::TCreateFieldType Type READ Type WRITE SetType)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
public:
    Q_INVOKABLE explicit TTaskRootItem(TCollection *collection = nullptr);
    QString Value() const { return m_value; }
    void SetValue(const QString &v) { m_value = v; }
    TCreateFieldType Type() const { return m_type; }
    void SetType(TCreateFieldType v) { m_type = v; }
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int v) { m_imageIndex = v; }

private:
    QString m_value;
    TCreateFieldType m_type = cftNone;
    int m_imageIndex = -1;
};

class TTaskRootItems : public TTaskCollection {
    Q_OBJECT
public:
    explicit TTaskRootItems(QObject *owner = nullptr);
    TTaskRootItem *Add(const QString &value, TCreateFieldType type, int imageIndex);
    TTaskRootItem *GetItem(int index) const { return static_cast<TTaskRootItem *>(Items(index)); }
    // The first item whose Value is the name (exact case), or null.
    TTaskRootItem *Find(const QString &name) const;
};

// The root object of every task: its events and the log-on values of the program's current session.
class TTaskRoot : public TBaseFrame, public ITaskObject, public ITaskMembers {
    Q_OBJECT
    // The form's own size, as its task stores it: where the root fills the place it stands in (a page, the
    // designer's surface) its controls' size is that place's, and the stored size stays what was given.
    Q_PROPERTY(int Width READ FormWidth WRITE SetFormWidth)
    Q_PROPERTY(int Height READ FormHeight WRITE SetFormHeight)
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
public:
    explicit TTaskRoot(TComponent *owner = nullptr);
    ~TTaskRoot() override;

    int OID() const { return m_oid; }
    void SetOID(int oid);
    TTaskRootItems *RootItems() const { return m_rootItems; }
    TTaskEvents *Events() const { return m_events; }
    const TTaskEventSink &CommandSink() const { return m_sink; }
    void SetCommandSink(TTaskEventSink sink) { m_sink = std::move(sink); }

    // "Commit", "Rollback" on the current session, then etAfterCommit / etAfterRollback.
    void CallFunction(const QString &function, bool &cancel) override;
    // "LogonUser", "LogonPass", "LogonHost" of the current session; Null otherwise.
    void GetValue(const QString &name, QVariant &value) const;
    // Declares the variable as a string set to the item's value; false without a current session.
    bool DeclareVariable(TDbQuery *query, const QString &itemName, const QString &variableName) const;
    // Its log-on values as the members its binds name.
    QList<TTaskMember> BindMembers() const override;
    bool DeclareMemberVariable(TDbQuery *query, const QString &member, const QString &name) override
    {
        return DeclareVariable(query, member, name);
    }
    // The log-on values are the session's: a script does not change them.
    void TakeMemberValue(const QString &, const QVariant &) override {}
    // One line per root variable, its image index as the line's object (the caller frees the list).
    TStringList *GetItemList() const;
    // Fires one of the root's events; true when a handler cancelled.
    bool Fire(TEventType kind, QObject *sender);

    int FormWidth() const { return m_formSize.width(); }
    int FormHeight() const { return m_formSize.height(); }
    // Sets the stored size; the control takes it too unless it fills its place.
    void SetFormWidth(int width);
    void SetFormHeight(int height);

private:
    QSize m_formSize; // until one is given, the control's size when it was made
    int m_oid = 0;
    TTaskRootItems *m_rootItems;
    TTaskEvents *m_events;
    TTaskEventSink m_sink;
};

// A modal window of a task, made by its "Create" function and freed when it closes.
class TTaskForm : public TMForm {
    Q_OBJECT
    Q_PROPERTY(bool AlphaBlend READ AlphaBlend WRITE SetAlphaBlend)
    Q_PROPERTY(int AlphaBlendValue READ AlphaBlendValue WRITE SetAlphaBlendValue)
    Q_PROPERTY(kv::TSizeConstraints *Constraints READ Constraints WRITE SetConstraints)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(kv::ControlEnums::TCmpMovingTypes MovingTypes READ MovingTypes WRITE SetMovingTypes)
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
    Q_PROPERTY(kv::TFormDefaultOptions *DefaultOptions READ DefaultOptions)
public:
    explicit TTaskForm(TComponent *owner = nullptr);
    ~TTaskForm() override;

    Q_INVOKABLE bool IsAlphaBlendStored() const { return AlphaBlend(); }
    Q_INVOKABLE bool IsAlphaBlendValueStored() const { return AlphaBlendValue() != 255; }
    Q_INVOKABLE bool IsMovingTypesStored() const { return m_movingTypes != TCmpMovingTypes(); }

    int OID() const { return m_oid; }
    void SetOID(int oid);
    TTaskEvents *Events() const { return m_events; }
    TActionList *ActionList() const { return m_actionList; }
    TCmpMovingTypes MovingTypes() const { return m_movingTypes; }
    void SetMovingTypes(TCmpMovingTypes v) { m_movingTypes = v; }
    bool IsLoaded() const { return m_loaded; }
    const TTaskEventSink &CommandSink() const { return m_sink; }
    void SetCommandSink(TTaskEventSink sink) { m_sink = std::move(sink); }

    TObjectNotify OnCreateObjects, OnLoadObjects, OnObjectDestroy;
    TDefaultChanged OnDefaultChanged;
    // Asked last when the form is to close, however it closes: false keeps it open (the runner asks
    // what becomes of the data typed into it).
    std::function<bool(TTaskForm *form)> OnCloseCheck;

    // Builds and wires the form's objects through the hooks, then shows it modally (unless an event
    // cancelled); returns when the modal loop ends.
    void Open();
    void SaveDefaultOptions();
    void RestoreDefaultOptions();

    bool CloseQuery() override;
    void DoShow() override;
    void BeforeDestruction() override;

protected:
    void BoundsChanged(bool sizeChanged) override;

private:
    bool Fire(TEventType kind);
    bool DefaultSizeApplies() const;
    int m_oid = 0;
    TActionList *m_actionList = nullptr;
    TTaskEvents *m_events;
    TTaskEventSink m_sink;
    bool m_loaded = false;
    bool m_destroyFired = false;
    TCmpMovingTypes m_movingTypes;
};

// A windowless unit of objects: made by "Create", freed by "Destroy".
class TTaskModule : public TMFrame {
    Q_OBJECT
    Q_PROPERTY(kv::TTaskEvents *Events READ Events)
public:
    explicit TTaskModule(TComponent *owner = nullptr);
    ~TTaskModule() override;

    int OID() const { return m_oid; }
    void SetOID(int oid);
    TTaskEvents *Events() const { return m_events; }
    const TTaskEventSink &CommandSink() const { return m_sink; }
    void SetCommandSink(TTaskEventSink sink) { m_sink = std::move(sink); }

    TObjectNotify OnLoadObjects, OnObjectDestroy;

    // etCreate, the objects through the load hook, etAfterLoad; true when a handler cancelled.
    bool Open();
    void BeforeDestruction() override;

private:
    bool Fire(TEventType kind);
    int m_oid = 0;
    TTaskEvents *m_events;
    TTaskEventSink m_sink;
    bool m_destroyFired = false;
};

} // namespace kv
