// "Дизайнер задач" with "Загрузить задачу при выборе": a value typed into the running task's card is not dropped
// when the user picks another task in the tree or closes the window. The window asks as a task page does:
// "Отмена" keeps the task and what was typed, "Да" saves it (the sqlite3 shell reads it from the file), "Нет"
// drops it.
#include "DemoWindowEnv.h"
#include "NavigatorGestures.h"

#include "app/DesignerForm.h"
#include "app/Navigator.h"
#include "app/TaskPage.h"
#include "components/TreeViews.h"
#include "controls/DataEdits.h"
#include "controls/TaskActions.h"
#include "controls/TaskEditors.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskObjects.h"
#include "tests/common/SqliteShell.h"
#include "tests/designer/Gestures.h"

#include <QTabBar>
#include <QTest>

using namespace kv;
using namespace kvtest;

namespace {

class DesignersPreview : public DemoFeaturesTest {
protected:
    // The task's node clicked in the designers' tree; the running task then.
    static TTaskPage *Choose(TDesignerForm *designers, const QString &name)
    {
        TTreeView *tree = designers->DesignerFrame->TreeFrame->TreeView;
        TTreeNode *node = NavNode(tree, name);
        EXPECT_NE(node, nullptr) << name.toStdString();
        if (!node)
            return nullptr;
        ClickNode(tree, node);
        QTest::qWait(50);
        return designers->DesignerFrame->TaskFrame();
    }
};

} // namespace

TEST_F(DesignersPreview, ATypedValueIsAskedAboutBeforeTheTaskGoes)
{
    QString db;
    TMainForm *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
    TDesignerForm *designers = ShowDesigners(f);
    ASSERT_NE(designers, nullptr);
    TTaskTreeFrame *nav = designers->DesignerFrame->TreeFrame;
    TToolButton *run = ButtonOf(nav->Widget(), nav->RunAction);
    ASSERT_NE(run, nullptr);
    ClickButton(run);
    ASSERT_TRUE(nav->RunAction->Checked());
    const QString task = QStringLiteral("Действия и редакторы");
    TTaskPage *page = Choose(designers, task);
    ASSERT_NE(page, nullptr);
    QString asked;
    int answer = IDCANCEL;
    Answer = [&](const QString &text) {
        asked = text;
        return answer;
    };

    // another task chosen: asked; "Отмена" keeps the task, its node and what was typed
    const QString kept = QStringLiteral("+7 955 000 0001");
    const int id = TypePhoneIntoActionsCard(page, kept);
    ASSERT_GT(id, 0);
    ASSERT_EQ(Choose(designers, QStringLiteral("Выгрузка в Excel")), page);
    EXPECT_TRUE(asked.contains(QStringLiteral("были изменены"))) << asked.toStdString();
    EXPECT_EQ(qobject_cast<TTaskDBEdit *>(page->LiveObject(16))->text(), kept);
    EXPECT_TRUE(nav->TreeView->Selected() && nav->TreeView->Selected()->Text().startsWith(task));
    EXPECT_NE(Shell(db, QStringLiteral("select phone from demo_customers where id = %1").arg(id)), kept);

    // again, "Да": saved, and the other task runs
    asked.clear();
    answer = IDYES;
    TTaskPage *other = Choose(designers, QStringLiteral("Выгрузка в Excel"));
    EXPECT_FALSE(asked.isEmpty());
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other->Task(), nullptr);
    EXPECT_EQ(other->Task()->Objects()->FindRoot()->Caption(), QStringLiteral("Выгрузка в Excel"));
    EXPECT_EQ(Shell(db, QStringLiteral("select phone from demo_customers where id = %1").arg(id)), kept);

    // the task again, typed into, and the window closed: "Нет" drops the value and the window goes
    page = Choose(designers, task);
    ASSERT_NE(page, nullptr);
    asked.clear();
    answer = IDNO;
    const QString dropped = QStringLiteral("+7 955 000 0002");
    const int id2 = TypePhoneIntoActionsCard(page, dropped);
    ASSERT_GT(id2, 0);
    designers->Close();
    QApplication::processEvents();
    EXPECT_FALSE(asked.isEmpty()) << "the close asks";
    EXPECT_FALSE(designers->Widget()->isVisible());
    EXPECT_NE(Shell(db, QStringLiteral("select phone from demo_customers where id = %1").arg(id2)), dropped);
    kv::Free(f);
    FreeModules();
}
