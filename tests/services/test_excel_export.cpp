// The export object end to end on both engines: the real progress window runs its modal loop while
// the worker writes the file; the file is read back (values, merges, formats, formulas, sheet states).
#include "OpenedFiles.h"
#include "platform/excel/ExcelTypes.h"
#include "services/ExportDataSet.h"
#include "services/TaskExcel.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "tests/foundation/test_db_env.h"
#include "tests/platform/excel/CalcCsv.h"
#include "tests/platform/excel/XlsxRead.h"
#include "tests/taskmodel/TestTaskHost.h"

#include <QApplication>
#include <QDir>
#include <QMetaEnum>
#include <QTimer>

using namespace kv;
using kvtest::ReadXlsx;
using kvtest::TXlsxRead;

namespace {

// Turns an event type into its enum key, for example etCancel into "etCancel". MakeExcel stores
// that key as the event's function name, so the strings collected in events can be compared with
// plain literals.
QString EventName(TEventType t)
{
    return QString::fromLatin1(QMetaEnum::fromType<TEventType>().valueToKey(t));
}

// Clicks Cancel of the progress window once the first block of rows has been copied.
void CancelWhenCopying()
{
    // The timer lives on the heap because this function returns before the export starts. Its
    // ticks arrive later, inside the modal loop of CallFunction, and it disposes of itself once it
    // has clicked.
    auto *timer = new QTimer;
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        // The cast gives null when the active modal widget is something other than the progress
        // window, and the tick then does nothing. The next tick, a millisecond later, tries again.
        auto *w = dynamic_cast<TExportSplashWindow *>(TControl::FromWidget(QApplication::activeModalWidget()));
        if (!w || w->ProgressTree->NodeCount() < 3)
            return;
        // Stopping first keeps a further tick from clicking twice if the click itself runs events.
        // deleteLater is used because the code is still inside the timer's own timeout signal,
        // where a direct delete would destroy the running lambda.
        timer->stop();
        timer->deleteLater();
        w->CancelButton->Click();
    });
    timer->start();
}

// Fixture for the tests below. It fills two tables, points the export at a temporary folder and
// records what the run does to the outside: events fired, message boxes shown, files opened and
// files left on disk. A test builds a tree of sheets, groups and fields, calls Execute and then
// reads the workbook back.
class ExcelExportTest : public kvtest::DbTest {
protected:
    void SetUp() override
    {
        kvtest::DbTest::SetUp();
        // A skip or a fatal failure in the base set-up does not leave this function by itself, so
        // it has to be asked for here. Without the return the statements below would go on to use
        // Admin all the same.
        if (IsSkipped() || HasFatalFailure())
            return;
        hooks.SessionUsed = Admin.get();
        // Tables left over from an earlier run are dropped first, so the create statements below
        // do not collide with them.
        for (const char *t : {"xl_t", "xl_n"})
            kvtest::Exec(*Admin, QStringLiteral("drop table if exists %1").arg(QLatin1String(t)));
        kvtest::Exec(*Admin, QStringLiteral("create table xl_t (id integer primary key, name varchar(50), amount float, "
                                            "created date, url varchar(100))"));
        // The first record fills all the columns, and its address contains double quotes, which a
        // formula has to double. The second is null in all columns but id, and the third has a
        // negative amount. The three rows thus cover values, empty cells and a sum of 8.5.
        kvtest::Exec(*Admin, QStringLiteral("insert into xl_t values (1, 'Иванов', 10.5, '2024-01-31', "
                                            "'http://example.com/a?x=\"1\"')"));
        kvtest::Exec(*Admin, QStringLiteral("insert into xl_t values (2, null, null, null, null)"));
        kvtest::Exec(*Admin, QStringLiteral("insert into xl_t values (3, 'Петров', -2, '2024-02-29', 'https://e.org')"));
        kvtest::Exec(*Admin, QStringLiteral("create table xl_n (n integer)"));
        // The recursive query counts from 1 to 20000 in a single statement. The table is this long
        // so that the cancel test can stop a copy that is still under way; other tests take a
        // short piece of it with a where clause.
        kvtest::Exec(*Admin, QStringLiteral("insert into xl_n (n) with recursive c(n) as (select 1 union all "
                                            "select n + 1 from c where n < 20000) select n from c"));
        Admin->Commit();
        ASSERT_TRUE(folder.isValid());
        // The written files go to the temporary folder, so Files() sees what this test's runs left
        // behind and nothing from elsewhere.
        SetExcelExportFolder(folder.path());
    }
    void TearDown() override
    {
        // The folder is set through a free function and would outlast the fixture. It is taken
        // back here because the temporary directory is removed together with the fixture object.
        SetExcelExportFolder(QString());
        kvtest::DbTest::TearDown();
    }
    // Prepares a data set but does not open it, in spite of the name. The caller adds its
    // BaseFields first, where it needs them, and then calls Open on the result. The ID matters
    // where a page finds its data by number and where a message names the data set.
    std::unique_ptr<TTaskDataSet> Open(const QString &sql, int oid = 18)
    {
        auto ds = std::make_unique<TTaskDataSet>(&task);
        ds->SetSaveType(stNone);
        ds->SetSession(Admin.get());
        ds->SetOID(oid);
        ds->SetSQLText(sql);
        return ds;
    }
    // The export object of the task, its events recorded.
    std::unique_ptr<TTaskExcel> MakeExcel()
    {
        // Builds the export object with six events, one per type, whose function names are the
        // type names. The sink appends the name to events and sets cancel when the name is in
        // cancelOn. It captures the fixture, so the object must not outlive the test.
        auto excel = std::make_unique<TTaskExcel>(nullptr, &hooks);
        for (TEventType t : {etBeforeExecute, etExecute, etAfterExecute, etCancel, etError, etException}) {
            TTaskEvent *e = excel->Events()->Add();
            e->SetType(t);
            e->SetObjectID(99);
            e->SetFunction(EventName(t));
        }
        excel->SetSink([this](QObject *, int, bool &cancel, QString &fn) {
            events << fn;
            cancel = cancelOn.contains(fn);
        });
        return excel;
    }
    // The parent is the ID of a sheet or of a group. The caption is the heading text in the file,
    // while the name is the field looked up in the data set; the two are independent, and several
    // columns may read the same field.
    TExcelTreeItem *AddField(TTaskExcel &excel, int parent, const QString &caption, const QString &name)
    {
        TExcelTreeItem *f = excel.TreeItems()->Add(parent, ettField, caption);
        f->Field()->SetFieldName(name);
        return f;
    }
    // Hidden files are listed too, so a leftover partial file would show in the count even if it
    // were hidden.
    QStringList Files() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }

    // Declared before task, which takes its address: members are built in this order and destroyed
    // in the reverse one, so the host exists for the whole life of the task.
    kvtest::TTestTaskHost hooks;
    TTask task{nullptr, &hooks};
    QTemporaryDir folder;
    // Records the files that the export opens once it has finished. An empty list therefore shows
    // that no saved workbook was presented to the user.
    kvtest::TOpenedFiles opened;
    // Names of the events in the order in which they fired. A test that runs the export more than
    // once clears the list between runs where it compares the whole of it.
    QStringList events;
    // Event names that the sink answers with cancel set to true. Empty by default, so runs go
    // ahead unless a test adds a name.
    QSet<QString> cancelOn;
};

