#include "SerializerTestClasses.h"

#include "foundation/Serializer.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace sertest;

namespace {
void Fill(TAllKinds &o)
{
    o.m_taskId = 77;
    o.m_width = 120;
    o.m_height = -3;
    o.m_letter = QChar(0x0416); // Ж
    o.m_kind = TAllKinds::kSecond;
    o.m_active = true;
    o.m_ratio = 1234.5678;
    o.m_caption = QStringLiteral("a<b> & \"c\"\tРусский");
    o.m_styles = TFontRec::fsBold | TFontRec::fsUnderline;
    o.Font()->m_color = clRed;
    o.Font()->m_height = -13;
    o.Font()->m_name = QStringLiteral("Calibri");
    o.Font()->m_style = TFontRec::fsItalic;
    o.Font()->m_underlined = true;
    o.Lines()->SetText(QStringLiteral("select *\r\nfrom t where a = 'x, y'\r\n\"quoted\"\r\n"));
    auto *l1 = o.Legends()->AddItem<TLegend>();
    l1->m_caption = QStringLiteral("Первый <1>");
    l1->m_value = 1;
    l1->m_checked = true;
    auto *l2 = o.Legends()->AddItem<TLegend>();
    l2->m_caption = QStringLiteral("Second");
    l2->m_value = 2;
    o.m_value = QVariant(42);
    o.m_color = clBtnFace;
    o.m_big = 1234567890123LL;
    o.m_secret = QStringLiteral("not stored");
    o.Inner()->m_level = 3;
    o.Inner()->m_text = QStringLiteral("inner");
}
} // namespace

TEST(Serializer, RoundTripOfEveryPropertyKind)
{
    TAllKinds a;
    Fill(a);
    const QString text = ObjectToText(&a);
    ASSERT_FALSE(text.isEmpty());

    TAllKinds b;
    ObjectFromText(&b, text);
    EXPECT_EQ(b.m_taskId, 0); // written, never read
    EXPECT_TRUE(text.contains(QStringLiteral("<TaskID>77</TaskID>")));
    EXPECT_EQ(b.m_width, a.m_width);
    EXPECT_EQ(b.m_height, a.m_height);
    EXPECT_EQ(b.m_letter, a.m_letter);
    EXPECT_EQ(b.m_kind, a.m_kind);
    EXPECT_EQ(b.m_active, a.m_active);
    EXPECT_DOUBLE_EQ(b.m_ratio, a.m_ratio);
    EXPECT_EQ(b.m_caption, a.m_caption);
    EXPECT_EQ(b.m_styles, a.m_styles);
    EXPECT_EQ(b.Font()->m_color, clRed);
    EXPECT_EQ(b.Font()->m_height, -13);
    EXPECT_EQ(b.Font()->m_name, QStringLiteral("Calibri"));
    EXPECT_EQ(b.Font()->m_style, TFontRec::TFontStyles(TFontRec::fsItalic));
    EXPECT_TRUE(b.Font()->m_underlined);
    EXPECT_TRUE(b.Lines()->Equals(a.Lines()));
    ASSERT_EQ(b.Legends()->Count(), 2);
    EXPECT_EQ(b.Legends()->ItemAs<TLegend>(0)->m_caption, QStringLiteral("Первый <1>"));
    EXPECT_TRUE(b.Legends()->ItemAs<TLegend>(0)->m_checked);
    EXPECT_EQ(b.Legends()->ItemAs<TLegend>(1)->m_value, 2);
    EXPECT_TRUE(VarSameValue(b.m_value, a.m_value)); // a variant reads back as its text
    EXPECT_EQ(b.m_color, clBtnFace);
    EXPECT_EQ(b.m_big, 0);            // 64-bit integers are not written
    EXPECT_TRUE(b.m_secret.isEmpty()); // not stored
    EXPECT_EQ(b.Inner()->m_text, QStringLiteral("inner"));
    EXPECT_FALSE(text.contains(QStringLiteral("Big")));

    // Writing the copy gives the same text, TaskID apart.
    b.m_taskId = a.m_taskId;
    EXPECT_EQ(ObjectToText(&b), text);
}

