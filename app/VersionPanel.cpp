/*
 * Builds a 70-pixel strip that offers one task's update and carries out the user's choice.
 * ShowUpdate stores the task and its domain's tag and makes the strip visible; both buttons then
 * work on that stored task. LoadUpdate hands it to a thread whose success comes back through
 * OnFinished, while ShowInfo fetches the text at once and opens a dialog. The task is held by a
 * QPointer, so once it is freed both buttons do nothing.
 */
#include "app/VersionPanel.h"

#include "app/UpdateThreads.h"
#include "app/WorkspaceSite.h"
#include "components/ControlBuilders.h"
#include "components/SpeedButton.h"
#include "platform/core/Notifier.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Graphics.h"
#include "taskmodel/Domain.h"
#include "taskmodel/Task.h"

#include <QApplication>
#include <QStyle>

namespace kv {

TVersionPanel::TVersionPanel(TComponent *owner) : TFlatPanel(owner)
{
    SetHeight(70);
    Image = SetupControl(new TImage(this), QStringLiteral("Image"), this, alNone);
    Image->SetBounds(5, 5, 35, 35);
    Image->SetTransparent(true);
    Image->Picture()->SetImage(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(35, 35).toImage());
    CloseButton = SetupControl(new TMSpeedButton(this), QStringLiteral("CloseButton"), this, alNone);
    CloseButton->SetImages(GetImageList(16));
    CloseButton->SetImageIndex(1);
    CloseButton->SetFlat(true);
    CloseButton->SetHint(QStringLiteral("Закрыть сообщение"));
    CloseButton->SetShowHint(true);
    CloseButton->OnClick = [this](QObject *) { SetVisible(false); };
    HeaderText = SetupControl(new TLabel(this), QStringLiteral("HeaderText"), this, alNone);
    HeaderText->SetAutoSize(false);
    HeaderText->Font()->SetStyle(TFontStyles(fsBold));
    MessageText = SetupControl(new TLabel(this), QStringLiteral("MessageText"), this, alNone);
    MessageText->SetAutoSize(false);
    MessageText->SetWordWrap(true);
    UpdateButton = SetupControl(new TMSpeedButton(this), QStringLiteral("UpdateButton"), this, alNone);
    UpdateButton->SetImages(GetImageList(16));
    UpdateButton->SetImageIndex(201);
    UpdateButton->SetCaption(QStringLiteral("Загрузить"));
    UpdateButton->SetHint(QStringLiteral("Загрузить и обновить"));
    UpdateButton->SetShowHint(true);
    UpdateButton->OnClick = [this](QObject *) { LoadUpdate(); };
    InfoButton = SetupControl(new TMSpeedButton(this), QStringLiteral("InfoButton"), this, alNone);
    InfoButton->SetImages(GetImageList(16));
    InfoButton->SetImageIndex(44);
    InfoButton->SetHint(QStringLiteral("Информация"));
    InfoButton->SetShowHint(true);
    InfoButton->OnClick = [this](QObject *) { ShowInfo(); };
    ProgressBar = SetupControl(new TProgressBar(this), QStringLiteral("ProgressBar"), this, alNone);
    ProgressBar->SetVisible(false);
    // The children are created without alignment, so their bounds come from Place alone; this call
    // sets them before the first resize.
    Place();
}

TVersionPanel::~TVersionPanel() = default;

TTask *TVersionPanel::Task() const { return m_task; }

void TVersionPanel::ShowUpdate(TTask *task, int domainTagId)
{
    // A null task is allowed: the strip then shows its heading with an empty message.
    m_task = task;
    m_domainTagId = domainTagId;
    HeaderText->SetCaption(QStringLiteral("Найдено обновление"));
    MessageText->SetCaption(task ? QStringLiteral("%1 %2").arg(task->TaskName(), VersionCaption(task->VersionInfo().Version))
                                 : QString());
    SetVisible(true);
}

void TVersionPanel::LoadUpdate()
{
    if (!m_task)
        return;
    ProgressBar->SetVisible(true);
    // The result arrives after this method has returned, so the callback first checks that the
    // strip still exists.
    QPointer<TVersionPanel> self(this);
    auto *thread = new TTaskLoadThread(
        m_task,
        [self](TTask *task, const TLoadVersionInfo &info) {
            if (!self)
                return;
            // Status 1 carries an error text, status 2 passes the task on to OnFinished; other
            // statuses end without a message here.
            if (info.Status == 1)
                Notify(NotifyKind::Error, info.Message);
            else if (info.Status == 2 && self->OnFinished)
                self->OnFinished(task);
        },
        m_domainTagId, ProgressBar);
    // the update goes into the database of the workspace that shows the strip
    if (auto *ws = dynamic_cast<TWorkspaceSite *>(Owner()))
        thread->Session = ws->Session();
    // Started last, because the import uses Session, which has to be set by then.
    thread->Start();
}

void TVersionPanel::ShowInfo()
{
    QByteArray text;
    // FetchDescription reports its own failures, so a false result just opens no dialog.
    if (m_task && FetchDescription(m_task->VersionInfo(), QStringLiteral("Файл с описанием отсутствует"), text))
        ShowDescriptionDialog(this, QStringLiteral("InfoVersionDialog"), 470, 250, QStringLiteral("Описание"), text);
}

// Lays the children out from the current width. At 250 pixels the heading ends at 230 and the
// close button starts at 232; the bar runs from 37 to 165 and the load button starts at 167.
// Widths that would turn negative on a narrow strip become 0.
void TVersionPanel::Place()
{
    const int w = Width();
    CloseButton->SetBounds(w - 15 - 3, 3, 15, 15);
    HeaderText->SetBounds(45, 5, std::max(0, w - 65), 14);
    MessageText->SetBounds(45, 20, std::max(0, w - 48), 29);
    UpdateButton->SetBounds(w - 80 - 3, 52, 80, 17);
    InfoButton->SetBounds(5, 52, 30, 17);
    // Needs the bounds of both buttons, which are set just above, as the bar fills the gap between
    // them.
    ProgressBar->SetBounds(InfoButton->Left() + InfoButton->Width() + 2, 52,
                           std::max(0, UpdateButton->Left() - InfoButton->Width() - 9), 17);
}

void TVersionPanel::resizeEvent(QResizeEvent *e)
{
    Place();
    TFlatPanel::resizeEvent(e);
}

} // namespace kv
