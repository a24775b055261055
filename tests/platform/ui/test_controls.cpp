// Real controls under the offscreen platform: alignment, constraints, anchors, own flags,
// owner and parent, names, published properties and their stored tests, event gating.
#include "PrintHelpers.h"
#include "platform/core/Published.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/StdCtrls.h"
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace kv;

namespace {

struct FormFixture : ::testing::Test {
    std::unique_ptr<TForm> form{Create<TForm>(nullptr)};
    void SetUp() override { form->SetBounds(0, 0, 400, 300); }
    TPanel *Panel(const QString &name, TAlign align, int size = 30, TWinControl *parent = nullptr)
    {
        auto *p = new TPanel(form.get());
        p->SetBounds(0, 0, size, size);
        return Place(p, name, parent ? parent : form.get(), align);
    }
};

} // namespace

TEST_F(FormFixture, PlacedControlsAlignInTheClassLibraryOrder)
{
    TPanel *top1 = Panel("Top1", alTop, 20);
    TPanel *top2 = Panel("Top2", alTop, 25);     // parented last with Top 0: outermost
    TPanel *bottom1 = Panel("Bottom1", alBottom, 10);
    TPanel *bottom2 = Panel("Bottom2", alBottom, 15); // Top 0: innermost
    TPanel *left = Panel("Left", alLeft, 40);
    TPanel *right = Panel("Right", alRight, 50);
    TPanel *client = Panel("Client", alClient);

    EXPECT_EQ(top2->BoundsRect(), QRect(0, 0, 400, 25));
    EXPECT_EQ(top1->BoundsRect(), QRect(0, 25, 400, 20));
    EXPECT_EQ(bottom1->BoundsRect(), QRect(0, 290, 400, 10));
    EXPECT_EQ(bottom2->BoundsRect(), QRect(0, 275, 400, 15));
    EXPECT_EQ(left->BoundsRect(), QRect(0, 45, 40, 230));
    EXPECT_EQ(right->BoundsRect(), QRect(350, 45, 50, 230));
    EXPECT_EQ(client->BoundsRect(), QRect(40, 45, 310, 230));
    // The widgets follow the stored geometry.
    EXPECT_EQ(client->Widget()->geometry(), QRect(40, 45, 310, 230));

    // Hidden controls take no space; showing them again restores the order by position.
    top2->Hide();
    EXPECT_EQ(top1->BoundsRect(), QRect(0, 0, 400, 20));
    EXPECT_EQ(client->BoundsRect(), QRect(40, 20, 310, 255));
    // Shown again with Top 0 it wins the tie and goes back to the outer edge.
    top2->Show();
    EXPECT_EQ(top2->BoundsRect().top(), 0);
    EXPECT_EQ(top1->BoundsRect().top(), 25);

    // Resizing the parent re-aligns.
    form->SetBounds(0, 0, 500, 400);
    EXPECT_EQ(client->BoundsRect(), QRect(40, 45, 410, 330));
    EXPECT_EQ(right->Left(), 450);
}

// A scroll area hears its viewport's resizes as its own: a tree, memo or list filling a panel kept shrinking to its
// viewport's size each time its window showed, leaving an empty strip beside and under it.
TEST_F(FormFixture, ScrollingControlsKeepTheirAlignedPlaceWhenShownAndResized)
{
    TPanel *side = Panel("Side", alLeft, 200);
    TPanel *bottom = Panel("Bottom", alBottom, 80, side);
    std::vector<TWinControl *> fillers;
    auto *tree = Place(new TTreeView(form.get()), "Tree", side, alClient);
    for (int i = 0; i < 60; ++i)
        tree->AddChild(nullptr, QStringLiteral("Узел с длинным названием номер %1").arg(i));
    fillers.push_back(tree);
    fillers.push_back(Place(new TMemo(form.get()), "Memo", bottom, alClient));
    fillers.push_back(Place(new TListBox(form.get()), "List", form.get(), alClient));
    for (int round = 0; round < 3; ++round) {
        form->Show();
        QApplication::processEvents();
        for (TWinControl *c : fillers) {
            SCOPED_TRACE(c->Name().toStdString() + " round " + std::to_string(round));
            // where the parent's alignment puts it, in the stored bounds and on the screen
            const QRect shown = c->BoundsRect();
            c->Parent()->Realign();
            EXPECT_EQ(shown, c->BoundsRect());
            EXPECT_EQ(c->Widget()->geometry(), c->BoundsRect());
        }
        form->Hide();
        form->SetBounds(0, 0, 400 + 60 * round, 300 + 40 * round);
    }
}

TEST_F(FormFixture, LeftZeroInsertedGoesFirstAndPlacedAfterSiblingsGoesLast)
{
    TPanel *a = Panel("A", alLeft, 30);
    TPanel *b = Panel("B", alLeft, 30);
    EXPECT_EQ(b->Left(), 0);
    EXPECT_EQ(a->Left(), 30);

    auto *c = new TPanel(form.get());
    c->SetBounds(0, 0, 30, 30);
    c->SetName("C");
    c->SetAlign(alLeft);
    c->SetLeft(a->Left() + a->Width()); // what PlaceAfterSiblings does before parenting
    c->SetParent(form.get());
    EXPECT_EQ(c->Left(), 60);
    EXPECT_EQ(b->Left(), 0);
}

TEST_F(FormFixture, ConstraintsClampCodeAndAlignment)
{
    TPanel *p = Panel("P", alNone);
    p->Constraints()->SetMinHeight(130);
    p->Constraints()->SetMaxWidth(300);
    p->SetHeight(115);
    EXPECT_EQ(p->Height(), 130);
    p->SetWidth(1000);
    EXPECT_EQ(p->Width(), 300);
    EXPECT_TRUE(p->IsConstraintsStored());

    TPanel *l = Panel("L", alLeft, 50);
    l->Constraints()->SetMinWidth(80);
    EXPECT_EQ(l->Width(), 80);
    TPanel *t = Panel("T", alTop, 10);
    t->Constraints()->SetMaxWidth(120);
    EXPECT_EQ(t->BoundsRect(), QRect(0, 0, 120, 10));
}

TEST_F(FormFixture, AnchorsFollowTheParentsResize)
{
    TPanel *host = Panel("Host", alNone, 200);
    auto *b = new TButton(form.get());
    Place(b, "B", host, alNone);
    b->SetBounds(100, 150, 80, 24);
    b->SetAnchors(TAnchors(akRight) | akBottom);
    auto *e = new TEdit(form.get());
    Place(e, "E", host, alNone);
    e->SetBounds(10, 10, 100, 21);
    e->SetAnchors(TAnchors(akLeft) | akTop | akRight);
    host->SetBounds(0, 0, 300, 260);
    EXPECT_EQ(b->BoundsRect(), QRect(200, 210, 80, 24));
    EXPECT_EQ(e->BoundsRect(), QRect(10, 10, 200, 21));
    host->SetBounds(0, 0, 200, 200);
    EXPECT_EQ(b->BoundsRect(), QRect(100, 150, 80, 24));
}

