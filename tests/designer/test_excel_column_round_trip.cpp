// Tried as a user: in the task designer on the demo's export of customers, a column is added to the
// export by ticking a field of the sheet's data set in the Excel frame, the task is saved with a
// comment, and the saved task's export writes that column into the workbook (read back with
// openpyxl), on both engines; the designer window is pictured along the way.
#include "DemoTaskDbEnv.h"
#include "TaskDesignerEnv.h"

#include "components/Remembering.h"
#include "components/TreeViews.h"
#include "designer/ExcelFrame.h"
#include "foundation/Serializer.h"
#include "services/ExcelModel.h"
#include "services/TaskExcel.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/TaskDataSet.h"
#include "tests/common/Screenshots.h"
#include "tests/common/SpreadsheetProgram.h"
#include "tests/common/UrlCatcher.h"
#include "tests/platform/excel/XlsxRead.h"

#include <QRegularExpression>
#include <QTemporaryDir>

namespace kvtest {

namespace {

class ExcelColumnRoundTrip : public TaskDesignerTest {
protected:
    // The demo's task with the export takes the place of the orders; the export's class is the runner's,
    // registered as the program does.
    void SetUp() override
    {
        TaskDesignerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        RegisterDesignerClasses();
        TaskID = kv::InsertTreeNode(QStringLiteral("Выгрузка в Excel"), 3, DomainID, Admin.get(), 0, 20001, true);
        kv::InsertTaskScript(TaskID, DemoTaskText(QStringLiteral("Выгрузка в Excel"), QStringLiteral("features.dkvn")),
                             Admin.get());
        Admin->Commit();
    }
};

// Column letters and row of a cell address ("AB12").
bool SplitAddress(const QString &address, QString &column, int &row)
{
    static const QRegularExpression re(QStringLiteral("^([A-Z]+)([0-9]+)$"));
    const QRegularExpressionMatch m = re.match(address);
    if (!m.hasMatch())
        return false;
    column = m.captured(1);
    row = m.captured(2).toInt();
    return true;
}

} // namespace

TEST_P(ExcelColumnRoundTrip, AColumnTickedInTheDesignerIsWrittenByTheSavedTask)
{
    SeedDemoTables(Admin.get(), IsPg());
    TTaskDesignerDialog *d = Designer(TaskID);
    auto *frame = dynamic_cast<TDesignExcelFrame *>(SelectInDataContainer(d, 7));
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->Excel(), nullptr);
    TExcelTreeItems *items = frame->Excel()->TreeItems();
    TExcelTreeItem *sheet = qobject_cast<TExcelTreeItem *>(frame->CurrentItem());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->Type(), ettPage);
    EXPECT_EQ(sheet->Caption(), QStringLiteral("Клиенты"));

    // the sheet's data set lists its fields; the amount is ticked and added under the sheet
    TMListView *list = frame->FieldListView();
    TListItem *amount = nullptr;
    for (int i = 0; i < list->ItemCount(); ++i)
        if (list->Items(i)->Caption() == QStringLiteral("AMOUNT"))
            amount = list->Items(i);
    ASSERT_NE(amount, nullptr);
    frame->AddFieldAction->Update();
    EXPECT_FALSE(frame->AddFieldAction->Enabled()) << "nothing ticked yet";
    amount->SetChecked(true);
    frame->AddFieldAction->Update();
    ASSERT_TRUE(frame->AddFieldAction->Enabled());
    const int before = items->Count();
    frame->AddFieldAction->Execute();
    ASSERT_EQ(items->Count(), before + 1);
    TExcelTreeItem *added = items->GetItem(items->Count() - 1);
    EXPECT_EQ(added->Type(), ettField);
    EXPECT_EQ(added->FK_ID(), sheet->ID());
    EXPECT_EQ(added->Field()->FieldName(), QStringLiteral("AMOUNT"));
    EXPECT_EQ(added->Caption(), QStringLiteral("Сумма"));
    EXPECT_EQ(frame->CurrentItem(), added);
    EXPECT_FALSE(list->IsChecked());
    EXPECT_TRUE(d->grab().save(ScreenshotPath(QStringLiteral("designer-excel-column-%1.png").arg(QString::fromStdString(GetParam())))));

    ASSERT_TRUE(SaveWithComment(d, QStringLiteral("Сумма заказов в выгрузке клиентов")));

    // the saved task's export writes the new column: the caption, then each customer's amount
    TTask stored(nullptr);
    stored.LoadFromText(CurrentText());
    ASSERT_TRUE(stored.Objects()->FindByID(3) && stored.Objects()->FindByID(7));
    TForm owner;
    auto *customers = qobject_cast<TTaskDataSet *>(CreateTaskObject(obtDataSet, &owner));
    auto *excel = qobject_cast<TTaskExcel *>(CreateTaskObject(obtExcel, &owner));
    ASSERT_TRUE(customers && excel);
    ObjectFromText(customers, stored.Objects()->FindByID(3)->XML());
    ObjectFromText(excel, stored.Objects()->FindByID(7)->XML());
    customers->SetSaveType(stNone);
    customers->SetSession(Admin.get());
    customers->Open();
    QList<QVariant> expected; // null where a customer has no orders
    for (customers->First(); !customers->Eof(); customers->Next()) {
        TField *f = customers->FieldByName(QStringLiteral("AMOUNT"));
        expected << (f->IsNull() ? QVariant() : QVariant(f->AsFloat()));
    }
    ASSERT_GT(expected.size(), 1);
    excel->OnGetDataSet = [customers](QObject *, int id, TDataSet *&out) { out = id == 3 ? customers : nullptr; };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SetExcelExportFolder(dir.path());
    TSpreadsheetProgram sheets; // the desktop has a program for workbooks
    UrlCatcher desktop; // the workbook would open in a spreadsheet program
    bool cancel = false;
    excel->CallFunction(QStringLiteral("Execute"), cancel);
    SetExcelExportFolder(QString());
    EXPECT_FALSE(cancel);
    ASSERT_EQ(excel->ExecuteResult, 0);
    ASSERT_EQ(desktop.Opened.size(), 1);
    EXPECT_EQ(desktop.Opened.first().toLocalFile(), excel->FileName);

    const TXlsxRead r = ReadXlsx(excel->FileName);
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    const QJsonObject s = r.Sheet(QStringLiteral("Клиенты"));
    ASSERT_FALSE(s.isEmpty());
    // the added column is the sheet's last one
    QString last;
    const QJsonObject cells = s.value(QStringLiteral("cells")).toObject();
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        QString column;
        int row = 0;
        if (SplitAddress(it.key(), column, row) && !TXlsxRead::Value(s, it.key()).isNull() &&
            (column.size() > last.size() || (column.size() == last.size() && column > last)))
            last = column;
    }
    ASSERT_FALSE(last.isEmpty());
    int captionRow = 0;
    for (int row = 1; row <= 6 && !captionRow; ++row)
        if (TXlsxRead::Value(s, last + QString::number(row)).toString() == QStringLiteral("Сумма"))
            captionRow = row;
    ASSERT_GT(captionRow, 0) << last.toStdString();
    // a lone field's caption spans the caption rows of the sheet's groups
    int firstData = captionRow + 1;
    for (const QString &merge : TXlsxRead::Merges(s))
        if (merge.startsWith(last + QString::number(captionRow) + u':')) {
            QString column;
            SplitAddress(merge.section(u':', 1), column, firstData);
            ++firstData;
        }
    for (int i = 0; i < expected.size(); ++i) {
        const QString address = last + QString::number(firstData + i);
        const QJsonValue v = TXlsxRead::Value(s, address);
        if (expected[i].isNull())
            EXPECT_TRUE(v.isNull()) << address.toStdString();
        else
            EXPECT_NEAR(v.toDouble(), expected[i].toDouble(), 0.005) << address.toStdString();
    }
    EXPECT_TRUE(TXlsxRead::Value(s, last + QString::number(firstData + expected.size())).isNull())
        << "one row per customer";
}

KV_DB_TEST_ENGINES(ExcelColumnRoundTrip);

} // namespace kvtest
