#pragma once
// The page of a domain node: the folder page (its direct children) on a top panel, and below it the
// domain's information addresses, its backup settings and the update group. Its tool bar saves
// every task of the domain as update files and loads a task file into the domain.
#include "app/FolderPage.h"
#include "taskmodel/LoadThreads.h"

#include <QSpinBox>

namespace kv {

class TAction;
class TDomain;
class TEdit;
class TGroupBox;
class TMNetScapePanel;
class TMToolBar;
class TPanel;
class TPopupMenu;
class TButton;
class TImage;
class TMemo;
class TMSpeedButton;
class TProgressBar;

// Number edit changed through its arrows only (typed characters are swallowed).
class TDomainNumberEdit : public TControlT<QSpinBox> {
    Q_OBJECT
public:
    explicit TDomainNumberEdit(TComponent *owner = nullptr);
    std::function<void()> OnChanged;
};

class TTaskDomainFrame : public TTaskFolderFrame {
    Q_OBJECT
public:
    explicit TTaskDomainFrame(TComponent *owner = nullptr);
    ~TTaskDomainFrame() override;

    void Load(const TTreeTask &node, TDomain *domain, const TTreeTaskMap &rows, bool designer);
    void BuildPanels();
    // The domain designer on this page's row; a save reloads the domain and the page.
    void EditDomain();
    void ShowVersionInfo();
    void ResetLoadButton();
    void BeginCheck();
    // The update group's buttons: check, the description of the changes, download or install.
    void CheckVersion();
    void ShowDescription();
    void LoadOrInstall();
    void LoadFinished(const TLoadVersionInfo &info);
    // The downloaded update file (empty until a download of the last check's update ended).
    const QString &DownloadedFile() const { return m_downloaded; }
    // With automatic checks the update group shows the check; the workspace then activates the
    // domain again, which starts its version check.
    void RequestVersionCheck();
    void ShowBackupSettings(TDomain *sender);
    Q_INVOKABLE QString GetDomainDisplayName() const;

    // The commands behind the actions, without their dialogs (tests and the actions use them).
    // Writes task_<d>_<t>.tkvn, .tkvn.gz and .version for every task of the domain; the count written.
    int SaveAllTasks(const QString &folder);
    // Imports a task exchange file (".tkvn" or ".tkvn.gz") into this domain; the new id, 0 when none.
    int LoadTaskFile(const QString &fileName);
    void SetBackupPeriod(int days);
    void SetBackupInterval(int hours);
    void SetBackupPath(const QString &folder);
    // The mail link: a message to the comma list of addresses in the desktop's mail program, the
    // subject the domain's name and version; the mail result code.
    int SendDomainMail(const QString &addresses);

    TDomain *Domain() const { return m_domain; }

    std::function<void(TDomain *domain, bool automatic)> OnBackup;
    std::function<void(TDomain *domain)> OnBackupSettings;

    TAction *DomainEditAction = nullptr;
    TAction *VersionAction = nullptr;
    TAction *ClearAction = nullptr;
    TAction *LoadTaskAction = nullptr;
    TAction *SaveTaskAction = nullptr;
    TPopupMenu *PopupMenu = nullptr;

    TMNetScapePanel *BottomPanel = nullptr;
    TMToolBar *ToolBar = nullptr;
    TPanel *ClientPanel = nullptr;
    TGroupBox *InfoGroupBox = nullptr;
    TGroupBox *ExpGroupBox = nullptr;
    TGroupBox *VersionGroupBox = nullptr;
    TDomainNumberEdit *PeriodEdit = nullptr;
    TDomainNumberEdit *IntervalEdit = nullptr;
    TEdit *PathEdit = nullptr;
    TButton *PathButton = nullptr;
    TButton *ExpButton = nullptr;
    TMSpeedButton *CheckVersionButton = nullptr;
    TEdit *LoadEdit = nullptr;
    TProgressBar *ProgresBar = nullptr;
    TMSpeedButton *DescriptionButton = nullptr;
    TMSpeedButton *LoadButton = nullptr;
    TMemo *RichEdit = nullptr;
    TImage *SearchImage = nullptr; // the animated picture while a check runs

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void ShowSummary();
    void ChooseBackupFolder();
    void LoadTaskWithDialog();
    void SaveTasksWithDialog();
    void Layout();
    // Imports an exchange file (".gz" unpacked) into the domain of that tag (0: its own), refreshes
    // the list and reports the new entry; its id, 0 when nothing was imported.
    int ImportFile(const QString &fileName, int targetDomainTagId);

    TDomain *m_domain = nullptr;
    QString m_downloaded;
    bool m_designer = false;
    int m_saveType;
    QString m_saveKey;
};

TControl *MakeDomainPage(const TPageRequest &request);

} // namespace kv
