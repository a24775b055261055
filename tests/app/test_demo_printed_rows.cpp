// Tried as a user: every template of the demo printed from rows chosen in the task's grids. What the
// page's own bands (title, summary, page header and footer) read of a data set is the record the user stood
// on when "Печать" was pressed, a data band prints its data set's records in order (the lines of the chosen
// order), and no two objects of a prepared page overlap where the template keeps them apart. A screenshot of the
// preview of each template.
#include "DemoWindowEnv.h"

#include "controls/TaskActions.h"
#include "controls/TaskGrid.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/Fields.h"
#include "platform/report/Report.h"
#include "platform/report/ReportPreview.h"
#include "services/ReportTree.h"
#include "services/TaskReport.h"
#include "taskmodel/TaskDataSet.h"
#include "tests/components/Modal.h"
#include "tests/platform/report/PageOverlaps.h"

#include <QRegularExpression>
#include <QTest>

using namespace kv;

namespace {

// [DBSet_N."FIELD"] in a memo's text
const QRegularExpression &FieldRef()
{
    // Built once and shared by all calls. Capture 1 is the data set's name and capture 2 the
    // field: [DBSet_3."TOTAL"] gives DBSet_3 and TOTAL.
    static const QRegularExpression re(QStringLiteral("\\[(DBSet_\\d+)\\.\"([^\"]+)\"\\]"));
    return re;
}

// Tells the bands compared with the chosen record from the rest; master data bands are compared
// with the whole data set instead.
bool OutsideTheData(TfrxBandKind kind)
{
    return kind == bkReportTitle || kind == bkReportSummary || kind == bkPageHeader || kind == bkPageFooter;
}

} // namespace

