#pragma once
// The content of one session tab: the roles of the connected user, the navigator on a collapsible
// panel at the left and, to its right, the page of the selected node. Pages are cached by node; at
// most CountActiveTask task pages are kept and the one opened earliest is closed first. Every domain
// opened here gets one TDomain: its connect scripts run at its first node, its backup schedule is
// attached, and its disconnect scripts run when the workspace goes.
#include "app/Navigator.h"
#include "app/ProgramHost.h"
#include "app/WorkspaceSite.h"
#include "components/BaseForms.h"
#include "taskmodel/CheckVersionInfo.h"

#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace kv {

class TDbSession;
class TDomain;
class TMNetScapePanel;
class TTask;
class TVersionPanel;
struct TBackupResult;

class TTaskSessionFrame : public TMFrame, public TWorkspaceSite {
    Q_OBJECT
public:
    struct TListFrame {
        TControl *PageFrame = nullptr;
        int NodeType = 2;
        int Activation = 0;
    };

    // session: the session of the tab; the frame's host serves it, and the navigator, the domains and
    // the pages of the tab work through that host.
    explicit TTaskSessionFrame(TComponent *owner, TDbSession *session);
    ~TTaskSessionFrame() override;
    void BeforeDestruction() override;

    TDbSession *Session() const override { return m_session; }
    TProgramHost *Host() const override { return m_host.get(); }
    int SessionNumber() const { return m_sessionNumber; }

    TMNetScapePanel *TreePanel = nullptr;
    TTaskTreeFrame *TreeFrame = nullptr;
    // The update strip of the selected task, made on first need.
    TVersionPanel *VersionMessage = nullptr;

    bool RefreshActiveTask = true;
    int CountActiveTask() const { return m_countActiveTask; }
    void SetCountActiveTask(int n);
    TListShowType ListShowType() const { return m_listShowType; }
    void SetListShowType(TListShowType t);
    bool IsModify = false;
    bool IsAdmin = false;
    // The program option that starts version checks of domains on their activation.
    bool AutoCheckVersion = false;
    bool ChecksVersionOnActivation() const override { return AutoCheckVersion; }

    std::function<void(TTaskSessionFrame *sender, TDomain *domain)> OnDomainChange;
    std::function<void(TDomain *sender)> OnDomainVersion;
    std::function<void(TTaskSessionFrame *sender, TDomain *domain)> OnExportChange;
    // The schema owner found by the role block (0: the database has no kv schema); the data module stores it.
    std::function<void(int schemaUserId)> OnSchemaUserID;
    std::function<void(TTaskSessionFrame *sender, const TCheckVersionInfo &info)> OnProjectVersion;
    // The end of each backup started here (after the tool ended and old dumps were handled).
    std::function<void(TDomain *domain, const TBackupResult &result)> OnBackupDone;

    void Init(int sessionNumber);
    void Refresh();
    // After the session logged on again: roles and navigator read anew, pages closed; the domains
    // (and so their connect scripts) are kept, and the main window learns the version state again.
    void Relogged();
    void TreeChange(QObject *sender, const TTreeTask &node, TTreeChangeType type);
    void PageChange(QObject *sender, int kind, const QString &key);
    void ActivateDomain(const QString &nodeKey);
    void VersionResult(QObject *sender);
    // The task pages' update checks once their domain's version is known (AutoCheckVersion on).
    void CheckTaskUpdate(const QString &nodeKey, TControl *page);
    // The update strip for the task key: shown when the task has a newer version, hidden otherwise.
    void ShowVersionPanel(const QString &taskKey);
    // The strip installed the task's update: the task's page opens it again.
    void TaskUpdated(TTask *task);
    // Version checks on request: every visible domain page of a modifier, else the current domain.
    void CheckVersions();
    // The result of the program's version check of this session.
    void SetProgramVersionInfo(const TCheckVersionInfo &info);
    // The program's version check of an administrator's session (one at a time).
    void CheckProgramVersion();
    bool ProgramCheckRunning() const { return m_programCheckRunning; }
    const TCheckVersionInfo &ProgramVersionInfo() const { return m_programVersion; }
    bool HasDomain(TDomain *domain) const;
    void SyncExportSettings(TDomain *sender);
    void ExportChanged(TDomain *domain);
    // Backup of the domain; silent for the schedule's timer (nothing is shown, nothing asked).
    void Backup(TDomain *domain, bool silent);

    const std::map<QString, TListFrame> &Pages() const { return m_pages; }
    const std::map<QString, TDomain *> &Domains() const { return m_domains; }
    // Tasks whose version check found a newer version, by node key.
    const std::map<QString, QPointer<TTask>> &UpdatedTasks() const { return m_updatedTasks; }
    QString CurrentDomainKey() const { return m_currentDomainKey; }
    TDomain *CurrentDomain() const;
    TControl *PageOf(const QString &key) const;
    // Number of backups still running in workers.
    int RunningBackups() const { return m_runningBackups; }

protected:
    // Shown (its tab chosen): the main window learns this session's program version state.
    void showEvent(QShowEvent *e) override;

private:
    void RenamePagesHidden();
    void RemovePage(const QString &key);
    // Task pages beyond the count kept go, the oldest first; never the one shown (its node's key).
    void EvictTaskPages(const QString &shown);
    void ShowVersionPanelFor(const TTreeTask &node);
    void DrawNavigatorItem(QObject *sender, TCanvas *canvas, TOwnerDrawState state, bool &defaultDraw,
                           const TTreeTask &row);
    void ReadRoles();

    TDbSession *m_session;
    std::unique_ptr<TProgramHost> m_host;
    int m_sessionNumber = 0;
    int m_countActiveTask = 5;
    TListShowType m_listShowType = lstTree;
    QString m_currentDomainKey;
    std::map<QString, TListFrame> m_pages;
    std::map<QString, TDomain *> m_domains;
    std::map<QString, QPointer<TTask>> m_updatedTasks;
    TCheckVersionInfo m_programVersion;
    bool m_programCheckRunning = false;
    int m_runningBackups = 0;
};

} // namespace kv