TEST_F(FormFixture, VisibleAndEnabledAreOwnFlags)
{
    TPanel *p = Panel("P", alClient);
    auto *l = new TLabel(form.get());
    Place(l, "L", p, alNone);
    // The form was never shown: Qt calls everything invisible, the flags stay true.
    EXPECT_FALSE(l->Widget()->isVisible());
    EXPECT_TRUE(l->Visible());
    EXPECT_FALSE(l->Showing()); // the form itself is hidden
    form->Show();
    EXPECT_TRUE(l->Showing());
    p->SetEnabled(false);
    EXPECT_TRUE(l->Enabled());
    EXPECT_FALSE(l->Widget()->isEnabled());
    p->Hide();
    EXPECT_TRUE(l->Visible());
    EXPECT_FALSE(l->Showing());
    // A control without a parent never becomes a window of its own.
    auto *orphan = new TPanel(form.get());
    orphan->Show();
    EXPECT_FALSE(orphan->Widget()->isVisible());
}

TEST_F(FormFixture, OwnerAndParentAreSeparateTrees)
{
    TPanel *host = Panel("Host", alClient);
    auto *other = Create<TForm>(nullptr);
    auto *label = new TLabel(other);       // owned by the other form
    Place(label, "L", host, alNone); // shown on this one
    EXPECT_EQ(label->Owner(), other);
    EXPECT_EQ(label->Parent(), host);
    EXPECT_EQ(host->ControlCount(), 1);
    Free(other); // the owner frees: the parent forgets it
    EXPECT_EQ(host->ControlCount(), 0);

    // Freeing the parent frees its parented children: their owner forgets them.
    auto *child = new TPanel(form.get());
    Place(child, "Child", host, alTop);
    const int before = form->ComponentCount();
    Free(host);
    EXPECT_EQ(form->ComponentCount(), before - 2);
}

TEST_F(FormFixture, NamesAreUniqueAndCopiedIntoCaptions)
{
    TPanel *p = Panel("BPanel", alTop);
    EXPECT_EQ(p->Caption(), "BPanel");
    p->SetName("Renamed");
    EXPECT_EQ(p->Caption(), "Renamed");
    p->SetCaption(QString());
    p->SetName("Again");
    EXPECT_EQ(p->Caption(), "");
    auto *dup = new TPanel(form.get());
    EXPECT_THROW(dup->SetName("again"), EComponentError);
    auto *e = new TEdit(form.get());
    e->SetName("NameEdit");
    EXPECT_EQ(e->Text(), "");
}

TEST_F(FormFixture, ParentColorFontAndShowHintAreInherited)
{
    TPanel *p = Panel("P", alClient);
    auto *l = new TLabel(form.get());
    Place(l, "L", p, alNone);
    p->SetColor(clRed);
    EXPECT_EQ(l->Color(), clRed);
    EXPECT_TRUE(l->ParentColor());
    p->Font()->SetSize(14);
    EXPECT_EQ(l->Font()->Size(), 14);
    EXPECT_TRUE(l->ParentFont());
    l->Font()->SetStyle(TFontStyles(fsBold));
    EXPECT_FALSE(l->ParentFont());
    p->Font()->SetSize(20);
    EXPECT_EQ(l->Font()->Size(), 14);
    l->SetParentFont(true);
    EXPECT_EQ(l->Font()->Size(), 20);

    p->SetHint("Short|Long");
    p->SetShowHint(true);
    EXPECT_EQ(p->Widget()->toolTip(), "Short");
    l->SetHint("Label");
    EXPECT_TRUE(l->ShowHint());
    EXPECT_EQ(l->Widget()->toolTip(), "Label");
}

// Controls whose font and limits were never asked for: they show the default font or their parent's,
// follow the parent's changes, and take limits and fonts given later.
TEST_F(FormFixture, FontAndLimitsNeverAskedForFollowAndTakeLaterValues)
{
    TPanel *p = Panel("P", alClient);
    auto *e = new TEdit(form.get());
    Place(e, "E", p, alNone);
    auto *l = new TLabel(form.get());
    Place(l, "L", p, alNone);
    EXPECT_EQ(e->FontValues().Name(), "MS Sans Serif");
    EXPECT_EQ(e->FontValues().Height(), -11);
    EXPECT_EQ(e->Widget()->font().pixelSize(), 11);
    const int defaultHeight = l->Height();

    p->Font()->SetHeight(-20);
    p->Font()->SetColor(clRed);
    EXPECT_TRUE(e->ParentFont());
    EXPECT_EQ(e->FontValues().Height(), -20);
    EXPECT_EQ(e->Widget()->font().pixelSize(), 20);
    EXPECT_EQ(e->Widget()->palette().color(QPalette::Text), ColorToQColor(clRed));
    EXPECT_GT(l->Height(), defaultHeight); // the label measured itself in the parent's font

    // a font equal to the default given to a control that follows the default changes nothing
    auto *other = new TEdit(form.get());
    Place(other, "Other", form.get(), alNone);
    TFont plain;
    other->SetFont(&plain);
    EXPECT_TRUE(other->ParentFont());
    plain.SetStyle(TFontStyles(fsBold));
    other->SetFont(&plain);
    EXPECT_FALSE(other->ParentFont());
    EXPECT_TRUE(other->Widget()->font().bold());

    EXPECT_FALSE(e->IsConstraintsStored());
    e->SetBounds(0, 0, 200, 21);
    EXPECT_EQ(e->Width(), 200);
    TSizeConstraints narrow;
    narrow.SetMaxWidth(50);
    e->SetConstraints(&narrow);
    EXPECT_TRUE(e->IsConstraintsStored());
    EXPECT_EQ(e->Width(), 50);
    e->SetWidth(300);
    EXPECT_EQ(e->Width(), 50);
}

// A control born on the widget it is placed on next: never a window, one control per scope, and once
// placed it is its parent's like one made apart and placed.
TEST_F(FormFixture, AControlBornOnItsParentIsPlacedLikeOneMadeApart)
{
    TPanel *p = Panel("P", alClient);
    p->SetColor(clYellow);
    p->Font()->SetHeight(-18);
    TEdit *born = nullptr;
    TEdit *apart = nullptr;
    {
        TBornOn on(p->ClientWidget());
        born = new TEdit(form.get());
        apart = new TEdit(form.get());
    }
    EXPECT_EQ(born->Widget()->parentWidget(), p->ClientWidget());
    EXPECT_FALSE(born->Widget()->isWindow());
    EXPECT_EQ(apart->Widget()->parentWidget(), nullptr);
    EXPECT_EQ(born->Parent(), nullptr);
    EXPECT_EQ(TBornOn::Take(), nullptr);

    Place(born, "Born", p, alNone);
    Place(apart, "Apart", p, alNone);
    form->Show();
    for (TEdit *e : {born, apart}) {
        SCOPED_TRACE(e->Name().toStdString());
        EXPECT_EQ(e->Parent(), p);
        EXPECT_TRUE(p->ContainsControl(e));
        EXPECT_TRUE(e->Widget()->isVisible());
        EXPECT_EQ(e->Widget()->font().pixelSize(), 18);
    }
    for (const auto role : {QPalette::Base, QPalette::Window, QPalette::Text})
        EXPECT_EQ(born->Widget()->palette().color(role), apart->Widget()->palette().color(role)) << int(role);
}

