// The data grid over real data sets on both engines, on a real widget (offscreen): columns made at
// every open, sort markers and title filters that only raise their hooks (rows stay as the server
// gave them), footers, keyboard editing that posts and cancels, copying, finding, frozen columns
// and the painted special cells.
#include "tests/platform/db/DbFixture.h"

#include "platform/db/DataSetModel.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbDataSet.h"
#include "platform/grid/DBGridEh.h"
#include "platform/grid/GridParts.h"
#include "platform/ui/Clipbrd.h"
#include "platform/ui/Forms.h"

#include "tests/common/ModalAnswers.h"
#include "tests/common/Screenshots.h"
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>

namespace kvtest {

using namespace kv;
using namespace kv::grid;

namespace {

constexpr int kRows = 250;

class GridTest : public EngineDbTest {
protected:
    void SetUp() override
    {
        EngineDbTest::SetUp();
        if (IsSkipped())
            return;
        Exec(QStringLiteral("create table goods (id integer primary key, name varchar(40), qty integer, done integer, "
                            "pct integer)"));
        Exec(IsPg() ? QStringLiteral("insert into goods select n, case when n % 50 = 0 then null else 'item ' || n end, "
                                     "n * 2, n % 2, n % 101 from generate_series(1, %1) n")
                          .arg(kRows)
                    : QStringLiteral("with recursive s(n) as (select 1 union all select n + 1 from s where n < %1) "
                                     "insert into goods select n, case when n % 50 = 0 then null else 'item ' || n end, "
                                     "n * 2, n % 2, n % 101 from s")
                          .arg(kRows));
        session->Commit();
        ds.SetSession(session.get());
        ds.SetSQL(QStringLiteral("select id, name, qty, done, pct from goods order by id"));
        ds.SetReadBuffer(40);
        src.SetDataSet(&ds);
        host = std::make_unique<QWidget>();
        host->resize(540, 320);
        grid = std::make_unique<TDBGridEh>();
        grid->setParent(host.get());
        grid->SetBounds(0, 0, 520, 300);
        grid->SetDataSource(&src);
    }

    void TearDown() override
    {
        grid.reset();
        host.reset();
        EngineDbTest::TearDown();
    }

    void Show()
    {
        host->show();
        QApplication::processEvents();
    }

    void Key(QWidget *w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(w, &release);
        QApplication::processEvents();
    }

    void Click(QWidget *w, const QPoint &at)
    {
        const QPointF global = w->mapToGlobal(QPointF(at));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &release);
        QApplication::processEvents();
    }

    QLineEdit *Editor() const { return grid->viewport()->findChild<QLineEdit *>(); }

    QString Stored(int id, const QString &column)
    {
        return Value(QStringLiteral("select %1 from goods where id = %2").arg(column).arg(id)).toString();
    }

    TDbDataSet ds;
    TDataSource src;
    std::unique_ptr<QWidget> host; // grids live on forms
    std::unique_ptr<TDBGridEh> grid;
};

} // namespace

TEST_P(GridTest, ColumnsAreMadeFromTheFieldsAtEveryOpen)
{
    QStringList created;
    grid->OnAddField = [](const QString &name, bool &accept) { accept = name != QStringLiteral("PCT"); };
    grid->OnCreateColumn = [&](QObject *, TColumnEh *c) { created << c->FieldName(); };
    ds.Open();
    Show();
    EXPECT_EQ(created, (QStringList{"ID", "NAME", "QTY", "DONE"}));
    ASSERT_EQ(grid->Columns().size(), 4);
    EXPECT_EQ(grid->Model()->columnCount(), 4);
    EXPECT_EQ(grid->Columns()[1]->Title()->Caption, QStringLiteral("NAME"));
    EXPECT_EQ(grid->FindColumn(QStringLiteral("qty")), grid->Columns()[2]);
    grid->Columns()[1]->STFilter()->Expression = QStringLiteral("x");
    ds.Close();
    EXPECT_TRUE(grid->Columns().isEmpty());
    ds.Open();
    EXPECT_EQ(created.size(), 8) << created.join(',').toStdString(); // made again, nothing kept by the platform itself
    EXPECT_TRUE(grid->Columns()[1]->STFilter()->Expression.isEmpty());
    // the view shows the fetched rows and follows the current record
    EXPECT_EQ(grid->Model()->rowCount(), ds.BufferedRows());
    ds.SetRecNo(7);
    EXPECT_EQ(grid->currentIndex().row(), 6);
    grid->setCurrentIndex(grid->Model()->index(11, 2));
    EXPECT_EQ(ds.RecNo(), 12);
}

