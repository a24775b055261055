/*
 * Swaps in a recording notifier to see that messages and questions reach it, and checks that only
 * the exception from Abort, of the two tried, is silent.
 */
#include "platform/core/Exceptions.h"
#include "platform/core/Notifier.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace kv;

TEST(Notifier, InjectedNotifierReceivesMessagesAndAnswers)
{
    QStringList seen;
    NotifierFn old = SetNotifier([&](NotifyKind kind, const QString &, const QString &text) {
        seen << text;
        return kind == NotifyKind::Question;
    });
    NotifyError(QStringLiteral("ошибка"));
    EXPECT_TRUE(AskQuestion(QStringLiteral("вопрос?")));
    // The lambda refers to the local list, so the old notifier must return before the test ends.
    SetNotifier(old);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("ошибка"), QStringLiteral("вопрос?")}));
}

TEST(Exceptions, AbortIsSilentOthersAreNot)
{
    try {
        Abort();
    } catch (const Exception &e) {
        EXPECT_TRUE(e.isSilent());
    }
    EConvertError err(QStringLiteral("'x' is not a valid integer value"));
    EXPECT_FALSE(err.isSilent());
    EXPECT_STREQ(err.what(), "'x' is not a valid integer value");
}
