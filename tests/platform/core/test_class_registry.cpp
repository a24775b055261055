/*
 * Registers a few probe classes, then checks the registry from lookup through creation to listing.
 * A name leads through FindClass to a TRegisteredClass record, and through CreateObject to a live
 * object attached to the given owner. Nothing here takes a class out again, so each test calls
 * registerProbes itself and passes whether it runs alone or after the others.
 */
#include "CoreTestClasses.h"
#include "platform/core/ClassRegistry.h"

#include <gtest/gtest.h>
#include <memory>

using namespace kv;
using namespace kvtest;

namespace {

// Safe to repeat, because registering the same class under its name again changes nothing. TProbe
// must stay ahead of TWidgetProbe: the listing test compares their positions.
void registerProbes()
{
    RegisterClass<TProbe>();
    RegisterClass<TWidgetProbe>();
    RegisterClass<TSysOptions>();
}

} // namespace

TEST(ClassRegistry, CreatesByStoredNameWithOwner)
{
    registerProbes();
    TNonVisualComponent owner;

    struct Case { const char *name; const QMetaObject *mo; };
    // The second row finds the same class as the first, so lookup ignores case.
    const Case cases[] = {
        {"TProbe", &TProbe::staticMetaObject},
        {"tprobe", &TProbe::staticMetaObject},
        {"TWidgetProbe", &TWidgetProbe::staticMetaObject},
        {"TDefaultOptions", &TSysOptions::staticMetaObject}, // the stored name, not the C++ one
    };
    for (const Case &c : cases) {
        const TRegisteredClass *cls = FindClass(QString::fromLatin1(c.name));
        ASSERT_NE(cls, nullptr) << c.name;
        EXPECT_EQ(cls->MetaObject, c.mo) << c.name;
        QObject *obj = CreateObject(QString::fromLatin1(c.name), &owner);
        ASSERT_NE(obj, nullptr) << c.name;
        EXPECT_EQ(obj->metaObject(), c.mo) << c.name;
        if (TComponent *comp = AsComponent(obj))
            EXPECT_EQ(comp->Owner(), &owner) << c.name; // components belong to the owner
        else
            EXPECT_EQ(obj->parent(), owner.Self()) << c.name; // other objects hang on its object
    }
    // Four objects were made, but the options object is a plain child and not a component, so it
    // is not counted.
    EXPECT_EQ(owner.ComponentCount(), 3);

    // Made through kv::Create: AfterConstruction has run.
    auto *probe = qobject_cast<TProbe *>(CreateObject("TProbe", nullptr));
    ASSERT_NE(probe, nullptr);
    EXPECT_TRUE(probe->afterConstruction);
    EXPECT_EQ(probe->Owner(), nullptr);
    // Created without an owner, so nothing else would free it.
    Free(probe);
}

TEST(ClassRegistry, UnknownAndTakenNamesAreErrors)
{
    registerProbes();
    EXPECT_EQ(FindClass("TNoSuchClass"), nullptr);
    EXPECT_FALSE(IsClassRegistered("TNoSuchClass"));
    EXPECT_THROW(GetClass("TNoSuchClass"), EClassNotFound);
    EXPECT_THROW(CreateObject("TNoSuchClass", nullptr), EClassNotFound);
    EXPECT_THROW(SetClassPalette("TNoSuchClass", "Standard", 1), EClassNotFound);

    // The same class again changes nothing; another class under a taken name is refused.
    const int before = RegisteredClasses().size();
    RegisterClass<TProbe>();
    EXPECT_EQ(RegisteredClasses().size(), before);
    EXPECT_THROW(RegisterClass<TProbeImpostor>(), EClassNotFound);
    // The refused class must not have displaced the first holder of the name.
    EXPECT_EQ(FindClass("TProbe")->MetaObject, &TProbe::staticMetaObject);
    EXPECT_THROW(RegisterClass(&TProbe::staticMetaObject, nullptr), EClassNotFound);
}

TEST(ClassRegistry, ListsClassesWithTheirPalettePlace)
{
    registerProbes();
    SetClassPalette("TWidgetProbe", "Standard", 7);

    const QList<TRegisteredClass> all = RegisteredClasses();
    // -1 means not found. A missing TWidgetProbe also fails the last check, since probeAt is then
    // at least 0 and not below -1.
    int probeAt = -1, widgetAt = -1;
    for (int i = 0; i < all.size(); ++i) {
        if (all[i].Name == "TProbe")
            probeAt = i;
        if (all[i].Name == "TWidgetProbe") {
            widgetAt = i;
            EXPECT_EQ(all[i].PalettePage, "Standard");
            EXPECT_EQ(all[i].ImageIndex, 7);
        }
        if (all[i].Name == "TProbe") {
            // No test here gives TProbe a palette place, so it must show the defaults: an empty
            // page and image -1.
            EXPECT_TRUE(all[i].PalettePage.isEmpty());
            EXPECT_EQ(all[i].ImageIndex, -1);
        }
    }
    ASSERT_GE(probeAt, 0);
    EXPECT_LT(probeAt, widgetAt); // in order of registration
}
