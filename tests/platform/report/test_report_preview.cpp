// The preview on real widgets (offscreen): zoom modes, navigation, find, button set, printing to
// a PDF printer with copies and collation.
#include "ReportTestData.h"
#include "platform/report/ReportExport.h"
#include "platform/report/ReportPreview.h"
#include "platform/mail/Mail.h"
#include "platform/report/ReportMailExport.h"
#include "tests/common/ModalAnswers.h"
#include "tests/common/Screenshots.h"
#include "tests/platform/mail/SmtpPeer.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <functional>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QPrinter>
#include <QSet>
#include <QTemporaryDir>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace kv;
using namespace kvtest;

namespace {

// Drives the report preview on real widgets and checks what the widgets show and what reaches the
// written files and the mail. A fixture ties an order data set, a report and a preview on a shown
// form; the report reads the set through a wrapper given a plain pointer, so a test that swaps the
// set must hand the wrapper the new one before preparing. ShowReport fills the preview, and the
// tests then act through its methods or through sent events. The helpers find tools by object name
// and let events run until a condition holds.
struct TPreviewed {
    // Declared before the report and the form, so it is destroyed after both: members go in
    // reverse order, and the report's wrapper still points at this set.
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
        // Showing the form and running its events here gives the aligned preview its real size
        // before a test asks for a zoom or a width.
        form.Widget()->show();
        QApplication::processEvents();
    }
};

// A missing action answers false just as a hidden one does, so a negative result does not prove
// that the action exists.
bool ActionVisible(TfrxPreview *p, const char *name)
{
    for (QAction *a : p->ToolActions())
        if (a->objectName() == QLatin1String(name))
            return a->isVisible();
    return false;
}

// Opens the preview's export menu with a click and clicks the entry whose text starts with entry.
void PickExport(TfrxPreview *preview, const QString &entry, bool &picked)
{
    QAction *exportAction = nullptr;
    for (QAction *a : preview->ToolBar()->actions())
        if (a->objectName() == QLatin1String("ExportB"))
            exportAction = a;
    // ASSERT_NE returns from the enclosing function, which gtest allows only in a void one; hence
    // the result goes out through picked. A failure ends this helper but not the calling test.
    ASSERT_NE(exportAction, nullptr);
    auto *button = qobject_cast<QToolButton *>(preview->ToolBar()->widgetForAction(exportAction));
    ASSERT_NE(button, nullptr);
    TShownWatcher<QMenu> menus([&](QMenu *menu) {
        for (QAction *a : menu->actions())
            if (a->text().startsWith(entry)) {
                picked = true;
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                return;
            }
        // Without a matching entry the menu is closed by hand so that it does not stay open, and
        // picked keeps the caller's value.
        menu->close();
    });
    QTest::mouseClick(button, Qt::LeftButton);
}

