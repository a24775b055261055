// The band report: template documents, preparation into pages, expressions, exports.
#include "ReportTestData.h"
#include "platform/report/Report.h"
#include "platform/core/Strings.h"
#include "platform/mail/Mail.h"
#include "platform/report/ReportExport.h"
#include "platform/report/ReportMailExport.h"
#include "tests/platform/excel/CalcCsv.h"
#include "tests/platform/excel/XlsxRead.h"
#include "tests/platform/mail/SmtpPeer.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv;
using namespace kvtest;

namespace {

// A loaded list report over its own data, ready for PrepareReport. ds is declared before report,
// so the report and whatever refers to the data go first on destruction.
struct TListReport {
    std::unique_ptr<TDataSet> ds;
    TfrxReport report;
    TfrxDBDataset *wrapper;
    explicit TListReport(int rows, int perCustomer = 5) : ds(MakeOrders(rows, perCustomer))
    {
        wrapper = new TfrxDBDataset(&report);
        // The template's bands and expressions look the data up under this name; another one would
        // leave them without rows.
        wrapper->SetName(QStringLiteral("DBSet_1"));
        wrapper->SetDataSet(ds.get());
        report.AddDataSet(wrapper);
        report.LoadFromText(ListTemplate());
    }
    // Joins the prepared pages in order. The newline before each form feed gives the last line of
    // a page its end, which matters to tests that search for a line together with its newline.
    QString AllText() const
    {
        QStringList pages;
        for (int i = 0; i < report.PreparedPages().Count(); ++i)
            pages << report.PreparedPages().PageText(i);
        return pages.join(QStringLiteral("\n\f\n"));
    }
};

// Returns the nth item of that name in page order, counted from 0, or null when there are fewer.
// nth goes down only on a matching name: with nth 1 the first match lowers it to 0 and the second
// is returned. The pointer leads into page.Items and lives no longer than they do.
const TPreparedItem *FindItem(const TPreparedPage &page, const QString &name, int nth = 0)
{
    for (const auto &it : page.Items)
        if (it.ObjectName == name && nth-- == 0)
            return &it;
    return nullptr;
}

} // namespace

TEST(ReportTemplate, RoundTripKeepsUnknownElementsAndAttributes)
{
    TfrxReport r;
    r.LoadFromText(ListTemplate());
    auto *page = r.Pages().at(0);
    EXPECT_EQ(page->PaperSize, 9);
    EXPECT_DOUBLE_EQ(page->LeftMargin, 5);
    auto *group = dynamic_cast<TfrxGroupHeader *>(r.FindObject(QStringLiteral("GroupHeader1")));
    ASSERT_TRUE(group);
    // The character references of the template have become plain quotes.
    EXPECT_EQ(group->Condition, QStringLiteral("DBSet_1.\"CUSTOMER\""));
    auto *header = dynamic_cast<TfrxHeader *>(r.FindObject(QStringLiteral("MasterHeader1")));
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->ReprintOnNewPage);
    auto *memo = dynamic_cast<TfrxMemoView *>(r.FindObject(QStringLiteral("Title")));
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->Text(), QStringLiteral("Список заказов"));
    EXPECT_EQ(memo->Font.Style, int(fsBold));
    EXPECT_EQ(memo->HAlign, haCenter);

    // Checks what the engine could easily drop: the data set list, a report option and a shape
    // with its own attribute.
    const QString saved = r.SaveToText();
    EXPECT_TRUE(saved.contains(QStringLiteral("<Datasets>")));
    EXPECT_TRUE(saved.contains(QStringLiteral("DataSetName=\"DBSet_1\"")));
    EXPECT_TRUE(saved.contains(QStringLiteral("ReportOptions.Name=\"Заказы\"")));
    EXPECT_TRUE(saved.contains(QStringLiteral("<TfrxShapeView")));
    EXPECT_TRUE(saved.contains(QStringLiteral("Shape=\"skEllipse\"")));

    TfrxReport again;
    again.LoadFromText(saved);
    // The saved text need not equal the original template, but saving what was loaded from it must
    // give the same text again.
    EXPECT_EQ(again.SaveToText(), saved); // a second round trip changes nothing
    auto *memo2 = dynamic_cast<TfrxMemoView *>(again.FindObject(QStringLiteral("GTotal")));
    ASSERT_TRUE(memo2);
    EXPECT_EQ(memo2->Text(), QStringLiteral("Итого по [DBSet_1.\"CUSTOMER\"]: [SUM(<DBSet_1.\"AMOUNT\">,MasterData1)]"));
}

TEST(ReportTemplate, BadDocumentsRaise)
{
    TfrxReport r;
    // An empty text, a page whose end tag is missing, and a well-formed document with a foreign
    // root.
    const char *bad[] = {"", "<TfrxReport><TfrxReportPage></TfrxReport>", "<html/>"};
    for (const char *text : bad)
        EXPECT_THROW(r.LoadFromText(QString::fromLatin1(text)), EReportError) << text;
    // The report was never loaded with success, so this is the one page it has from the start; a
    // failed load neither removes it nor adds half a page.
    EXPECT_EQ(r.Pages().size(), 1u); // the report stays usable
    // a file nested a million deep is refused with its reason, not read into a tree that crashes when freed
    QString deep;
    // The elements are never closed, so the document would be refused at its end anyway. Only the
    // message checked below tells that the depth limit stopped it.
    for (int i = 0; i < 1000000; ++i)
        deep += QStringLiteral("<a>");
    try {
        r.LoadFromText(QStringLiteral("<TfrxReport>") + deep);
        ADD_FAILURE() << "a million levels were read";
    } catch (const EReportError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("вложенность элементов больше 256"))) << e.Message().toStdString();
    }
    EXPECT_EQ(r.Pages().size(), 1u);
}

TEST(ReportEngine, GroupsTotalsRepeatedHeadersAndPageNumbers)
{
    // 120 rows at 10 per customer make 12 groups.
    TListReport t(120, 10);
    ASSERT_TRUE(t.report.PrepareReport());
    const int pages = t.report.PreparedPages().Count();
    ASSERT_GE(pages, 2);
    const QString all = t.AllText();
    EXPECT_EQ(all.count(QStringLiteral("Список заказов")), 1);
    // The newline matters: without it the search for customer 1 would also find customers 10, 11
    // and 12.
    EXPECT_TRUE(all.contains(QStringLiteral("Группа: Покупатель 1\n")));
    EXPECT_TRUE(all.contains(QStringLiteral("Группа: Покупатель 12\n")));
    // customer 1: rows 1..10, amounts 10..100
    EXPECT_TRUE(all.contains(QStringLiteral("Итого по Покупатель 1: 550\n")));
    // Rows 11 to 20 hold 110 to 200, together 1550; a sum that was not reset between groups would
    // give 2100.
    EXPECT_TRUE(all.contains(QStringLiteral("Итого по Покупатель 2: 1550\n")));
    // 10 * (1 + ... + 120) = 10 * 7260 = 72600.
    EXPECT_TRUE(all.contains(QStringLiteral("Всего: 72600, заказов 120")));
    for (int i = 0; i < pages; ++i) {
        const TPreparedPage &page = t.report.PreparedPages().Page(i);
        const QString text = t.report.PreparedPages().PageText(i);
        // The number of pages is known only after the last one is made, so earlier pages must have
        // it filled in afterwards.
        EXPECT_TRUE(text.contains(QStringLiteral("Стр. %1 из %2").arg(i + 1).arg(pages))) << i;
        EXPECT_TRUE(FindItem(page, QStringLiteral("HNum"))) << "header missing on page " << i + 1;
        // nothing runs into the page footer
        const TPreparedItem *footer = FindItem(page, QStringLiteral("PageNum"));
        ASSERT_TRUE(footer);
        for (const auto &it : page.Items) {
            if (it.ObjectName != QStringLiteral("PageNum")) {
                // The tolerance takes up rounding of coordinates; a real overlap is far larger.
                EXPECT_LE(it.Rect.bottom(), footer->Rect.top() + 0.01) << it.ObjectName.toStdString();
            }
        }
        // stretched rows, groups and footers stand one under another
        EXPECT_EQ(OverlapsNotInTemplate(t.report, page).join(u' ').toStdString(), "") << "page " << i + 1;
    }
}

