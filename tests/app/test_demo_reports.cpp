// The demo's order task prints: its report object (the list by customer on the built-in portrait
// template, and the one-order form) and the preview-report object of its second form, made from the
// stored task text and run on the demo tables of both engines.
#include "app/ProgramHost.h"
#include "controls/TaskForms.h"
#include "foundation/Serializer.h"
#include "runner/TaskMainFrame.h"
#include "tests/components/Modal.h"
#include "tests/runner/RunnerEnv.h"
#include "platform/report/ReportExport.h"
#include "platform/db/DbQuery.h"
#include "platform/db/Fields.h"
#include "app/Startup.h"
#include "services/TaskPreviewReport.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "tests/app/test_workspace_env.h"
#include "tests/common/Screenshots.h"

#include <QDir>
#include <QProcess>
#include <QDeadlineTimer>
#include <QTemporaryDir>

using namespace kv;
using namespace kvtest;

namespace {

QString PdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class DemoReports : public WorkspaceTest {
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        RegisterProgramClasses();
        task.LoadFromText(LoadTreeText(Ids[QStringLiteral("Заказы")], Admin.get()));
        for (int i = 0; i < task.Objects()->Count(); ++i) {
            TTaskCollectionObject *row = task.Objects()->GetItem(i);
            if (row->Type() != obtDataSet && row->Type() != obtReport && row->Type() != obtPreviewReport)
                continue;
            QObject *o = CreateTaskObject(row->Type(), &form);
            ObjectFromText(o, row->XML());
            made[row->ID()] = o;
            rows[row->ID()] = row;
        }
    }
    // The data sets the templates print, opened on the session as the runner opens them; the lines
    // follow the chosen order.
    void OpenDataSets()
    {
        for (auto &[id, o] : made)
            if (auto *ds = qobject_cast<TTaskDataSet *>(o)) {
                ds->SetSaveType(stNone);
                ds->SetSession(Admin.get());
            }
        // the grid's orders and the list take the task's filters, here restricting nothing: no city checked, no
        // month, payment or date
        for (const int id : {3, 7}) {
            auto *orders = qobject_cast<TTaskDataSet *>(made[id]);
            orders->DeclareVariable(QStringLiteral("CITIES"), otObject);
            orders->SetComplexVariable(QStringLiteral("CITIES"), {});
            orders->DeclareVariable(QStringLiteral("MONTH"), otDate);
            orders->DeclareVariable(QStringLiteral("PAYMENT"), otInteger);
            orders->DeclareVariable(QStringLiteral("DATE_FROM"), otDate);
            orders->Open();
            items.Add(rows[id], orders);
        }
        // the order chosen in the grid; the list by customer stands on another
        auto *orders = qobject_cast<TTaskDataSet *>(made[3]);
        auto *lines = qobject_cast<TTaskDataSet *>(made[5]);
        orders->Locate(QStringLiteral("ID"), 17);
        qobject_cast<TTaskDataSet *>(made[7])->Locate(QStringLiteral("ID"), 18);
        lines->DeclareVariable(QStringLiteral("ID"), otInteger);
        lines->SetVariable(QStringLiteral("ID"), orders->FieldByName(QStringLiteral("ID"))->Value());
        lines->Open();
        items.Add(rows[5], lines);
    }
    TTask task;
    TForm form;
    std::map<int, QObject *> made;
    std::map<int, TTaskCollectionObject *> rows;
    TDataSetItems items;
};

TEST_P(DemoReports, ListByCustomerAndOrderFormToPdf)
{
    auto *report = qobject_cast<TTaskReport *>(made[8]);
    ASSERT_TRUE(report);
    ASSERT_EQ(report->TreeItems()->Count(), 2);
    OpenDataSets();
    QTemporaryDir dir;
    TfrxPreview preview(&form);
    report->SetPreviewControl(&preview);
    ASSERT_TRUE(report->ShowTemplate(&items, 1));
    // the preview's export waits for the pages still being prepared
    preview.Export(FindExportFilter(QStringLiteral("TfrxPDFExport")), dir.filePath(QStringLiteral("list.pdf")));
    const int pages = report->Report()->PreparedPages().Count();
    ASSERT_GT(pages, 10);
    const QString list = PdfText(dir.filePath(QStringLiteral("list.pdf")));
    EXPECT_TRUE(list.contains(QStringLiteral("Заказы по покупателям")));
    EXPECT_TRUE(list.contains(QStringLiteral("Покупатель: ")));
    EXPECT_TRUE(list.contains(QStringLiteral("Итого по ")));
    EXPECT_TRUE(list.contains(QStringLiteral("Всего заказов: ")));
    EXPECT_TRUE(list.contains(QStringLiteral("Стр. 1 из %1").arg(pages)));
    EXPECT_TRUE(list.contains(QStringLiteral("Стр. %1 из %1").arg(pages)));
    // a group's total reads as its rows, in the field's money format
    auto flat = [](QString t) { return t.replace(QChar(0xA0), u' '); };
    const QString shown = flat(list);
    for (int customer : {1, 2, 10}) {
        TDbQuery q(Admin.get(), QStringLiteral("select coalesce(sum(l.qty * l.price), 0) from demo_orders o "
                                               "join demo_order_lines l on l.order_id = o.id where o.customer_id = %1")
                                    .arg(customer));
        q.Execute();
        const QString total = flat(FormatFloat(QStringLiteral("#,##0.00"), q.Field(0).toDouble()));
        EXPECT_TRUE(shown.contains(QStringLiteral("Итого по Клиент %1: %2").arg(customer).arg(total)))
            << customer << " " << total.toStdString();
    }
    // customers follow by number: 1, 2, … 9, 10, not 1, 10, 100
    QStringList lines = shown.split(u'\n');
    for (QString &line : lines)
        line = line.trimmed();
    QList<qsizetype> at;
    for (int customer : {1, 2, 9, 10, 11, 100})
        at << lines.indexOf(QStringLiteral("Покупатель: Клиент %1").arg(customer));
    for (qsizetype i = 0; i < at.size(); ++i) {
        EXPECT_GE(at[i], 0) << i;
        if (i > 0) {
            EXPECT_LT(at[i - 1], at[i]) << i;
        }
    }

    ASSERT_TRUE(report->ShowTemplate(&items, 2));
    preview.Export(FindExportFilter(QStringLiteral("TfrxPDFExport")), dir.filePath(QStringLiteral("form.pdf")));
    const QString order = PdfText(dir.filePath(QStringLiteral("form.pdf")));
    EXPECT_TRUE(order.contains(QStringLiteral("Заказ № 17"))) << order.toStdString();
    EXPECT_TRUE(order.contains(QStringLiteral("Итого: ")));
    EXPECT_TRUE(order.contains(QStringLiteral("Стр. 1")));
}

