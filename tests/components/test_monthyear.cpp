/*
 * Drives a month-and-year picker through arrow keys, setters, date conversion, its two menus, its
 * displayed text and mouse clicks. Every test makes its own box, so nothing carries over between
 * tests. The month changes by two routes with different rules: stepping carries across year ends
 * and can go below 1900, while assignment clamps to fixed limits. The bounds of the year menu are
 * separate from the chosen year and are refused with a message and an exception instead of being
 * clamped.
 */
#include "components/MonthYearBox.h"
#include "NotifyCapture.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/Forms.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace kv;

TEST(MonthYearBox, StartsAtJanuary1900AndStepsAcrossYearsWithoutClamp)
{
    TMonthYearBox box(nullptr);
    EXPECT_EQ(box.Month(), 1);
    EXPECT_EQ(box.Year(), 1900);
    EXPECT_EQ(box.Width(), 135);
    EXPECT_EQ(box.Height(), 21);
    int changes = 0, lefts = 0;
    box.OnChange = [&](QObject *) { ++changes; };
    box.OnLeftButtonDown = [&](QObject *) { ++lefts; };

    int key = 0x25; // Left arrow steps back, below the 1900 limit of Year
    box.KeyDown(key, {});
    // KeyDown takes the key by reference and zeroes it once handled, so key must be loaded again
    // before the next press.
    EXPECT_EQ(key, 0);
    EXPECT_EQ(box.Month(), 12);
    EXPECT_EQ(box.Year(), 1899);
    // An arrow key counts as a press of the matching button: one step raises both OnChange and
    // OnLeftButtonDown.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(lefts, 1);
    // Right arrow: December 1899 plus one month carries into January 1900.
    key = 0x27;
    box.KeyDown(key, {});
    EXPECT_EQ(box.Month(), 1);
    EXPECT_EQ(box.Year(), 1900);
}

TEST(MonthYearBox, MonthAndYearAssignmentsAreClamped)
{
    TMonthYearBox box(nullptr);
    struct Case { int month, year, wantMonth, wantYear; };
    // Months clamp to 1..12 and years to 1900..3000. Month 13 becomes 12 of the same year; it does
    // not roll over as a step would.
    const std::vector<Case> cases{{0, 1899, 1, 1900}, {13, 3001, 12, 3000}, {-5, 2024, 1, 2024}, {7, 1950, 7, 1950}};
    for (const Case &c : cases) {
        box.SetMonth(c.month);
        box.SetYear(c.year);
        EXPECT_EQ(box.Month(), c.wantMonth) << c.month;
        EXPECT_EQ(box.Year(), c.wantYear) << c.year;
    }
}

TEST(MonthYearBox, DateGivesFirstOrLastDayAndEqualDateIsIgnored)
{
    TMonthYearBox box(nullptr);
    struct Case { int year, month; TMonthYearBox::TWhatDay what; int day; };
    // February covers the leap year rules: 2024 divides by 4 and 2000 by 400, so both end on the
    // 29th; 1900 divides by 100 but not by 400, so it ends on the 28th.
    const std::vector<Case> cases{{2024, 2, TMonthYearBox::wdLast, 29}, {2023, 2, TMonthYearBox::wdLast, 28},
                                  {2024, 5, TMonthYearBox::wdFirst, 1}, {2000, 2, TMonthYearBox::wdLast, 29},
                                  {1900, 2, TMonthYearBox::wdLast, 28}};
    for (const Case &c : cases) {
        box.SetYear(c.year);
        box.SetMonth(c.month);
        box.SetWhatDay(c.what);
        int y, m, d;
        DecodeDate(box.GetDate(), y, m, d);
        EXPECT_EQ(QDate(y, m, d), QDate(c.year, c.month, c.day));
    }
    box.SetDate(EncodeDate(2021, 6, 15));
    EXPECT_EQ(box.Month(), 6);
    EXPECT_EQ(box.Year(), 2021);
    // Stepping from June to July leaves the last assigned date at 15 June. A repeated SetDate is
    // compared with that date, not with the month shown; otherwise it would put June back.
    int key = 0x27;
    box.KeyDown(key, {});
    box.SetDate(EncodeDate(2021, 6, 15)); // the same date again: the stepped month stays
    EXPECT_EQ(box.Month(), 7);
}

