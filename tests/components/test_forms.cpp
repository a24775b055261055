#include "components/BaseForms.h"
#include "components/ControlHelpers.h"
#include "Sandbox.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace kv;

namespace {

class PlacedForm : public TMForm {
public:
    explicit PlacedForm(TComponent *owner, int defaultWidth = 0) : TMForm(owner)
    {
        SetName(QStringLiteral("PlacedForm"));
        DefaultOptions()->SetWidth(defaultWidth);
    }
};

class FormsTest : public test::SettingsSandbox {};

} // namespace

TEST_F(FormsTest, SizeableFormRemembersItsPlacementAcrossARestart)
{
    {
        auto *f = Create<PlacedForm>(nullptr, 800);
        EXPECT_EQ(f->Width(), 800);
        f->SetBounds(50, 60, 700, 400);
        Free(f);
    }
    auto *f = Create<PlacedForm>(nullptr, 800);
    EXPECT_EQ(f->Width(), 700);
    EXPECT_EQ(f->Height(), 400);
    EXPECT_EQ(f->Left(), 50);
    EXPECT_EQ(f->Top(), 60);
    // kept on a larger screen, or by hand: the window opens on the screen there is now, whole
    const QRect desk = QGuiApplication::primaryScreen()->virtualGeometry();
    f->SetBounds(desk.right() + 300, -200, desk.width() * 3, desk.height() * 2);
    Free(f);
    f = Create<PlacedForm>(nullptr, 800);
    EXPECT_EQ(f->Width(), desk.width());
    EXPECT_EQ(f->Height(), desk.height());
    EXPECT_EQ(f->Left(), desk.left());
    EXPECT_EQ(f->Top(), desk.top());
    Free(f);
}