// What a reading keeps (texts, variants, names, nested objects' texts) is its own: the text it was read from,
// overwritten where it stands afterwards, changes none of it. A number, name or set is parsed where it stands.
TEST(Serializer, WhatAReadingKeepsOutlivesTheTextItWasReadFrom)
{
    TAllKinds a;
    Fill(a);
    QString text = ObjectToText(&a);
    text.detach();
    TAllKinds b;
    ObjectFromText(&b, text);
    text.fill(QLatin1Char('X')); // the only copy of those characters, overwritten in place

    EXPECT_EQ(b.m_caption, a.m_caption);
    EXPECT_TRUE(VarSameValue(b.m_value, a.m_value));
    EXPECT_EQ(b.Font()->m_name, QStringLiteral("Calibri"));
    EXPECT_EQ(b.Inner()->m_text, QStringLiteral("inner"));
    EXPECT_EQ(b.Legends()->ItemAs<TLegend>(0)->m_caption, QStringLiteral("Первый <1>"));
    EXPECT_TRUE(b.Lines()->Equals(a.Lines()));
    EXPECT_EQ(b.m_width, a.m_width);
    EXPECT_EQ(b.m_kind, a.m_kind);
    EXPECT_EQ(b.m_styles, a.m_styles);
    EXPECT_DOUBLE_EQ(b.m_ratio, a.m_ratio);

    // the elements no property takes are kept as read, by name, after the property they followed
    QString unknown = QStringLiteral("<TAllKinds><Width>5</Width><Extra.One>kept text</Extra.One></TAllKinds>");
    unknown.detach();
    TAllKinds c;
    ObjectFromText(&c, unknown);
    unknown.fill(QLatin1Char('X'));
    const QList<TKeptElement> kept = KeptElements(&c);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.at(0).After, QStringLiteral("Width"));
    EXPECT_EQ(kept.at(0).Name, QStringLiteral("Extra.One"));
    EXPECT_EQ(kept.at(0).Text, QStringLiteral("kept text"));
}

TEST(Serializer, StoredExampleLayout)
{
    TXMLItem item;
    item.m_id = 1;
    item.m_name = QStringLiteral("a<b");
    const QString expected = QStringLiteral("<TXMLItem>\n\t<ID>1</ID>\n\t<ParentID>0</ParentID>\n\t<Name>a%lt;b</Name>\n"
                                            "\t<Value></Value>\n</TXMLItem>");
    EXPECT_EQ(ObjectToText(&item), expected);
}

TEST(Serializer, NestedLayoutStringListAndCollection)
{
    TAllKinds o;
    o.Lines()->SetCommaText(QStringLiteral("\"a b\",c"));
    o.Legends()->AddItem<TLegend>()->m_caption = QStringLiteral("x");
    const QString text = ObjectToText(&o, QStringLiteral("Lines;Legends;Font"));
    const QString expected = QStringLiteral(
        "<TAllKinds>\n"
        "\t<Font>\n\t\t<Color>-16777208</Color>\n\t\t<Height>-11</Height>\n\t\t<Name>MS Sans Serif</Name>\n"
        "\t\t<Style></Style>\n\t\t<Underlined>False</Underlined>\n\t</Font>\n"
        "\t<Lines>\"a b\",c\n\t</Lines>\n"
        "\t<Legends>\n\t\t<TLegend>\n\t\t\t<Caption>x</Caption>\n\t\t\t<Value>0</Value>\n\t\t\t<Checked>false</Checked>\n"
        "\t\t</TLegend>\n\t</Legends>\n"
        "</TAllKinds>");
    EXPECT_EQ(text, expected);

    TAllKinds back;
    ObjectFromText(&back, text);
    EXPECT_EQ(back.Lines()->ToStringList(), (QStringList{QStringLiteral("a b"), QStringLiteral("c")}));
    EXPECT_EQ(back.Legends()->Count(), 1);
}

