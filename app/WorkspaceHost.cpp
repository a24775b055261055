/*
 * Fills a session tab with a workspace frame when its session is connected and with an offline
 * page when it is not. Start makes that choice, and the relogon and rights paths return to it when
 * no frame with a tree panel exists. Options go to the base class as well as to a live frame, and
 * Start hands them to each new frame. Events of the frame are relayed to the tab's own handlers.
 */
#include "app/WorkspaceHost.h"

#include "app/DataModules.h"
#include "app/Rights.h"
#include "app/Workspace.h"
#include "platform/db/DbSession.h"

namespace kv {

void TWorkspaceHost::Start(int sessionIndex)
{
    TSessionWorkspace::Start(sessionIndex);
    // The old frame goes before the session is looked up, so after a failed start m_frame is null
    // and the other methods take their frameless branch.
    if (m_frame)
        Free(m_frame);
    m_frame = nullptr;
    TDbSession *session = OracleDModule ? OracleDModule->GetSessionByIndex(sessionIndex) : nullptr;
    if (!session || !session->Connected()) {
        ShowOffline();
        return;
    }
    // An offline page survives repeated failed starts and is freed only here, once a connected
    // session is found.
    if (m_offline)
        Free(m_offline);
    m_offline = nullptr;
    m_frame = new TTaskSessionFrame(this, session);
    m_frame->SetName(QStringLiteral("Workspace"));
    m_frame->SetAlign(alClient);
    m_frame->SetParent(this);
    m_frame->OnSchemaUserID = [sessionIndex](int id) {
        if (!OracleDModule)
            return;
        // the role block runs while this tab's session is the current one
        const int current = OracleDModule->CurrentIndex();
        // SetSchemaUserID takes no session index, so the current one is switched around the call:
        // for tab 2 while 0 is current, it goes 0, 2, 0.
        OracleDModule->SetCurrentIndex(sessionIndex);
        OracleDModule->SetSchemaUserID(id);
        OracleDModule->SetCurrentIndex(current);
    };
    // the strip's answers: tab caption and hint, updates found, changes on the same database
    m_frame->OnDomainChange = [this](TTaskSessionFrame *, TDomain *domain) {
        // The handler is tested when the event arrives, so it may be assigned after Start.
        if (OnDomainShown)
            OnDomainShown(this, domain);
    };
    m_frame->OnDomainVersion = [this](TDomain *domain) {
        if (OnDomainUpdateFound)
            OnDomainUpdateFound(domain);
    };
    m_frame->OnProjectVersion = [this](TTaskSessionFrame *, const TCheckVersionInfo &info) {
        if (OnVersionResult)
            OnVersionResult(this, info);
    };
    m_frame->OnExportChange = [this](TTaskSessionFrame *, TDomain *domain) {
        if (OnDomainChanged)
            OnDomainChanged(this, domain);
    };
    m_frame->SetCountActiveTask(m_countActiveTask);
    m_frame->RefreshActiveTask = m_refreshActiveTask;
    m_frame->SetListShowType(TListShowType(m_listShowType));
    m_frame->AutoCheckVersion = DM && DM->AutoCheckVersion;
    // Init follows the handlers and options so that they are in place for whatever it reports;
    // IsAdmin is read only afterwards.
    m_frame->Init(sessionIndex);
    Administrator = m_frame->IsAdmin;
}

void TWorkspaceHost::ShowOffline()
{
    if (!m_offline) {
        m_offline = new TSessionInfoFrame(this);
        m_offline->SetName(QStringLiteral("Offline"));
        m_offline->SetAlign(alClient);
        m_offline->SetParent(this);
        m_offline->OnLogon = [this] {
            if (OnLogonRequest)
                OnLogonRequest();
        };
    }
    m_offline->Start(m_sessionIndex);
}

void TWorkspaceHost::SetError(const QString &text)
{
    if (!m_frame) {
        // Creates the page if there is none, so m_offline is not null below. With a frame present
        // the text is dropped.
        ShowOffline();
        m_offline->SetError(text);
    }
}

bool TWorkspaceHost::HoldsDomain(TDomain *domain) const { return m_frame && m_frame->HasDomain(domain); }

void TWorkspaceHost::ReceiveDomain(TDomain *domain)
{
    if (m_frame)
        m_frame->SyncExportSettings(domain);
}

bool TWorkspaceHost::Relogon()
{
    // A failed relogon leaves the frame and its pages as they were.
    if (!TSessionWorkspace::Relogon())
        return false;
    if (m_frame)
        UserCanModify(*m_frame->Host(), true);
    // pages are closed, the domains and their connect scripts are kept; an offline page makes way
    if (m_frame && m_frame->TreePanel)
        m_frame->Relogged();
    else
        Start(m_sessionIndex);
    return true;
}

void TWorkspaceHost::ReadRights()
{
    if (m_frame && m_frame->TreePanel)
        m_frame->Refresh();
    else
        Start(m_sessionIndex);
}

void TWorkspaceHost::PeriodicCheck()
{
    if (m_frame && m_frame->TreeFrame)
        m_frame->CheckVersions();
}

void TWorkspaceHost::StartVersionCheck()
{
    if (m_frame && m_frame->TreeFrame)
        m_frame->CheckProgramVersion();
}

void TWorkspaceHost::SetCountActiveTask(int n)
{
    TSessionWorkspace::SetCountActiveTask(n);
    if (m_frame)
        m_frame->SetCountActiveTask(n);
}

void TWorkspaceHost::SetRefreshActiveTask(bool b)
{
    TSessionWorkspace::SetRefreshActiveTask(b);
    if (m_frame)
        m_frame->RefreshActiveTask = b;
}

void TWorkspaceHost::SetListShowType(int t)
{
    TSessionWorkspace::SetListShowType(t);
    if (m_frame)
        m_frame->SetListShowType(TListShowType(t));
}

void InstallSessionWorkspaces()
{
    // The second argument is unused; a workspace learns its session index from Start.
    SetWorkspaceFactory([](TComponent *mainWindow, int) -> TSessionWorkspace * { return new TWorkspaceHost(mainWindow); });
}

} // namespace kv
