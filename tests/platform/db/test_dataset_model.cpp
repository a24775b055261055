// Reading rows by address and the table model over a real QTableView on both engines: reads move
// nothing and send no events; a post, insert or delete changes only its rows, so the view keeps
// its scroll position and selection; fetching appends rows.
#include "DbFixture.h"

#include "platform/db/DataSetModel.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbDataSet.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>

namespace kvtest {

using namespace kv;

namespace {

// Well above the read buffer of 40, so a freshly opened data set holds only part of the table and
// the tests can watch the rest arrive.
constexpr int kRows = 300;

// Joins the pieces under test in a chain: the data set reads through the session of the base
// fixture, the source points at the data set, and the model listens to the source. The data set is
// left closed, so each test opens it when its own observers are ready or not yet wanted.
class ModelTest : public EngineDbTest {
protected:
    void SetUp() override
    {
        EngineDbTest::SetUp();
        // A skip in the base SetUp() returns only from that function, so this one has to stop by
        // itself before it uses the session.
        if (IsSkipped())
            return;
        Exec(QStringLiteral("create table goods (id integer primary key, name varchar(40), qty integer)"));
        // Both statements produce the same rows, each in its engine's own way of counting. Row n
        // is (n, "item n", 2n), for example (5, "item 5", 10), so expected values can be computed
        // from a row index.
        Exec(IsPg() ? QStringLiteral("insert into goods select n, 'item ' || n, n * 2 from generate_series(1, %1) n").arg(kRows)
                    : QStringLiteral("with recursive s(n) as (select 1 union all select n + 1 from s where n < %1) "
                                     "insert into goods select n, 'item ' || n, n * 2 from s")
                          .arg(kRows));
        session->Commit();
        ds.SetSession(session.get());
        ds.SetSQL(QStringLiteral("select id, name, qty from goods order by id"));
        // This is the size of the first block, which makes index 39 the last row available right
        // after Open().
        ds.SetReadBuffer(40);
        src.SetDataSet(&ds);
        model.SetDataSource(&src);
    }

    void TearDown() override
    {
        // The view goes before the base fixture tears down its part, so no view is left to ask the
        // model for data during that step.
        view.reset();
        EngineDbTest::TearDown();
    }

    // A shown view over the model, its first screen painted.
    QTableView &View()
    {
        // A second call replaces the earlier view, so a returned reference holds only until the
        // next call or TearDown().
        view = std::make_unique<QTableView>();
        view->resize(420, 320);
        view->setModel(&model);
        view->show();
        // Showing only queues the work; running the events lays out the view and paints it before
        // a test measures anything.
        QApplication::processEvents();
        return *view;
    }

    QStringList Table(const QString &sql)
    {
        // A separate query on the same session, so the result shows what the database holds and
        // not what the data set has buffered. Each row becomes "id|name|qty", and a null quantity
        // leaves the last part empty.
        TDbQuery q(session.get(), sql);
        q.Execute();
        QStringList out;
        for (; !q.Eof(); q.Next())
            out << QStringLiteral("%1|%2|%3").arg(q.FieldAsString(0), q.FieldAsString(1), q.FieldAsString(2));
        return out;
    }

