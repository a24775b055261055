/*
 * Runs the program's main window: actions and menu, a status bar, and the strip that holds the
 * session workspaces. AfterConstruction first reads the stored settings into the strip, the data
 * module and the mail and proxy options, then starts the strip; ExecuteOptions puts changed
 * options into the same places and into the store. A close goes through CloseQuery, which waits
 * for analytics, settles unsaved work and then holds settings writes back until
 * WriteSettingsKeptForProgramEnd. Version results from the strip go to the caption and, while the
 * about box is open, to its update group, whose download ends in LoadFinished.
 */
#include "app/MainForm.h"

#include "analytics/AnalyticFrame.h"
#include "app/About.h"
#include "app/DataModules.h"
#include "app/DesignerForm.h"
#include "app/DomainListDialog.h"
#include "app/DomainsLink.h"
#include "app/OptionsDialog.h"
#include "app/PasswordDialog.h"
#include "app/Rights.h"
#include "runner/UnsavedWork.h"
#include "app/PendingWorkBar.h"
#include "app/UpdateThreads.h"
#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "components/LogonDialog.h"
#include "components/SpeedButton.h"
#include "foundation/Archive.h"
#include "foundation/Save.h"
#include "platform/core/Notifier.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbSession.h"
#include "platform/mail/Mail.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Menus.h"
#include "platform/ui/ShortCuts.h"
#include "platform/ui/StdCtrls.h"
#include "runner/SendMessages.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QSpinBox>
#include <algorithm>

namespace kv {

static TTaskMainForm *g_mainWindow = nullptr;
// Kept from the main window's accepted close until the program has freed its windows.
static std::unique_ptr<TSettingsWrites> g_settingsAtEnd;

TTaskMainForm *MainWindow() { return g_mainWindow; }

static bool SettleWorkOf(TTaskMainForm *window);

// User and server are both part of the key, so a password is found again only for the same pair:
// user "u1" on server "gate" gives "proxy:u1@gate". Reading and storing must both build the key
// here.
QString ProxyKeyringKey(const QString &user, const QString &server)
{
    return QStringLiteral("proxy:%1@%2").arg(user, server);
}

QString MailKeyringKey(const QString &user, const QString &server)
{
    return QStringLiteral("smtp:%1@%2").arg(user, server);
}

// The actions are made before the menu because the menu items are built from them. The strip is
// created and wired here but does not start until AfterConstruction, when the settings have been
// read.
TTaskMainForm::TTaskMainForm(TComponent *owner) : TMForm(owner)
{
    SetName(QStringLiteral("MainForm"));
    SetClientWidth(743);
    SetClientHeight(353);
    // the first start opens at three quarters of the screen; later starts take the size last left
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        // A free area of 1920 x 1040 gives a window of 1440 x 780. Without a primary screen the
        // client size set above stays.
        const QRect area = screen->availableGeometry();
        SetBounds(Left(), Top(), area.width() * 3 / 4, area.height() * 3 / 4);
    }
    SetCaption(Application()->Title());

    StatusBar = new TStatusBar(this);
    SetupControl(StatusBar, QStringLiteral("StatusBar"), this, alBottom);
    // ApplicationHint writes to the panel at index 1, so the order of these two panels matters.
    StatusBar->Panels()->Add()->SetWidth(150);
    StatusBar->Panels()->Add()->SetWidth(50);
    // every session the window works on, as its close asks about them
    PendingWork = new TPendingWorkBar(StatusBar, [this] {
        QList<TDbSession *> sessions;
        // The session list is gathered anew at every call, so sessions opened after the window was
        // built are included; before the data module exists the list is empty.
        if (OracleDModule)
            for (int index : OracleDModule->SessionIndexes())
                sessions << OracleDModule->GetSessionByIndex(index);
        return SessionsBelow(sessions, {Widget()});
    });