TEST(Serializer, EscapesAndTheirEdges)
{
    struct Case {
        const char *value;
        const char *written;
        const char *readBack;
    } cases[] = {
        {"<a>&b", "%lt;a%gt;&amp;b", "<a>&b"},
        {"%lt;", "%lt;", "<"}, // the percent form has no escape of its own
        {"&amp;", "&amp;amp;", "&amp;"},
        {"plain", "plain", "plain"},
    };
    for (const Case &c : cases) {
        TXMLItem item;
        item.m_name = QString::fromUtf8(c.value);
        const QString text = ObjectToText(&item);
        EXPECT_TRUE(text.contains(QStringLiteral("<Name>") + QString::fromUtf8(c.written) + QStringLiteral("</Name>")))
            << c.value;
        TXMLItem back;
        ObjectFromText(&back, text);
        EXPECT_EQ(back.m_name, QString::fromUtf8(c.readBack)) << c.value;
    }
    EXPECT_EQ(TSerializer::DecodeText(TSerializer::EncodeText(QStringLiteral("x<y>z&"))), QStringLiteral("x<y>z&"));
}

TEST(Serializer, FilteringAndEmptyResults)
{
    TAllKinds o;
    Fill(o);
    // Only the named top-level properties; the named object gets all of its own.
    const QString sized = ObjectToText(&o, QStringLiteral("Width; Height"));
    EXPECT_EQ(sized, QStringLiteral("<TAllKinds>\n\t<Width>120</Width>\n\t<Height>-3</Height>\n</TAllKinds>"));
    const QString withFont = ObjectToText(&o, QStringLiteral("font"));
    EXPECT_TRUE(withFont.contains(QStringLiteral("<Underlined>True</Underlined>")));
    EXPECT_FALSE(withFont.contains(QStringLiteral("<Width>")));
    // TaskID is excluded only together with an include list.
    EXPECT_FALSE(ObjectToText(&o, QStringLiteral("TaskID,Width")).contains(QStringLiteral("TaskID")));

    // Nothing to write: no trace at all.
    EXPECT_EQ(ObjectToText(&o, QStringLiteral("Secret")), QString());
    TAllKinds empty;
    EXPECT_EQ(ObjectToText(&empty, QStringLiteral("Lines;Legends")), QString());
    EXPECT_EQ(ObjectToText(nullptr), QString());
}

void TReadsNested::SetNested(const QString &text) { ObjectFromText(&m_read, text); }

TEST(Serializer, AReadingBegunInsideAnotherReadsAsOnItsOwnAndTheOuterOneGoesOn)
{
    TReadsNested o;
    const QString nested = TSerializer::EncodeText(QStringLiteral("<TAllKinds><Width>7</Width><TaskID>4</TaskID><Caption>внутри</Caption></TAllKinds>"));
    ObjectFromText(&o, QStringLiteral("<TReadsNested><Nested>%1</Nested><Width>9</Width><TaskID>5</TaskID></TReadsNested>").arg(nested));
    EXPECT_EQ(o.m_read.m_width, 7);
    EXPECT_EQ(o.m_read.m_caption, QStringLiteral("внутри"));
    EXPECT_EQ(o.m_read.m_taskId, 0); // neither reading reads the ID
    EXPECT_EQ(o.m_width, 9);
    EXPECT_EQ(o.m_taskId, 0);
    // a reading that raised leaves the next one whole
    TAllKinds bad;
    EXPECT_ANY_THROW(ObjectFromText(&bad, QStringLiteral("<TAllKinds><Width>x</Width></TAllKinds>")));
    ObjectFromText(&bad, QStringLiteral("<TAllKinds><Height>3</Height><Width>8</Width></TAllKinds>"));
    EXPECT_EQ(bad.m_height, 3);
    EXPECT_EQ(bad.m_width, 8);
}

