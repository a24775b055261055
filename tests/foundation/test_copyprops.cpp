/*
 * Checks copying published properties from one object to another, and reaching, listing and
 * setting properties by textual paths such as "Font - Color". The tests run on small sample
 * classes with plain values, a nested font object and a collection. Problems surface in two ways,
 * as a message through the notifier or as an exception, and the tests pin down which one applies.
 * A Messages object on the stack swaps the notifier for a recorder during a test and puts the
 * former one back at its end.
 */
#include "SerializerTestClasses.h"

#include "foundation/CopyProps.h"
#include "foundation/PropPaths.h"
#include "platform/core/Notifier.h"
#include "platform/core/SysUtils.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace sertest;

namespace {
// Messages with their captions, for the scope of a test.
struct Messages {
    // The notifier keeps a pointer to this object, so it must stay where it was made until the
    // destructor restores the old function. Texts and captions are appended together and share
    // their indexes.
    Messages()
    {
        old = SetNotifier([this](NotifyKind, const QString &caption, const QString &text) {
            texts << text;
            captions << caption;
            return true;
        });
    }
    ~Messages() { SetNotifier(old); }
    QStringList texts, captions;
    NotifierFn old;
};
} // namespace

// Nested objects and collections are listed by their own name and not expanded, unlike in
// ListPropertyPaths.
TEST(CopyProps, PublishedNamesSortedWithoutChars)
{
    TLabelLike l;
    // Accel (a character) is left out; Name and Tag come from the component.
    EXPECT_EQ(GetPublishedPropNames(&l), QStringLiteral("Caption,Color,Font,Legends,Name,Ratio,Tag,Visible,Width"));
}

TEST(CopyProps, CopiesNestedObjectsAndAppendsCollectionItems)
{
    Messages m;
    auto *owner = new TLabelLike(nullptr);
    auto *a = new TLabelLike(owner);
    auto *b = new TLabelLike(owner);
    a->SetName(QStringLiteral("A"));
    b->SetName(QStringLiteral("B"));
    a->m_caption = QStringLiteral("Caption");
    a->m_width = 120;
    a->m_visible = false;
    a->m_color = clRed;
    a->m_ratio = 2.5;
    a->Font()->SetStyle(TFontRec::fsBold | TFontRec::fsItalic);
    a->Font()->m_name = QStringLiteral("Calibri");
    a->Legends()->AddItem<TLegend>()->m_caption = QStringLiteral("one");
    a->Legends()->AddItem<TLegend>()->m_caption = QStringLiteral("two");
    b->Legends()->AddItem<TLegend>()->m_caption = QStringLiteral("own");

    // Plain values overwrite the target, the font is copied into the target's own font object, and
    // collection items are added behind the existing ones. Copying the same source twice would
    // therefore double the legends.
    CopyProperties(a, b);
    EXPECT_TRUE(m.texts.isEmpty());
    EXPECT_EQ(b->m_caption, QStringLiteral("Caption"));
    EXPECT_EQ(b->m_width, 120);
    EXPECT_FALSE(b->m_visible);
    EXPECT_EQ(b->m_color, clRed);
    EXPECT_DOUBLE_EQ(b->m_ratio, 2.5);
    EXPECT_EQ(b->Font()->Style(), TFontRec::fsBold | TFontRec::fsItalic);
    EXPECT_EQ(b->Font()->m_name, QStringLiteral("Calibri"));
    // The order is "own", "one", "two"; the count is asserted first because the lines below index
    // into the list.
    ASSERT_EQ(b->Legends()->Count(), 3); // appended to the one it had
    EXPECT_EQ(b->Legends()->ItemAs<TLegend>(0)->m_caption, QStringLiteral("own"));
    EXPECT_EQ(b->Legends()->ItemAs<TLegend>(2)->m_caption, QStringLiteral("two"));
    EXPECT_EQ(b->Name(), QStringLiteral("B")); // names stay unique
    // Only the owner is freed; both labels were made with it as their owner.
    Free(owner);
}