    AboutAction = CreateAction(this, QStringLiteral("AboutAction"), QStringLiteral("О программе"), nullptr,
                               [this](QObject *) { ShowAbout(); }, -1, QStringLiteral("О программе"));
    AboutAction->SetShortCut(TextToShortCut(QStringLiteral("Ctrl+O")));
    CloseAction = CreateAction(this, QStringLiteral("CloseAction"), QStringLiteral("Выход"), nullptr,
                               [this](QObject *) { Close(); }, -1, QStringLiteral("Выход"));
    CloseAction->SetShortCut(TextToShortCut(QStringLiteral("F10")));
    ShowHintAction = CreateAction(this, QStringLiteral("ShowHintAction"), QStringLiteral("Всплывающие подсказки"), nullptr,
                                  [this](QObject *) { ToggleShowHint(); }, -1, QStringLiteral("Всплывающие подсказки"));
    // ReadSettings replaces this with the stored choice; without a settings store it stays on.
    ShowHintAction->SetChecked(true);
    DesignerAction = CreateAction(this, QStringLiteral("DesignerAction"), QStringLiteral("Дизайнер задач"), nullptr,
                                  [this](QObject *) { ShowDesigner(); }, 227, QStringLiteral("Дизайнер задач"));
    ClientSendToServerAction = CreateAction(this, QStringLiteral("ClientSendToServerAction"),
                                            QStringLiteral("Загрузка новой версии на сервер"), nullptr,
                                            [](QObject *) {
                                                if (OracleDModule && OracleDModule->PublishModule())
                                                    Notify(NotifyKind::Information,
                                                           QStringLiteral("Сборка %1 загружена на сервер").arg(OracleDModule->CurrentBuild));
                                            },
                                            201, QString());
    ChangePassAction = CreateAction(
        this, QStringLiteral("ChangePassAction"), QStringLiteral("Смена пароля"),
        [this](QObject *) {
            TDbSession *s = OracleDModule ? OracleDModule->GetSession() : nullptr;
            ChangePassAction->SetEnabled(s && s->Connected());
        },
        [this](QObject *) {
            std::unique_ptr<TChangePasswordDialog> d(kv::Create<TChangePasswordDialog>(this));
            d->Execute();
        },
        256, QStringLiteral("Смена пароля текущего пользователя"));
    OptionsAction = CreateAction(this, QStringLiteral("OptionsAction"), QStringLiteral("Настройки"), nullptr,
                                 [this](QObject *) { ExecuteOptions(); }, 176, QStringLiteral("Настройки"));
    DomainsAction = CreateAction(
        this, QStringLiteral("DomainsAction"), QStringLiteral("Подгружаемые области"), nullptr,
        [this](QObject *) {
            std::unique_ptr<TDomainsDialog> d(kv::Create<TDomainsDialog>(this));
            if (d->Execute())
                SessionStrip->ReloadDomains();
        },
        228, QStringLiteral("Подгружаемые области"));

    MainMenu = new TMainMenu(this);
    MainMenu->SetName(QStringLiteral("MainMenu"));
    MainMenu->SetImages(GetImageList(16));
    auto named = [](TMenuItem *item, const char *name) {
        item->SetName(QString::fromLatin1(name));
        return item;
    };
    TMenuItem *menu = MainMenu->Items()->AddNew(QStringLiteral("Меню"));
    MenuChangePassword = named(AddSubMenuItem(menu, ChangePassAction), "MenuChangePassword");
    named(AddSubMenuItem(menu, nullptr), "N1");
    MenuClose = named(AddSubMenuItem(menu, CloseAction), "MenuClose");
    TMenuItem *props = MainMenu->Items()->AddNew(QStringLiteral("Свойства"));
    MenuDesigner = named(AddSubMenuItem(props, DesignerAction), "MenuDesigner");
    MenuHandbook = named(props->AddNew(QStringLiteral("Справочники")), "MenuHandbook");
    MenuHandbook->SetVisible(false);
    MenuDomains = named(AddSubMenuItem(props, DomainsAction), "MenuDomains");
    MenuOptions = named(AddSubMenuItem(props, OptionsAction), "MenuOptions");
    SpClientSendToServer = named(AddSubMenuItem(props, nullptr), "SpClientSendToServer");
    MenuClientSendToServer = named(AddSubMenuItem(props, ClientSendToServerAction), "MenuClientSendToServer");
    TMenuItem *help = MainMenu->Items()->AddNew(QStringLiteral("?"));
    MenuShowHint = named(AddSubMenuItem(help, ShowHintAction), "MenuShowHint");
    named(AddSubMenuItem(help, nullptr), "MenuAboutSp");
    named(AddSubMenuItem(help, nullptr), "MenuLoadVersionSp");
    MenuAbout = named(AddSubMenuItem(help, AboutAction), "MenuAbout");
    SetMenu(MainMenu);

    SessionStrip = new TTaskLoadToolBar(this);
    SetupControl(SessionStrip, QStringLiteral("MainToolBar"), this, alTop);
    SessionStrip->OnVersionResult = [this](TSessionWorkspace *sender, const TCheckVersionInfo &info) {
        VersionResult(sender, info);
    };
    // Which commands are visible depends on UserCanModify, so the question is asked again when the
    // strip's active page changes.
    SessionStrip->OnActiveChange = [this] { UpdateRights(); };

