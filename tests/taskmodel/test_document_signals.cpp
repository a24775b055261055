// The task document as several views follow it: look-ups by ID that keep up with every change of the
// rows, the signals of rows that come, go, move or change their text, and the document's change signal
// with more than one listener.
#include "taskmodel/Task.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

TTaskCollectionObject *AddRow(TTaskCollectionObjects &rows, int id, int parent)
{
    TTaskCollectionObject *r = rows.Add();
    r->SetID(id);
    r->SetFK_ID(parent);
    return r;
}

// Every signal of the rows as "kind:id", in the order they came.
struct TRowLog {
    QStringList Lines;
    explicit TRowLog(TTaskCollectionObjects &rows)
    {
        auto log = [this](const char *kind) {
            return [this, kind](TTaskCollectionObject *row) {
                Lines << QStringLiteral("%1:%2").arg(QLatin1String(kind)).arg(row->ID());
            };
        };
        QObject::connect(&rows, &TTaskCollectionObjects::RowAdded, log("added"));
        QObject::connect(&rows, &TTaskCollectionObjects::RowRemoved, log("removed"));
        QObject::connect(&rows, &TTaskCollectionObjects::RowMoved, log("moved"));
        QObject::connect(&rows, &TTaskCollectionObjects::RowTextChanged, log("text"));
    }
};

} // namespace

TEST(DocumentIndex, FindByIdFollowsEveryChangeOfTheRows)
{
    TTaskCollectionObjects rows;
    TTaskCollectionObject *form = AddRow(rows, 1, 0);
    TTaskCollectionObject *grid = AddRow(rows, 7, 1);
    EXPECT_EQ(rows.FindByID(7), grid);
    EXPECT_EQ(rows.FindByID(3), nullptr);

    // a row that takes another ID is found by the new one only
    grid->SetID(3);
    EXPECT_EQ(rows.FindByID(3), grid);
    EXPECT_EQ(rows.FindByID(7), nullptr);

    // of repeated IDs the first row in order answers, also after the order changed
    TTaskCollectionObject *twin = AddRow(rows, 3, 1);
    EXPECT_EQ(rows.FindByID(3), grid);
    twin->SetIndex(0);
    EXPECT_EQ(rows.FindByID(3), twin);

    // deleted rows are gone from the look-ups, the parent walk included
    rows.Delete(twin->Index());
    EXPECT_EQ(rows.FindByID(3), grid);
    EXPECT_EQ(rows.FindParent(3), form);
    rows.DeleteObject(1);
    EXPECT_EQ(rows.FindByID(1), nullptr);
    EXPECT_EQ(rows.FindByID(3), nullptr);
    EXPECT_EQ(rows.Count(), 0);
}

TEST(DocumentIndex, TheKeptTreeFollowsParentsAndOrder)
{
    TTaskCollectionObjects rows;
    AddRow(rows, 1, 0);
    TTaskCollectionObject *a = AddRow(rows, 2, 1);
    TTaskCollectionObject *b = AddRow(rows, 3, 1);
    auto ids = [&](int parent) {
        QList<int> out;
        for (const TTaskCollectionObject *r : rows.Tree().Children.value(parent))
            out << r->ID();
        return out;
    };
    EXPECT_EQ(ids(1), (QList<int>{2, 3}));
    b->SetIndex(1);
    EXPECT_EQ(ids(1), (QList<int>{3, 2}));
    a->SetFK_ID(3);
    EXPECT_EQ(ids(1), (QList<int>{3}));
    EXPECT_EQ(ids(3), (QList<int>{2}));
    rows.DeleteObject(3);
    EXPECT_TRUE(ids(1).isEmpty());
    EXPECT_EQ(rows.Tree().Top.size(), 1);
}

TEST(DocumentSignals, RowsReportComingGoingMovingAndText)
{
    struct Case {
        const char *what;
        std::function<void(TTaskCollectionObjects &)> change;
        QStringList expected;
    };
    const Case cases[] = {
        {"a new row", [](TTaskCollectionObjects &rows) { rows.Add()->SetID(9); }, {"added:0"}},
        {"another parent", [](TTaskCollectionObjects &rows) { rows.FindByID(3)->SetFK_ID(2); }, {"moved:3"}},
        {"the same parent", [](TTaskCollectionObjects &rows) { rows.FindByID(3)->SetFK_ID(1); }, {}},
        {"another place", [](TTaskCollectionObjects &rows) { rows.FindByID(3)->SetIndex(0); }, {"moved:3"}},
        {"the same place", [](TTaskCollectionObjects &rows) { rows.FindByID(3)->SetIndex(2); }, {}},
        {"another text", [](TTaskCollectionObjects &rows) { rows.FindByID(2)->SetXML(QStringLiteral("<TTaskPanel/>")); },
         {"text:2"}},
        {"the same text", [](TTaskCollectionObjects &rows) { rows.FindByID(2)->SetXML(QString()); }, {}},
        {"another caption", [](TTaskCollectionObjects &rows) { rows.FindByID(2)->SetCaption(QStringLiteral("Б")); },
         {"text:2"}},
        {"a deleted subtree, each row once and whole",
         [](TTaskCollectionObjects &rows) { rows.DeleteObject(1); }, {"removed:1", "removed:2", "removed:3"}},
        {"a row moved to another document",
         [](TTaskCollectionObjects &rows) {
             TTaskCollectionObject *row = rows.FindByID(2);
             row->SetCollection(nullptr);
             delete row; // out of the rows it tells nobody
         },
         {"removed:2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TTaskCollectionObjects rows;
        AddRow(rows, 1, 0);
        AddRow(rows, 2, 1)->SetCaption(QStringLiteral("А"));
        AddRow(rows, 3, 1);
        TRowLog log(rows);
        c.change(rows);
        EXPECT_EQ(log.Lines, c.expected);
    }
}

TEST(DocumentSignals, ATaskTellsEveryListenerOfItsChanges)
{
    QStringList first;
    TTask task(nullptr, nullptr, [&](QObject *sender) { first << QString::fromLatin1(sender->metaObject()->className()); });
    QStringList second;
    QObject::connect(&task, &TTask::Changed,
                     [&](QObject *sender) { second << QString::fromLatin1(sender->metaObject()->className()); });
    TTaskCollectionObject *row = task.Objects()->Add();
    row->SetID(5);
    row->SetXML(QStringLiteral("<TTaskPanel/>"));
    task.Options()->AddChange(QStringLiteral("Иконки - [Список]"));
    const QStringList expected{QStringLiteral("kv::TTaskCollectionObject"), QStringLiteral("kv::TTaskOptions")};
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);

    // without tracking the rows still report their text to the views, but record nothing
    int texts = 0;
    QObject::connect(task.Objects(), &TTaskCollectionObjects::RowTextChanged, [&](TTaskCollectionObject *) { ++texts; });
    task.Objects()->SetTracking(false);
    row->SetXML(QStringLiteral("<TTaskPanel>\n</TTaskPanel>"));
    EXPECT_EQ(texts, 1);
    EXPECT_EQ(second.size(), 2);
}