// Lets the events run until the condition holds or the time is up.
bool WaitUntil(const std::function<bool()> &done, int ms)
{
    // The condition is tested before any event runs, so one that already holds returns at once,
    // and once more after the deadline, so a result from the last round still counts. One long
    // event handler can carry the wait past its limit.
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

// Types text as key presses carrying it (QTest's own key clicks know ASCII only).
void TypeText(QWidget *w, const QString &text)
{
    // Each UTF-16 unit becomes a press and a release without a usable key code, so the widget has
    // only the text to act on. The events go straight to w, whether or not it has the focus.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

} // namespace

TEST(ReportPreview, ZoomModesNavigationAndFind)
{
    TPreviewed t;
    std::vector<std::pair<TfrxZoomMode, double>> zooms;
    // Collects the announced zooms in order. The first entry is later read as the result of
    // SetZoomMode, so the fitting done by ShowReport must not be announced.
    t.report.OnPageZoom = [&](TfrxZoomMode m, double z) { zooms.push_back({m, z}); };
    t.report.PreviewOptions.ZoomMode = zmPageWidth;
    t.report.ShowReport();
    const int pages = t.preview->PageCount();
    ASSERT_GE(pages, 3);
    EXPECT_EQ(t.preview->PageNo(), 1);
    // Page sizes turn into pixels when multiplied by the zoom. With a view 880 wide the fitted
    // page may take 820 to 860, so too small a zoom fails as well as too large a one.
    const double pageW = t.report.PreparedPages().Page(0).Size.width();
    const int view = t.preview->PageArea()->parentWidget()->width();
    EXPECT_LE(t.preview->Zoom() * pageW, view - 20); // the page fits beside the scroll bar
    EXPECT_GE(t.preview->Zoom() * pageW, view - 60);

    t.preview->SetZoomMode(zmWholePage);
    ASSERT_EQ(zooms.size(), 1u);
    EXPECT_EQ(zooms[0].first, zmWholePage);
    EXPECT_LT(zooms[0].second, t.preview->PageArea()->parentWidget()->height() / t.report.PreparedPages().Page(0).Size.height() + 0.001);
    // An explicit factor ends the fitting: the mode falls back to zmDefault both in the
    // announcement and in the report's own options.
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

// Every button of the preview's bars stands in sight, whatever the preview's width: the bars share a row while
// they fit, a bar without room goes to the next row, and no button hides behind a bar's "»".
TEST(ReportPreview, EveryBarButtonStandsInSightAtAnyWidth)
{
    TPreviewed t;
    t.report.PreviewOptions.AllowEdit = true;
    t.report.ShowReport();
    const QList<QToolBar *> bars = t.preview->ToolBars();
    ASSERT_EQ(bars.size(), 5);
    // The sum is the width at which the bars just fit side by side; the widest bar sets the least
    // width at which each can still stand in a row of its own.
    int all = 0, widest = 0;
    for (QToolBar *bar : bars) {
        all += bar->sizeHint().width();
        widest = std::max(widest, bar->sizeHint().width());
    }
    int seen = 0;
    // The widths surround the turning point: with all = 1000 and widest = 300 they are 1040, 1000,
    // 999, 650, 310 and 300. One pixel too few, at 999, must already move a bar down.
    for (const int width : {all + 40, all, all - 1, (all + widest) / 2, widest + 10, widest}) {
        SCOPED_TRACE(width);
        t.form.SetClientWidth(width);
        t.form.SetClientHeight(600);
        QApplication::processEvents();
        ASSERT_EQ(t.preview->width(), width);
        QSet<int> rows;
        for (QToolBar *bar : bars) {
            rows << bar->mapTo(t.preview, QPoint(0, 0)).y();
            // This is the object name Qt gives to a tool bar's extension button, which appears
            // when the actions do not fit.
            for (QToolButton *more : bar->findChildren<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
                EXPECT_FALSE(more->isVisible()) << bar->objectName().toStdString() << " hides buttons behind its »";
            for (QAction *a : bar->actions()) {
                QWidget *w = bar->widgetForAction(a);
                if (!a->isVisible() || !w)
                    continue;
                ++seen;
                EXPECT_TRUE(w->isVisible()) << a->text().toStdString();
                // A widget cut off by its parent still counts as visible, so its rectangle, mapped
                // to the preview, must also lie wholly inside it.
                EXPECT_TRUE(QRect(QPoint(0, 0), t.preview->size()).contains(QRect(w->mapTo(t.preview, QPoint(0, 0)), w->size())))
                    << a->text().toStdString();
            }
        }
        // Checked in both directions: wrapping where the bars would fit fails just as crowding
        // them into one row does.
        EXPECT_EQ(rows.size() == 1, width >= all);
        // the pages stand under the bars
        EXPECT_GE(t.preview->PageArea()->parentWidget()->mapTo(t.preview, QPoint(0, 0)).y(),
                  bars.last()->mapTo(t.preview, QPoint(0, 0)).y() + bars.last()->height());
    }
    // Keeps the loops from passing without having checked anything: more than ten buttons on
    // average at each of the six widths.
    EXPECT_GT(seen, 6 * 10);
    EXPECT_TRUE(t.form.Widget()->grab().save(kvtest::ScreenshotPath(QStringLiteral("report-preview-narrow.png"))));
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

    // No preview is set on this report, so ShowReport has to open a window of its own. The same
    // template and data set must give the same page count as in the embedded preview.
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
        // The text has form feeds between pages; skipping empty parts drops what a trailing feed
        // leaves, so the list size is the number of printed pages.
        const QStringList out = PdfText(file).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        ASSERT_EQ(out.size(), 2 * pages);
        // collated: 1..n 1..n; not collated: 1 1 2 2 ...
        EXPECT_TRUE(out[1].contains(collate ? QStringLiteral("Стр. 2 из") : QStringLiteral("Стр. 1 из"))) << collate;
        // When collated, this index starts the second copy. Otherwise index k holds page k / 2 +
        // 1: with 5 pages the order is 1 1 2 2 3 3 and so on, and index 5 holds page 3.
        EXPECT_TRUE(out[pages].contains(collate ? QStringLiteral("Стр. 1 из") : QStringLiteral("Стр. %1 из").arg(pages / 2 + 1)));
    }
    bool asked = false;
    // A refusal through allow must make Print return false; asked tells it from a Print that
    // failed without reaching the handler.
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
    // Taken after the second ShowReport, because showing the report may prepare the pages anew and
    // replace the items.
    const auto &items = t.report.PreparedPages().Page(0).Items;
    int title = -1;
    for (int i = 0; i < int(items.size()); ++i)
        if (items[size_t(i)].ObjectName == QStringLiteral("Title"))
            title = i;
    ASSERT_GE(title, 0);
    // a double click over the title opens the editor on it
    t.preview->SetZoom(1);
    // At zoom 1 the item rectangles count in pixels, and the page starts 10 pixels from the left
    // and top of the page area. A title centred at 300, 40 is therefore hit at 310, 50.
    const QPoint at = QPoint(10, 10) + (items[size_t(title)].Rect.center()).toPoint();
    EXPECT_EQ(t.preview->ItemAt(at), std::make_pair(0, title));
    // The editor is opened by a direct call with the page and item index; no mouse event is sent.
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
    // The pointer turns null if closing deletes the window, so the last check can accept a deleted
    // window as well as a hidden one.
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
    // The key goes straight to the given widget. Qt offers a key press that a widget ignores to
    // its parents, so Escape on the page area can reach the window.
    auto escape = [](QWidget *w) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
        QApplication::sendEvent(w, &release);
        QApplication::processEvents();
    };
    // The editor has to keep this first Escape to itself: passed on to the parents, it could close
    // the window along with the edit.
    escape(preview->Editor());
    EXPECT_FALSE(preview->Editor()->isVisible());
    EXPECT_EQ(own.PreparedPages().PageText(0), before);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->Widget()->isVisible());
    escape(preview->PageArea());
    EXPECT_TRUE(!window || !window->Widget()->isVisible());
}