// Both offsets are 1, so the block starts at B2 instead of A1. One level of groups gives two
// heading rows, 2 and 3; the three records take rows 4 to 6 and the footer row 7. The columns are
// B for ID, C for NAME, D for AMOUNT, E for CREATED and F for URL.
TEST_P(ExcelExportTest, GroupsCaptionsRowsLinksAndFooterInTheFile)
{
    auto ds = Open("select id, name, amount, created, url from xl_t order by id");
    ds->BaseFields()->AddField("ID", cftInteger, ltNone);
    ds->BaseFields()->AddField("NAME", cftString, ltNone);
    ds->BaseFields()->AddField("AMOUNT", cftFloat, ltNone);
    ds->BaseFields()->AddField("CREATED", cftDate, ltNone);
    // The URL display type turns the column into links: its cells are written as HYPERLINK
    // formulas and keep the General format, while the plain string column NAME gets the text
    // format.
    ds->BaseFields()->AddField("URL", cftString, ltNone)->VisibleOptions()->SetVisibleType(TVisibleEnums::vftURL);
    ds->Open();
    ds->Next(); // the export comes back to this record
    auto excel = MakeExcel();
    TExcelTreeItem *sheet = excel->TreeItems()->Add(0, ettPage, QStringLiteral("Заказы"));
    sheet->Page()->SetDataSetID(18);
    sheet->Page()->SetOffsetTop(1);
    sheet->Page()->SetOffsetLeft(1);
    // Pages carrying a data set ID ask this callback for their data. It knows 18 and answers null
    // for other numbers.
    excel->OnGetDataSet = [&](QObject *, int id, TDataSet *&out) { out = id == 18 ? ds.get() : nullptr; };
    AddField(*excel, sheet->ID(), QStringLiteral("№"), QStringLiteral("ID"));
    TExcelTreeItem *group = excel->TreeItems()->Add(sheet->ID(), ettGroup, QStringLiteral("Заказ"));
    // The colour is held with blue in the high byte, so 0x00FFFF has red and green at full and
    // blue at zero: yellow. In the file it is read back as FFFFFF00, where the order is alpha,
    // red, green, blue.
    group->Group()->Cell()->SetColor(TColor(0x00FFFF));
    AddField(*excel, group->ID(), QStringLiteral("Имя"), QStringLiteral("NAME"));
    TExcelTreeItem *amount = AddField(*excel, group->ID(), QStringLiteral("Сумма"), QStringLiteral("AMOUNT"));
    amount->Field()->FooterCell()->SetAgrType(agrSum);
    // Two different lines are set so that the checks can tell them apart: the dotted one belongs
    // between the rows, the double one under the last row.
    amount->Field()->RowCell()->Borders()->Horizontal()->SetStyle(xl::xlDot);
    amount->Field()->RowCell()->Borders()->Bottom()->SetStyle(xl::xlDouble);
    AddField(*excel, sheet->ID(), QStringLiteral("Дата"), QStringLiteral("CREATED"));
    TExcelTreeItem *url = AddField(*excel, sheet->ID(), QStringLiteral("Ссылка"), QStringLiteral("URL"));
    TExcelTreeItem *off = AddField(*excel, sheet->ID(), QStringLiteral("Не видно"), QStringLiteral("NO_SUCH"));
    off->SetEnabled(false); // a disabled column is not looked for

    bool cancel = false;
    // The call comes back when the run is over, with the modal window already closed. The result
    // code, the events and the file can therefore be checked straight after it.
    excel->CallFunction(QStringLiteral("Execute"), cancel);
    EXPECT_FALSE(cancel);
    ASSERT_EQ(excel->ExecuteResult, 0) << hooks.BoxTexts().join("\n").toStdString();
    // etExecute is subscribed too but does not appear in this list: a successful run of the
    // built-in export reports its start and its end.
    EXPECT_EQ(events, QStringList({"etBeforeExecute", "etAfterExecute"}));
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2) << "the data set is back on its record";
    ASSERT_EQ(Files().size(), 1);
    EXPECT_EQ(opened.Files, QStringList({excel->FileName}));
    // The file name begins with the name of the first sheet, followed by a space and a further
    // part that the test leaves open.
    EXPECT_TRUE(Files().first().startsWith(QStringLiteral("Заказы ")));

    const TXlsxRead r = ReadXlsx(excel->FileName);
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    ASSERT_EQ(r.Sheets.size(), 1);
    const QJsonObject s = r.Sheet(0);
    EXPECT_EQ(s.value("name").toString(), QStringLiteral("Заказы"));
    // depth 1: groups in row 2, captions in row 3; lone fields merged over both
    EXPECT_EQ(TXlsxRead::Merges(s), QStringList({"B2:B3", "C2:D2", "E2:E3", "F2:F3"}));
    // The text of a merged heading sits in its top left cell, so the fields outside the group are
    // looked for in row 2, and the two inside it in row 3 under their group's caption.
    const struct { const char *cell; const char *text; } captions[] = {
        {"B2", "№"}, {"C2", "Заказ"}, {"C3", "Имя"}, {"D3", "Сумма"}, {"E2", "Дата"}, {"F2", "Ссылка"}};
    for (const auto &c : captions)
        EXPECT_EQ(TXlsxRead::Value(s, c.cell).toString(), QString::fromUtf8(c.text)) << c.cell;
    // The offsets leave row 1 and column A free, so A1 must hold nothing.
    EXPECT_TRUE(TXlsxRead::Value(s, "A1").isNull());
    // No heading style was set for this column, so the bold font, grey fill, centring, wrapping
    // and thin borders come from the heading cell's own starting values.
    const QJsonObject caption = TXlsxRead::Style(s, "C3");
    EXPECT_TRUE(caption.value("font").toObject().value("bold").toBool());
    EXPECT_EQ(caption.value("fill").toObject().value("color").toString(), QStringLiteral("FFF2F2F2"));
    EXPECT_EQ(caption.value("horizontal").toString(), QStringLiteral("center"));
    EXPECT_TRUE(caption.value("wrap").toBool());
    EXPECT_EQ(caption.value("border").toObject().value("bottom").toObject().value("style").toString(), "thin");
    EXPECT_EQ(caption.value("border").toObject().value("left").toObject().value("style").toString(), "thin");
    EXPECT_EQ(TXlsxRead::Style(s, "C2").value("fill").toObject().value("color").toString(), QStringLiteral("FFFFFF00"))
        << "the group's own fill over the column's";
    EXPECT_EQ(caption.value("numFmt").toString(), QStringLiteral("@")) << "a string column is text";
    EXPECT_EQ(TXlsxRead::Style(s, "F3").value("numFmt").toString(), QStringLiteral("General"))
        << "a link column is not";

    // data rows 4..6
    EXPECT_EQ(TXlsxRead::Value(s, "B4").toDouble(), 1.0);
    EXPECT_EQ(TXlsxRead::Value(s, "C4").toString(), QStringLiteral("Иванов"));
    EXPECT_EQ(TXlsxRead::Value(s, "D4").toDouble(), 10.5);
    EXPECT_EQ(TXlsxRead::Cell(s, "E4").value("t").toString() == QLatin1String("n"), false) << "a date is text";
    EXPECT_TRUE(TXlsxRead::Value(s, "E4").toString().contains(QStringLiteral("2024")));
    // Inside a formula a quote in a string literal is written twice, so x="1" becomes x=""1""
    // here. The stored value checked next keeps the address as it came from the database.
    EXPECT_EQ(TXlsxRead::Formula(s, "F4"), QStringLiteral("HYPERLINK(\"http://example.com/a?x=\"\"1\"\"\")"));
    EXPECT_EQ(TXlsxRead::Value(s, "F4").toString(), QStringLiteral("http://example.com/a?x=\"1\""));
    // The look of a link is checked in full: single underline, blue, Calibri 11. A reader shows
    // these cells like ordinary links even though they are formulas.
    const QJsonObject link = TXlsxRead::Style(s, "F4").value("font").toObject();
    EXPECT_EQ(link.value("underline").toString(), QStringLiteral("single"));
    EXPECT_EQ(link.value("color").toString(), QStringLiteral("FF0000FF"));
    EXPECT_EQ(link.value("name").toString(), QStringLiteral("Calibri"));
    EXPECT_EQ(link.value("size").toDouble(), 11.0);
    EXPECT_TRUE(url->Field()->RowCell()->Font()->Style().testFlag(ui::fsUnderline)) << "the settings keep the look";
    // Row 5 is the second record. Its nulls must leave cells without a value, not zeros or
    // addresses, for the link column as well.
    for (const char *empty : {"C5", "D5", "E5", "F5"})
        EXPECT_TRUE(TXlsxRead::Value(s, empty).isNull()) << empty;
    EXPECT_EQ(TXlsxRead::Value(s, "D6").toDouble(), -2.0);
    // row borders: inside lines between rows, the bottom edge on the last row only
    EXPECT_EQ(TXlsxRead::Style(s, "D4").value("border").toObject().value("bottom").toObject().value("style").toString(), "dotted");
    EXPECT_EQ(TXlsxRead::Style(s, "D6").value("border").toObject().value("bottom").toObject().value("style").toString(), "double");
    // the footer: a SUM over the data rows, its result already there
    EXPECT_EQ(TXlsxRead::Formula(s, "D7"), QStringLiteral("SUM(D4:D6)"));
    // 10.5 plus -2 gives 8.5, with the null left out.
    EXPECT_EQ(TXlsxRead::Value(s, "D7").toDouble(), 8.5);
    // The summed column has a General footer, whereas the footer of the string column below takes
    // the text format. A formula in a text cell would be in danger of being shown as its own text.
    EXPECT_EQ(TXlsxRead::Style(s, "D7").value("numFmt").toString(), QStringLiteral("General"));
    EXPECT_TRUE(TXlsxRead::Style(s, "D7").value("font").toObject().value("bold").toBool());
    EXPECT_EQ(TXlsxRead::Style(s, "C7").value("numFmt").toString(), QStringLiteral("@"));
    // column widths fitted
    EXPECT_FALSE(s.value("cols").toArray().isEmpty());
}

