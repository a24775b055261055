/*
 * Runs one database session's workspace: a navigator tree, a cache of pages keyed by tree node,
 * and the domains opened so far. Init builds the panel and calls Refresh, which reads the roles
 * and loads a new tree; each selection then goes through TreeChange, which activates the node's
 * domain before it shows or creates the page. Version results from domains and tasks come back to
 * VersionResult, which keeps the updated tasks for the strip below the tree. Backups run on a
 * worker thread and report on the main thread. The page cache, the domains and the current
 * domain's key are the state nearly all of this shares.
 */
#include "app/Workspace.h"

#include "analytics/AnalyticFrame.h"
#include "app/BackupRunner.h"
#include "app/DomainPage.h"
#include "app/PageFactory.h"
#include "runner/TaskMainFrame.h"
#include "taskmodel/TaskDataSet.h"
#include "runner/UnsavedWork.h"
#include "app/UpdateThreads.h"
#include "app/VersionPanel.h"
#include "components/SplitPanels.h"
#include "foundation/PasswordSeal.h"
#include "foundation/Versions.h"
#include "platform/core/Notifier.h"
#include "platform/core/Threads.h"
#include "platform/db/DbSession.h"
#include "platform/db/DbPackage.h"
#include "platform/ui/Graphics.h"
#include "taskmodel/Domain.h"
#include "taskmodel/Domains.h"
#include "taskmodel/Task.h"

#include <QApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <algorithm>