TEST_P(DemoReports, PreviewReportObjectOnTheSecondForm)
{
    auto *pr = qobject_cast<TTaskPreviewReport *>(made[10]);
    ASSERT_TRUE(pr);
    EXPECT_EQ(pr->ObjectID(), 8);
    OpenDataSets();
    TForm host;
    host.SetBounds(0, 0, 1000, 700);
    pr->SetAlign(alClient);
    pr->SetParent(&host);
    pr->SetDataSetItems(&items);
    host.Widget()->show();
    pr->Show(qobject_cast<TTaskReport *>(made[pr->ObjectID()]));
    ASSERT_TRUE(pr->TreeFrame());
    ASSERT_TRUE(pr->PreviewControl());
    EXPECT_GT(pr->PreviewControl()->PageCount(), 0);
    EXPECT_TRUE(host.Widget()->grab().save(kvtest::ScreenshotPath(QStringLiteral("demo-preview-report.png"))));
    pr->SetParent(nullptr);
}

TEST_P(DemoReports, TheTaskFrameRunsTheOrdersTaskWithItsReportObjects)
{
    kvtest::DialogAnswerer answers; // any message would be a failure of the demo
    TProgramHost host(Admin.get());
    auto *frame = Create<TTaskMainFrame>(nullptr, &host);
    frame->SetBounds(0, 0, 1000, 700);
    frame->OpenTask(Ids[QStringLiteral("Заказы")], nullptr, false);
    // the orders' state comes from kv.ncon, on SQLite too
    auto *orders = qobject_cast<TTaskDataSet *>(frame->LiveObject(3));
    ASSERT_TRUE(orders);
    bool cancel = false;
    QString open = QStringLiteral("Open");
    frame->ObjectCommand(frame->Root(), 3, cancel, open);
    ASSERT_TRUE(orders->Active()) << answers.Texts.join(u'|').toStdString();
    EXPECT_FALSE(orders->FieldByName(QStringLiteral("STATE"))->AsString().isEmpty());
    frame->ObjectCommand(frame->Root(), 7, cancel, open); // the list's data set
    ASSERT_TRUE(qobject_cast<TTaskReport *>(frame->LiveObject(8)));
    EXPECT_EQ(frame->ReportDataSets()->Count(), 3);

    // the second form holds the preview: "Show" prepares the report's templates in it
    int pages = 0;
    bool tree = false;
    kv::test::OnModal([&](TControl *w) {
        auto *form = dynamic_cast<TTaskForm *>(w);
        ASSERT_NE(form, nullptr);
        auto *preview = qobject_cast<TTaskPreviewReport *>(frame->LiveObject(10));
        ASSERT_NE(preview, nullptr);
        bool c = false;
        QString show = QStringLiteral("Show");
        frame->ObjectCommand(frame->Root(), 10, c, show);
        tree = preview->TreeFrame() != nullptr;
        // the preview opens at its first pages and prepares the rest between events
        TfrxReport *shown = preview->PreviewControl() ? preview->PreviewControl()->Report() : nullptr;
        EXPECT_TRUE(shown && shown->Preparing());
        for (QDeadlineTimer deadline(60000); shown && shown->Preparing() && !deadline.hasExpired();)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        pages = preview->PreviewControl() ? preview->PreviewControl()->PageCount() : 0;
        form->Close();
    });
    QString create = QStringLiteral("Create");
    frame->ObjectCommand(frame->Root(), 9, cancel, create);
    EXPECT_TRUE(tree);
    EXPECT_GT(pages, 10);
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join(u'|').toStdString();
    Free(frame);
}

KV_DB_TEST_ENGINES(DemoReports);