TEST(CopyProps, NamedPropertiesOnlyAndClassMismatch)
{
    Messages m;
    TLabelLike a, b;
    a.m_width = 50;
    a.m_visible = false;
    a.m_caption = QStringLiteral("x");
    // With a list of names the other properties stay as they are, so the caption of b remains
    // empty.
    CopyProperties(&a, &b, QStringLiteral("Width,Visible"));
    EXPECT_EQ(b.m_width, 50);
    EXPECT_FALSE(b.m_visible);
    EXPECT_TRUE(b.m_caption.isEmpty());

    TOtherLike other;
    other.m_caption = QStringLiteral("other");
    // Different classes are refused as a whole with a message, not an exception. The shared
    // Caption property is not copied either.
    CopyProperties(&other, &b);
    EXPECT_EQ(m.texts, QStringList{QStringLiteral("Нельзя копировать объект разных типов")});
    EXPECT_TRUE(b.m_caption.isEmpty());

    // A value the target cannot take reaches the caller.
    TAllKinds s, t;
    // This failure is an exception, unlike the class mismatch above, so a caller has to reckon
    // with both forms.
    EXPECT_THROW(CopyProperties(&s, &t, QStringLiteral("Font,Nope")), EPropertyError);
}

TEST(PropPaths, CheckedGettersAndMessages)
{
    Messages m;
    TLabelLike l;
    l.m_caption = QStringLiteral("cap");
    l.m_width = 7;
    EXPECT_TRUE(CheckPublishedProp(&l, QStringLiteral("Caption")));
    EXPECT_FALSE(CheckPublishedProp(&l, QStringLiteral("Nothing")));
    ASSERT_EQ(m.texts.size(), 1);
    EXPECT_EQ(m.texts.at(0), QStringLiteral("У объекта TLabelLike отсутствуют проперть <Nothing>"));
    EXPECT_EQ(m.captions.at(0), QStringLiteral("ВНИМАНИЕ!"));
    EXPECT_EQ(GetOrdPropChecked(&l, QStringLiteral("Width")), 7);
    // The results for a missing property are -1, an empty string and null. A property that really
    // holds -1 or an empty string looks the same, so the result alone does not prove that the
    // property exists.
    EXPECT_EQ(GetOrdPropChecked(&l, QStringLiteral("Nope")), -1);
    EXPECT_EQ(GetStrPropChecked(&l, QStringLiteral("Caption")), QStringLiteral("cap"));
    EXPECT_EQ(GetStrPropChecked(&l, QStringLiteral("Nope")), QString());
    EXPECT_EQ(GetObjectPropChecked(&l, QStringLiteral("Font")), l.Font());
    EXPECT_EQ(GetObjectPropChecked(&l, QStringLiteral("Nope")), nullptr);
}

// Steps of a path are separated by " - ". The function returns the last property it could resolve
// and, on success, gives the object that holds it and its name through the two pointers.
TEST(PropPaths, FindPropPathFollowsObjects)
{
    Messages m;
    TLabelLike l;
    QObject *inst = nullptr;
    QString name;
    TPropInfo p = FindPropPath(&l, QStringLiteral("Font - Color"), &inst, &name);
    EXPECT_EQ(p.Name(), QStringLiteral("Color"));
    EXPECT_EQ(inst, l.Font());
    EXPECT_EQ(name, QStringLiteral("Color"));
    EXPECT_TRUE(m.texts.isEmpty());

    inst = nullptr;
    name.clear();
    p = FindPropPath(&l, QStringLiteral("Font - Nothing"), &inst, &name);
    // A half-resolved path still returns a valid property, here Font, and shows one message. To
    // tell this from success, clear the instance beforehand and see whether it was set.
    EXPECT_EQ(p.Name(), QStringLiteral("Font"));
    EXPECT_EQ(inst, nullptr); // untouched
    EXPECT_TRUE(name.isEmpty());
    EXPECT_EQ(m.texts.size(), 1);

    // When even the first step is unknown there is nothing to return, so the property is invalid.
    p = FindPropPath(&l, QStringLiteral("Nothing"), &inst, &name);
    EXPECT_FALSE(p.IsValid());

    p = FindPropPath(&l, QStringLiteral("Font"), &inst, &name);
    EXPECT_EQ(inst, l.Font()); // the last property is an object: its object is the instance
}