namespace kv {

// The one program host made here on the session serves the tree, the domains and their connect and
// disconnect scripts.
TTaskSessionFrame::TTaskSessionFrame(TComponent *owner, TDbSession *session)
    : TMFrame(owner), m_session(session), m_host(std::make_unique<TProgramHost>(session))
{
}

TTaskSessionFrame::~TTaskSessionFrame() = default;

void TTaskSessionFrame::BeforeDestruction()
{
    // while the session is still connected
    for (const auto &entry : m_domains) {
        // Asked again for each domain, so a connection lost during one domain's scripts stops the
        // remaining ones.
        if (!m_session || !m_session->Connected())
            break;
        entry.second->Options()->ScriptsOptions()->RunDisconnectScripts(*m_host);
    }
    TMFrame::BeforeDestruction();
}

// Keeps the limit of cached task pages between 1 and 999: 0 becomes 1 and 5000 becomes 999.
// Nothing is freed here; the new limit counts from the next EvictTaskPages.
void TTaskSessionFrame::SetCountActiveTask(int n) { m_countActiveTask = std::clamp(n, 1, 999); }

void TTaskSessionFrame::SetListShowType(TListShowType t)
{
    if (t == m_listShowType)
        return;
    // Stored even without a tree, because Refresh gives the value to each new tree it makes.
    m_listShowType = t;
    if (TreeFrame)
        TreeFrame->SetListShowType(t);
}

// Must run before any Refresh: the tree is created inside TreePanel, which is made only here.
// Refresh replaces the tree and leaves the panel and its width alone.
void TTaskSessionFrame::Init(int sessionNumber)
{
    m_sessionNumber = sessionNumber;
    TreePanel = new TMNetScapePanel(this);
    TreePanel->SetName(QStringLiteral("TreePanel"));
    TreePanel->SetAlign(alLeft);
    TreePanel->SetWidth(250);
    TreePanel->SetSaveIni(true);
    TreePanel->SetParent(this);
    TreePanel->Load(Width(), Height());
    Refresh();
}

// Reads the two rights from the database and tells the host and the listener whether the schema
// answered. Both rights start as false, so a failing first call leaves the user with neither.
void TTaskSessionFrame::ReadRoles()
{
    int schemaUserId = 0;
    IsModify = IsAdmin = false;
    try {
        // the package kv.pkg_utl answers for both roles
        TDbPackage pkg(m_session, QStringLiteral("kv.pkg_utl"));
        IsModify = pkg.CallIntegerFunction(QStringLiteral("enabled_role"), {QStringLiteral("KV_MODIFY_ROLE")}) == 1;
        IsAdmin = pkg.CallIntegerFunction(QStringLiteral("enabled_role"), {QStringLiteral("KV_ADMIN_ROLE")}) == 1;
        // Reached only when both calls have succeeded; otherwise the id stays 0, which is what the
        // host and the listener then receive.
        schemaUserId = 1;
    } catch (const EAbort &) {
        // An abort goes on to the caller and is not taken for a missing package.
        throw;
    } catch (const std::exception &) {
        // no package: the database has no kv schema, which the navigator reports
    }
    m_host->SetSchemaUserID(schemaUserId);
    if (OnSchemaUserID)
        OnSchemaUserID(schemaUserId);
}

// Rebuilds the workspace from the database: roles, pages and tree. The domains stay in their map,
// so their connect scripts do not run again when they are next activated.
void TTaskSessionFrame::Refresh()
{
    // While analytics run below this frame, the call ends here and the lambda repeats the whole
    // refresh later.
    if (WaitForAnalyticRuns(this, this, [this] { Refresh(); }))
        return;
    setUpdatesEnabled(false);
    // Turns painting back on however the method ends, including by the abort that ReadRoles lets
    // through.
    struct TUnlock {
        QWidget *w;
        ~TUnlock() { w->setUpdatesEnabled(true); }
    } unlock{this};
    ReadRoles();
    // Emptied together with the pages, as its keys name tasks whose pages are about to be freed.
    m_updatedTasks.clear();
    for (auto &[key, entry] : m_pages)
        if (entry.PageFrame)
            Free(entry.PageFrame);
    m_pages.clear();
    if (TreeFrame)
        Free(TreeFrame);
    TreeFrame = new TTaskTreeFrame(TreePanel);
    TreeFrame->Host = m_host.get();
    TreeFrame->SetName(QStringLiteral("TreeFrame"));
    TreeFrame->SetAlign(alClient);
    TreeFrame->SetParent(TreePanel);
    // The handlers and display options are set before Load, so they already apply while the tree
    // fills.
    TreeFrame->OnTreeChange = [this](QObject *s, const TTreeTask &node, TTreeChangeType t) { TreeChange(s, node, t); };
    TreeFrame->OnCustomDrawItemEvent = [this](QObject *s, TCanvas *c, TOwnerDrawState st, bool &def,
                                              const TTreeTask &row) { DrawNavigatorItem(s, c, st, def, row); };
    TreeFrame->Hides = true;
    TreeFrame->Privilege = true;
    TreeFrame->Icons = true;
    TreeFrame->SetListShowType(m_listShowType);
    TreeFrame->Load(QString(), false);
}

void TTaskSessionFrame::Relogged()
{
    // Without this, ActivateDomain would take the same domain for the current one and return
    // early, announcing and checking nothing after the new log-on. It is cleared before Refresh
    // because loading the tree may already select a node.
    m_currentDomainKey.clear();
    Refresh();
    if (OnProjectVersion)
        OnProjectVersion(this, m_programVersion);
}

// Hides every cached page and puts its node key into its name, which leaves the plain name free
// for the page about to be shown. With key -12, TaskFrame_3_7 becomes N_12_TaskFrame_3_7.
void TTaskSessionFrame::RenamePagesHidden()
{
    for (auto &[key, entry] : m_pages) {
        if (!entry.PageFrame)
            continue;
        entry.PageFrame->SetVisible(false);
        QString base = entry.PageFrame->Name();
        // Cuts off the prefix of an earlier pass, so a task page hidden twice still carries it
        // once: N_12_TaskFrame_3_7 goes back to TaskFrame_3_7 before the key is added again.
        const int at = base.indexOf(QLatin1String("_TaskFrame"));
        if (at >= 0)
            base = base.mid(at + 1);
        entry.PageFrame->SetName(QStringLiteral("N%1_%2").arg(key, base).replace(u'-', u'_'));
    }
}

// Null while no domain is active, that is, when the current key is empty or not in the map.
TDomain *TTaskSessionFrame::CurrentDomain() const
{
    auto it = m_domains.find(m_currentDomainKey);
    return it == m_domains.end() ? nullptr : it->second;
}

// Null for an unknown key and also for an entry that has no page, so callers need just one check.
TControl *TTaskSessionFrame::PageOf(const QString &key) const
{
    auto it = m_pages.find(key);
    return it == m_pages.end() ? nullptr : it->second.PageFrame;
}

// Shows the page of the selected node, from the cache if there is one. The order matters: the old
// pages are hidden first, then the domain is activated, since the page requests below look it up.
void TTaskSessionFrame::TreeChange(QObject *, const TTreeTask &node, TTreeChangeType)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct TRestore {
        ~TRestore() { QApplication::restoreOverrideCursor(); }
    } restore;
    RenamePagesHidden();
    // Finds the node's entry or adds an empty one. An entry left without a page is tried again at
    // the next selection.
    auto [it, added] = m_pages.try_emplace(node.ID);
    TListFrame &entry = it->second;
    ActivateDomain(node.ID);
    if (entry.PageFrame) {
        auto *page = dynamic_cast<TWorkspacePage *>(entry.PageFrame);
        // A cached domain page is refreshed at each visit, a task page only when RefreshActiveTask
        // is set; a folder page is shown as it was.
        if (page && (entry.NodeType == 1 || (entry.NodeType == 3 && RefreshActiveTask)))
            page->RefreshPage();
        if (!entry.PageFrame->Visible()) {
            const QString name = entry.PageFrame->Name();
            const int at = name.indexOf(QLatin1String("_TaskFrame"));
            // Gives a task page back the plain name that RenamePagesHidden had prefixed.
            if (at >= 0)
                entry.PageFrame->SetName(name.mid(at + 1));
            entry.PageFrame->SetVisible(true);
        }
        ShowVersionPanelFor(node);
        return;
    }
    TPageRequest request;
    request.Owner = this;
    request.Site = this;
    request.Node = node;
    request.Rows = &TreeFrame->Rows();
    request.IsModify = IsModify;
    // Goes into the names of folder and task pages, so equal node tags in two domains give
    // different names: task 7 of domain 3 becomes TaskFrame_3_7.
    const int domainTag = TreeFrame->GetDomain(node.ID).TagID;
    bool make = false;
    switch (node.FType) {
    case 1:
        // Looked up by count first, because the index operator alone would add a null domain for a
        // missing key.
        request.Domain = m_domains.count(node.ID) ? m_domains[node.ID] : nullptr;
        request.Name = QStringLiteral("DomainFrame_%1").arg(node.TagID);
        make = request.Domain != nullptr;
        break;
    case 2:
        request.Domain = CurrentDomain();
        request.Name = QStringLiteral("FolderFrame_%1_%2").arg(domainTag).arg(node.TagID);
        // A folder gets its page even without a domain, whereas domain and task pages are not made
        // without one.
        make = true;
        break;
    case 3:
        request.Domain = CurrentDomain();
        request.Name = QStringLiteral("TaskFrame_%1_%2").arg(domainTag).arg(node.TagID);
        make = request.Domain != nullptr;
        break;
    default:
        break;
    }
    if (make) {
        TControl *page = CreateWorkspacePage(request);
        if (page) {
            page->SetAlign(alClient);
            page->SetParent(this);
            page->SetVisible(true);
            if (auto *wp = dynamic_cast<TWorkspacePage *>(page)) {
                wp->OnPageChange = [this](QObject *s, int kind, const QString &key) { PageChange(s, kind, key); };
                wp->OnVersion = [this](QObject *s) { VersionResult(s); };
            }
            if (auto *dp = dynamic_cast<TTaskDomainFrame *>(page)) {
                dp->OnBackup = [this](TDomain *d, bool silent) { Backup(d, silent); };
                dp->OnBackupSettings = [this](TDomain *d) { ExportChanged(d); };
            }
            // Stored before the update check below, as CheckTaskUpdate ignores a page that is not
            // the one in the node's entry.
            entry.PageFrame = page;
            if (node.FType == 3) {
                // The new page gets a number one above the highest among the cached task pages:
                // after 3, 5 and 7 it gets 8. EvictTaskPages frees the lowest numbers first.
                int last = 0;
                for (const auto &[k, e] : m_pages)
                    if (e.NodeType == 3)
                        last = std::max(last, e.Activation);
                entry.Activation = last + 1;
                if (node.FromDatabase() && IsModify)
                    CheckTaskUpdate(node.ID, page);
            }
        }
    }
    // Set before the eviction, which counts only entries of type 3 and has to count the new page
    // too.
    entry.NodeType = node.FType;
    EvictTaskPages(node.ID);
    ShowVersionPanelFor(node);
}