    Application()->OnHint = [this](QObject *) { ApplicationHint(); };
    SetSaveKeyHook(&TTaskMainForm::SaveKeyHook);
    g_mainWindow = this;
}

TTaskMainForm::~TTaskMainForm()
{
    // A window constructed later takes over the global pointer, the hook and the hint handler, so
    // an older one must leave them alone. The window that still holds them has to remove them,
    // since the hint handler captures this and would otherwise be called on a destroyed window.
    if (g_mainWindow == this) {
        g_mainWindow = nullptr;
        SetSaveKeyHook({});
        Application()->OnHint = nullptr;
    }
}

void TTaskMainForm::BeforeDestruction()
{
    // the strip stores the open sessions while the data modules still exist
    if (SessionStrip)
        SessionStrip->SaveSessions();
    TMForm::BeforeDestruction();
}

// The mail settings lie one level below the window's own key: "K" becomes "K\Mail". When no store
// was opened the window's key is worked out afresh; the cast is there because GetSaveKey takes a
// non-const component.
QString TTaskMainForm::MailKey() const
{
    return QStringLiteral("%1\\Mail").arg(m_settings ? m_settings->Key : GetSaveKey(const_cast<TTaskMainForm *>(this)));
}

QString TTaskMainForm::ProxyKey() const
{
    return QStringLiteral("%1\\HTTPProxy").arg(m_settings ? m_settings->Key : GetSaveKey(const_cast<TTaskMainForm *>(this)));
}

void TTaskMainForm::AfterConstruction()
{
    // a settings file the program cannot read or write is said once now, and left alone, rather than at a close
    CheckSettingsStore(DefaultSaveType());
    TMForm::AfterConstruction();
    // The bare caption is kept because VersionResult and CheckForUpdates append the build to it;
    // starting from the current caption would pile up the additions.
    m_title = Caption();
    const int kind = DefaultSaveType();
    // With stNone m_settings stays null, and the methods that read or write settings test for
    // that.
    if (kind != stNone)
        m_settings = std::make_unique<TSave>(this, kind, GetSaveKey(this));
    // The settings must be in place before the strip starts, since they set its task count, its
    // list type and the proxy. The rights are worked out before the start and once more after it,
    // because starting can change the current session.
    ReadSettings();
    UpdateRights();
    SessionStrip->Start();
    UpdateRights();
}

void TTaskMainForm::ReadSettings()
{
    if (!m_settings)
        return;
    TSave &s = *m_settings;
    const bool showHint = s.ReadBool(QStringLiteral("ShowHint"), true);
    ShowHintAction->SetChecked(showHint);
    Application()->SetShowHint(showHint);
    // The stored megabytes become bytes by a shift of 20 bits: 256 gives 268435456. The widening
    // to qint64 comes before the shift, as 2048 MB would already overflow a 32-bit int.
    SetMaxUnpackedSize(qint64(s.ReadInteger(QStringLiteral("MaxUnpackedMB"), 256)) << 20);
    SetMaxTextSize(qint64(s.ReadInteger(QStringLiteral("MaxTextMB"), 8)) << 20);
    if (DM) {
        DM->AutoCheckVersion = s.ReadBool(QStringLiteral("AutoCheckVersion"), true);
        // error reports leave the machine by themselves only when the user has switched that on
        DM->AutoSendMessage = s.ReadBool(QStringLiteral("AutoSendMessage"), false);
        SetAutoSendMessage(DM->AutoSendMessage);
    }
    SessionStrip->SetCountActiveTask(s.ReadWithin(QStringLiteral("CountActiveTask"), 5, 1, 999));
    SessionStrip->SetRefreshActiveTask(s.ReadBool(QStringLiteral("RefreshActiveTask"), true));
    SessionStrip->SetListShowType(s.ReadWithin(QStringLiteral("ListShowType"), 0, 0, 1));
    if (DM) {
        DM->ProxyType = s.ReadInteger(QStringLiteral("ProxyType"), 0);
        // The proxy's server, port and user have a subkey of their own, while its type is read
        // from the window's key; ExecuteOptions writes them to the same two places.
        TSave proxy(this, s.Kind, ProxyKey());
        DM->Proxy.Server = proxy.ReadString(QStringLiteral("ProxyServer"), QString());
        DM->Proxy.Port = proxy.ReadInteger(QStringLiteral("ProxyPort"), 0);
        DM->Proxy.User = proxy.ReadString(QStringLiteral("ProxyUser"), QString());
        // the password lives in the keyring; without one it is not remembered
        DM->Proxy.Password = DM->Proxy.User.isEmpty() ? QString()
                                                      : Keyring::Read(ProxyKeyringKey(DM->Proxy.User, DM->Proxy.Server));
        ApplyProxyOptions();
    }
    // the mail server of silent mail; its password only from the keyring
    TSave mail(this, s.Kind, MailKey());
    TMailServer m;
    m.Host = mail.ReadString(QStringLiteral("Server"), QString());
    m.Port = mail.ReadInteger(QStringLiteral("Port"), 25);
    // The stored number is cast to an enum, so it is first brought into 0 to 2: a 7 in the
    // settings becomes 2 and a -1 becomes 0.
    m.Security = TMailSecurity(std::clamp(mail.ReadInteger(QStringLiteral("Security"), 0), 0, 2));
    m.User = mail.ReadString(QStringLiteral("User"), QString());
    // A user name that looks like an address also serves as the sender; otherwise Sender keeps its
    // initial value.
    if (m.User.contains(QLatin1Char('@')))
        m.Sender = m.User;
    m.Password = m.User.isEmpty() ? QString() : Keyring::Read(MailKeyringKey(m.User, m.Host));
    SetMailServer(m);
}

