// The preview's outline, page set-up and spreadsheet export on orders read by a real task data set
// (SQLite and PostgreSQL): outline entries of the group header, the real page set-up dialog answered in
// its loop, the .xlsx read back with openpyxl.
#include "ReportFixture.h"

#include "platform/report/ReportExport.h"
#include "platform/report/ReportPreview.h"
#include "services/ReportClasses.h"
#include "services/ReportXlsxExport.h"
#include "tests/platform/excel/XlsxRead.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

using namespace kv;
using namespace kvtest;

namespace {

// Hands each test a report that is already prepared and shown in a preview on a visible form.
// SetUp ties the template, its group's outline text and the open data set together; the tests then
// change options or answer dialogs and look at the result.
class PreviewToolsTest : public ReportDbTest {
protected:
    void SetUp() override
    {
        ReportDbTest::SetUp();
        // A skip raised in the base method leaves that method alone, so without this check the
        // rest would run for a skipped engine.
        if (IsSkipped())
            return;
        RegisterReportClasses();
        report.LoadFromText(OrderListTemplate(7));
        auto *group = dynamic_cast<TfrxGroupHeader *>(report.FindObject(QStringLiteral("GroupHeader1")));
        ASSERT_TRUE(group);
        group->OutlineText = QStringLiteral("DBSet_7.\"CUSTOMER\"");
        auto *wrapper = new TfrxDBDataset(&report);
        // The wrapper's name is the link to the template: it carries the same 7 that
        // OrderListTemplate was given, and the outline expression above refers to it too.
        wrapper->SetName(QStringLiteral("DBSet_7"));
        wrapper->SetDataSet(ds.get());
        report.AddDataSet(wrapper);
        preview = new TfrxPreview(&form);
        preview->SetBounds(0, 0, 900, 700);
        report.SetPreview(preview);
        form.SetBounds(0, 0, 900, 700);
        form.Widget()->show();
        report.ShowReport();
    }
    // Members are destroyed in reverse order, so the report goes while the form and the preview
    // made on it still exist.
    TForm form;
    TfrxReport report;
    TfrxPreview *preview = nullptr;
};

QAction *ToolAction(TfrxPreview *preview, const char *name)
{
    for (QAction *a : preview->ToolActions())
        if (a->objectName() == QLatin1String(name))
            return a;
    return nullptr;
}

} // namespace

TEST_P(PreviewToolsTest, TheOutlineListsTheGroupsAndGoesToTheirPages)
{
    const auto &outline = report.PreparedPages().Outline;
    ASSERT_EQ(outline.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(outline[size_t(i)].Text, QStringLiteral("Покупатель %1").arg(i + 1));
        EXPECT_EQ(outline[size_t(i)].Level, 0);
        EXPECT_TRUE(report.PreparedPages().PageText(outline[size_t(i)].Page).contains(outline[size_t(i)].Text));
    }
    // The last group must lie past the first page; otherwise the jump checked below would prove
    // nothing, because the preview could simply have stayed where it was.
    EXPECT_GT(outline.back().Page, 0);
    // kept in the template text
    EXPECT_TRUE(report.SaveToText().contains(QStringLiteral("OutlineText=\"DBSet_7.&quot;CUSTOMER&quot;\"")));

    // hidden until the button shows it; an entry goes to its page
    EXPECT_FALSE(preview->OutlineVisible());
    QAction *button = ToolAction(preview, "OutlineB");
    ASSERT_TRUE(button && button->isVisible());
    button->trigger();
    EXPECT_TRUE(preview->OutlineVisible());
    ASSERT_EQ(preview->OutlineTree()->topLevelItemCount(), 6);
    QTreeWidgetItem *last = preview->OutlineTree()->topLevelItem(5);
    EXPECT_EQ(last->text(0), QStringLiteral("Покупатель 6"));
    emit preview->OutlineTree()->itemClicked(last, 0);
    // Outline pages count from 0 and PageNo from 1, hence the added one: an entry with Page 1
    // leads to PageNo 2.
    EXPECT_EQ(preview->PageNo(), outline.back().Page + 1);
    // a preview whose report hides the button and the outline (the embedded one)
    report.PreviewOptions.Buttons &= ~pbOutline;
    // The changed options are checked after showing the report again. The reference outline points
    // into the prepared pages and is not read past this call.
    report.ShowReport();
    EXPECT_FALSE(preview->OutlineVisible());
    EXPECT_FALSE(ToolAction(preview, "OutlineB")->isVisible());
}