void TTaskSessionFrame::ShowVersionPanelFor(const TTreeTask &node)
{
    // the strip follows the page shown, a cached one included
    if (node.FType == 3)
        ShowVersionPanel(node.ID);
    else if (VersionMessage)
        VersionMessage->SetVisible(false);
}

namespace {

// Work that freeing the page would drop unasked: its own sessions' changes, and a record of its task being edited
// (its data sets mostly stand on the tab's session).
bool PageHoldsWork(TControl *page)
{
    if (UnsavedWork(SessionsBelow({}, {page->Widget()})).Any())
        return true;
    if (auto *task = dynamic_cast<TTaskMainFrame *>(page))
        for (const auto &[ds, source] : task->DataSources())
            if (ds->State() == dsEdit || ds->State() == dsInsert)
                return true;
    return false;
}

} // namespace

// Frees task pages, lowest activation first, until the limit is met or no page may go. Protected
// pages count towards the limit as well, so more than the limit can stay. With a limit of 3 and
// pages 1 to 4, page 4 shown and page 1 holding work, page 2 is freed and the loop ends.
void TTaskSessionFrame::EvictTaskPages(const QString &shown)
{
    // One page goes per round; the search then starts afresh, so no iterator outlives the erase.
    for (;;) {
        int tasks = 0;
        auto oldest = m_pages.end();
        for (auto it = m_pages.begin(); it != m_pages.end(); ++it) {
            if (it->second.NodeType != 3)
                continue;
            ++tasks;
            // the page just shown stays, and so does one holding work: freeing it would drop the work unasked
            if (it->first == shown || (it->second.PageFrame && PageHoldsWork(it->second.PageFrame)))
                continue;
            // nor one whose analytic is running
            if (it->second.PageFrame && AnalyticRunsUnder(it->second.PageFrame->Widget()))
                continue;
            if (oldest == m_pages.end() || it->second.Activation < oldest->second.Activation)
                oldest = it;
        }
        if (tasks <= m_countActiveTask || oldest == m_pages.end())
            break;
        if (oldest->second.PageFrame)
            Free(oldest->second.PageFrame);
        m_pages.erase(oldest);
        // The navigator colours rows by whether they have a page, so the freed page's row needs
        // repainting.
        if (TreeFrame)
            TreeFrame->RepaintView();
    }
}