TEST_P(GridTest, TitleClicksMarkColumnsInClickOrderAndSortNothing)
{
    grid->SetOptionsEh(grid->OptionsEh() | dghAutoSortMarking | dghMultiSortMarking);
    int changes = 0;
    grid->OnSortMarkingChanged = [&](QObject *) { ++changes; };
    ds.Open();
    Show();
    auto col = [&](const char *name) { return grid->FindColumn(QString::fromLatin1(name)); };
    auto marks = [&] {
        QStringList out;
        for (TColumnEh *c : grid->SortMarkedColumns())
            out << QStringLiteral("%1:%2:%3").arg(c->FieldName()).arg(int(c->Title()->SortMarker)).arg(c->Title()->SortIndex);
        return out.join(QLatin1Char(' '));
    };
    struct Step {
        const char *column;
        bool add;
        const char *expected;
    };
    const Step steps[] = {
        {"QTY", false, "QTY:1:1"},                    // ascending (smDownEh)
        {"QTY", false, "QTY:2:1"},                    // then descending (smUpEh)
        {"NAME", true, "QTY:2:1 NAME:1:2"},           // Ctrl+click joins in click order
        {"ID", true, "QTY:2:1 NAME:1:2 ID:1:3"},
        {"NAME", true, "QTY:2:1 NAME:2:2 ID:1:3"},    // joined column turns descending
        {"NAME", true, "QTY:2:1 ID:1:2"},             // and leaves
        {"DONE", false, "DONE:1:1"},                  // a plain click starts over
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.column);
        grid->ClickTitle(col(s.column), s.add);
        EXPECT_EQ(marks(), QString::fromLatin1(s.expected));
    }
    EXPECT_EQ(changes, int(std::size(steps)));
    // the rows are as the server gave them
    EXPECT_EQ(ds.DisplayText(0, ds.FieldByName(QStringLiteral("ID"))), QStringLiteral("1"));
    // a title that is no button does not mark
    grid->OnCheckButton = [](QObject *, TColumnEh *c, bool &enabled) {
        if (c->FieldName() == QStringLiteral("PCT"))
            enabled = false;
    };
    grid->ClickTitle(col("PCT"), false);
    EXPECT_EQ(marks(), QStringLiteral("DONE:1:1"));
    grid->ColumnDefValues()->Title()->TitleButton = false;
    grid->ClickTitle(col("ID"), false);
    EXPECT_EQ(marks(), QStringLiteral("DONE:1:1"));
    // removing every marker
    grid->SetSortMarking({});
    EXPECT_TRUE(grid->SortMarkedColumns().isEmpty());
}

