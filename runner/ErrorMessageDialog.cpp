/*
 * Fills a list window from a task's message log and, where the log has sending addresses, lets the
 * user send it. Prepare restores the saved layout, hooks the log's OnSending event and builds the
 * rows; Execute then runs the window modally. Row n of ListView and entry n of m_details belong
 * together, so both are filled and cleared as a pair. A send starts in SendMessages and reports
 * back through Sending, which keeps OKButton disabled while it runs; SendMessages and CloseQuery
 * read that state.
 */
#include "runner/ErrorMessageDialog.h"

#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "components/Remembering.h"
#include "components/ToolBar.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "taskmodel/Task.h"

namespace kv {

namespace {

// The numbers index the image list that the constructor gives to ListView; a type outside the four
// cases gets -1, an index no image has.
int ImageOfType(int type)
{
    switch (type) {
    case msgError: return 245;
    case msgWarning: return 273;
    case msgInformation: return 274;
    case msgQuestion: return 275;
    default: return -1;
    }
}

} // namespace

TErrorMessageDialog::TErrorMessageDialog(TComponent *owner) : TMDialog(owner)
{
    SetName(QStringLiteral("ErrorMessageDialog"));
    SetTag(1111);
    SetBounds(Left(), Top(), 750, 350);
    SetCaption(QStringLiteral("Сообщения об ошибках"));
    SetBorderStyle(bsSizeToolWin);
    CancelButton->SetVisible(false);
    ListView = CreateListView(this, QStringLiteral("ListView"), true);
    ListView->SetSmallImages(GetImageList(16));
    ListView->AddColumn(QStringLiteral("Дата события"), 120);
    ListView->AddColumn(QStringLiteral("Объект [ID - Наименование]"), 200);
    ListView->AddColumn(QStringLiteral("Сообщение"), 400);
    ListView->OnChange = [this](QObject *) { ShowDetails(); };
    // below the list, above the buttons: the bottom panel was aligned first
    DetailsMemo = SetupControl(new TMemo(this), QStringLiteral("DetailsMemo"), this, alBottom);
    DetailsMemo->SetHeight(110);
    DetailsMemo->SetReadOnly(true);
    DetailsMemo->SetWordWrap(true);
    DetailsMemo->SetScrollBars(ssVertical);
    auto *splitter = SetupControl(new TSplitter(this), QStringLiteral("DetailsSplitter"), this, alBottom);
    splitter->SetHeight(4);
}

TErrorMessageDialog::~TErrorMessageDialog()
{
    // The log can outlive the window, so its handler is taken off here; m_log is a QPointer and is
    // null if the log went first.
    if (m_log)
        m_log->OnSending = nullptr;
}

void TErrorMessageDialog::Prepare(TSendMessages *log, TTask *task)
{
    Load();
    ListView->Load();
    m_log = log;
    if (!log)
        return;
    // The test for an existing action keeps a repeated call from building a second action and tool
    // bar.
    if (log->GetSendURLs()->Count() > 0 && !SendMessageAction) {
        SendMessageAction = CreateAction(
            this, QStringLiteral("SendMessageAction"), QStringLiteral("Отправить"),
            [this](QObject *) { SendMessageAction->SetEnabled(m_log && m_log->ListMessage()->Count() > 0); },
            [this](QObject *) { SendMessages(); }, 270, QStringLiteral("Отправить сообщения разработчику"));
        SendMessageAction->SetEnabled(log->ListMessage()->Count() > 0);
        ToolBar = SetupControl(new TMToolBar(this), QStringLiteral("ToolBar"), this, alTop);
        ToolBar->SetImages(GetImageList(16));
        ToolBar->SetAutoSize(true);
        ToolBar->SetList(true);
        ToolBar->SetShowCaptions(true);
        ToolBar->AddToolButton(6, tbsSeparator);
        ToolBar->AddToolButton(SendMessageAction, nullptr, tbsButton);
        QPointer<TErrorMessageDialog> self(this);
        log->OnSending = [self](TSendMessages *sender, const TSendFileInfo &info, int phase) {
            if (self)
                self->Sending(sender, info, phase);
        };
    }
    ListView->ClearItems();
    m_details.clear();
    DetailsMemo->SetText(QString());
    TMessageItems *items = log->ListMessage();
    for (int i = 0; i < items->Count(); ++i) {
        const TMessageItem *m = items->GetItem(i);
        TListItem *row = ListView->AddItem(m->StrDate());
        row->SetImageIndex(ImageOfType(m->Type()));
        // The object cell stays empty for ID 0, reads like "15 - Orders" when object 15 is found,
        // and takes the fixed text when the object or the whole task is absent.
        QString object;
        if (m->ObjID() != 0) {
            const TTaskCollectionObject *objectRow = task ? task->Objects()->FindByID(m->ObjID()) : nullptr;
            object = objectRow ? QStringLiteral("%1 - %2").arg(m->ObjID()).arg(objectRow->Caption())
                               : QStringLiteral("Объект отсутствует");
        }
        row->AddSubItem(object);
        row->AddSubItem(m->Message());
        m_details << (m->Detailed().isEmpty() ? m->Message()
                                               : m->Message() + QStringLiteral("\n\n") + m->Detailed());
    }
    // widths restored from an earlier session, or the first ones, may be narrower than a date with its time
    ListView->WidenColumnsToContent(40 * ListView->fontMetrics().averageCharWidth());
    if (ListView->ItemCount() > 0)
        ListView->SetSelected(ListView->Items(0));
}

void TErrorMessageDialog::ShowDetails()
{
    const TListItem *row = ListView->Selected();
    // Index -1 stands for no row. The upper bound matters while Prepare fills the list: a row is
    // added before its entry in m_details, so for a moment its index equals the size.
    const int i = row ? row->Index() : -1;
    DetailsMemo->SetText(i >= 0 && i < m_details.size() ? m_details.at(i) : QString());
}

bool TErrorMessageDialog::Execute(TSendMessages *log, TTask *task)
{
    Prepare(log, task);
    return ShowModal() == mrOk;
}

void TErrorMessageDialog::SendMessages()
{
    if (m_log && OKButton->Enabled())
        m_log->Send();
}

void TErrorMessageDialog::Sending(TSendMessages *, const TSendFileInfo &info, int phase)
{
    // Phase 0 marks the start of a send; any other phase is taken as its end and enables OK again,
    // whatever the status.
    if (phase == 0) {
        OKButton->SetEnabled(false);
        return;
    }
    if (info.Status == 2) {
        Application()->MessageBox(QStringLiteral("Сообщения отправлены"), QStringLiteral("Информация"),
                                  MB_ICONINFORMATION);
        ListView->ClearItems();
        m_details.clear();
        DetailsMemo->SetText(QString());
    } else if (info.Status == 1 && !info.Answer.isEmpty()) {
        Application()->MessageBox(info.Answer, QString(), MB_OK);
    }
    OKButton->SetEnabled(true);
}

// Only the result mrOk is held back; with any other the base class decides, even while a send
// runs.
bool TErrorMessageDialog::CloseQuery()
{
    // a send in flight keeps the dialog: its outcome arrives here
    if (ModalResult() == mrOk && !OKButton->Enabled())
        return false;
    return TMDialog::CloseQuery();
}

} // namespace kv