// Frees the page without asking about unsaved work or running analytics; PageChange waits for the
// analytics before it calls this.
void TTaskSessionFrame::RemovePage(const QString &key)
{
    auto it = m_pages.find(key);
    if (it == m_pages.end())
        return;
    if (it->second.PageFrame)
        Free(it->second.PageFrame);
    m_pages.erase(it);
}

// Makes the domain above the given node the current one. A domain is created, and its connect
// scripts run, on its first activation; later ones reuse the object.
void TTaskSessionFrame::ActivateDomain(const QString &nodeKey)
{
    if (nodeKey.isEmpty() || !TreeFrame)
        return;
    const TTreeTask row = TreeFrame->GetDomain(nodeKey);
    if (row.ID == m_currentDomainKey)
        return;
    // Set even when the node has no domain: the empty key then makes CurrentDomain return null.
    m_currentDomainKey = row.ID;
    if (row.ID.isEmpty())
        return;
    TDomain *domain = nullptr;
    auto it = m_domains.find(row.ID);
    if (it == m_domains.end()) {
        domain = new TDomain(this, m_host.get());
        domain->OnVersion = [this](TDomain *d) { VersionResult(d); };
        domain->LoadFromTreeTask(row);
        domain->Options()->ScriptsOptions()->RunConnectScripts(*m_host);
        // The export schedule is loaded only for a domain that comes from the database with
        // complete export options. Its handler is attached first, so it is there once the schedule
        // is loaded.
        if (row.FromDatabase() && !domain->Options()->ExpOptions()->IsIncomplete()) {
            domain->Export()->OnExport = [this](TDomain *d, bool automatic) { Backup(d, automatic); };
            domain->Export()->Load();
        }
        m_domains.emplace(row.ID, domain);
    } else {
        domain = it->second;
    }
    if (OnDomainChange)
        OnDomainChange(this, domain);
    // Comes after the domain is in the map and announced, because VersionResult finds the current
    // domain through that map.
    if (IsModify && AutoCheckVersion)
        domain->CheckVersion();
}

