// The shared test main's watch on modal windows: one that no test answers fails the running test, naming
// it, and is closed, so the test goes on; one a test answers is left to that answer.
#include "platform/ui/Forms.h"
#include "tests/common/ModalAnswers.h"
#include "tests/common/ModalWatch.h"

#include <QMessageBox>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <memory>

using namespace kv;

namespace {

// A short limit for these cases; the shared one comes back after them.
struct ShortLimit {
    ShortLimit() { kvtest::SetUnansweredModalLimit(1000); }
    ~ShortLimit() { kvtest::SetUnansweredModalLimit(kvtest::kUnansweredModalMs); }
};

TEST(ModalWatch, AnUnansweredModalWindowFailsTheTestNamingItAndIsClosed)
{
    ShortLimit limit;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Проверка"), QStringLiteral("Никто не ответит"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_NONFATAL_FAILURE(box.exec(), "a modal window stayed unanswered");
    EXPECT_FALSE(box.isVisible());
    EXPECT_NONFATAL_FAILURE(box.exec(), "QMessageBox \"Проверка\": Никто не ответит");

    // the program's own modal form ends its loop as if closed by its user
    std::unique_ptr<TForm> form(Create<TForm>(nullptr));
    form->SetCaption(QStringLiteral("Форма без ответа"));
    int result = -1;
    EXPECT_NONFATAL_FAILURE(result = form->ShowModal(), "\"Форма без ответа\"");
    EXPECT_EQ(result, mrCancel);
    EXPECT_FALSE(form->Visible());
}

TEST(ModalWatch, AnAnsweredModalWindowIsLeftToItsAnswer)
{
    ShortLimit limit;
    // the answer takes longer than the watch's limit, as a slow one on a busy machine does
    kvtest::TShownWatcher<QMessageBox> slow([](QMessageBox *box) {
        QEventLoop wait;
        QTimer::singleShot(2500, &wait, &QEventLoop::quit);
        wait.exec();
        box->button(QMessageBox::Ok)->click();
    });
    QMessageBox box(QMessageBox::Question, QStringLiteral("Вопрос"), QStringLiteral("Ответят"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.exec(), QMessageBox::Ok);
}

} // namespace
