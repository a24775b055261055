// The controls of this layer and of platform/ui are made by their stored class names.
#include "components/ComponentClasses.h"
#include "platform/core/ClassRegistry.h"
#include "platform/ui/Controls.h"
#include "platform/ui/UiClasses.h"

#include <gtest/gtest.h>

using namespace kv;

// Takes the names from the registry itself, so a newly registered class is tested without a change
// here.
TEST(ComponentClasses, EveryRegisteredControlIsMadeWithItsOwner)
{
    RegisterUiClasses();
    RegisterComponentClasses();
    // A sample of names, checked first so that a registry left empty cannot pass the loop below.
    for (const char *name : {"TPanel", "TLabel", "TEdit", "TPageControl", "TTimer", "TActionList", "TMSpeedButton",
                             "TMonthYearBox", "TSQLMemo", "TMNetScapePanel", "TDBWebBrowser", "TMCheckGroupBox"})
        EXPECT_TRUE(IsClassRegistered(QString::fromLatin1(name))) << name;
    TNonVisualComponent owner;
    const QList<TRegisteredClass> all = RegisteredClasses();
    for (const TRegisteredClass &c : all) {
        QObject *obj = CreateObject(c.Name, &owner);
        ASSERT_NE(obj, nullptr) << c.Name.toStdString();
        // The object must report the very name it was made by.
        EXPECT_EQ(ClassName(obj), c.Name);
        TComponent *comp = AsComponent(obj);
        ASSERT_NE(comp, nullptr) << c.Name.toStdString();
        EXPECT_EQ(comp->Owner(), &owner);
        EXPECT_FALSE(GetPropList(obj).isEmpty()) << c.Name.toStdString();
    }
    // Nothing is freed in the loop, so the owner must hold one component per registered class.
    EXPECT_EQ(owner.ComponentCount(), all.size());
}