// Gives back a prepared form that is not yet shown, which the caller has to free as ShowDesigner
// does. Null means that the reason has already been reported, so callers just return.
TDesignerForm *TTaskMainForm::OpenDesigner()
{
    TDbSession *session = OracleDModule ? OracleDModule->GetSession() : nullptr;
    if (!session || !UserCanModify()) {
        NotifyError(QStringLiteral("Нет права на изменение задач"));
        return nullptr;
    }
    // made as a form is made, so that its remembered placement is restored and kept
    auto *form = kv::Create<TDesignerForm>(this);
    form->Prepare(session, OracleDModule->GetSchemaUserID());
    return form;
}

void TTaskMainForm::ShowDesigner()
{
    TDesignerForm *form = OpenDesigner();
    if (!form)
        return;
    form->ShowModal();
    Free(form);
}

// The separator goes with the publishing command, so that the menu does not end in a stray line.
// Hiding is done here for the window; it says nothing about what the database itself permits.
void TTaskMainForm::UpdateRights()
{
    const bool modify = UserCanModify();
    DesignerAction->SetVisible(modify);
    ClientSendToServerAction->SetVisible(modify);
    SpClientSendToServer->SetVisible(modify);
}

void TTaskMainForm::ToggleShowHint()
{
    // The action's check mark is the state that is toggled; the application and the store follow
    // it.
    const bool on = !ShowHintAction->Checked();
    ShowHintAction->SetChecked(on);
    Application()->SetShowHint(on);
    if (m_settings)
        m_settings->WriteBool(QStringLiteral("ShowHint"), on);
}

void TTaskMainForm::ApplicationHint()
{
    if (StatusBar && StatusBar->Panels()->Count() > 1)
        static_cast<TStatusPanel *>(StatusBar->Panels()->Items(1))->SetText(Application()->Hint());
}

// Picks the settings key under which a component keeps its values, by rewriting name in place;
// components not recognised here keep the name they came with. A workspace and a task designer
// share one key per schema. Before the data module exists nothing is changed, because the schema
// and the session come from it.
void TTaskMainForm::SaveKeyHook(TComponent *component, QString &name, bool &stop)
{
    auto *obj = dynamic_cast<QObject *>(component);
    if (!obj || !OracleDModule)
        return;
    // The meta-object reports the class name with its namespace, as in "kv::TTaskDomainFrame",
    // hence the comparison of endings.
    const QString cls = QString::fromLatin1(obj->metaObject()->className());
    if (qobject_cast<TSessionWorkspace *>(obj) || cls.endsWith(QStringLiteral("TTaskDesignerFrame"))) {
        name = QStringLiteral("TaskSession\\%1").arg(OracleDModule->GetSchema());
        stop = true;
    } else if (cls.endsWith(QStringLiteral("TTaskDomainFrame"))) {
        QString display;
        // The method is called by name, so it must stay invokable under exactly this name; if it
        // is not found, display stays empty. The direct connection makes the result available on
        // return. Database "main" and domain "Stock" give "DomainSession\MAIN\Stock".
        QMetaObject::invokeMethod(obj, "GetDomainDisplayName", Qt::DirectConnection, Q_RETURN_ARG(QString, display));
        TDbSession *s = OracleDModule->GetSession();
        name = QStringLiteral("DomainSession\\%1\\%2").arg(s ? s->LogonDatabase().toUpper() : QString(), display);
        // Unlike the exact class tests above, inherits also accepts classes derived from the task
        // frame. An empty answer leaves the name as it was, and stop is not touched in this
        // branch.
        stop = true;
    } else if (obj->inherits("kv::TTaskMainFrame")) {
        QString regName;
        QMetaObject::invokeMethod(obj, "GetRegSaveName", Qt::DirectConnection, Q_RETURN_ARG(QString, regName));
        if (!regName.isEmpty())
            name = regName;
    }
}

