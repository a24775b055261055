#include "foundation/Values.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(Values, RoundToHalfAwayFromZeroOnTheDecimalValue)
{
    struct Case {
        double value;
        int digits;
        double expected;
    };
    const std::vector<Case> cases = {
        {2.675, 2, 2.68},   {1.49995, 0, 1},     {-1.5, 0, -2},     {1.5, 0, 2},        {0.5, 0, 1},
        {-0.5, 0, -1},      {0.4999, 0, 0},      {1.005, 2, 1.01},  {1.004999, 2, 1.0}, {9.995, 2, 10.0},
        {99.5, 0, 100},     {1234.5, -2, 1200},  {1250, -2, 1300},  {0.04, 1, 0.0},     {0.05, 1, 0.1},
        {0.0004, 0, 0},     {123.456, 5, 123.456}, {-2.675, 2, -2.68}, {0, 2, 0},       {1e-320, 2, 0},
        {0.125, 2, 0.13},   {-0.004, 2, 0.0},
    };
    for (const Case &c : cases) {
        const double r = RoundTo(c.value, c.digits);
        EXPECT_EQ(r, c.expected) << c.value << " to " << c.digits;
        EXPECT_FALSE(std::signbit(r) && r == 0) << c.value << " gives negative zero";
    }
    EXPECT_TRUE(std::isnan(RoundTo(std::nan(""), 2)));
}

TEST(Values, TextHelpers)
{
    EXPECT_EQ(SQLQuote("O'Brien"), "'O''Brien'");
    EXPECT_EQ(SQLQuote(QStringLiteral("a") + QChar(1) + QChar(2) + "b"), "'a*?b'");
    EXPECT_EQ(SQLQuote(""), "''");
    EXPECT_EQ(JoinWithSeparator("", "x", ","), "x");
    EXPECT_EQ(JoinWithSeparator("a", "x", ","), "a,x");
    EXPECT_EQ(JoinWithSeparator("a", "", ","), "a,");
    QString t = "aAaa";
    ReplaceAll(t, "a", "b");
    EXPECT_EQ(t, "bAbb");
    ReplaceAll(t, "", "z");
    EXPECT_EQ(t, "bAbb");
    EXPECT_TRUE(SameTextIC(QString::fromUtf8("Ёжик"), QString::fromUtf8("ёЖИК")));
    EXPECT_FALSE(SameTextIC("a", "b"));
    EXPECT_EQ(IfEmpty("", "d"), "d");
    EXPECT_EQ(IfEmpty(" ", "d"), " ");
    EXPECT_EQ(DoubleQuoted("x"), "\"x\"");
}
