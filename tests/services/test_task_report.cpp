// Report objects of tasks on real databases: the template tree and its frame, the report object with
// its template dialog, remembered zoom and copies, the built-in templates, the embedded preview
// object and the designer.
#include "ReportFixture.h"
#include "components/TreeViews.h"
#include "foundation/Save.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/ReportExport.h"
#include "platform/ui/StdCtrls.h"
#include "foundation/Serializer.h"
#include "services/ReportClasses.h"
#include "services/TaskPreviewReport.h"
#include "taskmodel/ObjectTypes.h"
#include "tests/common/Screenshots.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <algorithm>
#include <QPrinter>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>

using namespace kv;
using namespace kvtest;

namespace {

// Events fired into the sink, in order; a kind listed in Cancel cancels.
struct TSinkLog {
    // Entries have the form objectId:function, for example 5:etClickPrintBtn, so a test can tell
    // whose event fired as well as which kind.
    QStringList Fired;
    QList<TEventType> Cancel;
    TTaskEventSink Sink(QList<TEventType> *kinds = nullptr)
    {
        // The function captures this log by address, so the log must stay in place while the sink
        // is in use. Cancel is read at each event, which lets a test change it after the sink has
        // been handed over.
        return [this](QObject *sender, int objectId, bool &cancel, QString &function) {
            Fired << QStringLiteral("%1:%2").arg(objectId).arg(function);
            for (TEventType k : Cancel)
                if (function == EventTypeName(k))
                    cancel = true;
        };
    }
};

// The object ID given here is the number that appears before the colon in the log; tests give
// different ones to tell the report's, the template's and the preview object's events apart.
TTaskEvent *AddEvent(TTaskEvents *events, TEventType kind, int objectId)
{
    TTaskEvent *e = events->Add();
    e->SetType(kind);
    e->SetObjectID(objectId);
    e->SetFunction(EventTypeName(kind)); // the word names the kind, so the log shows which fired
    return e;
}

// Settings of the test go to a private folder, kept as the program keeps them (the registry kind).
void UseTemporarySettings(QTemporaryDir &dir)
{
    // The folder belongs to the caller, who has to keep it for as long as settings are read or
    // written. The kind set on the next line is what DefaultSaveType() without an argument returns
    // in the tests.
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    DefaultSaveType(stRegistry);
}

} // namespace

TEST(ReportTree, ItemsIdsHiddenPropertiesAndDefaultTemplates)
{
    TReportTreeItems items;
    // Asking for the next ID does not use it up: the folder added below still gets 1 and the
    // template 2.
    EXPECT_EQ(items.GetNextID(), 1);
    TReportTreeItem *folder = items.Add(0, rttFolder, QStringLiteral("Папка"));
    TReportTreeItem *tpl = items.Add(folder->ID(), rttTemplate, QStringLiteral("Список"));
    EXPECT_EQ(tpl->ID(), 2);
    EXPECT_EQ(items.GetNextID(), 3);
    // A folder hides three properties more than a template does: Events, PrintOptions and
    // AllowEdit.
    EXPECT_EQ(folder->GetHiddenProperties(), QStringLiteral("ID;FK_ID;Type;Caption;Template;Events;PrintOptions;AllowEdit"));
    EXPECT_EQ(tpl->GetHiddenProperties(), QStringLiteral("ID;FK_ID;Type;Caption;Template"));
    EXPECT_TRUE(tpl->Enabled());
    EXPECT_EQ(tpl->PrintOptions()->Copies(), 1);

    // Kind 0 is the upright sheet, 210 wide, and kind 1 the turned one, 297 wide. Both keep paper
    // size 9 and a left margin of 5.
    for (int kind : {0, 1}) {
        tpl->LoadDefaultTemplate(kind);
        TfrxReport r;
        r.LoadFromText(QString::fromUtf8(tpl->GetTemplateStream()));
        TfrxReportPage *page = r.Pages().at(0);
        EXPECT_EQ(page->PaperSize, 9);
        EXPECT_DOUBLE_EQ(page->PaperWidth, kind ? 297 : 210);
        EXPECT_DOUBLE_EQ(page->LeftMargin, 5);
        // FILTERLABEL is found here and FilterLabel a few lines below, so object names are looked
        // up without regard to case.
        for (const char *name : {"SysDate", "PageNum", "ReportTitle1", "FILTERVALUE", "FILTERLABEL", "Memo2",
                                 "MasterHeader1", "MasterData1", "MasterFooter1"})
            EXPECT_TRUE(r.FindObject(QString::fromLatin1(name))) << name;
        auto *label = dynamic_cast<TfrxMemoView *>(r.FindObject(QStringLiteral("FilterLabel")));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->Text(), QStringLiteral("Ограничение:"));
        EXPECT_EQ(label->SuppressText, QStringLiteral("--//--"));
        // Memo1 exists in the landscape template and must be missing from the portrait one.
        EXPECT_EQ(bool(r.FindObject(QStringLiteral("Memo1"))), kind == 1);
    }
    TTaskDModule module;
    // A kind past the two built-in ones gives an empty template, not an error.
    EXPECT_TRUE(module.GetTemplate(2).isEmpty());
}