// What the widgets draw with: the palette role of each control's colour, handed down from the parent or
// its own, and a combo box's drop-down list in the box's font, the first one and a later one.
TEST_F(FormFixture, WidgetsDrawInTheirControlsColoursAndFonts)
{
    TPanel *p = Panel("P", alClient);
    auto *inherits = new TLabel(form.get());
    Place(inherits, "Inherits", p, alNone);
    auto *own = new TLabel(form.get());
    Place(own, "Own", p, alNone);
    own->SetColor(clBtnFace);
    const auto window = [](TControl *c) { return c->Widget()->palette().color(QPalette::Window); };
    const struct {
        TColor panel;
        TColor inherited;
    } steps[] = {{clRed, clRed}, {clBtnFace, clBtnFace}, {clYellow, clYellow}};
    for (const auto &step : steps) {
        p->SetColor(step.panel);
        EXPECT_EQ(window(p), ColorToQColor(step.panel));
        EXPECT_EQ(window(inherits), ColorToQColor(step.inherited));
        EXPECT_EQ(window(own), ColorToQColor(clBtnFace)) << "a colour of its own does not follow the parent's";
    }
    own->SetColor(clLime);
    EXPECT_EQ(window(own), ColorToQColor(clLime));

    auto *combo = new TComboBox(form.get());
    Place(combo, "Combo", p, alNone);
    combo->Items()->SetCommaText("a,b,c");
    const auto pixels = [](const QFont &f) { return QFontInfo(f).pixelSize(); };
    EXPECT_EQ(pixels(combo->view()->font()), pixels(combo->font()));
    EXPECT_EQ(combo->view()->font().family(), combo->font().family());
    p->Font()->SetSize(20);
    EXPECT_EQ(combo->Font()->Size(), 20);
    EXPECT_EQ(pixels(combo->font()), pixels(p->Widget()->font()));
    EXPECT_EQ(pixels(combo->view()->font()), pixels(combo->font()));
    // a box whose list is first made after its font changed
    auto *later = new TComboBox(form.get());
    Place(later, "Later", p, alNone);
    later->Items()->SetCommaText("a,b,c");
    EXPECT_EQ(pixels(later->font()), pixels(p->Widget()->font()));
    EXPECT_EQ(pixels(later->view()->font()), pixels(later->font()));
}

TEST(Font, SizeAndHeightAndQFont)
{
    TFont f;
    EXPECT_EQ(f.Name(), "MS Sans Serif");
    EXPECT_EQ(f.Height(), -11);
    EXPECT_EQ(f.Size(), 8);
    EXPECT_EQ(f.Charset(), 1);
    EXPECT_EQ(f.Color(), clWindowText);
    f.SetSize(20);
    EXPECT_EQ(f.Height(), -27);
    int changes = 0;
    f.OnChange = [&](TFont *) { ++changes; };
    TFont g;
    g.SetStyle(TFontStyles(fsBold) | fsItalic);
    f.Assign(&g);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(f.ToQFont().bold());
    EXPECT_EQ(f.ToQFont().pixelSize(), 11);
    EXPECT_TRUE(f.Equals(g));
}

// A fixed-pitch font is one the font database reports as fixed-pitch, whatever the machine makes
// of the generic name or of the face asked for.
TEST(Font, FixedPitchIsAskedOfTheFontDatabase)
{
    EXPECT_TRUE(QFontInfo(FixedPitchFont()).fixedPitch()) << FixedPitchFont().toString().toStdString();
    for (const char *name : {"Courier New", "Lucida Console", "no such face"}) {
        TFont f;
        f.SetName(QString::fromLatin1(name));
        f.SetPitch(fpFixed);
        f.SetSize(12);
        const QFont q = f.ToQFont();
        EXPECT_TRUE(QFontInfo(q).fixedPitch()) << name << " -> " << QFontInfo(q).family().toStdString();
        EXPECT_EQ(q.pixelSize(), 16) << name; // the size stays
    }
}

TEST_F(FormFixture, PublishedPropertiesInOrderWithStoredTests)
{
    TPanel *p = Panel("P", alTop);
    const TPropList &props = GetPropList(p->Widget());
    QStringList names;
    for (const TPropInfo &pi : props)
        names << pi.Name();
    ASSERT_GE(names.size(), 8);
    EXPECT_EQ(names.mid(0, 8), QStringList({"Name", "Tag", "Left", "Top", "Width", "Height", "Cursor", "Hint"}));
    EXPECT_LT(names.indexOf("Align"), names.indexOf("Caption"));

    auto stored = [&](const char *name) { return GetPropInfo(p->Widget(), name).IsStored(p->Widget()); };
    EXPECT_FALSE(stored("Name"));
    EXPECT_TRUE(stored("Color"));     // panels set their own colour
    EXPECT_TRUE(stored("ParentColor")); // stored when false
    EXPECT_FALSE(stored("Font"));       // ParentFont
    EXPECT_FALSE(stored("Visible"));
    EXPECT_FALSE(stored("Enabled"));
    EXPECT_FALSE(stored("Constraints"));
    p->SetVisible(false);
    p->SetEnabled(false);
    p->Font()->SetSize(12);
    EXPECT_TRUE(stored("Visible"));
    EXPECT_TRUE(stored("Enabled"));
    EXPECT_TRUE(stored("Font"));
    p->SetParentColor(true);
    EXPECT_FALSE(stored("Color"));
    EXPECT_FALSE(stored("ParentColor"));

    EXPECT_EQ(GetPropText(p->Widget(), GetPropInfo(p->Widget(), "Visible")), "False");
    EXPECT_EQ(GetPropText(p->Widget(), GetPropInfo(p->Widget(), "Align")), "alTop");
    SetPropValue(p->Widget(), "Anchors", QStringLiteral("[akLeft,akBottom]"));
    EXPECT_EQ(p->Anchors(), TAnchors(akLeft) | akBottom);
    p->SetVisible(true);
    SetPropValue(p->Widget(), "Align", QStringLiteral("alClient"));
    EXPECT_EQ(p->Align(), alClient);
    EXPECT_EQ(p->BoundsRect(), QRect(0, 0, 400, 300));
    SetPropValueByPath(p->Widget(), "Font.Style", QStringLiteral("fsBold"));
    EXPECT_EQ(p->Font()->Style(), TFontStyles(fsBold));
    EXPECT_TRUE(GetPropInfo(p->Widget(), "Color").IsColor());
}