// A total reads as the rows of its field: a field with a display format gives its sums, averages and
// extremes in that format; a count and a field without a format stay plain numbers.
TEST(ReportEngine, TotalsTakeTheDisplayFormatOfTheirField)
{
    // Ten rows for customer 1 give 550, and the two of customer 2 add 110 and 120, 780 in all.
    TListReport t(12, 10);
    auto *amount = t.ds->FieldByName(QStringLiteral("AMOUNT"));
    const struct {
        QString format, row, group1, all;
    } cases[] = {
        {QStringLiteral("#,##0.00"), QStringLiteral("10,00"), QStringLiteral("550,00"), QStringLiteral("780,00")},
        {QStringLiteral("0.0"), QStringLiteral("10,0"), QStringLiteral("550,0"), QStringLiteral("780,0")},
        {QString(), QStringLiteral("10"), QStringLiteral("550"), QStringLiteral("780")},
    };
    for (const auto &c : cases) {
        // The same report is prepared anew for each format, so the format must be read at
        // preparation and not kept from the load.
        amount->SetDisplayFormat(c.format);
        ASSERT_TRUE(t.report.PrepareReport());
        const QString all = t.AllText();
        EXPECT_TRUE(all.contains(c.row + u'\n')) << c.format.toStdString();
        EXPECT_TRUE(all.contains(QStringLiteral("Итого по Покупатель 1: %1\n").arg(c.group1))) << all.toStdString();
        EXPECT_TRUE(all.contains(QStringLiteral("Всего: %1, заказов 12").arg(c.all))) << all.toStdString();
    }
    // thousands are grouped as in the rows
    TListReport big(120, 100);
    // The first 100 rows belong to customer 1: 10 * 5050 = 50500, large enough to need a thousands
    // separator.
    big.ds->FieldByName(QStringLiteral("AMOUNT"))->SetDisplayFormat(QStringLiteral("#,##0.00"));
    ASSERT_TRUE(big.report.PrepareReport());
    const QString text = big.AllText();
    // The expected text comes from the formatting function, so the test does not spell out the
    // separator. The next check makes sure it is there; otherwise the comparison would prove
    // nothing about grouping.
    const QString sum = FormatFloat(QStringLiteral("#,##0.00"), 50500);
    EXPECT_NE(sum, QStringLiteral("50500,00")) << "grouped";
    EXPECT_TRUE(text.contains(QStringLiteral("Итого по Покупатель 1: %1\n").arg(sum))) << text.toStdString();
}

// A group that runs on to the next page shows its header again at the top of that page, under the
// column headers and above its rows, when the group header asks for it; otherwise the page starts with
// the rows.
TEST(ReportEngine, AGroupHeaderIsReprintedOnTheNextPageOfItsGroup)
{
    for (bool reprint : {true, false}) {
        SCOPED_TRACE(reprint ? "reprinted" : "not reprinted");
        TListReport t(120, 60); // two customers of 60 rows: each runs over a page boundary
        auto *group = dynamic_cast<TfrxGroupHeader *>(t.report.FindObject(QStringLiteral("GroupHeader1")));
        ASSERT_TRUE(group);
        group->ReprintOnNewPage = reprint;
        ASSERT_TRUE(t.report.PrepareReport());
        ASSERT_GE(t.report.PreparedPages().Count(), 3);
        int continued = 0;
        // The first page continues nothing, so the search starts with the second.
        for (int i = 1; i < t.report.PreparedPages().Count(); ++i) {
            const TPreparedPage &page = t.report.PreparedPages().Page(i);
            const TPreparedItem *firstRow = FindItem(page, QStringLiteral("DNum"));
            const TPreparedItem *columns = FindItem(page, QStringLiteral("HNum"));
            if (!firstRow || !columns)
                continue; // the totals' page
            const int num = firstRow->Text.toInt();
            // Rows 1 and 61 open a group: (61 - 1) % 60 is 0. Such a page has its group header in
            // either mode and tells nothing about reprinting.
            if ((num - 1) % 60 == 0)
                continue; // a group starts here with its own header
            ++continued;
            const TPreparedItem *caption = FindItem(page, QStringLiteral("GCaption"));
            if (!reprint) {
                // The page may still hold the caption of the next group, but only below the rows
                // that carry on the old one.
                EXPECT_TRUE(!caption || caption->Rect.top() > firstRow->Rect.top()) << "page " << i + 1;
                continue;
            }
            ASSERT_TRUE(caption) << "page " << i + 1;
            EXPECT_GE(caption->Rect.top(), columns->Rect.bottom() - 0.01) << "page " << i + 1;
            EXPECT_LE(caption->Rect.bottom(), firstRow->Rect.top() + 0.01) << "page " << i + 1;
            // The caption must name the group being continued: a page that starts with row 75
            // gives 74 / 60 + 1 = 2.
            EXPECT_EQ(caption->Text, QStringLiteral("Группа: Покупатель %1").arg((num - 1) / 60 + 1));
        }
        // Without this check the test would pass even if the loop had skipped every page.
        EXPECT_GE(continued, 1) << "some page continues a group";
    }
}

TEST(ReportEngine, StretchToTallestCellOfTheRow)
{
    TListReport t(3);
    ASSERT_TRUE(t.report.PrepareReport());
    const TPreparedPage &page = t.report.PreparedPages().Page(0);
    const TPreparedItem *num = FindItem(page, QStringLiteral("DNum"), 0); // row 1 has a long note
    const TPreparedItem *note = FindItem(page, QStringLiteral("DNote"), 0);
    const TPreparedItem *num2 = FindItem(page, QStringLiteral("DNum"), 1);
    // All three are needed below: the two cells of the tall row and the first cell of the row
    // after it.
    ASSERT_TRUE(num && note && num2);
    // by relation to the font the machine has: a one-line row is as high as its font's line and
    // its gaps, or as designed when that is higher; the long note takes several lines
    const double line = QFontMetricsF(note->Font.ToQFont()).lineSpacing();
    // 18 is the height the template gives the row; the font's line with both gaps wins where it is
    // higher.
    const double oneLineRow = std::max(18.0, line + 2 * note->GapY);
    EXPECT_GE(note->Rect.height(), 2 * line + 2 * note->GapY - 0.01);
    EXPECT_GT(note->Rect.height(), oneLineRow);
    // The number is short, yet its cell grows with the note, because smMaxHeight stretches it to
    // the tallest cell of the row.
    EXPECT_DOUBLE_EQ(num->Rect.height(), note->Rect.height());
    EXPECT_NEAR(num2->Rect.height(), oneLineRow, 0.01);
    // The next row is placed by the stretched height and not by the designed 18.
    EXPECT_NEAR(num2->Rect.top(), num->Rect.bottom(), 0.01);
}

