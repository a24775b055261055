/*
 * Tests a flat list of XML items that stands for a tree, and its round trip with the object
 * serializer. ObjectToText writes an object as tagged text, TextToItems turns the text into items
 * linked by ID and ParentID, and ItemsToText writes them back; ObjectFromText fills an object from
 * such text. Parent 0 marks a root. Rows copies a list into plain records so that a whole parse
 * can be compared at once.
 */
#include "foundation/Serializer.h"
#include "foundation/XMLItems.h"
#include "platform/core/Persistent.h"

#include <gtest/gtest.h>
#include <memory>

using namespace kv;

namespace xmltest {
class TGridOptions : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(int RowHeight MEMBER m_rowHeight)
    Q_PROPERTY(QString Title MEMBER m_title)
public:
    int m_rowHeight = 18;
    QString m_title = QStringLiteral("a<b & c>");
};

// The order of the properties is the order of the elements in the text. DefaultOptions has no
// setter, so loading has to fill the options object already there, not replace it.
class TTaskGrid : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(int Width MEMBER m_width)
    Q_PROPERTY(xmltest::TGridOptions *DefaultOptions READ DefaultOptions)
    Q_PROPERTY(QString Caption MEMBER m_caption)
public:
    TGridOptions *DefaultOptions() { return &m_options; }
    int m_width = 300;
    QString m_caption = QStringLiteral("Заказы");
    TGridOptions m_options;
};
} // namespace xmltest

namespace {
struct Row {
    int id, parent;
    QString name, value;
};

std::vector<Row> Rows(const TXMLItems &items)
{
    std::vector<Row> rows;
    for (int i = 0; i < items.Count(); ++i) {
        const kv::TXMLItem *x = items.GetItem(i);
        rows.push_back({x->ID(), x->ParentID(), x->Name(), x->Value()});
    }
    return rows;
}

// Declared in the same namespace as Row so that comparing two vectors finds it by argument lookup;
// PrintTo is found by the test library the same way.
bool operator==(const Row &a, const Row &b)
{
    return a.id == b.id && a.parent == b.parent && a.name == b.name && a.value == b.value;
}

void PrintTo(const Row &r, std::ostream *os)
{
    *os << r.id << "/" << r.parent << " " << r.name.toStdString() << "=" << r.value.toStdString();
}
} // namespace

TEST(XMLItems, ItemIsWrittenAsTheSixLineExample)
{
    TXMLItems items;
    kv::TXMLItem *item = items.Add(0, QStringLiteral("a<b"), QString());
    const QString expected = "<TXMLItem>\n"
                             "\t<ID>1</ID>\n"
                             "\t<ParentID>0</ParentID>\n"
                             "\t<Name>a%lt;b</Name>\n"
                             "\t<Value></Value>\n"
                             "</TXMLItem>";
    // The less-than sign is escaped with a percent sign, not an ampersand. An empty value still
    // gets its pair of tags, and no newline follows the last one.
    EXPECT_EQ(ObjectToText(item), expected);
    kv::TXMLItem back;
    ObjectFromText(&back, expected);
    EXPECT_EQ(back.ID(), 1);
    EXPECT_EQ(back.Name(), "a<b");
}

TEST(XMLItems, SerializerTextParsesIntoNodesAndLeavesAndWritesBackUnchanged)
{
    xmltest::TTaskGrid grid;
    const QString text = ObjectToText(&grid);
    std::unique_ptr<TXMLItems> items(TextToItems(text));
    // Values stay as they stand in the text, escapes included, as the Title row shows. That lets
    // ItemsToText reproduce the input without escaping anything twice.
    const std::vector<Row> expected = {
        {1, 0, "TTaskGrid", ""},
        {2, 1, "Width", "300"},
        {3, 1, "DefaultOptions", ""},
        {4, 3, "RowHeight", "18"},
        {5, 3, "Title", "a%lt;b &amp; c%gt;"},
        {6, 1, "Caption", QString::fromUtf8("Заказы")},
    };
    EXPECT_EQ(Rows(*items), expected);
    EXPECT_EQ(ItemsToText(items.get()), text);
    EXPECT_EQ(items->GetLevel(0), 1);
    EXPECT_EQ(items->GetLevel(1), 2);
    // Levels count the steps up to parent 0, which is itself level 1: 4, 3, 1, 0 makes four. An
    // unknown ID such as 99 also gives 1.
    EXPECT_EQ(items->GetLevel(4), 4);
    EXPECT_EQ(items->GetLevel(99), 1);
}

TEST(XMLItems, LeavesKeepTheirTextExactly)
{
    struct Case {
        const char *name;
        QString text;
        std::vector<Row> rows;
        QString written; // empty: same as text
    };
    // An element without children keeps its text to the last tab and newline, while text beside
    // child elements is dropped. An element that is never closed still gives a row, but its text
    // is lost.
    const std::vector<Case> cases = {
        {"string list with its closing tag on the next line", "<T>\n\t<Lines>a,\"b c\"\n\t</Lines>\n</T>",
         {{1, 0, "T", ""}, {2, 1, "Lines", "a,\"b c\"\n\t"}}, ""},
        {"empty element", "<T>\n\t<Empty></Empty>\n</T>", {{1, 0, "T", ""}, {2, 1, "Empty", ""}}, ""},
        {"two roots", "<A>1</A>\n<B>2</B>", {{1, 0, "A", "1"}, {2, 0, "B", "2"}}, ""},
        {"text outside elements is dropped", "junk<T>x<a>1</a>y</T>tail",
         {{1, 0, "T", ""}, {2, 1, "a", "1"}}, "<T>\n\t<a>1</a>\n</T>"},
        {"element without its closing tag", "<A>1</A><B>2", {{1, 0, "A", "1"}, {2, 0, "B", ""}}, "<A>1</A>\n<B></B>"},
        {"nothing", "plain text", {}, ""},
        {"text after a NUL is not read", QStringLiteral("<A>1</A>") + QChar(0) + "<B>2</B>", {{1, 0, "A", "1"}}, "<A>1</A>"},
    };
    for (const Case &c : cases) {
        std::unique_ptr<TXMLItems> items(TextToItems(c.text));
        EXPECT_EQ(Rows(*items), c.rows) << c.name;
        // An empty written means the input text, except where no rows are expected: there the
        // output itself must be empty.
        EXPECT_EQ(ItemsToText(items.get()), c.written.isEmpty() && !c.rows.empty() ? c.text : c.written) << c.name;
    }
}

