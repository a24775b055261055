#include "app/TaskPage.h"

#include "app/Workspace.h"
#include "foundation/TaskScripts.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Graphics.h"
#include "taskmodel/Task.h"

#include <map>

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
    const QString text = node.Source == 1 ? LoadTaskScript(node.ID, session) : node.Script;
    auto *task = new TTask(this);
    task->SetListID(node.ID);
    task->SetTagID(node.TagID);
    task->SetTaskName(node.Name);
    try {
        task->LoadFromText(text);
    } catch (const std::exception &e) {
        Free(task);
        StateLabel->SetCaption(QStringLiteral("Текст задачи не прочитан: %1").arg(QString::fromUtf8(e.what())));
        return;
    }
    m_task = task;
    // the version check of the task reports through the page's version closure
    m_task->SetOnVersion([this](TTask *t) {
        if (OnVersion)
            OnVersion(t);
    });
    TTaskCollectionObjects *objects = m_task->Objects();
    std::map<int, TTreeNode *> nodes;
    // parents may follow their children in the text: place rows whose parent is placed, until none is left
    QList<TTaskCollectionObject *> left;
    for (int i = 0; i < objects->Count(); ++i)
        left << objects->GetItem(i);
    for (bool placed = true; placed && !left.isEmpty();) {
        placed = false;
        for (auto it = left.begin(); it != left.end();) {
            TTaskCollectionObject *o = *it;
            auto parent = nodes.find(o->FK_ID());
            const bool top = o->FK_ID() == 0 || !objects->FindByID(o->FK_ID());
            if (!top && parent == nodes.end()) {
                ++it;
                continue;
            }
            const QString caption = o->Caption().isEmpty() ? o->GetClassName()
                                                           : QStringLiteral("%1 (%2)").arg(o->Caption(), o->GetClassName());
            nodes[o->ID()] = ObjectTree->AddChild(top ? nullptr : parent->second, caption);
            it = left.erase(it);
            placed = true;
        }
    }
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
