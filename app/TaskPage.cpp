#include "app/TaskPage.h"

#include "app/ProgramHost.h"
#include "runner/UnsavedWork.h"
#include "app/WorkspaceSite.h"
#include "designer/TaskDesigner.h"
#include "platform/db/DbSession.h"
#include "platform/core/Exceptions.h"
#include "taskmodel/Task.h"

#include <QPointer>
#include <QTimer>

namespace kv {

TTaskPage::TTaskPage(TComponent *owner, TTaskHost *host) : TTaskMainFrame(owner, host)
{
    OnTaskChange = [this](QObject *sender, int code, const QString &key) {
        if (OnPageChange)
            OnPageChange(sender, code, key);
    };
    // the version check of the task reports through the page's version closure
    OnVersionChecked = [this](TTask *t) {
        if (OnVersion)
            OnVersion(t);
    };
    OnDesignTask = [this](TTaskMainFrame *) { return DesignOpenTask(); };
}

bool TTaskPage::DesignOpenTask()
{
    TTaskHost *host = TabHost();
    if (!host || !SettleBeforeDesign(host->Session()))
        return false;
    // made as a form is made, so that its remembered placement is restored and kept
    auto *dialog = Create<TTaskDesignerDialog>(this, host);
    bool saved = false;
    try {
        saved = dialog->OpenTask(Node().ID, false);
    } catch (...) {
        Free(dialog);
        throw;
    }
    const QString savedAs = dialog->TaskID();
    Free(dialog);
    if (!saved)
        return false;
    ReopenTask();
    if (savedAs != Node().ID && !savedAs.isEmpty()) {
        // the work was kept as a new task (another designer saved this one first): the navigator goes to it once
        // this command is over, since its page may take this one's place
        QPointer<TTaskPage> self(this);
        QTimer::singleShot(0, [self, savedAs] {
            if (!self || !self->OnPageChange)
                return;
            const auto change = self->OnPageChange;
            change(nullptr, 0, savedAs);
        });
    }
    return true;
}

void TTaskPage::Open(const TTreeTask &node, TDomain *domain, bool modify)
{
    SetModify(modify);
    try {
        LoadTask(node, domain);
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        AddMessage(0, QStringLiteral("Задача не открыта: %1").arg(node.Name), msgError, QString::fromUtf8(e.what()));
    }
    // the open event runs once the page is on screen (it may open a modal form of the task)
    QPointer<TTaskPage> self(this);
    QTimer::singleShot(0, [self] {
        if (!self)
            return;
        try {
            self->FireOpen();
        } catch (const EAbort &) {
        } catch (const std::exception &e) {
            self->AddMessage(0, QString::fromUtf8(e.what()), msgError, QString());
        }
    });
}

void TTaskPage::RefreshPage()
{
    ++m_refreshCount;
    FireRefresh();
}

void TTaskPage::ReopenTask()
{
    try {
        TTaskMainFrame::ReopenTask();
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        AddMessage(0, QStringLiteral("Задача не открыта: %1").arg(Node().Name), msgError, QString::fromUtf8(e.what()));
    }
}

TControl *MakeTaskPage(const TPageRequest &r)
{
    auto *page = new TTaskPage(r.Owner, r.Site->Host());
    page->SetName(r.Name);
    page->Open(r.Node, r.Domain, r.IsModify);
    return page;
}

} // namespace kv