TEST(XMLItems, TreeOperations)
{
    std::unique_ptr<TXMLItems> items(TextToItems("<R>\n\t<A>\n\t\t<A1>1</A1>\n\t\t<A2>\n\t\t\t<X>x</X>\n\t\t</A2>\n\t</A>\n\t<B>b</B>\n</R>"));
    // R=1 A=2 A1=3 A2=4 X=5 B=6
    QList<kv::TXMLItem *> children;
    items->GetChildren(1, children);
    QStringList names;
    for (kv::TXMLItem *x : children)
        names << x->Name();
    EXPECT_EQ(names, (QStringList{"A", "A1", "A2", "X", "B"}));
    // Counts the whole subtree, not just direct children: A1, A2 and X.
    EXPECT_EQ(items->ChildCount(2), 3);
    EXPECT_EQ(items->ChildCount(6), 0);
    EXPECT_EQ(items->FindByName("X")->ID(), 5);
    EXPECT_EQ(items->FindByName("x"), nullptr);
    EXPECT_EQ(items->FirstRoot()->Name(), "R");
    EXPECT_EQ(items->NextID(), 7);

    items->DeleteChildren(2);
    EXPECT_EQ(items->Count(), 3);
    EXPECT_EQ(items->FindByName("A")->ID(), 2);
    EXPECT_EQ(items->NextID(), 7); // B (6) is still the largest
    items->DeleteChildren(1);
    EXPECT_EQ(items->Count(), 1);
    EXPECT_EQ(items->Add(1, "C", "c")->ID(), 2); // IDs can be given out again
    EXPECT_EQ(ItemsToText(items.get()), "<R>\n\t<C>c</C>\n</R>");

    TXMLItems empty;
    EXPECT_EQ(empty.NextID(), 1);
    EXPECT_EQ(empty.FirstRoot(), nullptr);
    EXPECT_EQ(ItemsToText(&empty), "");
}

TEST(XMLItems, ReplacingTheDefaultOptionsElement)
{
    xmltest::TTaskGrid grid;
    std::unique_ptr<TXMLItems> stored(TextToItems(ObjectToText(&grid)));
    std::unique_ptr<TXMLItems> fresh(TextToItems("<DefaultOptions>\n\t<RowHeight>24</RowHeight>\n</DefaultOptions>"));
    kv::TXMLItem *element = stored->FindByName("DefaultOptions");
    stored->DeleteChildren(element->ID());
    // Only the children are copied, so the DefaultOptions tag is not doubled. The IDs belong to
    // different trees: the element is 3 in stored and 1 in fresh. The copied row is written inside
    // its parent, ahead of Caption, because the output follows the parent links.
    stored->CopyChildren(fresh.get(), element->ID(), fresh->FindByName("DefaultOptions")->ID());
    const QString text = ItemsToText(stored.get());
    EXPECT_EQ(text, QString::fromUtf8("<TTaskGrid>\n\t<Width>300</Width>\n\t<DefaultOptions>\n\t\t<RowHeight>24</RowHeight>"
                                      "\n\t</DefaultOptions>\n\t<Caption>Заказы</Caption>\n</TTaskGrid>"));
    xmltest::TTaskGrid back;
    ObjectFromText(&back, text);
    EXPECT_EQ(back.m_options.m_rowHeight, 24);

    // A subtree copied under the first root of another tree keeps its shape and gets new IDs.
    TXMLItems target;
    target.Add(0, "Root", "");
    target.CopyChildren(stored.get(), 1, 1);
    EXPECT_EQ(ItemsToText(&target), "<Root>\n\t<Width>300</Width>\n\t<DefaultOptions>\n\t\t<RowHeight>24</RowHeight>"
                                     "\n\t</DefaultOptions>\n\t<Caption>" + QString::fromUtf8("Заказы") + "</Caption>\n</Root>");
    // The root and four copied items take 1 to 5. Had the source numbers been kept, Caption would
    // still be 6 and the next ID at least 7.
    EXPECT_EQ(target.NextID(), 6);
}

TEST(XMLItems, CyclesDoNotHang)
{
    TXMLItems items;
    kv::TXMLItem *a = items.Add(0, "A", "");
    kv::TXMLItem *b = items.Add(a->ID(), "B", "b");
    a->SetParentID(b->ID()); // A under B under A
    EXPECT_GE(items.GetLevel(a->ID()), 1);
    // B is counted once, and A is not counted as its own descendant although it hangs under B.
    // SetParentID accepts such loops, so the methods that walk the tree have to end by themselves.
    EXPECT_EQ(items.ChildCount(a->ID()), 1);
    kv::TXMLItem *self = items.Add(0, "S", "");
    self->SetParentID(self->ID());
    EXPECT_EQ(items.ChildCount(self->ID()), 0);
    EXPECT_FALSE(ItemsToText(&items, b->ID()).isEmpty()); // ends, whatever a cycle gives
}

#include "test_xmlitems.moc"