// An order printed from its list: the title and the summary read the record the user stands on (the walk of
// the same list between them gives it back), and a stretched title holds its memo taller than the band, so the
// table's header starts below the memo's last line instead of over it.
TEST(ReportEngine, TitleReadsTheChosenRecordAndItsTallMemoPushesTheHeaderDown)
{
    auto ds = MakeOrders(12);
    TfrxReport report;
    auto *w = new TfrxDBDataset(&report);
    w->SetName(QStringLiteral("DBSet_1"));
    w->SetDataSet(ds.get());
    report.AddDataSet(w);
    // The memo starts at 20 and is 60 high, so it ends at 80 in a band of 40. A header placed by
    // the band's designed height would cut through it. The lines are parted by CR LF here and by a
    // single newline in the prepared text.
    report.LoadFromText(QStringLiteral(R"(<TfrxReport><TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297">
    <TfrxReportTitle Name="ReportTitle1" Top="0" Width="756" Height="40" Stretched="True">
      <TfrxMemoView Name="Head" Left="0" Top="20" Width="500" Height="60" Text="Заказ № [DBSet_1.&#34;NUM&#34;]&#13;&#10;Покупатель: [DBSet_1.&#34;CUSTOMER&#34;]&#13;&#10;Сумма: [DBSet_1.&#34;AMOUNT&#34;]"/>
    </TfrxReportTitle>
    <TfrxHeader Name="MasterHeader1" Top="90" Width="756" Height="20">
      <TfrxMemoView Name="HNum" Left="0" Top="0" Width="80" Height="20" Frame.Typ="15" Text="Номер"/>
    </TfrxHeader>
    <TfrxMasterData Name="MasterData1" Top="120" Width="756" Height="18" DataSetName="DBSet_1" Stretched="True">
      <TfrxMemoView Name="DNum" Left="0" Top="0" Width="80" Height="18" Frame.Typ="15" StretchMode="smMaxHeight" DataSetName="DBSet_1" DataField="NUM"/>
    </TfrxMasterData>
    <TfrxReportSummary Name="ReportSummary1" Top="160" Width="756" Height="20">
      <TfrxMemoView Name="Last" Left="0" Top="0" Width="300" Height="20" Text="Выбран [DBSet_1.&#34;NUM&#34;]"/>
    </TfrxReportSummary>
  </TfrxReportPage></TfrxReport>)"));
    // The first, a middle and the last record. The rows are walked to the end in between, so a
    // summary that read wherever the walk stopped could pass only for 12.
    for (const int chosen : {1, 3, 12}) {
        SCOPED_TRACE(chosen);
        ds->SetRecNo(chosen);
        ASSERT_TRUE(report.PrepareReport());
        // Preparation gives the cursor back to where the user had it.
        EXPECT_EQ(ds->RecNo(), chosen);
        const TPreparedPage &page = report.PreparedPages().Page(0);
        const TPreparedItem *head = FindItem(page, QStringLiteral("Head"));
        const TPreparedItem *header = FindItem(page, QStringLiteral("HNum"));
        const TPreparedItem *last = FindItem(page, QStringLiteral("Last"));
        ASSERT_TRUE(head && header && last);
        // The expected values are read from the data set, which stands on the chosen record again.
        EXPECT_EQ(head->Text, QStringLiteral("Заказ № %1\nПокупатель: %2\nСумма: %3")
                                  .arg(chosen)
                                  .arg(ds->FieldByName(QStringLiteral("CUSTOMER"))->AsString(),
                                       ds->FieldByName(QStringLiteral("AMOUNT"))->DisplayText()));
        EXPECT_EQ(last->Text, QStringLiteral("Выбран %1").arg(chosen));
        EXPECT_GE(header->Rect.top(), head->Rect.bottom() - 0.01);
        EXPECT_EQ(OverlapsNotInTemplate(report, page).join(u' ').toStdString(), "");
    }
}

TEST(ReportEngine, SuppressedRepeatsHiddenZerosAndBeforePrintPerInstance)
{
    // Two customers with three rows each, so the repeated value changes once, at row 4.
    TListReport t(6, 3);
    auto *num = dynamic_cast<TfrxMemoView *>(t.report.FindObject(QStringLiteral("DNote")));
    ASSERT_TRUE(num);
    // the customer in the data row, suppressed when repeated
    num->DataField = QStringLiteral("CUSTOMER");
    num->SuppressRepeated = true;
    num->SuppressText = QStringLiteral("--//--");
    auto *amount = dynamic_cast<TfrxMemoView *>(t.report.FindObject(QStringLiteral("DAmount")));
    amount->HideZeros = true;
    // The second record gets the amount 0, so that exactly one cell has a zero to hide.
    t.ds->First();
    t.ds->Next();
    t.ds->Edit();
    t.ds->FieldByName(QStringLiteral("AMOUNT"))->SetAsFloat(0);
    t.ds->Post();
    amount->SetText(QStringLiteral("[DBSet_1.\"AMOUNT\"]"));
    int seen = 0;
    QStringList amounts;
    // The hook is called for each printed instance and not once per object; the text it sees
    // already has its expression worked out and its zero hidden, as the list of amounts shows.
    t.report.OnBeforePrint = [&](TfrxComponent *c) {
        if (c->Name == QStringLiteral("DAmount")) {
            ++seen;
            auto *m = static_cast<TfrxMemoView *>(c);
            amounts << m->Text();
            m->Font.Color = clRed;
        }
    };
    ASSERT_TRUE(t.report.PrepareReport());
    ASSERT_TRUE(t.report.PrepareReport()); // hooks run again, nothing doubles
    // Six rows in each of two preparations.
    EXPECT_EQ(seen, 12);
    EXPECT_EQ(amounts.mid(0, 6), (QStringList{"10", "", "30", "40", "50", "60"}));
    const TPreparedPage &page = t.report.PreparedPages().Page(0);
    QStringList notes;
    for (int i = 0; i < 6; ++i)
        notes << FindItem(page, QStringLiteral("DNote"), i)->Text;
    // The first row of each customer prints the name and the repeats print the substitute text;
    // the change of value at row 4 starts it again.
    EXPECT_EQ(notes, (QStringList{"Покупатель 1", "--//--", "--//--", "Покупатель 2", "--//--", "--//--"}));
    // Index 1 is the cell with the hidden zero: its text is empty but the item exists and took the
    // hook's colour.
    EXPECT_EQ(FindItem(page, QStringLiteral("DAmount"), 1)->Font.Color, clRed);
    // the template keeps its design values after preparation
    EXPECT_EQ(amount->Font.Color, clBlack);
    // The hook works on the same object for every row, so the engine has to put text and font back
    // after each one.
    EXPECT_EQ(amount->Text(), QStringLiteral("[DBSet_1.\"AMOUNT\"]"));
}

TEST(ReportEngine, BeginDocRunsOnEveryPreparation)
{
    // Overrides the begin hook to count its runs and to put the count into a report variable, so
    // the printed text shows which run made it.
    struct TCounting : TfrxReport {
        int begun = 0;
        void DoBeginDoc() override
        {
            ++begun;
            Variables[QStringLiteral("Caption")] = QStringLiteral("Проход %1").arg(begun);
        }
    } r;
    auto *m = new TfrxMemoView;
    auto *title = new TfrxReportTitle;
    title->Name = QStringLiteral("T");
    title->Height = 20;
    title->Width = 700;
    m->Name = QStringLiteral("M");
    m->Width = 300;
    m->Height = 20;
    m->SetText(QStringLiteral("[Caption] [Unknown]"));
    // Add takes a unique_ptr, so ownership of the memo passes to the band here and that of the
    // band to the page below; the raw pointers must not be deleted.
    title->Add(std::unique_ptr<TfrxComponent>(m));
    r.Pages()[0]->Add(std::unique_ptr<TfrxComponent>(title));
    ASSERT_TRUE(r.PrepareReport());
    ASSERT_TRUE(r.PrepareReport());
    EXPECT_EQ(r.begun, 2);
    // The text of the second run alone stands there, so its pages replaced the first ones. A name
    // in brackets that nothing defines is printed as it is.
    EXPECT_EQ(r.PreparedPages().PageText(0), QStringLiteral("Проход 2 [Unknown]"));
}

TEST(ReportEngine, PageBreakBeforeAndEmptyData)
{
    // Without rows there is still one page, but the band with the grand total is left out.
    TListReport t(0);
    ASSERT_TRUE(t.report.PrepareReport());
    EXPECT_EQ(t.report.PreparedPages().Count(), 1);
    EXPECT_FALSE(t.AllText().contains(QStringLiteral("Всего")));
    TListReport s(12, 4);
    dynamic_cast<TfrxGroupHeader *>(s.report.FindObject(QStringLiteral("GroupHeader1")))->StartNewPage = true;
    ASSERT_TRUE(s.report.PrepareReport());
    // Twelve rows at four per customer make three groups and three pages: the first group must not
    // push an empty page in front of itself.
    EXPECT_EQ(s.report.PreparedPages().Count(), 3);
    EXPECT_TRUE(s.report.PreparedPages().PageText(2).contains(QStringLiteral("Группа: Покупатель 3")));
}

TEST(ReportExport, PdfCsvHtmlTextOdtAndPictures)
{
    // 40 rows add up to 10 * 820 = 8200, and customer 2 to 1550, the figures searched for below.
    TListReport t(40, 10);
    ASSERT_TRUE(t.report.PrepareReport());
    QTemporaryDir dir;
    auto path = [&](const char *n) { return dir.filePath(QString::fromLatin1(n)); };

    FindExportFilter(QStringLiteral("TfrxPDFExport"))->Export(t.report.PreparedPages(), path("r.pdf"));
    const QString pdf = PdfText(path("r.pdf"));
    EXPECT_TRUE(pdf.contains(QStringLiteral("Список заказов")));
    EXPECT_TRUE(pdf.contains(QStringLiteral("Группа: Покупатель 4")));
    EXPECT_TRUE(pdf.contains(QStringLiteral("Итого по Покупатель 1: 550")));
    EXPECT_TRUE(pdf.contains(QStringLiteral("Стр. 1 из")));

    FindExportFilter(QStringLiteral("TfrxCSVExport"))->Export(t.report.PreparedPages(), path("r.csv"));
    QFile csv(path("r.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QString csvText = QString::fromUtf8(csv.readAll());
    EXPECT_TRUE(csvText.contains(QStringLiteral("Номер;Сумма;Примечание\r\n")));
    // Row 2 has the number 2, the amount 20 and the note к1; cells are parted by semicolons and
    // lines end in CR LF.
    EXPECT_TRUE(csvText.contains(QStringLiteral("2;20;к1\r\n")));

    FindExportFilter(QStringLiteral("TfrxHTMLExport"))->Export(t.report.PreparedPages(), path("r.html"));
    QFile html(path("r.html"));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    const QString htmlText = QString::fromUtf8(html.readAll());
    EXPECT_TRUE(htmlText.contains(QStringLiteral(">Итого по Покупатель 2: 1550</div>")));
    // One element of the class page for each prepared page, so none is lost or doubled.
    EXPECT_EQ(htmlText.count(QStringLiteral("class=\"page\"")), t.report.PreparedPages().Count());

    FindExportFilter(QStringLiteral("TfrxSimpleTextExport"))->Export(t.report.PreparedPages(), path("r.txt"));
    QFile txt(path("r.txt"));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(txt.readAll()).contains(QStringLiteral("Всего: 8200, заказов 40")));

    FindExportFilter(QStringLiteral("TfrxODTExport"))->Export(t.report.PreparedPages(), path("r.odt"));
    // Only the size is looked at here; the contents of the ODT file are not read back.
    EXPECT_GT(QFileInfo(path("r.odt")).size(), 1000);

    const int pages = t.report.PreparedPages().Count();
    FindExportFilter(QStringLiteral("TfrxPNGExport"))->Export(t.report.PreparedPages(), path("p.png"));
    // Picture filters write one file per page: the first takes the name as given and the second
    // gets _2 before the extension.
    EXPECT_TRUE(QImage(path("p.png")).width() > 1000);
    if (pages > 1) {
        EXPECT_TRUE(QFile::exists(path("p_2.png")));
    }
    FindExportFilter(QStringLiteral("TfrxJPEGExport"))->Export(t.report.PreparedPages(), path("p.jpg"));
    EXPECT_FALSE(QImage(path("p.jpg")).isNull());
    FindExportFilter(QStringLiteral("TfrxTIFFExport"))->Export(t.report.PreparedPages(), path("p.tif"));
    QFile tif(path("p.tif"));
    ASSERT_TRUE(tif.open(QIODevice::ReadOnly));
    // The byte order mark and number that open a little-endian TIFF. The length is given because
    // the last of the four bytes is a zero.
    EXPECT_EQ(tif.read(4), QByteArray("II*\0", 4));
}

namespace {

// The lines of a sheet as Calc read it: the non-empty cells of each row joined by ";".
QStringList SheetLines(const TCalcCsv &csv)
{
    QStringList lines;
    for (const QStringList &row : csv.Rows) {
        QStringList cells;
        for (const QString &c : row)
            if (!c.isEmpty())
                cells << c;
        lines << cells.join(QLatin1Char(';'));
    }
    return lines;
}

} // namespace

// The rich-text and both spreadsheet files read back by LibreOffice Calc: every line of the report a
// row, its texts in order.
TEST(ReportExport, RtfExcelXmlAndOdsReadBackByCalc)
{
    // Customer 1 has the rows 10, 20, 30 and 40, which gives the 100 below; all twelve rows give
    // 780.
    TListReport t(12, 4);
    ASSERT_TRUE(t.report.PrepareReport());
    QTemporaryDir dir;
    // files read with the same import filter share one start of Calc
    const struct {
        const char *calcFilter;
        QList<std::pair<const char *, const char *>> exports; // filter, file
    } runs[] = {
        {"Rich Text Format (StarCalc)", {{"TfrxRTFExport", "r.rtf"}}},
        {"", {{"TfrxXMLExport", "r.xml"}, {"TfrxODSExport", "r.ods"}}},
    };
    for (const auto &run : runs) {
        QStringList files;
        for (const auto &[filter, file] : run.exports) {
            files << dir.filePath(QString::fromLatin1(file));
            TfrxCustomExportFilter *f = FindExportFilter(QString::fromLatin1(filter));
            ASSERT_NE(f, nullptr) << filter;
            f->Export(t.report.PreparedPages(), files.constLast());
        }
        const QList<TCalcCsv> sheets = ConvertAllWithCalc(files, 300000, QString::fromLatin1(run.calcFilter));
        // The results are matched with the exports by index, so files has to keep the order of
        // run.exports.
        for (qsizetype i = 0; i < sheets.size(); ++i) {
            SCOPED_TRACE(run.exports.at(i).first);
            ASSERT_TRUE(sheets.at(i).Error.isEmpty()) << sheets.at(i).Error.toStdString();
            const QStringList lines = SheetLines(sheets.at(i));
            for (const char *line : {"Список заказов", "Группа: Покупатель 1", "Номер;Сумма;Примечание", "2;20;к1", "12;120;к11",
                                     "Итого по Покупатель 1: 100", "Всего: 780, заказов 12"})
                EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line << "\n" << lines.join(QLatin1Char('\n')).toStdString();
        }
    }
}

// Both spreadsheet files read back by Calc cell by cell: each cell of the sheet layout in its own row and column,
// a number as a number and a text as a text. A value holding what XML cannot carry (U+FFFE, U+FFFF, half a
// surrogate pair) loses only those characters; a whole pair (an emoji) stays.
TEST(ReportExport, SpreadsheetFilesReadBackCellByCellWithTypeAndColumn)
{
    TListReport t(12, 4);
    TField *note = t.ds->FieldByName(QStringLiteral("NOTE"));
    ASSERT_NE(note, nullptr);
    t.ds->First();
    t.ds->Next();
    t.ds->Edit();
    // The note holds both forbidden characters, a lone high half, a lone low half and a whole
    // pair; after cleaning it reads abcd and the emoji.
    note->SetAsString(QStringLiteral("a") + QChar(0xFFFE) + QStringLiteral("b") + QChar(0xFFFF) + QChar(0xD800) +
                      QStringLiteral("c") + QChar(0xDC00) + QStringLiteral("d\U0001F600"));
    t.ds->Post();
    t.ds->First();
    // the data set keeps no half pair: the title's own text brings one
    auto *title = dynamic_cast<TfrxMemoView *>(t.report.FindObject(QStringLiteral("Title")));
    ASSERT_NE(title, nullptr);
    // One lone low half in the middle and one lone high half at the very end, where no following
    // character can complete it.
    title->SetText(QStringLiteral("Список") + QChar(0xDC00) + QStringLiteral(" заказов") + QChar(0xD83D));
    ASSERT_TRUE(t.report.PrepareReport());
    // The layout says which cell each text belongs to and is the reference for both files. It
    // still holds the characters XML cannot carry, so the expected text has to be cleaned first.
    const TSheetLayout sheet = SheetLayoutOf(t.report.PreparedPages());
    ASSERT_GT(sheet.Cells.size(), 20u);
    QTemporaryDir dir;
    // The base names differ because both results land in one directory as excel.xlsx and
    // calc.xlsx; equal names would overwrite each other.
    const QStringList files{dir.filePath(QStringLiteral("excel.xml")), dir.filePath(QStringLiteral("calc.ods"))};
    FindExportFilter(QStringLiteral("TfrxXMLExport"))->Export(t.report.PreparedPages(), files[0]);
    FindExportFilter(QStringLiteral("TfrxODSExport"))->Export(t.report.PreparedPages(), files[1]);
    const QString out = dir.filePath(QStringLiteral("back"));
    QDir().mkpath(out);
    const QString error = ConvertAllToXlsxWithCalc(files, out);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // Works out what must survive the export. A high half directly followed by a low one is kept
    // as a pair, and the inner ++i steps over its second half; any other half is dropped. The
    // characters U+FFFE and U+FFFF go first, so halves they kept apart could meet; in these texts
    // none do.
    auto clean = [](QString s) {
        s.remove(QChar(0xFFFE)).remove(QChar(0xFFFF));
        QString kept;
        for (qsizetype i = 0; i < s.size(); ++i) {
            if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
                kept += s[i];
                kept += s[++i];
            } else if (!s[i].isSurrogate())
                kept += s[i];
        }
        return kept;
    };
    // Turns row and column counted from 0 into a cell address. Letters have no zero digit, hence
    // the c - 1: column 25 gives Z, and column 27 starts with c = 28, puts down B, goes on with 1
    // and puts A in front, AB.
    auto address = [](int row, int column) {
        QString letters;
        for (int c = column + 1; c > 0; c = (c - 1) / 26)
            letters.prepend(QChar(u'A' + (c - 1) % 26));
        return letters + QString::number(row + 1);
    };
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        const TXlsxRead read = ReadXlsx(QDir(out).filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".xlsx")));
        ASSERT_TRUE(read.Error.isEmpty()) << read.Error.toStdString();
        ASSERT_FALSE(read.Sheets.isEmpty());
        const QJsonObject s = read.Sheet(0);
        int numbers = 0, odd = 0, halves = 0;
        for (const TSheetCell &c : sheet.Cells) {
            const QString at = address(c.Row, c.Column);
            const QJsonValue v = TXlsxRead::Value(s, at);
            SCOPED_TRACE(testing::Message() << at.toStdString() << ": " << c.Text.toStdString());
            if (c.IsNumber) {
                ++numbers;
                // A JSON document holds an array or an object only, so a single value is wrapped
                // in an array to be printed.
                EXPECT_TRUE(v.isDouble()) << "not a number: " << QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
                EXPECT_DOUBLE_EQ(v.toDouble(), c.Number);
            } else {
                EXPECT_TRUE(v.isString()) << QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
                EXPECT_EQ(v.toString(), clean(c.Text));
            }
            // Finds the edited note by a character that occurs nowhere else, and checks its ends
            // without relying on the lambda above.
            if (c.Text.contains(QChar(0xFFFE))) {
                ++odd;
                EXPECT_TRUE(v.toString().startsWith(QStringLiteral("ab")) && v.toString().endsWith(QStringLiteral("d\U0001F600")))
                    << v.toString().toStdString();
            }
            // Only the title has this half: the data set dropped it from the note, and the emoji
            // is the pair D83D DE00. Had the note kept it, it would be compared with the title
            // here and fail.
            if (c.Text.contains(QChar(0xDC00))) {
                ++halves;
                EXPECT_EQ(v.toString(), QStringLiteral("Список заказов"));
            }
            // the columns the cell spans after its first stand empty
            for (int k = c.Column + 1; k <= c.LastColumn; ++k)
                EXPECT_TRUE(TXlsxRead::Value(s, address(c.Row, k)).isNull()) << k + 1;
        }
        // Twelve rows with a number and an amount each give 24 numeric cells. These counts prove
        // that the checks inside the loop really ran.
        EXPECT_GT(numbers, 20);
        EXPECT_EQ(odd, 1);
        EXPECT_EQ(halves, 1);
    }
}

