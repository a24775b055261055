/*
 * Pins down the exact text and values produced by the number, date, variant, colour and pattern
 * conversions, mostly through tables of input and expected result. Numbers are written with a
 * decimal comma, which is shared state that TDecimalSeparatorScope replaces for a block. Dates are
 * doubles: whole days since 30.12.1899 plus the time as a fraction of a day, so date and time can
 * simply be added.
 */
#include "platform/core/Colors.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(Formats, FloatToStrGeneralFormat)
{
    // At most 15 significant digits are kept. 123456789012345 has exactly 15 and stays plain;
    // 1234567890123456 has 16, so it is rounded and takes an exponent. Small values switch between
    // 0,0001 and 1E-5.
    struct Case {
        double value;
        const char *text;
    } cases[] = {
        {0, "0"},
        {1.5, "1,5"},
        {-1.5, "-1,5"},
        {0.1, "0,1"},
        {100, "100"},
        {1.0 / 3, "0,333333333333333"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1,23456789012346E15"},
        {1e20, "1E20"},
        {0.00001, "1E-5"},
        {0.0001, "0,0001"},
        {0.000012, "1,2E-5"},
        {2.675, "2,675"},
        {45000.75, "45000,75"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FloatToStr(c.value), QString::fromLatin1(c.text)) << c.text;
    {
        // The point holds until the closing brace. The check after the block proves that the comma
        // is back; otherwise later conversions would depend on what ran before.
        TDecimalSeparatorScope point(QLatin1Char('.'));
        EXPECT_EQ(FloatToStr(1.5), QStringLiteral("1.5"));
    }
    EXPECT_EQ(FloatToStr(1.5), QStringLiteral("1,5"));
}

TEST(Formats, StrToFloatAndStrToInt)
{
    // Comma and point are both accepted on input, whatever the output uses. Outer spaces are
    // ignored, but a space inside, as in "1 000", is an error, and so is empty text.
    struct FCase {
        const char *text;
        double value;
        bool ok;
    } fcases[] = {{"1,5", 1.5, true}, {"1.5", 1.5, true}, {" -2 ", -2, true}, {"1E3", 1000, true}, {",5", 0.5, true},
                  {"1,5E-2", 0.015, true}, {"", 0, false}, {"1,2,3", 0, false}, {"abc", 0, false}, {"1 000", 0, false}};
    for (const FCase &c : fcases) {
        if (c.ok)
            EXPECT_DOUBLE_EQ(StrToFloat(QString::fromLatin1(c.text)), c.value) << c.text;
        else
            EXPECT_THROW(StrToFloat(QString::fromLatin1(c.text)), EConvertError) << c.text;
    }
    // A leading space passes, a trailing one does not. Hex may fill all 32 bits, so $FFFFFFFF
    // wraps to -1, while decimal 2147483648, one above the largest int, is refused.
    struct ICase {
        const char *text;
        int value;
        bool ok;
    } icases[] = {{"12", 12, true},      {"-7", -7, true},        {"$FF", 255, true},      {"$FFFFFFFF", -1, true},
                  {" 5", 5, true},       {"5 ", 0, false},        {"1.0", 0, false},       {"", 0, false},
                  {"x", 0, false},       {"2147483648", 0, false}, {"0x10", 16, true}};
    for (const ICase &c : icases) {
        if (c.ok)
            EXPECT_EQ(StrToInt(QString::fromLatin1(c.text)), c.value) << c.text;
        else
            EXPECT_THROW(StrToInt(QString::fromLatin1(c.text)), EConvertError) << c.text;
    }
    // Only the wording is checked here; the table above already requires "x" to throw.
    try {
        StrToInt(QStringLiteral("x"));
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'x' is not a valid integer value"));
    }
}

TEST(Formats, DateTimeFormatting)
{
    // 45000.75 is 15.03.2023 18:00.
    const TDateTime t = EncodeDate(2023, 3, 5) + EncodeTime(9, 7, 3, 45);
    // Pattern letters work in either case. "mm" is the month, but right after hours it means
    // minutes: "dd.mm" gives 03 and "hh:mm" gives 07. The slash comes out as the date separator, a
    // point, and quoted text is copied as it is.
    struct Case {
        const char *format;
        TDateTime value;
        const char *text;
    } cases[] = {
        {"DD.MM.YYYY HH:NN:SS ZZZ", t, "05.03.2023 09:07:03 045"},
        {"dd.mm.yyyy hh:nn:ss", t, "05.03.2023 09:07:03"},
        {"DDMMYYYY", t, "05032023"},
        {"DDMMYYYYHHNNSS", t, "05032023090703"},
        {"mmmm", t, "Март"},
        {"mmmm", EncodeDate(1, 8, 1), "Август"},
        {"hh:mm", t, "09:07"},
        {"d/m/yy", t, "5.3.23"},
        {"'Дата' dd", t, "Дата 05"},
        {"dd.mm.yyyy hh:nn", 45000.75, "15.03.2023 18:00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), c.value), QString::fromUtf8(c.text)) << c.format;
    // A value with no time part prints the date alone. With a time, the hour has no leading zero,
    // unlike "hh" in a pattern.
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 2, 29)), QStringLiteral("29.02.2024"));
    EXPECT_EQ(DateTimeToStr(t), QStringLiteral("05.03.2023 9:07:03"));
    // Day zero and a known later day fix the scale on which the other expected numbers rest.
    EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_DOUBLE_EQ(EncodeDate(2023, 3, 15), 45000);
    EXPECT_EQ(LongMonthNames().size(), 12);
}

TEST(Formats, DateParsingAndMonths)
{
    EXPECT_DOUBLE_EQ(StrToDate(QStringLiteral("15.03.2023")), 45000);
    EXPECT_DOUBLE_EQ(StrToDateTime(QStringLiteral("15.03.2023 18:00:00")), 45000.75);
    EXPECT_DOUBLE_EQ(StrToDateTime(QStringLiteral("15.03.2023")), 45000);
    // An impossible day, another field order and hour 25 are errors; none is rolled over into a
    // neighbouring date.
    EXPECT_THROW(StrToDate(QStringLiteral("31.02.2023")), EConvertError);
    EXPECT_THROW(StrToDate(QStringLiteral("2023-03-15")), EConvertError);
    EXPECT_THROW(StrToDateTime(QStringLiteral("15.03.2023 25:00")), EConvertError);
    int y, m, d;
    // A two-digit year 99 is read as 1999, not as year 99.
    DecodeDate(StrToDate(QStringLiteral("1.2.99")), y, m, d);
    EXPECT_EQ(y, 1999);

    // The day is cut to the length of the target month: 31.01 plus one month is 28.02 in 2023 and
    // 29.02 in 2024. The time fraction, 0.5 in the last row, is carried over unchanged.
    struct Case {
        TDateTime from;
        int months;
        TDateTime to;
    } cases[] = {
        {EncodeDate(2023, 1, 31), 1, EncodeDate(2023, 2, 28)},
        {EncodeDate(2024, 1, 31), 1, EncodeDate(2024, 2, 29)},
        {EncodeDate(2023, 12, 15), 1, EncodeDate(2024, 1, 15)},
        {EncodeDate(2023, 3, 31), -1, EncodeDate(2023, 2, 28)},
        {EncodeDate(2023, 1, 31) + 0.5, 3, EncodeDate(2023, 4, 30) + 0.5},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(IncMonth(c.from, c.months), c.to);
    // Stepping does not re-anchor: 31.01 -> 28.02 -> 28.03.
    EXPECT_DOUBLE_EQ(IncMonth(IncMonth(EncodeDate(2023, 1, 31))), EncodeDate(2023, 3, 28));

    // 18:00 is three quarters of a day, and .75 is exact in binary, so the way back can be
    // compared for strict equality.
    const QDateTime qdt(QDate(2023, 3, 15), QTime(18, 0));
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(qdt), 45000.75);
    EXPECT_EQ(DateTimeToQDateTime(45000.75), qdt);
}

TEST(Variants, NullEmptyComparisonAndText)
{
    // Unassigned and Null are two different kinds of missing value, and each check must reject the
    // other kind.
    const QVariant empty = Unassigned(), null = Null();
    EXPECT_TRUE(VarIsEmpty(empty));
    EXPECT_FALSE(VarIsNull(empty));
    EXPECT_TRUE(VarIsNull(null));
    EXPECT_FALSE(VarIsEmpty(null));
    EXPECT_TRUE(VarIsNull(QVariant(QMetaType::fromType<int>()))); // a typed null from the database
    // An empty string is a value, even when the QString itself is null.
    EXPECT_FALSE(VarIsMissing(QVariant(QString())));
    EXPECT_EQ(VarType(empty), varEmpty);
    EXPECT_EQ(VarType(null), varNull);
    EXPECT_EQ(VarType(QVariant(5)), varInteger);
    EXPECT_EQ(VarType(QVariant(QStringLiteral("x"))), varString);

    // Text against a number compares as numbers: "10" is above 9, though as text it would come
    // first. Text against text follows the alphabet, not character codes, so "a" precedes "B" and
    // ё precedes ж. Null equals null and is below 0, while an unassigned value equals both 0 and
    // the empty string.
    struct Case {
        QVariant a, b;
        TVariantRelationship rel;
    } cases[] = {
        {QVariant(5), QVariant(5.0), vrEqual},
        {QVariant(QStringLiteral("5")), QVariant(5), vrEqual},
        {QVariant(QStringLiteral("10")), QVariant(9), vrGreaterThan},
        {QVariant(QStringLiteral("a")), QVariant(QStringLiteral("b")), vrLessThan},
        {QVariant(QStringLiteral("a")), QVariant(QStringLiteral("A")), vrLessThan},
        {QVariant(QStringLiteral("a")), QVariant(QStringLiteral("B")), vrLessThan},
        {QVariant(QStringLiteral("ё")), QVariant(QStringLiteral("ж")), vrLessThan},
        {null, null, vrEqual},
        {null, QVariant(0), vrLessThan},
        {empty, QVariant(0), vrEqual},
        {empty, QVariant(QString()), vrEqual},
        {QVariant(QDate(2023, 3, 15)), QVariant(45000), vrEqual},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VarCompareValue(c.a, c.b), c.rel) << c.a.toString().toStdString() << " " << c.b.toString().toStdString();
    // Text that is no number has no order against a number, so the comparison throws.
    EXPECT_THROW(VarCompareValue(QVariant(QStringLiteral("x")), QVariant(1)), EConvertError);

    EXPECT_EQ(VarToStr(null), QString());
    EXPECT_EQ(VarToStr(empty), QString());
    EXPECT_EQ(VarToStr(QVariant(1.5)), QStringLiteral("1,5"));
    EXPECT_EQ(VarToStr(QVariant(true)), QStringLiteral("True"));
    // The second argument is the result for a null.
    EXPECT_EQ(VarAsInt(null, 7), 7);
    EXPECT_EQ(VarAsInt(QVariant(QStringLiteral("12"))), 12);
    // 2.5 gives 2 both by truncation and by rounding half to even, so this row does not tell the
    // two apart.
    EXPECT_EQ(VarAsInt(QVariant(2.5)), 2);
    EXPECT_DOUBLE_EQ(VarAsFloat(QVariant(QStringLiteral("1,25"))), 1.25);
    EXPECT_DOUBLE_EQ(VarAsFloat(empty), 0);
}

TEST(Colors, NamesRoundTripAndSystemColours)
{
    // Each pair is checked in both directions. A colour without a name becomes $ and eight hex
    // digits.
    struct Case {
        TColor color;
        const char *text;
    } cases[] = {{clRed, "clRed"},      {clBlue, "clBlue"}, {clNone, "clNone"}, {clBtnFace, "clBtnFace"},
                 {clSkyBlue, "clSkyBlue"}, {TColor(0x123456), "$00123456"}};
    for (const Case &c : cases) {
        EXPECT_EQ(ColorToString(c.color), QString::fromLatin1(c.text));
        EXPECT_EQ(StringToColor(QString::fromLatin1(c.text)), c.color);
    }
    EXPECT_EQ(StringToColor(QStringLiteral("CLRED")), clRed);
    // Red is the lowest byte, so plain 255 is clRed.
    EXPECT_EQ(StringToColor(QStringLiteral("255")), clRed);
    EXPECT_THROW(StringToColor(QStringLiteral("clPink")), EConvertError);
    EXPECT_EQ(qint32(clNone), 0x1FFFFFFF);
    EXPECT_TRUE(IsSystemColor(clBtnFace));
    EXPECT_FALSE(IsSystemColor(clRed));
    EXPECT_EQ(ColorToQColor(clRed), QColor(255, 0, 0));
    // ColorToRGB turns a system colour into an actual one, which no longer counts as a system
    // colour.
    EXPECT_FALSE(IsSystemColor(ColorToRGB(clWindow)));
}

TEST(Formats, FormatPatterns)
{
    // In "%.3d" the precision pads with zeros, while the width in "%5d" pads with spaces, on the
    // right after a minus. 1.005 is stored slightly below its decimal value, so adding 1 and
    // rounding gives 2,00. "%n" groups thousands with a no-break space.
    struct Case {
        const char *format;
        QVariantList args;
        const char *text;
    } cases[] = {
        {"TaskFrame_%d_%d", {3, 14}, "TaskFrame_3_14"},
        {"%s - дубль[%d]", {QStringLiteral("Form"), 2}, "Form - дубль[2]"},
        {"100%%", {}, "100%"},
        {"%5d|%-5d|", {42, 42}, "   42|42   |"},
        {"%.3d", {7}, "007"},
        {"%x", {255}, "FF"},
        {"%.2f", {1.005 + 1}, "2,00"},
        {"%f", {-1.5}, "-1,50"},
        {"%n", {1234567.891}, "1\u00a0234\u00a0567,89"},
        {"%g", {0.5}, "0,5"},
        {"%s", {QStringLiteral("Ошибка при загрузке: \"x\"")}, "Ошибка при загрузке: \"x\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Format(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.text)) << c.format;
    // Argument types are strict both ways: "%d" takes no string and "%s" no integer. Too few
    // arguments also throw.
    EXPECT_THROW(Format(QStringLiteral("%d"), {QStringLiteral("x")}), EConvertError);
    EXPECT_THROW(Format(QStringLiteral("%s"), {1}), EConvertError);
    EXPECT_THROW(Format(QStringLiteral("%d %d"), {1}), EConvertError);
    EXPECT_TRUE(AnsiSameText(QStringLiteral("Ёлка"), QStringLiteral("ёЛКА")));
    EXPECT_EQ(AnsiUpperCase(QStringLiteral("привет")), QStringLiteral("ПРИВЕТ"));
}