// The copy works in blocks of 300 records. 300 ends exactly on a block edge and 301 leaves a
// single record for the second block; these are the counts where a footer could land one block too
// low or overwrite the last record.
TEST_P(ExcelExportTest, BlocksOf300AndTheFooterRightUnderTheLastRecord)
{
    for (int count : {300, 301}) {
        auto ds = Open(QStringLiteral("select n from xl_n where n <= %1 order by n").arg(count));
        ds->Open();
        auto excel = MakeExcel();
        TExcelTreeItem *sheet = excel->TreeItems()->Add(0, ettPage, QStringLiteral("N"));
        // The data set is given to the page directly, so this test needs no data set ID and no
        // OnGetDataSet callback.
        sheet->Page()->DataSet = ds.get();
        AddField(*excel, sheet->ID(), QStringLiteral("N"), QStringLiteral("N"))->Field()->FooterCell()->SetAgrType(agrCount);
        // Both columns read field N, one counting it and the other summing it. This lets one run
        // check two kinds of footer against the same rows.
        AddField(*excel, sheet->ID(), QStringLiteral("S"), QStringLiteral("N"))->Field()->FooterCell()->SetAgrType(agrSum);
        bool cancel = false;
        excel->CallFunction(QStringLiteral("Execute"), cancel);
        ASSERT_EQ(excel->ExecuteResult, 0);
        const QJsonObject s = ReadXlsx(excel->FileName).Sheet(0);
        // Row 1 is the heading, so the last record is in row count + 1 and the footer in the row
        // after it. For 301 records that is row 302 and row 303.
        const QString last = QString::number(count + 1), footer = QString::number(count + 2);
        EXPECT_EQ(TXlsxRead::Value(s, "A" + last).toDouble(), double(count));
        EXPECT_EQ(TXlsxRead::Formula(s, "A" + footer), QStringLiteral("COUNTA(A2:A%1)").arg(last));
        EXPECT_EQ(TXlsxRead::Value(s, "A" + footer).toDouble(), double(count));
        EXPECT_EQ(TXlsxRead::Formula(s, "B" + footer), QStringLiteral("SUM(B2:B%1)").arg(last));
        // The sum of 1 to count: 300 * 301 / 2 = 45150 for the first round and 301 * 302 / 2 =
        // 45451 for the second.
        EXPECT_EQ(TXlsxRead::Value(s, "B" + footer).toDouble(), double(count) * (count + 1) / 2);
    }
}

