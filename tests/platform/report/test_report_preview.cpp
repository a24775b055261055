// The preview on real widgets (offscreen): zoom modes, navigation, find, button set, printing to
// a PDF printer with copies and collation.
#include "ReportTestData.h"
#include "platform/report/ReportExport.h"
#include "platform/report/ReportPreview.h"
#include "tests/common/Screenshots.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPointer>
#include <QLineEdit>
#include <QPrinter>
#include <QTemporaryDir>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace kv;
using namespace kvtest;

namespace {

struct TPreviewed {
    std::unique_ptr<TDataSet> ds = MakeOrders(150, 10);
    TfrxReport report;
    TfrxPreview *preview;
    TForm form;
    TPreviewed()
    {
        auto *w = new TfrxDBDataset(&report);
        w->SetName(QStringLiteral("DBSet_1"));
        w->SetDataSet(ds.get());
        report.AddDataSet(w);
        report.LoadFromText(ListTemplate());
        form.SetBounds(0, 0, 900, 700);
        preview = SetupControl(new TfrxPreview(&form), QStringLiteral("Preview"), &form, alClient);
        report.SetPreview(preview);
        form.Widget()->show();
        QApplication::processEvents();
    }
};

bool ActionVisible(TfrxPreview *p, const char *name)
{
    for (QAction *a : p->ToolBar()->actions())
        if (a->objectName() == QLatin1String(name))
            return a->isVisible();
    return false;
}

} // namespace

TEST(ReportPreview, ZoomModesNavigationAndFind)
{
    TPreviewed t;
    std::vector<std::pair<TfrxZoomMode, double>> zooms;
    t.report.OnPageZoom = [&](TfrxZoomMode m, double z) { zooms.push_back({m, z}); };
    t.report.PreviewOptions.ZoomMode = zmPageWidth;
    t.report.ShowReport();
    const int pages = t.preview->PageCount();
    ASSERT_GE(pages, 3);
    EXPECT_EQ(t.preview->PageNo(), 1);
    const double pageW = t.report.PreparedPages().Page(0).Size.width();
    const int view = t.preview->PageArea()->parentWidget()->width();
    EXPECT_LE(t.preview->Zoom() * pageW, view - 20); // the page fits beside the scroll bar
    EXPECT_GE(t.preview->Zoom() * pageW, view - 60);

    t.preview->SetZoomMode(zmWholePage);
    ASSERT_EQ(zooms.size(), 1u);
    EXPECT_EQ(zooms[0].first, zmWholePage);
    EXPECT_LT(zooms[0].second, t.preview->PageArea()->parentWidget()->height() / t.report.PreparedPages().Page(0).Size.height() + 0.001);
    t.preview->SetZoom(1.5);
    EXPECT_EQ(zooms.back().first, zmDefault);
    EXPECT_DOUBLE_EQ(zooms.back().second, 1.5);
    EXPECT_EQ(t.report.PreviewOptions.ZoomMode, zmDefault);

    t.preview->Last();
    EXPECT_EQ(t.preview->PageNo(), pages);
    t.preview->Prior();
    EXPECT_EQ(t.preview->PageNo(), pages - 1);
    t.preview->First();
    EXPECT_EQ(t.preview->PageNo(), 1);
    ASSERT_TRUE(t.preview->Find(QStringLiteral("Итого по Покупатель 15")));
    EXPECT_EQ(t.preview->PageNo(), pages);
    EXPECT_FALSE(t.preview->Find(QStringLiteral("нет такого текста")));

    t.preview->SetZoomMode(zmPageWidth);
    const QImage shot = t.form.Widget()->grab().toImage();
    EXPECT_TRUE(shot.save(kvtest::ScreenshotPath(QStringLiteral("report-preview.png"))));
}

TEST(ReportPreview, ButtonSetAndOwnWindow)
{
    TPreviewed t;
    t.report.PreviewOptions.Buttons = pbAll & ~(pbLoad | pbSave | pbFind | pbPageSetup | pbTools | pbEdit | pbNavigator);
    t.report.ShowReport();
    EXPECT_TRUE(ActionVisible(t.preview, "PrintB"));
    EXPECT_TRUE(ActionVisible(t.preview, "ExportB"));
    EXPECT_FALSE(ActionVisible(t.preview, "FirstB"));
    EXPECT_FALSE(ActionVisible(t.preview, "PageE"));

    TfrxReport own;
    own.LoadFromText(t.report.SaveToText());
    own.AddDataSet(t.report.DataSets().at(0));
    own.ShowReport();
    ASSERT_TRUE(own.PreviewForm());
    EXPECT_TRUE(own.PreviewForm()->Widget()->isVisible());
    EXPECT_EQ(own.PreviewForm()->Preview()->PageCount(), t.preview->PageCount());
    own.PreviewForm()->Close();
    QApplication::processEvents();
}