TEST_F(FormFixture, ProgrammaticChangesFireOnlyWhatTheClassLibraryFires)
{
    struct Counter {
        int change = 0, click = 0;
    } n;
    auto *edit = new TEdit(form.get());
    edit->OnChange = [&](QObject *) { ++n.change; };
    edit->SetText("abc");
    EXPECT_EQ(n.change, 1);
    EXPECT_EQ(edit->Text(), "abc");

    n = {};
    auto *check = new TCheckBox(form.get());
    check->OnClick = [&](QObject *) { ++n.click; };
    check->SetChecked(true);
    check->SetChecked(true);
    check->SetChecked(false);
    EXPECT_EQ(n.click, 2);

    n = {};
    auto *radio = new TRadioButton(form.get());
    radio->OnClick = [&](QObject *) { ++n.click; };
    radio->SetChecked(true);
    radio->SetChecked(false);
    EXPECT_EQ(n.click, 1);

    n = {};
    auto *combo = new TComboBox(form.get());
    combo->OnChange = [&](QObject *) { ++n.change; };
    combo->OnClick = [&](QObject *) { ++n.click; };
    combo->Items()->Add("one");
    combo->Items()->Add("two");
    combo->SetItemIndex(1);
    combo->SetText("one");
    combo->Items()->SetCommaText("a,b,c");
    combo->SetItemIndex(2);
    EXPECT_EQ(n.change, 0);
    EXPECT_EQ(n.click, 0);
    EXPECT_EQ(combo->Text(), "c");
    // The user's choice fires Click then Change.
    QStringList order;
    combo->OnClick = [&](QObject *) { order << "click"; };
    combo->OnChange = [&](QObject *) { order << "change"; };
    emit combo->activated(0);
    EXPECT_EQ(order, QStringList({"click", "change"}));

    n = {};
    auto *memo = new TMemo(form.get());
    memo->OnChange = [&](QObject *) { ++n.change; };
    memo->Lines()->Add("select 1");
    memo->Lines()->Add("from dual");
    EXPECT_EQ(memo->Lines()->Count(), 2);
    EXPECT_EQ(memo->Lines()->Strings(1), "from dual");
    EXPECT_EQ(n.change, 2);
}

TEST_F(FormFixture, ListBoxAndRadioGroupItems)
{
    auto *lb = new TListBox(form.get());
    int clicks = 0;
    lb->OnClick = [&](QObject *) { ++clicks; };
    lb->Items()->AddObjectInt("a", 10);
    lb->Items()->AddObjectInt("b", 20);
    lb->SetItemIndex(1);
    EXPECT_EQ(lb->ItemIndex(), 1);
    EXPECT_EQ(lb->Items()->ObjectInt(1), 20);
    lb->Items()->Delete(0);
    EXPECT_EQ(lb->Items()->ObjectInt(0), 20);
    EXPECT_EQ(clicks, 0);
    EXPECT_THROW(lb->Items()->Strings(5), EListError);

    auto *clb = new TCheckListBox(form.get());
    clb->Items()->Add("x");
    clb->SetChecked(0, true);
    EXPECT_TRUE(clb->Checked(0));

    auto *rg = new TRadioGroup(form.get());
    int rgClicks = 0;
    rg->OnClick = [&](QObject *) { ++rgClicks; };
    rg->Items()->SetCommaText("one,two,three");
    rg->SetColumns(2);
    rg->SetItemIndex(2);
    EXPECT_EQ(rg->ItemIndex(), 2);
    EXPECT_TRUE(rg->Buttons(2)->isChecked());
    EXPECT_EQ(rgClicks, 1);
}

// Colours given before a control stands anywhere reach its widget wherever it goes: onto a coloured
// parent (its own colour or, following the parent, the parent's), into a plain widget, or shown as a
// window of its own.
TEST_F(FormFixture, ColoursGivenBeforePlacingReachTheWidget)
{
    TPanel *p = Panel("P", alClient);
    p->SetColor(clRed);
    const auto role = [](TControl *c, QPalette::ColorRole r) { return c->Widget()->palette().color(r); };
    const struct {
        const char *where;
        bool parentColor;
        TColor window;
    } cases[] = {{"parent", false, clYellow}, {"parent", true, clRed}, {"plain", false, clYellow}, {"window", false, clYellow}};
    QWidget plain;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.where) + (c.parentColor ? " following the parent" : ""));
        auto *l = new TLabel(form.get());
        l->SetColor(clYellow);
        l->Font()->SetColor(clBlue);
        if (c.parentColor)
            l->SetParentColor(true);
        if (std::string(c.where) == "parent")
            l->SetParent(p);
        else if (std::string(c.where) == "plain")
            l->Widget()->setParent(&plain);
        else
            l->Widget()->show();
        EXPECT_EQ(role(l, QPalette::Window), ColorToQColor(c.window));
        EXPECT_EQ(role(l, QPalette::WindowText), ColorToQColor(clBlue));
        l->Widget()->hide();
        delete l;
    }
}

// A label given a caption and a font while its sizing is held is measured once, at the release, to
// the size it would have had measured at each step.
TEST_F(FormFixture, HeldSizingMeasuresOnceAtTheRelease)
{
    auto *direct = new TLabel(form.get());
    Place(direct, "Direct", form.get(), alNone);
    direct->Font()->SetSize(18);
    direct->SetCaption("Надпись надолго");
    auto *held = new TLabel(form.get());
    held->HoldSizing();
    Place(held, "Held", form.get(), alNone);
    const QSize before = held->BoundsRect().size();
    held->Font()->SetSize(18);
    held->SetCaption("Надпись надолго");
    EXPECT_EQ(held->BoundsRect().size(), before);
    held->ReleaseSizing();
    EXPECT_EQ(held->BoundsRect().size(), direct->BoundsRect().size());
    EXPECT_GT(held->Width(), before.width());
    EXPECT_EQ(held->text(), "Надпись надолго");

    // named while held, the caption follows the name; one given after it is what the widget shows
    const struct {
        const char *caption;
        QString shown;
    } buttons[] = {{"Кнопка", "Кнопка"}, {nullptr, "Named"}};
    for (const auto &b : buttons) {
        auto *button = new TButton(form.get());
        button->HoldSizing();
        Place(button, "Named", form.get(), alNone);
        if (b.caption)
            button->SetCaption(QString::fromUtf8(b.caption));
        button->ReleaseSizing();
        EXPECT_EQ(button->text(), b.shown);
        EXPECT_EQ(button->Caption(), b.shown);
        Free(button);
    }
}