TEST_P(GridTest, FilterListWritesTheExactExpressions)
{
    grid->STFilter()->SetVisible(true);
    int applied = 0;
    grid->OnApplyFilter = [&](QObject *) { ++applied; };
    QStringList asked;
    grid->OnFilterValues = [&](TField *f, QStringList &items) {
        asked << f->FieldName();
        items = QStringList{QString(), QStringLiteral("a, b"), QStringLiteral("item 1"), QStringLiteral("say \"hi\"")};
    };
    ds.Open();
    Show();
    TColumnEh *name = grid->FindColumn(QStringLiteral("NAME"));
    grid->DropDownFilter(name);
    auto *popup = grid->findChild<TGridFilterPopup *>();
    ASSERT_NE(popup, nullptr);
    struct Case {
        QList<int> ticked;
        QString expression;
    };
    for (const Case &c : {Case{{2}, QStringLiteral("\"item 1\"")}, Case{{0}, QStringLiteral("Пустые")},
                          Case{{1, 2}, QStringLiteral("\"a, b\",\"item 1\"")},
                          Case{{0, 3}, QStringLiteral("Пустые,\"say \"\"hi\"\"\"")}}) {
        for (int i = 0; i < popup->ValueList()->count(); ++i)
            popup->ValueList()->item(i)->setCheckState(c.ticked.contains(i) ? Qt::Checked : Qt::Unchecked);
        EXPECT_EQ(popup->TickedExpression(), c.expression);
    }
    popup->ApplyTicked();
    EXPECT_EQ(name->STFilter()->Expression, QStringLiteral("Пустые,\"say \"\"hi\"\"\""));
    EXPECT_EQ(applied, 1);
    // the list is read once per column
    grid->DropDownFilter(name);
    grid->findChild<TGridFilterPopup *>()->Choose(QStringLiteral("Не пустые"));
    EXPECT_EQ(asked, QStringList{"NAME"});
    EXPECT_EQ(name->STFilter()->Expression, QStringLiteral("Не пустые"));
    EXPECT_EQ(applied, 2);
    grid->ClearFilter();
    EXPECT_TRUE(name->STFilter()->Expression.isEmpty());
    // the rows are untouched: filtering is the data set's re-open
    EXPECT_EQ(grid->Model()->rowCount(), ds.BufferedRows());
    // without InstantApply a choice waits for SetDataFilter
    grid->STFilter()->InstantApply = false;
    grid->ChooseFilter(name, QStringLiteral("Пустые"));
    EXPECT_EQ(applied, 2);
    grid->SetDataFilter();
    EXPECT_EQ(applied, 3);
}

TEST_P(GridTest, FootersShowAggregatesOfTheRows)
{
    ds.SetReadBuffer(kRows + 10);
    ds.Open();
    grid->SetFooterRowCount(2);
    Show();
    TColumnEh *qty = grid->FindColumn(QStringLiteral("QTY"));
    TColumnEh *name = grid->FindColumn(QStringLiteral("NAME"));
    TColumnEh *id = grid->FindColumn(QStringLiteral("ID"));
    qty->Footer()->ValueType = fvtSum;
    id->Footer()->ValueType = fvtCount;
    name->Footer()->ValueType = fvtStaticText;
    name->Footer()->Value = QStringLiteral("Итого:");
    EXPECT_EQ(grid->FooterText(0, qty), QString::number(kRows * (kRows + 1)));
    EXPECT_EQ(grid->FooterText(1, qty), grid->FooterText(0, qty)); // every footer row the same
    EXPECT_EQ(grid->FooterText(0, id), QString::number(kRows));
    EXPECT_EQ(grid->FooterText(0, name), QStringLiteral("Итого:"));
    qty->Footer()->ValueType = fvtAvg;
    EXPECT_EQ(grid->FooterText(0, qty), QString::number(kRows + 1));
    EXPECT_TRUE(grid->FooterWidget()->isVisible());
    EXPECT_EQ(grid->FooterWidget()->height(), 2 * grid->FooterWidget()->RowHeight());
    // a post changes the sum
    qty->Footer()->ValueType = fvtSum;
    ds.First();
    ds.Edit();
    ds.FieldByName(QStringLiteral("QTY"))->SetAsInteger(1002);
    ds.Post();
    EXPECT_EQ(grid->FooterText(0, qty), QString::number(kRows * (kRows + 1) + 1000));
    // a footer too narrow for its number shortens it at the end, as cells do: the head stays
    const QString sum = grid->FooterText(0, qty);
    EXPECT_EQ(grid->FooterWidget()->ShownText(0, qty), sum);
    const QFontMetrics fm(grid->FooterFont()->ToQFont());
    grid->setColumnWidth(qty->Index(), 6 + fm.horizontalAdvance(sum.left(sum.size() / 2)) + fm.horizontalAdvance(QChar(0x2026)));
    const QString shown = grid->FooterWidget()->ShownText(0, qty);
    ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(sum.startsWith(shown.chopped(1))) << shown.toStdString();
    EXPECT_FALSE(shown.chopped(1).isEmpty());
}

