#include "components/ControlHelpers.h"
#include "components/TreeViews.h"
#include "platform/core/Strings.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/StdCtrls.h"

#include <QStyle>
#include <memory>

#include <gtest/gtest.h>

using namespace kv;

TEST(ControlHelpers, TranslitIdent)
{
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("ДАТА"), QStringLiteral("data")},
        {QStringLiteral("Имя 1"), QStringLiteral("imja_32__49_")},
        {QStringLiteral("N"), QStringLiteral("_78_")},
        {QStringLiteral("щёлк"), QStringLiteral("shchelk")},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(TranslitIdent(in), out) << in.toStdString();
    EXPECT_EQ(FieldComponentName(QStringLiteral("SUM_1")), QStringLiteral("SUM_1"));
    EXPECT_EQ(FieldComponentName(QStringLiteral("Сумма")), QStringLiteral("summa"));
    EXPECT_EQ(FieldComponentName(QStringLiteral("1A")), QStringLiteral("_49__65_"));
}

TEST(ControlHelpers, ColoursRatiosAndNames)
{
    EXPECT_EQ(DarkenColor(RGBColor(59, 60, 255)), RGBColor(0, 0, 195));
    EXPECT_EQ(ScaleByRatio(7, 99, 1.5f), 10);
    EXPECT_EQ(ScaleByRatio(7, 99, 0.0f), 99);
    EXPECT_EQ(ScaleByRatio(-7, 99, 1.5f), -10);
    EXPECT_FLOAT_EQ(CalcRatio(1, 4), 0.25f);

    TStringList list;
    list.Add(QStringLiteral("Form"));
    EXPECT_EQ(UniqueCopyName(&list, QStringLiteral("Form"), 2), QStringLiteral("Form - дубль[2]"));
    EXPECT_EQ(UniqueCopyName(&list, QStringLiteral("form"), 2), QStringLiteral("form"));
    EXPECT_EQ(UniqueCopyName(nullptr, QStringLiteral("Form"), 2), QStringLiteral("Form"));
    EXPECT_EQ(IndexOfText(&list, QStringLiteral("Form")), 0);
    EXPECT_EQ(IndexOfText(nullptr, QStringLiteral("Form")), -1);

    for (TAlign a : {alNone, alTop, alBottom, alLeft, alRight, alClient}) {
        EXPECT_EQ(WidthStoredForAlign(a), a == alNone || a == alLeft || a == alRight);
        EXPECT_EQ(HeightStoredForAlign(a), a == alNone || a == alTop || a == alBottom);
    }
    EXPECT_EQ(CheckImageIndex(true), 27);
    EXPECT_EQ(CheckImageIndex(false), 26);
}

TEST(ControlHelpers, ShiftDestinationWrapsAtTheEnds)
{
    struct Case { int count, selected, direction, want; };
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
    PlaceAfterSiblings(&form, c);
    EXPECT_EQ(c->Left(), 120);
    auto *d = new TPanel(&form);
    d->SetBounds(0, 0, 10, 10);
    d->SetAlign(alTop);
    PlaceAfterSiblings(&form, d);
    EXPECT_EQ(d->Top(), 90);
    EXPECT_EQ(ComponentPath(c), QStringLiteral("Owner->Row"));
    EXPECT_EQ(ComponentPath(nullptr), QString());
}

TEST(ControlHelpers, DialogButtonsAlignIsProcessWide)
{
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
    const auto exact = [&](const QString &name, int depth) {
        return depth * tree->indentation() + tree->iconSize().width() + 4 + fm.horizontalAdvance(name) + 8 +
               tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    };
    TTreeNode *parent = nullptr;
    int longest = 0;
    for (int i = 0; i < names.size(); ++i) {
        longest = std::max(longest, int(names[i].size()));
        SCOPED_TRACE(names[i].toStdString());
        parent = tree->AddChild(parent, names[i], nullptr);
        int need = 0;
        for (int k = 0; k <= i; ++k)
            need = std::max(need, exact(names[k], k + 1));
        const int width = TreeNamesWidth(tree);
        EXPECT_GE(width, need);
        EXPECT_LE(width, need + longest) << "not much wider than the names";
    }
}