TEST(Serializer, ReadingSkipsWhatDoesNotFit)
{
    TAllKinds o;
    o.m_width = 5;
    // A different outer tag reads nothing.
    ObjectFromText(&o, QStringLiteral("<TOther>\n\t<Width>9</Width>\n</TOther>"));
    EXPECT_EQ(o.m_width, 5);
    // Unknown names, stray closing tags and text between elements are skipped; names are found
    // without regard to case.
    // TaskID is never read, in any case of its letters.
    ObjectFromText(&o, QStringLiteral("<TAllKinds>junk</Stray><Nope>1</Nope><width>9</width>\n<TaskID>5</TaskID><taskid>6</taskid></TAllKinds>"));
    EXPECT_EQ(o.m_width, 9);
    EXPECT_EQ(o.m_taskId, 0);

    // Enumerations: names must match with regard to case; other names leave the value.
    struct Case {
        const char *element;
        TAllKinds::TKind kind;
        bool active;
    } cases[] = {
        {"<Kind>kFirst</Kind>", TAllKinds::kFirst, false},
        {"<Kind>KSECOND</Kind>", TAllKinds::kFirst, false},
        {"<Kind>kNothing</Kind>", TAllKinds::kFirst, false},
        {"<Active>true</Active>", TAllKinds::kFirst, true},
        {"<Active>False</Active>", TAllKinds::kFirst, false},
        {"<Active>TRUE</Active>", TAllKinds::kFirst, false},
        {"<Active>True</Active>", TAllKinds::kFirst, true},
        {"<Active>maybe</Active>", TAllKinds::kFirst, true},
    };
    for (const Case &c : cases) {
        ObjectFromText(&o, QStringLiteral("<TAllKinds>") + QString::fromLatin1(c.element) + QStringLiteral("</TAllKinds>"));
        EXPECT_EQ(o.m_kind, c.kind) << c.element;
        EXPECT_EQ(o.m_active, c.active) << c.element;
    }
    // Lower-case and upper-case Booleans both read for a class-library record.
    TFontRec f;
    ObjectFromText(&f, QStringLiteral("<TFont><Underlined>true</Underlined></TFont>"));
    EXPECT_TRUE(f.m_underlined);
    ObjectFromText(&f, QStringLiteral("<TFont><Underlined>False</Underlined></TFont>"));
    EXPECT_FALSE(f.m_underlined);
}

TEST(Serializer, ConversionErrorsPropagateAfterEarlierProperties)
{
    struct Case {
        const char *element;
    } cases[] = {
        {"<Height>x</Height>"},           {"<Letter>A</Letter>"},        {"<Ratio>1,2,3</Ratio>"},
        {"<Styles>fsBold,fsWide</Styles>"}, {"<Kind>true</Kind>"},         {"<Kind></Kind>"},
        {"<Active></Active>"},
    };
    for (const Case &c : cases) {
        TAllKinds o;
        const QString text = QStringLiteral("<TAllKinds><Width>7</Width>") + QString::fromLatin1(c.element) +
                             QStringLiteral("<Caption>late</Caption></TAllKinds>");
        EXPECT_THROW(ObjectFromText(&o, text), EConvertError) << c.element;
        EXPECT_EQ(o.m_width, 7) << c.element;
        EXPECT_TRUE(o.m_caption.isEmpty()) << c.element;
    }
}

