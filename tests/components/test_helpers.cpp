/*
 * Checks the helper functions shared by the controls: naming, colour and ratio arithmetic, moves
 * within a list, placing a control after its siblings, and measuring the tree pane. Most tests are
 * small tables of inputs and expected results. The long randomized one compares the corner an
 * owner keeps up to date with a plain walk over its controls, after each change to them. Tests
 * that alter the process-wide button layout put the old value back.
 */
#include "components/ControlHelpers.h"
#include "components/TreeViews.h"
#include "platform/core/Strings.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/StdCtrls.h"

#include <QPointer>
#include <QStyle>
#include <memory>
#include <random>

#include <gtest/gtest.h>

using namespace kv;

TEST(ControlHelpers, TranslitIdent)
{
    // Cyrillic letters become lower-case Latin ones, and other characters become their code
    // between underscores. In the second case the space is 32 and the digit 1 is 49, which gives
    // imja, _32_ and _49_ run together. A Latin N is also written as a code, 78.
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("ДАТА"), QStringLiteral("data")},
        {QStringLiteral("Имя 1"), QStringLiteral("imja_32__49_")},
        {QStringLiteral("N"), QStringLiteral("_78_")},
        {QStringLiteral("щёлк"), QStringLiteral("shchelk")},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(TranslitIdent(in), out) << in.toStdString();
    // A name that already works as an identifier is kept with its case. One starting with a digit
    // is transliterated as a whole, so the A in "1A" turns into _65_ as well.
    EXPECT_EQ(FieldComponentName(QStringLiteral("SUM_1")), QStringLiteral("SUM_1"));
    EXPECT_EQ(FieldComponentName(QStringLiteral("Сумма")), QStringLiteral("summa"));
    EXPECT_EQ(FieldComponentName(QStringLiteral("1A")), QStringLiteral("_49__65_"));
}

TEST(ControlHelpers, ColoursRatiosAndNames)
{
    // Each channel drops by 60 and stops at zero: 59 gives 0, 60 gives 0 and 255 gives 195.
    EXPECT_EQ(DarkenColor(RGBColor(59, 60, 255)), RGBColor(0, 0, 195));
    // 7 times 1.5 is 10.5 and ends at 10, while -10.5 ends at -10, so halves here do not move away
    // from zero. A ratio of zero returns the second argument instead.
    EXPECT_EQ(ScaleByRatio(7, 99, 1.5f), 10);
    EXPECT_EQ(ScaleByRatio(7, 99, 0.0f), 99);
    EXPECT_EQ(ScaleByRatio(-7, 99, 1.5f), -10);
    EXPECT_FLOAT_EQ(CalcRatio(1, 4), 0.25f);

    TStringList list;
    list.Add(QStringLiteral("Form"));
    // The suffix is added when the list already holds the name. The comparison is case-sensitive,
    // so "form" does not clash with "Form", and a null list leaves the name alone.
    EXPECT_EQ(UniqueCopyName(&list, QStringLiteral("Form"), 2), QStringLiteral("Form - дубль[2]"));
    EXPECT_EQ(UniqueCopyName(&list, QStringLiteral("form"), 2), QStringLiteral("form"));
    EXPECT_EQ(UniqueCopyName(nullptr, QStringLiteral("Form"), 2), QStringLiteral("Form"));
    EXPECT_EQ(IndexOfText(&list, QStringLiteral("Form")), 0);
    EXPECT_EQ(IndexOfText(nullptr, QStringLiteral("Form")), -1);

    for (TAlign a : {alNone, alTop, alBottom, alLeft, alRight, alClient}) {
        // A side is stored when the alignment leaves it to the control: a left-aligned control
        // keeps its own width but takes its height from the parent.
        EXPECT_EQ(WidthStoredForAlign(a), a == alNone || a == alLeft || a == alRight);
        EXPECT_EQ(HeightStoredForAlign(a), a == alNone || a == alTop || a == alBottom);
    }
    EXPECT_EQ(CheckImageIndex(true), 27);
    EXPECT_EQ(CheckImageIndex(false), 26);
}