TEST(ReportTree, FrameFiltersRemembersAndSelects)
{
    QTemporaryDir settings;
    UseTemporarySettings(settings);
    TForm form;
    form.SetName(QStringLiteral("TreeForm"));
    form.SetTag(1111);
    TReportTreeItems source;
    // Of these four items a single template can be used: one is disabled, and the last folder
    // holds nothing.
    TReportTreeItem *folder = source.Add(0, rttFolder, QStringLiteral("Папка"));
    TReportTreeItem *only = source.Add(folder->ID(), rttTemplate, QStringLiteral("Один"));
    TReportTreeItem *off = source.Add(0, rttTemplate, QStringLiteral("Выключен"));
    off->SetEnabled(false);
    source.Add(0, rttFolder, QStringLiteral("Пустая папка"));
    {
        auto *frame = SetupControl(new TReportTreeFrame(&form), QStringLiteral("Frame1"), &form, alClient);
        // Load answers 2 when one template is left, so there is nothing to choose and no tree is
        // built. It answers 1 when it has built a tree.
        EXPECT_EQ(frame->Load(&source), 2);
        EXPECT_EQ(frame->GetTemplateID(), only->ID()); // not the folder's
        EXPECT_FALSE(frame->TreeView());
        Free(frame);
    }
    // A second usable template is what makes the next frame build its tree.
    TReportTreeItem *second = source.Add(0, rttTemplate, QStringLiteral("Второй"));
    auto *frame = SetupControl(new TReportTreeFrame(&form), QStringLiteral("Frame2"), &form, alClient);
    int changes = 0;
    frame->OnChange = [&](QObject *, TTreeNode *) { ++changes; };
    ASSERT_EQ(frame->Load(&source), 1);
    ASSERT_TRUE(frame->TreeView());
    EXPECT_EQ(changes, 0); // building the tree tells nobody
    // The disabled template and the empty folder get no node.
    EXPECT_EQ(frame->TreeView()->NodeCount(), 3); // folder, its template, the second one
    // GetTemplateID gives the ID of the selected node whatever its type, so with a tree it can be
    // a folder's.
    EXPECT_EQ(frame->GetTemplateID(), folder->ID()); // nothing remembered: the first node
    TTreeNode *secondNode = frame->TreeView()->TopItem(1);
    frame->Locked = true;
    frame->TreeView()->SetSelected(secondNode);
    EXPECT_EQ(frame->GetTemplateID(), folder->ID()); // locked: the selection stays
    frame->Locked = false;
    frame->TreeView()->SetSelected(secondNode);
    // One change in all: the attempt made while locked was not reported.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(frame->GetTemplateID(), second->ID());
    EXPECT_EQ(secondNode->SelectedIndex(), 30);
    EXPECT_EQ(frame->TreeView()->TopItem(0)->ImageIndex(), 19);
    // built again: the remembered template is chosen; an ID that is gone chooses the first node
    ASSERT_EQ(frame->Load(&source), 1);
    // Selecting the node was enough to store the choice; nothing in the test saves it.
    EXPECT_EQ(frame->GetTemplateID(), second->ID());
    // 99 belongs to no item in the tree. It is written under the frame's own key, the place from
    // which Load reads the remembered template.
    TSave(frame, DefaultSaveType(), GetSaveKey(frame)).WriteInteger(QStringLiteral("TemplateID"), 99);
    ASSERT_EQ(frame->Load(&source), 1);
    EXPECT_EQ(frame->GetTemplateID(), folder->ID());
}

// Gives each test a report object, number 47, with two enabled templates: the order list, which
// runs over several pages, and the form for a single order. The data sets in items and the
// answering Host come from the base fixture, and events go to log.
class TaskReportTest : public ReportDbTest {
protected:
    void SetUp() override
    {
        ReportDbTest::SetUp();
        if (IsSkipped())
            return;
        // Done before the report object is made, so that nothing it remembers can land in the
        // user's own settings.
        UseTemporarySettings(settings);
        form.SetName(QStringLiteral("TaskForm"));
        form.SetTag(1111);
        report = new TTaskReport(&form, &Host);
        report->SetName(QStringLiteral("Report1"));
        report->SetOID(47);
        report->SetSink(log.Sink());
        list = report->TreeItems()->Add(0, rttTemplate, QStringLiteral("Список заказов"));
        // The 7 is the data set's number in the template; the prepared report must then hold a
        // data set named DBSet_7.
        list->SetTemplate(OrderListTemplate(7));
        orderForm = report->TreeItems()->Add(0, rttTemplate, QStringLiteral("Заказ"));
        orderForm->SetTemplate(OrderFormTemplate(7));
    }
    // Declared before the form, so the folder is removed after the form and what belongs to it
    // have been destroyed.
    QTemporaryDir settings;
    TForm form;
    TTaskReport *report = nullptr;
    TReportTreeItem *list = nullptr, *orderForm = nullptr;
    TSinkLog log;
};

TEST_P(TaskReportTest, BothTemplatesPreparedAndWrittenToPdf)
{
    // A local object on the fixture's form: it is destroyed when the test body ends, before the
    // form, and the report must not be shown through it afterwards.
    TfrxPreview preview(&form);
    report->SetPreviewControl(&preview);
    QTemporaryDir dir;
    ASSERT_TRUE(report->ShowTemplate(&items, list->ID()));
    TfrxReport *r = report->Report();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Name(), QStringLiteral("Report"));
    ASSERT_EQ(r->DataSets().size(), 1);
    EXPECT_EQ(r->DataSets().at(0)->Name(), QStringLiteral("DBSet_7"));
    const int pages = r->PreparedPages().Count();
    // With one page the checks of the repeated header and of the last page's number would say
    // little.
    ASSERT_GE(pages, 2);
    EXPECT_EQ(preview.PageCount(), pages);
    FindExportFilter(QStringLiteral("TfrxPDFExport"))->Export(r->PreparedPages(), dir.filePath(QStringLiteral("list.pdf")));
    const QString text = PdfText(dir.filePath(QStringLiteral("list.pdf")));
    EXPECT_TRUE(text.contains(QStringLiteral("Заказы покупателей")));
    EXPECT_TRUE(text.contains(QStringLiteral("Ограничение:")));
    EXPECT_TRUE(text.contains(QStringLiteral("Покупатель: Покупатель 1")));
    EXPECT_TRUE(text.contains(QStringLiteral("Покупатель: Покупатель 6")));
    // The sums fit amounts of ten times the order number, ten orders to a customer: 10 + 20 + … +
    // 100 = 550 for the first, 510 + … + 600 = 5550 for the sixth, and 18300 for all sixty.
    EXPECT_TRUE(text.contains(QStringLiteral("Итого по Покупатель 1: 550")));
    EXPECT_TRUE(text.contains(QStringLiteral("Итого по Покупатель 6: 5550")));
    EXPECT_TRUE(text.contains(QStringLiteral("Всего: 18300")));
    EXPECT_TRUE(text.contains(QStringLiteral("Стр. 1")));
    EXPECT_TRUE(text.contains(QStringLiteral("Стр. %1").arg(pages)));
    EXPECT_EQ(text.count(QStringLiteral("Примечание")), pages); // the header on every page

    ds->First();
    // The order form prints the current record, so the data set is moved first: four steps on from
    // the first is order 5, with the amount 50.
    ds->MoveBy(4);
    ASSERT_TRUE(report->ShowTemplate(&items, orderForm->ID()));
    FindExportFilter(QStringLiteral("TfrxPDFExport"))->Export(report->Report()->PreparedPages(), dir.filePath(QStringLiteral("form.pdf")));
    const QString form5 = PdfText(dir.filePath(QStringLiteral("form.pdf")));
    EXPECT_TRUE(form5.contains(QStringLiteral("Заказ № 5"))) << form5.toStdString();
    EXPECT_TRUE(form5.contains(QStringLiteral("Сумма: 50")));
    EXPECT_TRUE(form5.contains(QStringLiteral("Стр. 1")));

    // a folder, an unknown ID and an empty template show nothing
    TReportTreeItem *folder = report->TreeItems()->Add(0, rttFolder, QStringLiteral("Папка"));
    EXPECT_FALSE(report->ShowTemplate(&items, folder->ID()));
    // A refused template also hides the preview, so the earlier report does not stay on view under
    // the wrong choice.
    EXPECT_FALSE(preview.isVisible());
    EXPECT_FALSE(report->ShowTemplate(&items, 999));
    TReportTreeItem *empty = report->TreeItems()->Add(0, rttTemplate, QStringLiteral("Пустой"));
    EXPECT_FALSE(report->ShowTemplate(&items, empty->ID()));
}

