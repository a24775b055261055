// The demo's "Заказы" on both engines as a user works it: the tool bar's month, payment and date filters and
// the tree of cities narrow the orders and the list the report prints, each change re-opening them; the designer's "Сохранить настройки"
// keeps the filters' widths in the task text.
#include "test_workspace_env.h"

#include "app/TaskPage.h"
#include "components/Remembering.h"
#include "components/TreeViews.h"
#include "controls/TaskActions.h"
#include "controls/TaskFilterTree.h"
#include "controls/TaskFilters.h"
#include "controls/TaskFiltersSingle.h"
#include "controls/TaskGrid.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/DbQuery.h"
#include "platform/db/Fields.h"
#include "foundation/TaskScripts.h"
#include "platform/db/DbSession.h"
#include "platform/ui/Menus.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskObjects.h"
#include "tests/runner/RunnerEnv.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QSet>
#include <QTest>

using namespace kv;
using kvtest::WorkspaceTest;

class DemoOrders : public WorkspaceTest {
protected:
    // The "Заказы" page of the workspace, chosen in its navigator, and its orders and filters.
    void OpenOrders()
    {
        TTaskSessionFrame *ws = Open(Admin.get());
        ws->resize(1300, 700);
        ws->show();
        ws->TreeFrame->SelectNode(Ids[QStringLiteral("Заказы")].ID);
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        page = dynamic_cast<TTaskPage *>(ws->PageOf(Ids[QStringLiteral("Заказы")].ID));
        ASSERT_NE(page, nullptr);
        data = qobject_cast<TTaskDataSet *>(page->LiveObject(3));
        month = qobject_cast<TTaskFilterMonthYear *>(page->LiveObject(24));
        payment = qobject_cast<TTaskFilterComboBox *>(page->LiveObject(25));
        from = qobject_cast<TTaskFilterDateTime *>(page->LiveObject(26));
        ASSERT_TRUE(data && month && payment && from);
    }
    static void Settle()
    {
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
    }
    QString Shown() const { return answers.Texts.join(u'|'); }

    kvtest::DialogAnswerer answers; // any message would be a failure of the demo
    TTaskPage *page = nullptr;
    TTaskDataSet *data = nullptr;
    TTaskFilterMonthYear *month = nullptr;
    TTaskFilterComboBox *payment = nullptr;
    TTaskFilterDateTime *from = nullptr;
};