TEST(Serializer, SetsCharsAndVariants)
{
    TAllKinds o;
    o.m_styles = TFontRec::fsBold | TFontRec::fsStrikeOut;
    o.m_letter = QLatin1Char('Z');
    o.m_value = QVariant(QStringLiteral("a<b"));
    const QString text = ObjectToText(&o, QStringLiteral("Styles,Letter,Value"));
    EXPECT_TRUE(text.contains(QStringLiteral("<Styles>fsBold,fsStrikeOut</Styles>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<Letter>90</Letter>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<Value>a<b</Value>"))); // variants are not escaped

    TAllKinds back;
    back.m_styles = TFontRec::fsItalic;
    ObjectFromText(&back, QStringLiteral("<TAllKinds><Styles>fsItalic, FSBOLD</Styles><Letter>90</Letter>"
                                         "<Value>12</Value><Styles></Styles></TAllKinds>"));
    EXPECT_EQ(back.m_styles, TFontRec::TFontStyles());
    EXPECT_EQ(back.m_letter, QLatin1Char('Z'));
    EXPECT_EQ(back.m_value, QVariant(QStringLiteral("12")));
}

TEST(Serializer, FloatsAcrossDecimalSeparators)
{
    TAllKinds o;
    o.m_ratio = 1.5;
    const QString comma = ObjectToText(&o, QStringLiteral("Ratio"));
    EXPECT_TRUE(comma.contains(QStringLiteral("<Ratio>1,5</Ratio>")));
    {
        TDecimalSeparatorScope point(QLatin1Char('.'));
        TAllKinds back;
        ObjectFromText(&back, comma);
        EXPECT_DOUBLE_EQ(back.m_ratio, 1.5);
        EXPECT_TRUE(ObjectToText(&o, QStringLiteral("Ratio")).contains(QStringLiteral("<Ratio>1.5</Ratio>")));
    }
    TAllKinds back;
    ObjectFromText(&back, QStringLiteral("<TAllKinds><Ratio>2.25</Ratio></TAllKinds>"));
    EXPECT_DOUBLE_EQ(back.m_ratio, 2.25);
}

TEST(Serializer, CollectionsAppendAndStopAtEmptyItems)
{
    TAllKinds o;
    o.Legends()->AddItem<TLegend>()->m_caption = QStringLiteral("one");
    o.Legends()->AddItem<TLegend>()->m_caption = QStringLiteral("two");
    const QString text = ObjectToText(&o, QStringLiteral("Legends"));

    TAllKinds back;
    ObjectFromText(&back, text);
    EXPECT_EQ(back.Legends()->Count(), 2);
    ObjectFromText(&back, text); // reading appends, never clears
    ASSERT_EQ(back.Legends()->Count(), 4);
    EXPECT_EQ(back.Legends()->ItemAs<TLegend>(3)->m_caption, QStringLiteral("two"));

    // A collection object itself: its own properties (none) are written; item blocks are read.
    TCollection *legends = TCollection::Make<TLegend>();
    EXPECT_EQ(ObjectToText(o.Legends()), QString());
    ObjectFromText(legends, QStringLiteral("<TLegend><Caption>a</Caption></TLegend><TLegend><Caption>b</Caption></TLegend>"));
    ASSERT_EQ(legends->Count(), 2);
    EXPECT_EQ(legends->ItemAs<TLegend>(1)->m_caption, QStringLiteral("b"));

    // A first item without content: nothing is read at all.
    TCollection *empties = TCollection::Make<TLegend>();
    ObjectFromText(empties, QStringLiteral("<TLegend>\n\t\t</TLegend><TLegend><Caption>b</Caption></TLegend>"));
    EXPECT_EQ(empties->Count(), 0);
    // Items that write nothing still leave their tags, and read back as items.
    TCollection *blanks = TCollection::Make<TEmptyItem>();
    blanks->Add();
    TSerializer s;
    QString written;
    s.WriteProperties(written, blanks, 1); // a collection publishes nothing
    EXPECT_TRUE(written.isEmpty());
    delete legends;
    delete empties;
    delete blanks;
}

