/*
 * Shows one domain as a page: the folder's item list on top and, below it, groups for contacts,
 * backup settings and updates, which BuildPanels makes anew from the domain's options at each
 * Load. Groups that do not apply are not built, so their pointers stay null and methods test one
 * pointer to learn whether a group is there. For updates, CheckVersion asks, ShowVersionInfo shows
 * the answer, LoadOrInstall downloads in a thread that ends in LoadFinished, and the path kept in
 * m_downloaded makes the next press import the file. Task import and export use the session of the
 * owning TWorkspaceSite.
 */
#include "app/DomainPage.h"

#include "app/ImportQuestions.h"
#include "app/PasswordDialog.h"
#include "app/ProgramHost.h"
#include "app/Rights.h"
#include "app/UpdateThreads.h"
#include "app/WorkspaceSite.h"
#include "components/BaseForms.h"
#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "components/SmallPieces.h"
#include "components/SpeedButton.h"
#include "components/Splash.h"
#include "components/SplitPanels.h"
#include "components/ToolBar.h"
#include "components/UrlLabel.h"
#include "designer/DomainDesigner.h"
#include "foundation/Archive.h"
#include "foundation/RichText.h"
#include "foundation/Save.h"
#include "foundation/TaskScripts.h"
#include "platform/core/Notifier.h"
#include "platform/core/SafeFiles.h"
#include "platform/core/Strings.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/mail/Mail.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Menus.h"
#include "taskmodel/Domain.h"
#include "taskmodel/Exchange.h"
#include "taskmodel/Task.h"
#include "taskmodel/VersionCheck.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include "platform/ui/Dialogs.h"
#include <QLineEdit>
#include <QPointer>
#include <QUrl>

