/*
 * Tests a tool button at two levels: CalcButtonLayout as plain arithmetic on rectangles, then live
 * buttons driven by synthetic mouse events and direct calls. Counters in the event handlers show
 * whether a press led to a click, a drop-down or both. The button's state is derived from several
 * inputs at once, so the tests change one input at a time and check which one wins.
 */
#include "components/SpeedButton.h"
#include "platform/ui/Forms.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace kv;
using B = TMSpeedButton;

TEST(SpeedButton, LayoutOfImageCaptionAndArrow)
{
    struct Case {
        B::TButtonLayout layout;
        int margin, spacing;
        QSize image, caption;
        bool arrow;
        QPoint imagePos, textPos;
    };
    const QRect client(0, 0, 100, 30);
    // Across the layout axis parts are centred, rounding up: text y is (30 - 13 + 1) / 2 = 9 and
    // image y is (30 - 16 + 1) / 2 = 7. In the glyph-right row the arrow starts at 100 - 2 - 7 =
    // 91, the image at 91 - 16 = 75 and the text at 75 - 4 - 40 = 31.
    const std::vector<Case> cases{
        // Margin -1 centres the block: (100 - (16 + 4 + 40) + 1) / 2 = 20.
        {B::blGlyphLeft, -1, 4, {16, 16}, {40, 13}, false, {20, 7}, {40, 9}},
        {B::blGlyphLeft, 2, 4, {16, 16}, {40, 13}, false, {2, 7}, {22, 9}},
        // Both automatic: (100 - 56) / 3 = 14 each.
        {B::blGlyphLeft, -1, -1, {16, 16}, {40, 13}, false, {14, 7}, {44, 9}},
        // Right: arrow box of 7 at the right margin, image before it, caption before the image.
        {B::blGlyphRight, 2, 4, {16, 16}, {40, 13}, true, {75, 7}, {31, 9}},
        // No image: top falls back to left, spacing 0.
        {B::blGlyphTop, -1, 4, {}, {40, 13}, false, {30, 15}, {30, 9}},
        // Top with image: centred across, margin from the top.
        {B::blGlyphTop, 1, 2, {16, 16}, {40, 10}, false, {42, 1}, {30, 19}},
    };
    for (const Case &c : cases) {
        const TButtonGlyphLayout l = CalcButtonLayout(client, c.image, c.caption, c.layout, c.margin, c.spacing, c.arrow);
        // An image position means something only when there is an image, so the row without one
        // compares just the text.
        if (!c.image.isEmpty()) {
            EXPECT_EQ(l.ImagePos, c.imagePos) << int(c.layout) << " " << c.margin << " " << c.spacing;
        }
        EXPECT_EQ(l.TextRect.topLeft(), c.textPos) << int(c.layout) << " " << c.margin << " " << c.spacing;
    }
}

TEST(SpeedButton, StatesFollowPointerPressDownAndEnabled)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    auto *b = new B(&form);
    b->SetParent(&form);
    b->SetCaption(QStringLiteral("Пуск"));
    form.Show();
    int clicks = 0;
    b->OnClick = [&](QObject *) { ++clicks; };
    // The default size of 22 by 23 puts (5, 5) inside the button and (50, 50) outside it in the
    // presses below.
    EXPECT_EQ(b->Width(), 22);
    EXPECT_EQ(b->Height(), 23);
    EXPECT_EQ(b->State(), B::bsUp);

    b->MouseEntered();
    EXPECT_EQ(b->State(), B::bsMouseIn);
    // The hovered button is also recorded class-wide, not just in its own state.
    EXPECT_EQ(B::ButtonMouseInControl(), b);
    b->MouseLeft();
    EXPECT_EQ(b->State(), B::bsUp);
    EXPECT_EQ(clicks, 0);

    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(b->State(), B::bsDown);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
    // After the release the button may be up or hovered, so the test rules out just the pressed
    // state.
    EXPECT_NE(b->State(), B::bsDown);

    // Released outside: no click.
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(clicks, 1);

    b->SetDown(true);
    EXPECT_EQ(b->State(), B::bsExclusive);
    // Disabled outranks down without clearing it: enabling the button again brings bsExclusive
    // back. Hovering is ignored in the meantime.
    b->SetEnabled(false);
    EXPECT_EQ(b->State(), B::bsDisabled);
    b->MouseEntered();
    EXPECT_FALSE(b->MouseInControl());
    b->SetEnabled(true);
    EXPECT_EQ(b->State(), B::bsExclusive);
    b->SetDown(false);
    EXPECT_EQ(b->State(), B::bsUp);
}

TEST(SpeedButton, SplitButtonArrowShowsTheMenuWithoutClick)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    auto *menu = new TPopupMenu(&form);
    auto *b = new B(&form);
    b->SetParent(&form);
    b->SetWidth(30);
    b->SetDropdownMenu(menu);
    b->SetDropdownCombo(true);
    // The arrow part adds 9 to the width, 30 + 9 = 39, so x = 35 below hits the arrow and x = 5
    // the button proper.
    EXPECT_EQ(b->Width(), 39);
    form.Show();
    int clicks = 0, drops = 0;
    b->OnClick = [&](QObject *) { ++clicks; };
    b->OnDropdown = [&](QObject *, bool &show, bool &) {
        ++drops;
        show = false; // keep the test free of an open menu
    };
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(35, 5));
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(clicks, 0);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(drops, 1);
    b->SetDropdownCombo(false);
    EXPECT_EQ(b->Width(), 30);

    // A plain drop-down button clicks first, then drops down.
    b->SetDropdownAlways(true);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(drops, 2);

    // Narrower than the arrow part itself: 8 + 9 - 9 must still return to 8.
    auto *narrow = new B(&form);
    narrow->SetWidth(8);
    narrow->SetDropdownCombo(true);
    narrow->SetDropdownCombo(false);
    EXPECT_EQ(narrow->Width(), 8);
}

TEST(SpeedButton, MarginBelowMinusOneIsRefusedAndActionDrivesDown)
{
    B b(nullptr);
    // -1 means automatic and is the lowest margin accepted; -2 leaves the old value in place.
    b.SetMargin(-2);
    EXPECT_EQ(b.Margin(), -1);
    b.SetMargin(3);
    EXPECT_EQ(b.Margin(), 3);

    TAction action(nullptr);
    action.OnExecute = [](QObject *) {};
    action.HandlerChanged();
    int visibles = 0;
    b.OnVisible = [&](QObject *) { ++visibles; };
    b.SetAction(&action);
    // The linked button follows the action's checked state without being touched itself.
    action.SetChecked(true);
    EXPECT_TRUE(b.Down());
    EXPECT_EQ(b.State(), B::bsExclusive);
    EXPECT_GT(visibles, 0);
    // The action is declared after b and so is destroyed first; unlinking here keeps b from still
    // referring to it.
    b.SetAction(nullptr);
}