TEST(MonthYearBox, YearBoundsAreCheckedAndRefusedSilently)
{
    // Collects the message texts, so the two refusals below can be checked in the order they
    // happened.
    test::NotifyCapture cap;
    TMonthYearBox box(nullptr);
    box.SetBeginYear(2005);
    // 2005 to 2030 is too long a span. The check runs before the value is stored, so EndYear keeps
    // 0, its unset value.
    EXPECT_THROW(box.SetEndYear(2030), EAbort);
    EXPECT_EQ(box.EndYear(), 0);
    EXPECT_THROW(box.SetBeginYear(1500), EAbort);
    EXPECT_EQ(box.BeginYear(), 2005);
    EXPECT_EQ(cap.Texts, QStringList({QStringLiteral("Указан слишком большой период"),
                                      QStringLiteral("Неправильно указан начальный год")}));
    box.SetEndYear(2020);
    EXPECT_EQ(box.EndYear(), 2020);

    // A bound of 0 means unset and passes. The longest accepted span is a difference of 20: 2000
    // to 2020 passes, 2000 to 2021 does not. A start after the end has its own message.
    const std::vector<std::tuple<int, int, QString>> cases{
        {0, 0, QString()},
        {1899, 0, QStringLiteral("Неправильно указан начальный год")},
        {0, 5, QStringLiteral("Неправильно указан конечный год")},
        {2000, 2020, QString()},
        {2000, 2021, QStringLiteral("Указан слишком большой период")},
        {2010, 2000, QStringLiteral("Неправильно указан период")},
    };
    for (const auto &[b, e, msg] : cases)
        EXPECT_EQ(TMonthYearBox::CompareYear(b, e), msg) << b << " " << e;
}

TEST(MonthYearBox, YearMenuDefaultsToTwelveYearsEndingTwoAhead)
{
    TMonthYearBox box(nullptr);
    // With no bounds set, building the menu also fills in BeginYear and EndYear.
    box.BuildYearMenu();
    const int end = QDate::currentDate().year() + 2;
    EXPECT_EQ(box.EndYear(), end);
    EXPECT_EQ(box.BeginYear(), end - 11);
    ASSERT_EQ(box.YearMenu()->actions().size(), 12);
    // Entries run upwards from BeginYear, so index 3 is end - 11 + 3 = end - 8.
    box.YearMenu()->actions().at(3)->trigger();
    EXPECT_EQ(box.Year(), end - 8);
    box.BuildMonthMenu();
    EXPECT_EQ(box.MonthMenu()->objectName(), QStringLiteral("MonthMenu"));
    box.MonthMenu()->actions().at(4)->trigger();
    EXPECT_EQ(box.Month(), 5);
}

TEST(MonthYearBox, TextsInRussian)
{
    TMonthYearBox box(nullptr);
    box.SetYear(2024);
    box.SetMonth(5);
    EXPECT_EQ(box.DisplayText(), LongMonthName(5) + QStringLiteral(" 2024 г."));
    box.SetVisibleDay(true);
    // Genitive: the last letter of the locale's name becomes "я"; March and August take "а".
    const auto genitive = [](int m) { return LongMonthName(m).chopped(1).toLower(); };
    // Both sides are lowered because the locale decides the capitals: "май" loses its last letter
    // and gains "я", giving "1 мая 2024".
    EXPECT_EQ(box.DisplayText().toLower(), QStringLiteral("1 %1я 2024").arg(genitive(5)));
    EXPECT_EQ(genitive(5), QStringLiteral("ма"));
    box.SetMonth(3);
    EXPECT_EQ(box.DisplayText().toLower(), QStringLiteral("1 марта 2024"));
    // The day shown follows WhatDay, so February 2024 now starts with 29 instead of 1.
    box.SetWhatDay(TMonthYearBox::wdLast);
    box.SetMonth(2);
    EXPECT_EQ(box.DisplayText().toLower(), QStringLiteral("29 февраля 2024"));
}

TEST(MonthYearBox, ButtonsAndMonthPartReactToClicksAndWidthIsFixedOnceParented)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 100);
    TMonthYearBox box(nullptr);
    box.SetParent(&form);
    form.Show();
    box.SetYear(2020);
    box.SetMonth(6);
    // The click points come from the box's own button rectangles, so the test does not depend on
    // their exact size. June goes back to May, then two steps forward reach July.
    QTest::mouseClick(&box, Qt::LeftButton, {}, box.LeftButtonRect().center());
    EXPECT_EQ(box.Month(), 5);
    QTest::mouseClick(&box, Qt::LeftButton, {}, box.RightButtonRect().center());
    QTest::mouseClick(&box, Qt::LeftButton, {}, box.RightButtonRect().center());
    EXPECT_EQ(box.Month(), 7);
    // Once the box has a parent, a new width is ignored and 135 stays, while the height can still
    // be changed.
    box.SetWidth(200);
    EXPECT_EQ(box.Width(), 135);
    box.SetHeight(30);
    EXPECT_EQ(box.Height(), 30);
}