// Qt writes BMP and reads GIF; the GIF writer is ours. Every picture reads back pixel for pixel.
TEST(ReportExport, BmpAndGifPicturesReadBackByQt)
{
    // Reading GIF depends on an image plugin of Qt; without it the comparisons below would fail
    // for a reason that has nothing to do with the writer.
    ASSERT_TRUE(QImageReader::supportedImageFormats().contains("gif"));
    TListReport t(40, 10);
    ASSERT_TRUE(t.report.PrepareReport());
    ASSERT_GE(t.report.PreparedPages().Count(), 2);
    QTemporaryDir dir;
    // The pages rendered at 150 are the reference. The files must match them exactly, so a filter
    // that drew at another resolution would fail as well.
    const QImage page = RenderPage(t.report.PreparedPages(), 0, 150);
    const QImage second = RenderPage(t.report.PreparedPages(), 1, 150);

    FindExportFilter(QStringLiteral("TfrxBMPExport"))->Export(t.report.PreparedPages(), dir.filePath(QStringLiteral("p.bmp")));
    QImageReader bmp(dir.filePath(QStringLiteral("p.bmp")));
    EXPECT_EQ(bmp.format(), QByteArray("bmp"));
    EXPECT_EQ(bmp.read().convertToFormat(QImage::Format_RGB32), page);
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("p_2.bmp"))).convertToFormat(QImage::Format_RGB32), second);

    FindExportFilter(QStringLiteral("TfrxGIFExport"))->Export(t.report.PreparedPages(), dir.filePath(QStringLiteral("p.gif")));
    // A GIF has at most 256 colours, so the page is reduced before it is compared. The writer must
    // reduce it with the same flags, otherwise single pixels differ.
    auto palette = [](const QImage &img) {
        return img.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither).convertToFormat(QImage::Format_RGB32);
    };
    QImageReader gif(dir.filePath(QStringLiteral("p.gif")));
    EXPECT_EQ(gif.format(), QByteArray("gif"));
    EXPECT_EQ(gif.read().convertToFormat(QImage::Format_RGB32), palette(page));
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("p_2.gif"))).convertToFormat(QImage::Format_RGB32), palette(second));

    // the code widths and the dictionary's clearing: one colour, two, sixteen, 256 in noise
    const struct {
        int w, h, colours;
    } pictures[] = {{1, 1, 1}, {7, 3, 2}, {300, 200, 16}, {500, 400, 256}, {1, 700, 3}};
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    QRandomGenerator random(51);
    for (const auto &p : pictures) {
        SCOPED_TRACE(testing::Message() << p.w << "x" << p.h << " in " << p.colours);
        QImage img(p.w, p.h, QImage::Format_Indexed8);
        QList<QRgb> table;
        // The blue part 255 - i differs for each index up to 255, so all colours of a table are
        // distinct and a wrong index cannot pass as the right colour.
        for (int i = 0; i < p.colours; ++i)
            table << qRgb(i * 37 % 256, i * 91 % 256, 255 - i);
        img.setColorTable(table);
        // Sixteen colours are drawn as a regular pattern, which builds long dictionary strings;
        // the others are noise. In the 500 x 400 picture with 256 colours most codes stand for few
        // pixels, so the 4096 entries fill up many times within its 200000 pixels and the
        // dictionary has to be cleared.
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                img.setPixel(x, y, p.colours == 16 ? (x / 10 + y) % 16 : int(random.bounded(p.colours)));
        const QImage back = QImage::fromData(GifBytes(img), "GIF");
        ASSERT_FALSE(back.isNull());
        // Colours are compared and not indices, since a reader need not keep the writer's table.
        EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), img.convertToFormat(QImage::Format_RGB32));
    }
}