// Carries out what a page asks for: 0 selects a node, 1 activates a domain anew, 4 reloads the
// tree, and 5 also removes the page first. After a reload the selection goes to the current
// domain.
void TTaskSessionFrame::PageChange(QObject *, int kind, const QString &key)
{
    switch (kind) {
    case 0:
        TreeFrame->SelectNode(key);
        break;
    case 1:
        // Clearing the key gets past the early return in ActivateDomain, so the domain is
        // announced again even if it is already current.
        m_currentDomainKey.clear();
        ActivateDomain(key);
        break;
    case 4:
        TreeFrame->Load(QString(), false);
        TreeFrame->SelectNode(m_currentDomainKey);
        break;
    case 5:
        // The key is captured by value, since the repeated call comes after this one has returned.
        // Its null sender does no harm, as the sender is not used.
        if (auto it = m_pages.find(key); it != m_pages.end() && it->second.PageFrame &&
            WaitForAnalyticRuns(it->second.PageFrame->Widget(), this, [this, key] { PageChange(nullptr, 5, key); }))
            break;
        RemovePage(key);
        TreeFrame->Load(QString(), false);
        TreeFrame->SelectNode(m_currentDomainKey);
        break;
    default:
        break;
    }
}

// Takes the results of both kinds of check. A domain's result updates its page if it is current
// and can start checks of the cached tasks; a task's result with status 2 is remembered for the
// strip.
void TTaskSessionFrame::VersionResult(QObject *sender)
{
    if (auto *domain = qobject_cast<TDomain *>(sender)) {
        if (domain == CurrentDomain()) {
            if (OnDomainVersion)
                OnDomainVersion(domain);
            if (auto *page = dynamic_cast<TTaskDomainFrame *>(PageOf(m_currentDomainKey)))
                page->ShowVersionInfo();
        }
        // This applies to a domain that is not current too. Each cached task page is offered, and
        // CheckTaskUpdate decides by the status of that page's own domain.
        if (domain->VersionInfo.Status == 2)
            for (const auto &[key, entry] : m_pages)
                if (entry.NodeType == 3 && entry.PageFrame)
                    CheckTaskUpdate(key, entry.PageFrame);
        return;
    }
    auto *task = qobject_cast<TTask *>(sender);
    if (!task || task->VersionInfo().Status != 2)
        return;
    // the key of the task's page
    QString key;
    for (const auto &[k, entry] : m_pages)
        if (auto *wp = dynamic_cast<TWorkspacePage *>(entry.PageFrame); wp && wp->PageTask() == task)
            key = k;
    // The task has no cached page, so its own list id serves as the key.
    if (key.isEmpty())
        key = task->ListID();
    m_updatedTasks[key] = task;
    // If the page is hidden, the entry just waits; ShowVersionPanelFor shows the strip when the
    // node is selected.
    if (TControl *page = PageOf(key); page && page->Visible())
        ShowVersionPanel(key);
}