// The order matters: the base class may refuse first, then running analytics are waited for, and
// only then is the user asked about unsaved work, which a running analytic could still change.
bool TTaskMainForm::CloseQuery()
{
    if (!TMForm::CloseQuery())
        return false;
    // a running analytic stops first; the window closes once it has returned
    if (WaitForAnalyticRuns(Widget(), this, [this] { Close(); }))
        return false;
    if (!SettleWorkOf(this))
        return false;
    // the program ends: what every window remembers as it goes is written once, after the last of them
    if (g_mainWindow == this && !g_settingsAtEnd)
        g_settingsAtEnd = std::make_unique<TSettingsWrites>();
    return true;
}

// Destroying the kept object ends the hold on the settings writes. If no close was accepted there
// is no object and the call does nothing.
void WriteSettingsKeptForProgramEnd() { g_settingsAtEnd.reset(); }

// The main window may already be gone here; SettleWorkOf then passes a null widget.
bool SettleWorkBeforeProgramEnds() { return SettleWorkOf(g_mainWindow); }

// True means that the program may end. Open task forms are settled first, and a refusal there ends
// the matter before the sessions are looked at. Without the data module there are no sessions to
// ask about.
static bool SettleWorkOf(TTaskMainForm *window)
{
    if (!SettleOpenTaskForms())
        return false;
    if (!OracleDModule)
        return true;
    // every session is looked at, the tabs' and the task pages' own: work behind another tab, and a
    // script's uncommitted change, are not dropped silently
    QList<TDbSession *> sessions;
    for (int index : OracleDModule->SessionIndexes())
        sessions << OracleDModule->GetSessionByIndex(index);
    return SettleUnsavedWork(
        UnsavedWork(SessionsBelow(sessions, {window ? window->Widget() : nullptr})),
        QStringLiteral("Данные были изменены. Выберите:\nДа - сохранить и выйти;\nНет - отменить и выйти;\nОтмена - остаться в программе;"));
}

