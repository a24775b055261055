/*
 * Checks the comma-text form of string lists, the list's lookup, sorting and change notice, the
 * decoding of bytes as UTF-8 or Windows-1251, and the ownership and numbering of collection items.
 * The comma-text and file-text tests run tables of cases and print the text or bytes of a case
 * that fails. Writing and reading have separate tables because reading accepts forms that writing
 * does not produce, such as blanks between items. The collection test needs an item class with a
 * Qt meta-object, hence the moc file included at the end.
 */
#include "platform/core/Collection.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(Strings, CommaTextWriting)
{
    struct Case {
        QStringList items;
        const char *text;
    } cases[] = {
        {{}, ""},
        {{QString()}, "\"\""},
        {{QStringLiteral("a"), QStringLiteral("b")}, "a,b"},
        {{QStringLiteral("a b"), QStringLiteral("c")}, "\"a b\",c"},
        {{QStringLiteral("x,y")}, "\"x,y\""},
        {{QStringLiteral("say \"hi\"")}, "\"say \"\"hi\"\"\""},
        {{QStringLiteral("tab\there")}, "\"tab\there\""},
        {{QStringLiteral("a"), QString(), QStringLiteral("b")}, "a,,b"},
        {{QStringLiteral("Имя")}, "Имя"},
    };
    // A lone empty item is written as two quotes, because an empty text already stands for a list
    // without items. Between other items it needs no quotes, as in a,,b.
    for (const Case &c : cases)
        EXPECT_EQ(TStrings::ToCommaText(c.items), QString::fromUtf8(c.text)) << c.text;
}

TEST(Strings, CommaTextReading)
{
    struct Case {
        const char *text;
        QStringList items;
    } cases[] = {
        {"", {}},
        {"a b", {QStringLiteral("a"), QStringLiteral("b")}},
        {"\"a b\",c", {QStringLiteral("a b"), QStringLiteral("c")}},
        {"  a , b  ", {QStringLiteral("a"), QStringLiteral("b")}},
        {"a,", {QStringLiteral("a"), QString()}},
        {"a, ", {QStringLiteral("a")}},
        {",a", {QString(), QStringLiteral("a")}},
        {"\"\"", {QString()}},
        {"\"say \"\"hi\"\"\"", {QStringLiteral("say \"hi\"")}},
        {"\"a\"b", {QStringLiteral("a"), QStringLiteral("b")}},
        {"a,,b", {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {"Width,Height", {QStringLiteral("Width"), QStringLiteral("Height")}},
    };
    // A comma at the very end adds an empty item, but a comma followed by a blank does not: "a,"
    // gives two items and "a, " gives one. QString compares null and empty as equal, so these
    // cases do not tell them apart.
    for (const Case &c : cases)
        EXPECT_EQ(TStrings::FromCommaText(QString::fromUtf8(c.text)), c.items) << c.text;
}

TEST(Strings, TextValuesLookupAndSorting)
{
    TStringList list;
    // Both kinds of line end split the text, and the last one adds no fourth line. Text writes CR
    // LF after each line, whatever was read.
    list.SetText(QStringLiteral("one\r\ntwo\nthree\r\n"));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Text(), QStringLiteral("one\r\ntwo\r\nthree\r\n"));
    EXPECT_EQ(list.IndexOf(QStringLiteral("TWO")), 1);
    list.SetText(QStringLiteral("a\n\nb"));
    EXPECT_EQ(list.ToStringList(), (QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")}));

    list.Clear();
    list.SetValues(QStringLiteral("Key"), QStringLiteral("1"));
    // Only the first equals sign parts name from value, so x=y comes back whole.
    list.SetValues(QStringLiteral("other"), QStringLiteral("x=y"));
    EXPECT_EQ(list.Values(QStringLiteral("KEY")), QStringLiteral("1"));
    EXPECT_EQ(list.Values(QStringLiteral("other")), QStringLiteral("x=y"));
    EXPECT_EQ(list.Names(1), QStringLiteral("other"));
    // An empty value removes the line, and the name is matched without regard to case, so two
    // lines become one.
    list.SetValues(QStringLiteral("key"), QString());
    EXPECT_EQ(list.Count(), 1);

    TStringList sorted;
    sorted.SetSorted(true);
    sorted.AddObjectInt(QStringLiteral("b"), 2);
    sorted.AddObjectInt(QStringLiteral("A"), 1);
    EXPECT_EQ(sorted.Add(QStringLiteral("a")), 0); // dupIgnore: the existing index
    sorted.Add(QStringLiteral("c"));
    sorted.Add(QStringLiteral("ж"));
    sorted.Add(QStringLiteral("Ё"));
    sorted.Add(QStringLiteral("Я"));
    // Case must not count in the order: by code point Я (U+042F) would come before ж (U+0436).
    EXPECT_EQ(sorted.ToStringList(), (QStringList{QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c"),
                                                  QStringLiteral("Ё"), QStringLiteral("ж"), QStringLiteral("Я")}));
    // The number moves with its string: b was added first with 2 and was pushed to index 1 by A.
    EXPECT_EQ(sorted.ObjectInt(1), 2);
    // A sorted list chooses the position itself, so an insert at a given index is refused.
    EXPECT_THROW(sorted.Insert(0, QStringLiteral("z")), EListError);
    sorted.SetDuplicates(dupError);
    EXPECT_THROW(sorted.Add(QStringLiteral("B")), EListError);
    int at = -1;
    EXPECT_TRUE(sorted.Find(QStringLiteral("ё"), at));
    EXPECT_EQ(at, 3);
    EXPECT_THROW(sorted.Get(10), EListError);

    int changes = 0;
    list.OnChange = [&](TStrings *) { ++changes; };
    list.SetCommaText(QStringLiteral("x,y,z"));
    // Several lines are replaced at once, yet the handler runs a single time.
    EXPECT_EQ(changes, 1);
}

TEST(Strings, DecodesUtf8AndWindows1251)
{
    EXPECT_EQ(TStrings::DecodeSystemText(QStringLiteral("Привет").toUtf8()), QStringLiteral("Привет"));
    // In UTF-8 the lead byte 0xCF needs a byte from 0x80 to 0xBF after it. Here 0xF0 follows, so
    // the text is read as Windows-1251, where 0xA8 is Ё.
    const QByteArray cp1251("\xcf\xf0\xe8\xe2\xe5\xf2\xa8", 7);
    EXPECT_EQ(TStrings::DecodeSystemText(cp1251), QStringLiteral("ПриветЁ"));
}

TEST(Strings, FileTextFallsBackToWindows1251OnlyWithoutAnyUtf8)
{
    struct Case {
        QByteArray Bytes;
        QString Text;     // expected when read
        qsizetype BadAt;  // -1: read
    };
    const QByteArray utf8 = QStringLiteral("Склад").toUtf8();
    // The word is five letters of two bytes, so a 0xFF after it stands at offset 10. Its first
    // three bytes end in the lead byte of the second letter, and the offset expected is that
    // byte's, 2, not that of the x at 3.
    const std::vector<Case> cases = {
        {utf8, QStringLiteral("Склад"), -1},
        {QByteArray("\xd1\xea\xeb\xe0\xe4", 5), QStringLiteral("Склад"), -1}, // Windows-1251 throughout
        {QByteArray("plain"), QStringLiteral("plain"), -1},
        {utf8 + QByteArray("\xff", 1), QString(), utf8.size()},          // one bad byte after UTF-8 names
        {QByteArray("ab\xc0\xaf", 4) + utf8, QString(), 2},             // an overlong form is no UTF-8
        {utf8.left(3) + QByteArray("x", 1) + utf8, QString(), 2},        // a sequence cut short
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Bytes.toHex().toStdString());
        if (c.BadAt < 0) {
            EXPECT_EQ(TStrings::DecodeFileText(c.Bytes), c.Text);
            continue;
        }
        try {
            TStrings::DecodeFileText(c.Bytes, QStringLiteral("f.dkvn"));
            ADD_FAILURE() << "read";
        } catch (const EConvertError &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("смещению %1").arg(c.BadAt))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("f.dkvn: ")));
        }
    }
}

