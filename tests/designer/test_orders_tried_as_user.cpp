// What the user does with the demo's orders, both engines: in the data set's frame a new column of
// the query is added as a field and a bind is made from the order date; a date filter is placed on the
// orders' tool bar and feeds that bind; the designer group shows and checks the frame, the data set goes back
// into its row as the designer window writes an edited object,
// the task is saved as text and run, and the running orders show only the day the filter names.
#include "DemoTaskDbEnv.h"
#include "../common/Screenshots.h"

#include "components/Remembering.h"
#include "components/SqlMemo.h"
#include "controls/TaskFilters.h"
#include "controls/TaskForms.h"
#include "controls/TaskFiltersSingle.h"
#include "designer/DataSetFrame.h"
#include "designer/DesignerGroup.h"
#include "designer/DesignerEditors.h"
#include "foundation/Serializer.h"
#include "foundation/TaskTree.h"
#include "runner/TaskMainFrame.h"
#include "taskmodel/Domain.h"
#include "taskmodel/Fields.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/TaskDataSet.h"

using namespace kv;

namespace {

class OrdersTriedAsUser : public kvtest::DemoTaskDbTest {};

TEST_P(OrdersTriedAsUser, AFieldAndADateBindAddedInTheFrameFilterTheRunningOrders)
{
    RegisterDesignerEditors();
    kvtest::TMessageBoxAnswerer boxes; // none is expected: each one is reported below
    boxes.Answer = [](const QString &) { return IDNO; };
    // the date filter, placed on the orders' tool bar
    // an ID below the filter tree's (30): the runner loads a group's filters in ID order, and the tree opens
    // the orders as it loads, asking every filter bound to them for its value
    const int filterId = 27;
    ASSERT_EQ(Row(filterId), nullptr);
    TTaskCollectionObject *filterRow = Task->Objects()->Add();
    filterRow->SetID(filterId);
    filterRow->SetFK_ID(20);
    filterRow->SetType(obtFilterDateTime);
    filterRow->SetCaption(QStringLiteral("Дата заказа"));
    filterRow->SetXML(QStringLiteral("<TTaskFilterDateTime>\n\t<Caption>Дата заказа</Caption>\n\t<VisibleCheckBox>false</VisibleCheckBox>\n\t<DefaultSQLText>\n\t\t<SQLText>'02.01.2025'</SQLText>\n"
                                     "\t\t<Binds>\n\t\t</Binds>\n\t</DefaultSQLText>\n</TTaskFilterDateTime>"));
    // beside the tool bar's other filters, as the tree places it there
    filterRow->SetIndex(Row(26)->Index() + 1);

    // the designer group shows the orders in their frame
    auto *group = Create<TTaskDesignerGroup>(nullptr);
    group->Task = Task;
    group->SetBounds(40, 40, 1000, 640);
    group->show();
    QObject *live = group->ShowObject(Row(3));
    auto *frame = dynamic_cast<TDesignDataSetFrame *>(group->Frame);
    ASSERT_TRUE(frame && frame->DataSet && live == frame->DataSet);
    int changes = 0;
    group->OnModified = [&changes](TTaskDesignerGroup *, bool) { ++changes; };
    // a new column, offered and added as a field
    frame->SQLMemo->SetText(frame->DataSet->SQLText().replace(QStringLiteral("c.name as customer,"),
                                                              QStringLiteral("c.name as customer, c.phone,")));
    kvtest::TShownWatcher<TMDialog> dialogs([](TMDialog *d) {
        if (d->objectName() == QLatin1String("AddFieldsDialog"))
            d->SetModalResult(mrOk);
    });
    frame->AddFields();
    ASSERT_TRUE(frame->DataSet->BaseFields()->FindByName(QStringLiteral("PHONE")));
    // the bind of the order date, fed by the new filter
    frame->FieldListView->SetSelected(frame->FieldListView->Items(1));
    frame->ShowField();
    frame->CreateBind();
    TTaskDataSetBind *bind = frame->DataSet->Binds()->GetItem(frame->DataSet->Binds()->Count() - 1);
    ASSERT_EQ(bind->Name(), QStringLiteral("ORDER_DATE"));
    bind->SetObjectID(filterId);
    QApplication::processEvents();
    group->grab().save(kvtest::ScreenshotPath(QStringLiteral("orders-data-set-frame-%1.png").arg(QString::fromStdString(GetParam()))));
    ASSERT_TRUE(group->Check()) << (boxes.Boxes.empty() ? std::string() : boxes.Boxes[0].text.toStdString());
    EXPECT_GE(changes, 2);

    // written back as the group writes an edited object, then the task saved
    Row(3)->SetXML(ObjectToText(frame->DataSet, ObjectTypeInfo(obtDataSet)->Class.Properties));
    const QString text = Task->SaveToText(false);

    TDomain *domain = Create<TDomain>(nullptr);
    auto *runner = Create<TTaskMainFrame>(nullptr, &TaskHost);
    TTreeTask node;
    node.Source = 2;
    node.ID = QStringLiteral("7");
    node.FType = 3;
    node.Name = QStringLiteral("Заказы");
    node.Script = text;
    runner->OpenTask(node, domain, false);
    auto *orders = qobject_cast<TTaskDataSet *>(runner->LiveObject(3));
    auto *day = qobject_cast<TTaskFilterDateTime *>(runner->LiveObject(filterId));
    ASSERT_TRUE(orders && day);
    EXPECT_TRUE(orders->FindField(QStringLiteral("PHONE")));
    day->SetValue(QDate(2025, 1, 2));
    bool cancel = false;
    QString reopen = QStringLiteral("ReOpen");
    runner->ObjectCommand(runner->Root(), 3, cancel, reopen);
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
    runner->grab().save(kvtest::ScreenshotPath(QStringLiteral("orders-filtered-by-the-new-bind-%1.png").arg(QString::fromStdString(GetParam()))));
    Free(runner);
    Free(domain);
    Free(group);
    for (const auto &b : boxes.Boxes)
        ADD_FAILURE() << b.text.toStdString();
}

KV_DB_TEST_ENGINES(OrdersTriedAsUser);

} // namespace