// Tried as a user: the export menu offers the new formats; the spreadsheet goes to the file picked in
// the save dialog, and the mail dialog sends the pages as GIF pictures to the typed address.
TEST(ReportPreview, ExportMenuWritesOdsAndMailsGifPictures)
{
    TPreviewed t;
    t.report.ShowReport();
    // The wait for the mail looks for the second page's picture, which a report of one page would
    // not have.
    ASSERT_GE(t.preview->PageCount(), 2);
    QTemporaryDir dir;
    TMessageBoxAnswerer errors;

    {
        const QString file = dir.filePath(QStringLiteral("заказы.ods"));
        TFileDialogAnswerer save(file);
        bool picked = false;
        PickExport(t.preview, QStringLiteral("Таблица OpenDocument"), picked);
        ASSERT_TRUE(WaitUntil([&] { return QFile::exists(file); }, 20000));
        EXPECT_TRUE(picked);
        EXPECT_TRUE(save.Seen.Saving);
        EXPECT_EQ(save.Seen.NameFilters.value(0), QStringLiteral("Таблица OpenDocument (*.ods)"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray zip = f.readAll(); // read back by Calc in the engine tests
        EXPECT_EQ(zip.left(4), QByteArray("PK\x03\x04", 4));
        // A ZIP entry starts with 30 fixed bytes, then its name and, without an extra field, its
        // data. The 8 + 46 bytes match only if mimetype is the first entry and stored
        // uncompressed, as OpenDocument wants it.
        EXPECT_EQ(zip.mid(30, 8 + 46), QByteArray("mimetypeapplication/vnd.oasis.opendocument.spreadsheet"));
    }

    SmtpServer server;
    TMailServer s;
    s.Host = QStringLiteral("127.0.0.1");
    s.Port = server.Port();
    s.Sender = QStringLiteral("me@example.org");
    SetMailServer(s);
    int dialogs = 0;
    TShownWatcher<TfrxMailExportDialog> answer([&](TfrxMailExportDialog *d) {
        ++dialogs;
        auto *address = d->findChild<QLineEdit *>(QStringLiteral("AddressE"));
        auto *subject = d->findChild<QLineEdit *>(QStringLiteral("SubjectE"));
        auto *format = d->findChild<QComboBox *>(QStringLiteral("FormatCB"));
        auto *send = d->findChild<QAbstractButton *>(QStringLiteral("SendB"));
        // If a field is missing, the dialog is closed rather than left open; no message goes out
        // and the wait for the picture fails.
        if (!address || !subject || !format || !send) {
            d->reject();
            return;
        }
        QTest::mouseClick(address, Qt::LeftButton);
        QTest::keyClick(address, Qt::Key_A, Qt::ControlModifier); // over what an earlier message left
        QTest::keyClicks(address, QStringLiteral("boss@example.org"));
        QTest::mouseClick(subject, Qt::LeftButton);
        QTest::keyClick(subject, Qt::Key_A, Qt::ControlModifier);
        TypeText(subject, QStringLiteral("Заказы"));
        // The typed characters search the entries of the combo box, so the format is picked by the
        // beginning of its text and not by its place in the list.
        format->setFocus();
        TypeText(format, QStringLiteral("Рисунок G"));
        QTest::mouseClick(send, Qt::LeftButton);
    });
    bool picked = false;
    PickExport(t.preview, QStringLiteral("Отправить по электронной почте"), picked);
    // The first page goes as report.gif and the second as report_2.gif, so the later name shows
    // that the first picture has arrived whole.
    ASSERT_TRUE(WaitUntil([&] { return server.Message().find("report_2.gif") != std::string::npos; }, 30000))
        << server.Transcript();
    EXPECT_TRUE(picked);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(errors.Boxes.empty()) << errors.Boxes.front().text.toStdString();
    EXPECT_NE(server.Transcript().find("RCPT TO:<boss@example.org>"), std::string::npos);

    // the first page's picture, read back by Qt's GIF reader
    const QImage gif = QImage::fromData(MailAttachment(server.Message(), "report.gif"), "GIF");
    // Only the sizes are compared: a GIF frame holds at most 256 colours, so its pixels need not
    // equal those of the rendered page.
    const QImage page = RenderPage(t.report.PreparedPages(), 0, 150);
    EXPECT_EQ(gif.size(), page.size());
    // The mail settings are not held by this test's objects, so blank ones are put back for the
    // tests that follow.
    SetMailServer(TMailServer{});
}

namespace {

QWidget *ToolWidget(TfrxPreview *preview, const char *name)
{
    for (QToolBar *bar : preview->ToolBars())
        for (QAction *a : bar->actions())
            if (a->objectName() == QLatin1String(name))
                return bar->widgetForAction(a);
    return nullptr;
}

// Without such a label the text is empty, since qobject_cast passes null through.
QString PagesLabel(TfrxPreview *preview)
{
    auto *label = qobject_cast<QLabel *>(ToolWidget(preview, "PagesL"));
    return label ? label->text() : QString();
}

} // namespace

// A long report opens at its first pages and prepares the rest between the window's events: the count says
// more are coming, the last page button reaches the end once it is there, and the pages and totals are those
// of a report prepared at once.
TEST(ReportPreview, ALongReportOpensAtItsFirstPagesAndPreparesTheRestBetweenEvents)
{
    TPreviewed whole;
    whole.ds = MakeOrders(3000, 7);
    whole.report.DataSets().front()->SetDataSet(whole.ds.get());
    ASSERT_TRUE(whole.report.PrepareReport());
    const int n = whole.report.PreparedPages().Count();
    ASSERT_GT(n, 60);

    TPreviewed t;
    t.ds = MakeOrders(3000, 7);
    t.report.DataSets().front()->SetDataSet(t.ds.get());
    // A row that is neither the first nor the last, so that neither the walk nor the moves below
    // can end on it by chance.
    t.ds->SetRecNo(40);
    t.report.PagesBeforeShow = 2;
    t.report.ShowReport();
    ASSERT_TRUE(t.report.Preparing());
    EXPECT_GE(t.preview->PageCount(), 2);
    EXPECT_LT(t.preview->PageCount(), n);
    EXPECT_EQ(t.preview->PageNo(), 1);
    EXPECT_TRUE(PagesLabel(t.preview).endsWith(QStringLiteral("…"))) << PagesLabel(t.preview).toStdString();
    EXPECT_TRUE(t.ds->ControlsDisabled());
    // the user's own moves of the data set between slices do not disturb the walk
    t.ds->First();
    QApplication::processEvents();
    // Once the walk is over the row is back at 40, and moving it then would spoil the check at the
    // end.
    if (t.report.Preparing()) // a quick run may have prepared the rest in that one slice: Last would be after the walk
        t.ds->Last();
    ASSERT_TRUE(WaitUntil([&] { return !t.report.Preparing(); }, 120000));
    EXPECT_EQ(t.preview->PageCount(), n);
    EXPECT_EQ(PagesLabel(t.preview), QStringLiteral("из %1").arg(n));
    QTest::mouseClick(ToolWidget(t.preview, "LastB"), Qt::LeftButton);
    EXPECT_EQ(t.preview->PageNo(), n);
    QStringList a, b;
    // The page texts carry the page total, which is not known when the first pages are shown.
    // Equal texts therefore also prove that the early pages receive the final total.
    for (int p = 0; p < n; ++p) {
        a << t.report.PreparedPages().PageText(p);
        b << whole.report.PreparedPages().PageText(p);
    }
    EXPECT_EQ(a, b);
    EXPECT_TRUE(a.last().contains(QStringLiteral("Стр. %1 из %1").arg(n)));
    // the walk gives the data set its row and its controls back
    EXPECT_EQ(t.ds->RecNo(), 40);
    EXPECT_FALSE(t.ds->ControlsDisabled());
}

// Printing or exporting while the pages still come prepares the rest first; a data set closed meanwhile, a
// template loaded again or the report freed ends the preparation and gives the data set back.
TEST(ReportPreview, ExportDuringThePreparationWaitsForEveryPageAndAnEndHalfwayLeavesTheDataAlone)
{
    QTemporaryDir dir;
    {
        TPreviewed t;
        t.ds = MakeOrders(3000, 7);
        t.report.DataSets().front()->SetDataSet(t.ds.get());
        t.report.PagesBeforeShow = 1;
        t.report.ShowReport();
        ASSERT_TRUE(t.report.Preparing());
        // Export must finish the preparation before it returns, since Preparing is asked right
        // after it with no events run in between.
        t.preview->Export(FindExportFilter(QStringLiteral("TfrxCSVExport")), dir.filePath(QStringLiteral("r.csv")));
        EXPECT_FALSE(t.report.Preparing());
        QFile csv(dir.filePath(QStringLiteral("r.csv")));
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(csv.readAll()).contains(QStringLiteral("заказов 3000")));
    }
    const std::vector<std::pair<const char *, std::function<void(TPreviewed &)>>> ends = {
        {"data set closed", [](TPreviewed &t) { t.ds->Close(); }},
        {"template loaded again", [](TPreviewed &t) { t.report.LoadFromText(ListTemplate()); }},
        {"cancel button", [](TPreviewed &t) { QTest::mouseClick(ToolWidget(t.preview, "CancelB"), Qt::LeftButton); }},
    };
    for (const auto &[what, end] : ends) {
        SCOPED_TRACE(what);
        TPreviewed t;
        t.ds = MakeOrders(3000, 7);
        t.report.DataSets().front()->SetDataSet(t.ds.get());
        t.report.PreviewOptions.Buttons = pbAll;
        t.report.PagesBeforeShow = 1;
        t.report.ShowReport();
        ASSERT_TRUE(t.report.Preparing());
        // Lets the preparation go on from the event loop first, so that the ending can hit it
        // between slices and not only straight after ShowReport.
        QApplication::processEvents();
        end(t);
        EXPECT_TRUE(WaitUntil([&] { return !t.report.Preparing(); }, 10000));
        EXPECT_FALSE(t.ds->ControlsDisabled());
        EXPECT_FALSE(PagesLabel(t.preview).endsWith(QStringLiteral("…")));
    }
    {
        // Built by hand because the report has to be freed while the preview, the form and the
        // data set live on, which the fixture's members do not allow.
        auto ds = MakeOrders(3000, 7);
        ds->SetRecNo(7);
        auto report = std::make_unique<TfrxReport>();
        auto *w = new TfrxDBDataset(report.get());
        w->SetName(QStringLiteral("DBSet_1"));
        w->SetDataSet(ds.get());
        report->AddDataSet(w);
        report->LoadFromText(ListTemplate());
        TForm form;
        auto *preview = SetupControl(new TfrxPreview(&form), QStringLiteral("Preview"), &form, alClient);
        report->SetPreview(preview);
        report->PagesBeforeShow = 1;
        report->ShowReport();
        ASSERT_TRUE(report->Preparing());
        report.reset();
        // A slice still queued for the freed report would run here, so this round of events also
        // checks that none is left.
        QApplication::processEvents();
        EXPECT_EQ(ds->RecNo(), 7);
        EXPECT_FALSE(ds->ControlsDisabled());
    }
}
