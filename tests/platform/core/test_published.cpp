#include "CoreTestClasses.h"

#include "platform/core/Published.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kvtest;

TEST(Published, OrderStoredSpellingAndClassName)
{
    TSysOptions o;
    QStringList names;
    for (const TPropInfo &p : GetPropList(&o))
        names << p.Name();
    // Inherited first; the redeclared Width keeps its inherited slot; objectName is Qt's.
    EXPECT_EQ(names.join(QLatin1Char(',')), QStringLiteral("Visible,Width,Active,Height,Hidden,Align"));
    EXPECT_EQ(ClassName(&o), QStringLiteral("TDefaultOptions"));
    EXPECT_EQ(ClassName(&TLibRecord::staticMetaObject), QStringLiteral("TLibRecord"));

    EXPECT_EQ(GetPropValue(&o, QStringLiteral("Visible")).toString(), QStringLiteral("True"));
    EXPECT_EQ(GetPropValue(&o, QStringLiteral("Active")).toString(), QStringLiteral("false"));
    EXPECT_EQ(GetPropText(&o, GetPropInfo(&o, QStringLiteral("Align"))), QStringLiteral("akNone"));

    const TPropInfo height = GetPropInfo(&o, QStringLiteral("height"));
    ASSERT_TRUE(height.IsValid());
    EXPECT_TRUE(height.IsStored(&o));
    o.m_align = TSysOptions::akTop;
    EXPECT_FALSE(height.IsStored(&o));
    EXPECT_FALSE(GetPropInfo(&o, QStringLiteral("Hidden")).IsStored(&o));

    // Same types compare equal, different ones not.
    EXPECT_EQ(GetPropTypeInfo(&o, QStringLiteral("Visible")), GetPropTypeInfo(&o, QStringLiteral("Active")));
    EXPECT_NE(GetPropTypeInfo(&o, QStringLiteral("Visible")), GetPropTypeInfo(&o, QStringLiteral("Width")));
    EXPECT_FALSE(GetPropInfo(&o, QStringLiteral("objectName")).IsValid());
}

TEST(Published, SetFromTextsByKind)
{
    TSysOptions o;
    struct Case {
        const char *prop;
        const char *text;
        const char *expected; // read back as text; null = conversion error
    } cases[] = {
        {"Align", "AKBOTTOM", "akBottom"}, {"Align", "nothing", nullptr}, {"Active", "TRUE", "true"},
        {"Visible", "false", "False"},     {"Active", "yes", nullptr},     {"Width", "$10", "16"},
        {"Width", "12", "12"},             {"Width", "x", nullptr},        {"Width", "1.5", nullptr},
    };
    for (const Case &c : cases) {
        const QString prop = QLatin1String(c.prop);
        if (c.expected) {
            SetPropValue(&o, prop, QString::fromLatin1(c.text));
            EXPECT_EQ(GetPropText(&o, GetPropInfo(&o, prop)), QLatin1String(c.expected)) << c.prop << " " << c.text;
        } else {
            EXPECT_THROW(SetPropValue(&o, prop, QString::fromLatin1(c.text)), EConvertError) << c.prop << " " << c.text;
        }
    }
    EXPECT_THROW(SetPropValue(&o, QStringLiteral("NoSuch"), 1), EPropertyError);
}
