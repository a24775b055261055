#include "CoreTestClasses.h"

#include "platform/core/Published.h"

#include <QPointer>
#include <gtest/gtest.h>

using namespace kv;
using namespace kvtest;

TEST(Component, OwnerFreesOwnedInCreationOrderListAndNamesAreChecked)
{
    QStringList log;
    auto *owner = Create<TProbe>(nullptr);
    owner->SetName(QStringLiteral("Owner"));
    auto *a = Create<TProbe>(owner);
    auto *b = Create<TProbe>(owner);
    a->log = b->log = &log;
    EXPECT_TRUE(a->afterConstruction);
    a->SetName(QStringLiteral("A"));
    b->SetName(QStringLiteral("B_2"));
    ASSERT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->Components(0), a);
    EXPECT_EQ(owner->Components(1), b);
    EXPECT_EQ(owner->FindComponent(QStringLiteral("b_2")), b);
    EXPECT_EQ(owner->FindComponent(QString()), nullptr);
    EXPECT_EQ(a->Owner(), owner);
    EXPECT_EQ(a->Self()->objectName(), QStringLiteral("A"));

    struct Case {
        const char *name;
        bool ok;
    } cases[] = {{"a", false}, {"1abc", false}, {"has space", false}, {"ok_name1", true}, {"", true}, {"Б", false}, {"_x9", true}};
    for (const Case &c : cases) {
        auto *x = new TProbe(owner);
        if (c.ok)
            EXPECT_NO_THROW(x->SetName(QString::fromUtf8(c.name))) << c.name;
        else
            EXPECT_THROW(x->SetName(QString::fromUtf8(c.name)), EComponentError) << c.name;
        Free(x);
    }
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_THROW(owner->Components(5), EListError);

    // a name is found and taken whatever its case; renamed or freed, the old one is free again
    a->SetName(QStringLiteral("a"));
    EXPECT_EQ(owner->FindComponent(QStringLiteral("A")), a);
    a->SetName(QStringLiteral("Renamed"));
    EXPECT_EQ(owner->FindComponent(QStringLiteral("a")), nullptr);
    EXPECT_EQ(owner->FindComponent(QStringLiteral("RENAMED")), a);
    auto *taken = Create<TProbe>(owner);
    EXPECT_THROW(taken->SetName(QStringLiteral("renameD")), EComponentError);
    taken->SetName(QStringLiteral("Taken"));
    Free(taken);
    EXPECT_EQ(owner->FindComponent(QStringLiteral("taken")), nullptr);
    a->SetName(QStringLiteral("A"));

    Free(owner);
    // BeforeDestruction while whole, then destructors, newest first.
    EXPECT_EQ(log.filter(QStringLiteral("before")), (QStringList{QStringLiteral("before B_2"), QStringLiteral("before A")}));
    EXPECT_TRUE(log.contains(QStringLiteral("~A")));
    EXPECT_TRUE(log.indexOf(QStringLiteral("before B_2")) < log.indexOf(QStringLiteral("~B_2")));
}

TEST(Component, FreeNotificationClearsReferencesBothWays)
{
    auto *owner = new TProbe(nullptr);
    auto *grid = new TProbe(owner);
    auto *other = new TProbe(nullptr); // not a sibling: reached only by free notification
    grid->ref = other;
    grid->FreeNotification(other);
    Free(other);
    EXPECT_EQ(grid->ref, nullptr);

    // A sibling is told only when linked: an owner of many does not tell each of them of every other.
    auto *source = new TProbe(owner);
    auto *bystander = new TProbe(owner);
    grid->ref = source;
    bystander->ref = source;
    grid->FreeNotification(source);
    Free(source);
    EXPECT_EQ(grid->ref, nullptr);
    EXPECT_EQ(bystander->ref, source);
    bystander->ref = nullptr;

    // The notifying side going first leaves no dangling entry.
    auto *x = new TProbe(nullptr);
    x->FreeNotification(grid);
    Free(grid);
    Free(x);
    Free(owner);
}

TEST(Component, OwnerChainAndDesignState)
{
    auto *root = new TProbe(nullptr);
    root->SetDesigning(true);
    auto *mid = new TProbe(root);
    auto *leaf = new TProbe(mid);
    EXPECT_TRUE(leaf->IsDesigning());
    EXPECT_EQ(leaf->OwnerChain(), (QList<TComponent *>{mid, root}));
    EXPECT_EQ(leaf->FindOwner<TProbe>(), mid);
    EXPECT_EQ(leaf->ComponentIndex(), 0);
    leaf->SetLoading(true);
    EXPECT_TRUE(leaf->IsLoading());
    leaf->Loaded();
    EXPECT_FALSE(leaf->IsLoading());
    // Moving to another owner checks the name there.
    mid->SetName(QStringLiteral("X"));
    auto *other = new TProbe(nullptr);
    auto *clash = new TProbe(other);
    clash->SetName(QStringLiteral("x"));
    EXPECT_THROW(other->InsertComponent(mid), EComponentError);
    Free(other);
    Free(root);
}

TEST(Component, WidgetOwnedByOneParentedByAnotherIsFreedOnce)
{
    int deaths = 0;
    // Owner freed first: the parent widget loses the child without freeing it again.
    {
        auto *owner = new TProbe(nullptr);
        auto *parent = new QWidget;
        auto *w = new TWidgetProbe(owner);
        w->deaths = &deaths;
        w->setParent(parent);
        Free(owner);
        EXPECT_EQ(deaths, 1);
        EXPECT_TRUE(parent->children().isEmpty());
        delete parent;
        EXPECT_EQ(deaths, 1);
    }
    // Parent freed first: the owner's list loses the widget.
    {
        auto *owner = new TProbe(nullptr);
        auto *parent = new QWidget;
        auto *w = new TWidgetProbe(owner);
        w->deaths = &deaths;
        w->setParent(parent);
        delete parent;
        EXPECT_EQ(deaths, 2);
        EXPECT_EQ(owner->ComponentCount(), 0);
        Free(owner);
        EXPECT_EQ(deaths, 2);
    }
    // Owner is itself the parent widget of its owned widgets, nested both ways.
    {
        auto *top = new TWidgetProbe(nullptr);
        auto *a = new TWidgetProbe(top);
        auto *b = new TWidgetProbe(top); // owned by top, parented by a
        a->setParent(top);
        b->setParent(a);
        a->deaths = b->deaths = &deaths;
        Free(top);
        EXPECT_EQ(deaths, 4);
    }
}

TEST(Component, PublishesNameAndTagButNotQtProperties)
{
    auto *w = new TWidgetProbe(nullptr);
    QStringList names;
    for (const TPropInfo &p : GetPropList(w))
        names << p.Name();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Name"), QStringLiteral("Tag"), QStringLiteral("Level")}));
    EXPECT_FALSE(GetPropInfo(w, QStringLiteral("Name")).IsStored(w));
    SetPropValue(w, QStringLiteral("Tag"), QStringLiteral("1111"));
    EXPECT_EQ(w->Tag(), 1111);
    Free(w);
}