// Starts a task's own check only if its domain's check has ended with status 2 or 3. If the domain
// has no result yet, VersionResult calls this again when one arrives with status 2.
void TTaskSessionFrame::CheckTaskUpdate(const QString &nodeKey, TControl *page)
{
    auto *wp = dynamic_cast<TWorkspacePage *>(page);
    auto entry = m_pages.find(nodeKey);
    if (!AutoCheckVersion || !wp || !TreeFrame || entry == m_pages.end() || entry->second.PageFrame != page)
        return;
    auto domain = m_domains.find(TreeFrame->GetDomain(nodeKey).ID);
    if (domain == m_domains.end())
        return;
    const int status = domain->second->VersionInfo.Status;
    if (status == 2 || status == 3)
        wp->CheckUpdate();
}

void TTaskSessionFrame::ShowVersionPanel(const QString &taskKey)
{
    auto it = m_updatedTasks.find(taskKey);
    // No entry, or a task that is null by now, means there is nothing to offer, so the strip is
    // hidden.
    if (it == m_updatedTasks.end() || !it->second) {
        if (VersionMessage)
            VersionMessage->SetVisible(false);
        return;
    }
    if (!VersionMessage) {
        // Owned by this frame, which the strip asks for its session, but placed in TreePanel, so
        // it outlives the trees that Refresh replaces.
        VersionMessage = new TVersionPanel(this);
        VersionMessage->SetName(QStringLiteral("VersionMessage"));
        VersionMessage->SetAlign(alBottom);
        VersionMessage->SetParent(TreePanel);
        VersionMessage->OnFinished = [this](TTask *t) { TaskUpdated(t); };
    }
    VersionMessage->ShowUpdate(it->second, TreeFrame ? TreeFrame->GetDomain(taskKey).TagID : 0);
    if (TreeFrame)
        TreeFrame->RepaintView();
}

// Finds the page of the updated task, withdraws the offer and reopens the task. The entry is
// erased first, so that ShowVersionPanel hides the strip.
void TTaskSessionFrame::TaskUpdated(TTask *task)
{
    for (auto &[key, entry] : m_pages) {
        auto *wp = dynamic_cast<TWorkspacePage *>(entry.PageFrame);
        if (!wp || wp->PageTask() != task)
            continue;
        const QString pageKey = key; // the page may replace its task below
        m_updatedTasks.erase(pageKey);
        ShowVersionPanel(pageKey);
        if (entry.NodeType == 3)
            wp->ReopenTask();
        return;
    }
}

// Checks on request, without regard to AutoCheckVersion. A visible domain page runs the check
// itself; if there is none, the current domain is announced and checked directly.
void TTaskSessionFrame::CheckVersions()
{
    if (IsModify) {
        bool requested = false;
        for (const auto &[key, entry] : m_pages)
            if (auto *page = dynamic_cast<TTaskDomainFrame *>(entry.PageFrame); page && page->Visible()) {
                page->RequestVersionCheck();
                requested = true;
            }
        if (!requested)
            if (TDomain *domain = CurrentDomain()) {
                if (OnDomainChange)
                    OnDomainChange(this, domain);
                domain->CheckVersion();
            }
    }
    // the program's own check, whatever the modify right
    CheckProgramVersion();
}

