// A dynamic analytic run pumps the window's messages between its periods; what the user does meanwhile
// (reopening the task, closing the session's tab) must not free the frame under the run: the run stops
// first and the action follows once it has returned.
#include "DemoWindowEnv.h"
#include "../common/Waits.h"

#include "analytics/AnalyticFrame.h"
#include "analytics/SelectDialogs.h"
#include "analytics/TaskAnalytic.h"
#include "components/TreeViews.h"
#include "tests/common/ModalAnswers.h"

#include <QPointer>

using namespace kv;

namespace {

TEST_F(DemoFeaturesTest, AnAnalyticRunStopsBeforeItsFrameGoes)
{
    struct TCase {
        const char *name;
        std::function<void(TMainForm *, TTaskPage *)> act;
        // what the window shows once the run has returned
        std::function<void(TMainForm *, QPointer<TTaskPage>)> check;
    };
    const TCase cases[] = {
        {"reopen the task", [](TMainForm *, TTaskPage *page) { page->ReopenTask(); },
         [](TMainForm *, QPointer<TTaskPage> page) {
             ASSERT_FALSE(page.isNull());
             EXPECT_NE(page->Task(), nullptr);
         }},
        {"close the session's tab", [](TMainForm *f, TTaskPage *) { f->SessionStrip->DeleteActiveSession(true); },
         [](TMainForm *f, QPointer<TTaskPage> page) {
             EXPECT_TRUE(page.isNull());
             EXPECT_EQ(f->SessionStrip->TabCount(), 0);
         }},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        QString db;
        TMainForm *f = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
        kvtest::TShownWatcher<QWidget> dialogs([&](QWidget *w) {
            if (auto *grouping = dynamic_cast<TSelectGroupingDialog *>(TControl::FromWidget(w))) {
                grouping->GroupTreeView->SetSelected(grouping->GroupTreeView->GetFirstNode());
                grouping->SetModalResult(mrOk);
            } else if (auto *step = dynamic_cast<TSelectDynamicDialog *>(TControl::FromWidget(w))) {
                step->SetModalResult(mrOk);
            }
        });
        QPointer<TTaskPage> page = OpenTask(f, QStringLiteral("Аналитика заказов"));
        ASSERT_FALSE(page.isNull());
        QPointer<TTaskAnalytic> view = qobject_cast<TTaskAnalytic *>(page->LiveObject(5));
        ASSERT_FALSE(view.isNull()) << Shown.join(u'|').toStdString();

        // the user acts while the run is on the stack, between two of its periods
        QPointer<TTaskAnalyticFrame> running;
        bool acted = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            TTaskAnalyticFrame *frame = view ? view->CurrentFrame() : nullptr;
            if (acted || !frame || !frame->FRunning)
                return;
            acted = true;
            running = frame;
            c.act(f, page);
        });
        watch.start(1);
        view->SelectEntryID(2); // "Заказы по месяцам": its frame is made and run
        // a view remembered from an earlier opening shows the frame already: it is run again
        if (!acted && view && view->CurrentFrame())
            view->CurrentFrame()->ExecuteQuery();
        watch.stop();
        ASSERT_TRUE(acted) << "the run never let the window act";
        // the run has returned; the action follows
        kvtest::WaitUntil([&] { return running.isNull(); });
        EXPECT_TRUE(running.isNull()) << "the stopped run's frame is freed once the run returned";
        c.check(f, page);
        Free(f);
        FreeModules();
    }
}

} // namespace