namespace {

// A strict reader of the one image of a GIF written by GifBytes: the colour indices as LZW codes of the widths the
// format prescribes, the end code read at the width in force after the last entry, and nothing but padding after
// it. widenedAtEnd tells whether the last data code itself widened the codes.
struct TGifRead {
    QString Error;
    std::vector<int> Indices = {};
    bool WidenedAtEnd = false;
};

// Walks the file in its fixed order: header, colour table, image descriptor, data blocks, trailer.
// It then decodes the joined blocks as one bit stream. Unlike a tolerant reader it refuses
// extension blocks, unknown codes and leftover bytes, so a slip of the writer shows up as an error
// text.
TGifRead ReadGifStrictly(const QByteArray &gif)
{
    TGifRead r;
    const auto *b = reinterpret_cast<const uchar *>(gif.constData());
    if (gif.size() < 13 || !gif.startsWith("GIF89a"))
        return {QStringLiteral("no header")};
    // The header takes 6 bytes and the screen descriptor 7. The top bit of byte 10 tells that a
    // colour table follows, and its low three bits give the size: the value 1 means 4 colours, 12
    // bytes, so the image descriptor starts at 25.
    qsizetype p = 13 + ((b[10] & 0x80) ? 3 * (1 << ((b[10] & 7) + 1)) : 0);
    // Ten bytes of image descriptor and the one byte of the code size have to be there before they
    // are read.
    if (p + 11 > gif.size() || b[p] != ',')
        return {QStringLiteral("no image descriptor")};
    // Sizes are stored with the low byte first.
    const int w = b[p + 5] | b[p + 6] << 8, h = b[p + 7] | b[p + 8] << 8;
    p += 10;
    const int minCodeSize = b[p++];
    QByteArray data;
    // The data comes in blocks of at most 255 bytes, each after its length; a length of 0 ends
    // them. Codes may run across the border of two blocks, so the blocks are joined before
    // decoding.
    while (p < gif.size() && b[p] != 0) {
        const int n = b[p];
        data.append(gif.constData() + p + 1, n);
        p += n + 1;
    }
    // p stands on the closing zero, so the trailer has to be the next byte and the last one of the
    // file.
    if (p + 2 != gif.size() || b[p + 1] != ';')
        return {QStringLiteral("blocks do not end the file")};
    // With a code size of 2 the colours are 0 to 3, clear is 4, end is 5 and the first free code
    // is 6.
    const int clear = 1 << minCodeSize, end = clear + 1;
    qint64 bit = 0;
    // Codes are packed from the lowest bit of each byte upwards, so the first bit read is the
    // lowest of the code. -1 tells that the data ran out.
    auto read = [&](int size) {
        int code = 0;
        for (int i = 0; i < size; ++i, ++bit) {
            if (bit / 8 >= data.size())
                return -1;
            code |= ((uchar(data[bit / 8]) >> (bit % 8)) & 1) << i;
        }
        return code;
    };
    std::vector<std::vector<int>> dict;
    auto reset = [&] {
        // The two places for clear and end stay empty but must exist: then the size of the table
        // is always the next code to be given out.
        dict.assign(size_t(end + 1), {});
        for (int i = 0; i < clear; ++i)
            dict[size_t(i)] = {i};
    };
    reset();
    int codeSize = minCodeSize + 1, prev = -1;
    bool widened = false;
    for (;;) {
        const int code = read(codeSize);
        if (code < 0)
            return {QStringLiteral("the data ends without an end code")};
        // A clear code forgets the table, the width and the previous code; the next code is read
        // as if it were the first.
        if (code == clear) {
            reset();
            codeSize = minCodeSize + 1;
            prev = -1;
            widened = false;
            continue;
        }
        if (code == end)
            break;
        std::vector<int> entry;
        if (code < int(dict.size()) && (code < clear || code > end)) {
            entry = dict[size_t(code)];
        } else if (code == int(dict.size()) && prev >= 0) {
            // The writer may use an entry in the very code after creating it, before a reader has
            // it. It can only be the previous string with its own first index added: after colour
            // 0, the code 6 of a fresh table with code size 2 means 0, 0.
            entry = dict[size_t(prev)];
            entry.push_back(entry.front());
        } else {
            return {QStringLiteral("code %1 out of the table (%2 entries, width %3)").arg(code).arg(dict.size()).arg(codeSize)};
        }
        // Reset for every data code, so that at the end it speaks of the last one alone.
        widened = false;
        // The first code after a clear has no predecessor and adds nothing. A table of 4096
        // entries is full and stays as it is until a clear code.
        if (prev >= 0 && dict.size() < 4096) {
            std::vector<int> added = dict[size_t(prev)];
            added.push_back(entry.front());
            dict.push_back(added);
            // The width grows once the next free code no longer fits. With code size 2 the table
            // starts with 6 entries and codes of 3 bits; the second and third code bring it to 8,
            // so the fourth is read with 4 bits. 12 bits is the most the format allows.
            if (int(dict.size()) == (1 << codeSize) && codeSize < 12) {
                ++codeSize;
                widened = true;
            }
        }
        r.Indices.insert(r.Indices.end(), entry.begin(), entry.end());
        prev = code;
    }
    // a reader that finds no end code where it belongs reads on into garbage
    if ((data.size() * 8 - bit) >= 8)
        return {QStringLiteral("%1 bits after the end code").arg(data.size() * 8 - bit)};
    // Every pixel must come from exactly one code string; a lost or doubled code shows in the
    // count.
    if (int(r.Indices.size()) != w * h)
        return {QStringLiteral("%1 pixels for %2").arg(r.Indices.size()).arg(w * h)};
    r.WidenedAtEnd = widened;
    return r;
}

} // namespace

