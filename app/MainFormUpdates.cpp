// The main window's part of the program's updates: the about box with the update group, the
// check on request, the description of the changes, and the download that stores a new build and
// installs it.
#include "app/About.h"
#include "app/DataModules.h"
#include "components/LogonDialog.h"
#include "app/MainForm.h"
#include "app/UpdateThreads.h"
#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "components/SpeedButton.h"
#include "platform/core/Notifier.h"
#include "platform/db/DbSession.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/StdCtrls.h"

namespace kv {

// Runs the about box and its update group, whose control pointers are null whenever no group
// exists, so the handlers test them before acting. Opening the box either shows an update already
// found or starts a check through the session strip. The load button's Tag holds the download
// state: 0 starts a TProjectLoadThread, 1 asks the running one to stop. The thread reports back
// through LoadMessage and LoadFinished, and the latter installs the stored build or returns the
// buttons to use.
TProjectLoadThread *TTaskMainForm::LoadThread() const { return m_loadThread; }

// Execute is told whether the update group was built. The box is freed only after Execute returns,
// so nothing may keep a pointer to its controls beyond this call.
void TTaskMainForm::ShowAbout()
{
    TAbout *about = OpenAbout();
    about->Execute(VersionGroupBox != nullptr);
    CloseAbout();
}

// A second call returns the box that is already open. The group is built before the status is
// looked at, because ShowUpdateFound and CheckForUpdates both return at once without
// VersionGroupBox.
TAbout *TTaskMainForm::OpenAbout()
{
    if (m_about)
        return m_about;
    m_about = kv::Create<TAbout>(this);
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

// The group's controls are owned by the box and go with it. Their pointers are cleared first, so a
// late LoadMessage or LoadFinished finds null instead of a freed control.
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
    // Only the left edge and width vary. The right-hand buttons take 335 to 360 and 365 to 455, a
    // gap of 5, ending level with the message label (5 + 450).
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
    // Both stay disabled until ShowUpdateFound, since they work from m_lastVersion.
    DescriptionButton->SetEnabled(false);
    LoadButton->SetEnabled(false);
}

void TTaskMainForm::CheckForUpdates()
{
    if (!VersionGroupBox)
        return;
    CheckVersionButton->SetEnabled(false);
    DescriptionButton->SetEnabled(false);
    LoadButton->SetEnabled(false);
    MessageLabel->SetCaption(QString());
    MessageLabel->SetHint(QString());
    // A repeated check reuses the picture that is still there.
    if (!SearchImage)
        SearchImage = CreateSearchAnimation(m_about, QStringLiteral("SearchImage"), VersionGroupBox);
    SearchImage->SetBounds(11, 0, SearchImage->Width(), SearchImage->Height());
    // seven blanks leave room for the picture
    VersionGroupBox->SetCaption(QStringLiteral("       Проверка наличия обновлений..."));
    // Undoes the bold that ShowUpdateFound sets.
    VersionGroupBox->Font()->SetStyle(TFontStyles());
    SetCaption(QStringLiteral("%1%2%3").arg(m_title, QStringLiteral("  "), LogonBuildString));
    // If a check is already under way, for example when the box is reopened, the group only shows
    // the waiting state and no second round starts.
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
    // The dialog opens only when the fetch succeeds; the text passed in names the host that lacks
    // the description.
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
    LoadButton->SetTag(0);
}

void TTaskMainForm::LoadOrStop()
{
    if (!LoadButton)
        return;
    // Stopping is a request: the flag is set and the button keeps Tag 1 until LoadFinished resets
    // it. Testing Aborted first keeps a second click from appending the suffix again.
    if (LoadButton->Tag() == 1) {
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
    // The thread is given ProgresBar, which dies with the box, so closing is disabled until
    // LoadFinished.
    if (m_about)
        m_about->SetCloseEnabled(false);
    // The callbacks may run after the window is gone; the QPointer is then null and they do
    // nothing.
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
    // Stored before Start, so a stop click can reach the thread as soon as it runs.
    m_loadThread = thread;
    thread->Start();
}

void TTaskMainForm::LoadMessage(const QString &text)
{
    if (!MessageLabel)
        return;
    MessageLabel->SetCaption(text);
    MessageLabel->SetHint(text);
}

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
    // Status 1 carries an error text for the user; other outcomes end without a notice here.
    if (info.Status == 1)
        Notify(NotifyKind::Error, info.Message);
}

} // namespace kv