TEST_P(TaskReportTest, ZoomAndCopiesAreRemembered)
{
    TfrxPreview preview(&form);
    report->SetPreviewControl(&preview);
    // not wired: page width, nothing written
    ASSERT_TRUE(report->ShowTemplate(&items, list->ID()));
    // Without a section the report has nowhere to remember a zoom and falls back to page width.
    EXPECT_EQ(preview.ZoomMode(), zmPageWidth);
    // From here on zoom and copies are stored, under a key made of the form's name and the
    // report's name.
    report->InitSection();
    EXPECT_EQ(report->Section(), QStringLiteral("TaskForm\\Report1"));
    ASSERT_TRUE(report->ShowTemplate(&items, list->ID()));
    preview.SetZoom(1.25);
    TSave save(report, DefaultSaveType(), report->Section());
    // The zoom is stored as a whole percentage: 1.25 becomes 125. The mode is stored beside it,
    // because a fixed factor and page width are restored differently.
    EXPECT_EQ(save.ReadInteger(QStringLiteral("XZoom"), 0), 125);
    EXPECT_EQ(save.ReadInteger(QStringLiteral("XZoomMode"), -1), int(zmDefault));
    // The zoom belongs to the report object, not to a template: what was set on the order list is
    // used for the order form too.
    ASSERT_TRUE(report->ShowTemplate(&items, orderForm->ID()));
    EXPECT_EQ(preview.ZoomMode(), zmDefault);
    EXPECT_DOUBLE_EQ(preview.Zoom(), 1.25);

    // printed through the print dialog with 3 copies: the next dialog of the template proposes 3
    list->PrintOptions()->SetShowDialog(true);
    ASSERT_TRUE(report->ShowTemplate(&items, list->ID()));
    TfrxReport *r = report->Report();
    bool allow = true;
    // Called directly, as the print button would: the handler fills in the proposed copies and may
    // clear allow. Nothing is remembered yet, so it proposes 1.
    r->OnClickPrintButton(allow);
    ASSERT_TRUE(allow);
    EXPECT_EQ(r->PrintOptions.Copies, 1);
    QTemporaryDir dir;
    // Printing goes to a PDF file, so the test needs no printer.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("p.pdf")));
    r->PrintOptions.Copies = 3; // what the user chose in the dialog
    // The dialog would set both numbers, so both are set here before printing.
    printer.setCopyCount(3);
    ASSERT_TRUE(r->PrintTo(printer));
    // Copies are kept for each template, with the template's ID at the end of the key, and they
    // are stored by the printing itself.
    EXPECT_EQ(TSave(report, DefaultSaveType(), report->Section()).ReadInteger(QStringLiteral("PrintCopies_%1").arg(list->ID()), 0), 3);
    ASSERT_TRUE(report->ShowTemplate(&items, list->ID()));
    allow = true;
    report->Report()->OnClickPrintButton(allow);
    EXPECT_EQ(report->Report()->PrintOptions.Copies, 3);

    // the template's print-button handler cancels printing
    AddEvent(list->Events(), etClickPrintBtn, 5);
    log.Cancel = {etClickPrintBtn};
    // The print dialog is switched on for this template, so the cancel has to take effect before
    // it opens; otherwise Print would wait for an answer that nobody gives.
    EXPECT_FALSE(report->Report()->Print());
    EXPECT_EQ(log.Fired.last(), QStringLiteral("5:etClickPrintBtn"));
}

TEST_P(TaskReportTest, ShowWithOneTemplateNeedsNoDialogAndFiresEvents)
{
    // With one template left, Show has nothing to ask and goes straight to the report.
    orderForm->SetEnabled(false);
    AddEvent(report->Events(), etBeforeShow, 1);
    AddEvent(report->Events(), etAfterShow, 2);
    ASSERT_TRUE(report->Show(&items));
    ASSERT_TRUE(report->Report());
    // No preview control was set in this test, which is why the report opens a window of its own.
    ASSERT_TRUE(report->Report()->PreviewForm()); // the report's own window
    EXPECT_TRUE(report->Report()->PreviewForm()->Widget()->isVisible());
    EXPECT_EQ(log.Fired, (QStringList{"1:etBeforeShow", "2:etAfterShow"}));
    report->Report()->PreviewForm()->Close();
    // a handler that cancels before the show stops it
    log.Fired.clear();
    log.Cancel = {etBeforeShow};
    EXPECT_FALSE(report->Show(&items));
    // The after-show event must be missing: a cancelled show ends right after the first event.
    EXPECT_EQ(log.Fired, (QStringList{"1:etBeforeShow"}));
    // no usable template: both events, nothing shown
    log.Cancel.clear();
    log.Fired.clear();
    list->SetEnabled(false);
    // Having nothing to show is not a failure: the call still returns true, unlike the cancelled
    // one above.
    ASSERT_TRUE(report->Show(&items));
    EXPECT_EQ(log.Fired, (QStringList{"1:etBeforeShow", "2:etAfterShow"}));
}