// Every footer kind keeps its result in the file beside its formula, so a reader that does not
// recalculate (a viewer, a script) sees the figure; a null is no number.
TEST_P(ExcelExportTest, FooterFormulasKeepTheirResults)
{
    // Record 2 is null on purpose. It separates an aggregate that skips nulls from one that takes
    // them as zero: the average would then be 3 instead of 4, and the minimum 0 instead of 1.5.
    auto ds = Open(QStringLiteral("select n, case when n = 2 then null else n * 1.5 end as v from xl_n where n <= 4 order by n"));
    ds->Open();
    auto excel = MakeExcel();
    TExcelTreeItem *sheet = excel->TreeItems()->Add(0, ettPage, QStringLiteral("V"));
    sheet->Page()->DataSet = ds.get();
    struct Case {
        TAgrType agr;
        const char *function;
        double result; // of 1.5, null, 4.5, 6
    };
    // Over 1.5, null, 4.5 and 6 the sum is 12, the average is 12 / 3 = 4 and the count is 3. The
    // null takes part in none of them.
    const Case cases[] = {{agrSum, "SUM", 12.0}, {agrAvg, "AVERAGE", 4.0}, {agrMax, "MAX", 6.0}, {agrMin, "MIN", 1.5},
                          {agrCount, "COUNTA", 3.0}};
    // All five columns read the same field V and differ only in their aggregate, so column A holds
    // the sum, B the average and so on in the order of the table.
    for (const Case &c : cases)
        AddField(*excel, sheet->ID(), QString::fromLatin1(c.function), QStringLiteral("V"))->Field()->FooterCell()->SetAgrType(c.agr);
    bool cancel = false;
    excel->CallFunction(QStringLiteral("Execute"), cancel);
    ASSERT_EQ(excel->ExecuteResult, 0);
    const QJsonObject s = ReadXlsx(excel->FileName).Sheet(0);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        // The index is added to the letter A, which is enough for the five columns here but would
        // not go past Z.
        const QString column = QString(QChar(u'A' + i));
        SCOPED_TRACE(cases[i].function);
        // The heading is in row 1 and the four records in rows 2 to 5, so the footer stands in row
        // 6 and covers column rows 2 to 5.
        EXPECT_EQ(TXlsxRead::Formula(s, column + "6"), QLatin1String(cases[i].function) + u'(' + column + QStringLiteral("2:") + column + QStringLiteral("5)"));
        EXPECT_DOUBLE_EQ(TXlsxRead::Value(s, column + "6").toDouble(), cases[i].result);
    }
}

// The progress window shows one running total of the rows copied and a bar, not a line per block.
TEST_P(ExcelExportTest, ProgressShowsARunningTotalAndABar)
{
    // 1000 records are three full blocks of 300 and one of 100. With a line per block there would
    // be four lines to find; the test expects one.
    auto ds = Open(QStringLiteral("select n from xl_n where n <= 1000 order by n"));
    ds->Open();
    auto excel = MakeExcel();
    TExcelTreeItem *sheet = excel->TreeItems()->Add(0, ettPage, QStringLiteral("N"));
    sheet->Page()->DataSet = ds.get();
    AddField(*excel, sheet->ID(), QStringLiteral("N"), QStringLiteral("N"));
    QStringList lines;
    int barMax = 0, barAt = 0;
    // The timer is a local object with captures by reference, which works because its ticks happen
    // while CallFunction runs its modal loop below and these variables are still alive.
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *w = dynamic_cast<TExportSplashWindow *>(TControl::FromWidget(QApplication::activeModalWidget()));
        if (!w)
            return;
        // A tick replaces the earlier snapshot, so after the run the list holds the lines as the
        // last tick saw them, including the closing total.
        lines.clear();
        for (TTreeNode *n = w->ProgressTree->GetFirstNode(); n; n = n->GetNext())
            lines << n->Text();
        // The bar is read while it is visible. The highest position seen is kept, so a later reset
        // of the bar would not lose the 1000 reached before.
        if (w->RowsBar->isVisible()) {
            barMax = w->RowsBar->Max();
            barAt = std::max(barAt, w->RowsBar->Position());
        }
    });
    watch.start();
    bool cancel = false;
    excel->CallFunction(QStringLiteral("Execute"), cancel);
    watch.stop();
    ASSERT_EQ(excel->ExecuteResult, 0);
    // The filter is case sensitive. It finds the running line, which starts with a capital letter,
    // and passes over the closing line, where the same word is in lower case. That is why exactly
    // one match is expected.
    const QStringList copied = lines.filter(QStringLiteral("Скопировано"));
    ASSERT_EQ(copied.size(), 1) << lines.join(u'|').toStdString();
    EXPECT_TRUE(copied[0].contains(QStringLiteral("1000"))) << copied[0].toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Всего скопировано 1000 строк"))) << lines.join(u'|').toStdString();
    EXPECT_EQ(barAt, 1000);
    // Two states are accepted for the bar's maximum: zero, or the full number of records.
    EXPECT_TRUE(barMax == 0 || barMax == 1000) << barMax;
}

