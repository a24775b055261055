/*
 * Checks reading and writing of published properties by name, on top of Qt's meta-objects.
 * GetPropInfo finds a property, from which kind, text and stored state are read, and SetPropValue
 * converts a given value to the property's type before writing it. The path functions first follow
 * object properties, then act on the last name. THolder supplies the property kinds that the
 * shared test classes are not used for here.
 */
#include "CoreTestClasses.h"

#include "platform/core/Published.h"
#include "platform/core/Variants.h"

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

    // The two booleans share one type, yet each keeps its own spelling of the value: True for one,
    // false for the other.
    EXPECT_EQ(GetPropValue(&o, QStringLiteral("Visible")).toString(), QStringLiteral("True"));
    EXPECT_EQ(GetPropValue(&o, QStringLiteral("Active")).toString(), QStringLiteral("false"));
    EXPECT_EQ(GetPropText(&o, GetPropInfo(&o, QStringLiteral("Align"))), QStringLiteral("akNone"));

    // Lookup ignores case, so "height" finds Height.
    const TPropInfo height = GetPropInfo(&o, QStringLiteral("height"));
    ASSERT_TRUE(height.IsValid());
    EXPECT_TRUE(height.IsStored(&o));
    // Whether Height is stored depends on the object's current state: the same TPropInfo changes
    // its answer once the alignment is akTop. It must be asked again for each object and moment.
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
    // Enum names match in any case and read back in their declared spelling. "$10" is hex and
    // gives 16, while "1.5" is refused for an integer, not rounded.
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
    // An unknown property is a different error from a bad value, so callers can tell them apart.
    EXPECT_THROW(SetPropValue(&o, QStringLiteral("NoSuch"), 1), EPropertyError);
}

namespace {
// Carries properties of several kinds. Its fields are public so that the test can check what was
// stored without going back through the property functions.
class THolder : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(kvtest::TLibRecord *Record READ Record WRITE SetRecord)
    Q_PROPERTY(kv::TStrings *Lines READ Lines)
    Q_PROPERTY(kv::TColor Color MEMBER m_color)
    Q_PROPERTY(QChar Accel MEMBER m_accel)
    Q_PROPERTY(QVariant Value MEMBER m_value)
    Q_PROPERTY(double Ratio MEMBER m_ratio)
    Q_PROPERTY(qlonglong Big MEMBER m_big)
    Q_PROPERTY(int ReadOnly READ ReadOnly)
public:
    // Lines has no WRITE, so the list made here stays the same one; only its contents can change.
    explicit THolder(QObject *parent = nullptr) : TPersistent(parent), m_lines(new TStringList(this)) {}
    TLibRecord *Record() const { return m_record; }
    void SetRecord(TLibRecord *r) { m_record = r; }
    TStrings *Lines() const { return m_lines; }
    // A fixed value, to show that a property without WRITE can still be read.
    int ReadOnly() const { return 3; }
    // Not owned: the holder never frees it, and the test points it at a local record.
    TLibRecord *m_record = nullptr;
    TStringList *m_lines;
    TColor m_color = clNone;
    QChar m_accel;
    QVariant m_value;
    double m_ratio = 0;
    qlonglong m_big = 0;
};
} // namespace

TEST(Published, KindsObjectsAndPaths)
{
    THolder h;
    // A colour reports tkInteger and a string list tkClass, so IsColor and IsStrings are needed to
    // tell them from ordinary numbers and objects.
    struct Case {
        const char *name;
        TTypeKind kind;
    } cases[] = {{"Record", tkClass}, {"Lines", tkClass},  {"Color", tkInteger}, {"Accel", tkWChar},
                 {"Value", tkVariant}, {"Ratio", tkFloat}, {"Big", tkInt64},     {"ReadOnly", tkInteger}};
    for (const Case &c : cases)
        EXPECT_EQ(GetPropInfo(&h, QLatin1String(c.name)).Kind(), c.kind) << c.name;
    EXPECT_TRUE(GetPropInfo(&h, QStringLiteral("Lines")).IsStrings());
    EXPECT_TRUE(GetPropInfo(&h, QStringLiteral("Color")).IsColor());
    EXPECT_FALSE(GetPropInfo(&h, QStringLiteral("Ratio")).IsColor());

    TLibRecord rec;
    SetObjectProp(&h, QStringLiteral("Record"), &rec);
    EXPECT_EQ(h.m_record, &rec);
    EXPECT_EQ(GetObjectProp(&h, QStringLiteral("Record")), &rec);
    // "Record" leads to rec, and Width is set there, so the change shows in rec itself.
    SetPropValueByPath(&h, QStringLiteral("Record.Width"), 44);
    EXPECT_EQ(rec.m_width, 44);
    EXPECT_EQ(GetPropValueByPath(&h, QStringLiteral("Record.Visible")).toString(), QStringLiteral("True"));
    // Stays null when the path fails, here at its last name.
    QObject *inst = nullptr;
    EXPECT_FALSE(FindPropByPath(&h, QStringLiteral("Record.Nope"), &inst).IsValid());
    EXPECT_EQ(inst, nullptr);
    // With Record null the path ends early: the result is invalid, with no error thrown.
    SetObjectProp(&h, QStringLiteral("Record"), nullptr);
    EXPECT_FALSE(FindPropByPath(&h, QStringLiteral("Record.Width"), &inst).IsValid());

    // Digits are taken as a character code: 1046 is 0x0416, the letter Ж.
    SetPropValue(&h, QStringLiteral("Accel"), QStringLiteral("1046"));
    EXPECT_EQ(h.m_accel, QChar(0x0416));
    SetPropValue(&h, QStringLiteral("Color"), int(clRed));
    EXPECT_EQ(h.m_color, clRed);
    // The text is the number, not the name clRed that ColorToString would give.
    EXPECT_EQ(GetPropText(&h, GetPropInfo(&h, QStringLiteral("Color"))), QStringLiteral("255"));
    SetPropValue(&h, QStringLiteral("Ratio"), QStringLiteral("2.5"));
    EXPECT_DOUBLE_EQ(h.m_ratio, 2.5);
    // Null is itself a legal value for a variant property and arrives as null.
    SetPropValue(&h, QStringLiteral("Value"), Null());
    EXPECT_TRUE(VarIsNull(h.m_value));
    EXPECT_THROW(SetPropValue(&h, QStringLiteral("ReadOnly"), 1), EPropertyError);
    EXPECT_EQ(GetOrdProp(&h, QStringLiteral("ReadOnly")), 3);
}

#include "test_published.moc"
