// The buttons task of the demo's feature domain on the demo tables of both engines: its script builds
// the customer's order list as CSV text with its file name, sum and note in memory objects, and its
// switch picks the label's style by that sum through the property changes.
#include "app/ProgramHost.h"
#include "controls/TaskEditors.h"
#include "controls/TaskForms.h"
#include "controls/TaskLabels.h"
#include "runner/TaskMainFrame.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskMemory.h"
#include "tests/app/test_workspace_env.h"
#include "tests/runner/RunnerEnv.h"

using namespace kv;
using namespace kvtest;

// Drives the task through a live frame and checks what its objects hold afterwards, once for each
// customer value. The frame is opened once, so the cases share its objects and run one after
// another on the same state. Each case sets the customer, reopens the orders, executes object 9
// and compares the memory objects with the data set, then executes object 10 and compares the
// label. That order matters, since every step reads what the step before it left.
class DemoOrderList : public WorkspaceTest {
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so without
        // this check the task would be loaded on an environment that was not set up.
        if (IsSkipped() || HasFatalFailure())
            return;
        Task = LoadFeatureTask(QStringLiteral("Кнопки и файлы"));
        ASSERT_FALSE(Task.ID.isEmpty());
    }
    TTreeTask Task;
};

TEST_P(DemoOrderList, TheScriptListsTheOrdersAndTheSwitchStylesTheLabel)
{
    kvtest::DialogAnswerer answers; // any message would be a failure of the demo
    TProgramHost host(Admin.get());
    auto *frame = Create<TTaskMainFrame>(nullptr, &host);
    frame->SetBounds(0, 0, 1000, 700);
    frame->OpenTask(Task, nullptr, false);
    auto *orders = qobject_cast<TTaskDataSet *>(frame->LiveObject(3));
    auto *label = qobject_cast<TTaskLabel *>(frame->LiveObject(6));
    auto *customer = qobject_cast<TTaskEdit *>(frame->LiveObject(22));
    ASSERT_TRUE(orders && label && customer);
    auto memory = [&](int id) { return qobject_cast<TTaskMemory *>(frame->LiveObject(id)); };
    ASSERT_TRUE(memory(30) && memory(31) && memory(32) && memory(33));
    // Sends a command to an object by its id; a cancel flag left true counts as failure.
    auto run = [&](int id, const char *word) {
        bool cancel = false;
        QString function = QString::fromLatin1(word);
        frame->ObjectCommand(frame->Root(), id, cancel, function);
        return !cancel;
    };
    struct Case {
        QVariant customer;
        int orders;
        QString name, note, caption;
        bool bold;
        TColor color;
    };
    // An empty caption means the label must show the note itself. The null customer is expected to
    // give the list of customer 1.
    const Case cases[] = {
        {QVariant(), 4, QStringLiteral("заказы_клиента_1.csv"), QStringLiteral("Клиент 1: заказов 4 на сумму 8106 руб."),
         QString(), true, clMaroon},
        {12, 4, QStringLiteral("заказы_клиента_12.csv"), QStringLiteral("Клиент 12: заказов 4 на сумму 3939 руб."),
         QString(), false, clGreen},
        {999, 0, QStringLiteral("заказы_клиента_999.csv"),
         QStringLiteral("Клиент не найден: заказов 0 на сумму 0 руб."), QStringLiteral("Заказов нет"), false, clGray},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        customer->SetValue(c.customer);
        ASSERT_TRUE(run(3, "ReOpen"));
        ASSERT_TRUE(orders->Active()) << answers.Texts.join(u'|').toStdString();
        EXPECT_EQ(orders->RecordCount(), c.orders);
        ASSERT_TRUE(run(9, "Execute")) << answers.Texts.join(u'|').toStdString();
        const QString list = QString::fromUtf8(memory(30)->Data());
        const QStringList lines = list.split(u'\n', Qt::SkipEmptyParts);
        // One heading plus a line for each order: 4 orders make 5 lines, customer 999 leaves the
        // heading alone. Empty parts are skipped, so a closing line break adds nothing to the
        // count.
        ASSERT_EQ(lines.size(), c.orders + 1) << list.toStdString();
        EXPECT_EQ(lines[0], QStringLiteral("Номер;Дата;Клиент;Сумма"));
        int line = 1;
        // Starts at 1 to pass the heading. A missing line comes from value() as an empty string,
        // which splits into one cell and fails the size check instead of reading out of range.
        for (orders->First(); !orders->Eof(); orders->Next(), ++line) {
            const QStringList cells = lines.value(line).split(u';');
            ASSERT_EQ(cells.size(), 4) << lines.value(line).toStdString();
            EXPECT_EQ(cells[0], orders->FieldByName(QStringLiteral("ID"))->AsString());
            EXPECT_EQ(cells[3].toDouble(), orders->FieldByName(QStringLiteral("TOTAL"))->AsFloat());
        }
        EXPECT_EQ(memory(31)->GetValue().toString(), c.name);
        EXPECT_EQ(memory(33)->GetValue().toString(), c.note);
        ASSERT_TRUE(run(10, "Execute"));
        EXPECT_EQ(label->Caption(), c.caption.isEmpty() ? c.note : c.caption);
        EXPECT_EQ(bool(label->Font()->Style() & fsBold), c.bold);
        EXPECT_EQ(label->Font()->Color(), c.color);
    }
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join(u'|').toStdString();
    Free(frame);
}

KV_DB_TEST_ENGINES(DemoOrderList);