// Colours are accepted by name, as hex after "$" or in decimal. Red is the lowest byte, so clRed
// is 255 and clBlue is $FF0000, or 16711680. Fractions are entered with a point and read back with
// a comma.
TEST(PropPaths, SetPropFromTextByKind)
{
    TLabelLike l;
    struct Case {
        const char *path;
        const char *text;
        // An empty string means that the value is set but not read back; only the font style uses
        // it.
        const char *expected; // read back as text; null = conversion error
    } cases[] = {
        {"Color", "clRed", "255"},     {"Color", "$FF0000", "16711680"}, {"Color", "12", "12"},
        {"Visible", "1", "true"},      {"Visible", "0", "false"},        {"Visible", "x", nullptr},
        {"Width", "42", "42"},         {"Width", "x", nullptr},          {"Ratio", "1.25", "1,25"},
        {"Caption", "text", "text"},   {"Font - Color", "clBlue", "16711680"}, {"Font - Style", "3", ""},
    };
    for (const Case &c : cases) {
        QObject *inst = nullptr;
        QString name;
        const TPropInfo p = FindPropPath(&l, QString::fromLatin1(c.path), &inst, &name);
        ASSERT_TRUE(p.IsValid()) << c.path;
        if (!c.expected) {
            EXPECT_THROW(SetPropFromText(p, inst, name, QString::fromLatin1(c.text)), EConvertError) << c.path;
            continue;
        }
        // The call reports success for the style too, although the set stays empty, so true does
        // not prove that a value changed.
        EXPECT_TRUE(SetPropFromText(p, inst, name, QString::fromLatin1(c.text)));
        if (*c.expected) {
            EXPECT_EQ(GetPropText(inst, p), QString::fromLatin1(c.expected)) << c.path << " " << c.text;
        }
    }
    // Sets are not set from text.
    EXPECT_EQ(l.Font()->Style(), TFontRec::TFontStyles());
}

// An object property is replaced by the paths of its own properties, so Font does not stand alone.
// The Legends collection and the character Accel are absent from the list.
TEST(PropPaths, ListPropertyPathsSortedAndExpanded)
{
    TLabelLike l;
    TStringList list;
    ListPropertyPaths(&l, &list);
    EXPECT_EQ(list.ToStringList().join(QLatin1Char('|')),
              QStringLiteral("Caption|Color|Font - Color|Font - Height|Font - Name|Font - Style|Font - Underlined|"
                             "Name|Ratio|Tag|Visible|Width"));
    TStringList filtered, filter;
    filter.SetCommaText(QStringLiteral("font,width"));
    // The filter ignores case, and "font" selects all five paths below Font. The last argument is
    // put in front of each path as an extra step.
    ListPropertyPaths(&l, &filtered, &filter, QStringLiteral("Label"));
    EXPECT_EQ(filtered.ToStringList().join(QLatin1Char('|')),
              QStringLiteral("Label - Font - Color|Label - Font - Height|Label - Font - Name|Label - Font - Style|"
                             "Label - Font - Underlined|Label - Width"));
    // Every listed path reads back.
    for (const QString &path : list.ToStringList()) {
        QObject *inst = nullptr;
        QString name;
        EXPECT_TRUE(FindPropPath(&l, path, &inst, &name).IsValid()) << path.toStdString();
    }
}