TEST(Serializer, ElementNamedLikeItsParentCutsTheParentShort)
{
    TNested n;
    n.Inner()->m_inner = QStringLiteral("kept?");
    n.Inner()->m_tail = 8;
    n.m_after = QStringLiteral("after");
    const QString text = ObjectToText(&n);
    TNested back;
    back.Inner()->m_inner = QStringLiteral("old");
    ObjectFromText(&back, text);
    // The parent <Inner> ends at the first </Inner>, the nested one's: inside it the nested
    // element has no closing tag and reads as empty, and Tail is met only at the top level,
    // where the object has no such property.
    EXPECT_EQ(back.Inner()->m_inner, QString());
    EXPECT_EQ(back.Inner()->m_tail, 0);
    EXPECT_EQ(back.m_after, QStringLiteral("after"));
}

TEST(Serializer, TagHelpers)
{
    struct Case {
        const char *text;
        const char *name;
        const char *tagText;
    } cases[] = {
        {"<a>1</a>", "a", "1"},      {"x<a>1</a><a>2</a>", "a", "1"}, {"<a>1", "a", ""},
        {"", "a", ""},               {"<A>1</A>", "a", ""},          {"<a><a>1</a></a>", "a", "<a>1"},
        // a tag whose name begins with the name, or a closing tag cut short, is no tag of the name
        {"<ab>1</ab><a>2</a>", "a", "2"}, {"<a>1</ab>2</a>", "a", "1</ab>2"}, {"<a>1</a", "a", ""},
        {"<a>1<//a></a>", "a", "1<//a>"}, {"<a></a>", "a", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TSerializer::GetTagText(QString::fromLatin1(c.text), QString::fromLatin1(c.name)),
                  QString::fromLatin1(c.tagText))
            << c.text;
    EXPECT_EQ(TSerializer::GetFirstTagName(QStringLiteral("  <Name>x")), QStringLiteral("Name"));
    EXPECT_EQ(TSerializer::GetFirstTagName(QStringLiteral("<Name")), QString());
    EXPECT_EQ(TSerializer::Indent(0), QString());
    EXPECT_EQ(TSerializer::Indent(3), QStringLiteral("\t\t"));
}

// What the class does not publish is kept with the object and written back after the element it followed,
// at its own level; the include list decides for it as for a property; a second reading replaces its text.
TEST(Serializer, UnknownElementsAreKeptAndWrittenBackInPlace)
{
    TXMLItem item;
    ObjectFromText(&item, QStringLiteral("<TXMLItem>\n\t<Flat>True</Flat>\n\t<ID>3</ID>\n\t<Ctl3D>False</Ctl3D>\n"
                                         "\t<MRUList>\n\t\t<Rows>7</Rows>\n\t</MRUList>\n\t<Name>n</Name>\n"
                                         "\t<Gone>1</Gone>\n\t<Open>\n</TXMLItem>"));
    EXPECT_EQ(item.m_id, 3);
    const QList<TKeptElement> kept = KeptElements(&item);
    ASSERT_EQ(kept.size(), 4);
    EXPECT_EQ(kept[0].After, QString());
    EXPECT_EQ(kept[2].After, QStringLiteral("Ctl3D"));
    EXPECT_EQ(kept[2].Text, QStringLiteral("\n\t\t<Rows>7</Rows>\n\t"));
    EXPECT_EQ(ObjectToText(&item),
              QStringLiteral("<TXMLItem>\n\t<Flat>True</Flat>\n\t<ID>3</ID>\n\t<Ctl3D>False</Ctl3D>\n"
                             "\t<MRUList>\n\t\t<Rows>7</Rows>\n\t</MRUList>\n\t<ParentID>0</ParentID>\n\t<Name>n</Name>\n"
                             "\t<Gone>1</Gone>\n\t<Value></Value>\n</TXMLItem>"));
    // only the names the list writes
    EXPECT_EQ(ObjectToText(&item, QStringLiteral("Name;Ctl3D")),
              QStringLiteral("<TXMLItem>\n\t<Ctl3D>False</Ctl3D>\n\t<Name>n</Name>\n</TXMLItem>"));
    ObjectFromText(&item, QStringLiteral("<TXMLItem><Ctl3D>True</Ctl3D></TXMLItem>"));
    EXPECT_TRUE(ObjectToText(&item).contains(QStringLiteral("<ID>3</ID>\n\t<Ctl3D>True</Ctl3D>")));
    // nested objects and collection items keep theirs
    TAllKinds o;
    ObjectFromText(&o, QStringLiteral("<TAllKinds><Font><Underlined>True</Underlined><Pitch>fpFixed</Pitch></Font><Legends><TLegend><Caption>a</Caption>"
                                      "<Hint>h</Hint></TLegend></Legends></TAllKinds>"));
    const QString text = ObjectToText(&o, QStringLiteral("Font;Legends"));
    EXPECT_TRUE(text.contains(QStringLiteral("<Underlined>True</Underlined>\n\t\t<Pitch>fpFixed</Pitch>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<Caption>a</Caption>\n\t\t\t<Hint>h</Hint>"))) << text.toStdString();
}

// A reading that sets nothing reports each value with its path, as the reading proper would set it.
TEST(Serializer, AReadingThatOnlyReports)
{
    TAllKinds o;
    o.m_width = 5;
    TSerializer reader;
    reader.SetsValues = false;
    QStringList seen;
    reader.OnValue = [&](const TReadValue &v) { seen << v.Path.join(u'.') + u'=' + v.Text; };
    reader.ReadObject(&o, QStringLiteral("<TAllKinds><Width>9</Width><Caption>a%lt;b<i>c</i></Caption><Nope>1</Nope>"
                                         "<Font><Name>Arial</Name></Font><Lines>x,y</Lines>"
                                         "<Legends><TLegend><Value>2</Value></TLegend></Legends></TAllKinds>"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Width=9"), QStringLiteral("Caption=a%lt;b<i>c</i>"),
                                 QStringLiteral("Font.Name=Arial"), QStringLiteral("Lines=x,y"),
                                 QStringLiteral("Legends.TLegend.Value=2")}));
    EXPECT_EQ(o.m_width, 5);
    EXPECT_TRUE(o.Font()->m_name != QStringLiteral("Arial"));
    EXPECT_TRUE(o.Lines()->ToStringList().isEmpty());
    EXPECT_TRUE(KeptElements(&o).isEmpty());
}

