#pragma once
// The program's main window: main menu, the session strip with one tab per session, the session
// workspaces below it and a status bar. It keeps the program options, names the settings keys of
// session-dependent windows and asks what to do with unsaved edits when it closes.
#include "app/SessionTabs.h"
#include "components/BaseForms.h"
#include "taskmodel/CheckVersionInfo.h"
#include "taskmodel/LoadThreads.h"

#include <QPointer>

#include <memory>

namespace kv {

class TAbout;
class TAction;
class TGroupBox;
class TImage;
class TLabel;
class TMSpeedButton;
class TProgressBar;
class TProjectLoadThread;
class TMainMenu;
class TMenuItem;
class TSave;
class TStatusBar;
class TPendingWorkBar;

class TTaskMainForm : public TMForm {
    Q_OBJECT
public:
    explicit TTaskMainForm(TComponent *owner = nullptr);
    ~TTaskMainForm() override;

    TStatusBar *StatusBar = nullptr;
    TPendingWorkBar *PendingWork = nullptr; // on the status bar while work is not in the database
    TMainMenu *MainMenu = nullptr;
    TMenuItem *MenuChangePassword = nullptr, *MenuClose = nullptr, *MenuDesigner = nullptr, *MenuHandbook = nullptr,
              *MenuDomains = nullptr, *MenuOptions = nullptr, *SpClientSendToServer = nullptr,
              *MenuClientSendToServer = nullptr, *MenuShowHint = nullptr, *MenuAbout = nullptr;
    TAction *AboutAction = nullptr, *CloseAction = nullptr, *ShowHintAction = nullptr, *DesignerAction = nullptr,
            *ClientSendToServerAction = nullptr, *ChangePassAction = nullptr, *OptionsAction = nullptr,
            *DomainsAction = nullptr;
    TTaskLoadToolBar *SessionStrip = nullptr;

    void AfterConstruction() override;
    void BeforeDestruction() override;
    bool CloseQuery() override;

    // The options dialog and taking its values back.
    void ExecuteOptions();
    void ToggleShowHint();
    void ApplicationHint();
    void VersionResult(TSessionWorkspace *sender, const TCheckVersionInfo &info);

    // ---- the about box and its update group (administrators' results only)
    void ShowAbout();
    // "Дизайнер задач" on the active session, for a user with the modify right; the window is
    // freed when it closes. Prepared: the window built, not shown (tests show it themselves).
    class TDesignerForm *OpenDesigner();
    void ShowDesigner();
    // Builds the about box (with the update group after an administrator's result) without
    // showing it; ShowAbout runs it modally and frees it.
    TAbout *OpenAbout();
    void CloseAbout();
    TAbout *About() const { return m_about; }
    void CheckForUpdates();
    void ShowUpdateFound();
    void ShowDescription();
    void LoadOrStop();
    void LoadMessage(const QString &text);
    void LoadFinished(const TLoadVersionInfo &info, const QString &storedBuild);
    const TCheckVersionInfo &LastVersion() const { return m_lastVersion; }
    bool CheckRunning() const { return m_checkRunning; }
    TProjectLoadThread *LoadThread() const;
    TGroupBox *VersionGroupBox = nullptr;
    TLabel *MessageLabel = nullptr;
    TProgressBar *ProgresBar = nullptr;
    TMSpeedButton *CheckVersionButton = nullptr, *DescriptionButton = nullptr, *LoadButton = nullptr;
    TImage *SearchImage = nullptr;
    static void SaveKeyHook(TComponent *component, QString &name, bool &stop);

    const QString &Title() const { return m_title; }
    // The settings store of the window (null without a settings kind).
    TSave *Settings() const { return m_settings.get(); }
    QString ProxyKey() const;
    QString MailKey() const;

private:
    void ReadSettings();
    void UpdateRights();
    QString m_title;
    std::unique_ptr<TSave> m_settings;
    TCheckVersionInfo m_lastVersion;
    bool m_resultFromAdministrator = false;
    bool m_checkRunning = false;
    TAbout *m_about = nullptr;
    QPointer<TProjectLoadThread> m_loadThread;
    void BuildUpdateGroup();
    void ResetLoadButton();
};

class TMainForm : public TTaskMainForm {
    Q_OBJECT
public:
    explicit TMainForm(TComponent *owner = nullptr);
};

// The main window while it exists (the settings-key hook is called with it).
TTaskMainForm *MainWindow();
// Before the program ends, by the user's close or on its own: the open task forms' own questions, then the work of
// every session, the tabs' and their pages' own (saved, dropped, or kept); false when the user stays.
bool SettleWorkBeforeProgramEnds();
// Once the main window's close is accepted, the settings the windows write as they go wait in memory; this
// writes them, each settings file once, when the program has freed its windows and data modules.
void WriteSettingsKeptForProgramEnd();

// Keyring key of the stored proxy password.
QString ProxyKeyringKey(const QString &user, const QString &server);
// Keyring key of the stored mail server password.
QString MailKeyringKey(const QString &user, const QString &server);

} // namespace kv
