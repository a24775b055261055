#pragma once
// The live side of one task, apart from any window: takes the task document to live objects and keeps
// the object table; builds, wires, binds and dispatches. Two build modes: run (objects wired, events
// fired, data sets opened) and design (objects made, placed and read from their rows; nothing wired,
// fired, opened or bound). The mode follows the owner the objects are built on: a designing owner
// builds for design. A window around it (the task frame) gives it its message log, action lists, menus
// and the store of defaults through TRuntimeFrame; without one its messages go to the host.
#include "taskmodel/TaskEvents.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>

class QIODevice;

namespace kv {

class TActionList;
class TBaseBindItem;
class TComponent;
class TDataSet;
class TDataSetItems;
class TDataSource;
class TDbQuery;
class TDbSession;
class TDomain;
class THost;
class TFilterCustomSQLEdit;
class TPopupMenu;
class TPropMeanings;
class TRunConditionItem;
class TOpenCascade;
class TTask;
class TTaskAnalytic;
class TTaskBinder;
class TTaskChangeProp;
class TTaskCollection;
class TTaskCollectionObject;
class TTaskDataSet;
class TTaskRoot;
class TTaskSQLEdit;

// One entry of the object table: the build group, the row and the live object.
struct TCrtObject {
    int GroupID = 0;
    TTaskCollectionObject *Row = nullptr;
    QPointer<QObject> Object;
};

class TTaskRuntime;

// Another layer's wiring of an object type: (runtime, the parent the object was made under, row, object).
// Types built later register theirs (RegisterObjectWiring) and WireObject calls it by the row's type.
using TObjectWiring = std::function<void(TTaskRuntime *runtime, QObject *parent, TTaskCollectionObject *row,
                                         QObject *object)>;
void RegisterObjectWiring(int type, TObjectWiring wiring);
// Another layer's step of the group wiring for a type: pass 1 (callbacks and sessions), 2 (first loading of
// filters) or 3 (nested tasks, page controls), called over the group's objects in dependency order.
void RegisterGroupWiring(int pass, int type, TObjectWiring wiring);
// Another layer's command handling of a type: (object, function, cancel); false when the object is not of the
// type's class (the runner reports the class error then).
using TObjectCommand = std::function<bool(QObject *object, const QString &function, bool &cancel)>;
void RegisterObjectCommand(int type, TObjectCommand command);
// The runner's part of an object type's descriptor (ObjectTypes.h), filled by the registrations above.
struct TRunnerTypePart {
    TObjectWiring Wiring;
    TObjectWiring GroupWiring[4]; // passes 1 to 3
    TObjectCommand Command;
};
// The runtime's own types (panels, size panels, data sets); once per process. Every type's wiring is one
// registration, here, in the service or the control wirings: WireObject checks the object's class and calls it.
void RegisterRuntimeWirings();
// The runner's part of a type; null when nothing was registered for it.
const TRunnerTypePart *RunnerPart(int type);

// The IDs of the objects an object reads through its published records: binds (lists, start values, levels)
// and run conditions; events call objects, they do not read them.
void CollectReadObjects(const QObject *object, QSet<int> &ids, int depth = 0);

// What the window around a runtime gives it.
class TRuntimeFrame {
public:
    virtual ~TRuntimeFrame() = default;
    // Logs (with a domain) and shows one message; 1 when the user confirmed.
    virtual int AddMessage(int objectId, const QString &text, int kind, const QString &details) = 0;
    // Only logs it.
    virtual void LogMessage(int objectId, const QString &text, int kind, const QString &details) = 0;
    // The action list of the form an object stands on; none outside the task.
    virtual TActionList *ActionListOf(QObject *object) const = 0;
    // A task popup menu of the group gets the window's designer and SQL items.
    virtual void AddFrameItems(TPopupMenu *menu, int groupId) = 0;
    // The menu of a task form, rebuilt each time it opens.
    virtual void BuildFramePopup(QObject *sender) = 0;
    // Writes an object's defaults into its row (with writeBack, the task text is stored at once).
    virtual void SaveObjectDefaults(QObject *object, int objectId, int writeBack) = 0;
    // The window's own words of a data set ("Legend", "FieldsService", "Export"); false: not one of them.
    virtual bool DataSetCommand(QObject *sender, TTaskDataSet *dataSet, int dataSetId, const QString &function) = 0;
    // The domain the task belongs to (nested tasks and folders look theirs up there).
    virtual TDomain *Domain() const = 0;
    // Whether the task was read from the database (not from a file).
    virtual bool FromDatabase() const = 0;
    // A change of the task seen by the window's owner (a nested task's, passed up).
    virtual void NotifyChange(QObject *sender, int code, const QString &key) = 0;
};

class TTaskRuntime : public QObject {
    Q_OBJECT
public:
    enum class TBuildMode { Run, Design };

