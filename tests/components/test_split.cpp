/*
 * Drives the splitter panels with synthetic mouse events and checks the geometry that results. The
 * fixture shows a 600 by 400 form, MakePanel aligns a named panel to one of its edges, and Press,
 * Move and Release play a drag in the panel's own coordinates. Depending on the real time switch,
 * a drag resizes the panel at once or moves a line that is applied at the release. Sizes and the
 * folded state go through the settings store, so the sandbox is set up before the form and torn
 * down after it.
 */
#include "components/SplitPanels.h"
#include "Sandbox.h"
#include "platform/ui/Forms.h"

#include <QApplication>
#include <QTest>

using namespace kv;

namespace {

class SplitTest : public test::SettingsSandbox {
protected:
    void SetUp() override
    {
        test::SettingsSandbox::SetUp();
        form = new TForm(nullptr);
        form->SetName(QStringLiteral("SplitForm"));
        form->SetBounds(0, 0, 600, 400);
        form->Show();
    }
    void TearDown() override
    {
        Free(form);
        test::SettingsSandbox::TearDown();
    }
    // The size goes to the one dimension the alignment leaves free: height for alTop and alBottom,
    // width otherwise. The parent comes last, so the panel is first laid out with its final
    // alignment and size.
    TMNetScapePanel *MakePanel(TAlign align, int size, const QString &name = QStringLiteral("Panel"))
    {
        auto *p = new TMNetScapePanel(form);
        p->SetName(name);
        p->SetAlign(align);
        if (align == alTop || align == alBottom)
            p->SetHeight(size);
        else
            p->SetWidth(size);
        p->SetParent(form);
        return p;
    }
    void Press(TNetScapeSplit *p, QPoint at) { QTest::mousePress(p, Qt::LeftButton, {}, at); }
    void Move(TNetScapeSplit *p, QPoint to)
    {
        // A move has no button of its own, hence NoButton, but the held left button must be in the
        // state or this would not be a drag. sendEvent delivers before it returns, so the new
        // geometry can be read at once.
        QMouseEvent e(QEvent::MouseMove, to, p->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(p, &e);
    }
    void Release(TNetScapeSplit *p, QPoint at) { QTest::mouseRelease(p, Qt::LeftButton, {}, at); }
    TForm *form = nullptr;
};

} // namespace

TEST_F(SplitTest, GeometryOfBarAndHotSpot)
{
    auto *p = MakePanel(alLeft, 200);
    EXPECT_EQ(p->Height(), form->ClientHeight());
    // The 7 pixel bar lies on the free edge: x 193 to 199 in a panel 200 wide. Aligned children
    // get one pixel less than that leaves, 200 - 8 = 192.
    EXPECT_EQ(p->GetSizeBarRect(), QRect(193, 0, 7, p->Height()));
    EXPECT_EQ(p->AlignRect().width(), 200 - 8);
    const QRect hs = p->HotSpotRect();
    // Integer halving and doubling makes the height even: a panel 403 high gives 161.2, rounded to
    // 161, then 160.
    EXPECT_EQ(hs.height(), int(std::nearbyint(0.4 * p->Height())) / 2 * 2);
    p->SetAlign(alClient);
    EXPECT_TRUE(p->GetSizeBarRect().isNull());
    EXPECT_TRUE(p->HotSpotRect().isNull());
}

TEST_F(SplitTest, HotSpotClickCollapsesAndRestores)
{
    auto *p = MakePanel(alLeft, 200);
    int clicks = 0;
    p->OnHotSpotClick = [&](QObject *) { ++clicks; };
    const QPoint hot = p->HotSpotRect().center();
    QTest::mouseClick(p, Qt::LeftButton, {}, hot);
    EXPECT_EQ(p->Width(), 8);
    EXPECT_TRUE(p->HotSpotClosed());
    QTest::mouseClick(p, Qt::LeftButton, {}, p->HotSpotRect().center());
    EXPECT_EQ(p->Width(), 200);
    EXPECT_FALSE(p->HotSpotClosed());
    EXPECT_EQ(clicks, 2);
}

// A press on the fold button that moves past the drag distance is a drag: the pane takes the size dragged to and
// does not fold, though the button, carried along with the bar, is under the pointer at the release. One that stays
// within the distance is still a click.
TEST_F(SplitTest, APressOnTheFoldButtonThatMovesIsADrag)
{
    struct Case {
        const char *name;
        TAlign align;
        bool realTime;
        int moved; // outward, in pixels
        bool folds;
    };
    // With a drag distance of 10 this is 9, cut to 2; a distance of 1 gives 0, raised to 1 so that
    // the pointer does move.
    const int near = std::clamp(QApplication::startDragDistance() - 1, 1, 2); // within the drag distance and the button
    const Case cases[] = {
        {"left, real time", alLeft, true, 60, false},  {"left, drag line", alLeft, false, 60, false},
        {"top, real time", alTop, true, 60, false},    {"bottom, real time", alBottom, true, 60, false},
        {"left, a tremble", alLeft, true, near, true}, {"top, a tremble", alTop, false, near, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *p = MakePanel(c.align, 150, QStringLiteral("Dragged"));
        p->SetRealTimeDrag(c.realTime);
        int clicks = 0;
        p->OnHotSpotClick = [&](QObject *) { ++clicks; };
        const bool across = c.align == alLeft || c.align == alRight;
        const int sign = (c.align == alLeft || c.align == alTop) ? 1 : -1;
        // One pixel outward: for alBottom the sign is -1 and the step (0, -1), upwards, which
        // makes the panel grow.
        const QPoint step = across ? QPoint(sign, 0) : QPoint(0, sign);
        const QPoint pressed = p->HotSpotRect().center();
        const QPoint pressedOnForm = p->mapTo(form->Widget(), pressed);
        Press(p, pressed);
        // the pointer goes on in small steps, as a hand moves it; the panel's own origin moves when it grows
        // toward its parent's start
        for (int i = 1; i <= c.moved; ++i)
            Move(p, p->mapFrom(form->Widget(), pressedOnForm + step * i));
        const QPoint released = p->mapFrom(form->Widget(), pressedOnForm + step * c.moved);
        // With the drag line the bar stays put until the release, so only the real time cases can
        // have the button under the pointer.
        EXPECT_TRUE(p->HotSpotRect().contains(released) || !c.realTime) << "the button went along with the bar";
        Release(p, released);
        const int size = across ? p->Width() : p->Height();
        EXPECT_EQ(p->HotSpotClosed(), c.folds);
        EXPECT_EQ(clicks, c.folds ? 1 : 0);
        if (!c.folds) {
            EXPECT_GE(size, 150 + c.moved - 2);
        }
        // Freed inside the loop because the next case reuses the name and needs the form's edges
        // empty.
        Free(p);
    }
}

TEST_F(SplitTest, DraggingIsClampedAndDrawsItsLineInAnOverlay)
{
    auto *right = new TNetScapeSplit(form);
    right->SetAlign(alRight);
    right->SetWidth(100);
    right->SetParent(form);
    auto *p = MakePanel(alLeft, 200);
    const QPoint start(196, 10);
    Press(p, start);
    ASSERT_NE(p->DragLine(), nullptr);
    EXPECT_EQ(p->DragLine()->parentWidget(), form->Widget()->window());
    Move(p, QPoint(-500, 10));
    Release(p, QPoint(-500, 10));
    EXPECT_EQ(p->Width(), 8); // SizeBarWidth + 1
    EXPECT_EQ(p->DragLine(), nullptr);

    // The panel is now 8 wide and its bar covers x 1 to 7, so x 4 grabs it.
    Press(p, QPoint(4, 10));
    Move(p, QPoint(1000, 10));
    Release(p, QPoint(1000, 10));
    EXPECT_EQ(p->Width(), form->ClientWidth() - 100); // stops at the right-aligned sibling

    // A drag that ends where it began changes nothing.
    const int w = p->Width();
    Press(p, QPoint(w - 3, 10));
    Release(p, QPoint(w - 3, 10));
    EXPECT_EQ(p->Width(), w);
}

TEST_F(SplitTest, RealTimeDragResizesWhileMoving)
{
    auto *p = MakePanel(alTop, 100);
    p->SetRealTimeDrag(true);
    Press(p, QPoint(10, 96));
    Move(p, QPoint(10, 146));
    // The pointer goes 50 pixels, from 96 to 146, and the height ends at 151, not 150; the release
    // at the same point adds nothing.
    EXPECT_EQ(p->Height(), 151);
    EXPECT_EQ(p->DragLine(), nullptr);
    Release(p, QPoint(10, 146));
    EXPECT_EQ(p->Height(), 151);
}

TEST_F(SplitTest, RememberedSizeAndCollapseSurviveARestart)
{
    {
        auto *p = MakePanel(alLeft, 200);
        p->SetSaveIni(true);
        p->Load(0, 0);
        p->SetWidth(240);
        // No save is called here: the folded state and the open width of 240 have to be stored by
        // the time Free returns.
        p->CloseHotSpot();
        EXPECT_EQ(p->Width(), 8);
        Free(p);
    }
    auto *p = MakePanel(alLeft, 200);
    p->SetSaveIni(true);
    p->Load(0, 0);
    EXPECT_TRUE(p->HotSpotClosed());
    EXPECT_EQ(p->Width(), 8);
    p->RestoreHotSpot();
    EXPECT_EQ(p->Width(), 240);

    // Only the free axis is written: a top panel saves Height, not Width.
    TSave raw(nullptr, stRegistry, p->SaveKey());
    EXPECT_EQ(raw.ReadInteger(QStringLiteral("Width"), -1), 240);
    EXPECT_EQ(raw.ReadInteger(QStringLiteral("Height"), -1), -1);
}

TEST_F(SplitTest, DefaultProportionsAndFixedConstraints)
{
    auto *p = MakePanel(alLeft, 100);
    p->SetSaveIni(true);
    // A quarter of 801 is 200.25, taken as 200; the height passed as 0 plays no part for a left
    // panel.
    p->DefaultOptions()->SetWidth(0.25);
    p->Load(801, 0);
    EXPECT_EQ(p->Width(), 200);

    auto *q = new TMNetScapePanel(form);
    q->SetName(QStringLiteral("Fixed"));
    q->SetAlign(alRight);
    q->SetParent(form);
    q->SetSaveIni(true);
    q->Constraints()->SetMinWidth(150);
    q->Constraints()->SetMaxWidth(150);
    q->Load(0, 0);
    EXPECT_EQ(q->Width(), 150);

    auto *t = MakePanel(alTop, 60, QStringLiteral("TopOne"));
    t->SaveDefaultOptions(600, 300);
    // Shares of the parent: 60 of 300 is 0.2, and 0.2 of 600 gives the 120 below.
    EXPECT_DOUBLE_EQ(t->DefaultOptions()->Height(), 0.2);
    t->RestoreDefaultOptions(1200, 600);
    EXPECT_EQ(t->Height(), 120);
}

TEST_F(SplitTest, BarStyleAndHotSpotWidenANarrowBar)
{
    auto *p = MakePanel(alLeft, 100);
    // Hidden first so that the groove's own minimum of 6 shows; the visible button then raises it
    // to 7.
    p->SetHotSpotVisible(false);
    p->SetSizeBarWidth(4);
    p->SetSizeBarStyle(TNetScapeSplit::ssGroove);
    EXPECT_EQ(p->SizeBarWidth(), 6);
    p->SetHotSpotVisible(true);
    EXPECT_EQ(p->SizeBarWidth(), 7);
}