// For each template and each of two rows, the test clicks the row in the grids, remembers the
// field texts, prints through the button and the dialog, and compares the prepared pages with
// texts worked out from the template. The expected texts come from the data sets on the page, so
// no printed value is written down here.
TEST_F(DemoFeaturesTest, EveryTemplatePrintsTheChosenRowAndNoObjectOverAnother)
{
    QString db;
    TMainForm *f = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenDemo(db, f));
    f->resize(1100, 700);
    TTaskPage *page = OpenTask(f, QStringLiteral("Заказы"));
    ASSERT_NE(page, nullptr);
    auto *report = qobject_cast<TTaskReport *>(page->LiveObject(8));
    auto *bar = qobject_cast<TTaskToolBar *>(page->LiveObject(20));
    ASSERT_TRUE(report && bar);
    TTaskToolButton *print = nullptr;
    // The button is recognised by its action, live object 21, and not by its caption.
    for (TTaskToolButton *b : bar->findChildren<TTaskToolButton *>())
        if (b->Action() == page->LiveObject(21))
            print = b;
    ASSERT_NE(print, nullptr);
    // the grids of the page, by the data set they show
    std::map<TDataSet *, TTaskDBGrid *> grids;
    // Ids without a grid behind them are passed over. The map is keyed by data set, so each set
    // leads to one grid to click in.
    for (int id = 1; id < 100; ++id)
        if (auto *g = qobject_cast<TTaskDBGrid *>(page->LiveObject(id)))
            grids[g->DataSet()] = g;

    int templates = 0;
    for (int i = 0; i < report->TreeItems()->Count(); ++i) {
        TReportTreeItem *item = report->TreeItems()->GetItem(i);
        if (item->Type() != rttTemplate)
            continue;
        ++templates;
        SCOPED_TRACE(item->Caption().toStdString());
        // A second copy of the template, parsed from its text and never prepared, keeps the
        // references in the memos for comparison with the printed result.
        TfrxReport design;
        design.LoadFromText(item->Template());
        // Row 0 alone would also pass if printing always took the first record; row 2 shows that
        // the choice is followed.
        for (const int row : {0, 2}) {
            SCOPED_TRACE(row);
            // the row chosen by a click in the grid of each data set the page's own bands read
            std::map<QString, QString> chosen; // "DBSet_N.FIELD" -> text of the chosen record
            for (TfrxReportPage *p : design.Pages())
                for (TfrxBand *band : p->Bands()) {
                    if (!OutsideTheData(band->Kind()))
                        continue;
                    for (TfrxView *v : band->Views()) {
                        auto *memo = dynamic_cast<TfrxMemoView *>(v);
                        if (!memo)
                            continue;
                        for (auto m = FieldRef().globalMatch(memo->Text()); m.hasNext();) {
                            const auto ref = m.next();
                            // mid(6) cuts off "DBSet_", and the number left is the id of the live
                            // object: DBSet_3 leads to object 3.
                            auto *ds = qobject_cast<TTaskDataSet *>(page->LiveObject(ref.captured(1).mid(6).toInt()));
                            ASSERT_NE(ds, nullptr) << ref.captured(0).toStdString();
                            auto g = grids.find(ds);
                            ASSERT_NE(g, grids.end()) << memo->Name.toStdString() << " reads "
                                                      << ref.captured(0).toStdString()
                                                      << ", a data set no grid of the page lets the user choose a row of";
                            QTableView *grid = g->second;
                            const QRect cell = grid->visualRect(grid->model()->index(row, 1));
                            ASSERT_TRUE(cell.isValid());
                            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
                            QApplication::processEvents();
                            // Grid rows count from 0 and records from 1, so row 2 must be record
                            // 3.
                            ASSERT_EQ(ds->RecNo(), row + 1);
                            // The key is the whole reference with its brackets, so it can be
                            // replaced in the memo's text as it stands.
                            chosen[ref.captured(0)] = ds->FieldByName(ref.captured(2))->DisplayText();
                        }
                    }
                }
            // "Печать", the template chosen by a double click in "Выберите шаблон"
            bool offered = false;
            // Set before the button is clicked, because the modal dialog holds up that click until
            // it closes. A failed ASSERT in here leaves only the lambda, not the test.
            kv::test::OnModal([&](TControl *w) {
                auto *dialog = dynamic_cast<TReportTreeDialog *>(w);
                ASSERT_NE(dialog, nullptr);
                TTreeView *tree = dialog->Frame()->TreeView();
                for (TTreeNode *n = tree->GetFirstNode(); n; n = n->GetNext())
                    if (n->Text() == item->Caption()) {
                        offered = true;
                        tree->scrollToItem(n);
                        const QRect at = tree->visualItemRect(n);
                        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at.center());
                        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at.center());
                    }
                // If no template was taken, the dialog is cancelled so that the test goes on to
                // its checks instead of hanging in the modal loop.
                if (dialog->IsModal() && dialog->ModalResult() == 0)
                    dialog->SetModalResult(mrCancel);
            });
            QTest::mouseClick(print, Qt::LeftButton);
            for (int k = 0; k < 20; ++k)
                QApplication::processEvents();
            ASSERT_TRUE(offered);
            TfrxReport *shown = report->Report();
            ASSERT_NE(shown, nullptr);
            // The preparation has to be complete before the pages are counted and read.
            shown->FinishPreparation();
            const TfrxPreparedPages &pages = shown->PreparedPages();
            ASSERT_GT(pages.Count(), 0);
            // the page's own bands show the chosen records, the data bands the records of their data sets in order
            int checked = 0;
            std::map<TfrxMemoView *, QStringList> rowsPrinted;
            for (int n = 0; n < pages.Count(); ++n) {
                const TPreparedPage &prepared = pages.Page(n);
                for (const TPreparedItem &it : prepared.Items) {
                    // A prepared item carries its object's name and final text; the band and the
                    // unfilled text are looked up in the design. Objects that are not memos give
                    // null and are left out below.
                    auto *memo = dynamic_cast<TfrxMemoView *>(design.FindObject(it.ObjectName));
                    auto *band = memo ? dynamic_cast<TfrxBand *>(memo->Parent()) : nullptr;
                    // Gathered over all pages, so a band running on to the next page still makes
                    // one list in printed order.
                    if (band && band->Kind() == bkMasterData && memo->Text().contains(FieldRef()))
                        rowsPrinted[memo] << it.Text;
                    if (!band || !OutsideTheData(band->Kind()) || !memo->Text().contains(FieldRef()))
                        continue;
                    QString expected = memo->Text();
                    // A memo may hold several references; the plain text around them stays and
                    // must be printed too.
                    for (const auto &[ref, text] : chosen)
                        expected.replace(ref, text);
                    EXPECT_EQ(it.Text, expected) << "page " << n + 1;
                    ++checked;
                }
                EXPECT_EQ(kvtest::OverlapsNotInTemplate(*shown, prepared).join(u' ').toStdString(), "")
                    << "page " << n + 1;
            }
            // Guards both ways: references in the page's own bands must lead to at least one
            // comparison, and without them there must be none.
            EXPECT_EQ(checked > 0, !chosen.empty());
            for (const auto &[memo, printed] : rowsPrinted) {
                // The cast holds because only memos on master data bands were put in the map.
                const QString name = static_cast<TfrxMasterData *>(memo->Parent())->DataSetName;
                auto *ds = qobject_cast<TTaskDataSet *>(page->LiveObject(name.mid(6).toInt()));
                ASSERT_NE(ds, nullptr) << name.toStdString();
                QStringList expected;
                // The walk below moves the current record, so its number is kept and set again
                // before the controls are enabled.
                const int at = ds->RecNo();
                ds->DisableControls();
                for (ds->First(); !ds->Eof(); ds->Next()) {
                    QString text = memo->Text();
                    for (auto m = FieldRef().globalMatch(memo->Text()); m.hasNext();) {
                        const auto ref = m.next();
                        // Only the band's own data set is filled in; a reference to another set
                        // would stay in brackets in the expected text.
                        if (ref.captured(1) == name)
                            text.replace(ref.captured(0), ds->FieldByName(ref.captured(2))->DisplayText());
                    }
                    expected << text;
                }
                ds->SetRecNo(at);
                ds->EnableControls();
                EXPECT_EQ(printed, expected) << memo->Name.toStdString();
            }
            TfrxPreviewForm *window = shown->PreviewForm();
            ASSERT_NE(window, nullptr);
            // One picture for each template is enough, taken with the third row chosen.
            if (row == 2) {
                EXPECT_TRUE(window->Widget()->grab().save(
                    ScreenshotPath(QStringLiteral("demo-printed-%1.png").arg(item->ID()))));
            }
            window->Close();
            for (int k = 0; k < 5; ++k)
                QApplication::processEvents();
        }
    }
    // Without this count the test would pass even if the tree offered no template at all.
    EXPECT_EQ(templates, 2);
    EXPECT_TRUE(Shown.isEmpty()) << Shown.join(u'|').toStdString();
    kv::Free(f);
    FreeModules();
}