    // Members are destroyed in reverse order, so the model goes before the source and the source
    // before the data set it refers to.
    TDbDataSet ds;
    TDataSource src;
    TDataSetTableModel model;
    std::unique_ptr<QTableView> view;
};

// Every notification a link receives.
class EventLog : public TDataLink {
public:
    int events = 0;
    void ActiveChanged() override { ++events; }
    void DataSetChanged() override { ++events; }
    void DataSetScrolled(int) override { ++events; }
    void RecordChanged(TField *) override { ++events; }
    void EditingChanged() override { ++events; }
};

// The part of the viewport painted while events run.
class PaintWatch : public QObject {
public:
    QRegion painted;
    bool eventFilter(QObject *, QEvent *e) override
    {
        // Regions are added up over several paint events until a test clears them. Returning false
        // lets the viewport go on and paint as usual.
        if (e->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(e)->region();
        return false;
    }
};

} // namespace

TEST_P(ModelTest, RowsReadByAddressMoveNothing)
{
    ds.Open();
    EventLog log;
    log.SetDataSource(&src);
    // Cleared after attaching, and again after the setup below, so that the final count covers the
    // reads alone.
    log.events = 0;
    ds.SetRecNo(5);
    TField *name = ds.FieldByName(QStringLiteral("NAME"));
    TField *qty = ds.FieldByName(QStringLiteral("QTY"));
    qty->SetDisplayFormat(QStringLiteral("0.00"));
    // the handler reads another field: it sees the row being read
    name->OnGetText = [&](TField *, QString &text, bool display) {
        // Only display text gets the suffix, which is why Text() below returns the plain name.
        if (display)
            text += QStringLiteral(" #") + ds.FieldByName(QStringLiteral("ID"))->AsString();
    };
    log.events = 0;
    struct Case {
        int row;
        QVariant cell;
        QString display, text;
    };
    // The first row, the last row of the first block and the current row. For index 39 the
    // quantity is 2 * 40 = 80 and its display text "80,00".
    for (const Case &c : {Case{0, QStringLiteral("item 1"), QStringLiteral("item 1 #1"), QStringLiteral("item 1")},
                          Case{39, QStringLiteral("item 40"), QStringLiteral("item 40 #40"), QStringLiteral("item 40")},
                          Case{4, QStringLiteral("item 5"), QStringLiteral("item 5 #5"), QStringLiteral("item 5")}}) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(ds.Cell(c.row, name), c.cell);
        EXPECT_EQ(ds.DisplayText(c.row, name), c.display);
        EXPECT_EQ(ds.Text(c.row, name), c.text);
        EXPECT_EQ(ds.Cell(c.row, qty).toLongLong(), 2 * (c.row + 1));
        EXPECT_EQ(ds.DisplayText(c.row, qty), QString::number(2 * (c.row + 1)) + QStringLiteral(",00"));
    }
    EXPECT_TRUE(ds.Cell(kRows + 5, name).isNull()); // not buffered
    // SetRecNo(5) counts from 1 and CurrentRow() from 0, so 4 means that the cursor has not moved.
    EXPECT_EQ(ds.CurrentRow(), 4);
    // Back at -1, so no row stays selected for reading by address once the calls have returned.
    EXPECT_EQ(ds.ReadRow(), -1);
    EXPECT_EQ(log.events, 0);