namespace {
// The class has no copying code of its own. The Caption property opens m_caption to the
// meta-object, and the test expects the caption in an assigned copy.
class TItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER m_caption)
public:
    using TCollectionItem::TCollectionItem;
    QString m_caption;
};
} // namespace

TEST(Collection, AddDeleteIndexIdAndAssign)
{
    TCollection *c = TCollection::Make<TItem>();
    auto *a = c->AddItem<TItem>();
    auto *b = c->AddItem<TItem>();
    a->m_caption = QStringLiteral("a");
    b->m_caption = QStringLiteral("b");
    EXPECT_EQ(c->Count(), 2);
    EXPECT_EQ(b->Index(), 1);
    EXPECT_EQ(b->ID(), 1);
    EXPECT_EQ(b->Collection(), c);
    EXPECT_EQ(c->ItemClassName(), QStringLiteral("TItem"));
    b->SetIndex(0);
    EXPECT_EQ(c->Items(0), b);

    TCollection *copy = TCollection::Make<TItem>();
    copy->Assign(c);
    ASSERT_EQ(copy->Count(), 2);
    EXPECT_EQ(copy->ItemAs<TItem>(0)->m_caption, QStringLiteral("b"));

    delete a; // an item freed leaves its collection
    EXPECT_EQ(c->Count(), 1);
    c->Delete(0);
    EXPECT_EQ(c->Count(), 0);
    EXPECT_THROW(c->Items(0), EListError);
    auto *d = c->Add();
    EXPECT_EQ(d->ID(), 2); // ids are not reused
    delete c;
    delete copy;
}

#include "test_strings.moc"
