/*
 * Runs the strip of connection tabs: a tab's data holds a session index, and the same index finds
 * the session in OracleDModule and the workspace in m_workspaces. Start builds the tool bar and
 * tabs, reopens connections and looks for a program update. Connect adds session, workspace and
 * tab together, and DeleteActiveSession takes all three away. m_currentIndex is the active
 * session's index, not a tab position, and -1 with none. Tab signals reach TabChange only after
 * Start sets m_started; the methods that add or remove tabs block them and do the activation
 * themselves.
 */
#include "app/SessionTabs.h"

#include "analytics/AnalyticFrame.h"
#include "app/Batch.h"
#include "app/DataModules.h"
#include "components/LogonDialog.h"
#include "components/ControlBuilders.h"
#include "components/ToolBar.h"
#include "app/Rights.h"
#include "runner/UnsavedWork.h"
#include "taskmodel/Domain.h"
#include "platform/ui/ImgList.h"
#include "foundation/Save.h"
#include "foundation/Serializer.h"
#include "platform/core/Strings.h"
#include "platform/db/DbSession.h"
#include "platform/db/KvSchema.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Menus.h"

#include <QCoreApplication>
#include <QTabBar>

namespace kv {

namespace {
// The sessions' tabs as high as their strip: a tab the style makes higher would put its close button past the strip.
class TSessionTabBar : public QTabBar {
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override
    {
        QSize size = QTabBar::tabSizeHint(index);
        // A height limit exists only once ApplyImageSize has fixed the bar's height. With 23
        // fixed, a style's 30 becomes 23 and a 20 stays 20.
        if (maximumHeight() < QWIDGETSIZE_MAX)
            size.setHeight(std::min(size.height(), maximumHeight()));
        return size;
    }
};
} // namespace

// ---- workspaces -------------------------------------------------------------------------------

bool TSessionWorkspace::Relogon()
{
    // False without a data module, and RelogonActive then leaves the tab as it is.
    return OracleDModule && OracleDModule->Relogon();
}

TDbSession *TSessionWorkspace::Session() const
{
    // Looked up on each call rather than kept, so the workspace holds no pointer to a session
    // already removed. Callers must allow for null.
    return OracleDModule ? OracleDModule->GetSessionByIndex(m_sessionIndex) : nullptr;
}

TSessionInfoFrame::TSessionInfoFrame(TComponent *owner) : TSessionWorkspace(owner)
{
    ConnectionLabel = new TLabel(this);
    SetupControl(ConnectionLabel, QStringLiteral("ConnectionLabel"), this, alNone);
    ConnectionLabel->SetBounds(16, 16, 600, 20);
    ConnectionLabel->Font()->SetStyle(TFontStyles(fsBold));
    RoleLabel = new TLabel(this);
    SetupControl(RoleLabel, QStringLiteral("RoleLabel"), this, alNone);
    RoleLabel->SetBounds(16, 42, 600, 20);
    StateLabel = new TLabel(this);
    SetupControl(StateLabel, QStringLiteral("StateLabel"), this, alNone);
    StateLabel->SetBounds(16, 68, 600, 40);
    StateLabel->SetWordWrap(true);
    LogonButton = new TButton(this);
    SetupControl(LogonButton, QStringLiteral("LogonButton"), this, alNone);
    LogonButton->SetCaption(QStringLiteral("Подключиться"));
    LogonButton->SetBounds(16, 114, 120, 25);
    LogonButton->OnClick = [this](QObject *) {
        // One listener only: MakeWorkspace points both handlers at RelogonActive, and calling both
        // would log on twice for one click.
        if (OnLogon)
            OnLogon();
        else if (OnLogonRequest)
            OnLogonRequest();
    };
}

void TSessionInfoFrame::Start(int sessionIndex)
{
    // The base comes first because ReadRights finds its session by m_sessionIndex.
    TSessionWorkspace::Start(sessionIndex);
    ReadRights();
}

// Engines other than these two give an empty name, which leaves the database caption without a
// value.
static QString EngineName(TDbSession *s)
{
    switch (TDbSession::EngineOf(s->LogonDatabase())) {
    case TDbEngine::SQLite:
        return QStringLiteral("SQLite");
    case TDbEngine::PostgreSQL:
        return QStringLiteral("PostgreSQL");
    default:
        return QString();
    }
}

// Without a session the labels stay untouched. An unconnected one gets the log-on button and
// returns before StateLabel is written, so an error that SetError put there stays readable.
void TSessionInfoFrame::ReadRights()
{
    TDbSession *s = OracleDModule ? OracleDModule->GetSessionByIndex(m_sessionIndex) : nullptr;
    if (!s)
        return;
    ConnectionLabel->SetCaption(QStringLiteral("Подключение: %1@%2").arg(s->LogonUsername(), s->LogonDatabase()));
    if (!s->Connected()) {
        RoleLabel->SetCaption(QStringLiteral("Нет подключения"));
        LogonButton->SetVisible(true);
        return;
    }
    StateLabel->SetCaption(QStringLiteral("База данных: %1").arg(EngineName(s)));
    LogonButton->SetVisible(false);
    QString role = QStringLiteral("пользователь");
    try {
        // The administrator's right outranks the other: answers 1 and 1 show an administrator, 0
        // and 1 a task developer, and 0 and 0 keep the plain user set above.
        Administrator = CallPkgUtlInteger(s, QStringLiteral("admin_users")) != 0;
        const bool modify = CallPkgUtlInteger(s, QStringLiteral("modify_users")) != 0;
        role = Administrator ? QStringLiteral("администратор") : modify ? QStringLiteral("разработчик задач") : role;
    } catch (const std::exception &) {
        // An exception from either call is not passed on; the frame still opens, with this text as
        // the role.
        role = QStringLiteral("нет схемы kv в базе данных");
    }
    RoleLabel->SetCaption(QStringLiteral("Роль: %1").arg(role));
}

void TSessionInfoFrame::SetError(const QString &text)
{
    // Connect calls this after Start, so the error replaces whatever ReadRights wrote into the
    // label.
    StateLabel->SetCaption(text);
    LogonButton->SetVisible(true);
}

static TWorkspaceFactory &Factory()
{
    // A static inside the function exists from its first use, whatever order other statics are set
    // up in. While it is empty, MakeWorkspace falls back to TSessionInfoFrame.
    static TWorkspaceFactory f;
    return f;
}

// Reaches only workspaces made after the call; those already open stay as they are.
void SetWorkspaceFactory(TWorkspaceFactory factory) { Factory() = std::move(factory); }

// ---- the strip --------------------------------------------------------------------------------

TTaskLoadToolBar::TTaskLoadToolBar(TComponent *owner) : TPanel(owner)
{
    SetName(QStringLiteral("MainToolBar"));
    SetCaption(QString());
    SetBevelOuter(bvNone);
    SetHeight(23);
    m_saveKind = DefaultSaveType();
    m_active = new TActiveSession(this);

    // Reloading needs a live connection, while logging on again and deleting need only a tab,
    // since they must also work on a tab kept after a failed log-on. The picture numbers given
    // here are those of the small size; ApplyImageSize sets them again.
    ReLoadAction = CreateAction(
        this, QStringLiteral("ReLoadAction"), QString(),
        [this](QObject *) {
            TDbSession *s = OracleDModule ? OracleDModule->GetSession() : nullptr;
            ReLoadAction->SetEnabled(TabCount() > 0 && s && s->Connected() && m_currentIndex != -1);
        },
        [this](QObject *) { Reload(); }, 45, QStringLiteral("Обновить список задач"));
    ReLogonAction = CreateAction(
        this, QStringLiteral("ReLogonAction"), QString(),
        [this](QObject *) { ReLogonAction->SetEnabled(TabCount() > 0 && m_currentIndex != -1); },
        [this](QObject *) { RelogonActive(); }, 188, QStringLiteral("Подключиться под другим пользователем"));
    NewSessionAction = CreateAction(
        this, QStringLiteral("NewSessionAction"), QString(), nullptr,
        [this](QObject *) { Connect(QString(), QString(), QString(), QString()); }, 189,
        QStringLiteral("Новое подключение"));
    DelSessionAction = CreateAction(
        this, QStringLiteral("DelSessionAction"), QString(),
        [this](QObject *) { DelSessionAction->SetEnabled(TabCount() > 0 && m_currentIndex != -1); },
        [this](QObject *) { DeleteActiveSession(false); }, 187, QStringLiteral("Удалить подключение"));

    Timer = new TTimer(this);
    Timer->SetName(QStringLiteral("Timer"));
    // Two hours in milliseconds. The check goes to the workspaces of all tabs, not just the active
    // one, and finds none before Start.
    Timer->SetInterval(7200000);
    Timer->OnTimer = [this](QObject *) {
        for (auto &[index, w] : m_workspaces)
            w->PeriodicCheck();
    };
    Timer->SetEnabled(true);
}

TTaskLoadToolBar::~TTaskLoadToolBar() = default;

void TTaskLoadToolBar::BeforeDestruction()
{
    // The list of tabs is written while the tab control and the sessions can still be read.
    // Clearing the map then only drops pointers; the workspaces belong to the main window.
    SaveSessions();
    m_workspaces.clear();
    TPanel::BeforeDestruction();
}

// Gives 0 before Start has made the tab control, which lets the actions' update handlers run
// early. The other tab readers below need the control.
int TTaskLoadToolBar::TabCount() const { return TabSessionControl ? TabSessionControl->count() : 0; }

int TTaskLoadToolBar::TabSessionIndex(int tabIndex) const
{
    // Positions and session indexes part once a tab is closed: with sessions 0, 1 and 2 on the
    // tabs, closing the first leaves session 1 at position 0.
    return TabSessionControl->tabData(tabIndex).toInt();
}

int TTaskLoadToolBar::TabOfSession(int sessionIndex) const
{
    // Searches by the stored index because a position kept from earlier may by now belong to
    // another tab. Callers must check for -1.
    for (int i = 0; i < TabCount(); ++i)
        if (TabSessionIndex(i) == sessionIndex)
            return i;
    return -1;
}

QString TTaskLoadToolBar::TabCaption(int tabIndex) const { return TabSessionControl->tabText(tabIndex); }
QString TTaskLoadToolBar::TabHint(int tabIndex) const { return TabSessionControl->tabToolTip(tabIndex); }

TSessionWorkspace *TTaskLoadToolBar::Workspace(int sessionIndex) const
{
    // Uses find because operator[] would add a null entry for an unknown index, and the loops over
    // the map call through each pointer without a check.
    auto it = m_workspaces.find(sessionIndex);
    return it == m_workspaces.end() ? nullptr : it->second;
}

void TTaskLoadToolBar::Start()
{
    // Without the data module nothing is built, and the tab control stays null.
    if (!OracleDModule)
        return;
    const TCommandLine &line = ProgramCommandLine();
    if (line.DesignMode)
        OracleDModule->DesignMode = true;

    SetCaption(QString());
    // The key of the saved settings comes from the parent when it is a component, else from the
    // owner, so the strip must have its parent before Start.
    auto *parentComponent = dynamic_cast<TComponent *>(Parent());
    m_saveKey = GetSaveKey(parentComponent ? parentComponent : Owner());
    TSave save(this, m_saveKind, m_saveKey);

    ToolBar = new TMToolBar(this);
    SetupControl(ToolBar, QStringLiteral("ToolBar"), this, alLeft);
    ToolBar->SetAutoSize(false);
    m_imageSize = save.ReadInteger(QStringLiteral("ToolBarImageSize"), 16);

    auto *tabHost = new TPanel(this);
    SetupControl(tabHost, QStringLiteral("TabHost"), this, alClient);
    tabHost->SetCaption(QString());
    tabHost->SetBevelOuter(bvNone);
    TabSessionControl = new TSessionTabBar(tabHost);
    TabSessionControl->setObjectName(QStringLiteral("TabSessionControl"));
    TabSessionControl->setTabsClosable(true);
    TabSessionControl->setExpanding(false);
    TabSessionControl->setDocumentMode(true);
    TabSessionControl->setUsesScrollButtons(true);
    // The bar is in no layout, so its host places it. The height asked for here is still held to
    // the one ApplyImageSize fixes.
    tabHost->OnResize = [this, tabHost](QObject *) { TabSessionControl->setGeometry(0, 0, tabHost->width(), tabHost->height()); };
    QObject::connect(TabSessionControl, &QTabBar::currentChanged, TabSessionControl, [this](int) {
        // Until m_started is set, signals from building the strip must not activate anything.
        if (m_started)
            SafeCall([this] { TabChange(); });
    });
    QObject::connect(TabSessionControl, &QTabBar::tabCloseRequested, TabSessionControl, [this](int tab) {
        SafeCall([this, tab] {
            // DeleteActiveSession works on the active session, so a cross on another tab first
            // makes that tab current. The change signal runs TabChange at once, and m_currentIndex
            // then names the right session.
            if (tab != TabSessionControl->currentIndex())
                TabSessionControl->setCurrentIndex(tab);
            DeleteActiveSession(true);
        });
    });

    m_history = new THistorySession(this);
    const QString historyText = save.ReadString(QStringLiteral("HistorySession"), QString());
    if (!historyText.isEmpty())
        ObjectFromText(m_history, historyText);
    HistoryMenu = new TPopupMenu(this);
    HistoryMenu->SetName(QStringLiteral("HistoryMenu"));
    // Filled at each opening, so connections made since the last one are listed.
    HistoryMenu->OnPopup = [this](QObject *) { FillHistoryMenu(); };

    ToolBar->AddToolButton(DelSessionAction, nullptr, tbsButton);
    ToolBar->AddToolButton(NewSessionAction, HistoryMenu, tbsDropDown);
    ToolBar->AddToolButton(ReLogonAction, nullptr, tbsButton);
    ToolBar->AddToolButton(6, tbsSeparator);
    ToolBar->AddToolButton(ReLoadAction, nullptr, tbsButton);
    // Must follow the creation of both the tool bar and the tab control, as it sizes the two
    // together.
    ApplyImageSize();

    QStringList databases, schemas, users, passwords;
    const QString activeText = save.ReadString(QStringLiteral("ActiveSession"), QString());
    if (!activeText.isEmpty())
        ObjectFromText(m_active, activeText);
    for (int i = 0; i < m_active->Items()->Count(); ++i) {
        TSessionItem *it = m_active->Items()->Item(i);
        databases << it->Base();
        schemas << it->Schema();
        users << it->User();
        // The stored list has no passwords; the empty ones keep the four lists in step.
        passwords << QString();
    }
    // Log-ons from the command line replace the stored connections instead of adding to them, and
    // each user name also serves as the schema.
    if (line.HasLogon) {
        const TCommandLineLogons logons = CommandLineLogons(line);
        databases = logons.Databases;
        schemas = users = logons.Users;
        passwords = logons.Passwords;
        // read once; the program keeps no copy (line is not used after this)
        SetProgramArguments(WithoutPasswords(line.Arguments));
    }

    LoadDomainsFile();
    m_started = true;

    if (!databases.isEmpty()) {
        for (int i = 0; i < databases.size(); ++i) {
            // value() gives an empty string past the end of a list, so a shorter one does no harm.
            // An entry with neither schema nor user is passed over.
            const QString schema = schemas.value(i), user = users.value(i), password = passwords.value(i);
            if (!schema.isEmpty() || !user.isEmpty())
                Connect(databases[i], schema, password, user, true);
            // Once an update is under way, start-up ends here: no tab is chosen and no second
            // check is made.
            if (OracleDModule->Updating)
                return;
        }
        if (TabCount() > 0) {
            // Fewer tabs may have opened than were stored. A stored position 4 with three tabs
            // falls back to 0.
            int pos = m_active->Index();
            if (pos < 0 || pos >= TabCount())
                pos = 0;
            // The signal is blocked and TabChange called below instead, because Qt reports no
            // change when the tab is already current; this way activation runs exactly once.
            const QSignalBlocker block(TabSessionControl);
            TabSessionControl->setCurrentIndex(pos);
        }
        if (TabCount() > 0)
            TabChange();
    } else
        NewSessionAction->Execute();

    // a stored build other than the running one is installed now; administrators are asked
    // (a database without the kv schema stores no builds)
    TDbSession *current = OracleDModule->GetSession();
    if (current && current->Connected() && KvSchemaExists(*current) &&
        !line.NotUpdate) {
        // One administrator among the connected sessions is enough, and the search stops there.
        // The schema is looked for first so that a database without it is not asked for the right.
        bool admin = false;
        for (int i = 0; i < TabCount() && !admin; ++i) {
            TDbSession *s = OracleDModule->GetSessionByIndex(TabSessionIndex(i));
            admin = s && s->Connected() && KvSchemaExists(*s) && CallPkgUtlInteger(s, QStringLiteral("admin_users")) != 0;
        }
        // True ends start-up before the version checks of the domains begin.
        if (OracleDModule->CheckUpdate(admin))
            return;
    }
    if (DM && DM->AutoCheckVersion)
        StartVersionChecks();
    UpdateActions();
}

void TTaskLoadToolBar::FillHistoryMenu()
{
    HistoryMenu->Items()->Clear();
    // Runs backwards to put the newest connection on top, since the history appends at its end.
    for (int i = m_history->Items()->Count() - 1; i >= 0; --i) {
        TSessionItem *it = m_history->Items()->Item(i);
        TMenuItem *item = HistoryMenu->Items()->AddNew(it->Name(), i);
        // The position stays valid because the menu is rebuilt at each opening. The getters return
        // copies, so Connect's arguments outlive the entry even if adding to a full history
        // deletes it. The password is left empty, as the history has none.
        item->OnClick = [this, i](QObject *) {
            TSessionItem *e = m_history->Items()->Item(i);
            Connect(e->Base(), e->Schema(), QString(), e->User());
        };
    }
}

TSessionWorkspace *TTaskLoadToolBar::MakeWorkspace(int index)
{
    TComponent *mainWindow = Owner();
    // With no factory set, or one that returns null, the plain information frame stands in, so a
    // tab is never without a workspace.
    TSessionWorkspace *w = Factory() ? Factory()(mainWindow, index) : nullptr;
    if (!w) {
        auto *info = new TSessionInfoFrame(mainWindow);
        info->OnLogon = [this] { RelogonActive(); };
        w = info;
    }
    w->SetName(QStringLiteral("SessionFrame_%1").arg(index));
    w->SetAlign(alClient);
    if (auto *parent = dynamic_cast<TWinControl *>(mainWindow))
        w->SetParent(parent);
    // Results from tabs in the background stop here; only the active workspace's go on to the main
    // window.
    w->OnVersionResult = [this](TSessionWorkspace *sender, const TCheckVersionInfo &info) {
        if (sender == Workspace(m_currentIndex) && OnVersionResult)
            OnVersionResult(sender, info);
    };
    w->OnDomainShown = [this](TSessionWorkspace *sender, TDomain *domain) { DomainShown(sender, domain); };
    w->OnDomainUpdateFound = [this](TDomain *domain) { DomainUpdateFound(domain); };
    w->OnDomainChanged = [this](TSessionWorkspace *sender, TDomain *domain) { DomainChanged(sender, domain); };
    // The request names no sender: whichever workspace asks, it is the active session that is
    // logged on again.
    w->OnLogonRequest = [this] { RelogonActive(); };
    // The setters reach only workspaces already in the map, so a new one takes the strip's present
    // values here.
    w->SetRefreshActiveTask(m_refreshActiveTask);
    w->SetCountActiveTask(m_countActiveTask);
    w->SetListShowType(m_listShowType);
    m_workspaces[index] = w;
    return w;
}

void TTaskLoadToolBar::DomainShown(TSessionWorkspace *sender, TDomain *domain)
{
    // The tab is found by the sender's session, so a workspace in the background renames its own
    // tab and not the active one. Without a sender there is no session, and nothing is changed.
    const int tab = TabOfSession(sender ? sender->SessionIndex() : m_currentIndex);
    TDbSession *s = sender ? sender->Session() : nullptr;
    if (tab < 0 || !domain || !s)
        return;
    const QString name = QStringLiteral("%1@%2").arg(s->LogonUsername(), s->LogonDatabase());
    TabSessionControl->setTabText(tab, domain->GetFullCaption());
    // User SCOTT on base DB1 showing domain SALES gets the hint SCOTT@DB1: SALES.
    // SetTabFromSession puts the connection's own text back after a new log-on.
    TabSessionControl->setTabToolTip(tab, QStringLiteral("%1%2%3").arg(name, QStringLiteral(": "), domain->GetName()));
    if (TCustomImageList *images = GetImageList(16); images && images->HasImage(domain->ImageIndex))
        TabSessionControl->setTabIcon(tab, images->GetIcon(domain->ImageIndex));
}

void TTaskLoadToolBar::DomainUpdateFound(TDomain *domain)
{
    // Only status 2 marks the tab; any other leaves its caption alone.
    if (!domain || domain->VersionInfo.Status != 2)
        return;
    // Several tabs may hold the same domain, so the search goes through all workspaces and does
    // not stop at the first.
    for (auto &[index, w] : m_workspaces) {
        const int tab = TabOfSession(index);
        if (tab >= 0 && w->HoldsDomain(domain))
            TabSessionControl->setTabText(
                tab, QStringLiteral("%1 (Найдено обновление)").arg(domain->GetFullCaption()));
    }
}

void TTaskLoadToolBar::DomainChanged(TSessionWorkspace *sender, TDomain *domain)
{
    TDbSession *from = sender ? sender->Session() : nullptr;
    if (!from || !domain)
        return;
    // Every workspace on the same database gets the domain, the sender's own included. Names are
    // compared exactly, so another spelling of the same database does not match.
    for (auto &[index, w] : m_workspaces) {
        TDbSession *s = w->Session();
        if (s && s->LogonDatabase() == from->LogonDatabase())
            w->ReceiveDomain(domain);
    }
}

void TTaskLoadToolBar::SetTabFromSession(int tabIndex)
{
    const int index = TabSessionIndex(tabIndex);
    TDbSession *s = OracleDModule->GetSessionByIndex(index);
    // A missing session is shown like an unconnected one, with an empty name.
    const QString name = s ? QStringLiteral("%1@%2").arg(s->LogonUsername(), s->LogonDatabase()) : QString();
    if (s && s->Connected()) {
        TabSessionControl->setTabText(tabIndex, QStringLiteral("Подключение : %1").arg(name));
        // An invalid colour returns the tab to its default text colour, which clears the red after
        // a successful log-on.
        TabSessionControl->setTabTextColor(tabIndex, QColor());
    } else {
        TabSessionControl->setTabText(tabIndex, QStringLiteral("Нет подключения : %1").arg(name));
        TabSessionControl->setTabTextColor(tabIndex, Qt::darkRed);
    }
    TabSessionControl->setTabToolTip(tabIndex, QStringLiteral("Подключение: %1").arg(name));
}

bool TTaskLoadToolBar::Connect(const QString &database, const QString &schema, const QString &password,
                               const QString &user, bool keepWhenFailed)
{
    // Kept so that a failed attempt can give the former session back; -1 means there was none.
    const int kept = m_currentIndex;
    // The session is added before the log-on, which works on the data module's current session and
    // so must find the new one there.
    m_currentIndex = OracleDModule->AddSession(schema);
    bool ok = false;
    QString error;
    try {
        // EAbort leaves the error empty, while other exceptions are turned into text for the
        // frame. Neither leaves this method, so the clean-up below always runs.
        ok = OracleDModule->Logon(database, user, password);
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    TDbSession *s = OracleDModule->GetSession();
    // a start-up session whose log-on failed keeps its tab, so the user can log on again later
    const bool keep = !ok && keepWhenFailed && s && !s->LogonDatabase().isEmpty() && !s->LogonUsername().isEmpty() &&
                      (FailedLogonCount > 0 || !OracleDModule->LastLogonError.isEmpty());
    if (error.isEmpty())
        error = OracleDModule->LastLogonError;
    if (ok || keep) {
        if (!ok) {
            s->SetLogonUsername(s->LogonUsername().toUpper());
            // The log-on did not complete, so the schema is set here; without one, the user name
            // takes its place.
            OracleDModule->SetSchema(schema.isEmpty() ? s->LogonUsername() : schema);
        }
        for (auto &[index, w] : m_workspaces)
            w->SetVisible(false);
        TSessionWorkspace *w = MakeWorkspace(m_currentIndex);
        // Adding the first tab makes it current at once. Unblocked, TabChange would then read the
        // tab before its data is set, take the missing value as 0 and activate session 0.
        const QSignalBlocker block(TabSessionControl);
        const int tab = TabSessionControl->addTab(QString());
        // Must come before SetTabFromSession, which finds the session through this value.
        TabSessionControl->setTabData(tab, m_currentIndex);
        SetTabFromSession(tab);
        TabSessionControl->setCurrentIndex(tab);
        w->Start(m_currentIndex);
        if (!ok)
            w->SetError(error.isEmpty() ? QStringLiteral("Подключение не выполнено") : error);
        w->SetVisible(true);
        // Only connections that worked enter the history; a tab kept after a failure does not.
        if (ok)
            RememberSession(TabHint(tab));
    } else {
        // Undoes AddSession and makes the former session current again. The other indexes must
        // survive a removal, since tabs and the workspace map are not renumbered.
        OracleDModule->RemoveSession(m_currentIndex);
        m_currentIndex = kept;
        if (kept != -1)
            OracleDModule->SetCurrentIndex(kept);
    }
    UserCanModify(true);
    UpdateActions();
    return ok || keep;
}

void TTaskLoadToolBar::RememberSession(const QString &name)
{
    // Null until Start has made the history.
    if (!m_history)
        return;
    TDbSession *s = OracleDModule->GetSession();
    if (!s)
        return;
    // The values come from the session as logged on, not from Connect's arguments, which may have
    // been empty.
    m_history->Add(name, s->LogonUsername(), OracleDModule->GetSchema(), s->LogonDatabase());
}

void TTaskLoadToolBar::TabChange()
{
    // no drawing of the main window while workspaces swap
    QWidget *top = dynamic_cast<QWidget *>(Owner());
    QWidget *frozen = top ? top : static_cast<QWidget *>(this);
    const bool wasEnabled = frozen->updatesEnabled();
    frozen->setUpdatesEnabled(false);
    // The destructor turns drawing back on even if a workspace throws on the way. It restores the
    // earlier state, so a window already frozen by a caller stays frozen.
    struct Thaw {
        QWidget *w;
        bool on;
        ~Thaw() { w->setUpdatesEnabled(on); }
    } thaw{frozen, wasEnabled};
    for (auto &[index, w] : m_workspaces)
        w->SetVisible(false);
    // With no current tab, all workspaces simply stay hidden.
    if (TabSessionControl->currentIndex() >= 0)
        ActivateTab(TabSessionControl->currentIndex());
    UpdateActions();
}

void TTaskLoadToolBar::ActivateTab(int tabIndex)
{
    // The strip's index and the data module's must move together: workspaces are found by the
    // first, and GetSession answers by the second.
    m_currentIndex = TabSessionIndex(tabIndex);
    OracleDModule->SetCurrentIndex(m_currentIndex);
    if (TSessionWorkspace *w = Workspace(m_currentIndex))
        w->SetVisible(true);
    UserCanModify(true);
}

// May run twice for one closing: when analytic runs have to stop first, it returns and is called
// again from the callback. Refusing either question below leaves session, workspace and tab in
// place.
void TTaskLoadToolBar::DeleteActiveSession(bool closeButton)
{
    const int active = TabSessionControl->currentIndex();
    if (active < 0)
        return;
    // the tab's analytic runs stop first; then the same tab is closed
    const int sessionIndex = m_currentIndex;
    if (TSessionWorkspace *w = Workspace(m_currentIndex);
        w && WaitForAnalyticRuns(w->Widget(), TabSessionControl, [this, sessionIndex, closeButton] {
            // Looked up again by session, because tabs may have been closed or moved to another
            // position during the wait. If this one is gone, there is nothing left to do.
            const int tab = TabOfSession(sessionIndex);
            if (tab < 0)
                return;
            if (tab != TabSessionControl->currentIndex())
                TabSessionControl->setCurrentIndex(tab);
            DeleteActiveSession(closeButton);
        }))
        return;
    // work of the tab's session and of its pages' sessions is settled first, or the tab stays
    const TUnsavedWork work = UnsavedWork(SessionsBelow({OracleDModule->GetSessionByIndex(m_currentIndex)},
                                                        {Workspace(m_currentIndex) ? Workspace(m_currentIndex)->Widget() : nullptr}));
    // Unsaved work brings its own question, with a way to cancel; the plain confirmation is asked
    // only when there is none.
    if (work.Any()) {
        if (!SettleUnsavedWork(work, QStringLiteral("Данные подключения <%1> были изменены. Выберите:\nДа - сохранить и "
                                                    "закрыть;\nНет - отменить и закрыть;\nОтмена - не закрывать;")
                                         .arg(TabCaption(active))))
            return;
    } else if (Application()->MessageBox(QStringLiteral("Удалить подключение <%1>").arg(TabCaption(active)), QString(),
                                         MB_ICONQUESTION | MB_YESNO) != IDYES)
        return;
    if (TSessionWorkspace *w = Workspace(m_currentIndex)) {
        // Out of the map before it is freed, so no loop over the workspaces can meet a dead
        // pointer. The session goes after the workspace that uses it.
        m_workspaces.erase(m_currentIndex);
        Free(w);
    }
    OracleDModule->RemoveSession(m_currentIndex);
    m_currentIndex = -1;
    int next = -1;
    // Chosen before the tab is removed: closing position 2 goes to 1, closing 0 of three stays at
    // 0, where the next tab moves up, and closing the only tab gives -1.
    if (!closeButton)
        next = active > 0 ? active - 1 : (TabCount() > 1 ? 0 : -1);
    {
        // Blocked because removal changes the current tab, and TabChange would activate it here as
        // well as at the end.
        const QSignalBlocker block(TabSessionControl);
        TabSessionControl->removeTab(active);
        if (closeButton)
            next = TabSessionControl->currentIndex(); // the tab control's own choice
        else if (next >= 0)
            TabSessionControl->setCurrentIndex(next);
    }
    // With no tab left, m_currentIndex stays -1, and the actions that need a session turn
    // themselves off.
    if (TabCount() == 0 || next < 0)
        UserCanModify(true);
    else
        ActivateTab(next);
    UpdateActions();
}

void TTaskLoadToolBar::RelogonActive()
{
    TSessionWorkspace *w = Workspace(m_currentIndex);
    if (!w)
        return;
    // A log-on that fails or is given up leaves the caption, the history and the workspace as they
    // were.
    if (w->Relogon()) {
        const int tab = TabOfSession(m_currentIndex);
        if (tab >= 0) {
            SetTabFromSession(tab);
            RememberSession(TabHint(tab));
        }
        // Started again under the same index, so the frame reads the rights of the new user.
        w->Start(m_currentIndex);
        UserCanModify(true);
    }
    UpdateActions();
}

void TTaskLoadToolBar::Reload()
{
    // Off during the reload; its update handler sets it again from the state of the connection.
    ReLoadAction->SetEnabled(false);
    OracleDModule->RefreshLookupDataSets(m_currentIndex);
    if (TSessionWorkspace *w = Workspace(m_currentIndex))
        w->ReadRights();
}

void TTaskLoadToolBar::SetCountActiveTask(int n)
{
    if (n == m_countActiveTask)
        return;
    // Stored as well as passed on, since MakeWorkspace hands the value to workspaces opened later.
    m_countActiveTask = n;
    for (auto &[index, w] : m_workspaces)
        w->SetCountActiveTask(n);
}

void TTaskLoadToolBar::SetRefreshActiveTask(bool b)
{
    if (b == m_refreshActiveTask)
        return;
    m_refreshActiveTask = b;
    for (auto &[index, w] : m_workspaces)
        w->SetRefreshActiveTask(b);
}

void TTaskLoadToolBar::SetListShowType(int n)
{
    if (n == m_listShowType)
        return;
    m_listShowType = n;
    for (auto &[index, w] : m_workspaces)
        w->SetListShowType(n);
}

void TTaskLoadToolBar::SetImageSize(int n)
{
    if (n == m_imageSize)
        return;
    m_imageSize = n;
    // Before Start there is no key, so nothing is saved, and ApplyImageSize returns for want of a
    // tool bar.
    if (!m_saveKey.isEmpty()) {
        TSave save(this, m_saveKind, m_saveKey);
        save.WriteInteger(QStringLiteral("ToolBarImageSize"), n);
    }
    ApplyImageSize();
}

void TTaskLoadToolBar::ApplyImageSize()
{
    if (!ToolBar)
        return;
    // Any size but 32 counts as small. The two image lists number their pictures differently, so
    // the indexes change together with the list.
    const bool large = m_imageSize == 32;
    ToolBar->SetImages(GetImageList(large ? 32 : 16));
    ReLoadAction->SetImageIndex(large ? 0 : 45);
    ReLogonAction->SetImageIndex(large ? 1 : 188);
    NewSessionAction->SetImageIndex(large ? 2 : 189);
    DelSessionAction->SetImageIndex(large ? 3 : 187);
    const int h = large ? 39 : 23;
    SetHeight(h);
    ToolBar->SetWidth(large ? 180 : 114);
    // the bar's edges stand inside the strip's height: the buttons fill what is left
    ToolBar->SetButtonHeight(h - 4);
    ToolBar->SetButtonWidth(h);
    if (TabSessionControl) {
        QFont f = TabSessionControl->font();
        f.setPointSize(large ? 10 : 8);
        TabSessionControl->setFont(f);
        // The fixed height is also the maximum that tabSizeHint keeps to: 36 for large, 23 for
        // small.
        TabSessionControl->setFixedHeight(large ? h - 3 : h);
    }
}

void TTaskLoadToolBar::StartVersionChecks()
{
    for (auto &[index, w] : m_workspaces)
        w->StartVersionCheck();
}

void TTaskLoadToolBar::ReloadDomains()
{
    // The file is loaded before the workspaces read again, so that they do not work from the
    // earlier domains.
    LoadDomainsFile();
    for (auto &[index, w] : m_workspaces)
        w->ReadRights();
}

void TTaskLoadToolBar::UpdateActions()
{
    // NewSessionAction is left out: it has no update handler and stays available without any tab.
    for (TAction *a : {ReLoadAction, ReLogonAction, DelSessionAction})
        a->Update();
    // every change of tabs ends here: the main window's rights follow the active session
    if (OnActiveChange)
        OnActiveChange();
}

void TTaskLoadToolBar::SaveSessions()
{
    // Writes at most once, and not during an update or before Start has built the strip. Without
    // the tab control there would be no tabs to list.
    if (m_saved || !OracleDModule || OracleDModule->Updating || m_saveKey.isEmpty() || !TabSessionControl)
        return;
    m_saved = true;
    // The list still holds what Start read, so it is emptied before the present tabs go in.
    m_active->Items()->Clear();
    for (int i = 0; i < TabCount(); ++i) {
        const int index = TabSessionIndex(i);
        TDbSession *s = OracleDModule->GetSessionByIndex(index);
        // tabs left unconnected at start-up are kept too: their server may be back next time
        if (s && !s->LogonUsername().isEmpty())
            m_active->Add(TabHint(i), s->LogonUsername(), OracleDModule->GetSchemaByIndex(index), s->LogonDatabase());
    }
    TSave save(this, m_saveKind, m_saveKey);
    if (m_active->Items()->Count() > 0) {
        m_active->SetIndex(TabSessionControl->currentIndex());
        // SessionListText removes the line breaks, so the list fits the single string value that
        // Start reads back.
        save.WriteString(QStringLiteral("ActiveSession"), SessionListText(m_active, QStringLiteral("Index,Items")));
    }
    if (m_history && m_history->Items()->Count() > 0)
        save.WriteString(QStringLiteral("HistorySession"), SessionListText(m_history, QStringLiteral("Items")));
}

} // namespace kv
