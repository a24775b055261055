#include "app/TaskPage.h"

#include "app/Workspace.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Graphics.h"
#include "taskmodel/Task.h"

#include <QSet>
#include <functional>

namespace kv {

QString TTaskPreviewFrame::NotBuiltText()
{
    return QStringLiteral("Выполнение задач в этой версии программы ещё не реализовано: показан только состав задачи.");
}

TTaskPreviewFrame::TTaskPreviewFrame(TComponent *owner) : TMFrame(owner)
{
    NameLabel = SetupControl(new TLabel(this), QStringLiteral("NameLabel"), this, alTop);
    NameLabel->Font()->SetStyle(TFontStyles(fsBold));
    NameLabel->Font()->SetColor(clNavy);
    StateLabel = SetupControl(new TLabel(this), QStringLiteral("StateLabel"), this, alTop);
    StateLabel->SetCaption(NotBuiltText());
    ObjectTree = SetupControl(new TTreeView(this), QStringLiteral("ObjectTree"), this, alClient);
    ObjectTree->SetReadOnly(true);
}

void TTaskPreviewFrame::OpenTask(const TTreeTask &node, TDbSession *session)
{
    m_node = node;
    m_session = session;
    NameLabel->SetCaption(QStringLiteral("[%1] - %2").arg(node.TagID).arg(node.Name));
    StateLabel->SetCaption(NotBuiltText());
    ObjectTree->ClearNodes();
    if (m_task)
        Free(m_task);
    m_task = nullptr;
    TTask *task = nullptr;
    try {
        // the task checks its version and speaks to the user through the tab's host
        auto *ws = dynamic_cast<TTaskSessionFrame *>(Owner());
        task = LoadTask(node, ws ? ws->Host() : nullptr, this);
    } catch (const std::exception &e) {
        StateLabel->SetCaption(QStringLiteral("Текст задачи не прочитан: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    m_task = task;
    // the version check of the task reports through the page's version closure
    m_task->SetOnVersion([this](TTask *t) {
        if (OnVersion)
            OnVersion(t);
    });
    // parents may follow their children in the text: the tree is walked from the index, not the text order
    const TObjectTreeIndex index = m_task->Objects()->TreeIndex();
    QSet<const TTaskCollectionObject *> placed;
    std::function<void(const QList<TTaskCollectionObject *> &, TTreeNode *)> place =
        [&](const QList<TTaskCollectionObject *> &rows, TTreeNode *parent) {
            for (TTaskCollectionObject *o : rows) {
                if (placed.contains(o))
                    continue; // a repeated ID lists its children once
                placed.insert(o);
                const QString caption = o->Caption().isEmpty()
                                            ? o->GetClassName()
                                            : QStringLiteral("%1 (%2)").arg(o->Caption(), o->GetClassName());
                place(index.Children.value(o->ID()), ObjectTree->AddChild(parent, caption));
            }
        };
    place(index.Top, nullptr);
    ObjectTree->FullExpand();
}

void TTaskPreviewFrame::ReopenTask() { OpenTask(m_node, m_session); }

TControl *MakeTaskPage(const TPageRequest &r)
{
    auto *page = new TTaskPreviewFrame(r.Workspace);
    page->SetName(r.Name);
    page->OpenTask(r.Node, r.Workspace->Session());
    return page;
}

} // namespace kv