// A cancelled run still leaves a readable workbook holding the rows copied so far. It ends with
// result 2, fires etCancel before etAfterExecute and does not go on to the second sheet.
TEST_P(ExcelExportTest, CancelKeepsWhatWasWrittenInAWholeFile)
{
    auto ds = Open("select n, 'row ' || n as t from xl_n order by n");
    ds->Open();
    auto excel = MakeExcel();
    TExcelTreeItem *sheet = excel->TreeItems()->Add(0, ettPage, QStringLiteral("Много"));
    sheet->Page()->DataSet = ds.get();
    AddField(*excel, sheet->ID(), QStringLiteral("N"), QStringLiteral("N"));
    AddField(*excel, sheet->ID(), QStringLiteral("T"), QStringLiteral("T"));
    TExcelTreeItem *second = excel->TreeItems()->Add(0, ettPage, QStringLiteral("Второй"));
    second->Page()->DataSet = ds.get();
    AddField(*excel, second->ID(), QStringLiteral("N"), QStringLiteral("N"));

    // The timer has to be started before the call, because CallFunction does not return until the
    // progress window is closed.
    CancelWhenCopying();
    bool cancel = false;
    excel->CallFunction(QStringLiteral("Execute"), cancel);
    EXPECT_EQ(excel->ExecuteResult, 2);
    EXPECT_EQ(events, QStringList({"etBeforeExecute", "etCancel", "etAfterExecute"}));
    EXPECT_EQ(Files().size(), 1) << Files().join(", ").toStdString(); // the whole file, no part left
    const TXlsxRead r = ReadXlsx(excel->FileName);
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    ASSERT_EQ(r.Sheets.size(), 1) << "no sheet after the cancelled one";
    const QJsonObject cells = r.Sheet(0).value("cells").toObject();
    // A full copy would have 20000 rows of two cells and two heading cells, 40002 in all. Fewer
    // cells show that the copy stopped early.
    EXPECT_LT(cells.size(), 2 * 20000 + 2) << "the copy stopped";
    // The first block of 300 rows gives 600 cells, and the two headings make it 602. This is the
    // least that must be there, because the click waits for that block.
    EXPECT_GE(cells.size(), 2 * 300 + 2) << "after the first block";
    // With the heading in row 1, record 300 is in row 301. It is the last record of the first
    // block, so its presence shows that the block was written to its end.
    EXPECT_EQ(TXlsxRead::Value(r.Sheet(0), "B301").toString(), QStringLiteral("row 300"));
    EXPECT_EQ(TXlsxRead::Value(r.Sheet(0), "A1").toString(), QStringLiteral("N"));
}

// Two ways to end without a file. A missing field is a refusal with result 1 and etError; a folder
// that does not exist is a failure with result 3 and etException. In neither case does
// etAfterExecute follow.
TEST_P(ExcelExportTest, RefusalAndFailureLeaveNoFile)
{
    auto ds = Open("select id, name from xl_t order by id");
    ds->Open();
    // The first sheet is in order and the fault sits in the second, so the test also shows that a
    // good sheet is not saved by itself.
    auto excel = MakeExcel();
    TExcelTreeItem *first = excel->TreeItems()->Add(0, ettPage, QStringLiteral("Первый"));
    first->Page()->DataSet = ds.get();
    AddField(*excel, first->ID(), QStringLiteral("Имя"), QStringLiteral("NAME"));
    TExcelTreeItem *second = excel->TreeItems()->Add(0, ettPage, QStringLiteral("Второй"));
    second->Page()->DataSet = ds.get();
    AddField(*excel, second->ID(), QStringLiteral("Нет"), QStringLiteral("MISSING"));
    bool cancel = false;
    excel->CallFunction(QStringLiteral("Execute"), cancel);
    EXPECT_EQ(excel->ExecuteResult, 1);
    EXPECT_EQ(events, QStringList({"etBeforeExecute", "etError"}));
    // The message names the data set by its ID, then the column by its caption and, in brackets,
    // by the field name that was not found.
    EXPECT_EQ(hooks.BoxTexts(), QStringList({"У данных [ID = 18] отсутствует поле <Нет> (MISSING)"}));
    EXPECT_EQ(hooks.Boxes.first().Caption, QStringLiteral("Внимание"));
    EXPECT_EQ(Files(), QStringList()) << "the first sheet's work is discarded with the rest";
    EXPECT_TRUE(opened.Files.isEmpty());

    // a folder that cannot take the file: the run fails, the user is told
    events.clear();
    hooks.Boxes.clear();
    // The path lies inside the temporary folder but is never created, so the run has nowhere to
    // put its file.
    SetExcelExportFolder(folder.filePath(QStringLiteral("missing")));
    // The last item is the column with the missing field, so the reason for the first refusal is
    // gone. The second sheet stays in the tree without a column, and the expected result is still
    // 3, the failure of the folder, rather than 1.
    excel->TreeItems()->Delete(excel->TreeItems()->Count() - 1);
    excel->CallFunction(QStringLiteral("Execute"), cancel);
    EXPECT_EQ(excel->ExecuteResult, 3);
    EXPECT_EQ(events, QStringList({"etBeforeExecute", "etException"}));
    ASSERT_EQ(hooks.Boxes.size(), 1);
    // A failure is shown under a different window caption than the refusal above, so the user can
    // tell the two apart.
    EXPECT_EQ(hooks.Boxes.first().Caption, QStringLiteral("Ошибка"));
}

