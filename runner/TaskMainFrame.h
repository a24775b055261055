#pragma once
// The host of one running task: reads the task text, builds every live object through the object
// factory, enters it in the object table, wires it (WireObject: the one place where each object type
// gets what the frame gives it), fires the root's life-cycle events and carries out the commands of
// the objects' events (ObjectCommand). Problems of the task's objects reach AddMessage: logged when the
// task belongs to a domain, and shown.
#include "components/BaseForms.h"
#include "controls/MessageDialog.h"
#include "runner/SendMessages.h"
#include "foundation/TaskTree.h"
#include "taskmodel/TaskEvents.h"
#include "taskmodel/DependentFilter.h"
#include "taskmodel/Domain.h"
#include "taskmodel/TaskHost.h"

#include <QPointer>
#include <QSet>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>

class QIODevice;

namespace kv {

class TActionList;
class TDataSetItems;
class TDataSource;
class TDomain;
class TFlatPanel;
class TTask;
class TTaskAnalytic;
class TTaskCollectionObject;
class TTaskDataSet;
class TTaskRoot;
class TTimer;
class TDbSession;
class TDbQuery;
class TBaseBindItem;
class TTaskCollection;
class TRunConditionItem;
class TFilterCustomSQLEdit;
class TTaskSQLEdit;
class TTaskChangeProp;
class TPropMeanings;
class TSendMessages;
class TAction;
class TPopupMenu;
class TCustomActionList;

// One entry of the object table: the build group, the row and the live object.
struct TCrtObject {
    int GroupID = 0;
    TTaskCollectionObject *Row = nullptr;
    QPointer<QObject> Object;
};

// Another layer's wiring of an object type: (frame, the parent the object was made under, row, object).
// Types built later register theirs (RegisterObjectWiring) and WireObject calls it by the row's type.
class TTaskMainFrame;
using TObjectWiring = std::function<void(TTaskMainFrame *frame, QObject *parent, TTaskCollectionObject *row,
                                         QObject *object)>;
void RegisterObjectWiring(int type, TObjectWiring wiring);
// Another layer's step of the group wiring for a type: pass 1 (callbacks and sessions), 2 (first loading of
// filters) or 3 (nested tasks, page controls), called over the group's objects in ID order.
void RegisterGroupWiring(int pass, int type, TObjectWiring wiring);
// Another layer's command handling of a type: (object, function, cancel); false when the object is not of the
// type's class (the runner reports the class error then).
using TObjectCommand = std::function<bool(QObject *object, const QString &function, bool &cancel)>;
void RegisterObjectCommand(int type, TObjectCommand command);
// Another layer's default settings of a type (filters, analytic views): save copies the object's current
// look into its DefaultOptions (reporting through its OnDefaultChanged without write-back), restore puts
// it back; both get the size of the group's window. False: the object is not of the type's class.
struct TObjectDefaults {
    std::function<bool(QObject *object, int width, int height)> Save;
    std::function<bool(QObject *object, int width, int height)> Restore;
};
void RegisterObjectDefaults(int type, TObjectDefaults defaults);
// The runner's part of an object type's descriptor (ObjectTypes.h), filled by the registrations above.
struct TRunnerTypePart {
    TObjectWiring Wiring;
    TObjectWiring GroupWiring[4]; // passes 1 to 3
    TObjectCommand Command;
    TObjectDefaults Defaults;
};
// The runner's part of a type; null when nothing was registered for it.
const TRunnerTypePart *RunnerPart(int type);
// The published properties a type's defaults are written with: its stored list when it keeps defaults,
// else empty.
QString DefaultsPropertyList(int type);

// A set's value with the members numbered by bits (texts of integers) added, or removed when deduct;
// members above 31 are ignored; a text that is no integer raises EConvertError.
qint64 ApplySetBits(qint64 current, const QStringList &bits, bool deduct);

class TTaskMainFrame : public TMFrame, public THostHolder, public TTaskMessageIntake {
    Q_OBJECT
public:
    // host: the tab's host (none given: the owner's).
    explicit TTaskMainFrame(TComponent *owner = nullptr, TTaskHost *host = nullptr);
    ~TTaskMainFrame() override;
    void BeforeDestruction() override;

