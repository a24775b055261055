// The memory table: fields made before opening, closing drops the rows, text into float fields,
// in-place sort (stable, case-insensitive), locate, after-scroll, and a data-set model over it.
#include "platform/db/DataSetModel.h"
#include "platform/db/DataSource.h"
#include "platform/db/MemoryData.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Builds the table each test starts from: four fields, opened by the constructor, filled through
// Add and read back in order through Numbers. The tests then close, sort, locate in or attach a
// model to that table and compare what is left. N identifies a row in the order checks, because
// NAME and X repeat on purpose. md is declared ahead of the fields because their initialisers take
// its address. Both Add and Numbers move the current record, so a check of the current row has to
// come before a call of Numbers.
struct Table {
    TMMemoryData md;
    TStringField *name = new TStringField(&md);
    TIntegerField *n = new TIntegerField(&md);
    TFloatField *x = new TFloatField(&md);
    TDateTimeField *d = new TDateTimeField(&md);
    Table()
    {
        name->SetSize(500);
        const std::pair<TField *, const char *> fields[] = {{name, "NAME"}, {n, "N"}, {x, "X"}, {d, "D"}};
        // The order of this list is the column order that the model test relies on: NAME is column
        // 0. Naming and attaching happen before Open, so the table opens with its fields in place.
        for (auto [f, fieldName] : fields) {
            f->SetFieldName(QString::fromLatin1(fieldName));
            f->SetDataSet(&md);
        }
        md.Open();
    }
    // X is written only when a value is given, and as text, so the number 5 arrives as "5" and
    // takes the same conversion as "1234,5". D is not written at all.
    void Add(const QString &text, int number, const QVariant &value = {})
    {
        md.Append();
        name->SetAsString(text);
        n->SetAsInteger(number);
        if (value.isValid())
            x->SetAsString(value.toString());
        md.Post();
    }
    // Walks from First to Eof, so the table is left at its end and no longer on the row it stood
    // on.
    QList<int> Numbers()
    {
        QList<int> out;
        for (md.First(); !md.Eof(); md.Next())
            out << int(n->AsInteger());
        return out;
    }
};

} // namespace

TEST(MemoryData, CloseDropsRowsAndKeepsFields)
{
    Table t;
    for (int i = 1; i <= 3; ++i)
        t.Add(QStringLiteral("r%1").arg(i), i);
    EXPECT_EQ(t.md.RecordCount(), 3);
    t.md.Close();
    t.md.Open();
    EXPECT_TRUE(t.md.IsEmpty());
    EXPECT_EQ(t.md.RecordCount(), 0);
    EXPECT_EQ(t.md.FieldCount(), 4);
    EXPECT_EQ(t.name->Size(), 500);
    t.Add(QStringLiteral("again"), 7);
    EXPECT_EQ(t.Numbers(), QList<int>{7});
    // Unlike Close, this drops the rows and leaves the table open.
    t.md.EmptyTable();
    EXPECT_TRUE(t.md.Active());
    EXPECT_TRUE(t.md.IsEmpty());
}

TEST(MemoryData, TextIntoFloatField)
{
    struct Case {
        const char *text;
        double value;
    };
    const Case cases[] = {{"1234,5", 1234.5}, {"1234.5", 1234.5}, {"-0,25", -0.25}, {"15", 15}, {"1e3", 1000}};
    Table t;
    for (const Case &c : cases) {
        t.Add(QStringLiteral("c"), 1, QString::fromLatin1(c.text));
        // Post leaves the new row current, so X is read from the row just added.
        EXPECT_DOUBLE_EQ(t.x->AsFloat(), c.value) << c.text;
    }
    // a text that is no number is refused and the row being written stays for correction
    t.md.Append();
    // N is filled first, so the failed conversion happens in a row that already holds data; the
    // state must still be dsInsert for the second text to go into that same row.
    t.n->SetAsInteger(99);
    EXPECT_THROW(t.x->SetAsString(QStringLiteral("12 руб")), EConvertError);
    EXPECT_EQ(t.md.State(), dsInsert);
    t.x->SetAsString(QStringLiteral("12"));
    t.md.Post();
    EXPECT_DOUBLE_EQ(t.x->AsFloat(), 12);
    EXPECT_EQ(t.md.RecordCount(), int(std::size(cases)) + 1);
}