// A remembered place is clamped on its own axis: the top within the desk's height less the window's, the left
// within its width less the window's. A window as large as the desk clamps both to the corner whatever the axis;
// these are wide and low, or narrow and tall, and stand where only the other axis would hold them.
TEST_F(FormsTest, ARememberedPlaceIsClampedOnItsOwnAxis)
{
    const QRect desk = DeskRect();
    ASSERT_GT(desk.width(), 600);
    ASSERT_GT(desk.height(), 450);
    struct Case {
        const char *name;
        QSize size;
        QPoint kept;  // left, top as remembered
        QPoint shown; // where the window opens
    };
    // no smaller than a kept window may be
    const QSize wide(desk.width() - 100, 300), tall(400, desk.height() - 100);
    const Case cases[] = {
        {"wide, low on the desk", wide, QPoint(desk.left() + 40, desk.bottom() - 350),
         QPoint(desk.left() + 40, desk.bottom() - 350)},
        {"wide, right of the desk", wide, QPoint(desk.right() - 50, desk.top() + 20), QPoint(desk.left() + 100, desk.top() + 20)},
        {"wide, below the desk", wide, QPoint(desk.left(), desk.bottom() + 500), QPoint(desk.left(), desk.bottom() + 1 - 300)},
        {"tall, low on the desk", tall, QPoint(desk.left() + 20, desk.bottom() - 50), QPoint(desk.left() + 20, desk.top() + 100)},
        {"tall, right on the desk", tall, QPoint(desk.right() - 450, desk.top()), QPoint(desk.right() - 450, desk.top())},
        {"tall, above the desk", tall, QPoint(desk.left() + 30, desk.top() - 400), QPoint(desk.left() + 30, desk.top())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *f = Create<PlacedForm>(nullptr);
        f->SetBounds(c.kept.x(), c.kept.y(), c.size.width(), c.size.height());
        Free(f);
        f = Create<PlacedForm>(nullptr);
        EXPECT_EQ(QSize(f->Width(), f->Height()), c.size);
        EXPECT_EQ(QPoint(f->Left(), f->Top()), c.shown);
        Free(f);
    }
}

// A window freed and one deleted straight (a dialog held by a scoped pointer) both keep the size they had, the
// program's own sizing at the opening included: the next opening stands where this one stood.
TEST_F(FormsTest, AWindowDeletedStraightRemembersItsPlacementAsAFreedOne)
{
    for (const bool freed : {true, false}) {
        SCOPED_TRACE(freed ? "freed" : "deleted");
        const int width = freed ? 611 : 633;
        {
            std::unique_ptr<PlacedForm> f(Create<PlacedForm>(nullptr, 800));
            f->SetBounds(40, 30, width, 321);
            if (freed)
                Free(f.release());
        }
        auto *f = Create<PlacedForm>(nullptr, 800);
        EXPECT_EQ(f->Width(), width);
        EXPECT_EQ(f->Height(), 321);
        EXPECT_EQ(f->Left(), 40);
        Free(f);
    }
}

TEST_F(FormsTest, ScreenCentreIgnoresTheRememberedPosition)
{
    {
        auto *f = Create<PlacedForm>(nullptr);
        f->SetBounds(5, 5, 501, 301);
        Free(f);
    }
    auto *f = new PlacedForm(nullptr);
    f->SetLocation(TMForm::flScreenCenter);
    f->AfterConstruction();
    EXPECT_EQ(f->Width(), 501);
    EXPECT_EQ(f->Left(), (Screen()->Width() - 501) / 2);
    EXPECT_EQ(f->Top(), (Screen()->Height() - 301) / 2);
    Free(f);
}

TEST_F(FormsTest, SaveIniOffWritesNothingAndNoneKindKeepsTheForm)
{
    {
        auto *f = new PlacedForm(nullptr);
        f->SetSaveIni(false);
        f->AfterConstruction();
        f->SetBounds(10, 10, 777, 333);
        Free(f);
    }
    auto *f = Create<PlacedForm>(nullptr);
    EXPECT_NE(f->Width(), 777);
    Free(f);

    auto *g = new PlacedForm(nullptr);
    g->SetSaveKind(stNone);
    g->SetBounds(11, 12, 300, 200);
    g->AfterConstruction();
    EXPECT_EQ(g->Left(), 11);
    EXPECT_EQ(g->Top(), 12);
    Free(g);
}

TEST_F(FormsTest, DialogButtonLayout)
{
    const int old = DialogButtonsAlign();
    struct Case { int layout; bool cancel; int width, okLeft, cancelLeft; };
    // The designed 539-pixel panel, a panel 100 wider, and Cancel hidden.
    const std::vector<Case> cases{
        {2, true, 539, 359, 449}, {1, true, 539, 169, 289}, {2, true, 639, 459, 549},
        {1, true, 639, 219, 339}, {0, true, 539, 10, 100},  {2, false, 539, 449, -1},
        {1, false, 539, 229, -1},
    };
    for (const Case &c : cases) {
        SetDialogButtonsAlign(c.layout);
        auto *d = Create<TMDialog>(nullptr);
        d->CancelButton->SetVisible(c.cancel);
        d->SetClientWidth(c.width);
        d->AlignButtons();
        EXPECT_EQ(d->BPanel->Width(), c.width);
        EXPECT_EQ(d->BPanel->Height(), 36);
        EXPECT_EQ(d->OKButton->Top(), 6);
        EXPECT_EQ(d->OKButton->Left(), c.okLeft) << c.layout << " " << c.width;
        if (c.cancelLeft >= 0)
            EXPECT_EQ(d->CancelButton->Left(), c.cancelLeft) << c.layout << " " << c.width;
        else
            EXPECT_TRUE(d->OKButton->Cancel());
        Free(d);
    }
    SetDialogButtonsAlign(old);
}

TEST_F(FormsTest, EscapeEndsADialogWithoutCancelAsOk)
{
    const int old = DialogButtonsAlign();
    SetDialogButtonsAlign(2);
    auto *d = Create<TMDialog>(nullptr);
    d->CancelButton->SetVisible(false);
    d->AlignButtons();
    QTimer::singleShot(0, [d] { QTest::keyClick(d, Qt::Key_Escape); });
    EXPECT_EQ(d->ShowModal(), mrOk);
    Free(d);
    SetDialogButtonsAlign(old);
}