    // the record being edited reads its new values; other rows their stored ones
    ds.Edit();
    name->SetAsString(QStringLiteral("renamed"));
    // Entering edit state and setting the value may notify the link; only the reads that follow
    // must be silent.
    log.events = 0;
    EXPECT_EQ(ds.Cell(4, name), QVariant(QStringLiteral("renamed")));
    EXPECT_EQ(ds.Cell(3, name), QVariant(QStringLiteral("item 4")));
    // The default role gives display text, so the handler runs and adds the ID of the row being
    // read. The edit role on the next line gives the text without a suffix.
    EXPECT_EQ(model.data(model.index(4, 1)).toString(), QStringLiteral("renamed #5"));
    EXPECT_EQ(model.data(model.index(3, 1), Qt::EditRole).toString(), QStringLiteral("item 4"));
    EXPECT_EQ(log.events, 0);
    EXPECT_EQ(ds.ReadRow(), -1);
    ds.Cancel();
    // The log is a local while the source belongs to the fixture, so it is detached before it goes
    // out of scope.
    log.SetDataSource(nullptr);
}

TEST_P(ModelTest, PostKeepsScrollAndSelectionAndRepaintsOneRow)
{
    ds.Open();
    QTableView &v = View();
    // The first block has 40 rows; two fetches bring enough for row 150 to be scrolled to the top.
    model.fetchMore({});
    model.fetchMore({});
    ASSERT_GE(model.rowCount(), 200);
    v.scrollTo(model.index(150, 0), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    const int scroll = v.verticalScrollBar()->value();
    // At position 0 the later check for an unchanged scroll position would prove nothing.
    ASSERT_GT(scroll, 0);
    const int top = v.rowAt(0); // rows top + 1 (selected, edited in the grid) and top + 3 on screen
    v.selectionModel()->select(model.index(top + 1, 1), QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current index without touching the selection made on the line before.
    v.selectionModel()->setCurrentIndex(model.index(top + 1, 1), QItemSelectionModel::NoUpdate);
    QApplication::processEvents();
    const int rows = model.rowCount();

    // The spies start after the fetching and scrolling, so they hold only what the edits cause.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    PaintWatch watch;
    v.viewport()->installEventFilter(&watch);

    // an edit through the view's model, and one through the fields posted by the data set
    struct Case {
        int row;
        bool throughModel;
        QString name;
    };
    for (const Case &c : {Case{top + 1, true, QStringLiteral("edited in the grid")}, Case{top + 3, false, QStringLiteral("edited by code")}}) {
        SCOPED_TRACE(c.row);
        if (c.throughModel) {
            changed.clear();
            watch.painted = {};
            ASSERT_TRUE(model.setData(model.index(c.row, 1), c.name));
        } else {
            // Model rows count from 0 and record numbers from 1, hence the added one.
            ds.SetRecNo(c.row + 1);
            ds.Edit();
            ds.FieldByName(QStringLiteral("NAME"))->SetAsString(c.name);
            // The edit itself may repaint the row. Those events are run first and the records
            // cleared, so that what follows belongs to the post alone.
            QApplication::processEvents();
            changed.clear();
            watch.painted = {};
            ds.Post();
        }
        // A post must arrive as one signal that covers columns 0 to 2 of the posted row and no
        // other row.
        ASSERT_EQ(changed.size(), 1);
        const QModelIndex tl = changed[0][0].value<QModelIndex>(), br = changed[0][1].value<QModelIndex>();
        EXPECT_EQ(tl.row(), c.row);
        EXPECT_EQ(br.row(), c.row);
        EXPECT_EQ(tl.column(), 0);
        EXPECT_EQ(br.column(), 2);
        QApplication::processEvents();
        EXPECT_EQ(model.data(model.index(c.row, 1)).toString(), c.name);
        // the painted part is the posted row
        const QRect row = v.visualRect(model.index(c.row, 0)).united(v.visualRect(model.index(c.row, 2)));
        EXPECT_FALSE(watch.painted.isEmpty());
        // The bounding rectangle of everything painted must fit in the row, with one pixel of
        // slack on each side. A repaint of a second row, even a distant one, would stretch it past
        // that limit.
        EXPECT_TRUE(QRegion(row.adjusted(-1, -1, 1, 1)).contains(watch.painted.boundingRect()))
            << watch.painted.boundingRect().y() << "+" << watch.painted.boundingRect().height() << " row " << row.y();
    }
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(model.rowCount(), rows);
    EXPECT_EQ(v.verticalScrollBar()->value(), scroll);
    EXPECT_EQ(v.selectionModel()->selectedIndexes(), QModelIndexList{model.index(top + 1, 1)});
    // IDs run one ahead of model rows. With top at 150 the edited rows 151 and 153 hold IDs 152
    // and 154, while ID 150 is an unedited neighbour that must keep its name.
    EXPECT_EQ(Table(QStringLiteral("select id, name, qty from goods where id in (%1, %2, %3) order by id").arg(top).arg(top + 2).arg(top + 4)),
              (QStringList{QStringLiteral("%1|item %1|%2").arg(top).arg(2 * top), QStringLiteral("%1|edited in the grid|%2").arg(top + 2).arg(2 * (top + 2)),
                           QStringLiteral("%1|edited by code|%2").arg(top + 4).arg(2 * (top + 4))}));
    // The filter object is a local and the viewport outlives the test body, so it is taken off
    // here.
    v.viewport()->removeEventFilter(&watch);
}

TEST_P(ModelTest, InsertAndDeleteInsertAndRemoveRows)
{
    ds.Open();
    QTableView &v = View();
    model.fetchMore({});
    // The screen starts at row 60 and row 70 is selected, so the changes at rows 5 and 2 happen
    // above the visible part. Selection must shift with its record while the scroll bar stays put.
    v.scrollTo(model.index(60, 0), QAbstractItemView::PositionAtTop);
    v.selectionModel()->select(model.index(70, 0), QItemSelectionModel::ClearAndSelect);
    QApplication::processEvents();
    const int scroll = v.verticalScrollBar()->value();
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    const int rows = model.rowCount();
    // Arguments 1 and 2 of both row signals are the first and last row, so one row at index 5
    // gives "5-5". It reads the first signal only, so the count is asserted before each use.
    auto span = [](const QSignalSpy &spy) { return QStringLiteral("%1-%2").arg(spy[0][1].toInt()).arg(spy[0][2].toInt()); };

    // insert before row 6 (index 5): a row there, the selection moves down with its record
    ds.SetRecNo(6);
    ds.Insert();
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(span(inserted), QStringLiteral("5-5"));
    EXPECT_EQ(model.rowCount(), rows + 1);
    EXPECT_EQ(v.selectionModel()->selectedIndexes(), QModelIndexList{model.index(71, 0)});
    // ID 1000 would sort last in the query, yet the posted record stays at index 5, where it was
    // inserted. The quantity is never set and ends up null.
    ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(1000);
    ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("new one"));
    changed.clear();
    ds.Post();
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 5);
    EXPECT_EQ(model.data(model.index(5, 1)).toString(), QStringLiteral("new one"));

    // a cancelled insert takes its row away again
    ds.Insert();
    EXPECT_EQ(model.rowCount(), rows + 2);
    ds.Cancel();
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(span(removed), QStringLiteral("5-5"));

    // delete row 3 (index 2)
    removed.clear();
    ds.SetRecNo(3);
    ds.Delete();
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(span(removed), QStringLiteral("2-2"));
    // One row inserted for good and one deleted bring the count back to the start, and the
    // selection returns from row 71 to row 70.
    EXPECT_EQ(model.rowCount(), rows);
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), QStringLiteral("item 4"));
    EXPECT_EQ(v.selectionModel()->selectedIndexes(), QModelIndexList{model.index(70, 0)});

    // appending fetches every row: they come as appended rows, then the new one after them
    inserted.clear();
    ds.Append();
    ASSERT_EQ(inserted.size(), 2);
    // The first signal begins right after the rows known so far; the second is the new record, in
    // the last buffered position.
    EXPECT_EQ(inserted[0][1].toInt(), rows);
    EXPECT_EQ(inserted[1][1].toInt(), ds.BufferedRows() - 1);
    EXPECT_EQ(model.rowCount(), ds.BufferedRows());
    ds.Cancel();
    EXPECT_EQ(model.rowCount(), ds.BufferedRows());
    QApplication::processEvents();
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(v.verticalScrollBar()->value(), scroll);
    // ID 3 is gone from the table itself, and the inserted row shows an empty quantity.
    EXPECT_EQ(Table(QStringLiteral("select id, name, qty from goods where id in (3, 1000) order by id")),
              QStringList{"1000|new one|"});
}