// The dialog works on copies of the current options, so a cancel changes nothing. After an accept
// the values go to the running objects first and to the settings store afterwards.
void TTaskMainForm::ExecuteOptions()
{
    std::unique_ptr<TOptionsDialog> d(kv::Create<TOptionsDialog>(this));
    d->CountActiveTaskEdit->setValue(SessionStrip->CountActiveTask());
    d->CheckRefreshActiveTask->SetChecked(SessionStrip->RefreshActiveTask());
    d->SetListShowType(SessionStrip->ListShowType());
    d->CheckBigButton->SetChecked(SessionStrip->ImageSize() == 32);
    if (DM) {
        d->SetProxyType(DM->ProxyType);
        d->SetProxy(DM->Proxy);
        d->AutoCheckVersion->SetChecked(DM->AutoCheckVersion);
        d->AutoSendMessage->SetChecked(DM->AutoSendMessage);
    }
    d->SetMailServer(MailServer());
    if (!d->Execute())
        return;
    const TMailServer mail = d->GetMailServer();
    SetMailServer(mail);
    if (m_settings) {
        TSave m(this, m_settings->Kind, MailKey());
        m.WriteString(QStringLiteral("Server"), mail.Host);
        m.WriteInteger(QStringLiteral("Port"), mail.Port);
        m.WriteInteger(QStringLiteral("Security"), int(mail.Security));
        m.WriteString(QStringLiteral("User"), mail.User);
        // The password goes to the keyring under the user and host just saved, the pair from which
        // ReadSettings rebuilds the key at the next start.
        if (!mail.User.isEmpty() && !mail.Password.isEmpty())
            Keyring::Store(MailKeyringKey(mail.User, mail.Host), mail.Password);
    }
    SessionStrip->SetCountActiveTask(d->CountActiveTaskEdit->value());
    SessionStrip->SetRefreshActiveTask(d->CheckRefreshActiveTask->Checked());
    SessionStrip->SetListShowType(d->GetListShowType());
    SessionStrip->SetImageSize(d->CheckBigButton->Checked() ? 32 : 16);
    if (DM) {
        DM->ProxyType = d->GetProxyType();
        const TProxyOptions p = d->GetProxy();
        DM->Proxy.Server = p.Server;
        DM->Proxy.User = p.User;
        DM->Proxy.Password = p.Password;
        DM->Proxy.Port = p.Port;
        // Reads the proxy back from DM, so it has to come after the assignments above.
        ApplyProxyOptions();
        DM->AutoCheckVersion = d->AutoCheckVersion->Checked();
        DM->AutoSendMessage = d->AutoSendMessage->Checked();
        SetAutoSendMessage(DM->AutoSendMessage);
    }
    // Up to here the options are in force for this run; the rest makes them last, which takes both
    // the store and the data module.
    if (!m_settings || !DM)
        return;
    TSave &s = *m_settings;
    s.WriteInteger(QStringLiteral("CountActiveTask"), SessionStrip->CountActiveTask());
    s.WriteBool(QStringLiteral("RefreshActiveTask"), SessionStrip->RefreshActiveTask());
    s.WriteInteger(QStringLiteral("ListShowType"), SessionStrip->ListShowType());
    s.WriteInteger(QStringLiteral("ProxyType"), DM->ProxyType);
    s.WriteBool(QStringLiteral("AutoCheckVersion"), DM->AutoCheckVersion);
    s.WriteBool(QStringLiteral("AutoSendMessage"), DM->AutoSendMessage);
    TSave proxy(this, s.Kind, ProxyKey());
    proxy.WriteString(QStringLiteral("ProxyServer"), DM->Proxy.Server);
    proxy.WriteInteger(QStringLiteral("ProxyPort"), DM->Proxy.Port);
    if (!DM->Proxy.User.isEmpty() && !DM->Proxy.Password.isEmpty()) {
        proxy.WriteString(QStringLiteral("ProxyUser"), DM->Proxy.User);
        Keyring::Store(ProxyKeyringKey(DM->Proxy.User, DM->Proxy.Server), DM->Proxy.Password);
    }
}

// The result is kept even when no about box is open, because OpenAbout shows a known update from
// it without a new check. Clearing m_checkRunning lets the next request start a check again.
// Status 2 means an update was found; other results put their message in the group's caption, in
// bold for status 3.
void TTaskMainForm::VersionResult(TSessionWorkspace *sender, const TCheckVersionInfo &info)
{
    m_lastVersion = info;
    m_resultFromAdministrator = sender && sender->Administrator;
    m_checkRunning = false;
    if (m_about && VersionGroupBox) {
        CheckVersionButton->SetEnabled(true);
        // The pointer is cleared together with the picture, so that the next check creates a new
        // one.
        if (SearchImage)
            Free(SearchImage);
        SearchImage = nullptr;
        if (info.Status == 2)
            ShowUpdateFound();
        else {
            VersionGroupBox->SetCaption(info.Message);
            VersionGroupBox->Font()->SetStyle(info.Status == 3 ? TFontStyles(fsBold) : TFontStyles());
        }
    }
    // Without a connected session the caption is left as it is.
    TDbSession *s = OracleDModule ? OracleDModule->GetSession() : nullptr;
    if (!s || !s->Connected())
        return;
    // With title "Tasks" and build "1.2" the caption reads "Tasks  1.2", followed by the note in
    // brackets when an update was found.
    if (info.Status == 2)
        SetCaption(QStringLiteral("%1 (Найдено обновление)").arg(QStringLiteral("%1%2%3").arg(m_title, QStringLiteral("  "), LogonBuildString)));
    else if (!m_title.isEmpty())
        SetCaption(QStringLiteral("%1%2%3").arg(m_title, QStringLiteral("  "), LogonBuildString));
}

TMainForm::TMainForm(TComponent *owner) : TTaskMainForm(owner)
{
    // Moves the window without resizing it: width and height stay as the base constructor chose
    // them.
    SetBounds(350, 133, Width(), Height());
}


// The main window's part of the program's updates: the about box with the update group, the
// check on request, the description of the changes, and the download that stores a new build and
// installs it.