    // The host the task's objects speak through: the tab's, with task messages taken by AddMessage.
    THost *Host() const override;
    TTaskHost *TabHost() const { return m_tabHost; }

    void OpenTask(const TTreeTask &node, TDomain *domain, bool modify);
    void LoadTask(const TTreeTask &node, TDomain *domain);
    void FireOpen();
    void FireRefresh();
    void ReopenTask();
    void SetMasterLink(TTaskDataSet *master, const QString &fields);
    void NotifyChange(QObject *sender, int code, const QString &key);

    // Look-ups of the wiring; sender: the object that asked.
    TDbSession *GetTaskSession(QObject *sender, int sessionId);
    TDataSource *GetDataSource(QObject *sender, int dataSetId);
    QObject *GetPopupMenu(QObject *sender, int popupMenuId);
    TTaskCollectionObject *FindObjectRow(const QObject *object) const;

    // The command sink of every task object.
    void ObjectCommand(QObject *sender, int objectId, bool &cancel, QString &function);
    // Logs (with a domain) and shows one message in the message dialog; 1 when the user confirmed.
    int AddMessage(int objectId, const QString &text, int kind, const QString &details) override;
    // Only logs it (with a domain): what the task shows elsewhere, like a class this build lacks.
    void LogMessage(int objectId, const QString &text, int kind, const QString &details);
    bool CheckNotCreated(int objectId);
    void ReportNotCreated(QObject *sender, const TTaskCollectionObject *target);
    void ReportMissingObject(QObject *sender, int id);
    void ReportWrongClass(const TTaskCollectionObject *row);
    void DestroyModule(const TTaskCollectionObject *row);

    // Building.
    void BuildContainer(TComponent *owner, TComponent *parent, int parentId);
    void BuildObjects(TComponent *owner, TComponent *parent, int parentId, int groupId);
    void WireObject(QObject *parent, TTaskCollectionObject *row, QObject *object);
    void WireGroup(TComponent *owner, TComponent *parent, int groupId);
    void ForgetGroup(int id);

    // The sink bound to this frame.
    TTaskEventSink Sink();

    // Binds and expressions (TaskBinds.cpp): values of other objects for SQL texts and conditions.
    bool DeclareObjectVariable(int type, QObject *object, const QString &name, TDbQuery *query);
    QVariant GetObjectValue(QObject *sender, int objectId);
    void BindDataSet(TTaskDataSet *dataSet);
    void BindScriptInput(QObject *sender, TDbQuery *query, TBaseBindItem *item);
    void BindScriptOutput(QObject *sender, TDbQuery *query, TBaseBindItem *item);
    // The binds of a filter's list SQL owned by ownerId; the number of binds.
    int BindCustomSQL(const TTaskCollection *binds, int ownerId, TDbQuery *query);
    int BindCustomSQL(TFilterCustomSQLEdit *edit, TDbQuery *query);
    // The value of an SQL expression with its binds as text; an error is shown and leaves result as it was.
    void EvaluateSQLExpression(QObject *sender, const QString &sqlText, const TTaskCollection *binds, int ownerId,
                               QString &result);
    void EvaluateSQLExpression(QObject *sender, TTaskSQLEdit *edit, QString &result);
    bool CheckDataSetField(const QString &caller, TTaskDataSet *dataSet, const QString &fieldName,
                           const TTaskCollectionObject *row);
    void GetConditionValue(QObject *sender, TRunConditionItem *item, bool &done);
    // Enables the action of a task action or button by its run conditions; none leave it as it is.
    void UpdateRunEnabled(QObject *sender);
    void ReadObjectData(QObject *sender, int objectId, QIODevice &stream);
    void WriteObjectData(QObject *sender, int objectId, QIODevice &stream);
    void GetActiveDataSet(QObject *sender, int objectId, TTaskDataSet *&dataSet);
    // Applies the changes of a change-of-properties object in order; an error is shown, sets cancel and stops.
    void ApplyPropChanges(TTaskChangeProp *sender, bool &cancel);
    // The bind, value and open callbacks of one built object.
    void WireBinds(TTaskCollectionObject *row, QObject *object);

