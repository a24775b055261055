#include "runner/TaskMainFrame.h"

#include "foundation/TaskScripts.h"

#include "analytics/AnalyticFrame.h"
#include "runner/FieldServiceDialog.h"
#include "taskmodel/TaskChangeProp.h"
#include "taskmodel/TaskSwitch.h"
#include "taskmodel/TaskMemory.h"

#include "components/ControlBuilders.h"
#include "components/ControlHelpers.h"
#include "components/SmallPieces.h"
#include "controls/TaskActions.h"
#include "controls/TaskBars.h"
#include "controls/TaskForms.h"
#include "controls/TaskPanels.h"
#include "platform/core/Exceptions.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/db/DbTypes.h"
#include "platform/ui/ActnList.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Graphics.h"
#include "taskmodel/Domain.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskMemory.h"
#include "taskmodel/TaskMessages.h"
#include "taskmodel/TaskObjects.h"
#include "taskmodel/TaskSession.h"
#include "taskmodel/TaskSqlScript.h"

#include <QDateTime>
#include <memory>

namespace kv {

namespace {

int MessageKindOfTask(int kind) { return kind == tmkError ? msgError : kind == tmkWarning ? msgWarning : kind; }

} // namespace

// ---- the host the task's objects speak through ----

class TTaskMainFrame::TFrameHost : public TTaskHost {
public:
    explicit TFrameHost(TTaskMainFrame *frame) : m_frame(frame) {}
    TDbSession *Session() const override { return tab() ? tab()->Session() : nullptr; }
    int SchemaUserID() const override { return tab() ? tab()->SchemaUserID() : 0; }
    bool DesignMode() const override { return tab() && tab()->DesignMode(); }
    int TaskMessage(QObject *, int objectId, const QString &text, int kind, const QString &details) override
    {
        return m_frame->AddMessage(objectId, text, MessageKindOfTask(kind), details);
    }
    int MessageBox(const QString &text, const QString &caption, TBoxIcon icon, TBoxButtons buttons,
                   int defaultButton) override
    {
        if (tab())
            return tab()->MessageBox(text, caption, icon, buttons, defaultButton);
        int flags = buttons == TBoxButtons::YesNo ? MB_YESNO
                    : buttons == TBoxButtons::OkCancel ? MB_OKCANCEL
                    : buttons == TBoxButtons::YesNoCancel ? MB_YESNOCANCEL
                                                           : MB_OK;
        flags |= icon == TBoxIcon::Error ? MB_ICONERROR
                 : icon == TBoxIcon::Warning ? MB_ICONWARNING
                 : icon == TBoxIcon::Question ? MB_ICONQUESTION
                                              : MB_ICONINFORMATION;
        return Application()->MessageBox(text, caption, flags);
    }
    bool LogonRetry(TDbSession *session, const QString &error) override
    {
        return tab() && tab()->LogonRetry(session, error);
    }
    void ErrorDialog(const QString &message, const QString &details) override
    {
        if (tab())
            tab()->ErrorDialog(message, details);
        else
            m_frame->AddMessage(0, message, msgError, details);
    }
    std::unique_ptr<QObject> Splash(QObject *owner, const QString &text) override
    {
        return tab() ? tab()->Splash(owner, text) : nullptr;
    }
    void StartVersionCheck(TTask *task, const QString &address, const QString &fileName) override
    {
        if (tab())
            tab()->StartVersionCheck(task, address, fileName);
    }

private:
    TTaskHost *tab() const { return m_frame->m_tabHost; }
    TTaskMainFrame *m_frame;
};

// ---- TTaskMainFrame ----

TTaskMainFrame::TTaskMainFrame(TComponent *owner, TTaskHost *host)
    : TMFrame(owner), m_tabHost(host), m_host(std::make_unique<TFrameHost>(this)),
      m_runtime(new TTaskRuntime(m_host.get(), this, this))
{
    if (!m_tabHost && owner)
        m_tabHost = dynamic_cast<TTaskHost *>(HostOf(owner));
    CreateFrameActions();
}

TTaskMainFrame::~TTaskMainFrame()
{
    m_tearingDown = true;
    FreeTask();
}

void TTaskMainFrame::BeforeDestruction()
{
    TMFrame::BeforeDestruction();
    if (TTaskRoot *root = Root(); root && !m_tearingDown) {
        try {
            root->Fire(etDestroy, root);
        } catch (const std::exception &) {
            // the page goes whatever its destroy event did
        }
    }
    m_tearingDown = true;
    FreeTask();
}

THost *TTaskMainFrame::Host() const { return m_host.get(); }

void TTaskMainFrame::FreeTask()
{
    // forms and modules tell the frame when they go; nothing of the old task may answer then
    const bool wasTearingDown = m_tearingDown;
    m_tearingDown = true;
    m_runtime->Clear();
    m_actionList = nullptr;
    m_popup = nullptr;
    if (m_timer) {
        TTimer *timer = m_timer;
        m_timer = nullptr;
        Free(timer);
    }
    if (m_classPanel) {
        TFlatPanel *panel = m_classPanel;
        m_classPanel = nullptr;
        Free(panel);
    }
    if (m_messages) {
        TSendMessages *log = m_messages;
        m_messages = nullptr;
        Free(log);
    }
    m_tearingDown = wasTearingDown;
}

void TTaskMainFrame::NotifyChange(QObject *sender, int code, const QString &key)
{
    if (OnTaskChange)
        OnTaskChange(sender, code, key);
}

void TTaskMainFrame::OpenTask(const TTreeTask &node, TDomain *domain, bool modify)
{
    m_modify = modify;
    LoadTask(node, domain);
    FireOpen();
}

void TTaskMainFrame::ReopenTask()
{
    // an analytic run of the old task is on the stack: it stops first
    if (WaitForAnalyticRuns(this, this, [this] { ReopenTask(); }))
        return;
    OpenTask(TTreeTask(m_node), m_domain, m_modify);
}

void TTaskMainFrame::SetMasterLink(TTaskDataSet *master, const QString &fields)
{
    m_runtime->SetMasterLink(master, fields);
}

void TTaskMainFrame::FireOpen()
{
    if (TTaskRoot *root = Root())
        FireTaskEvent(this, root->Events(), etOpen, m_runtime->Sink());
}

void TTaskMainFrame::FireRefresh()
{
    if (TTaskRoot *root = Root())
        FireTaskEvent(this, root->Events(), etRefresh, m_runtime->Sink());
}

void TTaskMainFrame::VisibleChanged()
{
    TMFrame::VisibleChanged();
    if (TTaskRoot *root = Root(); root && !m_tearingDown && !IsDestroying())
        FireTaskEvent(this, root->Events(), Visible() ? etShow : etHide, m_runtime->Sink());
}

void TTaskMainFrame::LoadTask(const TTreeTask &node, TDomain *domain)
{
    m_node = node;
    m_domain = domain;
    FreeTask();
    NotifyChange(this, 2, m_node.ID);

    // whatever happens below, the frame ends visible with what was built
    struct TEnd {
        TTaskMainFrame *f;
        ~TEnd()
        {
            if (f->m_timer)
                f->m_timer->SetEnabled(true);
            if (f->m_classPanel)
                f->m_classPanel->SetVisible(true);
        }
    } end{this};

    // short-cuts follow the visibility of their controls
    m_timer = Create<TTimer>(this);
    m_timer->SetEnabled(false);
    m_timer->SetInterval(50);
    m_timer->SetOnTimer([this](QObject *) { UpdateActionLists(); });

    m_classPanel = SetupControl(Create<TFlatPanel>(this), QStringLiteral("ClassPanel"), this, alClient);
    m_classPanel->SetParentBackground(false);
    m_classPanel->SetVisible(false);
    m_actionList = new TActionList(m_classPanel);
    m_actionList->SetName(QStringLiteral("ActionList"));
    m_popup = new TTaskPopupMenu(m_classPanel);
    m_popup->SetImages(GetImageList(16));
    m_popup->OnPopup = [this](QObject *sender) { BuildFramePopup(sender); };
    m_classPanel->SetPopupMenu(m_popup);

    // what the defaults' save compares with: a designer's newer version is never overwritten
    m_readScript = node.FromDatabase() && m_host->Session() ? StoredTaskScript(node.ID, m_host->Session()) : QByteArray();
    TTask *task = kv::LoadTask(node, m_host.get(), m_classPanel);
    task->SetOnVersion([this](TTask *t) { VersionChecked(t); });
    m_versionCount = 0;
    if (node.FromDatabase() && m_host->Session()) {
        TDbQuery q(m_host->Session(), QStringLiteral("select count(*) from kv.script where list_id = :ID"));
        q.DeclareVariable(QStringLiteral("ID"), otInteger);
        q.SetVariable(QStringLiteral("ID"), node.ID.toLongLong());
        q.Execute();
        if (!q.Eof())
            m_versionCount = q.Field(0).toInt();
    }

    if (TTaskRoot *root = m_runtime->CreateRoot(task, m_classPanel)) {
        m_classPanel->SetColor(root->Color());
        m_classPanel->Font()->Assign(root->Font());
        if (!m_runtime->BuildRoot())
            return;
    }
    NotifyChange(this, 3, m_node.ID);
}

// ---- messages ----

void TTaskMainFrame::LogMessage(int objectId, const QString &text, int kind, const QString &details)
{
    if (!m_domain)
        return;
    if (!m_messages) {
        m_messages = Create<TSendMessages>(this, m_domain.data(), Task(), m_host->Session());
        QPointer<TTaskMainFrame> self(this);
        m_messages->SecretTexts = [self] {
            QStringList out;
            if (!self)
                return out;
            if (TDbSession *session = self->m_host->Session())
                out << session->LogonPassword();
            if (self->m_classPanel)
                for (const TDbSession *session : self->m_classPanel->findChildren<TDbSession *>())
                    out << session->LogonPassword();
            return out;
        };
    }
    m_messages->Add(objectId, QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss zzz")), kind,
                    details, text);
}

int TTaskMainFrame::AddMessage(int objectId, const QString &text, int kind, const QString &details)
{
    LogMessage(objectId, text, kind, details);
    return ShowMessageDialog(text, details, kind, false, QString()) ? 1 : 0;
}

bool TTaskMainFrame::DataSetCommand(QObject *sender, TTaskDataSet *dataSet, int dataSetId, const QString &function)
{
    if (function == QLatin1String("Legend"))
        ShowLegend(dataSet);
    else if (function == QLatin1String("FieldsService") || function == QLatin1String("Export"))
        ShowFieldService(sender, dataSet, dataSetId, function);
    else
        return false;
    return true;
}

void TTaskMainFrame::ShowFieldService(QObject *sender, TTaskDataSet *dataSet, int dataSetId, const QString &mode)
{
    // the window of the sender: its topmost row
    int formId = 0;
    if (TTaskCollectionObject *own = m_runtime->FindObjectRow(sender))
        if (TTaskCollectionObject *top = Task()->Objects()->FindTopObject(own->ID()))
            formId = top->ID();
    auto *dialog = Create<TFieldServiceDialog>(this);
    QPointer<TFieldServiceDialog> guard(dialog);
    try {
        dialog->Execute(mode, dataSet, m_node, Objects(), Task()->Objects(), dataSetId, formId);
    } catch (...) {
        if (guard)
            Free(dialog);
        throw;
    }
    if (guard)
        Free(dialog);
}

} // namespace kv
