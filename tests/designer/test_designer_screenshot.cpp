// Tried as a user: the demo's "Заказы" open on the design surface laid out as the task runs, a button
// placed from the palette onto it, moved, captioned in the inspector and saved; the running task shows the
// button where it was put. Pictures of both go beside the test program.
#include "TaskDesignerEnv.h"
#include "DesignerAnswers.h"
#include "DesignSurfaceEnv.h"

#include "components/SmallPieces.h"
#include "controls/MessageDialog.h"
#include "controls/TaskButtons.h"
#include "designer/Palette.h"
#include "inspector/ClassInspector.h"
#include "platform/db/DbScript.h"
#include "runner/ControlWirings.h"
#include "runner/RunnerClasses.h"
#include "runner/TaskMainFrame.h"
#include "taskmodel/Domain.h"
#include "tests/common/ModalAnswers.h"
#include "tests/common/Screenshots.h"
#include "tests/taskmodel/TestTaskHost.h"

using namespace kv;

namespace kvtest {

class DesignedBySight : public TaskDesignerTest {};

TEST_P(DesignedBySight, AButtonPlacedOnTheSurfaceRunsWhereItWasPut)
{
    RegisterRunnerClasses();
    RegisterControlWirings();
    // the demo's tables, as the demo database has them
    {
        QFile file(QStringLiteral(KV_SOURCE_DIR "/demo/demo_tables.%1.sql").arg(IsPg() ? QStringLiteral("postgresql")
                                                                                       : QStringLiteral("sqlite")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        TDbScript script(Admin.get());
        script.SetLines(QString::fromUtf8(file.readAll()));
        ASSERT_EQ(script.Execute(), 0);
        Admin->Commit();
    }
    TTaskDesignerDialog *d = Designer(TaskID);
    d->resize(1200, 800);
    d->Show();
    QApplication::processEvents();
    ASSERT_NE(d->Surface(), nullptr);
    TzFormDesigner *surface = d->Surface()->Designer;
    auto live = [&](int id) -> QObject * {
        for (const auto &[object, row] : d->Centre().Objects())
            if (row->ID() == id)
                return object;
        return nullptr;
    };
    auto at = [&](int id) { return surface->ComponentRect(live(id)); };
    // as at run time: the tool bar across the top, the city tree on the left, the orders beside it, their
    // lines below
    const QRect bar = at(20), tree = at(30), orders = at(4), lines = at(6);
    EXPECT_LE(bar.bottom(), tree.top());
    EXPECT_LE(bar.bottom(), orders.top());
    EXPECT_LE(tree.right(), orders.left());
    EXPECT_LE(orders.bottom(), lines.top());
    EXPECT_GE(orders.width(), tree.width());
    EXPECT_TRUE(d->grab().save(ScreenshotPath(QStringLiteral("designer-orders.png"))));

    // the palette's button drawn to a size on the orders, a name (a button drawn stands where it was drawn)
    QTest::mouseClick(d->findChild<TPaletteTab *>()->ButtonOf(obtButton), Qt::LeftButton);
    const int id = d->Task()->Objects()->GetNextID();
    TShownWatcher<TCreateDialog> name([](TCreateDialog *dialog) {
        dialog->Edit->SetText(QStringLiteral("Кнопка"));
        dialog->OKButton->Click();
    });
    DragMouse(surface->Overlay(), orders.topLeft() + QPoint(200, 100), orders.topLeft() + QPoint(328, 124));
    auto *button = qobject_cast<TTaskButton *>(live(id));
    ASSERT_NE(button, nullptr);
    DragMouse(surface->Overlay(), at(id).center(), at(id).center() + QPoint(64, 40));
    const int caption = [&] {
        for (int i = 0; i < d->ClassInspector()->Count(); ++i)
            if (d->ClassInspector()->GetName(i) == QStringLiteral("Caption"))
                return i;
        return -1;
    }();
    ASSERT_GE(caption, 0);
    ASSERT_TRUE(d->ClassInspector()->SetValue(caption, QStringLiteral("Обновить заказы")));
    const QRect placed = button->BoundsRect();
    QApplication::processEvents();
    EXPECT_TRUE(d->grab().save(ScreenshotPath(QStringLiteral("designer-orders-button.png"))));

    d->Hide();
    TCommentAnswer answer;
    answer.Text = QStringLiteral("Кнопка обновления");
    TDesignerAnswerer click(answer, true, [this] { Host.Answers << mrOk; });
    ASSERT_EQ(d->ShowModal(), mrOk);

    // the task as its users open it; whatever it says is read and answered
    QStringList said;
    TShownWatcher<TMessageDialog> messages([&](TMessageDialog *m) {
        said << m->MessageLabel->Caption();
        m->SetModalResult(mrOk);
    });
    TTestTaskHost host(Admin.get(), 0);
    auto *domain = Create<TDomain>(nullptr);
    auto *window = Create<TForm>(nullptr);
    window->SetName(QStringLiteral("TaskWindow"));
    window->SetBounds(0, 0, 1000, 700);
    auto *frame = SetupControl(Create<TTaskMainFrame>(window, &host), QStringLiteral("TaskFrame"), window, alClient);
    TTreeTask node;
    node.Source = 2;
    node.ID = TaskID;
    node.FType = 3;
    node.Name = QStringLiteral("Заказы");
    node.Script = CurrentText();
    window->Show();
    frame->OpenTask(node, domain, false);
    QApplication::processEvents();
    // the tool bar the designer wrote back spans the top as before
    auto *runningBar = dynamic_cast<TControl *>(AsComponent(frame->LiveObject(20)));
    ASSERT_NE(runningBar, nullptr);
    EXPECT_EQ(runningBar->Align(), alTop);
    EXPECT_EQ(runningBar->Width(), frame->ClientWidth());
    auto *running = qobject_cast<TTaskButton *>(frame->LiveObject(id));
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->Caption(), QStringLiteral("Обновить заказы"));
    EXPECT_EQ(running->BoundsRect(), placed);
    EXPECT_TRUE(running->isVisible());
    EXPECT_TRUE(said.isEmpty()) << said.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(window->grab().save(ScreenshotPath(QStringLiteral("task-orders-button.png"))));
    Free(window);
    Free(domain);
}

KV_DB_TEST_ENGINES(DesignedBySight);

} // namespace kvtest
