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
