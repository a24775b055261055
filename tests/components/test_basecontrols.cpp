/*
 * Checks which keys an edit accepts for its input type, which font properties count as defaults
 * that need no storing, and how the selected tree node moves among its siblings. Each test builds
 * its own objects on the stack, without an owner, so the tests share no state.
 */
#include "components/BaseControls.h"
#include "platform/core/Published.h"
#include "platform/core/SysUtils.h"
#include "platform/ui/Forms.h"

#include <gtest/gtest.h>

using namespace kv;
using E = TBaseEdit;

TEST(BaseEdit, KeyFilterByInputType)
{
    E e(nullptr);
    struct Case { E::TInputType type; QString text; QChar key; bool accepted; };
    // The separator is asked for at run time, so the cases hold whether the system uses a point or
    // a comma.
    const QChar sep = DecimalSeparator();
    const std::vector<Case> cases{
        {E::intInt, QString(), QLatin1Char('-'), true},  {E::intInt, QStringLiteral("1"), QLatin1Char('-'), false},
        {E::intInt, QStringLiteral("1"), sep, false},      {E::intInt, QStringLiteral("1"), QLatin1Char('5'), true},
        {E::intUnsigned, QString(), QLatin1Char('-'), false}, {E::intFloat, QStringLiteral("1"), sep, true},
        {E::intDouble, QStringLiteral("1"), QLatin1Char('E'), true}, {E::intFloat, QStringLiteral("1"), QLatin1Char('e'), false},
        {E::intString, QString(), QLatin1Char('7'), false}, {E::intString, QString(), QChar(u'ж'), true},
        {E::intString, QString(), QChar(u'ё'), false},   {E::intString, QString(), QLatin1Char('Q'), true},
        {E::intText, QString(), QLatin1Char('%'), true},   {E::intUnsigned, QString(), QChar(8), true},
    };
    for (const Case &c : cases) {
        e.SetType(c.type);
        e.SetText(c.text);
        // With the caret at the end, the key is judged as if typed after the text. That is why a
        // minus passes for intInt on empty text but fails after "1".
        e.SetSelStart(int(c.text.size()));
        EXPECT_EQ(e.Accepts(c.key), c.accepted) << int(c.type) << " '" << c.text.toStdString() << "' "
                                                << QString(c.key).toStdString();
    }
    // A leading minus replaces a selection that starts at 0.
    e.SetType(E::intInt);
    e.SetText(QStringLiteral("12"));
    e.SetSelStart(0);
    e.SetSelLength(2);
    EXPECT_TRUE(e.Accepts(QLatin1Char('-')));
}

TEST(BaseFont, DefaultsAreNotStored)
{
    TBaseFont f;
    f.SetName(QStringLiteral("MS Sans Serif"));
    f.SetHeight(11);
    f.SetCharset(1);
    f.SetColor(clWindowText);
    for (const char *p : {"Charset", "Color", "Height", "Name", "Style"}) {
        // Starts as true so that the expectation also fails when the method is not found by its
        // name and the variable is left untouched.
        bool stored = true;
        QMetaObject::invokeMethod(&f, QStringLiteral("Is%1Stored").arg(QLatin1String(p)).toLatin1().constData(),
                                  Q_RETURN_ARG(bool, stored));
        EXPECT_FALSE(stored) << p;
    }
    // One step away from the default of 11 is enough to make the height worth storing.
    f.SetHeight(12);
    EXPECT_TRUE(f.IsHeightStored());
}

TEST(TreeNodes, MoveUpAndDownAmongSiblings)
{
    TTreeView tree(nullptr);
    TTreeNode *a = tree.AddChild(nullptr, QStringLiteral("a"));
    TTreeNode *b = tree.AddChild(nullptr, QStringLiteral("b"));
    TTreeNode *c = tree.AddChild(nullptr, QStringLiteral("c"));
    (void)a;
    (void)c;
    // Joins the top-level captions, so a whole order can be compared as one short string.
    const auto order = [&] {
        QStringList s;
        for (int i = 0; i < tree.topLevelItemCount(); ++i)
            s << tree.topLevelItem(i)->text(0);
        return s.join(QString());
    };
    // The moves act on the selection, so it has to follow b through the test: abc, bac, abc again
    // and finally acb.
    tree.SetSelected(b);
    MoveTreeNodeUp(&tree);
    EXPECT_EQ(order(), QStringLiteral("bac"));
    MoveTreeNodeUp(&tree); // first already: nothing
    EXPECT_EQ(order(), QStringLiteral("bac"));
    MoveTreeNodeDown(&tree);
    EXPECT_EQ(order(), QStringLiteral("abc"));
    MoveTreeNodeDown(&tree);
    MoveTreeNodeDown(&tree); // last already: nothing
    EXPECT_EQ(order(), QStringLiteral("acb"));
}