// A row's look follows the current record (the task grid paints it bold): a click that does not scroll
// repaints the whole row that was current and the whole row that now is.
TEST_P(GridTest, AClickRepaintsTheRowsOfTheOldAndTheNewRecord)
{
    ds.Open();
    Show();
    ASSERT_EQ(ds.CurrentRow(), 0);
    struct TPainted : QObject {
        QRegion region;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                region += static_cast<QPaintEvent *>(e)->region();
            return false;
        }
    } painted;
    grid->viewport()->installEventFilter(&painted);
    const auto rowRect = [&](int row) {
        QRect r;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            r |= grid->visualRect(grid->model()->index(row, c));
        return r & grid->viewport()->rect();
    };
    const int scrolled = grid->verticalScrollBar()->value();
    Click(grid->viewport(), grid->visualRect(grid->model()->index(2, 1)).center());
    ASSERT_EQ(ds.CurrentRow(), 2);
    ASSERT_EQ(grid->verticalScrollBar()->value(), scrolled);
    for (int row : {0, 2})
        EXPECT_TRUE((QRegion(rowRect(row)) - painted.region).isEmpty()) << row;
    grid->viewport()->removeEventFilter(&painted);
}

TEST_P(GridTest, KeyboardEditsPostAndCancel)
{
    ds.Open();
    Show();
    grid->setFocus();
    grid->setCurrentIndex(grid->Model()->index(2, 1));
    // F2 opens the editor, Enter posts
    Key(grid.get(), Qt::Key_F2);
    ASSERT_NE(Editor(), nullptr);
    Editor()->setText(QStringLiteral("renamed"));
    Key(Editor(), Qt::Key_Return);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(Stored(3, QStringLiteral("name")), QStringLiteral("renamed"));
    // typing starts the editor with the key; Esc in the editor leaves the row as it was
    Key(grid.get(), Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(Editor()->text(), QStringLiteral("x"));
    Key(Editor(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(Stored(3, QStringLiteral("name")), QStringLiteral("renamed"));
    EXPECT_EQ(ds.State(), dsBrowse);
    // Ins inserts a record, Esc cancels it
    const int rows = grid->Model()->rowCount();
    Key(grid.get(), Qt::Key_Insert);
    EXPECT_EQ(ds.State(), dsInsert);
    EXPECT_EQ(grid->Model()->rowCount(), rows + 1);
    Key(grid.get(), Qt::Key_Escape);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(grid->Model()->rowCount(), rows);
    // Ins, values, Enter posts the new record
    Key(grid.get(), Qt::Key_Insert);
    ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(9001);
    ds.FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("new"));
    Key(grid.get(), Qt::Key_Return);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(Stored(9001, QStringLiteral("name")), QStringLiteral("new"));
    // Del asks; No keeps the record, Yes deletes it
    int answer = IDCANCEL;
    kvtest::TMessageBoxAnswerer boxes;
    boxes.Answer = [&](const QString &) { return answer; };
    Key(grid.get(), Qt::Key_Delete);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].text, QStringLiteral("Удалить запись?"));
    EXPECT_EQ(Value(QStringLiteral("select count(*) from goods where id = 9001")).toInt(), 1);
    answer = IDOK;
    Key(grid.get(), Qt::Key_Delete);
    EXPECT_EQ(Value(QStringLiteral("select count(*) from goods where id = 9001")).toInt(), 0);
    // a read-only grid opens no editor
    grid->SetReadOnly(true);
    Key(grid.get(), Qt::Key_F2);
    EXPECT_EQ(Editor(), nullptr);
}