TEST_P(TaskReportTest, TemplateDialogChoiceCancelAndSidePreview)
{
    AddEvent(report->Events(), etAfterShow, 2);
    report->InitSection();
    // Cancel: nothing is shown, the after-show event still fires
    QTimer::singleShot(0, [] {
        // Runs inside the modal loop that Show starts below, since the timer fires as soon as that
        // loop processes events. A failed ASSERT here leaves this function, not the test.
        auto *dlg = qobject_cast<TReportTreeDialog *>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        dlg->SetModalResult(mrCancel);
    });
    // Cancelling the choice still counts as a completed Show; the missing Report() is what tells
    // the two outcomes apart.
    ASSERT_TRUE(report->Show(&items));
    EXPECT_FALSE(report->Report());
    EXPECT_EQ(log.Fired, (QStringList{"2:etAfterShow"}));

    // the side preview follows the choice; OK shows the chosen template
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<TReportTreeDialog *>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        EXPECT_EQ(dlg->Caption(), QStringLiteral("Выберите шаблон"));
        EXPECT_EQ(dlg->Width(), 310);
        EXPECT_FALSE(dlg->Preview());
        // Executing the action opens the side preview, and its check box follows.
        dlg->PreviewAction()->Execute();
        ASSERT_TRUE(dlg->Preview());
        ASSERT_TRUE(dlg->PreviewReport());
        EXPECT_TRUE(dlg->PreviewCheckBox()->Checked());
        EXPECT_EQ(dlg->PreviewReport()->Name(), QStringLiteral("PreviewReport"));
        // QRect::right() is the last column inside the frame, so the neighbouring window starts
        // one further on.
        EXPECT_EQ(dlg->Preview()->Left(), dlg->Widget()->frameGeometry().right() + 1);
        EXPECT_EQ(dlg->PreviewReport()->CurrentItem()->ID(), list->ID());
        // Selecting the second node has to renew the side preview at once, because the checks
        // follow without running the event loop.
        dlg->Frame()->TreeView()->SetSelected(dlg->Frame()->TreeView()->TopItem(1));
        EXPECT_EQ(dlg->PreviewReport()->CurrentItem()->ID(), orderForm->ID());
        EXPECT_TRUE(dlg->PreviewReport()->Report()->PreparedPages().PageText(0).contains(QStringLiteral("Заказ №")));
        // Set after the checks, so the test can see that the callback got this far and did not
        // stop at a failed assertion.
        checked = true;
        dlg->SetModalResult(mrOk);
    });
    ASSERT_TRUE(report->Show(&items));
    EXPECT_TRUE(checked);
    ASSERT_TRUE(report->CurrentItem());
    EXPECT_EQ(report->CurrentItem()->ID(), orderForm->ID());
    // The state of the side preview is stored for the form under the dialog's own name, not in the
    // report's section.
    TSave save(&form, DefaultSaveType(), QStringLiteral("ReportTreeDialog"));
    EXPECT_TRUE(save.ReadBool(QStringLiteral("PreviewTemplate"), false));
    if (report->Report() && report->Report()->PreviewForm())
        report->Report()->PreviewForm()->Close();
}

TEST_P(TaskReportTest, EmbeddedPreviewObject)
{
    TForm host;
    host.SetBounds(0, 0, 900, 600);
    // The object keeps a report of its own and takes the templates from the report passed to Show.
    // With several templates it puts a tree beside the preview; with a single one it shows that
    // directly.
    auto *pr = SetupControl(new TTaskPreviewReport(&host), QStringLiteral("PreviewReport1"), &host, alClient);
    pr->SetOID(48);
    // 47 is the number the fixture gave its report, 48 is this object's own.
    pr->SetObjectID(47);
    pr->SetDataSetItems(&items);
    pr->SetSink(log.Sink());
    AddEvent(pr->Events(), etBeforeShow, 3);
    AddEvent(pr->Events(), etAfterShow, 4);
    AddEvent(list->Events(), etBeforeShow, 5); // the template's own events do not fire here
    host.Widget()->show();
    pr->Show(report);
    EXPECT_EQ(log.Fired, (QStringList{"3:etBeforeShow", "4:etAfterShow"}));
    ASSERT_TRUE(pr->TreePanel());
    ASSERT_TRUE(pr->TreeFrame());
    ASSERT_TRUE(pr->OwnReport());
    // With an empty section the inner report remembers no zoom, hence the page width below, and
    // does not touch what the original report has stored.
    EXPECT_TRUE(pr->OwnReport()->Section().isEmpty());
    EXPECT_EQ(pr->OwnReport()->CurrentItem()->ID(), list->ID());
    EXPECT_EQ(pr->PreviewControl()->ZoomMode(), zmPageWidth);
    EXPECT_FALSE(pr->PreviewControl()->Buttons() & pbNavigator);
    // Counts the page buttons it meets, so that the visibility checks cannot pass merely because
    // the actions were not found.
    int pageButtons = 0;
    for (QToolBar *bar : pr->PreviewControl()->ToolBars())
        for (QAction *a : bar->actions())
            if (a->objectName() == QLatin1String("FirstB") || a->objectName() == QLatin1String("PageE")) {
                ++pageButtons;
                EXPECT_FALSE(a->isVisible());
                // The widget in the tool bar is checked apart from its action, as an action can be
                // hidden while a widget put there for it still shows.
                EXPECT_FALSE(bar->widgetForAction(a)->isVisible());
            }
    EXPECT_EQ(pageButtons, 2);
    pr->TreeFrame()->TreeView()->SetSelected(pr->TreeFrame()->TreeView()->TopItem(1));
    EXPECT_EQ(pr->OwnReport()->CurrentItem()->ID(), orderForm->ID());
    EXPECT_TRUE(pr->PreviewControl()->isVisible());
    EXPECT_TRUE(host.Widget()->grab().save(kvtest::ScreenshotPath(QStringLiteral("preview-report-object.png"))));

    // one template: no tree
    orderForm->SetEnabled(false);
    // Show reads the enabled flags again, so the tree from the first call has to go.
    pr->Show(report);
    EXPECT_FALSE(pr->TreePanel());
    EXPECT_EQ(pr->OwnReport()->CurrentItem()->ID(), list->ID());
    // none: the frame empties, no after-show, and "Print" does nothing
    list->SetEnabled(false);
    log.Fired.clear();
    pr->Show(report);
    // With no template left the object stops after the first event and drops its preview control.
    EXPECT_EQ(log.Fired, (QStringList{"3:etBeforeShow"}));
    EXPECT_FALSE(pr->PreviewControl());
    bool cancel = false;
    // Print has to cope with the missing preview control, and it leaves the cancel flag alone.
    pr->CallFunction(QStringLiteral("Print"), cancel);
    EXPECT_FALSE(cancel);
}