TEST_P(DemoOrders, EachFilterReopensTheOrders)
{
    ASSERT_NO_FATAL_FAILURE(OpenOrders());
    auto *bar = qobject_cast<TTaskToolBar *>(page->LiveObject(20));
    auto *tree = qobject_cast<TTaskFilterTreeView *>(page->LiveObject(30));
    auto *list = qobject_cast<TTaskDataSet *>(page->LiveObject(7));
    ASSERT_TRUE(bar && tree && list);
    ASSERT_TRUE(data->Active()) << Shown().toStdString();
    // the filters stand on the tool bar, the month and the date behind their on/off boxes, switched off at first
    for (QWidget *w : {static_cast<QWidget *>(month), static_cast<QWidget *>(payment), static_cast<QWidget *>(from)}) {
        EXPECT_EQ(w->parentWidget(), bar);
        EXPECT_TRUE(w->isVisible());
    }
    ASSERT_TRUE(month->OnOffBox() && from->OnOffBox());
    EXPECT_EQ(month->OnOffBox()->Name(), month->Name() + QStringLiteral("_CheckBox"));
    EXPECT_FALSE(month->OnOffBox()->Checked());
    EXPECT_FALSE(from->isEnabled());
    QStringList names;
    for (const auto &entry : payment->KeyList())
        names << entry.Name;
    EXPECT_EQ(names, (QStringList{"Все", "Безналичный расчёт", "Карта", "Наличные"}));

    int opened = 0;
    data->AfterOpen = [&opened](TDataSet *) { ++opened; };
    auto rows = [&] {
        data->Last(); // the rows are read in blocks
        return data->RecordCount();
    };
    EXPECT_EQ(rows(), 2000);
    // three cities of two regions, clicked in the tree
    auto node = [&](const QString &text) -> TTreeNode * {
        for (TTreeNode *n = tree->TreeView()->GetFirstNode(); n; n = n->GetNext())
            if (n->Text() == text)
                return n;
        return nullptr;
    };
    for (const QString &city : {QStringLiteral("Москва"), QStringLiteral("Тверь"), QStringLiteral("Казань")}) {
        TTreeNode *n = node(city);
        ASSERT_NE(n, nullptr);
        tree->TreeView()->scrollToItem(n);
        QTest::mouseClick(tree->TreeView()->viewport(), Qt::LeftButton, Qt::NoModifier, tree->TreeView()->IconRect(n).center());
        Settle();
    }
    EXPECT_TRUE(tree->IsPartlyChecked(node(QStringLiteral("Поволжье"))));

    // each step is a user's change; the orders are opened again once for it and hold the rows counted from the
    // generated data (an order of each day, six times over the year for the first 175 days; every fifth
    // customer in each city; the payment by the order's number)
    auto pickPayment = [&](const QString &name) {
        const int index = payment->findText(name);
        ASSERT_GE(index, 0);
        payment->setCurrentIndex(index);
        emit payment->activated(index);
    };
    auto pickDate = [&](QDate day) {
        from->calendarWidget()->setSelectedDate(day);
        emit from->calendarWidget()->clicked(day);
    };
    const struct {
        const char *step;
        std::function<void()> act;
        int orders;
    } steps[] = {
        {"the month switched on: February 2025, its start value", [&] { QTest::mouseClick(month->OnOffBox(), Qt::LeftButton); }, 102},
        {"the next month by its arrow", [&] { QTest::mouseClick(month, Qt::LeftButton, Qt::NoModifier, month->RightButtonRect().center()); }, 108},
        {"paid by card", [&] { pickPayment(QStringLiteral("Карта")); }, 36},
        {"orders from 10.03.2025, its start value", [&] { QTest::mouseClick(from->OnOffBox(), Qt::LeftButton); }, 24},
        {"orders from 20.03.2025 chosen in the calendar", [&] { pickDate(QDate(2025, 3, 20)); }, 12},
        {"any payment", [&] { pickPayment(QStringLiteral("Все")); }, 36},
        {"the month switched off", [&] { QTest::mouseClick(month->OnOffBox(), Qt::LeftButton); }, 913},
        {"the date switched off", [&] { QTest::mouseClick(from->OnOffBox(), Qt::LeftButton); }, 1200},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.step);
        opened = 0;
        s.act();
        Settle();
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(rows(), s.orders);
        // the printed list takes the same filters: one line an order
        list->Last();
        EXPECT_EQ(list->RecordCount(), s.orders);
    }
    EXPECT_EQ(month->Month(), 3);
    EXPECT_FALSE(from->isEnabled());
    EXPECT_TRUE(answers.Texts.isEmpty()) << Shown().toStdString();
}

// The filters' widths on the tool bar become the task's defaults through the page menu's "Сохранить настройки":
// each filter reports to the frame, which writes its row into the stored task text; "Восстановить настройки"
// gives them back.
// A day typed into the date filter and not yet left ("2" over the day of 10.03.2025: the edit shows "2.03.2025"
// while its value is still the 10th) is the date the orders are read again with when another filter changes, the
// same as that day chosen in the calendar; the edit then shows the day whole.
TEST_P(DemoOrders, ATypedDateIsTheDateTheOrdersAreReadWith)
{
    ASSERT_NO_FATAL_FAILURE(OpenOrders());
    ASSERT_TRUE(data->Active()) << Shown().toStdString();
    auto rows = [&] {
        data->Last(); // the rows are read in blocks
        return data->RecordCount();
    };
    auto pickPayment = [&](const QString &name) {
        const int index = payment->findText(name);
        ASSERT_GE(index, 0);
        payment->setCurrentIndex(index);
        emit payment->activated(index);
        Settle();
    };
    QTest::mouseClick(from->OnOffBox(), Qt::LeftButton); // from 10.03.2025, its start value
    Settle();
    ASSERT_EQ(from->date(), QDate(2025, 3, 10));
    const int fromTenth = rows();
    // the day typed over, the edit left as it is; the payment changed
    QApplication::setActiveWindow(from->window());
    from->setFocus();
    from->setCurrentSection(QDateTimeEdit::DaySection);
    from->setSelectedSection(QDateTimeEdit::DaySection);
    QTest::keyClick(from, Qt::Key_2);
    ASSERT_EQ(from->date(), QDate(2025, 3, 10)) << "not yet taken: the edit shows " << from->text().toStdString();
    ASSERT_NO_FATAL_FAILURE(pickPayment(QStringLiteral("Карта")));
    const int typed = rows();
    EXPECT_EQ(from->date(), QDate(2025, 3, 2)) << "the edit shows the day it was read with";
    // the same day chosen in the calendar
    ASSERT_NO_FATAL_FAILURE(pickPayment(QStringLiteral("Все")));
    from->calendarWidget()->setSelectedDate(QDate(2025, 3, 2));
    emit from->calendarWidget()->clicked(QDate(2025, 3, 2));
    Settle();
    ASSERT_NO_FATAL_FAILURE(pickPayment(QStringLiteral("Карта")));
    EXPECT_EQ(typed, rows());
    // and it is another day's orders than the 10th's
    ASSERT_NO_FATAL_FAILURE(pickPayment(QStringLiteral("Все")));
    EXPECT_GT(rows(), fromTenth);
}