TEST_F(FormFixture, LabelMeasuresItsCaption)
{
    auto *l = new TLabel(form.get());
    Place(l, "L", form.get(), alNone);
    l->SetCaption("Some text");
    const int oneLine = l->Height();
    EXPECT_GT(l->Width(), 20);
    l->SetWordWrap(true);
    l->SetWidth(40);
    l->SetCaption("one two three four five six seven eight");
    l->AdjustSize();
    EXPECT_GE(l->Height(), 3 * oneLine);
    EXPECT_EQ(l->Width(), 40);
}

namespace {
// Counts the accessibility interfaces Qt makes for the widgets of one class (the factory makes none itself).
int g_accessibleMade = 0;
const char *g_accessibleClass = nullptr;
QAccessibleInterface *CountingAccessibleFactory(const QString &key, QObject *)
{
    if (g_accessibleClass && key == QLatin1String(g_accessibleClass))
        ++g_accessibleMade;
    return nullptr;
}
} // namespace

// Qt makes an interface for a captioned widget at once and keeps it; with no assistive tool listening
// the first one is let go, and one made when asked keeps following the captions.
TEST_F(FormFixture, CaptionedWidgetsKeepNoAccessibilityNobodyAskedFor)
{
    ASSERT_FALSE(QAccessible::isActive());
    QAccessible::installFactory(CountingAccessibleFactory);
    auto *l = new TLabel(form.get());
    auto *b = new TButton(form.get());
    auto *g = new TGroupBox(form.get());
    struct Case {
        TControl *control;
        const char *qtClass;
    } cases[] = {{l, "QLabel"}, {b, "QPushButton"}, {g, "QGroupBox"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.qtClass);
        g_accessibleClass = c.qtClass;
        g_accessibleMade = 0;
        c.control->SetCaption(QStringLiteral("Первая"));
        EXPECT_EQ(g_accessibleMade, 1) << "Qt makes one as the text is set";
        QAccessibleInterface *asked = QAccessible::queryAccessibleInterface(c.control->Widget());
        ASSERT_NE(asked, nullptr);
        EXPECT_EQ(g_accessibleMade, 2) << "the first was let go: asked for, it is made again";
        EXPECT_EQ(asked->text(QAccessible::Name), QStringLiteral("Первая"));
        c.control->SetCaption(QStringLiteral("Вторая"));
        QAccessibleInterface *again = QAccessible::queryAccessibleInterface(c.control->Widget());
        EXPECT_EQ(g_accessibleMade, 2) << "only the first is let go";
        EXPECT_EQ(again, asked);
        EXPECT_EQ(again->text(QAccessible::Name), QStringLiteral("Вторая"));
    }
    g_accessibleClass = nullptr;
    QAccessible::removeFactory(CountingAccessibleFactory);
}

TEST_F(FormFixture, SplitterResizesItsNeighbourWithinLimits)
{
    TPanel *left = Panel("Left", alLeft, 100);
    left->Constraints()->SetMaxWidth(150);
    auto *sp = new TSplitter(form.get());
    sp->SetLeft(100);
    Place(sp, "Sp", form.get(), alLeft);
    Panel("Client", alClient);
    ASSERT_EQ(sp->FindControl(), left);
    EXPECT_EQ(sp->MoveBy(30), 30);
    EXPECT_EQ(left->Width(), 130);
    EXPECT_EQ(sp->Left(), 130);
    sp->MoveBy(100);
    EXPECT_EQ(left->Width(), 150);
    sp->MoveBy(-500);
    EXPECT_EQ(left->Width(), sp->MinSize());
}

TEST_F(FormFixture, ResizeEventsAndTabOrder)
{
    TPanel *p = Panel("P", alNone, 50);
    QList<QSize> sizes;
    p->OnResize = [&](QObject *) { sizes << QSize(p->Width(), p->Height()); };
    p->SetBounds(5, 5, 60, 50);
    p->SetBounds(7, 7, 60, 50); // a move only
    EXPECT_EQ(sizes, QList<QSize>({QSize(60, 50)}));

    auto *e1 = new TEdit(form.get());
    auto *e2 = new TEdit(form.get());
    auto *e3 = new TEdit(form.get());
    for (TEdit *e : {e1, e2, e3})
        e->SetParent(p);
    EXPECT_EQ(e3->TabOrder(), 2);
    e3->SetTabOrder(0);
    EXPECT_EQ(e3->TabOrder(), 0);
    EXPECT_EQ(e1->TabOrder(), 1);
    EXPECT_EQ(e2->TabOrder(), 2);
    auto *loose = new TEdit(form.get());
    EXPECT_EQ(loose->TabOrder(), -1);
}

// Tab walks the controls of a parent in the order they were placed, then in the order set.
TEST_F(FormFixture, TabWalksTheControlsInTheirTabOrder)
{
    TPanel *p = Panel("P", alClient);
    QList<TWinControl *> placed;
    for (int i = 0; i < 9; ++i) {
        TWinControl *c = i % 3 == 1 ? static_cast<TWinControl *>(new TComboBox(form.get()))
                         : i % 3 == 2 ? static_cast<TWinControl *>(new TButton(form.get()))
                                      : static_cast<TWinControl *>(new TEdit(form.get()));
        c->SetBounds(4, 4 + i * 24, 120, 22);
        placed << Place(c, QStringLiteral("C%1").arg(i), p, alNone);
    }
    form->Show();
    form->Widget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form->Widget()));
    const auto walk = [&](TWinControl *from) {
        from->SetFocus();
        QList<TWinControl *> seen;
        for (int i = 0; i < placed.size(); ++i) {
            seen << from;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            const auto at = std::find_if(placed.cbegin(), placed.cend(),
                                         [](TWinControl *c) { return c->Widget() == QApplication::focusWidget(); });
            if (at == placed.cend())
                break;
            from = *at;
        }
        return seen;
    };
    EXPECT_EQ(walk(placed.first()), placed);
    placed.last()->SetTabOrder(0);
    placed.move(placed.size() - 1, 0);
    EXPECT_EQ(walk(placed.first()), placed);
}

