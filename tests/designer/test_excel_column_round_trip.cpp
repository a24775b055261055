// Tried as a user: in the task designer on the demo's export of customers, a column is added to the
// export by ticking a field of the sheet's data set in the Excel frame, the task is saved with a
// comment, and the saved task's export writes that column into the workbook (read back with
// openpyxl), on both engines; the designer window is pictured along the way.
#include "DemoTaskDbEnv.h"
#include "Gestures.h"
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

#include <QHeaderView>
#include <QRegularExpression>
#include <QTest>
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

// The caption of the frame's current item.
QString ItemCaptionOf(const TDesignExcelFrame *frame)
{
    return frame->CurrentItem() ? TItemTreeFrame::ItemCaption(frame->CurrentItem()) : QString();
}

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

// A sheet made in the frame whose fields are ticked but never added: the tick enables "Добавить поле" at once
// and the status line names it; the save names the sheet without fields and asks (No keeps the designer open,
// Yes saves), and the saved export refuses to write a workbook without a column.
TEST_P(ExcelColumnRoundTrip, ATickNamesTheAddButtonAndASheetWithoutFieldsIsToldAtSaveAndRun)
{
    SeedDemoTables(Admin.get(), IsPg());
    const QString before = CurrentText();
    for (const int answer : {mrNo, mrYes}) {
        SCOPED_TRACE(answer == mrYes ? "Yes" : "No");
        TTaskDesignerDialog *d = Designer(TaskID);
        auto *frame = dynamic_cast<TDesignExcelFrame *>(SelectInDataContainer(d, 7));
        ASSERT_NE(frame, nullptr);
        TMListView *list = frame->FieldListView();
        TStatusBar *status = d->StatusLine();
        QStringList said; // the status line after each step
        int fieldsBefore = -1;
        Host.Boxes.clear();
        Host.Answers = {answer};
        TCommentAnswer comment;
        comment.Text = QStringLiteral("Пустой лист");
        TDesignerAnswerer save(comment, true, [this] { Host.Answers << mrOk; });
        save.Work = [&](TTaskDesignerDialog *) {
            // a new sheet through the frame's button, named by typing
            TShownWatcher<TCreatePageDialog> page([](TCreatePageDialog *p) {
                TypeOver(p->Edit, QStringLiteral("Пустой лист"));
                ClickButton(p->OKButton);
            });
            TToolButton *add = ButtonOf(frame, frame->AddPageAction);
            ASSERT_NE(add, nullptr);
            ClickButton(add);
            ASSERT_TRUE(WaitFor([&] { return frame->CurrentItem() && ItemCaptionOf(frame) == QStringLiteral("Пустой лист"); }));
            fieldsBefore = frame->Excel()->TreeItems()->Count();
            said << status->SimpleText();
            // a row ticked with the keyboard: the add button is on before any idle update, and named
            ASSERT_GT(list->ItemCount(), 1);
            // the row's name clicked (its first column, where its box stands), then Space
            const QRect row = list->visualItemRect(list->Items(1));
            ClickAt(list->viewport(), QPoint(list->header()->sectionViewportPosition(0) + list->columnWidth(0) - 6, row.center().y()));
            ASSERT_TRUE(list->Items(1)->isSelected());
            EXPECT_FALSE(frame->AddFieldAction->Enabled());
            QTest::keyClick(list, Qt::Key_Space);
            EXPECT_TRUE(list->Items(1)->Checked());
            EXPECT_TRUE(frame->AddFieldAction->Enabled());
            EXPECT_TRUE(ButtonOf(frame, frame->AddFieldAction)->isEnabled());
            said << status->SimpleText();
            QTest::keyClick(list, Qt::Key_Space);
            EXPECT_FALSE(list->IsChecked());
            said << status->SimpleText();
            // "Выделить все" only ticks
            ClickButton(ButtonOf(frame, frame->AllCheckAction));
            said << status->SimpleText();
            EXPECT_EQ(frame->Excel()->TreeItems()->Count(), fieldsBefore);
            EXPECT_TRUE(d->grab().save(Shot(QStringLiteral("designer-excel-ticked"))));
        };
        EXPECT_EQ(d->ShowModal(), answer == mrYes ? mrOk : mrCancel);
        ASSERT_EQ(said.size(), 4);
        const QString untouched = QStringLiteral("Отметьте поля в списке и нажмите «Добавить поле»: отмеченные поля станут "
                                                 "колонками листа «Пустой лист»");
        EXPECT_EQ(said[0], untouched);
        EXPECT_TRUE(said[1].startsWith(QStringLiteral("Отмечено полей: 1. Нажмите «Добавить поле»"))) << said[1].toStdString();
        EXPECT_TRUE(said[1].contains(QStringLiteral("«Пустой лист»")));
        EXPECT_EQ(said[2], untouched);
        EXPECT_TRUE(said[3].startsWith(QStringLiteral("Отмечено полей: %1.").arg(list->ItemCount())))
            << said[3].toStdString();
        ASSERT_GE(Host.Boxes.size(), 1);
        const QString text = Host.Boxes[0].Text;
        EXPECT_TRUE(text.contains(QStringLiteral("Лист <Пустой лист>: выгрузка <"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("«Добавить поле»")));
        EXPECT_FALSE(text.contains(QStringLiteral("Клиенты>"))) << "a sheet with fields is not named";
        EXPECT_EQ(Host.Boxes[0].Buttons, TBoxButtons::YesNo);
        EXPECT_EQ(comment.Shown, answer == mrYes ? 1 : 0);
        EXPECT_EQ(CurrentText() != before, answer == mrYes);
    }

    // the saved export: the sheet without fields stops the run with a word, and no workbook is written
    TTask stored(nullptr);
    stored.LoadFromText(CurrentText());
    TForm owner;
    auto *customers = qobject_cast<TTaskDataSet *>(CreateTaskObject(obtDataSet, &owner));
    auto *excel = qobject_cast<TTaskExcel *>(CreateTaskObject(obtExcel, &owner));
    ASSERT_TRUE(customers && excel);
    ObjectFromText(customers, stored.Objects()->FindByID(3)->XML());
    ObjectFromText(excel, stored.Objects()->FindByID(7)->XML());
    customers->SetSaveType(stNone);
    customers->SetSession(Admin.get());
    customers->Open();
    excel->OnGetDataSet = [customers](QObject *, int id, TDataSet *&out) { out = id == 3 ? customers : nullptr; };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SetExcelExportFolder(dir.path());
    UrlCatcher desktop;
    kvtest::TMessageBoxAnswerer boxes;
    QStringList told;
    boxes.Answer = [&told](const QString &text) {
        told << text;
        return IDOK;
    };
    Host.Boxes.clear();
    Host.Answers = {mrOk};
    bool cancel = false;
    excel->CallFunction(QStringLiteral("Execute"), cancel);
    SetExcelExportFolder(QString());
    EXPECT_EQ(excel->ExecuteResult, 1);
    for (const auto &b : Host.Boxes)
        told << b.Text;
    EXPECT_EQ(told, QStringList({QStringLiteral("На листе <Пустой лист> нет полей, выгружать нечего: книга не создана")}));
    EXPECT_TRUE(desktop.Opened.isEmpty());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

KV_DB_TEST_ENGINES(ExcelColumnRoundTrip);

} // namespace kvtest