// A sheet that would have no column, however it comes to have none, stops the run with a word: no workbook is
// written and nothing reports one saved. A sheet with a field beside it changes nothing.
TEST_P(ExcelExportTest, ASheetWithoutFieldsWritesNoWorkbookAndSaysSo)
{
    auto ds = Open("select id, name from xl_t order by id");
    ds->Open();
    // Four ways for a sheet to end up without a column. The function receives the export object
    // and the sheet to be left empty, and adds beneath that sheet whatever the case needs.
    const struct {
        const char *how;
        // Two of the lambdas capture the fixture for AddField and two capture nothing. They are of
        // different types, and std::function lets one table hold them all.
        std::function<void(TTaskExcel &, TExcelTreeItem *)> build;
    } cases[] = {
        {"nothing under the sheet", [](TTaskExcel &, TExcelTreeItem *) {}},
        {"an empty group", [](TTaskExcel &e, TExcelTreeItem *s) { e.TreeItems()->Add(s->ID(), ettGroup, QStringLiteral("Г")); }},
        {"its only field off",
         [this](TTaskExcel &e, TExcelTreeItem *s) { AddField(e, s->ID(), QStringLiteral("Имя"), QStringLiteral("NAME"))->SetEnabled(false); }},
        {"its field's group off",
         [this](TTaskExcel &e, TExcelTreeItem *s) {
             // The field itself stays enabled here. It drops out because the group above it is
             // off.
             TExcelTreeItem *g = e.TreeItems()->Add(s->ID(), ettGroup, QStringLiteral("Г"));
             AddField(e, g->ID(), QStringLiteral("Имя"), QStringLiteral("NAME"));
             g->SetEnabled(false);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        // All rounds share the recordings of the fixture, so they are cleared before the next one;
        // the export object is built anew.
        events.clear();
        hooks.Boxes.clear();
        auto excel = MakeExcel();
        // The sheet with a column comes first, which shows that one empty sheet is enough to hold
        // back the whole workbook.
        TExcelTreeItem *full = excel->TreeItems()->Add(0, ettPage, QStringLiteral("Полный"));
        full->Page()->DataSet = ds.get();
        AddField(*excel, full->ID(), QStringLiteral("Имя"), QStringLiteral("NAME"));
        TExcelTreeItem *empty = excel->TreeItems()->Add(0, ettPage, QStringLiteral("Пустой"));
        empty->Page()->DataSet = ds.get();
        c.build(*excel, empty);
        bool cancel = false;
        excel->CallFunction(QStringLiteral("Execute"), cancel);
        EXPECT_EQ(excel->ExecuteResult, 1);
        EXPECT_EQ(events, QStringList({"etBeforeExecute", "etError"}));
        EXPECT_EQ(hooks.BoxTexts(), QStringList({"На листе <Пустой> нет полей, выгружать нечего: книга не создана"}));
        EXPECT_EQ(Files(), QStringList());
        EXPECT_TRUE(opened.Files.isEmpty());
    }
    // the grid's export of no field at all
    hooks.Boxes.clear();
    // The list has one entry and it is null. Null entries are passed over, so no column remains
    // and the same refusal follows, with the sheet name that the data set export uses.
    ExportDataSetToExcel(ds.get(), {nullptr});
    EXPECT_EQ(hooks.BoxTexts(), QStringList({"На листе <Данные> нет полей, выгружать нечего: книга не создана"}));
    EXPECT_EQ(Files(), QStringList());
    EXPECT_TRUE(opened.Files.isEmpty());
}

// Five pages are added and four sheets expected. They cover data that cannot be found, an offset
// without a heading, hiding when empty, deep hiding and a page that is switched off.
TEST_P(ExcelExportTest, SheetStatesOffsetsAndSheetsWithoutData)
{
    auto ds = Open("select id, name from xl_t order by id");
    ds->Open();
    // The condition matches no record, so this data set is open but empty. Its own ID 19 lets the
    // callback tell it from the full one.
    auto empty = Open("select id, name from xl_t where id < 0", 19);
    empty->Open();
    auto excel = MakeExcel();
    excel->OnGetDataSet = [&](QObject *, int id, TDataSet *&out) {
        out = id == 18 ? static_cast<TDataSet *>(ds.get()) : id == 19 ? empty.get() : nullptr;
    };
    TExcelTreeItem *nodata = excel->TreeItems()->Add(0, ettPage, QStringLiteral("Без данных"));
    // The callback answers null for 77. The page still gets its place in the workbook, but with no
    // cells and with the default sheet name instead of its caption.
    nodata->Page()->SetDataSetID(77);
    TExcelTreeItem *plain = excel->TreeItems()->Add(0, ettPage, QStringLiteral("Без шапки"));
    plain->Page()->SetDataSetID(18);
    plain->Page()->SetShowHeader(false);
    // Two rows are left free and there is no heading, so the first record goes to row 3.
    plain->Page()->SetOffsetTop(2);
    AddField(*excel, plain->ID(), QStringLiteral("Имя"), QStringLiteral("NAME"));
    TExcelTreeItem *hidden = excel->TreeItems()->Add(0, ettPage, QStringLiteral("Пустой"));
    hidden->Page()->SetDataSetID(19);
    // The sheet is hidden because its data set has no records. It is still written with its
    // heading, and its state in the file is hidden, which differs from the veryHidden of the next
    // page.
    hidden->Page()->SetVisibleType(svtHideIsEmpty);
    AddField(*excel, hidden->ID(), QStringLiteral("Имя"), QStringLiteral("NAME"));
    TExcelTreeItem *very = excel->TreeItems()->Add(0, ettPage, QStringLiteral("Тайный"));
    very->Page()->SetDataSetID(18);
    very->Page()->SetVisibleType(svtVeryHide);
    AddField(*excel, very->ID(), QStringLiteral("Имя"), QStringLiteral("NAME"));
    TExcelTreeItem *skipped = excel->TreeItems()->Add(0, ettPage, QStringLiteral("Выключен"));
    skipped->Page()->SetDataSetID(18);
    // A page that is switched off gets no sheet, unlike the one without data. That is why the
    // count below is four.
    skipped->SetEnabled(false);

    bool cancel = false;
    excel->CallFunction(QStringLiteral("Execute"), cancel);
    ASSERT_EQ(excel->ExecuteResult, 0) << hooks.BoxTexts().join("\n").toStdString();
    const TXlsxRead r = ReadXlsx(excel->FileName);
    ASSERT_EQ(r.Sheets.size(), 4);
    EXPECT_EQ(r.Sheet(0).value("name").toString(), QStringLiteral("Лист1")) << "sheet 1 without data stays empty";
    EXPECT_TRUE(r.Sheet(0).value("cells").toObject().isEmpty());
    const QJsonObject p = r.Sheet(1);
    EXPECT_EQ(p.value("name").toString(), QStringLiteral("Без шапки"));
    EXPECT_EQ(TXlsxRead::Value(p, "A3").toString(), QStringLiteral("Иванов")) << "no header: data from OffsetTop + 1";
    // This query declares no BaseFields, and the name column has the General format, whereas the
    // declared string column of the first test has the text format.
    EXPECT_EQ(TXlsxRead::Style(p, "A3").value("numFmt").toString(), QStringLiteral("General"));
    const QJsonObject h = r.Sheet(2);
    EXPECT_EQ(h.value("state").toString(), QStringLiteral("hidden"));
    EXPECT_EQ(TXlsxRead::Value(h, "A1").toString(), QStringLiteral("Имя")) << "an empty sheet keeps its header";
    // One cell in total: the heading and nothing below it.
    EXPECT_EQ(h.value("cells").toObject().size(), 1);
    EXPECT_EQ(r.Sheet(3).value("state").toString(), QStringLiteral("veryHidden"));
    EXPECT_EQ(r.Sheet(0).value("state").toString(), QStringLiteral("visible"));
}

// An export without any sheet still fires its opening and closing events but leaves no file, and a
// cancel given in etBeforeExecute ends the run before anything else is fired.
TEST_P(ExcelExportTest, NothingToExportAndACancelledStart)
{
    auto excel = MakeExcel();
    bool cancel = false;
    excel->CallFunction(QStringLiteral("Execute"), cancel);
    EXPECT_EQ(events, QStringList({"etBeforeExecute", "etAfterExecute"}));
    // The word differs from Execute in the case of its first letter, so nothing runs and the list
    // keeps its two names from the call before.
    excel->CallFunction(QStringLiteral("execute"), cancel);
    EXPECT_EQ(events.size(), 2) << "words are compared with their case";
    events.clear();
    // From here the sink sets cancel for this event, and the flag comes back to the caller through
    // the reference.
    cancelOn << "etBeforeExecute";
    excel->CallFunction(QStringLiteral("Execute"), cancel);
    EXPECT_TRUE(cancel);
    EXPECT_EQ(events, QStringList({"etBeforeExecute"}));
    EXPECT_EQ(Files(), QStringList());
}

// The export used by the grid builds its tree from the display labels. A bar in a label separates
// levels, so T|P and T|F become columns P and F under a common group T, and A|B|X lies two groups
// deep.
TEST_P(ExcelExportTest, DataSetExportGroupsByCaptionsAndTakesTheDescriptions)
{
    auto ds = Open("select id as s, name as p, amount as f, id as x, amount as y, name as z from xl_t order by id");
    const struct { const char *name, *label; } labels[] = {
        {"S", "S"}, {"P", "T|P"}, {"F", "T|F"}, {"X", "A|B|X"}, {"Y", "A|Y"}, {"Z", "B|Z"}};
    // The types are chosen by name: P and Z are strings, F and Y floating point numbers, S and X
    // integers. They match the columns of the query behind the aliases.
    for (const auto &l : labels)
        ds->BaseFields()->AddField(l.name, QByteArray(l.name) == "P" || QByteArray(l.name) == "Z" ? cftString
                                           : QByteArray(l.name) == "F" || QByteArray(l.name) == "Y" ? cftFloat : cftInteger,
                                   ltNone)->SetDisplayLabel(QString::fromLatin1(l.label));
    ds->BaseFields()->FindByName("F")->AgrOptions()->SetType(agrSum);
    // A custom aggregate has no formula of its own here. The text set on the field is what the
    // footer must show, as it stands.
    ds->BaseFields()->FindByName("Y")->AgrOptions()->SetType(agrCustom);
    ds->BaseFields()->FindByName("Y")->AgrOptions()->SetResultText(QStringLiteral("итого 7"));
    ds->BaseFields()->FindByName("S")->SetInternalField(true);
    ds->Open();
    QList<TField *> fields;
    for (const char *name : {"S", "P", "F", "X", "Y", "Z"})
        fields << ds->FieldByName(name);
    fields.insert(1, nullptr); // empty entries are skipped
    ExportDataSetToExcel(ds.get(), fields);
    ASSERT_EQ(opened.Files.size(), 1) << hooks.BoxTexts().join("\n").toStdString();
    const TXlsxRead r = ReadXlsx(opened.Files.first());
    ASSERT_EQ(r.Sheets.size(), 1);
    const QJsonObject s = r.Sheet(0);
    EXPECT_EQ(s.value("name").toString(), QStringLiteral("Данные"));
    // A holds B (X, and later Z by B's name) and Y: columns S P F X Z Y, two group rows
    const struct { const char *cell, *text; } header[] = {
        {"A1", "S"}, {"B1", "T"}, {"B2", "P"}, {"C2", "F"}, {"D1", "A"}, {"D2", "B"}, {"D3", "X"}, {"E3", "Z"}, {"F2", "Y"}};
    for (const auto &h : header)
        EXPECT_EQ(TXlsxRead::Value(s, h.cell).toString(), QString::fromLatin1(h.text)) << h.cell;
    // Two group levels and the captions make three heading rows. S has no group and is merged down
    // all three, while P, F and Y are merged from row 2 to row 3. A spans D to F and B spans D to
    // E. The data then starts in row 4 and the footer is in row 7.
    EXPECT_EQ(TXlsxRead::Merges(s), QStringList({"A1:A3", "B1:C1", "B2:B3", "C2:C3", "D1:F1", "D2:E2", "F2:F3"}));
    // internal field: black with yellow text
    const QJsonObject internal = TXlsxRead::Style(s, "A4");
    // S was marked as an internal field, and this look sets its cells apart from the ordinary
    // columns.
    EXPECT_EQ(internal.value("fill").toObject().value("color").toString(), QStringLiteral("FF000000"));
    EXPECT_EQ(internal.value("font").toObject().value("color").toString(), QStringLiteral("FFFFFF00"));
    // footers: a sum, the grid's text of a custom aggregate, a line above every described column
    EXPECT_EQ(TXlsxRead::Formula(s, "C7"), QStringLiteral("SUM(C4:C6)"));
    EXPECT_EQ(TXlsxRead::Value(s, "F7").toString(), QStringLiteral("итого 7"));
    EXPECT_EQ(TXlsxRead::Style(s, "A7").value("border").toObject().value("top").toObject().value("style").toString(), "thin");
    EXPECT_TRUE(TXlsxRead::Value(s, "A7").isNull());
}

// LibreOffice Calc opens the written file: its own CSV of the sheet holds the captions of the merged
// groups, the rows, the links' texts and the footers (a custom formula carries no result in the file, so
// its value comes from Calc calculating it).
TEST_P(ExcelExportTest, ASpreadsheetProgramReadsTheFileAndCalculatesTheFooter)
{
    // The check needs an installed program, so a machine without it reports a skip instead of a
    // failure.
    if (kvtest::CalcProgram().isEmpty())
        GTEST_SKIP() << "LibreOffice Calc is not installed";
    auto ds = Open("select id, name, amount, url from xl_t order by id");
    ds->BaseFields()->AddField("ID", cftInteger, ltNone);
    ds->BaseFields()->AddField("NAME", cftString, ltNone);
    ds->BaseFields()->AddField("AMOUNT", cftFloat, ltNone);
    ds->BaseFields()->AddField("URL", cftString, ltNone)->VisibleOptions()->SetVisibleType(TVisibleEnums::vftURL);
    ds->Open();
    auto excel = MakeExcel();
    TExcelTreeItem *sheet = excel->TreeItems()->Add(0, ettPage, QStringLiteral("Заказы"));
    sheet->Page()->DataSet = ds.get();
    TExcelTreeItem *id = AddField(*excel, sheet->ID(), QStringLiteral("№"), QStringLiteral("ID"));
    id->Field()->FooterCell()->SetAgrType(agrCustom);
    // The addresses fit the layout: two heading rows, records in rows 3 to 5, footer in row 6. The
    // leading equals sign is part of the setting but does not appear in the formula read back from
    // the file.
    id->Field()->FooterCell()->SetFormula(QStringLiteral("=MAX(A3:A5)*10+COUNTA(B3:B5)"));
    TExcelTreeItem *group = excel->TreeItems()->Add(sheet->ID(), ettGroup, QStringLiteral("Заказ"));
    AddField(*excel, group->ID(), QStringLiteral("Имя"), QStringLiteral("NAME"))->Field()->FooterCell()->SetAgrType(agrCount);
    AddField(*excel, group->ID(), QStringLiteral("Сумма"), QStringLiteral("AMOUNT"))->Field()->FooterCell()->SetAgrType(agrSum);
    AddField(*excel, sheet->ID(), QStringLiteral("Ссылка"), QStringLiteral("URL"));
    bool cancel = false;
    excel->CallFunction(QStringLiteral("Execute"), cancel);
    ASSERT_EQ(excel->ExecuteResult, 0) << hooks.BoxTexts().join("\n").toStdString();
    const QJsonObject s = ReadXlsx(excel->FileName).Sheet(0);
    EXPECT_EQ(TXlsxRead::Merges(s), QStringList({"A1:A2", "B1:C1", "D1:D2"}));
    EXPECT_EQ(TXlsxRead::Formula(s, "A6"), QStringLiteral("MAX(A3:A5)*10+COUNTA(B3:B5)"));
    // For a custom formula the file holds no computed value, in contrast to the built-in
    // aggregates. The 32 expected further down can therefore come only from Calc.
    EXPECT_EQ(TXlsxRead::Value(s, "A6").toString(), QString()) << "no result of its own";

    const kvtest::TCalcCsv csv = kvtest::ConvertWithCalc(excel->FileName);
    ASSERT_TRUE(csv.Error.isEmpty()) << csv.Error.toStdString();
    // Merged headings keep their text in the first cell and give empty strings for the rest, which
    // explains the gaps in the first two rows. Nulls are empty strings as well.
    const QList<QStringList> want = {
        {"№", "Заказ", "", "Ссылка"},
        {"", "Имя", "Сумма", ""},
        {"1", "Иванов", "10.5", "http://example.com/a?x=\"1\""},
        {"2", "", "", ""},
        {"3", "Петров", "-2", "https://e.org"},
        {"32", "2", "8.5", ""}, // 3 * 10 + 2; two names; 10.5 - 2
    };
    ASSERT_EQ(csv.Rows.size(), want.size()) << csv.Rows.size();
    // The table of expected values counts from 0 and At counts from 1, hence the added ones.
    for (int r = 0; r < want.size(); ++r)
        for (int c = 0; c < want.at(r).size(); ++c)
            EXPECT_EQ(csv.At(r + 1, c + 1), want.at(r).at(c)) << "row " << r + 1 << " column " << c + 1;
}

// The TEST_P bodies above are templates until a set of parameters is supplied. This line supplies
// it, and each test then runs once per engine.
KV_DB_TEST_ENGINES(ExcelExportTest);

} // namespace