TEST_F(FormFixture, MouseClicksAndAutoSizedPanels)
{
    TPanel *p = Panel("P", alNone, 50);
    QStringList events;
    p->OnClick = [&](QObject *) { events << "click"; };
    p->OnDblClick = [&](QObject *) { events << "dbl"; };
    p->OnMouseDown = [&](QObject *, TMouseButton b, TShiftState, int x, int y) {
        events << QString("down %1 %2,%3").arg(int(b)).arg(x).arg(y);
    };
    auto send = [&](QEvent::Type t, QPoint pos) {
        QMouseEvent e(t, pos, p->Widget()->mapToGlobal(pos), Qt::LeftButton,
                      t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(p->Widget(), &e);
    };
    send(QEvent::MouseButtonPress, {5, 6});
    send(QEvent::MouseButtonRelease, {5, 6});
    send(QEvent::MouseButtonDblClick, {5, 6});
    send(QEvent::MouseButtonRelease, {5, 6});
    send(QEvent::MouseButtonPress, {5, 6});
    send(QEvent::MouseButtonRelease, {500, 6}); // released outside: no click
    EXPECT_EQ(events, QStringList({"down 0 5,6", "click", "dbl", "down 0 5,6", "down 0 5,6"}));

    TPanel *host = Panel("Host", alNone, 10);
    host->SetBevelOuter(bvNone);
    host->SetAutoSize(true);
    auto *inner = new TPanel(form.get());
    inner->SetBounds(0, 0, 70, 40);
    inner->SetParent(host);
    EXPECT_EQ(host->Width(), 70);
    EXPECT_EQ(host->Height(), 40);
    inner->SetWidth(90);
    EXPECT_EQ(host->Width(), 90);
}

TEST_F(FormFixture, DragAndDropBetweenControls)
{
    form->Show();
    TPanel *source = Panel("Source", alLeft, 100);
    TPanel *target = Panel("Target", alClient);
    TPanel *refusing = Panel("Refusing", alRight, 100);
    source->SetDragMode(dmAutomatic);
    QStringList events;
    target->OnDragOver = [&](QObject *, QObject *src, int, int, TDragState st, bool &accept) {
        accept = src == source->Widget();
        events << QString("over %1").arg(int(st));
    };
    target->OnDragDrop = [&](QObject *, QObject *src, int x, int) {
        events << QString("drop %1").arg(src == source->Widget() && x >= 0 ? "ok" : "bad");
    };
    refusing->OnDragOver = [&](QObject *, QObject *, int, int, TDragState, bool &accept) { accept = false; };
    source->OnEndDrag = [&](QObject *, QObject *t, int, int) { events << (t == target->Widget() ? "end target" : "end none"); };
    int clicks = 0;
    source->OnClick = [&](QObject *) { ++clicks; };

    auto send = [&](QEvent::Type t, QPoint globalPos) {
        const QPoint local = source->Widget()->mapFromGlobal(globalPos);
        QMouseEvent e(t, local, globalPos, Qt::LeftButton, t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(source->Widget(), &e);
    };
    const QPoint from = source->Widget()->mapToGlobal(QPoint(10, 10));
    const QPoint over = target->Widget()->mapToGlobal(QPoint(20, 20));
    send(QEvent::MouseButtonPress, from);
    send(QEvent::MouseMove, from + QPoint(1, 0)); // below the threshold: no drag yet
    EXPECT_FALSE(source->Dragging());
    send(QEvent::MouseMove, over);
    EXPECT_TRUE(source->Dragging());
    EXPECT_EQ(TControl::DragTarget(), target);
    send(QEvent::MouseMove, over + QPoint(5, 5));
    send(QEvent::MouseButtonRelease, over + QPoint(5, 5));
    EXPECT_EQ(events, QStringList({"over 0", "over 2", "over 2", "drop ok", "end target"}));
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(source->Dragging());

    // Dropped where nobody accepts: no drop, the end reports no target.
    events.clear();
    const QPoint refuse = refusing->Widget()->mapToGlobal(QPoint(5, 5));
    send(QEvent::MouseButtonPress, from);
    send(QEvent::MouseMove, refuse);
    send(QEvent::MouseButtonRelease, refuse);
    EXPECT_EQ(events, QStringList({"end none"}));
}

// Edited boxes side by side, clicked into and typed in by turns, each complete from their own items,
// without regard to case, items added before or after the box was first used.
TEST_F(FormFixture, EditedBoxesCompleteEachFromTheirOwnItems)
{
    form->Show();
    form->Widget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form->Widget()));
    const struct {
        const char *name;
        QStringList items;
    } boxes[] = {{"Years", {"2019", "2020", "2024"}}, {"Months", {"april", "august", "march"}}, {"Kinds", {}}};
    QList<TComboBox *> combos;
    int top = 4;
    for (const auto &b : boxes) {
        auto *combo = new TComboBox(form.get());
        combo->SetBounds(4, top, 160, 22);
        top += 30;
        Place(combo, b.name, form.get(), alNone);
        for (const QString &item : b.items)
            combo->Items()->Add(item);
        combos << combo;
    }
    const auto type = [](TComboBox *combo, const QString &text) {
        QTest::mouseClick(combo->lineEdit(), Qt::LeftButton, {}, QPoint(10, combo->lineEdit()->height() / 2));
        EXPECT_TRUE(QTest::qWaitFor([&] { return combo->hasFocus(); }, 5000)) << combo->Name().toStdString();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier); // over what was typed before
        QTest::keyClicks(QApplication::focusWidget(), text);
        return combo->Text();
    };
    EXPECT_EQ(type(combos[1], "AUG").toLower(), "august") << "the typed part keeps its case";
    EXPECT_EQ(type(combos[0], "202"), "2020");
    EXPECT_EQ(type(combos[2], "lo"), "lo") << "nothing to complete from";
    combos[2]->Items()->Add("list");
    combos[2]->Items()->Add("lookup");
    EXPECT_EQ(type(combos[2], "lo"), "lookup");
    EXPECT_EQ(type(combos[1], "ma"), "march");
    EXPECT_EQ(type(combos[0], "2024"), "2024");
}

// A combo box, edited or a list only, shows its colour in its edit, completes what is typed, opens its
// list with a scroll bar beside more items than it shows, and takes the choice made there.
TEST_F(FormFixture, ComboBoxListsOpenCompleteAndTakeAChoiceInEitherStyle)
{
    form->Show();
    form->Widget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form->Widget()));
    for (const TComboBoxStyle style : {csDropDown, csDropDownList}) {
        SCOPED_TRACE(int(style));
        auto *combo = new TComboBox(form.get());
        combo->SetBounds(4, 4, 160, 22);
        Place(combo, style == csDropDown ? "Edited" : "Listed", form.get(), alNone);
        combo->SetStyle(style);
        combo->SetDropDownCount(8);
        for (int i = 0; i < 100; ++i)
            combo->Items()->Add(QStringLiteral("item %1").arg(i, 2, 10, QLatin1Char('0')));
        combo->SetColor(clYellow);
        if (style == csDropDown) {
            EXPECT_EQ(combo->lineEdit()->palette().color(QPalette::Base), ColorToQColor(clYellow));
        }
        int changes = 0;
        combo->OnChange = [&](QObject *) { ++changes; };
        combo->SetFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return combo->hasFocus(); }, 5000));

        if (style == csDropDown) {
            QTest::keyClicks(QApplication::focusWidget(), "ITEM 2");
            EXPECT_EQ(combo->Text().compare("item 20", Qt::CaseInsensitive), 0) << combo->Text().toStdString();
            changes = 0;
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
        ASSERT_TRUE(QTest::qWaitFor([&] { return combo->view()->isVisible(); }, 5000));
        EXPECT_TRUE(combo->view()->verticalScrollBar()->isVisible()) << "100 items: more than the list shows";
        QTest::keyClick(combo->view(), Qt::Key_End);
        QTest::keyClick(combo->view(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !combo->view()->isVisible(); }, 5000));
        EXPECT_EQ(combo->Text(), "item 99");
        EXPECT_EQ(combo->ItemIndex(), 99);
        EXPECT_GE(changes, 1);
        Free(combo);
    }
}