TEST_P(DemoOrders, SavedDefaultsKeepTheFilterWidths)
{
    ASSERT_NO_FATAL_FAILURE(OpenOrders());
    payment->SetWidth(171);
    from->SetWidth(133);
    page->FramePopup()->Prepare();
    page->SaveDefaultAction->Execute();
    EXPECT_EQ(payment->DefaultOptions()->Width, 171);
    // read as another program would: the page's session may still be inside the read of an open list
    TDbSession reader;
    reader.SetLogonDatabase(Admin->LogonDatabase());
    reader.SetLogonUsername(Admin->LogonUsername());
    reader.SetLogonPassword(Admin->LogonPassword());
    reader.SetConnected(true);
    TTask stored;
    stored.LoadFromText(LoadTaskScript(Ids[QStringLiteral("Заказы")].ID, &reader));
    for (const auto &[id, width] : {std::pair{25, 171}, std::pair{26, 133}}) {
        TTaskCollectionObject *row = stored.Objects()->FindByID(id);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->XML().contains(QStringLiteral("<DefaultOptions>\n\t\t<Width>%1</Width>").arg(width)))
            << row->XML().toStdString();
    }
    // narrowed again, the filters get the saved widths back from "Восстановить настройки"
    payment->SetWidth(90);
    from->SetWidth(90);
    page->FramePopup()->Prepare();
    page->RestoreDefaultAction->Execute();
    EXPECT_EQ(payment->Width(), 171);
    EXPECT_EQ(from->Width(), 133);
    EXPECT_TRUE(answers.Texts.isEmpty()) << Shown().toStdString();
}
// The lines grid under the orders shows the lines of the chosen order under worded titles and follows the
// user from order to order.
TEST_P(DemoOrders, TheChosenOrderShowsItsLines)
{
    ASSERT_NO_FATAL_FAILURE(OpenOrders());
    auto *lines = qobject_cast<TTaskDataSet *>(page->LiveObject(5));
    auto *orders = qobject_cast<TTaskDBGrid *>(page->LiveObject(4));
    auto *grid = qobject_cast<TTaskDBGrid *>(page->LiveObject(6));
    ASSERT_TRUE(lines && orders && grid);
    ASSERT_TRUE(data->Active()) << Shown().toStdString();
    ASSERT_GE(data->RecordCount(), 2);
    QSet<int> seen;
    for (int step = 0; step < 2; ++step) {
        const int order = data->FieldByName(QStringLiteral("ID"))->AsInteger();
        SCOPED_TRACE(order);
        seen << order;
        ASSERT_TRUE(lines->Active());
        QList<int> expected;
        TDbQuery q(Admin.get(), QStringLiteral("select id from demo_order_lines where order_id = %1 order by id").arg(order));
        for (q.Execute(); !q.Eof(); q.Next())
            expected << q.Field(0).toInt();
        ASSERT_FALSE(expected.isEmpty());
        QList<int> shown;
        for (lines->First(); !lines->Eof(); lines->Next())
            shown << lines->FieldByName(QStringLiteral("ID"))->AsInteger();
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(grid->Model()->rowCount(), int(expected.size()));
        orders->setCurrentIndex(orders->Model()->index(step + 1, 1)); // the next order chosen in the grid
        Settle();
    }
    EXPECT_EQ(seen.size(), 2);
    QStringList titles;
    for (int c = 0; c < grid->Model()->columnCount(); ++c)
        titles << grid->Model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, QStringList({"Строка", "Товар", "Количество", "Цена", "Сумма"}));
    EXPECT_TRUE(answers.Texts.isEmpty()) << Shown().toStdString();
}

KV_DB_TEST_ENGINES(DemoOrders);