    // host: what the objects speak through; frame: the window around (none: messages go to the host).
    explicit TTaskRuntime(THost *host, TRuntimeFrame *frame = nullptr, QObject *parent = nullptr);
    ~TTaskRuntime() override;

    THost *Host() const { return m_host; }
    TRuntimeFrame *Frame() const { return m_frame; }
    // Run, or Design when the owner of the last build is designing.
    TBuildMode Mode() const { return m_mode; }
    static TBuildMode ModeOf(const TComponent *owner);

    // Forgets the task and every entry (the objects belong to their owners).
    void Clear();
    // The root of the task built on owner (entered in the table; its sink set in run mode); null with the
    // message when the task has none or it is of another class.
    TTaskRoot *CreateRoot(TTask *task, TComponent *owner);
    // The root's life: etCreate, the first container, etBeforeLoad, the root's group, etAfterLoad (in
    // design mode the objects only); false when a handler stopped it.
    bool BuildRoot();
    // The document to build from without its root (a designer's form or frame); CreateRoot sets it too.
    void SetTask(TTask *task) { m_task = task; }
    // Builds the objects under parentId (depth-first in the document's order) in the owner's mode: in run
    // mode wired as a group, in design mode made and placed only.
    void Build(TComponent *owner, TComponent *parent, int parentId);
    // Forms' and modules' groups: built and wired the same way.
    void BuildContainer(TComponent *owner, TComponent *parent, int parentId);
    void BuildObjects(TComponent *owner, TComponent *parent, int parentId, int groupId);
    void WireObject(QObject *parent, TTaskCollectionObject *row, QObject *object);
    void WireGroup(TComponent *owner, TComponent *parent, int groupId);
    void ForgetGroup(int id);
    // The order the group's objects are wired in: each after the objects of the group it reads (its binds
    // and run conditions), otherwise by ID; a circle keeps ID order.
    QList<int> WiringOrder(int groupId) const;

    // The sink bound to this runtime.
    TTaskEventSink Sink();

    TTask *Task() const { return m_task; }
    TTaskRoot *Root() const { return m_root; }
    const std::map<int, TCrtObject> &Objects() const { return m_objects; }
    const std::map<TTaskDataSet *, TDataSource *> &DataSources() const { return m_dataSources; }
    QObject *LiveObject(int id) const;
    bool FindLiveObject(int objectId, QObject *&object) const;
    // The data sets a form works on: those placed under it and those its controls show.
    QList<TDataSet *> FormDataSets(int formId) const;
    TTaskCollectionObject *FindObjectRow(const QObject *object) const;
    // A data set's own wiring: its data source, open, bind and layout callbacks, and its master.
    void WireDataSet(QObject *parent, TTaskCollectionObject *row, TTaskDataSet *ds);
    // Group owner size handed to size panels.
    int GroupWidth() const { return m_groupWidth; }
    int GroupHeight() const { return m_groupHeight; }
    void SetMasterLink(TTaskDataSet *master, const QString &fields);
    // The task's data sets made so far with their rows, as report objects take them (refilled by each call).
    TDataSetItems *ReportDataSets();
    // The owner of the root's group (the window's class panel).
    TComponent *Surface() const { return m_surface; }