// A control's handlers are made as one block when the first of them is set; reading, clearing and copying
// them, and running them from real events, work as on plain members.
TEST_F(FormFixture, HandlersAreKeptInOneBlockMadeWhenTheFirstIsSet)
{
    TPanel *panel = Panel("Panel", alNone, 40);
    auto *edit = Place(new TEdit(form.get()), "Edit", form.get(), alNone);
    for (TWinControl *c : {static_cast<TWinControl *>(panel), static_cast<TWinControl *>(edit)}) {
        EXPECT_EQ(c->TControlHandlers::m_handlers.Find(), nullptr);
        EXPECT_EQ(c->TWinControlHandlers::m_handlers.Find(), nullptr);
        EXPECT_FALSE(c->OnClick);
        EXPECT_FALSE(c->OnKeyDown);
    }
    panel->OnClick = nullptr;
    EXPECT_EQ(panel->TControlHandlers::m_handlers.Find(), nullptr) << "clearing a handler never set makes no block";

    QStringList calls;
    panel->OnResize = [&](QObject *sender) { calls << QStringLiteral("resize %1").arg(sender == panel->Widget()); };
    EXPECT_NE(panel->TControlHandlers::m_handlers.Find(), nullptr);
    EXPECT_EQ(panel->TWinControlHandlers::m_handlers.Find(), nullptr) << "the key handlers wait for one of theirs";
    EXPECT_TRUE(panel->OnResize);
    EXPECT_FALSE(panel->OnClick);
    panel->SetWidth(60);
    EXPECT_EQ(calls, QStringList{QStringLiteral("resize 1")});

    // copied from one control to another, and out
    edit->OnDblClick = panel->OnResize;
    const TNotifyEvent copied = panel->OnResize.Get();
    calls.clear();
    edit->OnDblClick(edit->Widget());
    copied(panel->Widget());
    EXPECT_EQ(calls, (QStringList{QStringLiteral("resize 0"), QStringLiteral("resize 1")}));
    panel->OnResize = nullptr;
    EXPECT_FALSE(panel->OnResize);
    EXPECT_TRUE(edit->OnDblClick) << "a copy stays when its source is cleared";

    // a handler with reference parameters, run by real keys: "a" swallowed, "b" typed
    edit->OnKeyDown = [](QObject *, int &key, TShiftState) {
        if (key == Qt::Key_A)
            key = 0;
    };
    EXPECT_NE(edit->TWinControlHandlers::m_handlers.Find(), nullptr);
    QTest::keyClick(edit, Qt::Key_A);
    QTest::keyClick(edit, Qt::Key_B);
    EXPECT_EQ(edit->Text(), QStringLiteral("b"));
}

// A control born on a parent that shows its font keeps none of its own and follows the parent's widget;
// what it shows stays what its own font and ParentFont say when the parent's font changes, when it moves
// to a parent of another font, and under a control between them that follows the parent.
TEST_F(FormFixture, FontsHandedDownByTheWidgetsStayTheControlsOwn)
{
    TPanel *p = Panel("P", alClient);
    TPanel *q = Panel("Q", alTop, 40, p);
    const auto made = [&](TWinControl *parent, const char *name, bool parentFont) {
        TLabel *l = nullptr;
        {
            TBornOn on(parent->ClientWidget());
            l = new TLabel(form.get());
        }
        Place(l, name, parent, alNone);
        l->SetParentFont(parentFont);
        return l;
    };
    TLabel *follows = made(p, "Follows", true);
    TLabel *own = made(p, "Own", false);
    TLabel *below = made(q, "Below", false);
    EXPECT_FALSE(own->Widget()->testAttribute(Qt::WA_SetFont)) << "no font of its own while it shows the parent's";
    const auto px = [](TControl *c) { return c->Widget()->font().pixelSize(); };
    EXPECT_EQ(px(own), 11);

    p->Font()->SetHeight(-20);
    EXPECT_EQ(px(p), 20);
    EXPECT_EQ(px(follows), 20);
    EXPECT_EQ(px(q), 20);
    EXPECT_EQ(px(own), 11) << "its own font, not the parent's";
    EXPECT_EQ(px(below), 11) << "its own font under a panel that follows the parent";

    TPanel *big = Panel("Big", alBottom, 40);
    big->Font()->SetHeight(-24);
    TLabel *moved = made(form.get(), "Moved", false);
    moved->SetParent(big);
    EXPECT_EQ(px(moved), 11);
    moved->SetParentFont(true);
    EXPECT_EQ(px(moved), 24);
}

// The same for colours: a colour of the control's own that the palette handed down already gives is not
// set on its widget, and stays when the parent's changes, under a panel that follows, and after a move.
TEST_F(FormFixture, ColoursHandedDownByTheWidgetsStayTheControlsOwn)
{
    TPanel *p = Panel("P", alClient);
    p->SetColor(clBtnFace);
    TPanel *q = Panel("Q", alTop, 40, p);
    q->SetParentColor(true);
    const auto label = [&](TWinControl *parent, const char *name, TColor color) {
        auto *l = new TLabel(form.get());
        Place(l, name, parent, alNone);
        l->SetColor(color);
        return l;
    };
    TLabel *own = label(p, "Own", clBtnFace);
    TLabel *below = label(q, "Below", clBtnFace);
    EXPECT_FALSE(own->ParentColor());
    EXPECT_FALSE(own->Widget()->testAttribute(Qt::WA_SetPalette)) << "no palette of its own while the parent's gives it";
    const auto window = [](TControl *c) { return c->Widget()->palette().color(QPalette::Window); };

    for (const TColor step : {clRed, clYellow, clBtnFace}) {
        p->SetColor(step);
        EXPECT_EQ(window(q), ColorToQColor(step));
        EXPECT_EQ(window(own), ColorToQColor(clBtnFace));
        EXPECT_EQ(window(below), ColorToQColor(clBtnFace));
    }
    TPanel *red = Panel("Red", alBottom, 40);
    red->SetColor(clRed);
    TLabel *moved = label(p, "Moved", clBtnFace);
    moved->SetParent(red);
    EXPECT_EQ(window(moved), ColorToQColor(clBtnFace));
    moved->SetParentColor(true);
    EXPECT_EQ(window(moved), ColorToQColor(clRed));

    // an edit's window colour drawn disabled too, by itself or under a disabled panel
    TPanel *box = Panel("Box", alBottom, 40);
    auto *edit = new TEdit(form.get());
    Place(edit, "Edit", box, alNone);
    auto *other = new TEdit(form.get());
    Place(other, "Other", box, alNone);
    const auto base = [](TControl *c) { return c->Widget()->palette().color(QPalette::Disabled, QPalette::Base); };
    const QColor white = ColorToQColor(clWindow);
    EXPECT_EQ(edit->Widget()->palette().color(QPalette::Active, QPalette::Base), white);
    edit->SetEnabled(false);
    EXPECT_EQ(base(edit), white);
    box->SetEnabled(false);
    EXPECT_FALSE(other->Widget()->isEnabled());
    EXPECT_EQ(base(other), white);
}