void TTaskSessionFrame::CheckProgramVersion()
{
    // One check at a time, and only for an administrator; SetProgramVersionInfo clears the flag
    // when the result is in.
    if (!IsAdmin || m_programCheckRunning)
        return;
    TMVersions versions;
    if (!versions.Load())
        return;
    auto addresses = ProgramUpdateAddresses();
    if (addresses.empty()) {
        // Having no sources is reported as an ordinary result with status 1, along the same path
        // as a finished check.
        TCheckVersionInfo none;
        none.Status = 1;
        none.Message = QStringLiteral("Источники обновлений программы не заданы");
        SetProgramVersionInfo(none);
        return;
    }
    // Set after the early returns, which would otherwise leave the flag on and block later checks.
    m_programCheckRunning = true;
    auto *thread = new TProjectVersionThread(this, [this](const TCheckVersionInfo &info) { SetProgramVersionInfo(info); },
                                             versions.FileVersion, std::move(addresses));
    thread->start(QThread::LowPriority);
}

// Keeps the result, because Relogged and showEvent announce it again later.
void TTaskSessionFrame::SetProgramVersionInfo(const TCheckVersionInfo &info)
{
    m_programCheckRunning = false;
    m_programVersion = info;
    if (OnProjectVersion)
        OnProjectVersion(this, m_programVersion);
}

void TTaskSessionFrame::showEvent(QShowEvent *e)
{
    TMFrame::showEvent(e);
    if (OnProjectVersion)
        OnProjectVersion(this, m_programVersion);
}

// Compares pointers without following the given one, so it may be asked about a domain that has
// since been freed.
bool TTaskSessionFrame::HasDomain(TDomain *domain) const
{
    for (const auto &[key, d] : m_domains)
        if (d == domain)
            return true;
    return false;
}

void TTaskSessionFrame::ExportChanged(TDomain *domain)
{
    if (OnExportChange)
        OnExportChange(this, domain);
}

// The same domain can stand in the tree under several keys, each with its own object. Those with
// the sender's tag show the sender's settings, provided their page is cached.
void TTaskSessionFrame::SyncExportSettings(TDomain *sender)
{
    if (!sender)
        return;
    for (const auto &[key, d] : m_domains) {
        if (d == sender || d->GetTagID() != sender->GetTagID())
            continue;
        if (auto *page = dynamic_cast<TTaskDomainFrame *>(PageOf(key)))
            page->ShowBackupSettings(sender);
    }
}

void TTaskSessionFrame::DrawNavigatorItem(QObject *, TCanvas *canvas, TOwnerDrawState state, bool &,
                                          const TTreeTask &row)
{
    auto it = m_pages.find(row.ID);
    if (it == m_pages.end() || !it->second.PageFrame)
        return;
    // A row with an update is bold even when selected; the colours are left to the selection
    // there. Otherwise green for an update wins over blue for an open task, and open domains and
    // folders keep the default colour.
    const bool updated = m_updatedTasks.count(row.ID) > 0;
    if (updated)
        canvas->Font()->SetStyle(TFontStyles(fsBold));
    if (state & (odSelected | odFocused))
        return;
    if (updated)
        canvas->Font()->SetColor(clGreen);
    else if (it->second.NodeType == 3)
        canvas->Font()->SetColor(clBlue);
}

namespace {

Q_LOGGING_CATEGORY(kvBackup, "kv.backup")

} // namespace