// Every picture's codes are read back strictly, its end code at the width the last entry brings: among pictures
// one to a few hundred pixels long some end exactly where the codes widen.
TEST(ReportExport, GifCodesWidenWhereTheFormatSaysEvenAtTheLastCode)
{
    QRandomGenerator random(67);
    int endedOnAWidening = 0;
    // These counts bring different code sizes, so the widths grow at different lengths of the
    // picture.
    for (int colours : {2, 4, 16}) {
        // Going through all lengths lets the last data code fall on many places in the table's
        // growth, including the one that widens the codes.
        for (int w = 1; w <= 400; ++w) {
            SCOPED_TRACE(testing::Message() << w << " pixels in " << colours << " colours");
            QImage img(w, 1, QImage::Format_Indexed8);
            QList<QRgb> table;
            for (int i = 0; i < colours; ++i)
                table << qRgb(i * 61 % 256, i * 23 % 256, 255 - i * 9);
            img.setColorTable(table);
            for (int x = 0; x < w; ++x)
                img.setPixel(x, 0, int(random.bounded(colours)));
            const TGifRead back = ReadGifStrictly(GifBytes(img));
            // Stops at the first bad picture; the trace names its length and colours.
            ASSERT_TRUE(back.Error.isEmpty()) << back.Error.toStdString();
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(table.at(back.Indices[size_t(x)]), table.at(img.pixelIndex(x, 0))) << x;
            endedOnAWidening += back.WidenedAtEnd ? 1 : 0;
        }
    }
    // The noise decides which lengths end on a widening, so the test makes sure that at least one
    // of the 1200 pictures did.
    EXPECT_GT(endedOnAWidening, 0) << "no picture ended where the codes widen";
}

