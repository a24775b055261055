#pragma once
// The task designer's tests on both engines: a domain with the demo task "Заказы" stored as a task of
// kv.list, every task class registered as the program registers it below the designer, a settings
// store of the test's own, and the designer window opened on a session through its host.
#include "tests/foundation/test_db_env.h"
#include "tests/inspector/InspectorEnv.h"
#include "tests/inspector/TaskEditorsEnv.h"
#include "DesignerAnswers.h"
#include "DesignerEnv.h"
#include "tests/common/Screenshots.h"

#include "components/TreeViews.h"
#include "designer/DesignerGroup.h"
#include "designer/TaskDesigner.h"
#include "designer/TaskDesignerSurface.h"
#include "designer/TaskDesignerTree.h"
#include "platform/ui/ComCtrls.h"
#include "foundation/Save.h"
#include "foundation/TaskScripts.h"
#include "foundation/TaskTree.h"
#include "platform/core/Component.h"

#include <QTemporaryDir>
#include <memory>

namespace kvtest {

class TaskDesignerTest : public DbTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        kv::DefaultSaveType(kv::stRegistry);
        DbTest::SetUp();
        // the window's palette places the classes once per process: all of them are there first, as in the program
        RegisterDesignerClasses();
        // the program's pictures: a command column shows them, not its captions
        m_pictures = std::make_unique<TProgramPictures>();
        if (IsSkipped())
            return;
        DomainID = kv::InsertTreeNode(QStringLiteral("Область"), 1, QString(), Admin.get(), 20001, 0, true);
        TaskID = kv::InsertTreeNode(QStringLiteral("Заказы"), 3, DomainID, Admin.get(), 0, 20001, true);
        kv::InsertTaskScript(TaskID, DemoTaskText(QStringLiteral("Заказы")), Admin.get());
        Admin->Commit();
    }
    void TearDown() override
    {
        // the last opened closes first, as modal windows do
        for (auto it = m_designers.crbegin(); it != m_designers.crend(); ++it)
            if (*it)
                kv::Free(it->data());
        m_designers.clear();
        m_pictures.reset();
        DbTest::TearDown();
    }
    // A designer window on the host's session with the task loaded, not yet shown.
    kv::TTaskDesignerDialog *Designer(const QString &id, bool isNew = false, kv::THost *host = nullptr)
    {
        auto *d = new kv::TTaskDesignerDialog(nullptr, host ? host : &Host);
        m_designers << d;
        d->resize(1000, 700);
        EXPECT_TRUE(d->LoadTask(id, isNew));
        return d;
    }
    // The designer on the task, shown as the user sees it.
    kv::TTaskDesignerDialog *Shown(const QString &id)
    {
        kv::TTaskDesignerDialog *d = Designer(id);
        d->SetBounds(20, 20, 1400, 900);
        d->Show();
        QApplication::processEvents();
        return d;
    }
    kv::TTaskCollectionObject *RowOf(kv::TTaskDesignerDialog *d, int id) { return d->Task()->Objects()->FindByID(id); }
    // The rectangle of a widget in another's coordinates.
    static QRect RectIn(const QWidget *w, const QWidget *in) { return QRect(w->mapTo(in, QPoint(0, 0)), w->size()); }
    // The live object of a row on the designer's surface.
    static QWidget *OnSurface(kv::TTaskDesignerDialog *d, int id)
    {
        for (const auto &[object, row] : d->Centre().Objects())
            if (row->ID() == id)
                return qobject_cast<QWidget *>(object);
        return nullptr;
    }
    kv::TTreeNode *NodeOf(kv::TTaskDesignerDialog *d, int id)
    {
        for (kv::TTreeNode *n = d->TreeView()->GetFirstNode(); n; n = n->GetNext())
            if (kv::TTaskCollectionObject *row = kv::TTaskDesignerDialog::NodeRow(n); row && row->ID() == id)
                return n;
        return nullptr;
    }
    // The first row of the type, in collection order.
    kv::TTaskCollectionObject *FirstOfType(kv::TTaskDesignerDialog *d, int type)
    {
        kv::TTaskCollectionObjects *rows = d->Task()->Objects();
        for (int i = 0; i < rows->Count(); ++i)
            if (rows->GetItem(i)->TypeCode() == type)
                return rows->GetItem(i);
        return nullptr;
    }
    // The demo keeps an object of data beside the controls: it goes into a new data container, as the tree's
    // drag puts it, and its node is selected. The frame the group shows for it, or null.
    kv::TBaseDesignFrame *SelectInDataContainer(kv::TTaskDesignerDialog *d, int id)
    {
        d->AddDataContainer(1);
        kv::TTaskCollectionObject *container = FirstOfType(d, kv::obtContainer);
        kv::TTaskCollectionObject *row = d->Task()->Objects()->FindByID(id);
        EXPECT_TRUE(container && row) << id;
        if (!container || !row)
            return nullptr;
        row->SetFK_ID(container->ID());
        d->FillTree();
        kv::TTreeNode *node = NodeOf(d, id);
        EXPECT_NE(node, nullptr) << id;
        d->TreeView()->SetSelected(node);
        return d->Group() ? d->Group()->Frame : nullptr;
    }
    // The user saves the window with that change comment; true when it closed saved, asked once.
    bool SaveWithComment(kv::TTaskDesignerDialog *d, const QString &comment)
    {
        TCommentAnswer answer;
        answer.Text = comment;
        TDesignerAnswerer save(answer, true, [this] { Host.Answers << kv::mrOk; });
        const bool saved = d->ShowModal() == kv::mrOk;
        EXPECT_EQ(answer.Shown, 1);
        return saved && answer.Shown == 1;
    }
    // The row of the name the user typed (the last with that caption), or null.
    static kv::TTaskCollectionObject *Named(kv::TTaskDesignerDialog *d, const QString &caption)
    {
        kv::TTaskCollectionObject *found = nullptr;
        for (int i = 0; i < d->Task()->Objects()->Count(); ++i)
            if (d->Task()->Objects()->GetItem(i)->Caption() == caption)
                found = d->Task()->Objects()->GetItem(i);
        return found;
    }
    // Where a picture of the engine's run goes.
    QString Shot(const QString &name) const
    {
        return ScreenshotPath(QStringLiteral("%1-%2.png").arg(name, QString::fromStdString(GetParam())));
    }
    QString CurrentText(kv::TDbSession *s = nullptr) { return kv::LoadTaskScript(TaskID, s ? s : Admin.get()); }
    qint64 HistoryRows() { return Count(QStringLiteral("select count(*) from kv.script where date_history is not null and list_id = ") + TaskID); }

    QString DomainID, TaskID;

private:
    QTemporaryDir m_config;
    std::unique_ptr<TProgramPictures> m_pictures;
    QList<QPointer<kv::TTaskDesignerDialog>> m_designers;
};

} // namespace kvtest