TProjectLoadThread *TTaskMainForm::LoadThread() const { return m_loadThread; }

// The about box exists only between OpenAbout and CloseAbout; Execute is told whether the update
// group was built.
void TTaskMainForm::ShowAbout()
{
    TAbout *about = OpenAbout();
    about->Execute(VersionGroupBox != nullptr);
    CloseAbout();
}

TAbout *TTaskMainForm::OpenAbout()
{
    // A box that is already open is returned as it is, without a second update group.
    if (m_about)
        return m_about;
    m_about = kv::Create<TAbout>(this);
    // The update group appears only if the latest version result came from a workspace with
    // Administrator set. An update already found is shown at once; otherwise a check starts.
    if (m_resultFromAdministrator) {
        m_about->MakeUpdateArea();
        BuildUpdateGroup();
        if (m_lastVersion.Status == 2)
            ShowUpdateFound();
        else
            CheckForUpdates();
    }
    return m_about;
}

// The group's controls are owned by the about box and go with it. Their pointers are cleared
// before the box is freed, so that a version result or a load message arriving later finds null
// and skips them.
void TTaskMainForm::CloseAbout()
{
    if (!m_about)
        return;
    TAbout *about = m_about;
    m_about = nullptr;
    VersionGroupBox = nullptr;
    MessageLabel = nullptr;
    ProgresBar = nullptr;
    CheckVersionButton = DescriptionButton = LoadButton = nullptr;
    SearchImage = nullptr;
    Free(about);
}

void TTaskMainForm::BuildUpdateGroup()
{
    VersionGroupBox = SetupControl(new TGroupBox(m_about), QStringLiteral("VersionGroupBox"), m_about, alNone);
    VersionGroupBox->SetBounds(5, 75, 460, 75);
    MessageLabel = SetupControl(new TLabel(m_about), QStringLiteral("MessageLabel"), VersionGroupBox, alNone);
    MessageLabel->SetAutoSize(false);
    MessageLabel->SetBounds(5, 15, 450, 15);
    MessageLabel->SetShowHint(true);
    ProgresBar = SetupControl(new TProgressBar(m_about), QStringLiteral("ProgresBar"), VersionGroupBox, alNone);
    ProgresBar->SetBounds(5, 32, 450, 10);
    // The three buttons share one row, top 50 and height 19, and differ in left edge and width.
    auto button = [&](const char *name, int left, int width, int image, const QString &caption, const QString &hint) {
        return AddUpdateButton(m_about, VersionGroupBox, QString::fromLatin1(name), QRect(left, 50, width, 19), image,
                               caption, hint);
    };
    CheckVersionButton = button("CheckVersionButton", 5, 90, 259, QStringLiteral("Проверить"),
                                QStringLiteral("Проверить наличие обновлений"));
    CheckVersionButton->OnClick = [this](QObject *) { CheckForUpdates(); };
    DescriptionButton = button("DescriptionButton", 335, 25, 44, QString(), QStringLiteral("Вывести описание изменений"));
    DescriptionButton->OnClick = [this](QObject *) { ShowDescription(); };
    LoadButton = button("LoadButton", 365, 90, 201, QStringLiteral("Загрузить"), QStringLiteral("Загрузить обновление"));
    LoadButton->OnClick = [this](QObject *) { LoadOrStop(); };
    // There is nothing to describe or load yet; ShowUpdateFound enables both.
    DescriptionButton->SetEnabled(false);
    LoadButton->SetEnabled(false);
}

// The check button stays off until VersionResult arrives, and the description and load buttons
// until an update is found. The window's caption loses its update note meanwhile.
void TTaskMainForm::CheckForUpdates()
{
    if (!VersionGroupBox)
        return;
    CheckVersionButton->SetEnabled(false);
    DescriptionButton->SetEnabled(false);
    LoadButton->SetEnabled(false);
    MessageLabel->SetCaption(QString());
    MessageLabel->SetHint(QString());
    if (!SearchImage)
        SearchImage = CreateSearchAnimation(m_about, QStringLiteral("SearchImage"), VersionGroupBox);
    SearchImage->SetBounds(11, 0, SearchImage->Width(), SearchImage->Height());
    // seven blanks leave room for the picture
    VersionGroupBox->SetCaption(QStringLiteral("       Проверка наличия обновлений..."));
    VersionGroupBox->Font()->SetStyle(TFontStyles());
    SetCaption(QStringLiteral("%1%2%3").arg(m_title, QStringLiteral("  "), LogonBuildString));
    // A check may still be running from an about box that was closed and reopened. Its result will
    // serve this box too, so no second one is started.
    if (!m_checkRunning) {
        m_checkRunning = true;
        SessionStrip->StartVersionChecks();
    }
}

