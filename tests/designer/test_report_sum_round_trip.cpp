// Tried as a user: in the task designer on the demo's orders, a sum is added to the list template in the
// report designer, the task is saved with a comment, and the saved task prints that sum into a PDF
// (read back with pdftotext), on both engines; the designer window is pictured along the way.
#include "DemoTaskDbEnv.h"
#include "TaskDesignerEnv.h"

#include "designer/ReportFrame.h"
#include "foundation/Serializer.h"
#include "platform/report/ReportDesigner.h"
#include "platform/report/ReportExport.h"
#include "services/TaskReport.h"
#include "taskmodel/ObjectFactory.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/TaskDataSet.h"
#include "tests/common/Screenshots.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

namespace kvtest {

namespace {

class ReportSumRoundTrip : public TaskDesignerTest {};

// The "-" argument sends pdftotext's output to stdout instead of a file, and "-layout" keeps words
// of one printed line together. If the program does not start, the result is an empty string,
// which then fails the caller's pattern match rather than passing unnoticed.
QString PdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST_P(ReportSumRoundTrip, ASumAddedInTheDesignerIsPrintedByTheSavedTask)
{
    SeedDemoTables(Admin.get(), IsPg());
    TMessageBoxAnswerer boxes; // "Сохранить?" of the changed template: Yes
    TTaskDesignerDialog *d = Designer(TaskID);
    auto *frame = dynamic_cast<TDesignReportFrame *>(SelectInDataContainer(d, 8));
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->Preview(), nullptr) << "the first template is previewed";
    EXPECT_EQ(TItemTreeFrame::ItemCaption(frame->CurrentItem()), QStringLiteral("Заказы по покупателям"));

    // DBSet_7 is the report's name for the task's data set with ID 7, the one opened again below
    // to work out the expected figure. MasterData1 is the band whose rows the sum runs over.
    const QString sum = QStringLiteral("Сумма всех заказов: [SUM(<DBSet_7.\"AMOUNT\">,MasterData1)]");
    Host.Answers << mrYes;
    // The template designer opens modally inside Execute() further down, so the edits are queued
    // first and run from its event loop. Setting the modal result at the end is what lets
    // Execute() return.
    QTimer::singleShot(0, [&] {
        auto *designer = dynamic_cast<TfrxDesigner *>(frame->Report()->FindComponent(QStringLiteral("Designer")));
        ASSERT_TRUE(designer);
        designer->Select(designer->Report()->FindObject(QStringLiteral("MasterFooter1")));
        ASSERT_TRUE(designer->AddObject(QStringLiteral("TfrxMemoView")));
        designer->SetBounds(360, 0, 395, 20);
        designer->SetText(sum);
        designer->Window()->SetModalResult(mrOk);
    });
    // The enabled state is worked out when the action updates, so it is refreshed by hand before
    // it is checked.
    frame->EditTemplateAction->Update();
    ASSERT_TRUE(frame->EditTemplateAction->Enabled());
    frame->EditTemplateAction->Execute();
    ASSERT_TRUE(frame->CurrentItem()->property("Template").toString().contains(QStringLiteral("Сумма всех заказов")));
    EXPECT_NE(frame->Preview(), nullptr);
    EXPECT_TRUE(d->grab().save(ScreenshotPath(QStringLiteral("designer-report-sum-%1.png").arg(QString::fromStdString(GetParam())))));

    ASSERT_TRUE(SaveWithComment(d, QStringLiteral("Сумма всех заказов в списке")));

    // the saved task prints the sum of the orders it lists
    TTask stored(nullptr);
    // The task is rebuilt from the stored text, not from the open designer, so the printed sum can
    // only come from what the save wrote.
    stored.LoadFromText(CurrentText());
    TForm owner;
    auto *orders = qobject_cast<TTaskDataSet *>(CreateTaskObject(obtDataSet, &owner));
    auto *report = qobject_cast<TTaskReport *>(CreateTaskObject(obtReport, &owner));
    ASSERT_TRUE(orders && report);
    ObjectFromText(orders, stored.Objects()->FindByID(7)->XML());
    ObjectFromText(report, stored.Objects()->FindByID(8)->XML());
    orders->SetSaveType(stNone);
    orders->SetSession(Admin.get());
    // No filter controls are built here, so the variables of the query are declared by hand before
    // Open(). CITIES gets an empty list; the two dates and PAYMENT are declared without a value.
    orders->DeclareVariable(QStringLiteral("CITIES"), otObject);
    orders->SetComplexVariable(QStringLiteral("CITIES"), {});
    for (const char *name : {"MONTH", "DATE_FROM"})
        orders->DeclareVariable(QString::fromLatin1(name), otDate);
    orders->DeclareVariable(QStringLiteral("PAYMENT"), otInteger);
    orders->Open();
    double expected = 0;
    for (orders->First(); !orders->Eof(); orders->Next())
        expected += orders->FieldByName(QStringLiteral("AMOUNT"))->AsFloat();
    // Without this an empty data set would let a printed zero pass as the right sum.
    ASSERT_GT(expected, 0);
    TDataSetItems items;
    // Pairs the stored object with the live data set, so the report prints the very rows that were
    // just added up.
    items.Add(stored.Objects()->FindByID(7), orders);
    TfrxPreview preview(&owner);
    report->SetPreviewControl(&preview);
    ASSERT_TRUE(report->ShowTemplate(&items, 1));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    preview.Export(FindExportFilter(QStringLiteral("TfrxPDFExport")), pdf);
    const QString text = PdfText(pdf);
    // The captured figure may hold digit groups split by plain or non-breaking spaces, and a comma
    // or a point before the decimals.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Сумма всех заказов: ([0-9][0-9 \\x{a0},.]*)")).match(text);
    ASSERT_TRUE(m.hasMatch()) << text.right(600).toStdString();
    QString number = m.captured(1).trimmed();
    number.remove(u' ').remove(QChar(0xa0)).replace(u',', u'.');
    EXPECT_NEAR(number.toDouble(), expected, 0.01) << m.captured(1).toStdString();
}

KV_DB_TEST_ENGINES(ReportSumRoundTrip);

} // namespace kvtest