TEST(ReportPrint, CopiesCollationAndCancelledPrintButton)
{
    TPreviewed t;
    ASSERT_TRUE(t.report.PrepareReport());
    const int pages = t.report.PreparedPages().Count();
    QTemporaryDir dir;
    for (bool collate : {true, false}) {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString file = dir.filePath(collate ? QStringLiteral("c.pdf") : QStringLiteral("u.pdf"));
        printer.setOutputFileName(file);
        printer.setCopyCount(2);
        printer.setCollateCopies(collate);
        std::vector<TfrxProgressType> progress;
        t.report.OnProgressStart = [&](TfrxProgressType p) { progress.push_back(p); };
        ASSERT_TRUE(t.report.PrintTo(printer));
        EXPECT_EQ(progress, std::vector<TfrxProgressType>{ptPrinting});
        const QStringList out = PdfText(file).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        ASSERT_EQ(out.size(), 2 * pages);
        // collated: 1..n 1..n; not collated: 1 1 2 2 ...
        EXPECT_TRUE(out[1].contains(collate ? QStringLiteral("Стр. 2 из") : QStringLiteral("Стр. 1 из"))) << collate;
        EXPECT_TRUE(out[pages].contains(collate ? QStringLiteral("Стр. 1 из") : QStringLiteral("Стр. %1 из").arg(pages / 2 + 1)));
    }
    bool asked = false;
    t.report.OnClickPrintButton = [&](bool &allow) {
        asked = true;
        allow = false;
    };
    EXPECT_FALSE(t.preview->Print());
    EXPECT_TRUE(asked);
}

TEST(ReportPreview, EditingThePreparedPagesWhenAllowed)
{
    TPreviewed t;
    t.report.PreviewOptions.AllowEdit = false;
    t.report.ShowReport();
    t.preview->SetEditMode(true);
    EXPECT_FALSE(t.preview->EditMode());
    EXPECT_FALSE(ActionVisible(t.preview, "EditB"));
    t.report.PreviewOptions.AllowEdit = true;
    t.report.ShowReport();
    EXPECT_TRUE(ActionVisible(t.preview, "EditB"));
    t.preview->SetEditMode(true);
    ASSERT_TRUE(t.preview->EditMode());
    const auto &items = t.report.PreparedPages().Page(0).Items;
    int title = -1;
    for (int i = 0; i < int(items.size()); ++i)
        if (items[size_t(i)].ObjectName == QStringLiteral("Title"))
            title = i;
    ASSERT_GE(title, 0);
    // a double click over the title opens the editor on it
    t.preview->SetZoom(1);
    const QPoint at = QPoint(10, 10) + (items[size_t(title)].Rect.center()).toPoint();
    EXPECT_EQ(t.preview->ItemAt(at), std::make_pair(0, title));
    t.preview->BeginEdit(0, title);
    ASSERT_TRUE(t.preview->Editor()->isVisible());
    EXPECT_EQ(t.preview->Editor()->text(), QStringLiteral("Список заказов"));
    t.preview->Editor()->setText(QStringLiteral("Список заказов (правка)"));
    emit t.preview->Editor()->returnPressed();
    EXPECT_TRUE(t.report.PreparedPages().PageText(0).startsWith(QStringLiteral("Список заказов (правка)")));
    EXPECT_FALSE(t.preview->Editor()->isVisible());
}

// The preview's own window closes on Escape; Escape in the page text editor only drops the edit.
TEST(ReportPreview, EscapeClosesThePreviewWindowButFirstDropsAnEdit)
{
    TPreviewed t;
    TfrxReport own;
    own.LoadFromText(t.report.SaveToText());
    own.AddDataSet(t.report.DataSets().at(0));
    own.PreviewOptions.AllowEdit = true;
    own.ShowReport();
    QPointer<TfrxPreviewForm> window = own.PreviewForm();
    ASSERT_TRUE(window);
    window->Widget()->activateWindow();
    QApplication::processEvents();
    TfrxPreview *preview = window->Preview();
    preview->SetEditMode(true);
    ASSERT_TRUE(preview->EditMode());
    preview->BeginEdit(0, 0);
    ASSERT_TRUE(preview->Editor()->isVisible());
    const QString before = own.PreparedPages().PageText(0);
    preview->Editor()->setText(QStringLiteral("не сохранять"));
    auto escape = [](QWidget *w) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
        QApplication::sendEvent(w, &release);
        QApplication::processEvents();
    };
    escape(preview->Editor());
    EXPECT_FALSE(preview->Editor()->isVisible());
    EXPECT_EQ(own.PreparedPages().PageText(0), before);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->Widget()->isVisible());
    escape(preview->PageArea());
    EXPECT_TRUE(!window || !window->Widget()->isVisible());
}