void TTaskMainForm::ShowUpdateFound()
{
    if (!VersionGroupBox)
        return;
    VersionGroupBox->SetCaption(QStringLiteral("Найдено обновление: %1").arg(m_lastVersion.Version));
    VersionGroupBox->Font()->SetStyle(TFontStyles(fsBold));
    DescriptionButton->SetEnabled(true);
    LoadButton->SetEnabled(true);
}

void TTaskMainForm::ShowDescription()
{
    QByteArray text;
    // No dialog opens when the fetch fails.
    if (FetchDescription(m_lastVersion,
                         QStringLiteral("По URL-адресу \"%1\" отсутствует файл с описанием изменений").arg(m_lastVersion.Host),
                         text))
        ShowDescriptionDialog(this, QStringLiteral("DescriptionDialog"), 600, 400, QString(), text);
}

void TTaskMainForm::ResetLoadButton()
{
    if (!LoadButton)
        return;
    SetLoadButtonIdle(LoadButton);
    // Tag 0 makes the next click in LoadOrStop start a download instead of stopping one.
    LoadButton->SetTag(0);
}

// One button does both jobs, told apart by its Tag: 1 means a download is running. A stop is just
// a request: the flag is set, the thread ends in its own time, and LoadFinished brings the buttons
// back.
void TTaskMainForm::LoadOrStop()
{
    if (!LoadButton)
        return;
    if (LoadButton->Tag() == 1) {
        // A second click while stopping does nothing, so the note is not appended to the message
        // twice.
        if (m_loadThread && !m_loadThread->Aborted.load()) {
            m_loadThread->Aborted = true;
            const QString text = QStringLiteral("%1 (останавливается)").arg(MessageLabel->Caption());
            MessageLabel->SetCaption(text);
            MessageLabel->SetHint(text);
        }
        return;
    }
    CheckVersionButton->SetEnabled(false);
    DescriptionButton->SetEnabled(false);
    LoadButton->SetImageIndex(1);
    LoadButton->SetCaption(QStringLiteral("Остановить"));
    LoadButton->SetHint(QStringLiteral("Остановить загрузку обновления"));
    LoadButton->SetTag(1);
    // The thread is given ProgresBar, which dies with the about box, so the box must not be closed
    // before LoadFinished allows it again.
    if (m_about)
        m_about->SetCloseEnabled(false);
    // The guarded pointer turns null when the window is destroyed, so a callback that comes later
    // does nothing.
    QPointer<TTaskMainForm> self(this);
    auto *thread = new TProjectLoadThread(
        ProgresBar,
        [self](TProjectLoadThread *, const QString &text) {
            if (self)
                self->LoadMessage(text);
        },
        [self](TProjectLoadThread *t, const TLoadVersionInfo &info) {
            if (self)
                self->LoadFinished(info, t->StoredBuild);
        },
        m_lastVersion);
    // Set before Start, so that the assignment cannot overwrite the null that LoadFinished leaves.
    m_loadThread = thread;
    thread->Start();
}

// The label has a fixed width of 450, so the hint repeats the text for messages that do not fit.
void TTaskMainForm::LoadMessage(const QString &text)
{
    if (!MessageLabel)
        return;
    MessageLabel->SetCaption(text);
    MessageLabel->SetHint(text);
}

// Status 2 leads to the installation, and its success closes the box with mrOk. A failed
// installation and other results fall through to the code that makes the buttons usable again.
// Status 1 carries an error message, shown last, once the box can be closed again.
void TTaskMainForm::LoadFinished(const TLoadVersionInfo &info, const QString &storedBuild)
{
    m_loadThread = nullptr;
    if (info.Status == 2 && OracleDModule) {
        // the build is in the database now: install it the way every workstation does
        if (OracleDModule->InstallStoredBuild(storedBuild)) {
            if (m_about) {
                m_about->SetCloseEnabled(true);
                m_about->SetModalResult(mrOk);
            }
            return;
        }
    }
    if (CheckVersionButton)
        CheckVersionButton->SetEnabled(true);
    ResetLoadButton();
    if (m_about)
        m_about->SetCloseEnabled(true);
    if (info.Status == 1)
        Notify(NotifyKind::Error, info.Message);
}

} // namespace kv