TEST_P(TaskReportTest, DesignerEditsAndTheQuestionDecides)
{
    // Shown once before designing, and its window closed again. The designer is then expected to
    // know the data set and its fields.
    ASSERT_TRUE(report->ShowTemplate(&items, orderForm->ID()));
    report->Report()->PreviewForm()->Close();
    const QString before = orderForm->Template();
    // The same edit is made twice. Answering No must leave the template as it was, answering Yes
    // must replace it.
    for (int answer : {mrNo, mrYes}) {
        Host.Answers = {answer};
        // DesignTemplate below blocks until the designer closes, so the editing is done by this
        // timer inside its loop.
        QTimer::singleShot(0, [&] {
            auto *designer = dynamic_cast<TfrxDesigner *>(report->FindComponent(QStringLiteral("Designer")));
            ASSERT_TRUE(designer);
            EXPECT_EQ(designer->Name(), QStringLiteral("Designer"));
            EXPECT_EQ(designer->DataSetNames(), QStringList{"DBSet_7"});
            EXPECT_EQ(designer->FieldNames(QStringLiteral("DBSet_7")), (QStringList{"NUM", "CUSTOMER", "AMOUNT", "NOTE"}));
            designer->Select(designer->Report()->FindObject(QStringLiteral("ReportTitle1")));
            TfrxView *memo = designer->AddObject(QStringLiteral("TfrxMemoView"));
            ASSERT_TRUE(memo);
            designer->SetBounds(0, 0, 200, 20);
            designer->Bind(QStringLiteral("DBSet_7"), QStringLiteral("NOTE"));
            designer->SetText(QStringLiteral("Изменено"));
            // Setting the text was the last step, so one Undo takes back that alone. The new
            // object and its binding remain, which keeps the report modified and puts DataField
            // into the saved template.
            EXPECT_TRUE(designer->Undo()); // the text goes, the binding stays
            EXPECT_TRUE(designer->Report()->Modified);
            // Even closing with OK does not save by itself: the question asked afterwards decides.
            designer->Window()->SetModalResult(mrOk);
        });
        const bool replaced = report->DesignTemplate(orderForm);
        EXPECT_EQ(replaced, answer == mrYes);
        ASSERT_FALSE(Host.Boxes.isEmpty());
        EXPECT_EQ(Host.Boxes.last().Text, QStringLiteral("Шаблон <Заказ> был изменен. Сохранить?"));
    }
    EXPECT_NE(orderForm->Template(), before);
    EXPECT_TRUE(orderForm->Template().contains(QStringLiteral("DataField=\"NOTE\"")));
}

