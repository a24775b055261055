#pragma once
// The session strip across the top of the main window: four connection actions and one tab per
// open session, each tab with its workspace below. It opens the sessions at start-up, keeps the
// data module's current session equal to the active tab's, and remembers the open sessions and
// the history of connections between runs.
#include "app/SessionLists.h"
#include "components/BaseForms.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/CheckVersionInfo.h"

#include <QStringList>
#include <functional>
#include <map>

class QTabBar;

namespace kv {

class TAction;
class TDbSession;
class TDomain;
class TLabel;
class TMToolBar;
class TPopupMenu;
class TTimer;
class TTaskLoadToolBar;

// What the strip asks of the workspace behind a tab. The workspace issue derives the full
// workspace from it; until then TSessionInfoFrame shows the connection and the role.
class TSessionWorkspace : public TMFrame {
    Q_OBJECT
public:
    explicit TSessionWorkspace(TComponent *owner = nullptr) : TMFrame(owner) {}
    int SessionIndex() const { return m_sessionIndex; }
    // Starts on its session (navigator and rights).
    virtual void Start(int sessionIndex) { m_sessionIndex = sessionIndex; }
    // Logs the session on again through the dialog; true when connected.
    virtual bool Relogon();
    virtual void ReadRights() {}
    virtual void PeriodicCheck() {}
    virtual void StartVersionCheck() {}
    virtual void SetCountActiveTask(int n) { m_countActiveTask = n; }
    virtual void SetRefreshActiveTask(bool b) { m_refreshActiveTask = b; }
    virtual void SetListShowType(int t) { m_listShowType = t; }
    int CountActiveTask() const { return m_countActiveTask; }
    bool RefreshActiveTask() const { return m_refreshActiveTask; }
    int ListShowType() const { return m_listShowType; }
    // Shows why the session is not connected (a start-up log-on that failed), with the log-on command.
    virtual void SetError(const QString &text) { Q_UNUSED(text); }
    // A domain of this workspace, and a domain another workspace on the same database changed.
    virtual bool HoldsDomain(TDomain *domain) const { Q_UNUSED(domain); return false; }
    virtual void ReceiveDomain(TDomain *domain) { Q_UNUSED(domain); }
    TDbSession *Session() const;
    // Raised with a program version result (the strip passes on the active workspace's only).
    std::function<void(TSessionWorkspace *sender, const TCheckVersionInfo &info)> OnVersionResult;
    // The events the strip answers: a domain became the shown one, a domain found its update, a
    // domain was changed here (others on the same database take it), the user asks to log on.
    std::function<void(TSessionWorkspace *sender, TDomain *domain)> OnDomainShown;
    std::function<void(TDomain *domain)> OnDomainUpdateFound;
    std::function<void(TSessionWorkspace *sender, TDomain *domain)> OnDomainChanged;
    std::function<void()> OnLogonRequest;
    bool Administrator = false;

protected:
    int m_sessionIndex = -1;
    int m_countActiveTask = 5;
    bool m_refreshActiveTask = false;
    int m_listShowType = 0;
};

// The workspace of a session until the navigator exists: connection, engine and role, or the
// "not connected" state with the reason and the re-log-on command.
class TSessionInfoFrame : public TSessionWorkspace {
    Q_OBJECT
public:
    explicit TSessionInfoFrame(TComponent *owner = nullptr);
    void Start(int sessionIndex) override;
    void ReadRights() override;
    void SetError(const QString &text) override;
    TLabel *ConnectionLabel = nullptr;
    TLabel *RoleLabel = nullptr;
    TLabel *StateLabel = nullptr;
    TButton *LogonButton = nullptr;
    std::function<void()> OnLogon;
};

using TWorkspaceFactory = std::function<TSessionWorkspace *(TComponent *mainWindow, int sessionIndex)>;
// Installs the factory of workspaces (null restores the connection-and-role frame).
void SetWorkspaceFactory(TWorkspaceFactory factory);

class TTaskLoadToolBar : public TPanel {
    Q_OBJECT
public:
    explicit TTaskLoadToolBar(TComponent *owner = nullptr);
    ~TTaskLoadToolBar() override;
    void BeforeDestruction() override;

    TAction *ReLoadAction = nullptr;
    TAction *ReLogonAction = nullptr;
    TAction *NewSessionAction = nullptr;
    TAction *DelSessionAction = nullptr;
    TMToolBar *ToolBar = nullptr;
    QTabBar *TabSessionControl = nullptr;
    TPopupMenu *HistoryMenu = nullptr;
    TTimer *Timer = nullptr;

    void Start();
    // True when the session got a tab (connected, or left "not connected" by a failed start-up log-on).
    bool Connect(const QString &database, const QString &schema, const QString &password, const QString &user,
                 bool keepWhenFailed = false);
    void ActivateTab(int tabIndex);
    void TabChange();
    // Deletes the active session after the question; closeButton: the tab's own close button.
    void DeleteActiveSession(bool closeButton = false);
    void RelogonActive();
    void Reload();
    void RememberSession(const QString &name);
    void SetCountActiveTask(int n);
    void SetRefreshActiveTask(bool b);
    void SetListShowType(int n);
    void SetImageSize(int n);
    void ApplyImageSize();
    void StartVersionChecks();
    void ReloadDomains();
    // Writes "ActiveSession" and "HistorySession" (once; the destruction does it too).
    void SaveSessions();

    int CountActiveTask() const { return m_countActiveTask; }
    bool RefreshActiveTask() const { return m_refreshActiveTask; }
    int ListShowType() const { return m_listShowType; }
    int ImageSize() const { return m_imageSize; }
    int CurrentIndex() const { return m_currentIndex; }
    int SaveKind() const { return m_saveKind; }
    const QString &SaveKey() const { return m_saveKey; }
    THistorySession *History() const { return m_history; }
    TActiveSession *ActiveSessions() const { return m_active; }
    TSessionWorkspace *Workspace(int sessionIndex) const;
    int TabCount() const;
    int TabSessionIndex(int tabIndex) const;
    // Tab caption and hint ("Подключение : %s", "Подключение: %s").
    QString TabCaption(int tabIndex) const;
    QString TabHint(int tabIndex) const;

    std::function<void(TSessionWorkspace *sender, const TCheckVersionInfo &info)> OnVersionResult;
    // The active tab changed (or its session): the main window's rights follow it.
    std::function<void()> OnActiveChange;

private:
    void UpdateActions();
    void DomainShown(TSessionWorkspace *sender, TDomain *domain);
    void DomainUpdateFound(TDomain *domain);
    void DomainChanged(TSessionWorkspace *sender, TDomain *domain);
    void FillHistoryMenu();
    TSessionWorkspace *MakeWorkspace(int index);
    void SetTabFromSession(int tabIndex);
    int TabOfSession(int sessionIndex) const;

    int m_saveKind = 0;
    QString m_saveKey;
    int m_currentIndex = -1;
    TActiveSession *m_active = nullptr;
    THistorySession *m_history = nullptr;
    std::map<int, TSessionWorkspace *> m_workspaces;
    int m_countActiveTask = 5;
    bool m_refreshActiveTask = false;
    int m_listShowType = 0;
    int m_imageSize = 0;
    bool m_started = false;
    bool m_saved = false;
};

// Reads "Domains.xml" of the current folder into the process-wide domain list, when it exists.
void LoadDomainsFile();

} // namespace kv