    // Data-set opening and filter cascades (TaskOpening.cpp).
    void OpenDataSet(TTaskDataSet *dataSet);
    void OpenOrExecute(TTaskDataSet *dataSet);
    void OnFilterChanged(QObject *sender);
    void OnFilterApply(QObject *sender);
    void RefreshDependentFilters(int objectId, bool refresh);
    // Whether a bind of the list names another object of the group (the filter then loads when that object
    // reloads its dependants); a bind naming no row is reported and counts as none.
    bool BindsObjectOfGroup(QObject *sender, const TTaskCollection *binds, int groupId);
    void CollectDependentDataSets(QList<int> &ids, int objectId);
    // The first analytic view (in ID order) bound to the data set, or null.
    TTaskAnalytic *FindAnalytic(TTaskDataSet *dataSet) const;
    // The bind values of the view's data set, set before each of its queries.
    void BindAnalyticDataSet(TTaskAnalytic *analytic);
    // A view whose DataSetID names a live data set gets the frame's hooks and is prepared.
    void BindAnalyticView(TTaskAnalytic *analytic);
    // The live data set the view's DataSetID names; a row whose object was not made is reported; null also
    // for no row or another class.
    TTaskDataSet *AnalyticDataSet(TTaskAnalytic *analytic);

    TTask *Task() const { return m_task; }
    TTaskRoot *Root() const { return m_root; }
    TFlatPanel *ClassPanel() const { return m_classPanel; }
    TActionList *FrameActions() const { return m_actionList; }
    TSendMessages *Messages() const { return m_messages; }
    TDomain *Domain() const { return m_domain; }
    const TTreeTask &Node() const { return m_node; }
    bool IsModify() const { return m_modify; }
    void SetModify(bool v) { m_modify = v; }
    int VersionCount() const { return m_versionCount; }
    const std::map<int, TCrtObject> &Objects() const { return m_objects; }
    const std::map<TTaskDataSet *, TDataSource *> &DataSources() const { return m_dataSources; }
    QObject *LiveObject(int id) const;
    // The task's data sets made so far with their rows, as report objects take them (refilled by each call,
    // freed with the task).
    TDataSetItems *ReportDataSets();
    // Group owner size handed to size panels.
    int GroupWidth() const { return m_groupWidth; }
    int GroupHeight() const { return m_groupHeight; }

    std::function<void(QObject *sender, int code, const QString &key)> OnTaskChange;

    // Default settings (TaskDefaults.cpp).
    // Writes the object's DefaultOptions (a data set: its listed properties) into its row; with
    // writeBack the task text is stored at once.
    void SaveObjectDefaults(QObject *object, int objectId, int writeBack);
    // Stores the task text on a session of its own and commits it; false (and the error shown) on failure.
    bool SaveTaskText(int objectId);
    void SaveDefaults();
    void RestoreDefaults();
    void RestoreGroupDefaults(int parentId, int width, int height);
    // SaveObjectDefaults as the objects' defaults callback (object, object ID, write-back).
    std::function<void(QObject *, int, int)> DefaultsCallback();

    // The frame's commands (TaskFrameCommands.cpp).
    TAction *TaskEditAction = nullptr;
    TAction *TaskDeleteAction = nullptr;
    TAction *ShowSQLAction = nullptr;
    TAction *VersionAction = nullptr;
    TAction *ErrorMessageAction = nullptr;
    TAction *CheckVersionAction = nullptr;
    TAction *SaveVersionAction = nullptr;
    TAction *HistoryAction = nullptr;
    TAction *SaveDefaultAction = nullptr;
    TAction *RestoreDefaultAction = nullptr;
    // The class panel's menu (rebuilt by BuildFramePopup each time it opens).
    TPopupMenu *FramePopup() const { return m_popup; }
    void BuildFramePopup(QObject *sender);
    int PopupOwnerID() const { return m_popupOwnerId; }
    // Opens the task in the program's task designer; true when it was saved. Unset: "Дизайнер задачи"
    // stays disabled.
    std::function<bool(TTaskMainFrame *frame)> OnDesignTask;
    void DesignTask();
    void DeleteTask();
    void ShowSQL();
    void ShowTaskInfo();
    // the task's message log in its window; the action is enabled while the log holds a message
    void ShowMessageLog();
    void UpdateErrorsAction();
    void ShowHistory();
    bool FindLiveObject(int objectId, QObject *&object) const;
    void UpdateActionLists();
    void AttachAction(QObject *action, QObject *groupOwner);
    TActionList *GetGroupActionList(int groupId) const;
    // The action list of the form an object stands on (a container or panel in between), the frame's own
    // on the task's surface; none outside the task.
    TActionList *ActionListOf(QObject *object) const;
    Q_INVOKABLE QString GetRegSaveName() const;
    // "TaskSession\<schema>\<GetRegSaveName>": the section of the task's per-user settings.
    QString TaskSessionKey() const;
    // Whether the user may change tasks here (asked once per log-on).
    bool CanModifyTasks() const;
    // Shows the legend of a data set ("Legend").
    void ShowLegend(TTaskDataSet *dataSet);