// On the designer's page every object stands above the title of the band below its own, however far it reaches
// past its band's stored height: in a template loaded so (the order form's text runs below its title band), and
// after a text placed by the tool bar into a band chosen by a click on its title is stretched and another dragged
// below the band's edge with the mouse.
TEST_P(TaskReportTest, TheDesignersObjectsStayAboveTheNextBandsTitle)
{
    // the loaded template: the title band holds a text that reaches below the band's stored height
    {
        TfrxReport r;
        r.LoadFromText(orderForm->Template());
        auto *memo = dynamic_cast<TfrxMemoView *>(r.FindObject(QStringLiteral("Memo2")));
        ASSERT_TRUE(memo);
        auto *band = dynamic_cast<TfrxBand *>(memo->Parent());
        ASSERT_TRUE(band);
        // The band ends 10 below the top of its text, so a text taller than that hangs out of it.
        // This is the state the first check is made for.
        band->Height = memo->Top + 10;
        orderForm->SetTemplate(r.SaveToText());
    }
    ASSERT_TRUE(report->ShowTemplate(&items, orderForm->ID()));
    report->Report()->PreviewForm()->Close();
    Host.Answers = {mrNo};
    // Faults are gathered as sentences and checked at the end, so one run names each overlap with
    // its step. The list of steps shows that the callback went through to the last one.
    QStringList faults, steps;
    // Sends the event straight to the widget and returns once it has been handled. held gives the
    // buttons still down: the left one during press and moves, none on release.
    const auto send = [](QWidget *w, QEvent::Type type, const QPointF &at, Qt::MouseButtons held) {
        QMouseEvent e(type, at, QPointF(w->mapToGlobal(at.toPoint())), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    const auto clickAt = [&send](QWidget *w, const QPointF &at) {
        send(w, QEvent::MouseButtonPress, at, Qt::LeftButton);
        send(w, QEvent::MouseButtonRelease, at, Qt::NoButton);
    };
    // Moves in four equal parts, at a quarter, a half, three quarters and the full way, so the
    // page sees a drag and not a single jump.
    const auto drag = [&send](QWidget *w, const QPointF &from, const QPointF &to) {
        send(w, QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int i = 1; i <= 4; ++i)
            send(w, QEvent::MouseMove, from + (to - from) * i / 4, Qt::LeftButton);
        send(w, QEvent::MouseButtonRelease, to, Qt::NoButton);
    };
    QTimer::singleShot(0, [&] {
        auto *designer = dynamic_cast<TfrxDesigner *>(report->FindComponent(QStringLiteral("Designer")));
        ASSERT_TRUE(designer);
        QWidget *window = designer->Window()->Widget();
        // closed however the steps end, so a fault fails at once
        const auto close = qScopeGuard([designer] { designer->Window()->SetModalResult(mrCancel); });
        auto *page = window->findChild<QWidget *>(QStringLiteral("DesignPage"));
        ASSERT_TRUE(page);
        // the bands as the page shows them, top down
        const auto bands = [&] {
            // Sorted by where the titles stand on the page, because the stored order need not be
            // the order in which they are shown.
            std::vector<TfrxBand *> out = designer->Report()->Pages().at(0)->Bands();
            std::sort(out.begin(), out.end(),
                      [&](TfrxBand *a, TfrxBand *b) { return designer->TitleRect(a).top() < designer->TitleRect(b).top(); });
            return out;
        };
        // Compares the objects of each band with the title of the next one down. The last band has
        // none below it, and writing i + 1 < size() also holds for an empty list, where size() - 1
        // would wrap around.
        const auto check = [&](const QString &step) {
            steps << step;
            const std::vector<TfrxBand *> shown = bands();
            for (size_t i = 0; i + 1 < shown.size(); ++i) {
                const QRectF nextTitle = designer->TitleRect(shown[i + 1]);
                EXPECT_FALSE(nextTitle.isEmpty());
                for (TfrxView *v : shown[i]->Views()) {
                    const QRectF r = designer->ShownRect(v);
                    // Merely touching the title already counts as a fault: the bottom has to be
                    // truly above it.
                    if (!(r.bottom() < nextTitle.top()))
                        faults << QStringLiteral("%1: %2 (bottom %3) over the title of %4 (top %5)")
                                      .arg(step, v->Name)
                                      .arg(r.bottom())
                                      .arg(shown[i + 1]->Name)
                                      .arg(nextTitle.top());
                }
            }
        };
        check(QStringLiteral("loaded"));

        // a band chosen by a click on its title, a text placed into it from the tool bar
        TfrxBand *header = bands().at(1);
        clickAt(page, designer->TitleRect(header).center());
        // The tool bar puts new objects into the selected band, so this has to hold before a text
        // is placed.
        ASSERT_EQ(designer->Selected(), header);
        QToolButton *text = nullptr;
        for (QToolButton *b : window->findChildren<QToolButton *>())
            if (b->text() == QStringLiteral("Текст") && b->isVisible())
                text = b;
        ASSERT_TRUE(text);
        // Returns the new object only if the band gained exactly one, taking the last in its list;
        // otherwise null, for instance when the text went into another band.
        const auto place = [&]() -> TfrxView * {
            const size_t before = header->Views().size();
            clickAt(text, QPointF(text->rect().center()));
            return header->Views().size() == before + 1 ? header->Views().back() : nullptr;
        };
        TfrxView *stretched = place();
        ASSERT_TRUE(stretched);
        check(QStringLiteral("placed"));

        // stretched by its corner far below the band's edge
        const QRectF r1 = designer->ShownRect(stretched);
        // Starts one unit inside the corner to hit it, and ends the band's height plus 40 lower,
        // so the text reaches below the band wherever in it the drag began.
        drag(page, r1.bottomRight() - QPointF(1, 1), r1.bottomRight() + QPointF(0, header->Height + 40));
        EXPECT_GT(stretched->Top + stretched->Height, header->Height) << "the corner was dragged";
        check(QStringLiteral("stretched"));

        // another placed into the same band (the stretched one is still chosen there) and dragged below its edge
        TfrxView *moved = place();
        ASSERT_TRUE(moved);
        const QRectF r2 = designer->ShownRect(moved);
        // A point inside the text but away from its corners, so the drag moves the text instead of
        // stretching it.
        const QPointF grip = r2.center() - QPointF(r2.width() / 4, 0);
        // The way down is longer than the band is high, so the text's top ends below the band's
        // edge, which the next check confirms.
        drag(page, grip, grip + QPointF(20, header->Height + 60));
        EXPECT_GT(moved->Top, header->Height) << "the text was dragged";
        check(QStringLiteral("moved"));

        // as the user sees it once the drags are over: the scroll area shows its bars from the event loop
        QApplication::processEvents();
        auto *scroll = window->findChild<QScrollArea *>();
        ASSERT_TRUE(scroll);
        // Works in both directions: the bar must be there when the page is wider than the view and
        // must be absent when it fits.
        EXPECT_EQ(scroll->horizontalScrollBar()->isVisible(), page->width() > scroll->viewport()->width())
            << "a page wider than its view is reached by the scroll bar";
        EXPECT_TRUE(window->grab().save(ScreenshotPath(QStringLiteral("report-designer-tall-objects.png"))));
    });
    report->DesignTemplate(orderForm);
    // A failed assertion leaves the callback early without ending the test; a shortened list of
    // steps is how that shows up here.
    EXPECT_EQ(steps, (QStringList{"loaded", "placed", "stretched", "moved"}));
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

// Every kind of band the designer's "Бэнд" menu adds, chosen there by clicks, is titled on the page in the user's
// words with its name, and the title fits the band's width.
TEST_P(TaskReportTest, TheDesignersBandTitlesAreRussianAndWhole)
{
    ASSERT_TRUE(report->ShowTemplate(&items, orderForm->ID()));
    report->Report()->PreviewForm()->Close();
    QStringList added, titles, faults;
    Host.Answers = {mrNo};
    // Presses and releases at the same point. The button counts as held during the press and no
    // longer during the release.
    const auto click = [](QWidget *w, const QPoint &at) {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(w, &e);
        }
    };
    QTimer::singleShot(0, [&] {
        auto *designer = dynamic_cast<TfrxDesigner *>(report->FindComponent(QStringLiteral("Designer")));
        ASSERT_TRUE(designer);
        QWidget *window = designer->Window()->Widget();
        QToolButton *bands = nullptr;
        for (QToolButton *b : window->findChildren<QToolButton *>())
            if (b->text() == QStringLiteral("Бэнд") && b->isVisible())
                bands = b;
        ASSERT_TRUE(bands);
        // Choosing an item closes the menu, so the menu is opened afresh for each one. With nine
        // items, more is true for i from 0 to 7 and false for 8, which ends the loop after the
        // ninth.
        for (int i = 0;; ++i) {
            bool more = false;
            // Started before the click, because the click may not return until the menu has
            // closed. The index is captured by value; the results go to the outer variables by
            // reference.
            QTimer::singleShot(50, [&, i, click] {
                auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                // With no menu open, more stays false and the loop ends instead of trying for
                // ever.
                if (!menu)
                    return;
                const QList<QAction *> actions = menu->actions();
                more = i + 1 < actions.size();
                if (i < actions.size()) {
                    added << actions[i]->text();
                    // Clicked at its place in the menu, the way a user would, not triggered
                    // through the action.
                    click(menu, menu->actionGeometry(actions[i]).center());
                } else
                    menu->close();
            });
            click(bands, bands->rect().center());
            QApplication::processEvents();
            if (!more)
                break;
        }
        const QFont font(QStringLiteral("Arial"), 8);
        // Titles are measured in Arial 8 with 4 to spare: a title 100 wide needs a band of at
        // least 104.
        const QFontMetrics fm(font);
        for (TfrxBand *band : designer->Report()->Pages().at(0)->Bands()) {
            const QString title = TfrxDesigner::BandTitle(band);
            titles << title;
            // A title passes when it holds no class name and at least one Cyrillic letter.
            if (title.contains(QStringLiteral("Tfrx")) ||
                !std::any_of(title.begin(), title.end(), [](QChar c) { return c.script() == QChar::Script_Cyrillic; }))
                faults << QStringLiteral("not in the user's words: ") + title;
            if (!title.endsWith(QStringLiteral(": ") + band->Name))
                faults << QStringLiteral("without its name: ") + title;
            if (fm.horizontalAdvance(title) + 4 > band->Width)
                faults << QStringLiteral("wider than its band: ") + title;
        }
        EXPECT_TRUE(window->grab().save(ScreenshotPath(QStringLiteral("report-designer-bands.png"))));
        designer->Window()->SetModalResult(mrCancel);
    });
    report->DesignTemplate(orderForm);
    EXPECT_EQ(added.size(), 9) << added.join(u'|').toStdString();
    // Each menu text must return as the beginning of a title. More than one match is fine, as the
    // template may already have had a band of that kind.
    for (const QString &kind : added)
        EXPECT_EQ(titles.filter(kind + QStringLiteral(": ")).size() >= 1, true) << kind.toStdString();
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

// The designer's page is reached whole by its scroll bars at the window's opening size, a landscape sheet as a
// portrait one: scrolled to its end by the keyboard, the sheet's right edge and its last band stand in sight. The
// page grows with a text dragged by the mouse past its band's right edge (the text is reached so too) and
// shrinks back when the drag is undone by the tool bar.
TEST_P(TaskReportTest, TheDesignersPageIsReachedWholeByScrolling)
{
    struct Case {
        const char *name;
        bool landscape;
    };
    const auto send = [](QWidget *w, QEvent::Type type, const QPointF &at, Qt::MouseButtons held) {
        QMouseEvent e(type, at, QPointF(w->mapToGlobal(at.toPoint())), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    for (const Case &c : {Case{"portrait", false}, Case{"landscape", true}}) {
        SCOPED_TRACE(c.name);
        {
            TfrxReport r;
            r.LoadFromText(OrderFormTemplate(7));
            TfrxReportPage *page = r.Pages().at(0);
            if (c.landscape) {
                // Sides, flag and band widths are changed together: bands left at their old width
                // would end where the upright sheet did, and the wide part would go untested.
                std::swap(page->PaperWidth, page->PaperHeight);
                page->Landscape = true;
                for (TfrxBand *b : page->Bands())
                    b->Width = page->BodyWidth();
            }
            orderForm->SetTemplate(r.SaveToText());
        }
        ASSERT_TRUE(report->ShowTemplate(&items, orderForm->ID()));
        report->Report()->PreviewForm()->Close();
        Host.Answers = {mrNo};
        // Declared inside the loop, so each sheet starts with empty lists and the expected steps
        // are the same for both.
        QStringList faults, steps;
        QTimer::singleShot(0, [&] {
            auto *designer = dynamic_cast<TfrxDesigner *>(report->FindComponent(QStringLiteral("Designer")));
            ASSERT_TRUE(designer);
            QWidget *window = designer->Window()->Widget();
            const auto close = qScopeGuard([designer] { designer->Window()->SetModalResult(mrCancel); });
            // Lets the window finish its layout, as the sizes of page and view are read below.
            QApplication::processEvents();
            auto *page = window->findChild<QWidget *>(QStringLiteral("DesignPage"));
            ASSERT_TRUE(page);
            // A scroll area keeps its widget inside a viewport, so the area itself is two parents
            // up from the page.
            auto *scroll = qobject_cast<QScrollArea *>(page->parentWidget()->parentWidget());
            ASSERT_TRUE(scroll);
            QWidget *viewport = scroll->viewport();
            // the far corner of what the page draws: the sheet's body and every band and object on it
            const auto farCorner = [&] {
                TfrxReportPage *sheet = designer->Report()->Pages().at(0);
                // Starts with a strip as wide as the sheet's body, so the width counts even where
                // no band reaches the edge; bands and objects then enlarge it.
                QRectF all(10, 10, sheet->BodyWidth(), 1);
                for (TfrxBand *b : sheet->Bands()) {
                    all |= designer->ShownRect(b);
                    for (TfrxView *v : b->Views())
                        all |= designer->ShownRect(v);
                }
                return all.bottomRight();
            };
            // scrolled to the end by the keyboard on each bar, the far corner is in sight
            const auto check = [&](const QString &step) {
                steps << step;
                // A changed page size reaches the scroll bars through the event loop; pressing End
                // before that would stop at the old limit.
                QApplication::processEvents();
                // Used for two checks: after scrolling, this corner must be in sight, and the page
                // may reach at most 40 beyond it, which catches a page that grows too far or does
                // not shrink back.
                const QPointF corner = farCorner();
                for (QScrollBar *bar : {scroll->horizontalScrollBar(), scroll->verticalScrollBar()}) {
                    bar->setFocus();
                    QTest::keyClick(bar, Qt::Key_End);
                }
                // The position within the viewport depends on how far the page is scrolled, so it
                // is worked out after both End keys.
                const QPoint seen = page->mapTo(viewport, corner.toPoint());
                if (!viewport->rect().contains(seen))
                    faults << QStringLiteral("%1: the corner %2,%3 of the page %4x%5 stands at %6,%7 of a view %8x%9, "
                                             "scrolled to %10,%11")
                                  .arg(step)
                                  .arg(corner.x())
                                  .arg(corner.y())
                                  .arg(page->width())
                                  .arg(page->height())
                                  .arg(seen.x())
                                  .arg(seen.y())
                                  .arg(viewport->width())
                                  .arg(viewport->height())
                                  .arg(scroll->horizontalScrollBar()->value())
                                  .arg(scroll->verticalScrollBar()->value());
                // and no larger than what it draws: the bars end at the page's edge
                if (page->width() > corner.x() + 40 || page->height() > corner.y() + 40)
                    faults << QStringLiteral("%1: the page %2x%3 is larger than what it draws (to %4,%5)")
                                  .arg(step)
                                  .arg(page->width())
                                  .arg(page->height())
                                  .arg(corner.x())
                                  .arg(corner.y());
            };
            check(QStringLiteral("opened"));
            // The size at opening is the yardstick: the page must be wider after the drag and
            // exactly this size after the undo.
            const QSize opened = page->size();
            // If the sheet fitted the view there would be nothing to scroll sideways, and the
            // check above would pass for the wrong reason.
            EXPECT_GT(opened.width(), viewport->width()) << "the sheet is wider than the view at the opening size";
            const QString shot = QStringLiteral("report-designer-scrolled-%1.png").arg(QLatin1String(c.name));
            EXPECT_TRUE(window->grab().save(ScreenshotPath(shot)));

            // a text of the title dragged past its band's right edge
            for (QScrollBar *bar : {scroll->horizontalScrollBar(), scroll->verticalScrollBar()}) {
                // Back to the start on both bars, so the drag begins from an unscrolled page.
                bar->setFocus();
                QTest::keyClick(bar, Qt::Key_Home);
            }
            auto *label = dynamic_cast<TfrxView *>(designer->Report()->FindObject(QStringLiteral("FilterLabel")));
            ASSERT_TRUE(label);
            const QRectF r = designer->ShownRect(label);
            const QPointF grip = r.center() - QPointF(r.width() / 4, 0);
            // One full page width to the right, which is bound to carry the text past the sheet's
            // edge.
            const QPointF to = grip + QPointF(page->width(), 0);
            send(page, QEvent::MouseButtonPress, grip, Qt::LeftButton);
            for (int i = 1; i <= 4; ++i)
                send(page, QEvent::MouseMove, grip + (to - grip) * i / 4, Qt::LeftButton);
            send(page, QEvent::MouseButtonRelease, to, Qt::NoButton);
            EXPECT_GT(label->Left + label->Width, opened.width()) << "the text was dragged";
            check(QStringLiteral("dragged"));
            EXPECT_GT(page->width(), opened.width());

            QToolButton *undo = nullptr;
            for (QToolButton *b : window->findChildren<QToolButton *>())
                if (b->text() == QStringLiteral("Отменить") && b->isVisible())
                    undo = b;
            ASSERT_TRUE(undo);
            // The four mouse moves have to count as one step, since a single click on undo must
            // restore the opening size.
            QTest::mouseClick(undo, Qt::LeftButton);
            check(QStringLiteral("undone"));
            EXPECT_EQ(page->size(), opened) << "the page shrinks back";
        });
        report->DesignTemplate(orderForm);
        EXPECT_EQ(steps, (QStringList{"opened", "dragged", "undone"}));
        EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
    }
}

// Supplies the engines for the TEST_P cases above; the plain TEST cases in this file use no
// database and run once.
KV_DB_TEST_ENGINES(TaskReportTest);

TEST(ReportObjects, MadeByTypeAndStoredInTheTaskText)
{
    RegisterReportClasses();
    // Declared before the two pointers, so it is destroyed after them: the objects are gone before
    // their owner clears up what it still holds.
    TForm owner;
    std::unique_ptr<QObject> made(CreateTaskObject(obtReport, &owner));
    auto *report = qobject_cast<TTaskReport *>(made.get());
    ASSERT_TRUE(report);
    std::unique_ptr<QObject> preview(CreateTaskObject(obtPreviewReport, &owner));
    ASSERT_TRUE(qobject_cast<TTaskPreviewReport *>(preview.get()));

    TReportTreeItem *folder = report->TreeItems()->Add(0, rttFolder, QStringLiteral("Отчёты"));
    // The angle brackets in the caption test the escaping, because the task text is itself made of
    // tags.
    TReportTreeItem *tpl = report->TreeItems()->Add(folder->ID(), rttTemplate, QStringLiteral("Список <заказов>"));
    tpl->LoadDefaultTemplate(1);
    tpl->PrintOptions()->SetCopies(2);
    tpl->SetAllowEdit(true);
    AddEvent(tpl->Events(), etClickPrintBtn, 9);
    const QString text = ObjectToText(report);
    TTaskReport back;
    ObjectFromText(&back, text);
    // The items are stored as a flat list in the order they were added, so index 1 is the
    // template; its folder is known by ID alone.
    ASSERT_EQ(back.TreeItems()->Count(), 2);
    TReportTreeItem *t = back.TreeItems()->GetItem(1);
    EXPECT_EQ(t->Caption(), QStringLiteral("Список <заказов>"));
    EXPECT_EQ(t->Template(), tpl->Template()); // the template document survives the task text
    EXPECT_EQ(t->PrintOptions()->Copies(), 2);
    EXPECT_TRUE(t->AllowEdit());
    ASSERT_EQ(t->Events()->Count(), 1);
    EXPECT_EQ(t->Events()->GetItem(0)->ObjectID(), 9);
    // Writing the copy out again must give the same text, which also covers properties not
    // compared one by one above.
    EXPECT_EQ(ObjectToText(&back), text);
}