TEST(ControlHelpers, ShiftDestinationWrapsAtTheEnds)
{
    struct Case { int count, selected, direction, want; };
    // Direction 0 steps back and 1 steps forward, both wrapping round. Direction 2 goes to the
    // first place, or to the last when already at the first, and 3 goes to the last. An unknown
    // direction or no selection gives -1.
    const std::vector<Case> cases{
        {5, 0, 0, 4}, {5, 3, 0, 2}, {5, 4, 1, 0}, {5, 1, 1, 2}, {5, 0, 2, 4},
        {5, 3, 2, 0}, {5, 1, 3, 4}, {5, 1, 7, -1}, {5, -1, 0, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ShiftDestination(c.count, c.selected, c.direction), c.want)
            << c.selected << " dir " << c.direction;
}

TEST(ControlHelpers, PlaceAfterSiblingsAndComponentPath)
{
    TForm form(nullptr);
    form.SetName(QStringLiteral("Owner"));
    auto *a = new TPanel(&form);
    a->SetBounds(0, 0, 120, 30);
    auto *b = new TPanel(&form);
    b->SetBounds(40, 40, 40, 50);
    auto *c = new TPanel(&form);
    c->SetName(QStringLiteral("Row"));
    c->SetBounds(0, 0, 30, 10);
    c->SetAlign(alLeft);
    // The furthest right edge is that of the first panel, 0 + 120; the second ends at 40 + 40 =
    // 80.
    PlaceAfterSiblings(&form, c);
    EXPECT_EQ(c->Left(), 120);
    auto *d = new TPanel(&form);
    d->SetBounds(0, 0, 10, 10);
    d->SetAlign(alTop);
    // For a top-aligned control the furthest bottom edge counts: the second panel ends at 40 + 50
    // = 90, the first at 30.
    PlaceAfterSiblings(&form, d);
    EXPECT_EQ(d->Top(), 90);
    EXPECT_EQ(ComponentPath(c), QStringLiteral("Owner->Row"));
    EXPECT_EQ(ComponentPath(nullptr), QString());
}

namespace {

// What PlaceAfterSiblings found by walking every control the owner owns, kept here as the reference.
QPoint CornerByWalk(const TComponent *owner)
{
    // Starting from zero keeps the corner from going negative when the controls lie left of or
    // above the origin, or when there are none.
    int right = 0, bottom = 0;
    // The walk follows ownership, not parentage, and skips components that are not controls.
    for (TComponent *c : owner->ComponentList())
        if (auto *ctl = dynamic_cast<TControl *>(c)) {
            right = std::max(right, ctl->Left() + ctl->Width());
            bottom = std::max(bottom, ctl->Top() + ctl->Height());
        }
    return {right, bottom};
}

} // namespace

// Random sets of controls owned, parented, aligned, hidden, constrained, moved, placed (held or at once),
// handed to other owners and freed: at every step the owner's kept corner is the walk's, and a control
// placed after its siblings lands where the walk would put it.
TEST(ControlHelpers, PlaceAfterSiblingsFindsThePlaceAWalkOfTheSiblingsFinds)
{
    // The fixed seed makes a failing round repeatable. The generator's sequence is set by the C++
    // standard, but that of the library distributions is not, hence the plain remainder below.
    std::mt19937 random(20261217);
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    const TAlign aligns[] = {alNone, alTop, alBottom, alLeft, alRight, alClient};
    int placedChecked = 0;
    for (int round = 0; round < 2000; ++round) {
        // freed as the program frees (kv::Free): a control may stand on one owned by the other form
        std::unique_ptr<TForm, void (*)(TForm *)> form(Create<TForm>(nullptr), [](TForm *f) { Free(f); });
        form->SetBounds(0, 0, 300 + pick(200), 200 + pick(200));
        std::unique_ptr<TForm, void (*)(TForm *)> other(Create<TForm>(nullptr), [](TForm *f) { Free(f); });
        // the owners watched: the form, another form, and panels the form owns that own controls in turn
        QList<QPointer<QWidget>> owners{form->Widget(), other->Widget()};
        // Guarded pointers, because freeing a control also frees what it owns; entries for
        // destroyed widgets turn null and are passed over by live().
        QList<QPointer<QWidget>> controls;
        QList<QPointer<QWidget>> orphans; // of no owner: freed at the end of the round
        const auto live = [](const QList<QPointer<QWidget>> &list) {
            QList<TControl *> out;
            for (const QPointer<QWidget> &w : list)
                if (w)
                    if (TControl *c = TControl::FromWidget(w))
                        out << c;
            return out;
        };
        // Null when the list is empty, so the steps below test the control before using it.
        const auto anyOf = [&](const QList<TControl *> &list) { return list.isEmpty() ? nullptr : list[pick(int(list.size()))]; };
        // Candidates are the form, no parent at all, and about a third of the live windowed
        // controls.
        const auto parents = [&] {
            QList<TWinControl *> out{form.get(), nullptr};
            for (TControl *c : live(controls))
                if (auto *w = dynamic_cast<TWinControl *>(c); w && pick(3) == 0)
                    out << w;
            return out;
        };
        const auto setParent = [&](TControl *c) {
            const QList<TWinControl *> ps = parents();
            TWinControl *p = ps[pick(int(ps.size()))];
            // A control may not be put inside itself or inside something it contains, as that
            // would close a loop of parents.
            if (p && (p == c || (dynamic_cast<TWinControl *>(c) && dynamic_cast<TWinControl *>(c)->ContainsControl(p))))
                return;
            c->SetParent(p);
        };
        const auto randomBounds = [&](TControl *c) { c->SetBounds(pick(300) - 20, pick(300) - 20, pick(120), pick(90)); };
        bool failed = false;
        // Records the mismatch and sets a flag rather than asserting, since an assertion would
        // leave just the lambda and the steps would go on.
        const auto check = [&](const char *step) {
            for (TControl *o : live(owners))
                if (o->OwnedCorner() != CornerByWalk(o)) {
                    ADD_FAILURE() << "round " << round << " after " << step << ": kept " << o->OwnedCorner().x() << ","
                                  << o->OwnedCorner().y() << " walked " << CornerByWalk(o).x() << "," << CornerByWalk(o).y();
                    failed = true;
                }
        };
        // Once on the orphan list a control is not given an owner again, because the end of the
        // round frees it by hand.
        const auto orphan = [&](TControl *c) { return orphans.contains(c->Widget()); };
        const int steps = 5 + pick(40);
        for (int step = 0; step < steps; ++step) {
            // Collected afresh at each step: an earlier step may have freed controls, and these
            // are raw pointers.
            const QList<TControl *> cs = live(controls);
            const QList<TControl *> os = live(owners);
            TControl *c = anyOf(cs);
            const char *what = "a placing";
            // Numbers 0 to 11 are drawn: two of them create a control, and 11 falls to the default
            // branch, the direct check of a placing.
            switch (pick(12)) {
            case 0:
            case 1: { // a new control of one of the owners (or none), somewhere
                TComponent *owner = pick(8) == 0 ? nullptr : os[pick(int(os.size()))];
                TControl *n = pick(2) ? static_cast<TControl *>(new TPanel(owner)) : new TLabel(owner);
                if (!owner)
                    orphans << n->Widget();
                randomBounds(n);
                n->SetAlign(aligns[pick(6)]);
                if (pick(4) == 0)
                    n->SetVisible(false);
                setParent(n);
                controls << n->Widget();
                // Some windowed controls owned by the form become watched owners themselves, so
                // corners are also checked one level further down.
                if (auto *w = dynamic_cast<TWinControl *>(n); w && owner == form.get() && pick(4) == 0)
                    owners << w->Widget();
                what = "a new control";
                break;
            }
            case 2:
                if (c)
                    randomBounds(c);
                what = "a move";
                break;
            case 3:
                if (c)
                    c->SetAlign(aligns[pick(6)]);
                what = "an alignment";
                break;
            case 4:
                if (c)
                    c->SetVisible(!c->Visible());
                what = "a visibility";
                break;
            case 5:
                if (c)
                    setParent(c);
                what = "a parent";
                break;
            case 6:
                if (c && !orphan(c)) { // handed to another owner
                    TComponent *to = os[pick(int(os.size()))];
                    // Handing a control to itself, or to something it owns directly or through
                    // others, would make a loop of owners.
                    if (to != c && !to->OwnerChain().contains(c))
                        to->InsertComponent(c);
                }
                what = "a new owner";
                break;
            case 7:
                if (c && !orphan(c)) {
                    if (c->Owner())
                        c->Owner()->RemoveComponent(c);
                    orphans << c->Widget();
                }
                what = "a removal from its owner";
                break;
            case 8:
                if (c)
                    Free(c);
                what = "a control freed";
                break;
            case 9:
                if (c) {
                    c->Constraints()->SetMinHeight(pick(3) * 20);
                    c->Constraints()->SetMaxWidth(pick(3) * 40);
                }
                what = "constraints";
                break;
            case 10: { // placed as a build places them, held and aligned at the release
                // The hold ends with this block, before check() runs, so the corner is compared
                // after the held placings have been carried out.
                TPlacingHeld held;
                // One to four placings, and the same control may be drawn more than once under a
                // single hold.
                for (int k = pick(4); k >= 0; --k)
                    if (TControl *p = anyOf(cs); p && p->Owner())
                        PlaceAfterSiblings(p->Owner(), p);
                    else if (p)
                        PlaceAfterSiblings(form.get(), p);
                break;
            }
            default: { // a control of no parent placed after an owner's controls: the walk's place
                TComponent *owner = os[pick(int(os.size()))];
                auto *probe = new TPanel(pick(2) ? owner : nullptr);
                probe->SetBounds(pick(50), pick(50), 1 + pick(60), 1 + pick(40));
                probe->SetAlign(pick(2) ? alTop : alLeft);
                // Taken before the placing moves the probe. When the owner also owns the probe,
                // the probe's own rectangle counts in this corner.
                const QPoint walk = CornerByWalk(owner);
                PlaceAfterSiblings(owner, probe);
                // A top-aligned probe is judged by its top alone and a left-aligned one by its
                // left; the other coordinate is not checked.
                ASSERT_EQ(probe->Align() == alTop ? probe->Top() : probe->Left(), probe->Align() == alTop ? walk.y() : walk.x())
                    << "round " << round << " step " << step;
                ++placedChecked;
                if (probe->Owner())
                    controls << probe->Widget();
                else
                    Free(probe);
                break;
            }
            }
            check(what);
            // One mismatch ends the whole test, as later steps would just repeat it.
            if (failed)
                return;
        }
        // taken off their parents first: each is then freed once, by its owner or here
        for (TControl *c : live(controls))
            c->SetParent(nullptr);
        // An entry may already be null if its control was freed during the steps; one that has an
        // owner is left for that owner to free.
        for (const QPointer<QWidget> &w : std::as_const(orphans))
            if (TControl *o = w ? TControl::FromWidget(w) : nullptr; o && !o->Owner())
                Free(o);
        // The other form goes first while this one still lives, to check that its end leaves the
        // remaining corners right.
        other.reset();
        check("the other form freed");
        form.reset();
    }
    // Guards against the direct check hardly running: 2000 rounds of 5 to 44 steps, with one step
    // in twelve, should give about 4000 placings.
    EXPECT_GT(placedChecked, 2000);
}

TEST(ControlHelpers, DialogButtonsAlignIsProcessWide)
{
    // The setting outlives the test, so the old value is kept and put back.
    const int old = DialogButtonsAlign();
    SetDialogButtonsAlign(2);
    EXPECT_EQ(DialogButtonsAlign(), 2);
    SetDialogButtonsAlign(old);
}

// The tree pane's width holds every node's name as Qt draws it: names of letters summed by their
// advances, kerned pairs among them, and a name of another script, the widest at each turn.
TEST(ControlHelpers, TreeNamesWidthHoldsEveryNameAsDrawn)
{
    std::unique_ptr<TForm> form(Create<TForm>(nullptr));
    auto *tree = new TTreeView(form.get());
    tree->SetParent(form.get());
    const QStringList names = {QStringLiteral("AVATAR WAVY Tyre"), QStringLiteral("Тут Ууу Гг ГА ТА"),
                               QStringLiteral("ffi fl ﬁle"), QStringLiteral("Главная форма данных"),
                               QStringLiteral("مرحبا بالعالم جميل جدا جدا"), QStringLiteral("Заказы клиента (детали)")};
    const QFontMetrics fm(tree->font());
    // The room one name needs: an indent for each level, the icon with a gap of 4, the text, a
    // margin of 8 and the vertical scroll bar. A root node has depth 1.
    const auto exact = [&](const QString &name, int depth) {
        return depth * tree->indentation() + tree->iconSize().width() + 4 + fm.horizontalAdvance(name) + 8 +
               tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    };
    TTreeNode *parent = nullptr;
    int longest = 0;
    for (int i = 0; i < names.size(); ++i) {
        longest = std::max(longest, int(names[i].size()));
        SCOPED_TRACE(names[i].toStdString());
        // Each name becomes the child of the one before, so name k stands at depth k + 1 and the
        // indent grows along with the list.
        parent = tree->AddChild(parent, names[i], nullptr);
        int need = 0;
        for (int k = 0; k <= i; ++k)
            need = std::max(need, exact(names[k], k + 1));
        const int width = TreeNamesWidth(tree);
        EXPECT_GE(width, need);
        // The slack allowed is one pixel for each character of the longest name so far, which
        // leaves room for rounding the letter advances.
        EXPECT_LE(width, need + longest) << "not much wider than the names";
    }
}
