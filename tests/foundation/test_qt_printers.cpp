// Failing tests print Qt values as text, not as raw bytes, in every test program: this file includes no printer
// of its own, so it sees only what each test program is given.
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <gtest/gtest.h>

TEST(QtPrinters, EveryTestProgramPrintsQtValuesReadably)
{
    EXPECT_EQ(testing::PrintToString(QStringLiteral("Заказ №1")), "\"Заказ №1\"");
    EXPECT_EQ(testing::PrintToString(QStringList{QStringLiteral("а"), QStringLiteral("б")}), "[а | б]");
    EXPECT_EQ(testing::PrintToString(QByteArray("a b")), "QByteArray(3) \"a b\"");
    EXPECT_EQ(testing::PrintToString(QVariant(7)), "QVariant(int, \"7\")");
    EXPECT_EQ(testing::PrintToString(QChar(u'я')), "'я' (U+44F)");
    EXPECT_EQ(testing::PrintToString(QRect(1, 2, 30, 40)), "QRect(1,2 30x40)");
}