// "Send by e-mail": the report in the chosen format goes as the attachment through the program's SMTP.
TEST(ReportExport, TheMailSendsTheReportInTheChosenFormat)
{
    TListReport t(12, 4);
    ASSERT_TRUE(t.report.PrepareReport());
    QTemporaryDir dir;
    const QString csvFile = dir.filePath(QStringLiteral("direct.csv"));
    // The same filter writes the file directly first; the attachment has to match it byte for
    // byte.
    FindExportFilter(QStringLiteral("TfrxCSVExport"))->Export(t.report.PreparedPages(), csvFile);
    QFile direct(csvFile);
    ASSERT_TRUE(direct.open(QIODevice::ReadOnly));
    const QByteArray csv = direct.readAll();

    auto *mail = dynamic_cast<TfrxMailExport *>(FindExportFilter(QStringLiteral("TfrxMailExport")));
    ASSERT_NE(mail, nullptr);
    SmtpServer server;
    TMailServer s;
    s.Host = QStringLiteral("127.0.0.1");
    s.Port = server.Port();
    s.Sender = QStringLiteral("me@example.org");
    // The mail server is a setting outside the filter, so it has to be set before Export and put
    // back at the end.
    SetMailServer(s);
    mail->Address = QStringLiteral("to@example.org; second@example.org");
    mail->Subject = QStringLiteral("Заказы");
    mail->Text = QStringLiteral("Список во вложении");
    mail->FormatClass = QStringLiteral("TfrxCSVExport");
    // No dialog is wanted in a test, so the address, the texts and the format have to be set
    // beforehand.
    mail->ShowDialog = false;
    // The extension follows the chosen format and not the mail filter itself.
    EXPECT_EQ(mail->DefaultExt(), QStringLiteral("csv"));
    // The name given here becomes the attachment's name, under which it is looked up below.
    mail->Export(t.report.PreparedPages(), QStringLiteral("orders.csv"));
    const std::string transcript = server.Transcript();
    EXPECT_NE(transcript.find("RCPT TO:<to@example.org>"), std::string::npos) << transcript;
    // The address line is split at the semicolon, and each part gets a RCPT command of its own.
    EXPECT_NE(transcript.find("RCPT TO:<second@example.org>"), std::string::npos);
    EXPECT_EQ(MailAttachment(server.Message(), "orders.csv"), csv);

    // a refused recipient is the mail's own message
    SmtpServer refusing;
    s.Port = refusing.Port();
    // The port has changed, so the settings are handed over again; the mail goes to the second
    // server.
    SetMailServer(s);
    mail->Address = QStringLiteral("nobody@example.org");
    try {
        mail->Export(t.report.PreparedPages(), QStringLiteral("orders.csv"));
        ADD_FAILURE() << "no error";
    } catch (const EReportError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(MapiErrorText(MAPI_E_UNKNOWN_RECIPIENT))) << e.what();
    }
    // Puts back an empty server and an empty address, so that other tests of this process do not
    // find these.
    SetMailServer(TMailServer{});
    mail->Address.clear();
}

// A number never runs out of its cell: it shrinks to fit, or shows "###" when even the smaller font
// is too wide; texts that are not numbers keep their font and wrap as before. Measured in the
// machine's own font.
TEST(ReportEngine, NumbersThatDoNotFitTheirCellShrinkOrShowHashes)
{
    // Five rows, one for each of the five cases below.
    TListReport t(5, 5);
    auto *amount = dynamic_cast<TfrxMemoView *>(t.report.FindObject(QStringLiteral("DAmount")));
    ASSERT_TRUE(amount);
    amount->Width = 70;
    // The text has the cell's width less the gap on both sides.
    const double room = amount->Width - 2 * amount->GapX;
    // Adds digits until the number is just wider than the limit, so it overshoots by about one
    // digit whatever font the machine has. A fixed number could fit on one machine and be hopeless
    // on another.
    auto grown = [&](double limit) {
        QString digits = QStringLiteral("1");
        while (TextWidth(digits + QStringLiteral(",00"), amount->Font) <= limit)
            digits += QLatin1Char('1');
        return digits + QStringLiteral(",00");
    };
    struct Case {
        const char *name;
        QString text;
        enum { Same, Smaller, Hashes } outcome;
    };
    // About one digit too many can be saved by a smaller font, twice the room cannot. The words
    // are wider than the cell too, but they are no number, so they keep their font and wrap.
    const std::vector<Case> cases = {
        {"short number", QStringLiteral("10"), Case::Same},
        {"just too wide", grown(room), Case::Smaller},
        {"negative and grouped, just too wide", QStringLiteral("-") + grown(room), Case::Smaller},
        {"far too wide", grown(2 * room), Case::Hashes},
        {"words", QStringLiteral("Итого по всем городам за год"), Case::Same},
    };
    int row = 0;
    // Replaces the amount of each printed row with the text of its case, in order. The fitting
    // must therefore come after this hook and work on the text it leaves. The bound check keeps
    // row inside the table.
    t.report.OnBeforePrint = [&](TfrxComponent *c) {
        if (c->Name == QStringLiteral("DAmount") && row < int(cases.size()))
            static_cast<TfrxMemoView *>(c)->SetText(cases[size_t(row++)].text);
    };
    ASSERT_TRUE(t.report.PrepareReport());
    const TPreparedPage &page = t.report.PreparedPages().Page(0);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        const TPreparedItem *it = FindItem(page, QStringLiteral("DAmount"), int(i));
        ASSERT_TRUE(it) << c.name;
        switch (c.outcome) {
        case Case::Same:
            EXPECT_EQ(it->Text, c.text) << c.name;
            // An unchanged text alone is not enough: the font must be the template's as well.
            EXPECT_EQ(it->Font, amount->Font) << c.name;
            break;
        case Case::Smaller:
            EXPECT_EQ(it->Text, c.text) << c.name;
            EXPECT_LT(it->Font.PixelSize(), amount->Font.PixelSize()) << c.name;
            // Smaller must also mean small enough: the width is checked here, and the height after
            // it, since a number broken over two lines would fit the width as well.
            EXPECT_LE(TextWidth(it->Text, it->Font), it->Rect.width() - 2 * it->GapX) << c.name;
            EXPECT_LE(TextHeight(it->Text, it->Font, it->Rect.width() - 2 * it->GapX, it->WordWrap, it->WordBreak),
                      QFontMetricsF(it->Font.ToQFont()).lineSpacing() + 0.01)
                << c.name << ": kept on one line";
            break;
        case Case::Hashes:
            EXPECT_EQ(it->Text, QStringLiteral("###")) << c.name;
            break;
        }
    }
    // the same rule in words
    for (const char *number : {"12", "-1 234,50", "1\u00a0234.5", "(15)", "12 %", "99,90 ₽"})
        EXPECT_TRUE(IsNumberText(QString::fromUtf8(number))) << number;
    // Letters make a text, even after digits, and so does a dash between two numbers, which is no
    // sign. An empty text is no number either.
    for (const char *text : {"", "Итого", "12 шт. в коробке", "A12", "12-15"})
        EXPECT_FALSE(IsNumberText(QString::fromUtf8(text))) << text;
}

