// The print of analytic results: the column dialog answered as a user would, the report shown in its
// preview on the built-in template, and the filter lines of its title.
#include "test_analytic_query_env.h"

#include "analytics/MXReport.h"
#include "components/BaseForms.h"
#include "components/Remembering.h"
#include "platform/report/PreparedPages.h"
#include "platform/report/ReportObjects.h"
#include "platform/report/ReportPreview.h"
#include "platform/ui/ComCtrls.h"
#include "tests/common/ModalAnswers.h"

#include <QPointer>

using namespace kv;

namespace kvtest {
namespace {

class AnalyticPrintTest : public AnalyticRunTest {
protected:
    // Prints with the dialog answered by answer; the text of the first page of the preview, which is
    // then closed; empty when nothing was shown.
    QString PrintPage(TTaskAnalyticFrame *f, std::function<void(TMDialog *, TMCheckListBox *)> answer = {})
    {
        TShownWatcher<TMDialog> user([&](TMDialog *dialog) {
            auto *list = dynamic_cast<TMCheckListBox *>(dialog->FindComponent(QStringLiteral("ListBox_2")));
            ASSERT_TRUE(list);
            if (answer)
                answer(dialog, list);
            else
                dialog->OKButton->Click();
        });
        QString text;
        TShownWatcher<TfrxPreviewForm> reader([&](TfrxPreviewForm *preview) {
            shownReport = preview->Preview()->Report();
            if (shownReport) {
                text = shownReport->PreparedPages().PageText(0);
                if (OnPreview)
                    OnPreview(shownReport.data());
            }
            preview->close();
        });
        f->Print();
        return text;
    }
    static QStringList Items(TMCheckListBox *list)
    {
        QStringList out;
        for (int i = 0; i < list->Items()->Count(); ++i)
            out << list->Items()->Strings(i);
        return out;
    }
    QPointer<TfrxReport> shownReport;
    std::function<void(TfrxReport *)> OnPreview;
};

TEST_P(AnalyticPrintTest, TheDialogOffersTheShownColumnsAndNeedsOne)
{
    TAnalyticItem *item = Grouping();
    AddGrouping(item, QStringLiteral("Регион"), QStringLiteral("REGION"));
    TTaskAnalyticFrame *f = Build(item, NewParam(QStringLiteral("REGION")));
    bool landscape = false, pictured = false;
    OnPreview = [&](TfrxReport *report) {
        auto *page = dynamic_cast<TfrxReportPage *>(report->FindObject(QStringLiteral("Page1")));
        landscape = page && page->PaperWidth > page->PaperHeight;
        auto *picture = dynamic_cast<TfrxPictureView *>(report->FindObject(QStringLiteral("Picture")));
        pictured = picture && !picture->Picture.isNull();
    };
    f->PrintActionUpdate();
    EXPECT_FALSE(f->PrintAction->Enabled()); // nothing to print yet
    f->ExecuteQuery();
    // the picture leaves the chart's title out; the chart keeps it
    f->Chart->SetTitleText(QStringLiteral("Сумма по регионам"));
    f->Chart->SetTitleVisible(true);
    f->PrintActionUpdate();
    EXPECT_TRUE(f->PrintAction->Enabled());

    QStringList offered;
    bool okWithNone = true, okWithOne = false, portraitAfter = true;
    const QString page = PrintPage(f, [&](TMDialog *dialog, TMCheckListBox *list) {
        EXPECT_EQ(dialog->Caption(), QStringLiteral("Выбор полей для печати"));
        EXPECT_FALSE(dialog->CancelButton->Visible());
        offered = Items(list);
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(Qt::Unchecked); // the user's clicks
        okWithNone = dialog->OKButton->Enabled();
        list->item(0)->setCheckState(Qt::Checked);
        okWithOne = dialog->OKButton->Enabled();
        f->LandscapeButton->Click();
        portraitAfter = f->PortraitButton->Down();
        EXPECT_TRUE(f->LandscapeButton->Down());
        dialog->OKButton->Click();
    });
    // the hidden row number is never offered
    EXPECT_EQ(offered, QStringList({"Группировка", "Сумма"}));
    EXPECT_FALSE(okWithNone);
    EXPECT_TRUE(okWithOne);
    EXPECT_FALSE(portraitAfter);
    EXPECT_TRUE(landscape);
    EXPECT_TRUE(pictured);
    EXPECT_TRUE(f->Chart->TitleVisible());
    EXPECT_TRUE(page.contains(QStringLiteral("Группировка"))) << page.toStdString();
    EXPECT_FALSE(page.contains(QStringLiteral("Сумма"))) << page.toStdString();
    EXPECT_EQ(f->LandscapeButton, nullptr); // the dialog's buttons are gone with it
    // the report went with its preview
    EXPECT_TRUE(shownReport.isNull());
}

TEST_P(AnalyticPrintTest, ClosingTheDialogPrintsNothing)
{
    TAnalyticItem *item = Grouping();
    AddGrouping(item, QStringLiteral("Регион"), QStringLiteral("REGION"));
    TTaskAnalyticFrame *f = Build(item, NewParam(QStringLiteral("REGION")));
    f->ExecuteQuery();
    const QString page = PrintPage(f, [](TMDialog *dialog, TMCheckListBox *) { dialog->Close(); });
    EXPECT_TRUE(page.isEmpty());
    EXPECT_TRUE(shownReport.isNull());
}

TEST_P(AnalyticPrintTest, TheFilterLinesOfTheTitle)
{
    // a run of one day: the caption and the one date
    TAnalyticItem *dynamic = Periods(atDynamic, QStringLiteral("sum(amount)"));
    TTaskAnalyticFrame *d = Build(dynamic, NewParam());
    SetDates(d, Dt(3), Dt(3));
    d->ExecuteQuery();
    QString page = PrintPage(d);
    EXPECT_TRUE(page.contains(QStringLiteral("Ограничение:"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("Дата продажи: 03.03.2024"))) << page.toStdString();

    // a sub-analytic: the inherited conditions, the range from the 1st to the 14th
    TAnalyticValues inherited;
    inherited.Grouping()->Add(QStringLiteral("CONS"), QStringLiteral("Вид"), false, QStringLiteral("Опт"), QStringLiteral("CONS = 9101"));
    inherited.SetDateIndex(0);
    inherited.DateParam()->SetValueOne(QStringLiteral("01.03.2024"));
    inherited.DateParam()->SetValueTwo(QStringLiteral("14.03.2024"));
    TAnalyticItem *dated = Grouping();
    AddGrouping(dated, QStringLiteral("Регион"), QStringLiteral("REGION"));
    AddRange(dated, QStringLiteral("Дата продажи"), QStringLiteral("d1"), QStringLiteral("d1"));
    TTaskAnalyticFrame *g = Build(dated, NewParam(QStringLiteral("REGION")), &inherited);
    g->ExecuteQuery();
    page = PrintPage(g);
    EXPECT_TRUE(page.contains(QStringLiteral("Дата продажи: 01.03.2024 - 14.03.2024"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("Вид: Опт"))) << page.toStdString();

    // neither a range nor conditions: no filter label
    TAnalyticItem *plain = Grouping();
    AddGrouping(plain, QStringLiteral("Регион"), QStringLiteral("REGION"));
    TTaskAnalyticFrame *p = Build(plain, NewParam(QStringLiteral("REGION")));
    p->ExecuteQuery();
    page = PrintPage(p);
    EXPECT_FALSE(page.isEmpty());
    EXPECT_FALSE(page.contains(QStringLiteral("Ограничение:"))) << page.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, AnalyticPrintTest, ::testing::Values(TDbEngine::SQLite, TDbEngine::PostgreSQL), EngineName);

} // namespace
} // namespace kvtest
