#pragma once
// The host of one running task: reads the task text, builds every live object through the object
// factory, enters it in the object table, wires it (WireObject: the one place where each object type
// gets what the frame gives it), fires the root's life-cycle events and carries out the commands of
// the objects' events (ObjectCommand). Problems of the task's objects reach AddMessage: logged when the
// task belongs to a domain, and shown.
#include "components/BaseForms.h"
#include "controls/MessageDialog.h"
#include "runner/SendMessages.h"
#include "runner/TaskRuntime.h"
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

// The published properties a type's defaults are written with: its stored list when it keeps defaults,
// else empty.
QString DefaultsPropertyList(int type);

class TTaskMainFrame : public TMFrame, public THostHolder, public TTaskMessageIntake, public TRuntimeFrame {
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
    void NotifyChange(QObject *sender, int code, const QString &key) override;

    // The task's live objects: built, wired, bound and dispatched there.
    TTaskRuntime *Runtime() const { return m_runtime; }
    TTask *Task() const { return m_runtime->Task(); }
    TTaskRoot *Root() const { return m_runtime->Root(); }
    const std::map<int, TCrtObject> &Objects() const { return m_runtime->Objects(); }
    const std::map<TTaskDataSet *, TDataSource *> &DataSources() const { return m_runtime->DataSources(); }
    QObject *LiveObject(int id) const { return m_runtime->LiveObject(id); }
    TDataSetItems *ReportDataSets() { return m_runtime->ReportDataSets(); }
    void ObjectCommand(QObject *sender, int objectId, bool &cancel, QString &function)
    {
        m_runtime->ObjectCommand(sender, objectId, cancel, function);
    }

    // Logs (with a domain) and shows one message in the message dialog; 1 when the user confirmed.
    int AddMessage(int objectId, const QString &text, int kind, const QString &details) override;
    // Only logs it (with a domain): what the task shows elsewhere, like a class this build lacks.
    void LogMessage(int objectId, const QString &text, int kind, const QString &details) override;

    TFlatPanel *ClassPanel() const { return m_classPanel; }
    TActionList *FrameActions() const { return m_actionList; }
    TSendMessages *Messages() const { return m_messages; }
    TDomain *Domain() const override { return m_domain; }
    const TTreeTask &Node() const { return m_node; }
    bool IsModify() const { return m_modify; }
    void SetModify(bool v) { m_modify = v; }
    int VersionCount() const { return m_versionCount; }

    std::function<void(QObject *sender, int code, const QString &key)> OnTaskChange;

    // Default settings.
    // Writes the object's DefaultOptions (a data set: its listed properties) into its row; with
    // writeBack the task text is stored at once.
    void SaveObjectDefaults(QObject *object, int objectId, int writeBack) override;
    // Stores the task text on a session of its own and commits it; false (and the error shown) on failure.
    bool SaveTaskText(int objectId);
    void SaveDefaults();
    void RestoreDefaults();
    void RestoreGroupDefaults(int parentId, int width, int height);

    // The frame's commands.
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
    void BuildFramePopup(QObject *sender) override;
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
    void UpdateActionLists();
    TActionList *GetGroupActionList(int groupId) const;
    Q_INVOKABLE QString GetRegSaveName() const;
    // "TaskSession\<schema>\<GetRegSaveName>": the section of the task's per-user settings.
    QString TaskSessionKey() const;
    // Whether the user may change tasks here (asked once per log-on).
    bool CanModifyTasks() const;
    // Shows the legend of a data set ("Legend").
    void ShowLegend(TTaskDataSet *dataSet);

    // Version files.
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

public:
    // The runtime's window: action lists, the menus' items, the data sets' window words.
    // The action list of the form an object stands on (a container or panel in between), the frame's own
    // on the task's surface; none outside the task.
    TActionList *ActionListOf(QObject *object) const override;
    void AddFrameItems(TPopupMenu *menu, int groupId) override;
    bool DataSetCommand(QObject *sender, TTaskDataSet *dataSet, int dataSetId, const QString &function) override;
    bool FromDatabase() const override { return m_node.FromDatabase(); }

private:
    void CreateFrameActions();
    void FreeTask();
    // "FieldsService" and "Export" of a data set: the field service dialog over the sender's window.
    void ShowFieldService(QObject *sender, TTaskDataSet *dataSet, int dataSetId, const QString &mode);

    class TFrameHost;
    TTaskHost *m_tabHost;
    std::unique_ptr<TFrameHost> m_host;
    TTaskRuntime *m_runtime;
    TTreeTask m_node;
    QByteArray m_readScript; // the stored text as it was when the task was opened
    QPointer<TDomain> m_domain;
    bool m_modify = false;
    TTimer *m_timer = nullptr;
    TFlatPanel *m_classPanel = nullptr;
    TActionList *m_actionList = nullptr;
    TSendMessages *m_messages = nullptr;
    int m_versionCount = 0;
    bool m_tearingDown = false;
    TPopupMenu *m_popup = nullptr;
    int m_popupOwnerId = 0;
    bool m_timerIdle = true;
    bool m_manualCheck = false;
};

} // namespace kv