    // Version files (TaskVersionFiles.cpp).
    void CheckUpdate();
    // The answer of the version check of the task (the task's version closure).
    void VersionChecked(TTask *task);
    // Asks for a folder (remembered as "PathSaveTask") and writes the version and task files there.
    void SaveVersion();
    // Writes them into the folder; the version file's name.
    QString SaveVersionFiles(const QString &folder);
    bool ManualCheck() const { return m_manualCheck; }
    // The settings store's "PathSaveTask" of the frame (default the program's folder).
    QString SaveVersionFolder() const;
    std::function<void(TTask *task)> OnVersionChecked;

protected:
    void VisibleChanged() override;

private:
    void CreateFrameActions();
    // A task popup menu of the group gets the frame's designer and SQL items.
    void AddFrameItems(TPopupMenu *menu, int groupId);
    void FreeTask();
    void EnterObject(int id, int groupId, TTaskCollectionObject *row, QObject *object);
    void WireSession(TTaskCollectionObject *row, QObject *object);
    void Dispatch(QObject *sender, int objectId, bool &cancel, const QString &function);
    void CommandForm(QObject *sender, TTaskCollectionObject *row, bool &cancel, const QString &function);
    void CommandModule(TTaskCollectionObject *row, const QString &function);
    // "FieldsService" and "Export" of a data set: the field service dialog over the sender's window.
    void ShowFieldService(QObject *sender, TTaskDataSet *dataSet, int dataSetId, const QString &mode);
    // The row and live object of a bound ID: 0 no row, 1 a row without object, 2 both.
    int ResolveBound(int objectId, TTaskCollectionObject *&row, QObject *&object) const;
    // Declares one bind from its object (script, messages, expression, custom SQL); false: nothing declared.
    bool DeclareBind(QObject *sender, TDbQuery *query, const TBaseBindItem *item, int ownerId, bool &wrongClass,
                     bool treeCollections = true);
    void RefreshDependents(int objectId, bool refresh, QSet<int> &visited);
    QString MeaningText(QObject *sender, const TPropMeanings *meanings);
    void CollectDependents(QList<int> &ids, int objectId, QSet<int> &visited);

    class TFrameHost;
    TTaskHost *m_tabHost;
    std::unique_ptr<TFrameHost> m_host;
    TTreeTask m_node;
    QPointer<TDomain> m_domain;
    bool m_modify = false;
    QPointer<TTaskDataSet> m_master;
    QString m_masterFields;
    TTimer *m_timer = nullptr;
    TFlatPanel *m_classPanel = nullptr;
    TTask *m_task = nullptr;
    TTaskRoot *m_root = nullptr;
    TActionList *m_actionList = nullptr;
    TSendMessages *m_messages = nullptr;
    int m_versionCount = 0;
    int m_groupWidth = 0, m_groupHeight = 0;
    std::map<int, TCrtObject> m_objects;
    std::map<TTaskDataSet *, TDataSource *> m_dataSources;
    bool m_tearingDown = false;
    TPopupMenu *m_popup = nullptr;
    int m_popupOwnerId = 0;
    bool m_timerIdle = true;
    bool m_manualCheck = false;
    QPointer<TDataSetItems> m_reportDataSets;
};

} // namespace kv