TEST_P(PreviewToolsTest, PageSetUpChangesEveryPageAndPreparesAgain)
{
    const int portraitPages = report.PreparedPages().Count();
    EXPECT_FALSE(report.PreparedPages().Page(0).Landscape);
    QStringList seen;
    bool refusedFirst = false;
    QTimer answer;
    answer.setInterval(5);
    // PageSetup below blocks in the dialog's own loop, so the answers come from this timer. The
    // first tick that finds the dialog fills in a margin it must refuse, the next one corrects it,
    // and later ticks do nothing. An empty seen list marks the first step.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *d = qobject_cast<TfrxPageSetupDialog *>(QApplication::activeModalWidget());
        if (!d || !d->isVisible())
            return;
        auto *paper = d->findChild<QComboBox *>(QStringLiteral("PaperCB"));
        auto *left = d->findChild<QDoubleSpinBox *>(QStringLiteral("LeftE"));
        auto *ok = d->findChild<QDialogButtonBox *>(QStringLiteral("Buttons"))->button(QDialogButtonBox::Ok);
        if (seen.isEmpty()) {
            seen << paper->currentText() << QString::number(left->value());
            const int a5 = paper->findData(11);
            paper->setCurrentIndex(a5);
            // Setting the index from code does not emit activated, which Qt keeps for a user's
            // choice, so it is emitted by hand.
            emit paper->activated(a5);
            d->findChild<QRadioButton *>(QStringLiteral("LandscapeRB"))->setChecked(true);
            left->setValue(250); // no room left for the body: the dialog stays
            // Queued, so that the click is handled after this handler has returned and the dialog
            // does not react from inside it.
            QMetaObject::invokeMethod(ok, "click", Qt::QueuedConnection);
            return;
        }
        // Getting here means the dialog was still open after the first OK, which is what
        // refusedFirst records.
        if (!refusedFirst) {
            refusedFirst = true;
            left->setValue(20);
            QMetaObject::invokeMethod(ok, "click", Qt::QueuedConnection);
        }
    });
    answer.start();
    QAction *button = ToolAction(preview, "PageSetupB");
    ASSERT_TRUE(button && button->isVisible());
    EXPECT_TRUE(preview->PageSetup());
    answer.stop();
    EXPECT_TRUE(refusedFirst);
    EXPECT_EQ(seen.value(0), QStringLiteral("A4 (210 × 297 мм)"));
    EXPECT_EQ(seen.value(1), QStringLiteral("5"));
    for (TfrxReportPage *page : report.Pages()) {
        EXPECT_EQ(page->PaperSize, 11);
        // Width and height are those of the turned sheet: 210 across and 148 down, not the
        // portrait 148 by 210.
        EXPECT_DOUBLE_EQ(page->PaperWidth, 210);
        EXPECT_DOUBLE_EQ(page->PaperHeight, 148);
        EXPECT_TRUE(page->Landscape);
        EXPECT_DOUBLE_EQ(page->LeftMargin, 20);
    }
    const TPreparedPage &first = report.PreparedPages().Page(0);
    EXPECT_TRUE(first.Landscape);
    EXPECT_GT(first.Size.width(), first.Size.height());
    EXPECT_GT(report.PreparedPages().Count(), portraitPages) << "a smaller page holds fewer rows";
    EXPECT_EQ(preview->PageCount(), report.PreparedPages().Count());
    EXPECT_TRUE(report.PreparedPages().PageText(0).contains(QStringLiteral("Заказы покупателей")));
}

TEST_P(PreviewToolsTest, TheSpreadsheetExportWritesTheRowsAsCells)
{
    TfrxCustomExportFilter *filter = FindExportFilter(QStringLiteral("TfrxXLSExport"));
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->DefaultExt(), QStringLiteral("xlsx"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Заказы.xlsx"));
    filter->Export(report.PreparedPages(), file);
    const TXlsxRead book = ReadXlsx(file);
    ASSERT_EQ(book.Sheets.size(), 1);
    const QJsonObject sheet = book.Sheet(0);
    EXPECT_EQ(sheet.value(QStringLiteral("name")).toString(), QStringLiteral("Заказы"));
    const QJsonObject cells = sheet.value(QStringLiteral("cells")).toObject();
    int numbers = 0, headers = 0;
    bool caption = false, total = false, bold = false;
    // A JSON object is walked in key order, not sheet order, so the loop just adds up counts and
    // flags.
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        const QJsonObject c = it.value().toObject();
        const QJsonValue v = c.value(QStringLiteral("v"));
        if (v.isDouble())
            ++numbers;
        const QString text = v.toString();
        headers += text == QStringLiteral("Номер");
        if (text == QStringLiteral("Покупатель: Покупатель 3")) {
            caption = true;
            bold = c.value(QStringLiteral("style")).toObject().value(QStringLiteral("font")).toObject().value(QStringLiteral("bold")).toBool();
        }
        total = total || text == QStringLiteral("Всего: 18300");
    }
    // The total of 18300 equals 10 × (1 + … + 60), which fits sixty orders; their numbers and
    // amounts make the floor of 120.
    EXPECT_GE(numbers, 120) << "order numbers and amounts (merged over two columns) are numbers";
    EXPECT_EQ(headers, report.PreparedPages().Count()) << "the header of every page";
    EXPECT_TRUE(caption && bold);
    EXPECT_TRUE(total);
    EXPECT_FALSE(TXlsxRead::Merges(sheet).isEmpty()) << "captions wider than a column are merged";

    // the number rule of the cells
    struct Case {
        const char *text;
        bool number;
        double value;
    } cases[] = {{"550", true, 550},  {"-7", true, -7},          {"1 234,50", true, 1234.5}, {"0.5", true, 0.5},
                 {"007", false, 0},   {"1e5", false, 0},         {"Стр. 1", false, 0},       {"12.03.2026", false, 0},
                 {"", false, 0},      {"1 23", false, 0}};
    // Space-grouped thousands and a decimal comma or point count as a number, while leading zeros,
    // an exponent, a date and a badly sized group stay text: "1 234,50" gives 1234.5 but "1 23" is
    // refused. The value is compared only where a number is expected.
    for (const Case &c : cases) {
        double value = 0;
        EXPECT_EQ(TReportXlsxExport::NumberOf(QString::fromUtf8(c.text), value), c.number) << c.text;
        if (c.number) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        }
    }
    // a folder that does not exist: refused, nothing written
    EXPECT_THROW(filter->Export(report.PreparedPages(), dir.filePath(QStringLiteral("нет/файл.xlsx"))), EReportError);
}

// TEST_P bodies run only when instantiated; this line supplies the database engines as their
// parameter.
KV_DB_TEST_ENGINES(PreviewToolsTest);