namespace kv {

// Making just the inner line edit read-only blocks typing but keeps the arrows working;
// setReadOnly on the spin box itself would disable the arrows as well.
TDomainNumberEdit::TDomainNumberEdit(TComponent *owner) : TControlT<QSpinBox>(owner)
{
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    lineEdit()->setReadOnly(true); // the value is changed through the arrows
    // valueChanged is emitted for setValue in code too, not just for the arrows, so code that
    // fills the field must block signals, as ShowBackupSettings does.
    connect(this, &QSpinBox::valueChanged, this, [this](int) {
        if (OnChanged)
            OnChanged();
    });
}

// The actions and the page's menu are made once and live as long as the page, while Load replaces
// the toolbar and panels that show them. Update handlers therefore must not assume that a panel
// control exists.
TTaskDomainFrame::TTaskDomainFrame(TComponent *owner) : TTaskFolderFrame(owner), m_saveType(DefaultSaveType())
{
    DomainEditAction = CreateAction(
        this, QStringLiteral("DomainEditAction"), QStringLiteral("Дизайнер настроек области"),
        [this](QObject *) {
            // The rights come from the host of the owning workspace; on a page with any other
            // owner the cast gives null and the action stays disabled.
            auto *ws = dynamic_cast<TWorkspaceSite *>(Owner());
            DomainEditAction->SetEnabled(m_designer && m_domain && Node().FromDatabase() && ws &&
                                         UserCanModify(*ws->Host(), false));
        },
        [this](QObject *) { EditDomain(); }, 227, QString());
    VersionAction = CreateAction(this, QStringLiteral("VersionAction"), QStringLiteral("Сведения области"), {},
                                 [this](QObject *) { ShowSummary(); }, 190, QString());
    // Offered in the menu of PathButton. The PathEdit test covers pages where the backup group was
    // not built.
    ClearAction = CreateAction(
        this, QStringLiteral("ClearAction"), QStringLiteral("Очистить"),
        [this](QObject *) { ClearAction->SetEnabled(PathEdit && !PathEdit->Text().isEmpty()); },
        [this](QObject *) { SetBackupPath(QString()); }, 10, QStringLiteral("Очистить"));
    LoadTaskAction = CreateAction(this, QStringLiteral("LoadTaskAction"), QStringLiteral("Загрузить задачу"), {},
                                  [this](QObject *) { LoadTaskWithDialog(); }, 228, QStringLiteral("Загрузить задачу"));
    SaveTaskAction =
        CreateAction(this, QStringLiteral("SaveTaskAction"), QStringLiteral("Сохранить все задачи"), {},
                     [this](QObject *) { SaveTasksWithDialog(); }, 191, QStringLiteral("Сохранить все задачи"));
    PopupMenu = new TPopupMenu(this);
    PopupMenu->SetImages(GetImageList(16));
    AddMenuItem(PopupMenu, DomainEditAction);
    AddMenuItem(PopupMenu, nullptr);
    AddMenuItem(PopupMenu, VersionAction);
    SetPopupMenu(PopupMenu);
}

TTaskDomainFrame::~TTaskDomainFrame() = default;

QString TTaskDomainFrame::GetDomainDisplayName() const { return m_domain ? m_domain->GetDisplayName() : QString(); }

// Can run again on the same page. The domain and the designer flag are stored first because
// BuildPanels decides by them which groups to make, and the version state is shown last because it
// needs the controls built there.
void TTaskDomainFrame::Load(const TTreeTask &node, TDomain *domain, const TTreeTaskMap &rows, bool designer)
{
    m_domain = domain;
    m_designer = designer;
    m_saveKey = GetSaveKey(this);
    // Made at the first Load and kept. It is docked to the top and takes over the base frame's
    // label and list, leaving the rest of the page to ClientPanel. Its own Load is called after
    // the name, the height and SetSaveIni are set.
    if (!BottomPanel) {
        BottomPanel = new TMNetScapePanel(this);
        BottomPanel->SetName(QStringLiteral("BottomPanel"));
        BottomPanel->SetAlign(alTop);
        BottomPanel->SetHotSpotVisible(false);
        BottomPanel->SetHeight(200);
        BottomPanel->Constraints()->SetMinHeight(90);
        BottomPanel->SetSaveIni(true);
        BottomPanel->SetParent(this);
        BottomPanel->Load(Width(), Height());
        FolderLabel->SetParent(BottomPanel);
        ListView->SetParent(BottomPanel);
    }
    if (ToolBar)
        Free(ToolBar);
    // Cleared before the node is tested, because a node that is not from the database gets no
    // toolbar and the pointer would otherwise refer to the freed one.
    ToolBar = nullptr;
    if (node.FromDatabase()) {
        ToolBar = new TMToolBar(this);
        ToolBar->SetName(QStringLiteral("ToolBar"));
        ToolBar->SetAlign(alRight);
        ToolBar->SetAutoSize(true);
        ToolBar->SetImages(GetImageList(16));
        ToolBar->SetParent(BottomPanel);
        auto *ws = dynamic_cast<TWorkspaceSite *>(Owner());
        // The two buttons have separate conditions: saving needs the modify right, loading needs
        // designer mode. A page may show either, both or neither.
        if (ws && UserCanModify(*ws->Host(), true))
            ToolBar->AddToolButton(SaveTaskAction, nullptr, tbsButton);
        if (m_designer)
            ToolBar->AddToolButton(LoadTaskAction, nullptr, tbsButton);
    }
    BuildPanels();
    TTaskFolderFrame::Load(node, rows);
    if (m_designer)
        ShowVersionInfo();
}

// The controls made here belong to ClientPanel, so freeing it removes the old set at once. Each
// member pointing into it must then be set to null, or tests such as the one on PathEdit would
// pass for a freed control; a control added here as a member needs its line in that list.
void TTaskDomainFrame::BuildPanels()
{
    if (ClientPanel)
        Free(ClientPanel);
    InfoGroupBox = ExpGroupBox = VersionGroupBox = nullptr;
    CheckVersionButton = DescriptionButton = LoadButton = nullptr;
    LoadEdit = nullptr;
    ProgresBar = nullptr;
    RichEdit = nullptr;
    SearchImage = nullptr; // freed with the panel
    PeriodEdit = IntervalEdit = nullptr;
    PathEdit = nullptr;
    PathButton = ExpButton = nullptr;
    ClientPanel = SetupControl(new TPanel(this), QStringLiteral("ClientPanel"), this, alClient);
    ClientPanel->SetCaption(QString()); // a panel made in code shows no text of its name
    ClientPanel->SetBevelOuter(bvNone);
    // Without a domain the page keeps an empty client panel and no groups.
    if (!m_domain)
        return;
    TDomainOptions *o = m_domain->Options();
    TInfoOptions *info = o->InfoOptions();
    if (!info->Web().isEmpty() || !info->Mail().isEmpty()) {
        InfoGroupBox = SetupControl(new TGroupBox(ClientPanel), QStringLiteral("InfoGroupBox"), ClientPanel, alTop);
        InfoGroupBox->SetCaption(QStringLiteral("Информация"));
        InfoGroupBox->SetHeight(40);
        int left = 10;
        // Lays out a caption and its link, then moves left past them for the next pair. With a web
        // address 146 pixels wide the link gets 150: it starts at 10 + 83 = 93, and the mail
        // caption starts at 93 + 150 + 20 = 263. If there is no web address, the mail pair starts
        // at 10.
        auto link = [&](const QString &labelName, const QString &labelText, int labelGap, const QString &linkName,
                        const QString &url, int width, const QString &hint, bool mail) {
            auto *label = SetupControl(new TLabel(ClientPanel), labelName, InfoGroupBox, alNone);
            label->SetCaption(labelText);
            label->SetBounds(left, 17, 90, 13);
            auto *l = SetupControl(new TURLLabel(ClientPanel), linkName, InfoGroupBox, alNone);
            l->SetCaption(url);
            l->SetBounds(left + labelGap, 17, width, 13);
            l->SetHint(hint);
            l->SetShowHint(true);
            l->SetAlignment(taCenter);
            l->SetTransparent(true);
            l->SetURLType(TURLLabel::urlNone);
            // a web address without a scheme is a web page; any other scheme goes through the label's check
            l->SetURL(!mail && QUrl(url).scheme().isEmpty() ? QStringLiteral("http://") + url : url);
            l->Font()->SetColor(clBlue);
            l->Font()->SetStyle(TFontStyles(fsUnderline));
            l->setCursor(Qt::PointingHandCursor);
            // The address is copied into the handler, since the reference parameter is gone when
            // the user clicks.
            if (mail)
                l->OnLinkClick = [url, this](QObject *) { SendDomainMail(url); };
            left = l->Left() + l->Width() + 20;
        };
        if (!info->Web().isEmpty())
            link(QStringLiteral("LabelWebSite"), QStringLiteral("Web страница:"), 83, QStringLiteral("WebSite"),
                 info->Web(), std::max(50, QFontMetrics(font()).horizontalAdvance(info->Web()) + 4),
                 QStringLiteral("Web страница в интернете, где можно получить подробную информацию"), false);
        if (!info->Mail().isEmpty())
            link(QStringLiteral("LabelMail"), QStringLiteral("Email:"), 35, QStringLiteral("Mail"), info->Mail(), 220,
                 QStringLiteral("Отправить сообщение"), true);
    }
    TExpOptions *exp = o->ExpOptions();
    // Backup is offered when host, user and password are all set; with one of them empty the whole
    // group is left out and PeriodEdit and PathEdit stay null.
    if (!exp->Host().isEmpty() && !exp->User().isEmpty() && !exp->Pass().isEmpty()) {
        ExpGroupBox = SetupControl(new TGroupBox(ClientPanel), QStringLiteral("ExpGroupBox"), ClientPanel, alTop);
        PlaceAfterSiblings(ClientPanel, ExpGroupBox);
        ExpGroupBox->SetCaption(QStringLiteral("Резервное копирование данных"));
        ExpGroupBox->SetHeight(45);
        // the row runs from left to right: a caption as wide as its text needs in the program's font, at least
        // its designed width, and each control after the one before with the designed gap
        int x = 10;
        // Puts a control at x and moves x past it. With captions at their designed widths, the
        // period field lands at 10 + 80 = 90, the interval caption at 90 + 40 + 10 = 140, its
        // field at 255 and the path at 300. A wider caption shifts everything after it, so Layout
        // reads the path's real position.
        const auto place = [&x](TControl *c, int top, int width, int height, int gap) {
            c->SetBounds(x, top, width, height);
            x += width + gap;
        };
        const auto captionWidth = [](TLabel *l, int designed) { return std::max(designed, l->sizeHint().width() + 4); };
        auto *pl = SetupControl(new TLabel(ClientPanel), QStringLiteral("PeriodLabel"), ExpGroupBox, alNone);
        pl->SetCaption(QStringLiteral("Хранить (дней):"));
        place(pl, 22, captionWidth(pl, 80), 13, 0);
        PeriodEdit = SetupControl(new TDomainNumberEdit(ClientPanel), QStringLiteral("PeriodEdit"), ExpGroupBox, alNone);
        PeriodEdit->setRange(0, 365);
        place(PeriodEdit, 20, 40, 19, 10);
        PeriodEdit->SetHint(QStringLiteral("Указывается период хранения резервных копий в папке, от 1 до 365 дней.\nПри "
                                           "0 - резервные копии будут храниться постоянно"));
        PeriodEdit->SetShowHint(true);
        auto *il = SetupControl(new TLabel(ClientPanel), QStringLiteral("IntervalLabel"), ExpGroupBox, alNone);
        il->SetCaption(QStringLiteral("Автосохранение (час):"));
        place(il, 22, captionWidth(il, 115), 13, 0);
        IntervalEdit = SetupControl(new TDomainNumberEdit(ClientPanel), QStringLiteral("IntervalEdit"), ExpGroupBox, alNone);
        IntervalEdit->setRange(0, 23);
        place(IntervalEdit, 20, 35, 19, 10);
        IntervalEdit->SetHint(QStringLiteral("Указывается интервал запуска автосохранния, от 1 до 23 часов. При 0 - "
                                             "автосохранение отключено"));
        IntervalEdit->SetShowHint(true);
        PathEdit = SetupControl(new TEdit(ClientPanel), QStringLiteral("PathEdit"), ExpGroupBox, alNone);
        PathEdit->SetReadOnly(true);
        place(PathEdit, 20, 200, 19, 2);
        PathButton = SetupControl(new TButton(ClientPanel), QStringLiteral("PathButton"), ExpGroupBox, alNone);
        place(PathButton, 20, 25, 19, 20);
        PathButton->SetCaption(QStringLiteral("..."));
        PathButton->SetHint(QStringLiteral("Выбрать папку, в которой будут храниться резервные копии.\nПри отсутствии "
                                           "выбранной папки, резервные копии будут сохраняться в папку, из которой "
                                           "запущена программа"));
        PathButton->SetShowHint(true);
        auto *pathMenu = new TPopupMenu(ClientPanel);
        AddMenuItem(pathMenu, ClearAction);
        PathButton->SetPopupMenu(pathMenu);
        PathButton->OnClick = [this](QObject *) { ChooseBackupFolder(); };
        ExpButton = SetupControl(new TButton(ClientPanel), QStringLiteral("ExpButton"), ExpGroupBox, alNone);
        ExpButton->SetCaption(QStringLiteral("Сохранить"));
        ExpButton->SetHint(QStringLiteral("Сохранить резервную копию"));
        ExpButton->SetShowHint(true);
        place(ExpButton, 20, 90, 19, 0);
        ExpButton->OnClick = [this](QObject *) {
            if (OnBackup)
                OnBackup(m_domain, false);
        };
        // The stored values are shown before the OnChanged handlers are attached, so filling the
        // fields does not count as a change by the user.
        ShowBackupSettings(m_domain);
        PeriodEdit->OnChanged = [this] { SetBackupPeriod(PeriodEdit->value()); };
        IntervalEdit->OnChanged = [this] { SetBackupInterval(IntervalEdit->value()); };
    }
    // One usable source is enough: it must be enabled and have both a host and a file name.
    bool hasSource = false;
    TUpdateURLItems *items = o->UpdateOptions()->URLItems();
    for (int i = 0; i < items->Count(); ++i) {
        auto *item = static_cast<TUpdateURLItem *>(items->Items(i));
        hasSource = hasSource || (item->Enabled() && !item->Host().isEmpty() && !item->FileName().isEmpty());
    }
    // Outside designer mode, or without a source, LoadEdit and LoadButton stay null, and the
    // update methods return at once on that.
    if (m_designer && hasSource) {
        VersionGroupBox = SetupControl(new TGroupBox(ClientPanel), QStringLiteral("VersionGroupBox"), ClientPanel, alClient);
        VersionGroupBox->SetCaption(QStringLiteral("Обновление"));
        auto *panel = SetupControl(new TFlatPanel(ClientPanel), QStringLiteral("Panel"), VersionGroupBox, alTop);
        panel->SetCaption(QString());
        panel->SetHeight(30);
        auto button = [&](const QString &name, int left, int image, const QString &caption, const QString &hint) {
            return AddUpdateButton(ClientPanel, panel, name, QRect(left, 5, 90, 19), image, caption, hint);
        };
        CheckVersionButton = button(QStringLiteral("CheckVersionButton"), 10, 259, QStringLiteral("Проверить"),
                                    QStringLiteral("Проверить наличие обновлений"));
        LoadEdit = SetupControl(new TEdit(ClientPanel), QStringLiteral("LoadEdit"), panel, alNone);
        LoadEdit->SetReadOnly(true);
        LoadEdit->SetBounds(110, 5, 200, 19);
        LoadEdit->SetColor(clBtnFace);
        ProgresBar = SetupControl(new TProgressBar(ClientPanel), QStringLiteral("ProgresBar"), panel, alNone);
        // The progress bar has the same bounds as the text field and stays hidden until a download
        // starts, so it takes the field's place without moving the row.
        ProgresBar->SetBounds(110, 5, 200, 19);
        ProgresBar->SetVisible(false);
        DescriptionButton = button(QStringLiteral("DescriptionButton"), 320, 44, QStringLiteral("Подробно"),
                                   QStringLiteral("Вывести описание изменений"));
        LoadButton = button(QStringLiteral("LoadButton"), 420, 201, QStringLiteral("Загрузить"),
                            QStringLiteral("Загрузить обновление"));
        RichEdit = SetupControl(new TMemo(ClientPanel), QStringLiteral("RichEdit"), VersionGroupBox, alClient);
        RichEdit->SetReadOnly(true);
        CheckVersionButton->OnClick = [this](QObject *) { CheckVersion(); };
        DescriptionButton->OnClick = [this](QObject *) { ShowDescription(); };
        LoadButton->OnClick = [this](QObject *) { LoadOrInstall(); };
        // Download and description start disabled; a check that ends with status 2 enables them in
        // ShowVersionInfo.
        ResetLoadButton();
    }
    // The bounds above are designed sizes; this fits the rows to the page's present width.
    Layout();
}

// The addresses are split as comma text, so one link may name several recipients. The subject is
// the domain's name and version: name Sklad and version text 1.2 give "Sklad 1.2". The result code
// is returned as it is; the user sees an error when MapiErrorText has a text for it. Needs a
// domain.
int TTaskDomainFrame::SendDomainMail(const QString &addresses)
{
    TStringList recipients;
    recipients.SetCommaText(addresses);
    const QString subject = QStringLiteral("%1 %2").arg(m_domain->GetName(), m_domain->GetVersionText());
    const int rc = SendMapiMail(subject, QString(), QString(), &recipients, nullptr, true);
    if (const QString text = MapiErrorText(rc); !text.isEmpty())
        Notify(NotifyKind::Error, text, QString());
    return rc;
}

// LoadButton, DescriptionButton and RichEdit are built together, so the one test covers all three.
void TTaskDomainFrame::ResetLoadButton()
{
    if (!LoadButton)
        return;
    SetLoadButtonIdle(LoadButton);
    LoadButton->SetEnabled(false);
    DescriptionButton->SetEnabled(false);
    RichEdit->clear();
}

// Puts the update row into its waiting state but does not start the check: CheckVersion does that
// itself, and RequestVersionCheck leaves it to the OnPageChange handler. ShowVersionInfo ends the
// state.
void TTaskDomainFrame::BeginCheck()
{
    if (!LoadEdit)
        return;
    // Forgetting the earlier download makes the next press of LoadButton fetch the file again
    // rather than import the old one.
    m_downloaded.clear();
    ResetLoadButton();
    CheckVersionButton->SetEnabled(false);
    // The animation is reused when a new check begins before ShowVersionInfo has freed the
    // previous one.
    if (!SearchImage)
        SearchImage = CreateSearchAnimation(ClientPanel, QStringLiteral("Image"), LoadEdit);
    SearchImage->SetBounds(1, 0, SearchImage->Width(), SearchImage->Height());
    // five blanks leave room for the picture
    const QString text = QStringLiteral("     Проверка наличия обновлений...");
    LoadEdit->SetText(text);
    LoadEdit->SetHint(text);
    LoadEdit->Font()->SetColor(clBlack);
    LoadEdit->Font()->SetStyle(TFontStyles(fsBold));
}

void TTaskDomainFrame::CheckVersion()
{
    if (!m_domain || !LoadEdit)
        return;
    // The waiting state is set before the check starts; the other way round it could overwrite a
    // result that comes at once.
    BeginCheck();
    m_domain->CheckVersion();
}

void TTaskDomainFrame::ShowDescription()
{
    if (!m_domain || !RichEdit)
        return;
    const TCheckVersionInfo &info = m_domain->VersionInfo;
    QByteArray text;
    // The text is replaced when the fetch reports success; otherwise the box keeps what it showed.
    if (FetchDescription(info, QStringLiteral("По URL-адресу \"%1\" отсутствует файл с описанием изменений").arg(info.Host),
                         text))
        LoadRichText(RichEdit->document(), text);
}

// One button does two steps. With m_downloaded empty it starts the download; once LoadFinished has
// stored a path there, the next press imports that file.
void TTaskDomainFrame::LoadOrInstall()
{
    if (!m_domain || !LoadButton)
        return;
    if (m_downloaded.isEmpty()) {
        // Both buttons are disabled so that no second download or check starts from this page
        // while the thread runs.
        LoadButton->SetEnabled(false);
        CheckVersionButton->SetEnabled(false);
        ProgresBar->SetVisible(true);
        // The page may be closed before the download ends. QPointer becomes null when the page is
        // destroyed, so the thread's callback then does nothing instead of using a dead object.
        QPointer<TTaskDomainFrame> self(this);
        auto *thread = new TDomainLoadThread(
            m_domain,
            [self](TDomainLoadThread *, const TLoadVersionInfo &info) {
                if (self)
                    self->LoadFinished(info);
            },
            ProgresBar);
        thread->Start();
        return;
    }
    // only a packed exchange file is installed; it is data, imported under the user's rights
    ImportFile(m_downloaded, 0);
}

void TTaskDomainFrame::LoadFinished(const TLoadVersionInfo &info)
{
    // The page may have been loaded again during the download and now have no update group.
    if (!LoadEdit)
        return;
    ProgresBar->SetVisible(false);
    CheckVersionButton->SetEnabled(true);
    // Status 2 means the file was fetched; any other value shows the message in red. LoadButton
    // stays disabled as LoadOrInstall left it, so a new check must succeed before another try.
    if (info.Status != 2) {
        LoadEdit->SetText(info.Message);
        LoadEdit->SetHint(info.Message);
        LoadEdit->Font()->SetColor(clRed);
        DescriptionButton->SetEnabled(false);
        return;
    }
    m_downloaded = info.FilePath;
    LoadEdit->SetText(m_downloaded);
    LoadEdit->SetHint(m_downloaded);
    LoadEdit->Font()->SetColor(clBlue);
    // The ending decides what can follow: a name such as task_12_7.tkvn.gz turns the button into
    // an install button, while any other file is just reported with its path.
    if (m_downloaded.endsWith(QLatin1String(".gz"))) {
        LoadButton->SetImageIndex(128);
        LoadButton->SetCaption(QStringLiteral("Установить"));
        LoadButton->SetHint(QStringLiteral("Начать установку обновления"));
        LoadButton->SetEnabled(true);
    } else {
        // a downloaded program is never started from here: the user checks and runs it
        LoadButton->SetEnabled(false);
        RichEdit->setPlainText(QStringLiteral("Файл обновления сохранён: %1\nПрограммы установки не запускаются "
                                              "автоматически: проверьте источник файла и запустите его сами.")
                                   .arg(m_downloaded));
    }
}

// Shows the waiting state when the workspace checks versions on activation, then reports code 1
// with the domain's key through OnPageChange. The check itself is not started here.
void TTaskDomainFrame::RequestVersionCheck()
{
    auto *ws = dynamic_cast<TWorkspaceSite *>(Owner());
    if (ws && ws->ChecksVersionOnActivation() && LoadEdit)
        BeginCheck();
    if (OnPageChange && m_domain)
        OnPageChange(this, 1, m_domain->GetKey());
}

// Shows what VersionInfo holds at the moment, both at Load and as the end of the waiting state set
// by BeginCheck: the check button works again, the animation goes and the message replaces the
// waiting text.
void TTaskDomainFrame::ShowVersionInfo()
{
    if (!LoadEdit || !m_domain)
        return;
    const TCheckVersionInfo &info = m_domain->VersionInfo;
    CheckVersionButton->SetEnabled(true);
    LoadEdit->SetText(info.Message);
    LoadEdit->SetHint(info.Message);
    LoadEdit->Font()->SetStyle(info.Status == 2 ? TFontStyles(fsBold) : TFontStyles());
    if (SearchImage)
        Free(SearchImage);
    // Set to null after freeing so that the next BeginCheck makes a new animation.
    SearchImage = nullptr;
    // Status 1 is shown in red, 2 in green with download and description enabled, 3 in black.
    // Other values keep the colour set before, and none but 2 enables the buttons.
    switch (info.Status) {
    case 1:
        LoadEdit->Font()->SetColor(clRed);
        break;
    case 2:
        LoadEdit->Font()->SetColor(clGreen);
        LoadButton->SetEnabled(true);
        DescriptionButton->SetEnabled(true);
        break;
    case 3:
        LoadEdit->Font()->SetColor(clBlack);
        break;
    default:
        break;
    }
}

void TTaskDomainFrame::ShowBackupSettings(TDomain *sender)
{
    if (!sender || !PeriodEdit)
        return;
    TDomainExport *e = sender->Export();
    // setValue would otherwise emit valueChanged, and through OnChanged the values just read would
    // be stored again and reported as new settings. Both edits are built together, so the
    // PeriodEdit test above covers IntervalEdit too.
    const QSignalBlocker b1(PeriodEdit), b2(IntervalEdit);
    PeriodEdit->setValue(e->Period);
    IntervalEdit->setValue(e->Interval);
    PathEdit->SetText(e->Path);
}

// The value is stored in the domain before OnBackupSettings is called, because the handler
// receives just the domain and must find the new value there. The interval and path setters keep
// the same order.
void TTaskDomainFrame::SetBackupPeriod(int days)
{
    m_domain->Export()->SetPeriod(days);
    if (OnBackupSettings)
        OnBackupSettings(m_domain);
}

void TTaskDomainFrame::SetBackupInterval(int hours)
{
    m_domain->Export()->SetInterval(hours);
    if (OnBackupSettings)
        OnBackupSettings(m_domain);
}

// An empty folder clears the setting, which is how ClearAction uses it. The field is updated here
// because it is read-only and both ways of changing the path come through this method.
void TTaskDomainFrame::SetBackupPath(const QString &folder)
{
    if (PathEdit)
        PathEdit->SetText(folder);
    m_domain->Export()->SetPath(folder);
    if (OnBackupSettings)
        OnBackupSettings(m_domain);
}

void TTaskDomainFrame::ChooseBackupFolder()
{
    // With no folder set, the dialog opens at the program's own folder. Cancelling returns an
    // empty string and leaves the setting as it was.
    const QString start = PathEdit->Text().isEmpty() ? QCoreApplication::applicationDirPath() : PathEdit->Text();
    const QString folder = ChooseExistingDirectory(this, QString(), start);
    if (!folder.isEmpty())
        SetBackupPath(QDir::toNativeSeparators(folder));
}

// Gives the spare width to the path field and the update field, each at least 60 pixels, and moves
// the buttons after them. Both groups are optional, so each is tested before use.
void TTaskDomainFrame::Layout()
{
    if (PathEdit && PathButton && ExpButton) {
        // the path takes what its captions and the buttons leave of the row
        const int w = std::max(60, Width() - PathEdit->Left() - PathButton->Width() - ExpButton->Width() - 30);
        PathEdit->SetWidth(w);
        PathButton->SetLeft(PathEdit->Left() + w + 2);
        ExpButton->SetLeft(PathEdit->Left() + w + PathButton->Width() + 20);
    }
    if (m_designer && LoadEdit) {
        // With a page 800 wide and two buttons of 90, w is 480. The field starts at 110 and ends
        // at 590, DescriptionButton goes to 592 and LoadButton to 698, ending at 788.
        const int w = std::max(60, Width() - DescriptionButton->Width() - LoadButton->Width() - 140);
        LoadEdit->SetWidth(w);
        ProgresBar->SetWidth(w);
        DescriptionButton->SetLeft(w + 112);
        LoadButton->SetLeft(w + DescriptionButton->Width() + 128);
    }
}

void TTaskDomainFrame::resizeEvent(QResizeEvent *e)
{
    // A resize can come before Load has built the rows; Layout then finds null pointers and leaves
    // things alone.
    TTaskFolderFrame::resizeEvent(e);
    Layout();
}

void TTaskDomainFrame::ShowSummary()
{
    TMDialog dialog;
    dialog.SetName(QStringLiteral("VersionDialog"));
    dialog.SetCaption(QStringLiteral("Сведения области"));
    // A node from the database also has an ID and a record of who changed it last. That adds a
    // group of five rows, hence the taller window; other nodes show just the tag.
    const bool fromDb = m_node.FromDatabase();
    dialog.SetBounds(0, 0, 380, fromDb ? 350 : 250);
    dialog.CancelButton->SetVisible(false);
    auto *list = SetupControl(new TListView(&dialog), QStringLiteral("ListView"), &dialog, alClient);
    list->SetViewStyle(vsReport);
    list->SetShowColumnHeaders(false);
    list->SetGroupView(true);
    list->AddColumn(QString(), 120);
    list->AddColumn(QString(), 240);
    list->AddGroup(0, QStringLiteral("Идентификатор"));
    list->AddGroup(1, QStringLiteral("Версия"));
    auto add = [&](int group, const QString &left, const QString &right) {
        TListItem *item = list->AddItem(left);
        item->AddSubItem(right);
        item->SetGroupID(group);
    };
    if (fromDb)
        add(0, QStringLiteral("ID/TAG_ID"), QStringLiteral("%1/%2").arg(m_node.ID).arg(m_node.TagID));
    else
        add(0, QStringLiteral("TAG_ID"), QString::number(m_node.TagID));
    TDomainOptions *o = m_domain->Options();
    add(1, QStringLiteral("Модуль"), o->APPVersion());
    add(1, QStringLiteral("Область"), QString::number(o->Version()));
    if (fromDb) {
        list->AddGroup(2, QStringLiteral("Внес изменения"));
        add(2, QStringLiteral("DB_USER"), o->DBUser());
        add(2, QStringLiteral("OS_USER"), o->OSUser());
        add(2, QStringLiteral("HOST"), o->Host());
        add(2, QStringLiteral("IP"), o->IP());
        add(2, QStringLiteral("Дата"), o->DateTime());
    }
    dialog.ShowModal();
}

// Writes three files for each task below this node and returns the number of tasks written. With
// domain tag 12 and task tag 7 they are task_12_7.version, task_12_7.tkvn and task_12_7.tkvn.gz.
// Files written before a cancel or an error stay in the folder.
int TTaskDomainFrame::SaveAllTasks(const QString &folder)
{
    TDbSession *session = nullptr;
    if (auto *ws = dynamic_cast<TWorkspaceSite *>(Owner()))
        session = ws->Session();
    TSplash splash(QStringLiteral("Сохранение задач"));
    splash.AllowCancel();
    TTreeNode *first = splash.GetWindow() ? splash.GetWindow()->ProgressTree->GetFirstNode() : nullptr;
    // every task under the domain: by level, then the parents' order, then their own; a cycle in
    // the parent links ends when the depth passes the number of rows (each row once, at its least depth)
    TDbQuery q(session, QStringLiteral(
                            "with recursive t(id, lvl) as (select id, 0 from kv.list where id = :ID "
                            "union all select l.id, t.lvl + 1 from kv.list l join t on l.fk_id = t.id "
                            "where t.lvl < (select count(*) from kv.list)), "
                            "u(id, lvl) as (select id, min(lvl) from t group by id) "
                            "select l.id, l.name, l.tag_id from u join kv.list l on l.id = u.id where l.ftype = 3 "
                            "order by u.lvl, (select p.sort_num from kv.list p where p.id = l.fk_id) nulls first, "
                            "l.sort_num"));
    // The walk starts at this node and passes through rows of every type; ftype = 3 is applied at
    // the end, so tasks inside nested folders are found as well.
    q.DeclareVariable(QStringLiteral("ID"), otInteger);
    q.SetVariable(QStringLiteral("ID"), m_node.ID.toLongLong());
    q.Execute();
    const int domainTag = m_node.TagID;
    // one passphrase for the whole run, asked at the first task that holds a password
    bool asked = false;
    QString passphrase;
    TExportSecrets secrets;
    secrets.AskPassphrase = [&] {
        // A separate flag is used instead of testing for an empty passphrase, so a user who gives
        // none is not asked again at each task.
        if (!asked) {
            asked = true;
            passphrase = TPassphraseDialog::Ask(true, folder);
        }
        return passphrase;
    };
    int written = 0;
    for (; !q.Eof(); q.Next()) {
        const QString id = q.FieldAsString(0);
        const int tag = int(q.FieldAsInteger(2));
        TTask task;
        task.SetTaskName(q.FieldAsString(1));
        task.SetTagID(tag);
        // The script is loaded here for the version number in the task's options; the exports
        // below are given the row's id and session, not this object.
        task.LoadFromText(LoadTaskScript(id, session));
        splash.AddStep(QStringLiteral("Сохраняется задача <%1> [%2]").arg(task.TaskName()).arg(tag), first, 54);
        // Cancel is looked at before the first file of a task is written, so it does not leave a
        // task with part of its files.
        if (splash.Cancelled())
            break;
        const QString base = QStringLiteral("task_%1_%2").arg(domainTag).arg(tag);
        TVersionInfo info;
        info.SetVersion(QString::number(task.Options()->Version()));
        // The version file names the packed export, and the second ExportTreeItem call takes its
        // file name from the same field, so the two cannot differ.
        info.SetFileUpdate(base + QStringLiteral(".tkvn.gz"));
        const QString versionFile = QDir(folder).filePath(base + QStringLiteral(".version"));
        QString error;
        if (!WriteFileNoLinks(versionFile, info.SaveToText().toUtf8(), &error))
            throw EFileError(QStringLiteral("Файл не записан: %1 (%2)").arg(versionFile, error));
        // The task is exported twice, with 0 for the plain file and 1 for the .gz one. Both calls
        // share secrets, so a passphrase already given serves both.
        ExportTreeItem(id.toInt(), QDir(folder).filePath(base + QStringLiteral(".tkvn")), session, 0, &secrets);
        ExportTreeItem(id.toInt(), QDir(folder).filePath(info.FileUpdate()), session, 1, &secrets);
        ++written;
    }
    if (!secrets.Passwords.Without.isEmpty()) {
        // Both exports of a task add to the same list, so a name may be in it twice.
        secrets.Passwords.Without.removeDuplicates();
        NotifyWarning(QStringLiteral("Задачи записаны без паролей входов (нет парольной фразы):\n%1")
                          .arg(secrets.Passwords.Without.join(QLatin1Char('\n'))));
    }
    return written;
}

// Passes this domain's tag as the import target, unlike the update import in LoadOrInstall, which
// passes 0.
int TTaskDomainFrame::LoadTaskFile(const QString &fileName) { return ImportFile(fileName, m_node.TagID); }

// Returns the id of the imported item, or 0 when the file gives no buffer. The import works on the
// workspace's session, and the host made here serves the questions put to the user.
int TTaskDomainFrame::ImportFile(const QString &fileName, int targetDomainTagId)
{
    TDbSession *session = nullptr;
    if (auto *ws = dynamic_cast<TWorkspaceSite *>(Owner()))
        session = ws->Session();
    // The reader is given the size limit for exchange files along with the name.
    auto buffer = LoadArchiveFile(fileName, MaxExchangeFileSize());
    if (!buffer)
        return 0;
    TProgramHost host(session);
    const int id = ImportTreeItem(TStrings::DecodeFileText(buffer->data(), fileName), false, session, targetDomainTagId,
                                  nullptr, InteractiveImportQuestions(host, fileName));
    // The page is refreshed even when the import returned 0. The new item is reported with code 4
    // and its id after the refresh, and just when there is one.
    Refresh();
    if (id && OnPageChange)
        OnPageChange(this, 4, QString::number(id));
    return id;
}

void TTaskDomainFrame::LoadTaskWithDialog()
{
    TSave save(this, m_saveType, m_saveKey);
    const QString filter =
        AddAllFilesFilter(QStringLiteral("Задача (*%1)|*%2|Архив (*%3)|*%4%5")
                              .arg(QStringLiteral(".tkvn"), QStringLiteral(".tkvn"), QStringLiteral(".gz"),
                                   QStringLiteral(".tkvn"), QStringLiteral(".gz")));
    QStringList filters = filter.split(u'|');
    QString qtFilter;
    // The filter text comes in pairs of description and mask, while Qt wants one text with the
    // mask in brackets, joined by ";;". Keeping each first part gives "Задача (*.tkvn);;Архив
    // (*.gz)" and then the entry for all files.
    for (int i = 0; i + 1 < filters.size(); i += 2)
        qtFilter += (qtFilter.isEmpty() ? QString() : QStringLiteral(";;")) + filters[i];
    const QString file = ChooseOpenFileName(
        this, QString(), save.ReadString(QStringLiteral("PathLoadTask"), QDir::currentPath()), qtFilter);
    if (file.isEmpty())
        return;
    // The folder is remembered before the import, so the dialog opens there next time even if the
    // import fails. A cancelled dialog does not change it.
    save.WriteString(QStringLiteral("PathLoadTask"), QFileInfo(file).path());
    LoadTaskFile(file);
}

// Starts in the folder used last, or in the program's folder the first time, and remembers the
// choice before the export begins.
void TTaskDomainFrame::SaveTasksWithDialog()
{
    TSave save(this, m_saveType, m_saveKey);
    const QString folder = ChooseExistingDirectory(
        this, QString(), save.ReadString(QStringLiteral("PathSaveTask"), QCoreApplication::applicationDirPath()));
    if (folder.isEmpty())
        return;
    save.WriteString(QStringLiteral("PathSaveTask"), folder);
    SaveAllTasks(folder);
}

// The page belongs to r.Owner, which should be a TWorkspaceSite: the page takes its rights and
// session from there. r.Rows is dereferenced and must not be null.
TControl *MakeDomainPage(const TPageRequest &r)
{
    auto *page = new TTaskDomainFrame(r.Owner);
    page->SetName(r.Name);
    page->Load(r.Node, r.Domain, *r.Rows, r.IsModify);
    // the icons follow the navigator: a folder or task made in the designers' window joins them at once
    page->FollowNavigator(r.Rows);
    return page;
}

void TTaskDomainFrame::EditDomain()
{
    auto *ws = dynamic_cast<TWorkspaceSite *>(Owner());
    // Repeats the action's main conditions, so a direct call without a workspace, a domain or a
    // database node does nothing.
    if (!ws || !m_domain || !Node().FromDatabase())
        return;
    TDomainDesignerDialog dialog(this, ws->Host());
    if (!dialog.OpenDomain(Node()))
        return;
    // When the designer reports success, the domain object is read again from the node first, so
    // that the refresh works with the new options.
    m_domain->LoadFromTreeTask(Node());
    Refresh();
}

} // namespace kv