// A reading names the elements its object does not have and those that name a property again (the last
// one wins): what a text written by the serializer never holds. Collection items are no repeats; the
// elements kept for an object are dropped on request and not written again.
TEST(Serializer, RepeatedAndUnknownElementsAreReported)
{
    TAllKinds o;
    o.Legends()->Add();
    o.Legends()->Add();
    const QString written = ObjectToText(&o);
    {
        TAllKinds back;
        TSerializer reader;
        reader.ReadObject(&back, written);
        EXPECT_TRUE(reader.Irregular.isEmpty()) << reader.Irregular.join(u',').toStdString();
    }
    TAllKinds read;
    TSerializer reader;
    reader.ReadObject(&read, QStringLiteral("<TAllKinds><Width>1</Width><Font><Name>a</Name><Old><Name>b</Name></Old>"
                                            "<Name>c</Name></Font><Width>2</Width><Font><Height>3</Height></Font>"
                                            "<Legends><TLegend><Value>1</Value></TLegend><TLegend><Value>2</Value>"
                                            "</TLegend></Legends></TAllKinds>"));
    EXPECT_EQ(reader.Irregular, (QStringList{QStringLiteral("Font.Old"), QStringLiteral("Font.Name"),
                                             QStringLiteral("Width"), QStringLiteral("Font")}));
    EXPECT_EQ(read.m_width, 2);
    EXPECT_EQ(read.Font()->m_name, QStringLiteral("c"));
    ASSERT_EQ(KeptElements(read.Font()).size(), 1);
    ForgetKeptElements(read.Font());
    EXPECT_TRUE(KeptElements(read.Font()).isEmpty());
    EXPECT_FALSE(ObjectToText(&read).contains(QStringLiteral("<Old>")));
}
