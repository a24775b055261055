// Windows open where their Position says and whole on the screen: the first main window takes about
// three quarters of the screen, and the program's dialogs opened from it (the options, a task's SQL
// view and the analytic view's grouping chooser) are centred on the screen with their title bar on it.
#include "DemoWindowEnv.h"

#include "analytics/SelectDialogs.h"
#include "app/OptionsDialog.h"
#include "runner/ShowSqlDialog.h"
#include "tests/components/Modal.h"

#include <QScreen>
#include <QStyle>

using namespace kv;

namespace {

QRect Area(QWidget *w) { return (w->screen() ? w->screen() : QGuiApplication::primaryScreen())->availableGeometry(); }

// The window's frame on the screen (the title bar counted where the platform draws none) and centred.
void ExpectCentredOnScreen(QWidget *w, const char *what)
{
    SCOPED_TRACE(what);
    const QRect area = Area(w);
    const int title = w->frameGeometry().height() > w->height()
                          ? 0
                          : w->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, w);
    const QRect frame = w->frameGeometry().adjusted(0, 0, 0, title);
    EXPECT_TRUE(area.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                      << frame.height() << " on " << area.width() << "x" << area.height();
    // centred to within a title bar: the frame is not known before a window first shows
    const int slack = std::max(2, w->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, w));
    if (frame.width() < area.width() && frame.height() < area.height()) {
        EXPECT_NEAR(frame.center().x(), area.center().x(), slack);
        EXPECT_NEAR(frame.center().y(), area.center().y(), slack);
    }
}

} // namespace

class WindowPlacementTest : public DemoFeaturesTest {};

TEST_F(WindowPlacementTest, FirstMainWindowAndItsDialogsOpenWholeOnTheScreen)
{
    QString db;
    TMainForm *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
    QApplication::processEvents();
    const QRect area = Area(f->Widget());
    EXPECT_NEAR(f->Widget()->frameGeometry().width(), area.width() * 3 / 4, area.width() / 20);
    EXPECT_NEAR(f->Widget()->frameGeometry().height(), area.height() * 3 / 4, area.height() / 10);
    EXPECT_TRUE(area.contains(f->Widget()->frameGeometry()));

    bool seen = false;
    kv::test::OnModal([&](TControl *w) {
        auto *d = dynamic_cast<TOptionsDialog *>(w);
        ASSERT_NE(d, nullptr);
        seen = true;
        ExpectCentredOnScreen(d->Widget(), "options");
        d->SetModalResult(mrCancel);
    });
    f->ExecuteOptions();
    EXPECT_TRUE(seen);

    TTaskPage *page = OpenTask(f, QStringLiteral("Заказы"));
    ASSERT_NE(page, nullptr) << Shown.join(u'|').toStdString();
    seen = false;
    kv::test::OnModal([&](TControl *w) {
        auto *d = dynamic_cast<TShowSQLDialog *>(w);
        ASSERT_NE(d, nullptr);
        seen = true;
        ExpectCentredOnScreen(d->Widget(), "SQL view");
        d->SetModalResult(mrOk);
    });
    page->ShowSQLAction->Execute();
    EXPECT_TRUE(seen);

    seen = false;
    kvtest::TShownWatcher<QWidget> grouping([&](QWidget *w) {
        auto *d = dynamic_cast<TSelectGroupingDialog *>(TControl::FromWidget(w));
        if (!d)
            return;
        seen = true;
        ExpectCentredOnScreen(d->Widget(), "grouping chooser");
        d->SetModalResult(mrCancel);
    });
    OpenTask(f, QStringLiteral("Аналитика заказов"));
    for (int i = 0; i < 50; ++i)
        QApplication::processEvents();
    EXPECT_TRUE(seen);
    kv::Free(f);
    FreeModules();
}