// Saves a domain's data in steps that each can end it: password check, question, trial log-on,
// then the worker. A scheduled call is silent: it skips the question and leaves out the messages
// of a failed log-on or export.
void TTaskSessionFrame::Backup(TDomain *domain, bool silent)
{
    if (!domain)
        return;
    TExpOptions *exp = domain->Options()->ExpOptions();
    TDomainExport *schedule = domain->Export();
    TBackupRequest request;
    // Without a path in the schedule, the copy goes to the program's own folder.
    request.Folder = schedule->Path.isEmpty() ? QCoreApplication::applicationDirPath() : schedule->Path;
    request.User = exp->User();
    request.Database = exp->Host();
    request.DopParam = exp->DopParam();
    request.PeriodDays = schedule->Period;
    const QString fileName = BackupFileName(request.User, request.Now.date());
    // the password opens only for the server, database and user this log-on uses, as the options
    // read now name them; without one nothing connects anywhere
    try {
        if (exp->Pass().isEmpty())
            throw EConvertError(QStringLiteral("Пароль резервной копии не задан: администратор вводит его в дизайнере "
                                               "настроек области"));
        request.Password = exp->Secret();
        // the backup box opens for its own server and user only: refused here before anything is sent
        OpenLogonGate(request.Password, TLogonTarget::Of(request.Database, request.User));
    } catch (const Exception &e) {
        // a refused password is logged, and shown even to the scheduled backup (once a domain and reason)
        static QSet<QString> shownScheduled;
        const QString reason = QStringLiteral("Резервная копия области %1 не создана: %2").arg(domain->GetDisplayName(), e.Message());
        qCWarning(kvBackup).noquote() << reason;
        if (!silent || !shownScheduled.contains(reason))
            Notify(NotifyKind::Error, silent ? reason : e.Message(), QStringLiteral("Ошибка создания резервной копии"));
        if (silent)
            shownScheduled.insert(reason);
        return;
    }
    // the server the password goes to is named before anything is sent
    if (!silent && !AskQuestion(QStringLiteral("Сервер: %1\nПользователь: %2\nФайл: %3\nПапка: %4\n\nСохранить резервную копию?")
                                    .arg(request.Database, request.User, fileName, request.Folder)))
        return;
    try {
        // a log-on to a missing SQLite file would make a new, empty database: there is none to save
        if (TDbSession::EngineOf(request.Database) == TDbEngine::SQLite &&
            !QFileInfo::exists(TDbSession::SqliteFilePath(request.Database)))
            throw EDbError(12154, QStringLiteral("Нет файла базы данных: %1").arg(request.Database));
        // proves the account before the tool is started
        TDbSession probe;
        probe.SetLogonUsername(request.User);
        probe.SetLogonDatabase(request.Database);
        probe.SetLogonSecret(request.Password);
        probe.LogOn();
    } catch (const std::exception &e) {
        if (!silent)
            Notify(NotifyKind::Error, QStringLiteral("Невозможно подключиться к БД\n%1").arg(QString::fromUtf8(e.what())),
                   QStringLiteral("Ошибка создания резервной копии"));
        return;
    }
    // Raised here and lowered in the queued call below, which runs on the application's thread, so
    // the worker never touches the counter.
    ++m_runningBackups;
    QPointer<TTaskSessionFrame> self(this);
    QPointer<TDomain> target(domain);
    // The worker gets the request by value and uses neither the frame nor the domain, both of
    // which may be freed while it runs. The QPointers are read only after the return to the main
    // thread.
    TThread *worker = TThread::CreateAnonymousThread([self, target, request, silent] {
        const TBackupResult result = RunBackup(request);
        QMetaObject::invokeMethod(
            qApp,
            [self, target, result, silent] {
                if (!self)
                    return;
                --self->m_runningBackups;
                if (!result.Ok && !silent)
                    Notify(NotifyKind::Error, QStringLiteral("Невозможно выполнить экспорт\n%1").arg(result.Error),
                           QStringLiteral("Ошибка создания резервной копии"));
                // Called for failed backups too, silent ones included; the domain is null if it
                // was freed meanwhile.
                if (self->OnBackupDone)
                    self->OnBackupDone(target.data(), result);
            },
            Qt::QueuedConnection);
    });
    worker->SetPriority(tpLower);
    worker->Start();
}

} // namespace kv
