#pragma once
// The program's main window: main menu, the session strip with one tab per session, the session
// workspaces below it and a status bar. It keeps the program options, names the settings keys of
// session-dependent windows and asks what to do with unsaved edits when it closes.
#include "app/SessionTabs.h"
#include "components/BaseForms.h"
#include "taskmodel/CheckVersionInfo.h"

#include <memory>

namespace kv {

class TAction;
class TMainMenu;
class TMenuItem;
class TSave;
class TStatusBar;

class TTaskMainForm : public TMForm {
    Q_OBJECT
public:
    explicit TTaskMainForm(TComponent *owner = nullptr);
    ~TTaskMainForm() override;

    TStatusBar *StatusBar = nullptr;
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
};

class TMainForm : public TTaskMainForm {
    Q_OBJECT
public:
    explicit TMainForm(TComponent *owner = nullptr);
};

// The main window while it exists (the settings-key hook is called with it).
TTaskMainForm *MainWindow();

// Keyring key of the stored proxy password.
QString ProxyKeyringKey(const QString &user, const QString &server);
// Keyring key of the stored mail server password.
QString MailKeyringKey(const QString &user, const QString &server);

} // namespace kv
