// What the user does with the demo's orders, by his hands in the real task designer, both engines: a
// date filter clicked from the palette onto the orders' tool bar, its check box taken off and its first day
// typed in the inspector; the orders picked in the tree open in their frame, where a column is typed into the
// query and added as a field and a bind is made from the order date; the bind is fed by the new filter in the
// bind list; the task is saved with a comment and run, and the running orders show only the day the filter
// names.
#include "DemoTaskDbEnv.h"
#include "Gestures.h"
#include "TaskDesignerEnv.h"
#include "../common/Screenshots.h"
#include "tests/taskmodel/TestTaskHost.h"

#include "components/Remembering.h"
#include "components/SqlMemo.h"
#include "controls/MessageDialog.h"
#include "controls/TaskForms.h"
#include "controls/TaskFiltersSingle.h"
#include "designer/DataSetFrame.h"
#include "designer/DesignerGroup.h"
#include "foundation/TaskScripts.h"
#include "foundation/TaskTree.h"
#include "runner/TaskMainFrame.h"
#include "taskmodel/Domain.h"
#include "taskmodel/Fields.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskObjects.h"

#include <QRegularExpression>

namespace kvtest {

using namespace kv;

namespace {

class OrdersTriedAsUser : public TaskDesignerTest {
protected:
    void SetUp() override
    {
        TaskDesignerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        SeedDemoTables(Admin.get(), IsPg());
        TaskHost.SessionUsed = Admin.get();
    }
    void TearDown() override
    {
        TaskHost.SessionUsed = nullptr;
        TaskDesignerTest::TearDown();
    }
    // The changes the window counts in its label ("Внесены изменения (N)"), 0 for none.
    static int CountedChanges(TTaskDesignerDialog *d)
    {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("\\((\\d+)\\)")).match(d->ModifiedLabel->Caption());
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    }

    TTestTaskHost TaskHost; // the program's host of tasks: the designer's data sets test their SQL on its session
};

} // namespace