TEST(MemoryData, SortIsStableAndIgnoresCase)
{
    struct Case {
        const char *fields;
        bool caseInsensitive;
        bool descending;
        // The N values expected from first row to last. In the first case the null name leads, "A"
        // and "a" tie and keep their append order 2, 3, then "b" and "B" keep 1, 4. Descending
        // reverses the groups but not the ties: 5, 1, 4, 2, 3, 6.
        QList<int> order;
    };
    // rows: 1 ("b", 5), 2 ("A", 2), 3 ("a", 5), 4 ("B", 1), 5 ("c", 10), 6 (null, null)
    const Case cases[] = {
        {"NAME", true, false, {6, 2, 3, 1, 4, 5}},
        {"NAME", true, true, {5, 1, 4, 2, 3, 6}},
        {"NAME", false, false, {6, 2, 4, 3, 1, 5}},
        {"X", true, false, {6, 4, 2, 1, 3, 5}},
        {"X", true, true, {5, 1, 3, 2, 4, 6}},
        {"name;x", true, false, {6, 2, 3, 4, 1, 5}},
    };
    // The sort rearranges the rows themselves, so each case needs a new table; otherwise the order
    // left by one case would decide the ties of the next.
    for (const Case &c : cases) {
        Table t;
        t.Add(QStringLiteral("b"), 1, 5);
        t.Add(QStringLiteral("A"), 2, 2);
        t.Add(QStringLiteral("a"), 3, 5);
        t.Add(QStringLiteral("B"), 4, 1);
        t.Add(QStringLiteral("c"), 5, 10);
        t.md.Append();
        t.n->SetAsInteger(6);
        t.md.Post();
        ASSERT_TRUE(t.md.Locate(QStringLiteral("N"), 3));
        t.md.SortOnFields(QString::fromLatin1(c.fields), c.caseInsensitive, c.descending);
        EXPECT_EQ(t.n->AsInteger(), 3) << "the current record stays on its row";
        EXPECT_EQ(t.Numbers(), c.order) << c.fields << (c.descending ? " desc" : "");
    }
    Table t;
    EXPECT_THROW(t.md.SortOnFields(QStringLiteral("NOPE")), EDatabaseError);
}

TEST(MemoryData, LocateAndAfterScroll)
{
    Table t;
    for (int i = 1; i <= 4; ++i)
        t.Add(QStringLiteral("Name%1").arg(i), i * 10);
    int scrolls = 0;
    // Set after the rows are added, so the scrolls of Append and Post are not counted.
    t.md.AfterScroll = [&](TDataSet *) { ++scrolls; };
    struct Case {
        const char *field;
        QVariant key;
        TLocateOptions options;
        bool found;
        int number; // current record's N afterwards
    };
    const Case cases[] = {
        {"N", 30, {}, true, 30},
        {"N", 35, {}, false, 30},
        {"NAME", QStringLiteral("name2"), loCaseInsensitive, true, 20},
        {"NAME", QStringLiteral("name4"), {}, false, 20},
        {"NAME", QStringLiteral("Name4"), {}, true, 40},
    };
    for (const Case &c : cases) {
        const int before = scrolls;
        EXPECT_EQ(t.md.Locate(QString::fromLatin1(c.field), c.key, c.options), c.found) << c.key.toString().toStdString();
        EXPECT_EQ(t.n->AsInteger(), c.number);
        // A hit fires the event once; a miss fires nothing and leaves the current record where the
        // previous case put it.
        EXPECT_EQ(scrolls - before, c.found ? 1 : 0);
    }
    scrolls = 0;
    t.md.First();
    t.md.Next();
    t.md.Next();
    EXPECT_EQ(scrolls, 3);
    // bulk work with the event taken away, as the result tables are refilled
    auto saved = t.md.AfterScroll.Get();
    t.md.AfterScroll = nullptr;
    t.md.Last();
    t.md.AfterScroll = saved;
    EXPECT_EQ(scrolls, 3);
}

TEST(MemoryData, ModelFollowsRowsSortAndDisabledControls)
{
    Table t;
    TDataSource source;
    source.SetDataSet(&t.md);
    TDataSetTableModel model;
    model.SetDataSource(&source);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 4);
    t.md.DisableControls();
    t.Add(QStringLiteral("b"), 1);
    t.Add(QStringLiteral("a"), 2);
    t.Add(QStringLiteral("C"), 3);
    t.md.EnableControls();
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("b"));
    // With the default options "C" comes after "a" and "b", so case is ignored; by character code
    // it would be first.
    t.md.SortOnFields(QStringLiteral("NAME"));
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QStringLiteral("a"));
    EXPECT_EQ(model.data(model.index(2, 0)).toString(), QStringLiteral("C"));
    t.md.Close();
    EXPECT_EQ(model.rowCount(), 0);
}
