/*
 * Lets the user choose, preview, run and edit the report templates of a task. TTaskReport::Show
 * opens TReportTreeDialog and passes the chosen ID to ShowTemplate, which makes a fresh report,
 * wraps the data sets, loads the template text and runs it. The dialog drives a second TTaskReport
 * for its side preview, whose build hooks block the dialog's controls until the build ends.
 * DesignTemplate edits with the report that ShowTemplate left, so that call must come first. Zoom,
 * copies, sizes and positions persist through TSave, and two plain page layouts are built for
 * GetTemplate.
 */
#include "services/TaskReport.h"
#include "components/ControlHelpers.h"
#include "components/SmallPieces.h"
#include "components/TreeViews.h"
#include "foundation/Save.h"
#include "platform/core/Notifier.h"
#include "platform/report/ReportDesigner.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskObjects.h"

#include <QApplication>
#include <QScreen>
#include <QSizeGrip>

namespace kv {

namespace {
// what a kept print dialog may take back: copies, a zoom in percent (the preview's list goes 25..200) and a
// preview's least side
constexpr int kMostCopies = 999;
constexpr int kLeastZoom = 10;
constexpr int kMostZoom = 800;
constexpr int kLeastPreview = 100;
} // namespace

// ---- the report object ----

TTaskReport::TTaskReport(TComponent *owner, THost *host)
    : TTaskComponent(owner, host), m_events(new TTaskEvents(this)), m_treeItems(new TReportTreeItems(this))
{
}

TTaskReport::~TTaskReport() { FreeReport(); }

void TTaskReport::SetOID(int oid)
{
    TTaskComponent::SetOID(oid);
    m_events->SetOID(oid);
    m_treeItems->SetOID(oid);
}

void TTaskReport::InitSection() { m_section = GetSaveKey(this); }

// The loop reaches the conditions of the items in the tree at this moment; items added afterwards
// are not touched by it.
void TTaskReport::SetOnGetValue(TConditionValueEvent fn)
{
    m_onGetValue = std::move(fn);
    for (int i = 0; i < m_treeItems->Count(); ++i)
        m_treeItems->GetItem(i)->Condition()->SetOnGetValue(m_onGetValue);
}

// True means that a handler refused. Without a current item nothing fires, and false lets the
// action go on.
bool TTaskReport::FireItemEvent(TEventType kind)
{
    TReportTreeItem *item = m_current.data();
    if (!item)
        return false;
    return FireTaskEvent(item, item->Events(), kind, m_sink);
}

// False means only that a before event refused. The result is true, and the after events fire,
// even when the user cancels the dialog. The item event before the dialog goes to the template
// shown last, if there is one; the one after it goes to whatever ShowTemplate made current.
bool TTaskReport::Show(TDataSetItems *items)
{
    if (FireTaskEvent(this, m_events, etBeforeShow, m_sink) || FireItemEvent(etBeforeShow))
        return false;
    {
        TReportTreeDialog dialog(this);
        if (dialog.Execute(this, items))
            ShowTemplate(items, dialog.ChosenID());
    }
    FireItemEvent(etAfterShow);
    FireTaskEvent(this, m_events, etAfterShow, m_sink);
    return true;
}

// The wrappers are owned by this object and not by the report, so without this loop they would
// pile up with each ShowTemplate.
void TTaskReport::FreeReport()
{
    for (auto &w : m_wrappers)
        if (w)
            Free(w.data());
    m_wrappers.clear();
    if (m_report)
        Free(m_report.data());
}

// True only when the report was run. The old report is dropped first whatever the ID is, so an
// unknown ID leaves no report at all, and an item that is not a template also hides the embedded
// preview.
bool TTaskReport::ShowTemplate(TDataSetItems *items, int templateId)
{
    m_items = items;
    FreeReport();
    m_current = m_treeItems->FindID(templateId);
    TReportTreeItem *item = m_current.data();
    if (!item)
        return false;
    if (item->Type() != rttTemplate) {
        if (m_previewControl)
            m_previewControl->SetVisible(false);
        return false;
    }
    auto *report = new TfrxReport(this);
    report->SetName(QStringLiteral("Report"));
    m_report = report;
    report->UseGlobalDataSetList = false;
    report->ShowProgress = false;
    // A refusing handler stops the print. Otherwise the copies kept for this template replace its
    // own number: template 12 reads PrintCopies_12, which OnProgressStop writes when printing
    // ends. Both sides skip this when no print dialog is shown, since the user then had no chance
    // to change the number.
    report->OnClickPrintButton = [this](bool &allow) {
        if (m_current && FireItemEvent(etClickPrintBtn)) {
            allow = false;
            return;
        }
        if (m_current && !m_section.isEmpty() && m_report && m_report->PrintOptions.ShowDialog)
            m_report->PrintOptions.Copies = TSave(this, DefaultSaveType(), m_section)
                                                .ReadWithin(QStringLiteral("PrintCopies_%1").arg(m_current->ID()),
                                                            m_report->PrintOptions.Copies, 1, kMostCopies);
    };
    // The zoom is a factor and is stored in percent: 1.25 is written as 125, and ShowTemplate
    // divides by 100.0 to get 1.25 back.
    report->OnPageZoom = [this](TfrxZoomMode mode, double zoom) {
        if (m_section.isEmpty())
            return;
        TSave save(this, DefaultSaveType(), m_section);
        save.WriteInteger(QStringLiteral("XZoom"), int(zoom * 100));
        save.WriteInteger(QStringLiteral("XZoomMode"), int(mode));
    };
    report->OnProgressStart = [this](TfrxProgressType kind) {
        if (kind == ptRunning && OnBeforeBuild)
            OnBeforeBuild(this);
    };
    // A report run reports its progress by kind. Only ptRunning counts as a build, so printing
    // does not trigger the hooks that block and release the owner's controls.
    report->OnProgressStop = [this](TfrxProgressType kind) {
        if (kind == ptRunning && OnAfterBuild)
            OnAfterBuild(this);
        if (kind == ptPrinting && m_current && !m_section.isEmpty() && m_report && m_report->PrintOptions.ShowDialog)
            TSave(this, DefaultSaveType(), m_section)
                .WriteInteger(QStringLiteral("PrintCopies_%1").arg(m_current->ID()), m_report->PrintOptions.Copies);
    };
    report->OnBeforePrint = [this](TfrxComponent *c) {
        if (IsFilterValueMemo(c))
            ShowFilterLines(static_cast<TfrxMemoView *>(c), OnFilterLines ? OnFilterLines() : QStringList());
    };
    // The wrappers must be in the report before the text is loaded, as the template refers to its
    // data sets by these names. The name comes from the item's ID, such as DBSet_12, so changing
    // the scheme would cut stored templates off from their data.
    if (items)
        for (int i = 0; i < items->Count(); ++i) {
            TDataSetItem *d = items->GetItem(i);
            auto *w = new TfrxDBDataset(this);
            w->SetName(QStringLiteral("DBSet_%1").arg(d->Item() ? d->Item()->ID() : 0));
            w->SetDataSet(d->DataSet());
            report->AddDataSet(w);
            m_wrappers.append(w);
        }
    // Leaves only after the report and its wrappers exist, so DesignTemplate can still open an
    // empty template with its data sets at hand.
    if (item->Template().isEmpty())
        return false;
    report->LoadFromText(QString::fromUtf8(item->GetTemplateStream()));
    report->PreviewOptions.AllowEdit = item->AllowEdit();
    report->PrintOptions.ShowDialog = item->PrintOptions()->ShowDialog();
    report->PrintOptions.Collate = item->PrintOptions()->Collate();
    // A stored count of 0 or less becomes one copy.
    report->PrintOptions.Copies = std::max(1, item->PrintOptions()->Copies());
    if (m_previewControl)
        report->PreviewOptions.Buttons &= ~(pbLoad | pbSave | pbFind | pbPageSetup | pbTools | pbEdit | pbNavigator);
    // Pending repaints run before the build takes over. User input stays queued, so a click cannot
    // start another template in the middle of this method.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    report->SetPreview(m_previewControl.data());
    if (!m_section.isEmpty()) {
        TSave save(this, DefaultSaveType(), m_section);
        report->PreviewOptions.Zoom = save.ReadWithin(QStringLiteral("XZoom"), 100, kLeastZoom, kMostZoom) / 100.0;
        report->PreviewOptions.ZoomMode = TfrxZoomMode(save.ReadWithin(QStringLiteral("XZoomMode"), zmPageWidth, 0, 3));
    } else {
        report->PreviewOptions.ZoomMode = zmPageWidth;
    }
    report->ShowReport(true);
    if (m_previewControl)
        m_previewControl->SetVisible(true);
    return true;
}

// Needs the report and wrappers of an earlier ShowTemplate, and returns false without them. The
// item's text is loaded again, so editing starts from the stored template and not from the state
// the last run left. True means the item has taken the new text; after a No the item is unchanged.
bool TTaskReport::DesignTemplate(TReportTreeItem *item)
{
    if (!m_report || !item || item->Type() != rttTemplate)
        return false;
    TfrxDesigner designer(this);
    designer.SetName(QStringLiteral("Designer"));
    // The designer neither asks nor saves by itself; the question after Execute is the one place
    // where the change is accepted.
    designer.CloseQuery = false;
    designer.SaveVisible = false;
    // Gives the designer a readable name: a data set captioned Orders and wrapped as DBSet_12
    // appears as "Orders (DBSet_12)". A name without a matching wrapper or item stays as it is.
    // The two-argument arg fills both places in one pass, so a "%2" inside a caption is not
    // replaced.
    designer.OnDataSetName = [this](QString &name) {
        for (const auto &w : m_wrappers) {
            if (!w || w->Name() != name || !m_items)
                continue;
            for (int i = 0; i < m_items->Count(); ++i) {
                TDataSetItem *d = m_items->GetItem(i);
                if (d->DataSet() == w->DataSet() && d->Item()) {
                    name = QStringLiteral("%1 (%2)").arg(d->Item()->Caption(), name);
                    return;
                }
            }
            return;
        }
    };
    m_report->LoadFromText(QString::fromUtf8(item->GetTemplateStream()));
    designer.Execute(m_report.data());
    if (!m_report->Modified)
        return false;
    const int answer = HostMessageBox(HostOf(this), QStringLiteral("Шаблон <%1> был изменен. Сохранить?").arg(item->Caption()),
                                      QString(), TBoxIcon::Question, TBoxButtons::YesNo, mrYes);
    if (answer != mrYes)
        return false;
    item->SetTemplate(m_report->SaveToText());
    return true;
}

// ---- built-in templates ----

namespace {

// The band takes ownership of the memo, and the returned pointer is only for setting further
// properties. A negative font height is the character height in pixels: at 96 dpi, -13 is about 10
// points and -11 about 8.
TfrxMemoView *AddMemo(TfrxBand *band, const QString &name, double left, double top, double width, double height,
                      int fontHeight, const QString &text = QString())
{
    auto m = std::make_unique<TfrxMemoView>();
    m->Name = name;
    m->Left = left;
    m->Top = top;
    m->Width = width;
    m->Height = height;
    m->Font.Name = QStringLiteral("Arial");
    m->Font.Height = fontHeight;
    m->SuppressText = QStringLiteral("--//--");
    m->ShowHint = false;
    if (!text.isEmpty())
        m->SetText(text);
    return static_cast<TfrxMemoView *>(band->Add(std::move(m)));
}

template <class B> B *AddBand(TfrxReportPage *page, const QString &name, double top, double height)
{
    auto b = std::make_unique<B>();
    b->Name = name;
    b->Top = top;
    b->Height = height;
    b->Width = page->BodyWidth();
    return static_cast<B *>(page->Add(std::move(b)));
}

// Paper size and margins are set before any band is added, because the bands and the full-width
// memos take their width from BodyWidth(). The paper is 210 by 297 mm with the sides swapped for
// landscape, so margins of 5 mm leave 200 or 287 mm across. Clear() is relied on to leave one
// page, as none is added here.
void BuildTemplate(TfrxReport *r, bool landscape)
{
    r->Clear();
    r->RootExtra() = {{QStringLiteral("Version"), QStringLiteral("4.7")},
                      {QStringLiteral("ScriptLanguage"), QStringLiteral("PascalScript")},
                      {QStringLiteral("PrintOptions.Printer"), QStringLiteral("По умолчанию")},
                      {QStringLiteral("IniFile"), QStringLiteral("\\Quillmar\\FastReports_4")}};
    r->PreviewOptions.Zoom = 1;
    TfrxReportPage *page = r->Pages().at(0);
    page->PaperSize = 9;
    page->PaperWidth = landscape ? 297 : 210;
    page->PaperHeight = landscape ? 210 : 297;
    page->Landscape = landscape;
    page->LeftMargin = page->RightMargin = page->TopMargin = page->BottomMargin = 5;
    const double w = page->BodyWidth();
    auto *title = AddBand<TfrxReportTitle>(page, QStringLiteral("ReportTitle1"), 0, 66);
    title->Stretched = true;
    TfrxMemoView *m = AddMemo(title, QStringLiteral("sysdate"), 0, 0, w, 16, -11);
    m->HAlign = haRight;
    m->Font.Color = clGray;
    m->WordWrap = false;
    m = AddMemo(title, QStringLiteral("FilterLabel"), 0, 20, 110, 20, -13, QStringLiteral("Ограничение:"));
    m->Font.Style = fsBold;
    m = AddMemo(title, QStringLiteral("FilterValue"), 112, 20, 300, 20, -13);
    m->Frame.Typ = ftLeft | ftRight | ftTop | ftBottom;
    m->Frame.Color = clGray;
    m->VAlign = vaCenter;
    m->StretchMode = smActualHeight;
    m->FitWidth = true;
    AddMemo(title, QStringLiteral("Memo2"), 0, 44, w, 20, -13);
    auto *header = AddBand<TfrxHeader>(page, QStringLiteral("MasterHeader1"), 90, 20);
    header->ReprintOnNewPage = true;
    auto *data = AddBand<TfrxMasterData>(page, QStringLiteral("MasterData1"), 130, 18);
    data->Stretched = true;
    AddBand<TfrxFooter>(page, QStringLiteral("MasterFooter1"), 170, 20);
    auto *footer = AddBand<TfrxPageFooter>(page, QStringLiteral("PageFooter1"), 220, 18);
    m = AddMemo(footer, QStringLiteral("PageNum"), 0, 0, 200, 16, -11);
    m->Font.Color = clGray;
    if (landscape) {
        // Starting 300 before the body's right edge with a width of 300, the memo ends exactly at
        // that edge.
        m = AddMemo(footer, QStringLiteral("Memo1"), w - 300, 0, 300, 16, -11);
        m->Font.Color = clGray;
        m->HAlign = haRight;
    }
}

} // namespace

TTaskDModule::TTaskDModule(TComponent *owner) : TDataModule(owner)
{
    SetName(QStringLiteral("TaskDModule"));
    m_portrait = new TfrxReport(this);
    m_portrait->SetName(QStringLiteral("XPortraitReport"));
    BuildTemplate(m_portrait, false);
    m_landscape = new TfrxReport(this);
    m_landscape->SetName(QStringLiteral("XLandscapeReport"));
    BuildTemplate(m_landscape, true);
}

// Kind 0 is portrait and 1 is landscape; other kinds give an empty array. The text is made anew on
// each call from reports built once in the constructor.
QByteArray TTaskDModule::GetTemplate(int kind) const
{
    if (kind == 0)
        return m_portrait->SaveToText().toUtf8();
    if (kind == 1)
        return m_landscape->SaveToText().toUtf8();
    return {};
}

// ---- the side preview and the template dialog ----

TPreviewDialog::TPreviewDialog(TComponent *owner) : TfrxPreviewForm(owner)
{
    SetName(QStringLiteral("PreviewDialog"));
    // A tool window without a caption to drag: it follows the dialog; the grip sizes it from the
    // bottom-right corner.
    Widget()->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    auto *grip = new QSizeGrip(Widget());
    grip->setObjectName(QStringLiteral("SizeGrip"));
    grip->resize(16, 16);
    // The grip is in no layout, so each resize must move it back to the corner: in a window 400
    // wide, a grip of 16 goes to 384. Raising it keeps the preview from covering it.
    Preview()->OnResize = [this, grip](QObject *) {
        grip->move(Widget()->width() - grip->width(), Widget()->height() - grip->height());
        grip->raise();
    };
}

TReportTreeDialog::TReportTreeDialog(TComponent *owner) : TMDialog(owner)
{
    SetCaption(QStringLiteral("Выберите шаблон"));
    SetName(QStringLiteral("ReportTreeDialog"));
    SetTag(1111);
    SetBorderStyle(bsSizeToolWin);
    m_previewAction = new TAction(this);
    m_previewAction->SetName(QStringLiteral("PreviewAction"));
    m_previewAction->SetCaption(QStringLiteral("Предварительный просмотр"));
    m_previewAction->OnExecute = [this](QObject *) { TogglePreview(); };
    m_previewAction->HandlerChanged();
    m_frame = SetupControl(new TReportTreeFrame(this), QStringLiteral("ReportTreeFrame"), this, alClient);
    m_frame->OnDblClick = [this](QObject *) { TreeDblClick(); };
    // The ID is updated before the refresh, because RefreshPreview shows m_chosenId.
    m_frame->OnChange = [this](QObject *, TTreeNode *) {
        m_chosenId = m_frame->GetTemplateID();
        RefreshPreview();
    };
    m_checkPanel = SetupControl(new TFlatPanel(this), QStringLiteral("CheckPanel"), this, alBottom);
    m_checkPanel->SetHeight(22);
    m_check = new TCheckBox(this);
    m_check->SetName(QStringLiteral("PreviewCheckBox"));
    m_check->SetParent(m_checkPanel);
    m_check->SetBounds(5, 3, 290, 17);
    m_check->SetAction(m_previewAction);
    Constraints()->SetMinWidth(310);
    Constraints()->SetMaxWidth(800);
    Constraints()->SetMinHeight(300);
    Constraints()->SetMaxHeight(600);
    SetBounds(Left(), Top(), 310, 370);
    Widget()->installEventFilter(this);
}

// The preview report draws into the preview window's control, so it is freed before the window.
// After CloseQuery has done the same, both guarded pointers are null and nothing happens here.
TReportTreeDialog::~TReportTreeDialog()
{
    if (m_previewReport)
        Free(m_previewReport.data());
    if (m_preview)
        delete m_preview.data();
}

// Returns true when ChosenID() holds a template to show. Load decides whether the window is
// needed: 0 means nothing can be chosen, and 2 settles the choice without showing the dialog.
// m_report is set before Load, since a change in the tree may already ask for a preview.
bool TReportTreeDialog::Execute(TTaskReport *report, TDataSetItems *items)
{
    m_report = report;
    m_items = items;
    TSave save(this, DefaultSaveType(), GetSaveKey(this));
    m_previewAction->SetChecked(save.ReadBool(QStringLiteral("PreviewTemplate"), false));
    if (m_previewAction->Checked()) {
        const QRect desk = DeskRect(Widget());
        // The kept position is limited so that the whole dialog fits on the desktop: on one 1920
        // wide starting at 0, a dialog 310 wide may have a left of 0 to 1610. The + 1 is there
        // because QRect::right() is the last pixel inside.
        SetBounds(save.ReadWithin(QStringLiteral("PrintLeft"), Left(), desk.left(), desk.right() + 1 - Width()),
                  save.ReadWithin(QStringLiteral("PrintTop"), Top(), desk.top(), desk.bottom() + 1 - Height()), Width(),
                  Height());
    }
    else
        SetPosition(poScreenCenter);
    const int result = m_frame->Load(report->TreeItems());
    if (result == 0)
        return false;
    m_chosenId = m_frame->GetTemplateID();
    if (result == 2)
        return true;
    m_accepted = false;
    const int modal = ShowModal();
    if (modal == mrOk || m_accepted) {
        m_chosenId = m_frame->GetTemplateID();
        return true;
    }
    return false;
}

void TReportTreeDialog::DoShow()
{
    TMDialog::DoShow();
    if (m_frame->TreeView())
        m_frame->TreeView()->SetFocus();
    // Building the first preview lets events run inside ShowTemplate, so the tree stays locked
    // until that call returns.
    m_frame->Locked = true;
    RefreshPreview();
    m_frame->Locked = false;
}

// A double click chooses only while no preview window exists, and a hidden one counts as existing.
// During a build Notify is false and the click is ignored.
void TReportTreeDialog::TreeDblClick()
{
    if (!m_preview && m_frame->Notify) {
        m_accepted = true;
        SetModalResult(mrOk);
    }
}

// The check mark is flipped here by hand. While a build runs the call does nothing, so the mark
// cannot change between BeforeBuild and AfterBuild, which both depend on it.
void TReportTreeDialog::TogglePreview()
{
    if (!m_frame->Notify)
        return;
    m_previewAction->SetChecked(!m_previewAction->Checked());
    RefreshPreview();
    if (m_frame->TreeView())
        m_frame->TreeView()->SetFocus();
    TSave(this, DefaultSaveType(), GetSaveKey(this)).WriteBool(QStringLiteral("PreviewTemplate"), m_previewAction->Checked());
}

// Switching the preview off only hides the window, which keeps its size and report for the next
// time. The window is made on first use and then shared by all templates chosen in this dialog.
void TReportTreeDialog::RefreshPreview()
{
    if (!m_previewAction->Checked()) {
        if (m_preview)
            m_preview->Widget()->hide();
        return;
    }
    if (!m_report)
        return;
    if (!m_preview) {
        TSave save(this, DefaultSaveType(), GetSaveKey(this));
        m_preview = new TPreviewDialog(this);
        const QRect desk = DeskRect(Widget());
        m_preview->SetBounds(0, 0, save.ReadWithin(QStringLiteral("PreviewWidth"), Width(), kLeastPreview, desk.width()),
                             save.ReadWithin(QStringLiteral("PreviewHeight"), Height(), kLeastPreview, desk.height()));
        auto *pr = new TTaskReport(m_preview.data());
        pr->SetName(QStringLiteral("PreviewReport"));
        pr->SetPreviewControl(m_preview->Preview());
        // The preview works on its own copy of the tree, so its current item and events are
        // separate from those of the report being chosen for.
        pr->TreeItems()->CopyForShow(m_report->TreeItems());
        m_previewReport = pr;
    }
    m_previewReport->OnBeforeBuild = [this](QObject *) { BeforeBuild(); };
    m_previewReport->OnAfterBuild = [this](QObject *) { AfterBuild(); };
    // Gives the preview report a save key; without one ShowTemplate would neither restore nor keep
    // the zoom.
    m_previewReport->InitSection();
    m_previewReport->ShowTemplate(m_items, m_chosenId);
    PlacePreview();
    m_preview->Widget()->show();
    if (m_frame->TreeView())
        m_frame->TreeView()->SetFocus();
}

// Clearing Notify makes TogglePreview and TreeDblClick ignore the user until AfterBuild sets it
// again, while Cancel in the preview becomes usable.
void TReportTreeDialog::BeforeBuild()
{
    if (!m_previewAction->Checked())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (m_preview)
        m_preview->Preview()->SetCancelEnabled(true);
    if (BPanel)
        BPanel->SetEnabled(false);
    m_frame->Notify = false;
}

void TReportTreeDialog::AfterBuild()
{
    if (!m_previewAction->Checked())
        return;
    // Override cursors form a stack in Qt, so each one set in BeforeBuild needs exactly one
    // restore. The same Checked() test in both methods keeps them paired.
    QApplication::restoreOverrideCursor();
    if (m_preview)
        m_preview->Preview()->SetCancelEnabled(false);
    if (BPanel)
        BPanel->SetEnabled(true);
    m_frame->Notify = true;
}

// Docks the preview to the right edge of the dialog, top to top, and shrinks it where it would
// leave the screen.
void TReportTreeDialog::PlacePreview()
{
    if (!m_preview)
        return;
    QWidget *dlg = Widget();
    const QRect frame = dlg->frameGeometry();
    QRect screen = dlg->screen() ? dlg->screen()->availableGeometry() : QRect(0, 0, 1920, 1080);
    int w = m_preview->Width(), h = m_preview->Height();
    // Shrinks only a preview that is wider than the dialog, and never below 100. With the screen
    // ending at 1920 and a dialog 320 wide ending at 1320, a preview of 800 would reach 2120, so
    // it is cut to 600. The height follows the same rule, measured from the dialog's top.
    if (screen.right() + 1 < frame.right() + 1 + w && frame.width() < w)
        w = std::max(100, screen.right() + 1 - (frame.right() + 1));
    if (screen.bottom() + 1 < frame.top() + h && frame.height() < h)
        h = std::max(100, screen.bottom() + 1 - frame.top());
    m_preview->SetBounds(frame.right() + 1, frame.top(), w, h);
}

// The event is only observed and still passed on, so the dialog's own handling goes ahead.
bool TReportTreeDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Widget() && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        PlacePreview();
    return TMDialog::eventFilter(watched, event);
}

// The preview's size must be saved before the window is deleted. If the base class then refuses to
// close, RefreshPreview can build the preview again, with the size just saved.
bool TReportTreeDialog::CloseQuery()
{
    TSave save(this, DefaultSaveType(), GetSaveKey(this));
    if (m_preview) {
        save.WriteInteger(QStringLiteral("PreviewWidth"), m_preview->Width());
        save.WriteInteger(QStringLiteral("PreviewHeight"), m_preview->Height());
        if (m_previewReport)
            Free(m_previewReport.data());
        delete m_preview.data();
    }
    save.WriteInteger(QStringLiteral("PrintLeft"), Left());
    save.WriteInteger(QStringLiteral("PrintTop"), Top());
    return TMDialog::CloseQuery();
}

} // namespace kv