TEST_P(OrdersTriedAsUser, AFieldAndADateBindAddedInTheFrameFilterTheRunningOrders)
{
    TMessageBoxAnswerer boxes; // none is expected: each one is reported below
    boxes.Answer = [](const QString &) { return IDNO; };
    QStringList errors; // none is expected either
    TShownWatcher<TMessageDialog> told([&](TMessageDialog *m) {
        errors << m->MessageLabel->Caption();
        m->SetModalResult(mrOk);
    });
    const int ordersId = 3, toolBarId = 20;
    const QString before = DemoTaskText(QStringLiteral("Заказы"));
    ASSERT_TRUE(before.contains(QStringLiteral("c.name as customer,")));

    TTaskDesignerDialog *designer = Designer(TaskID, false, &TaskHost);
    TCommentAnswer comment;
    comment.Text = QStringLiteral("Телефон покупателя, заказы за день");
    TDesignerAnswerer user(comment, true, {});
    int filterId = 0, changes = 0;
    user.Work = [&](TTaskDesignerDialog *d) {
        d->SetBounds(20, 20, 1400, 900);
        QApplication::processEvents();

        // the date filter, clicked from the palette onto the orders' tool bar
        ChoosePaletteClass(d->PaletteTab, obtFilterDateTime);
        {
            TNameAnswers names({QStringLiteral("Дата заказа")});
            ClickNode(d->TreeView, NodeOf(d, toolBarId));
            ASSERT_TRUE(WaitFor([&] { return Named(d, QStringLiteral("Дата заказа")) != nullptr; }));
        }
        TTaskCollectionObject *filter = Named(d, QStringLiteral("Дата заказа"));
        ASSERT_EQ(filter->TypeCode(), obtFilterDateTime);
        ASSERT_EQ(filter->FK_ID(), toolBarId);
        filterId = filter->ID();
        // it filters always: no check box to tick at run time
        ClickNode(d->TreeView, NodeOf(d, filterId));
        const QPoint box = InspectorValuePoint(d->ClassInspector, QStringLiteral("VisibleCheckBox"));
        ASSERT_GE(box.x(), 0);
        ClickAt(d->ClassInspector->PaintBox(), box);
        // and starts from a day: its default typed in the SQL editor the row's button opens
        {
            TModalNamed editor(QStringLiteral("SQLEditDialog"), [](TCustomForm *f) {
                auto *memo = dynamic_cast<TSQLMemo *>(f->FindComponent(QStringLiteral("SQLMemo")));
                ASSERT_NE(memo, nullptr);
                TypeText(memo->Memo(), QStringLiteral("'02.01.2025'"));
                ClickButton(static_cast<TMDialog *>(f)->OKButton->Widget());
            });
            const QPoint value = InspectorValuePoint(d->ClassInspector, QStringLiteral("DefaultSQLText"));
            ASSERT_GE(value.x(), 0);
            ClickAt(d->ClassInspector->PaintBox(), value);
            ASSERT_TRUE(d->ClassInspector->EditBtn()->isVisible());
            ClickButton(d->ClassInspector->EditBtn());
            ASSERT_TRUE(WaitFor([&] { return editor.Shown == 1 && QApplication::activeModalWidget() == d->Widget(); }));
        }
        ClickNode(d->TreeView, NodeOf(d, toolBarId));
        EXPECT_TRUE(filter->XML().contains(QStringLiteral("<VisibleCheckBox>false</VisibleCheckBox>"), Qt::CaseInsensitive))
            << filter->XML().toStdString();
        EXPECT_TRUE(filter->XML().contains(QStringLiteral("<SQLText>'02.01.2025'</SQLText>"))) << filter->XML().toStdString();

        // the orders picked in the tree: their frame
        ClickNode(d->TreeView, NodeOf(d, ordersId));
        ASSERT_TRUE(WaitFor([&] { return d->Group() && dynamic_cast<TDesignDataSetFrame *>(d->Group()->Frame); }));
        auto *frame = dynamic_cast<TDesignDataSetFrame *>(d->Group()->Frame);
        ASSERT_NE(frame->DataSet, nullptr);

        // a new column typed into the query where the user clicks, after the customer's name
        TSynMemo *memo = frame->SQLMemo->Memo();
        const QString sql = frame->SQLMemo->Text();
        const QString after = QStringLiteral("c.name as customer,");
        const qsizetype at = sql.indexOf(after) + after.size();
        ASSERT_GT(at, after.size());
        const long pos = long(sql.left(at).toUtf8().size());
        const int x = int(memo->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos));
        const int y = int(memo->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos));
        const int line = int(memo->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL, 0L));
        ClickAt(memo->viewport(), QPoint(x, y + line / 2));
        SendKeys(memo, QStringLiteral(" c.phone,"));
        EXPECT_EQ(frame->SQLMemo->Text(), QString(sql).replace(after, QStringLiteral("c.name as customer, c.phone,")));

        // offered and added as a field
        {
            TModalNamed fields(QStringLiteral("AddFieldsDialog"),
                               [](TCustomForm *f) { ClickButton(static_cast<TMDialog *>(f)->OKButton->Widget()); });
            TToolButton *add = ButtonOf(frame, frame->AddFieldsAction);
            ASSERT_NE(add, nullptr);
            ClickButton(add);
            ASSERT_TRUE(WaitFor([&] { return frame->DataSet->BaseFields()->FindByName(QStringLiteral("PHONE")) != nullptr; }));
            EXPECT_EQ(fields.Shown, 1);
        }
        EXPECT_NE(ClickListItem(frame->FieldListView, QStringLiteral("PHONE")), nullptr) << "the new field in the list";

        // the order date's bind: its field clicked, the bind button pressed
        ASSERT_NE(ClickListItem(frame->FieldListView, QStringLiteral("ORDER_DATE")), nullptr);
        TToolButton *bindButton = ButtonOf(frame, frame->CreateBindAction);
        ASSERT_NE(bindButton, nullptr);
        ASSERT_TRUE(WaitFor([&] { return bindButton->isEnabled(); }));
        ClickButton(bindButton);
        auto *binds = frame->DataSet->Binds();
        ASSERT_GT(binds->Count(), 0);
        EXPECT_EQ(binds->GetItem(binds->Count() - 1)->Name(), QStringLiteral("ORDER_DATE"));
        EXPECT_TRUE(frame->SQLMemo->Text().contains(QStringLiteral(":ORDER_DATE"))) << frame->SQLMemo->Text().toStdString();
        QApplication::processEvents();
        d->Widget()->grab().save(Shot(QStringLiteral("orders-data-set-frame")));

        // the bind fed by the filter: in the bind list, ORDER_DATE clicked and the filter picked for it
        {
            int answered = 0;
            TShownWatcher<TMDialog> list([&](TMDialog *dialog) {
                auto *inspector = dialog->findChild<TClassInspector *>();
                auto *rows = dialog->findChild<TMListView *>();
                if (!inspector || !rows || answered)
                    return;
                ++answered;
                EXPECT_NE(ClickListItem(rows, QStringLiteral("ORDER_DATE")), nullptr);
                EXPECT_TRUE(PickInspectorValue(inspector, QStringLiteral("ObjectID"), QStringLiteral("Дата заказа")));
                ClickButton(dialog->OKButton->Widget());
            });
            const QPoint row = InspectorValuePoint(d->ClassInspector, QStringLiteral("Binds"));
            ASSERT_GE(row.x(), 0);
            ClickAt(d->ClassInspector->PaintBox(), row);
            ASSERT_TRUE(d->ClassInspector->EditBtn()->isVisible());
            ClickButton(d->ClassInspector->EditBtn());
            ASSERT_TRUE(WaitFor([&] { return answered == 1 && QApplication::activeModalWidget() == d->Widget(); }));
        }
        // another object clicked: the window keeps the edited orders in their row
        ClickNode(d->TreeView, NodeOf(d, toolBarId));
        const QString written = d->Task->Objects()->FindByID(ordersId)->XML();
        EXPECT_TRUE(written.contains(QStringLiteral("c.name as customer, c.phone,"))) << written.toStdString();
        EXPECT_TRUE(written.contains(QStringLiteral("<Name>ORDER_DATE</Name>"))) << written.toStdString();
        EXPECT_TRUE(d->Modified);
        changes = CountedChanges(d);
    };
    ASSERT_EQ(designer->ShowModal(), mrOk) << (boxes.Boxes.empty() ? std::string() : boxes.Boxes[0].text.toStdString());
    ASSERT_GT(filterId, 0);
    EXPECT_EQ(comment.Shown, 1);
    EXPECT_EQ(comment.LeftOpen, 0) << "the save is refused";
    EXPECT_GE(changes, 2) << "the new filter and the orders";

    // the saved task run as the navigator runs it
    TTreeTask node;
    node.Source = 2;
    node.ID = TaskID;
    node.FType = 3;
    node.Name = QStringLiteral("Заказы");
    node.Script = LoadTaskScript(TaskID, Admin.get());
    ASSERT_TRUE(node.Script.contains(QStringLiteral("Дата заказа")));
    TDomain *domain = Create<TDomain>(nullptr);
    auto *runner = Create<TTaskMainFrame>(nullptr, &TaskHost);
    runner->OpenTask(node, domain, false);
    auto *orders = qobject_cast<TTaskDataSet *>(runner->LiveObject(ordersId));
    auto *day = qobject_cast<TTaskFilterDateTime *>(runner->LiveObject(filterId));
    ASSERT_TRUE(orders && day);
    EXPECT_TRUE(orders->FindField(QStringLiteral("PHONE")));
    int fedBy = 0;
    for (int i = 0; i < orders->Binds()->Count(); ++i)
        if (orders->Binds()->GetItem(i)->Name() == QStringLiteral("ORDER_DATE"))
            fedBy = orders->Binds()->GetItem(i)->ObjectID();
    EXPECT_EQ(fedBy, filterId) << "the order date's bind is fed by the new filter";
    day->SetValue(QDate(2025, 1, 2));
    bool cancel = false;
    QString reopen = QStringLiteral("ReOpen");
    runner->ObjectCommand(runner->Root(), ordersId, cancel, reopen);
    ASSERT_TRUE(orders->Active());
    const qint64 expected = Count(QStringLiteral("select count(*) from demo_orders where order_date = %1")
                                      .arg(IsPg() ? QStringLiteral("date '2025-01-02'") : QStringLiteral("'2025-01-02'")));
    ASSERT_GT(expected, 0);
    int rows = 0;
    for (orders->First(); !orders->Eof(); orders->Next()) {
        EXPECT_EQ(orders->FieldByName(QStringLiteral("ORDER_DATE"))->AsVariant().toDate(), QDate(2025, 1, 2));
        ++rows;
    }
    EXPECT_EQ(rows, expected);
    runner->resize(1000, 640);
    runner->show();
    QApplication::processEvents();
    runner->grab().save(Shot(QStringLiteral("orders-filtered-by-the-new-bind")));
    Free(runner);
    Free(domain);
    for (const auto &b : boxes.Boxes)
        ADD_FAILURE() << b.text.toStdString();
    for (const QString &e : errors)
        ADD_FAILURE() << e.toStdString();
}

KV_DB_TEST_ENGINES(OrdersTriedAsUser);

} // namespace kvtest