// A picture's icon is made once and shared; a picture replaced gives the new one.
TEST(ImageList, IconsAreSharedUntilThePictureChanges)
{
    TImageList list(nullptr);
    QPixmap red(16, 16);
    red.fill(Qt::red);
    const int i = list.Add(red);
    const QIcon first = list.GetIcon(i);
    EXPECT_EQ(first.cacheKey(), list.GetIcon(i).cacheKey());
    QPixmap blue(16, 16);
    blue.fill(Qt::blue);
    list.Replace(i, blue);
    const QIcon replaced = list.GetIcon(i);
    EXPECT_NE(replaced.cacheKey(), first.cacheKey());
    EXPECT_EQ(replaced.pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::blue));
    list.Delete(i);
    EXPECT_TRUE(list.GetIcon(i).isNull());
}

namespace {

// One child as a task object's build makes it: born at a place of its own, parented unaligned, then its
// alignment, size and visibility read, then put after its siblings (left, top, bottom), as the task runtime
// does. model mirrors it on records, the whole engine run at each change, as placing one at a time did.
struct BuildStep {
    TAlign align;
    int size;
    bool visible;
    bool after;
};

struct AlignModel {
    QRect client;
    std::vector<TLayoutItem> items;
    void Pass(int aligning) { TAlignLayout::AlignControls(items, client, aligning); }
    void Bounds(int i, QRect r)
    {
        if (r == items[i].Bounds)
            return;
        items[i].Bounds = r;
        if (items[i].Align != alNone && items[i].Visible)
            Pass(i);
    }
    void Build(const BuildStep &s, int parentHeight)
    {
        TLayoutItem it;
        it.Bounds = QRect(3, 4, 17, 13);
        items.push_back(it);
        const int i = int(items.size()) - 1;
        Pass(i);
        items[i].Align = s.align;
        Pass(i);
        QRect r = items[i].Bounds;
        if (s.align == alLeft || s.align == alRight || s.align == alClient)
            r.setWidth(s.size);
        else
            r.setHeight(s.size);
        Bounds(i, r);
        if (!s.visible) {
            items[i].Visible = false;
            if (items[i].Align != alNone)
                Pass(i);
        }
        if (!s.after)
            return;
        int right = 0, bottom = 0;
        for (const TLayoutItem &o : items) {
            right = std::max(right, o.Bounds.left() + o.Bounds.width());
            bottom = std::max(bottom, o.Bounds.top() + o.Bounds.height());
        }
        r = items[i].Bounds;
        if (s.align == alLeft)
            r.moveLeft(right);
        else if (s.align == alTop)
            r.moveTop(bottom);
        else if (s.align == alBottom)
            r.moveTop(parentHeight);
        Bounds(i, r);
    }
};

TPanel *BuildChild(TComponent *owner, TWinControl *parent, const BuildStep &s, bool held)
{
    std::optional<TPlacingHeld> placing;
    if (held)
        placing.emplace();
    auto *p = new TPanel(owner);
    p->SetBounds(3, 4, 17, 13);
    p->SetParent(parent);
    p->SetAlign(s.align);
    if (s.align == alLeft || s.align == alRight || s.align == alClient)
        p->SetWidth(s.size);
    else
        p->SetHeight(s.size);
    if (!s.visible)
        p->Hide();
    if (s.after) {
        int right = 0, bottom = 0;
        for (const TControl *c : parent->ControlList()) {
            right = std::max(right, c->Left() + c->Width());
            bottom = std::max(bottom, c->Top() + c->Height());
        }
        if (s.align == alLeft)
            p->SetLeft(right);
        else if (s.align == alTop)
            p->SetTop(bottom);
        else if (s.align == alBottom)
            p->SetTop(parent->Height());
    }
    return p;
}

} // namespace

TEST_F(FormFixture, AlignedChildrenBuiltHeldLieAsPlacedOneAtATime)
{
    // Three children after two standing ones, in every order of every alignment, with sizes that tie (0),
    // a hidden one, with and without the place after the siblings; then the parent resized.
    const std::vector<std::vector<int>> sizes = {{20, 35, 10}, {0, 25, 25}, {40, 0, 0}};
    const std::vector<TAlign> aligns = {alNone, alTop, alBottom, alLeft, alRight, alClient};
    int cases = 0;
    for (TAlign a0 : aligns)
        for (TAlign a1 : aligns)
            for (TAlign a2 : aligns)
                for (const auto &size : sizes)
                    for (int hidden = -1; hidden < 3; hidden += 2)
                        for (bool after : {true, false}) {
                            const TAlign a[3] = {a0, a1, a2};
                            std::vector<BuildStep> steps = {{alTop, 15, true, true}, {alLeft, 30, true, true}};
                            for (int k = 0; k < 3; ++k)
                                steps.push_back({a[k], size[k], k != hidden, after});
                            for (bool held : {true, false}) {
                                auto *parent = Place(new TPanel(form.get()), QString(), form.get(), alNone);
                                parent->SetBounds(0, 0, 200, 120);
                                AlignModel model{parent->AlignRect(), {}};
                                std::vector<TPanel *> built;
                                for (size_t k = 0; k < steps.size(); ++k) {
                                    model.Build(steps[k], parent->Height());
                                    built.push_back(BuildChild(form.get(), parent, steps[k], held && k >= 2));
                                }
                                const auto compare = [&](const char *when) {
                                    for (size_t k = 0; k < built.size(); ++k)
                                        ASSERT_EQ(built[k]->BoundsRect(), model.items[k].Bounds)
                                            << when << ": child " << k << " of " << int(a0) << int(a1) << int(a2)
                                            << " sizes " << size[0] << "," << size[1] << "," << size[2] << " hidden "
                                            << hidden << " after " << after << " held " << held;
                                };
                                compare("built");
                                parent->SetBounds(0, 0, 260, 90);
                                model.client = parent->AlignRect();
                                model.Pass(-1);
                                compare("resized");
                                for (TPanel *p : built)
                                    delete p;
                                delete parent;
                                ++cases;
                            }
                        }
    EXPECT_EQ(cases, 6 * 6 * 6 * 3 * 2 * 2 * 2);
}