TEST_P(ModelTest, FetchingAppendsRows)
{
    ds.Open();
    EXPECT_EQ(model.rowCount(), 40); // the first block
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    ASSERT_TRUE(model.canFetchMore({}));
    model.fetchMore({});
    ASSERT_EQ(inserted.size(), 1);
    // The old rows had indexes 0 to 39, so the first appended one is 40.
    EXPECT_EQ(inserted[0][1].toInt(), 40);
    EXPECT_EQ(model.rowCount(), ds.BufferedRows());
    EXPECT_GE(model.rowCount(), 40 + TDataSetTableModel::kFetchRows);

    // rows a search fetched come when the view asks, and the view asks at its bottom
    QTableView &v = View();
    // The search has to read on until ID 250 is in the buffer, far past what one block holds. The
    // model's row count must already match the buffer when it returns.
    ASSERT_TRUE(ds.Locate(QStringLiteral("ID"), 250));
    EXPECT_GE(ds.BufferedRows(), 250);
    EXPECT_EQ(model.rowCount(), ds.BufferedRows());
    v.scrollToBottom();
    // Each round scrolls to the current end and lets the view ask for more rows. The limit of 20
    // turns a model that never finishes into a failed check below instead of an endless loop.
    for (int i = 0; i < 20 && model.canFetchMore({}); ++i) {
        v.scrollToBottom();
        QApplication::processEvents();
    }
    EXPECT_EQ(model.rowCount(), kRows);
    EXPECT_FALSE(model.canFetchMore({}));
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(model.data(model.index(kRows - 1, 1)).toString(), QStringLiteral("item 300"));
}

// Runs each test above once per engine, with EngineName supplying the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Engines, ModelTest, ::testing::Values(TDbEngine::SQLite, TDbEngine::PostgreSQL), EngineName);

} // namespace kvtest