// Every field of every kind of item comes back from the packed pages as it went in, from memory and from
// the temporary file alike, and an edited text stays edited.
TEST(PreparedPages, PackedPagesReadBackFieldByField)
{
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    // Builds an item from k alone, so the expected value can be made again at any time instead of
    // being stored. The fields change with different periods, so a field that was mixed up or left
    // out shows on some k.
    const auto item = [&](int k) {
        TPreparedItem it;
        it.Kind = TPreparedItem::TKind(k % 3);
        it.Rect = QRectF(1.25 * k, 2.5 + k, 30.125, 17.75 - k % 5);
        // Covers the empty text, characters outside the basic plane and lengths that vary with k.
        it.Text = k % 4 == 0 ? QString() : QStringLiteral("текст %1 \U0001F600 «%2»").arg(k).arg(QString(k % 7, QLatin1Char('x')));
        it.ObjectName = QStringLiteral("Memo%1").arg(k % 6);
        it.Font.Name = k % 2 ? QStringLiteral("Arial") : QStringLiteral("DejaVu Sans");
        it.Font.Height = -10 - k % 4;
        it.Font.Style = k % 3;
        it.Font.Color = TColor(0x102030 * (k % 3));
        it.Frame.Typ = k % 16;
        it.Frame.Color = TColor(0x808080 + k % 2);
        it.Frame.Width = 1 + 0.5 * (k % 3);
        it.Fill = k % 5 == 0 ? clNone : TColor(0xF0F0F0);
        it.HAlign = TfrxHAlign(k % 3);
        it.VAlign = TfrxVAlign(k % 3);
        it.WordWrap = k % 2 == 0;
        it.WordBreak = k % 3 == 0;
        it.GapX = 2 + k % 2;
        it.GapY = 1 + k % 3;
        it.Rotation = k % 4 == 1 ? 90 : 0;
        // Only items of the picture kind carry a picture; the others must come back with an empty
        // one.
        it.Picture = it.Kind == TPreparedItem::ikPicture ? picture : QImage();
        it.KeepAspectRatio = k % 2 == 1;
        it.Center = k % 3 == 1;
        it.Diagonal = k % 5 == 1;
        // Every third item has the -1 of a text not yet measured, the others a width.
        it.Advance = k % 3 == 0 ? -1 : 10.5 + k;
        return it;
    };
    // Compares one field after another; a field added to TPreparedItem has to be added here and in
    // the lambda above, or its loss would go unseen.
    const auto same = [](const TPreparedItem &a, const TPreparedItem &b) {
        return a.Kind == b.Kind && a.Rect == b.Rect && a.Text == b.Text && a.ObjectName == b.ObjectName && a.Font == b.Font
            && a.Frame == b.Frame && a.Fill == b.Fill && a.HAlign == b.HAlign && a.VAlign == b.VAlign
            && a.WordWrap == b.WordWrap && a.WordBreak == b.WordBreak && a.GapX == b.GapX && a.GapY == b.GapY
            && a.Rotation == b.Rotation && a.Picture == b.Picture && a.KeepAspectRatio == b.KeepAspectRatio
            && a.Center == b.Center && a.Diagonal == b.Diagonal && a.Advance == b.Advance;
    };
    // Four megabytes keep all packed pages in memory, 0 sends them to the file from the start, and
    // 3000 bytes are passed on the way, so the move from memory to file is tested too.
    for (const qint64 limit : {qint64(4) << 20, qint64(0), qint64(3000)}) {
        SCOPED_TRACE(limit);
        TfrxPreparedPages pages;
        pages.PackedInMemoryLimit = limit;
        const int kPages = 40, kItems = 37;
        for (int p = 0; p < kPages; ++p) {
            // Each page is filled completely before the next AddPage, as earlier pages may be
            // packed away by then.
            TPreparedPage &page = pages.AddPage();
            page.Size = QSizeF(794 + p % 2, 1123);
            page.PaperSize = QSizeF(210, 297);
            page.Landscape = p % 3 == 0;
            for (int k = 0; k < kItems; ++k)
                page.Items.push_back(item(p * 7 + k));
        }
        // Finish comes after the last page is filled and before anything is counted or read.
        pages.Finish();
        // With a small limit nothing packed is left in memory, also not the bytes collected before
        // the limit of 3000 was passed.
        EXPECT_EQ(pages.PackedBytesInMemory() == 0, limit < (4 << 20));
        // backwards, so that every page is read from the packed bytes
        for (int p = kPages - 1; p >= 0; --p) {
            const TPreparedPage &page = pages.Page(p);
            EXPECT_EQ(page.Size, QSizeF(794 + p % 2, 1123));
            // The size can be asked for by page number as well and must agree with the page read
            // back.
            EXPECT_EQ(pages.PageSize(p), page.Size);
            EXPECT_EQ(page.Landscape, p % 3 == 0);
            ASSERT_EQ(page.Items.size(), size_t(kItems));
            for (int k = 0; k < kItems; ++k)
                EXPECT_TRUE(same(page.Items[size_t(k)], item(p * 7 + k))) << p << " " << k;
        }
        // Even after all 40 pages were read, no more than the kept few stay unpacked.
        EXPECT_LE(pages.ItemsInMemory(), qint64(TfrxPreparedPages::kKeptPages) * kItems);
        // Looks for the first text item of page 3, whose items were made from 21 onwards.
        int text = -1;
        for (int k = 0; k < kItems && text < 0; ++k)
            if (item(3 * 7 + k).Kind == TPreparedItem::ikText)
                text = k;
        EXPECT_TRUE(pages.SetItemText(3, text, QStringLiteral("правка")));
        // kItems is one past the last index; the call must refuse it and change nothing.
        EXPECT_FALSE(pages.SetItemText(3, kItems, QStringLiteral("нет такого")));
        for (int p = 0; p < kPages; ++p) // the edited page is read back after the others left the kept few
            pages.Page(p);
        EXPECT_EQ(pages.Page(3).Items[size_t(text)].Text, QStringLiteral("правка"));
        EXPECT_EQ(pages.Page(3).Items[size_t(text)].Advance, -1) << "a new text is measured again";
        // The page after the edited one must be untouched: a changed length of the packed text
        // must not shift its neighbour.
        EXPECT_TRUE(same(pages.Page(4).Items[0], item(4 * 7)));
    }
}

// A long report holds a few pages in memory whatever its length; groups, totals and "page of pages" come out
// as when every page was held.
TEST(ReportEngine, ALongReportHoldsAFewPagesAndKeepsItsTotalsAndPageCount)
{
    // The same data twice: one report with the limit as it comes, one with nothing packed allowed
    // in memory. Each serves as the measure of the other.
    TListReport held(3000, 7);
    ASSERT_TRUE(held.report.PrepareReport());
    TListReport spooled(3000, 7);
    // Has to be set before the preparation, which is when the pages are packed.
    spooled.report.PreparedPages().PackedInMemoryLimit = 0;
    ASSERT_TRUE(spooled.report.PrepareReport());
    const int n = spooled.report.PreparedPages().Count();
    ASSERT_GT(n, 60);
    EXPECT_EQ(held.report.PreparedPages().Count(), n);
    EXPECT_EQ(spooled.AllText(), held.AllText());
    EXPECT_EQ(spooled.report.PreparedPages().PackedBytesInMemory(), 0);
    // The pages differ in their number of items, so the bound is reckoned with the fullest one.
    size_t most = 0;
    for (int p = 0; p < n; ++p)
        most = std::max(most, spooled.report.PreparedPages().Page(p).Items.size());
    EXPECT_LE(spooled.report.PreparedPages().ItemsInMemory(), qint64(TfrxPreparedPages::kKeptPages * most));
    const QString last = spooled.report.PreparedPages().PageText(n - 1);
    // A single arg fills both places of %1, so the last page must carry the page count as its own
    // number.
    EXPECT_TRUE(last.contains(QStringLiteral("Стр. %1 из %1").arg(n))) << last.toStdString();
    EXPECT_TRUE(spooled.report.PreparedPages().PageText(0).contains(QStringLiteral("Стр. 1 из %1").arg(n)));
    // 10 * 3000 * 3001 / 2 = 45015000. It is turned into an integer for the text, since arg would
    // write a double of this size with an exponent.
    double sum = 0;
    for (int i = 1; i <= 3000; ++i)
        sum += 10.0 * i;
    EXPECT_TRUE(last.contains(QStringLiteral("Всего: %1, заказов 3000").arg(qint64(sum)))) << last.toStdString();
    // the PDF has every page
    QTemporaryDir dir;
    FindExportFilter(QStringLiteral("TfrxPDFExport"))->Export(spooled.report.PreparedPages(), dir.filePath(QStringLiteral("r.pdf")));
    const QString pdf = PdfText(dir.filePath(QStringLiteral("r.pdf")));
    EXPECT_TRUE(pdf.contains(QStringLiteral("Стр. %1 из %1").arg(n)));
    // pdftotext ends every page with a form feed, so their count is the number of pages in the
    // file.
    EXPECT_EQ(pdf.count(QLatin1Char('\f')), n);
}