TEST_P(GridTest, NavigationKeysReachTheLastRowOfTheQuery)
{
    ds.Open();
    Show();
    grid->setFocus();
    grid->setCurrentIndex(grid->Model()->index(0, 0));
    EXPECT_LT(grid->Model()->rowCount(), kRows); // fetched as the view goes
    Key(grid.get(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(ds.RecNo(), kRows);
    EXPECT_EQ(grid->currentIndex().row(), kRows - 1);
    Key(grid.get(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(ds.RecNo(), 1);
    Key(grid.get(), Qt::Key_PageDown);
    EXPECT_GT(ds.RecNo(), 2);
    const int afterPage = ds.RecNo();
    Key(grid.get(), Qt::Key_Down);
    EXPECT_EQ(ds.RecNo(), afterPage + 1);
    Key(grid.get(), Qt::Key_Up);
    Key(grid.get(), Qt::Key_Up);
    EXPECT_EQ(ds.RecNo(), afterPage - 1);
}

TEST_P(GridTest, CopyAndFind)
{
    ds.Open();
    Show();
    grid->setFocus();
    grid->selectionModel()->select(QItemSelection(grid->Model()->index(1, 0), grid->Model()->index(2, 2)),
                                   QItemSelectionModel::ClearAndSelect);
    Key(grid.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Clipboard()->AsText(), QStringLiteral("2\titem 2\t4\n3\titem 3\t6"));
    // find: forward from the current row, a column or all, fetching as it goes
    ds.First();
    EXPECT_TRUE(grid->FindNext(QStringLiteral("ITEM 20"), grid->FindColumn(QStringLiteral("NAME")), false, true, true));
    EXPECT_EQ(ds.RecNo(), 20);
    EXPECT_FALSE(grid->FindNext(QStringLiteral("ITEM 20"), nullptr, true, false, true));
    EXPECT_TRUE(grid->FindNext(QStringLiteral("item 249"), nullptr, true, true, true));
    EXPECT_EQ(ds.RecNo(), 249);
    EXPECT_EQ(grid->currentIndex().row(), 248);
    EXPECT_TRUE(grid->FindNext(QStringLiteral("item 3"), nullptr, false, true, false));
    EXPECT_EQ(ds.RecNo(), 3);
    // the dialog drives the same search
    grid->SetOptionsEh(grid->OptionsEh() | dghDialogFind);
    Key(grid.get(), Qt::Key_F, Qt::ControlModifier);
    auto *dialog = grid->findChild<TGridFindDialog *>();
    ASSERT_NE(dialog, nullptr);
    dialog->TextEdit()->setText(QStringLiteral("item 7"));
    dialog->WholeBox()->setChecked(true);
    EXPECT_TRUE(dialog->FindNext());
    EXPECT_EQ(ds.RecNo(), 7);
}

TEST_P(GridTest, FrozenColumnsRowHeightAndPaintedCells)
{
    ds.Open();
    grid->SetFrozenCols(2);
    grid->SetFooterRowCount(1);
    grid->STFilter()->SetVisible(true);
    grid->SetUseMultiTitle(true);
    grid->SetOptionsEh(grid->OptionsEh() | dghShowRecNo);
    Show();
    ASSERT_NE(grid->FrozenView(), nullptr);
    EXPECT_FALSE(grid->FrozenView()->isColumnHidden(0));
    EXPECT_FALSE(grid->FrozenView()->isColumnHidden(1));
    EXPECT_TRUE(grid->FrozenView()->isColumnHidden(2));
    // the frozen columns keep their place when the rest scrolls
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    EXPECT_EQ(grid->FrozenView()->columnViewportPosition(0), 0);
    grid->SetFrozenCols(0);
    EXPECT_EQ(grid->FrozenView(), nullptr);
    // row height: lines of text, or pixels
    grid->SetOptionsEh(grid->OptionsEh() | dghFitRowHeightToText);
    grid->SetRowLines(2);
    EXPECT_EQ(grid->verticalHeader()->defaultSectionSize(), 2 * grid->fontMetrics().height() + 4);
    grid->SetOptionsEh(grid->OptionsEh() & ~TDBGridEhOptions(dghFitRowHeightToText));
    grid->SetRowHeight(30);
    EXPECT_EQ(grid->rowHeight(0), 30);
    // grouped titles take two levels
    const int oneLevel = grid->TitleHeader()->TitleHeight();
    grid->Columns()[1]->Title()->Caption = QStringLiteral("Товар|Имя");
    grid->TitleHeader()->Relayout();
    EXPECT_EQ(grid->TitleHeader()->TitleHeight(), 2 * oneLevel);
    // cell colours come from the hook
    grid->OnCalcCellColors = [](QObject *, TField *f, TGridDrawState, TFont *, TBrush *brush) {
        if (f && f->FieldName() == QStringLiteral("QTY"))
            brush->SetColor(TColor(0x0000FF)); // red in BGR
    };
    TColumnEh *done = grid->FindColumn(QStringLiteral("DONE"));
    done->VisibleOptions()->SetVisibleType(TVisibleEnums::vftCheckBox);
    done->KeyList = QStringList{"1", "0"};
    grid->FindColumn(QStringLiteral("PCT"))->VisibleOptions()->SetVisibleType(TVisibleEnums::vftProgress);
    QImage cell(120, 24, QImage::Format_RGB32);
    {
        QPainter p(&cell);
        grid->PaintDataCell(&p, cell.rect(), 3, grid->FindColumn(QStringLiteral("QTY")), {});
    }
    EXPECT_EQ(cell.pixelColor(110, 12), QColor(255, 0, 0));
    grid->viewport()->update();
    QApplication::processEvents();
    const QImage shot = grid->grab().toImage();
    shot.save(kvtest::ScreenshotPath(QStringLiteral("dbgrid_%1.png").arg(IsPg() ? "pg" : "sqlite")));
}

// A column dragged to another place takes its field along in the data set, so the field order is what
// the user sees; the header shows the columns in their own order again and the moved column keeps its width.
TEST_P(GridTest, ColumnMovesGoIntoTheFieldOrder)
{
    ds.Open();
    grid->SetOptionsEh(grid->OptionsEh() | dghColumnMoved);
    Show();
    auto names = [&] {
        QStringList fields, columns;
        for (TField *f : ds.FieldList())
            fields << f->FieldName();
        for (TColumnEh *c : grid->Columns())
            columns << c->FieldName();
        return std::make_pair(fields, columns);
    };
    grid->setColumnWidth(1, 133);
    struct Case {
        int from, to;
        QStringList order;
    };
    const QList<Case> cases = {
        {1, 3, {"ID", "QTY", "DONE", "NAME", "PCT"}}, // NAME after DONE
        {3, 0, {"NAME", "ID", "QTY", "DONE", "PCT"}}, // to the front
        {0, 4, {"ID", "QTY", "DONE", "PCT", "NAME"}}, // to the end
        {2, 2, {"ID", "QTY", "DONE", "PCT", "NAME"}}, // nowhere
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.order.join(',').toStdString());
        grid->TitleHeader()->moveSection(c.from, c.to); // what a drag of the title ends with
        QApplication::processEvents();
        const auto [fields, columns] = names();
        EXPECT_EQ(fields, c.order);
        EXPECT_EQ(columns, c.order);
        for (int i = 0; i < grid->Columns().size(); ++i) {
            EXPECT_EQ(grid->TitleHeader()->visualIndex(i), i);
            EXPECT_EQ(grid->Model()->headerData(i, Qt::Horizontal).toString(), c.order[i]);
        }
        EXPECT_EQ(grid->columnWidth(int(c.order.indexOf(QStringLiteral("NAME")))), 133);
        // the cells show the moved field's values
        EXPECT_EQ(grid->Model()->index(2, int(c.order.indexOf(QStringLiteral("ID")))).data().toString(),
                  QStringLiteral("3"));
    }
}

// In the row panel a record is a panel of cells on several lines: each cell and its title stand at the
// column's place, a cell over several lines wraps its text, and the keys, clicks, editing and copying work
// on the record's current cell.
TEST_P(GridTest, RowPanelLaysRecordsOutOnSeveralLines)
{
    Exec(QStringLiteral("update goods set name = 'длинное имя товара на несколько строк' where id = 1"));
    session->Commit();
    ds.Open();
    grid->SetFrozenCols(1);
    grid->SetFooterRowCount(1);
    Show();
    const int line = grid->DataRowHeight();
    EXPECT_EQ(grid->RowPanelHeight(), line);
    // NAME over three lines on the left; ID and QTY on the first and second line beside it
    struct Place {
        const char *field;
        TRowPanelPlacement placement;
    };
    const Place places[] = {{"NAME", {0, 0, 90, 3 * line, 0, 3}},
                            {"ID", {0, 90, 60, line, 0, 1}},
                            {"QTY", {line, 90, 60, line, 1, 1}}};
    for (const Place &p : places)
        grid->FindColumn(QString::fromLatin1(p.field))->Placement = p.placement;
    grid->RowPanel()->SetActive(true);
    EXPECT_TRUE(grid->InRowPanel());
    EXPECT_EQ(grid->RowPanelHeight(), 3 * line);
    EXPECT_EQ(grid->rowHeight(0), 3 * line);
    EXPECT_EQ(grid->FrozenView(), nullptr); // no frozen columns in the panel
    // the columns placed nowhere follow the placed cells; the record is one view column as wide as the panel
    TColumnEh *done = grid->FindColumn(QStringLiteral("DONE"));
    EXPECT_EQ(done->Placement.Top, 0);
    EXPECT_EQ(done->Placement.Left, 150);
    EXPECT_EQ(grid->columnWidth(0), grid->RowPanelWidth());
    for (int c = 1; c < grid->Columns().size(); ++c)
        EXPECT_TRUE(grid->isColumnHidden(c));
    EXPECT_EQ(grid->TitleHeader()->TitleHeight(), 3 * line);
    const QRect record(10, 20, grid->RowPanelWidth(), 3 * line);
    EXPECT_EQ(grid->RowPanelCellRect(record, grid->FindColumn(QStringLiteral("QTY"))), QRect(100, 20 + line, 60, line));
    EXPECT_EQ(grid->RowPanelColumnAt(QPoint(95, line + 2)), grid->FindColumn(QStringLiteral("QTY")));
    EXPECT_EQ(grid->RowPanelColumnAt(QPoint(5, 2 * line + 2)), grid->FindColumn(QStringLiteral("NAME")));

    // a cell over several lines wraps its text
    auto inked = [](const QImage &img, int top, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixelColor(x, y).lightness() < 128 ? 1 : 0;
        return n;
    };
    TColumnEh *name = grid->FindColumn(QStringLiteral("NAME"));
    QImage wrapped(90, 3 * line, QImage::Format_RGB32);
    {
        QPainter p(&wrapped);
        grid->PaintDataCell(&p, wrapped.rect(), 0, name, {});
    }
    EXPECT_GT(inked(wrapped, 2, line - 2), 0);
    EXPECT_GT(inked(wrapped, 2 * line + 2, 3 * line - 2), 0);

    // a click puts the current cell on the column under it; arrows go through the cells line by line
    grid->setFocus();
    const QRect first = grid->visualRect(grid->Model()->index(0, 0));
    Click(grid->viewport(), first.topLeft() + QPoint(95, 2));
    EXPECT_EQ(grid->SelectedColumn(), grid->FindColumn(QStringLiteral("ID")));
    QList<TColumnEh *> reading = grid->Columns();
    std::stable_sort(reading.begin(), reading.end(), [](TColumnEh *a, TColumnEh *b) {
        return std::pair(a->Placement.Top, a->Placement.Left) < std::pair(b->Placement.Top, b->Placement.Left);
    });
    EXPECT_EQ(reading.first(), name);
    EXPECT_EQ(reading.last(), grid->FindColumn(QStringLiteral("QTY")));
    for (int i = int(reading.indexOf(grid->SelectedColumn())); i + 1 < reading.size(); ++i) {
        Key(grid.get(), Qt::Key_Right);
        EXPECT_EQ(grid->SelectedColumn(), reading[i + 1]);
    }
    Key(grid.get(), Qt::Key_Right); // stays on the last cell
    Key(grid.get(), Qt::Key_Left);
    EXPECT_EQ(grid->SelectedColumn(), reading[reading.size() - 2]);
    Click(grid->viewport(), first.topLeft() + QPoint(95, line + 2));
    // F2 edits the current cell of the record and Enter posts it
    ASSERT_EQ(grid->SelectedColumn(), grid->FindColumn(QStringLiteral("QTY")));
    Key(grid.get(), Qt::Key_F2);
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(Editor()->text(), QStringLiteral("2"));
    EXPECT_EQ(Editor()->geometry(), grid->RowPanelCellRect(first, grid->SelectedColumn()));
    Editor()->setText(QStringLiteral("77"));
    Key(Editor(), Qt::Key_Return);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(Stored(1, QStringLiteral("qty")), QStringLiteral("77"));
    EXPECT_EQ(Stored(1, QStringLiteral("name")), QStringLiteral("длинное имя товара на несколько строк"));
    // Ctrl+C copies the whole record
    EXPECT_EQ(grid->SelectionText().split(u'\t').size(), grid->Columns().size());
    // a title click sorts the column whose title stands there
    grid->SetOptionsEh(grid->OptionsEh() | dghAutoSortMarking);
    QPoint qtyTitle = grid->TitleHeader()->SectionRect(0).topLeft() + QPoint(100, line + line / 2);
    Click(grid->TitleHeader()->viewport(), qtyTitle);
    ASSERT_EQ(grid->SortMarkedColumns().size(), 1);
    EXPECT_EQ(grid->SortMarkedColumns()[0], grid->FindColumn(QStringLiteral("QTY")));
    grid->grab().save(kvtest::ScreenshotPath(QStringLiteral("dbgrid_row_panel_%1.png").arg(IsPg() ? "pg" : "sqlite")));

    // out of the panel every column is a view column again, one line high
    grid->RowPanel()->SetActive(false);
    EXPECT_FALSE(grid->InRowPanel());
    EXPECT_EQ(grid->rowHeight(0), line);
    for (int c = 0; c < grid->Columns().size(); ++c)
        EXPECT_FALSE(grid->isColumnHidden(c));
    EXPECT_NE(grid->FrozenView(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Engines, GridTest, ::testing::Values(TDbEngine::SQLite, TDbEngine::PostgreSQL), EngineName);

} // namespace kvtest

namespace kvtest {

// A column whose field has no width of its own fits its title and the values of the first block read, up to
// the bound, so one long text does not take the view; a field's own width holds.
TEST_P(GridTest, ColumnsWithoutAWidthFitTheirTitleAndFirstRows)
{
    ds.SetSQL(IsPg() ? QStringLiteral("select id, name, qty, case when id = 3 then repeat('long ', 150) else 'x' end "
                                      "as note from goods order by id")
                     : QStringLiteral("select id, name, qty, case when id = 3 then replace(hex(zeroblob(150)), '00', "
                                      "'long ') else 'x' end as note from goods order by id"));
    ds.Open();
    Show();
    ASSERT_EQ(grid->Columns().size(), 4);
    const QFontMetrics cells(grid->font()), titles(grid->TitleHeader()->font());
    const int bound = grid->FittedWidthBound();
    auto width = [&](const char *field) {
        for (TColumnEh *c : grid->Columns())
            if (c->FieldName() == QLatin1String(field))
                return grid->columnWidth(c->Index());
        return -1;
    };
    auto widest = [&](const char *field) {
        int w = 0;
        for (int r = 0; r < ds.ReadBuffer(); ++r)
            w = std::max(w, cells.horizontalAdvance(ds.DisplayText(r, ds.FieldByName(QLatin1String(field)))));
        return w;
    };
    for (const char *field : {"ID", "NAME", "QTY"}) {
        SCOPED_TRACE(field);
        EXPECT_FALSE(ds.FieldByName(QLatin1String(field))->HasDisplayWidth());
        EXPECT_GE(width(field), widest(field) + 6) << "the values are cut";
        EXPECT_GE(width(field), titles.horizontalAdvance(QLatin1String(field)) + 6) << "the title is cut";
        EXPECT_LT(width(field), bound);
    }
    // "item 40" is longer than "item 9": the first block's values count, not only the first row's
    EXPECT_GT(width("NAME"), cells.horizontalAdvance(QStringLiteral("item 9")) + 6);
    EXPECT_EQ(width("NOTE"), bound) << "one long text takes no more than the bound";

    // a width the field is given holds, however wide the values are; it is counted in characters of the
    // bold current row and never cuts the title
    QFont boldCells = grid->font(), boldTitles = grid->TitleHeader()->font();
    boldCells.setBold(true);
    boldTitles.setBold(true);
    struct Case {
        const char *field;
        int chars;
    };
    for (const Case &c : {Case{"NOTE", 6}, Case{"NAME", 1}, Case{"QTY", 12}}) {
        SCOPED_TRACE(c.field);
        ds.FieldByName(QLatin1String(c.field))->SetDisplayWidth(c.chars);
        QApplication::processEvents();
        EXPECT_LT(width(c.field), bound / 2);
        EXPECT_GE(width(c.field), QFontMetrics(boldCells).horizontalAdvance(QString(c.chars, u'0')) + 6)
            << "the bold digits of the stored width are cut";
        EXPECT_GE(width(c.field), QFontMetrics(boldTitles).horizontalAdvance(QLatin1String(c.field)) + 6)
            << "the title is cut";
    }
    EXPECT_LT(width("NAME"), width("QTY"));
}

} // namespace kvtest
