#pragma once
// The session tab's workspace: hosts one TTaskSessionFrame on the tab's session and passes the
// tab strip's options and requests on to it.
#include "app/SessionTabs.h"

namespace kv {

class TTaskSessionFrame;

class TWorkspaceHost : public TSessionWorkspace {
    Q_OBJECT
public:
    explicit TWorkspaceHost(TComponent *owner = nullptr) : TSessionWorkspace(owner) {}
    void Start(int sessionIndex) override;
    bool Relogon() override;
    void ReadRights() override;
    // The two-hour timer of the session tabs: the version checks of the workspace's domains.
    void PeriodicCheck() override;
    // The program's version check (an administrator's session only).
    void StartVersionCheck() override;
    void SetCountActiveTask(int n) override;
    void SetRefreshActiveTask(bool b) override;
    void SetListShowType(int t) override;
    void SetError(const QString &text) override;
    bool HoldsDomain(TDomain *domain) const override;
    void ReceiveDomain(TDomain *domain) override;
    TTaskSessionFrame *Frame() const { return m_frame; }
    // The "Нет подключения" page while the session is not connected (null otherwise).
    TSessionInfoFrame *Offline() const { return m_offline; }

private:
    void ShowOffline();
    TTaskSessionFrame *m_frame = nullptr;
    TSessionInfoFrame *m_offline = nullptr;
};

// Makes the session tabs create TWorkspaceHost workspaces.
void InstallSessionWorkspaces();

} // namespace kv