    // How a path tells an ID it cannot use.
    enum class TBoundUse {
        Value, // a value read: an ID without a live object is missing, with a row or without
        Call,  // a call: no row is missing, a row without a live object was not made
        Quiet, // says nothing of an ID without a row (memory data, a meaning's object, a control's data source)
    };
    // An ID resolved: its row (null: no row) and its live object, set only when it is of the row's class (and
    // of the class asked for).
    struct TBound {
        TTaskCollectionObject *Row = nullptr;
        QObject *Object = nullptr;
        bool WrongClass = false;
        bool OtherType = false; // the row is of another type than the one asked for
    };
    // The one way from an ID to its live object: the row, the live object and its class, each failure told
    // once. A row of another type than onlyType (0: any type) gives nothing and says nothing (OtherType set);
    // a stand-in for a class no layer registered counts as not made.
    TBound Resolve(QObject *sender, int objectId, TBoundUse use, int onlyType = 0, const QMetaObject *as = nullptr);

    // Look-ups of the wiring; sender: the object that asked.
    TDbSession *GetTaskSession(QObject *sender, int sessionId);
    TDataSource *GetDataSource(QObject *sender, int dataSetId);
    QObject *GetPopupMenu(QObject *sender, int popupMenuId);

    // The command sink of every task object.
    void ObjectCommand(QObject *sender, int objectId, bool &cancel, QString &function);
    int AddMessage(int objectId, const QString &text, int kind, const QString &details);
    void LogMessage(int objectId, const QString &text, int kind, const QString &details);
    bool CheckNotCreated(int objectId);
    void ReportNotCreated(QObject *sender, const TTaskCollectionObject *target);
    void ReportMissingObject(QObject *sender, int id);
    void ReportWrongClass(const TTaskCollectionObject *row);
    void DestroyModule(const TTaskCollectionObject *row);
    // The window's store of defaults (none without a window), and it as the objects' callback.
    void SaveObjectDefaults(QObject *object, int objectId, int writeBack);
    std::function<void(QObject *, int, int)> DefaultsCallback();

    // The binder (values of other objects for SQL texts, conditions, scripts, property changes) and the open
    // cascade (data sets opened, filters reloaded after whom they read), both working over the object table.
    TTaskBinder &Binder() const { return *m_binder; }
    TOpenCascade &Cascade() const { return *m_cascade; }
    // Whether the live object is of the class its row's type registered (a type without one: any).
    static bool IsOfRowClass(const TTaskCollectionObject *row, const QObject *object);

private:
    void EnterObject(int id, int groupId, TTaskCollectionObject *row, QObject *object);
    void Dispatch(QObject *sender, int objectId, bool &cancel, const QString &function);
    void CommandForm(TTaskCollectionObject *row, bool &cancel, const QString &function);
    void CommandModule(TTaskCollectionObject *row, const QString &function);
    // Once the outermost command has ended: a SQLite write transaction it left open is asked about
    // (SettleWritesAfterAction), so that no other program waits on this one while the user sits idle.
    void SettleActionWrites();
    QList<TDbSession *> WritingSessions() const;

    THost *m_host;
    TRuntimeFrame *m_frame;
    TBuildMode m_mode = TBuildMode::Run;
    TTask *m_task = nullptr;
    TTaskRoot *m_root = nullptr;
    TComponent *m_surface = nullptr;
    QPointer<TTaskDataSet> m_master;
    QString m_masterFields;
    int m_groupWidth = 0, m_groupHeight = 0;
    std::map<int, TCrtObject> m_objects;
    std::map<TTaskDataSet *, TDataSource *> m_dataSources;
    std::unique_ptr<TTaskBinder> m_binder;
    std::unique_ptr<TOpenCascade> m_cascade;
    bool m_clearing = false;
    int m_commandDepth = 0;
    bool m_settleQueued = false;
    QPointer<TDataSetItems> m_reportDataSets;
};

} // namespace kv
