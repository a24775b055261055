// The demo's customers found as a user finds them, in the real task pages on both engines: a name typed
// into the filter of "Клиенты" (spaces and digits too) narrows the grid at once, and a region chosen in the
// tree of "Карточка клиента" leaves only the customers of its cities in the grid and the card.
#include "test_workspace_env.h"

#include "app/TaskPage.h"
#include "controls/TaskButtons.h"
#include "controls/TaskDBTree.h"
#include "controls/TaskEditors.h"
#include "controls/TaskFiltersSingle.h"
#include "controls/TaskGrid.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/DbQuery.h"
#include "platform/db/Fields.h"
#include "taskmodel/TaskDataSet.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

using namespace kv;

namespace {

QList<int> IdsOf(TTaskDataSet *ds)
{
    QList<int> out;
    if (!ds->Active())
        return out;
    for (ds->First(); !ds->Eof(); ds->Next())
        out << ds->FieldByName(QStringLiteral("ID"))->AsInteger();
    ds->First();
    return out;
}

QList<int> IdsBySql(TDbSession *s, const QString &sql)
{
    QList<int> out;
    TDbQuery q(s, sql);
    for (q.Execute(); !q.Eof(); q.Next())
        out << q.Field(0).toInt();
    return out;
}

// Keys as a keyboard sends them, one press and release per character (Cyrillic has no Qt key code).
void TypeKeys(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        const int key = c.isDigit() ? Qt::Key_0 + c.digitValue() : c == u' ' ? Qt::Key_Space : Qt::Key_unknown;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// What the field holds replaced by the text, typed key by key.
void Retype(QLineEdit *field, const QString &text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    TypeKeys(field, text);
}

// Names typed into a search field and the customers whose name holds them (900: "ООО Ромашка 2").
const struct {
    const char *typed;
    QList<int> ids;
} NameCases[] = {
    {"Ромашка 2", {900}},
    {"Клиент 12", {12, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129}},
    {"нет такого", {}},
    {"Клиент 499", {499}},
};

void Settle()
{
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
}

} // namespace

class DemoCustomers : public kvtest::WorkspaceTest {
protected:
    TTaskPage *OpenPage(const kv::TTreeTask &task)
    {
        TTaskSessionFrame *ws = Open(Admin.get());
        ws->resize(1100, 700);
        ws->show();
        ws->TreeFrame->SelectNode(task.ID);
        Settle();
        return dynamic_cast<TTaskPage *>(ws->PageOf(task.ID));
    }
    // A customer whose name has a space and a digit; a PostgreSQL database outlives the test.
    void AddCustomer()
    {
        RemoveCustomer();
        kvtest::Exec(*Admin, QStringLiteral("insert into demo_customers (id, name, city_id, phone) values (900, 'ООО Ромашка 2', null, null)"));
        Admin->Commit();
    }
    void RemoveCustomer()
    {
        kvtest::Exec(*Admin, QStringLiteral("delete from demo_customers where id = 900"));
        Admin->Commit();
    }
    void TearDown() override
    {
        Close();
        if (Admin && !IsSkipped())
            RemoveCustomer();
        WorkspaceTest::TearDown();
    }
};

// Each text typed into the real filter field, key by key, leaves the customers whose name holds it; an
// emptied field shows them all again.
TEST_P(DemoCustomers, NameTypedIntoTheFilterNarrowsTheGrid)
{
    AddCustomer();
    TTaskPage *page = OpenPage(Ids[QStringLiteral("Клиенты")]);
    ASSERT_NE(page, nullptr);
    auto *filter = dynamic_cast<TTaskFilterEdit *>(page->LiveObject(4));
    auto *ds = qobject_cast<TTaskDataSet *>(page->LiveObject(5));
    auto *grid = qobject_cast<TTaskDBGrid *>(page->LiveObject(6));
    ASSERT_TRUE(filter && ds && grid);
    ASSERT_TRUE(ds->Active());
    EXPECT_EQ(IdsOf(ds).size(), 501);
    for (const auto &c : NameCases) {
        const QString typed = QString::fromUtf8(c.typed);
        SCOPED_TRACE(c.typed);
        Retype(filter, typed);
        Settle();
        EXPECT_EQ(filter->text(), typed) << "every key reaches the field";
        ASSERT_TRUE(ds->Active());
        EXPECT_EQ(IdsOf(ds), c.ids);
        // the grid shows them: its first row is the first customer found
        EXPECT_EQ(grid->Model()->rowCount(), int(c.ids.size()));
        if (!c.ids.isEmpty()) {
            EXPECT_EQ(grid->Model()->index(0, 0).data().toInt(), c.ids.first());
        }
    }
    filter->selectAll();
    QTest::keyClick(filter, Qt::Key_Backspace);
    Settle();
    EXPECT_EQ(IdsOf(ds).size(), 501);
    EXPECT_TRUE(page->Messages() == nullptr || page->Messages()->Items().isEmpty());
}

// The search field of "Действия и редакторы" takes a name with spaces and digits as typed, and "Найти"
// leaves the customers whose name holds it.
TEST_P(DemoCustomers, SearchFieldTakesSpacesAndDigits)
{
    AddCustomer();
    const kv::TTreeTask task = LoadFeatureTask(QStringLiteral("Действия и редакторы"));
    ASSERT_FALSE(task.ID.isEmpty());
    TTaskPage *page = OpenPage(task);
    ASSERT_NE(page, nullptr);
    auto *ds = qobject_cast<TTaskDataSet *>(page->LiveObject(3));
    auto *search = qobject_cast<TTaskEdit *>(page->LiveObject(6));
    auto *find = qobject_cast<TTaskButton *>(page->LiveObject(21));
    ASSERT_TRUE(ds && search && find);
    ASSERT_TRUE(ds->Active());
    for (const auto &c : NameCases) {
        const QString typed = QString::fromUtf8(c.typed);
        SCOPED_TRACE(c.typed);
        Retype(search, typed);
        EXPECT_EQ(search->text(), typed) << "every key reaches the field";
        QTest::mouseClick(find, Qt::LeftButton);
        Settle();
        ASSERT_TRUE(ds->Active());
        EXPECT_EQ(IdsOf(ds), c.ids);
    }
}

// A click on a region of the card's tree leaves the customers of the cities under it; the country shows all.
TEST_P(DemoCustomers, RegionChosenInTheTreeLeavesItsCustomers)
{
    const kv::TTreeTask task = LoadFeatureTask(QStringLiteral("Карточка клиента"));
    ASSERT_FALSE(task.ID.isEmpty());
    TTaskPage *page = OpenPage(task);
    ASSERT_NE(page, nullptr);
    auto *customers = qobject_cast<TTaskDataSet *>(page->LiveObject(3));
    auto *grid = qobject_cast<TTaskDBGrid *>(page->LiveObject(4));
    auto *tree = qobject_cast<TTaskDBTreeView *>(page->LiveObject(7));
    ASSERT_TRUE(customers && grid && tree);
    ASSERT_TRUE(customers->Active());
    EXPECT_EQ(IdsOf(customers).size(), 500) << "the country, chosen first, holds every customer";
    auto inCities = [&](const char *cities) {
        return IdsBySql(Admin.get(), QStringLiteral("select c.id from demo_customers c join kv.dics d on d.id = c.city_id "
                                                    "where d.dic = 1 and d.name in (%1) order by c.id")
                                         .arg(QString::fromUtf8(cities)));
    };
    const struct {
        int region;
        const char *cities;
    } cases[] = {
        {6, "'Казань'"},
        {2, "'Москва', 'Тверь'"},
        {5, "'Казань', 'Самара'"},
        {9, "'Омск'"},
        {1, "'Москва', 'Тверь', 'Казань', 'Самара', 'Омск'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.region);
        TTreeNode *node = tree->NodeOfKey(c.region);
        ASSERT_NE(node, nullptr);
        tree->scrollToItem(node);
        const QRect r = tree->visualItemRect(node);
        ASSERT_TRUE(r.isValid());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        Settle();
        EXPECT_EQ(tree->currentItem(), node);
        const QList<int> expected = inCities(c.cities);
        ASSERT_FALSE(expected.isEmpty());
        ASSERT_TRUE(customers->Active());
        EXPECT_EQ(IdsOf(customers), expected);
        EXPECT_EQ(grid->Model()->index(0, 0).data().toInt(), expected.first());
    }
    EXPECT_TRUE(page->Messages() == nullptr || page->Messages()->Items().isEmpty());
}

KV_DB_TEST_ENGINES(DemoCustomers);
