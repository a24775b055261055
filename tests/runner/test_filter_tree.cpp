// The tree filter in the real frame on SQLite and PostgreSQL: levels read by their queries, check marks
// with their tri-state rule, keys remembered across openings, each level's choice bound to a data set as
// one collection of 0, 1 or 10,000 elements, a script's collection taken back, and the cascade from a
// changed tree to a tree and a data set that depend on it.
#include "TaskDbEnv.h"

#include "controls/TaskFilterTree.h"
#include "foundation/Save.h"

using namespace kv;
using namespace kvtest;

namespace {

// A level: (name, caption, query, extra tree options, binds of the query).
QString Level(const QString &name, const QString &caption, const QString &sql, const QString &options,
              const QString &binds = QString())
{
    // All five texts go in with one arg call, so a percent sign inside a query or caption is not
    // taken for a further placeholder. The binds (%5) stand inside CustomSQLText, while the
    // options (%4) follow it as its siblings. Nothing is escaped here, so each argument must
    // already be valid as element text.
    return QStringLiteral("\t\t<TFilterTreeItem>\n\t\t\t<Name>%1</Name>\n\t\t\t<Caption>%2</Caption>\n"
                          "\t\t\t<NameType>sys.ODCINumberList</NameType>\n\t\t\t<TreeOptions>\n"
                          "\t\t\t\t<CustomSQLText>\n\t\t\t\t\t<SQLText>%3</SQLText>\n\t\t\t\t\t<Binds>\n%5"
                          "\t\t\t\t\t</Binds>\n\t\t\t\t</CustomSQLText>\n%4\t\t\t</TreeOptions>\n\t\t</TFilterTreeItem>\n")
        .arg(name, caption, sql, options, binds);
}

// Writes the four column names of a level as elements next to its query. An empty argument still
// writes its element, only with no text in it.
QString Options(const char *key, const char *parent, const char *display, const char *value)
{
    QString out;
    // The pair constructor decays each tag literal to a pointer, so the four pairs have one type
    // and can form a braced range. Both occurrences of %1, the opening and the closing tag, are
    // filled by the first argument.
    for (const auto &[tag, v] : {std::pair{"KeyFieldName", key}, std::pair{"ParentFieldName", parent},
                                 std::pair{"DisplayFieldName", display}, std::pair{"ValueFieldName", value}})
        out += QStringLiteral("\t\t\t\t<%1>%2</%1>\n").arg(QLatin1String(tag), QString::fromUtf8(v));
    return out;
}

// Wraps one or more concatenated Level texts into a tree object. For single selection the
// MultiSelect element is left out altogether, so those tests run on the object's default.
QString Tree(const QString &levels, bool multi)
{
    return QStringLiteral("<TTaskFilterTreeView>\n\t<Align>alLeft</Align>\n\t<Items>\n%1\t</Items>\n%2"
                          "</TTaskFilterTreeView>")
        .arg(levels, multi ? QStringLiteral("\t<MultiSelect>true</MultiSelect>\n") : QString());
}

// Regions with their cities; the regions carry no value, so checking one only checks its cities.
const QString CitySql = QStringLiteral(
    "select id, parent_id, name, case when parent_id is null then null else id end as val from tree_cities order by id");
// Built from CitySql during static initialisation, which follows the order of definition within a
// source file, so CitySql has to stay above it.
const QString CityLevel = Level(QStringLiteral("CITY"), QStringLiteral("Города"), CitySql,
                                Options("ID", "PARENT_ID", "NAME", "VAL"));

// Fixture with a small tree and the orders that hang on it. The expected order numbers in the
// tests all follow from these rows: city 2 has order 10, city 3 has 11, city 5 has 12, city 6 has
// 13 and 14, and city 7 has none.
class FilterTreeDb : public TaskFrameDb {
protected:
    void SetUp() override
    {
        // A skip in the base SetUp only returns from that function, so the state has to be asked
        // for here before the database is touched.
        TaskFrameDb::SetUp();
        if (IsSkipped())
            return;
        kvtest::Exec(*Admin, QStringLiteral("create table tree_cities (id integer primary key, parent_id integer, name varchar(40))"));
        // Rows 1 and 4 are the regions, with a null parent. Row 7 has an empty name on purpose, to
        // exercise the replacement text of a node that has nothing to display.
        kvtest::Exec(*Admin, QStringLiteral("insert into tree_cities values (1, null, 'Центр'), (2, 1, 'Москва'), "
                                            "(3, 1, 'Тверь'), (4, null, 'Поволжье'), (5, 4, 'Казань'), (6, 4, 'Самара'), "
                                            "(7, 4, '')"));
        kvtest::Exec(*Admin, QStringLiteral("create table tree_orders (id integer primary key, city_id integer)"));
        kvtest::Exec(*Admin, QStringLiteral("insert into tree_orders values (10, 2), (11, 3), (12, 5), (13, 6), (14, 6)"));
        // Another session sees the new tables and rows only once this transaction is committed.
        Admin->Commit();
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped or failed SetUp, so Admin may be null and the tables
        // may not exist, hence the check and the "if exists". The rollback comes first because
        // PostgreSQL refuses further statements in a transaction that has failed.
        if (Admin) {
            Admin->Rollback();
            kvtest::Exec(*Admin, QStringLiteral("drop table if exists tree_cities"));
            kvtest::Exec(*Admin, QStringLiteral("drop table if exists tree_orders"));
            Admin->Commit();
        }
        TaskFrameDb::TearDown();
    }
    // The task: the tree (2), the orders bound to its city level (3).
    void OpenOrders(bool multi)
    {
        // The bind names the object and the level, since one tree can hold several levels, each
        // with its own values. The data set receives the CITY level of object 2 as :CITIES.
        Open(RootRow + Row(2, 1, "obtFilterTreeView", Tree(CityLevel, multi), QStringLiteral("Города")) +
             Row(3, 1, "obtDataSet",
                 DataSet(QStringLiteral("select id from tree_orders where city_id = any(:CITIES) order by id"),
                         Bind("TTaskDataSetBind", 2, QStringLiteral("CITY"), QStringLiteral("CITIES")))));
    }
    // Gives the first node in tree order with this text, or null when there is none. The caption
    // of a level counts too, and a text found in two levels gives the earlier one, so such a node
    // has to be reached by its position instead.
    TTreeNode *NodeOf(TTaskFilterTreeView *tree, const QString &text)
    {
        for (TTreeNode *n = tree->TreeView()->GetFirstNode(); n; n = n->GetNext())
            if (n->Text() == text)
                return n;
        return nullptr;
    }
    // A snapshot of the whole tree in walk order, one entry per node: text, image number and a
    // tilde when partly checked, for example "Города:13~" for image 13. Comparing two snapshots
    // compares the order and number of nodes as well.
    QStringList Marks(TTaskFilterTreeView *tree)
    {
        QStringList out;
        for (TTreeNode *n = tree->TreeView()->GetFirstNode(); n; n = n->GetNext())
            out << QStringLiteral("%1:%2%3").arg(n->Text()).arg(n->ImageIndex()).arg(tree->IsPartlyChecked(n) ? "~" : "");
        return out;
    }
};

} // namespace

// One tree is taken through a chain of toggles, and each step starts from the checks the previous
// one left, so steps cannot be reordered without working out the expected orders again.
TEST_P(FilterTreeDb, NodeTableImagesAndTriStateChecksOpenTheOrdersOfTheCheckedCities)
{
    kvtest::DialogAnswerer answers;
    OpenOrders(true);
    auto *tree = Live<TTaskFilterTreeView>(2);
    auto *orders = Live<TTaskDataSet>(3);
    ASSERT_TRUE(tree && orders);
    ASSERT_TRUE(tree->Loaded());
    // the node table: the level's top record, then the rows with their level-prefixed keys
    ASSERT_EQ(tree->NodeTable().size(), 8u);
    // The key of a top record is the bare level name; the rows below add an underscore and their
    // id to it, which keeps equal ids of different levels apart.
    const auto &top = tree->NodeTable().at(1);
    EXPECT_EQ(top.Key, QStringLiteral("CITY"));
    EXPECT_EQ(top.ImageIndex, 13);
    const auto &centre = tree->NodeTable().at(2);
    EXPECT_EQ(centre.ParentKey, QStringLiteral("CITY")) << "a null parent hangs under the top node";
    EXPECT_FALSE(centre.Value.isValid()) << "a null value is kept as Unassigned";
    // A row without a value gets the same picture as the top record, while Москва, which has a
    // value, gets 54 below.
    EXPECT_EQ(centre.ImageIndex, 13);
    const auto &moscow = tree->NodeTable().at(3);
    EXPECT_EQ(moscow.Key, QStringLiteral("CITY_2"));
    EXPECT_EQ(moscow.ParentKey, QStringLiteral("CITY_1"));
    EXPECT_EQ(moscow.ImageIndex, 54);
    // The empty name is replaced by a marker and the node's key, so several nameless rows could
    // still be told apart.
    EXPECT_EQ(tree->NodeTable().at(8).Display, QStringLiteral("(пусто) - CITY_7"));
    // nothing checked: the orders open with an empty collection
    EXPECT_TRUE(orders->Active());
    EXPECT_TRUE(Ids(orders).isEmpty());

    // checking a region checks its cities; the region has no value of its own
    tree->ToggleNode(NodeOf(tree, QStringLiteral("Поволжье")));
    // Поволжье is id 4 with the cities 5, 6 and 7. City 5 brings order 12, city 6 brings 13 and
    // 14, and city 7 has no orders.
    EXPECT_EQ(Ids(orders), QList<int>({12, 13, 14}));
    EXPECT_TRUE(tree->IsChecked(NodeOf(tree, QStringLiteral("Самара"))));
    // unchecking one city unchecks the region, which then shows the partial mark
    tree->ToggleNode(NodeOf(tree, QStringLiteral("Самара")));
    // Cities 5 and 7 are still checked, and only 5 has an order.
    EXPECT_EQ(Ids(orders), QList<int>({12}));
    EXPECT_FALSE(tree->IsChecked(NodeOf(tree, QStringLiteral("Поволжье"))));
    EXPECT_TRUE(tree->IsPartlyChecked(NodeOf(tree, QStringLiteral("Поволжье"))));
    // The partial mark climbs past the direct parent to the top node of the level.
    EXPECT_TRUE(tree->IsPartlyChecked(NodeOf(tree, QStringLiteral("Города"))));
    // checking the last unchecked child checks its parent again
    tree->ToggleNode(NodeOf(tree, QStringLiteral("Самара")));
    EXPECT_TRUE(tree->IsChecked(NodeOf(tree, QStringLiteral("Поволжье"))));
    tree->ToggleNode(NodeOf(tree, QStringLiteral("Москва")));
    // Москва adds order 10. Тверь is still unchecked, so order 11 stays out.
    EXPECT_EQ(Ids(orders), QList<int>({10, 12, 13, 14}));
    EXPECT_EQ(orders->VariableType(orders->VariableIndex(QStringLiteral("CITIES"))), otObject);

    // the space key on the selected node and a click on its box toggle as well
    TTreeNode *tver = NodeOf(tree, QStringLiteral("Тверь"));
    tree->TreeView()->SetSelected(tver);
    // sendEvent delivers the event at once and does not take ownership of it, so it may live on
    // the stack and the result can be checked on the next line.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(tree->TreeView()->Widget(), &space);
    EXPECT_TRUE(tree->IsChecked(tver));
    // Москва was checked before, so Тверь was the last unchecked city of Центр and the region
    // follows.
    EXPECT_TRUE(tree->IsChecked(NodeOf(tree, QStringLiteral("Центр"))));
    EXPECT_EQ(Ids(orders), QList<int>({10, 11, 12, 13, 14}));

    // clearing: no checks, no values, the orders of nothing
    tree->ClearAction()->Execute();
    EXPECT_TRUE(Ids(orders).isEmpty());
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join(u'|').toStdString();
    EXPECT_TRUE(LogTexts().isEmpty()) << LogTexts().join(u'\n').toStdString();
}

// Opens the same task four times, twice with multiple and twice with single selection, and checks
// that each mode finds its own remembered state and does not disturb that of the other.
TEST_P(FilterTreeDb, CheckedKeysAndTheSingleChoiceAreRememberedAcrossOpenings)
{
    kvtest::DialogAnswerer answers;
    OpenOrders(true);
    auto *tree = Live<TTaskFilterTreeView>(2);
    ASSERT_NE(tree, nullptr);
    tree->ToggleNode(NodeOf(tree, QStringLiteral("Центр")));
    tree->ToggleNode(NodeOf(tree, QStringLiteral("Казань")));
    const QStringList marks = Marks(tree);
    {
        TSave save(tree, tree->SaveType(), tree->SaveKey());
        // The keys are stored under the level's name, in node order, and already before the task
        // is closed. CITY_1 is among them although the region has no value; the partly checked
        // region 4 is not, so its mark has to be worked out again after loading.
        EXPECT_EQ(save.ReadString(QStringLiteral("CITY"), QString()), QStringLiteral("CITY_1,CITY_2,CITY_3,CITY_5"));
    }
    // Freeing the frame and creating a new one on the same host stands for closing and opening the
    // task. Pointers to its objects are invalid from here on, so the tree is fetched again after
    // each opening.
    Free(Frame);
    Frame = Create<TTaskMainFrame>(nullptr, TaskHost.get());
    OpenOrders(true);
    tree = Live<TTaskFilterTreeView>(2);
    EXPECT_EQ(Marks(tree), marks) << "the same checks and partial marks after opening the task again";
    // The remembered cities 2, 3 and 5 give the orders 10, 11 and 12.
    EXPECT_EQ(Ids(Live<TTaskDataSet>(3)), QList<int>({10, 11, 12}));
    // a reload reads them again
    bool cancel = false;
    tree->CallFunction(QStringLiteral("Refresh"), cancel);
    EXPECT_EQ(Marks(tree), marks);

    // single selection: the chosen node comes back on the first load
    Free(Frame);
    Frame = Create<TTaskMainFrame>(nullptr, TaskHost.get());
    OpenOrders(false);
    tree = Live<TTaskFilterTreeView>(2);
    // The checks of the earlier openings are still stored at this point, yet they do not count as
    // a single choice.
    EXPECT_EQ(tree->TreeView()->Selected(), tree->TreeView()->GetFirstNode()) << "nothing chosen yet: the first node";
    // A comparison with a null element is never true, so the query returns no row.
    EXPECT_EQ(Ids(Live<TTaskDataSet>(3)), QList<int>()) << "the top node gives its level the value Null";
    tree->TreeView()->SetSelected(NodeOf(tree, QStringLiteral("Самара")));
    EXPECT_EQ(tree->SelectedID(), QStringLiteral("CITY_6"));
    EXPECT_EQ(Ids(Live<TTaskDataSet>(3)), QList<int>({13, 14}));
    Free(Frame);
    Frame = Create<TTaskMainFrame>(nullptr, TaskHost.get());
    OpenOrders(false);
    tree = Live<TTaskFilterTreeView>(2);
    EXPECT_EQ(tree->TreeView()->Selected(), NodeOf(tree, QStringLiteral("Самара")));
    EXPECT_EQ(Ids(Live<TTaskDataSet>(3)), QList<int>({13, 14}));
    // folders show open or closed as they are, value nodes their own picture
    TTreeNode *centre = NodeOf(tree, QStringLiteral("Центр"));
    // The restored choice, Самара, lies under Поволжье, so Центр is not on the path to the
    // selected node.
    EXPECT_EQ(centre->ImageIndex(), 13) << "a folder without expand flag stays closed";
    centre->SetExpanded(true);
    EXPECT_EQ(centre->ImageIndex(), 14);
    EXPECT_EQ(NodeOf(tree, QStringLiteral("Москва"))->ImageIndex(), 54);
    // the mode switch of the tool bar keeps the task's text as it was
    tree->MultiSelectAction()->Execute();
    EXPECT_TRUE(tree->MultiSelect());
    EXPECT_EQ(tree->MultiSelectAction()->ImageIndex(), 27);
    // The two openings with single selection left the stored checks alone: cities 2, 3 and 5 again
    // give orders 10, 11 and 12.
    EXPECT_EQ(Ids(Live<TTaskDataSet>(3)), QList<int>({10, 11, 12})) << "the remembered checks count again";
}

// Checks the size range of a bound collection through a count and a sum, so a lost, repeated or
// wrong key would show up without comparing ten thousand rows.
TEST_P(FilterTreeDb, CollectionsOfNoneOneAndTenThousandKeysBindAsOneValue)
{
    kvtest::DialogAnswerer answers;
    kvtest::Exec(*Admin, QStringLiteral("create table tree_many (id integer primary key)"));
    // The recursive query makes the numbers 1 to 10000 on SQLite: it starts at 1 and adds a row as
    // long as the last one is below 10000.
    kvtest::Exec(*Admin, IsPg() ? QStringLiteral("insert into tree_many select generate_series(1, 10000)")
                                : QStringLiteral("insert into tree_many with recursive n(i) as (select 1 union all "
                                                 "select i + 1 from n where i < 10000) select i from n"));
    Admin->Commit();
    // The id is also the display column, so a node is found by its number as text. With no parent
    // column all rows lie directly under the one top node.
    const QString many = Level(QStringLiteral("MANY"), QStringLiteral("Много"),
                               QStringLiteral("select id, id as val from tree_many order by id"),
                               Options("ID", "", "ID", "VAL"));
    // A sum over no rows is null; coalesce turns it into 0. The aggregate query returns one row
    // even for an empty collection, so the fields can be read in each step.
    Open(RootRow + Row(2, 1, "obtFilterTreeView", Tree(many, true)) +
         Row(3, 1, "obtDataSet",
             DataSet(QStringLiteral("select count(*) as CNT, coalesce(sum(id), 0) as S from tree_many where id = any(:IDS)"),
                     Bind("TTaskDataSetBind", 2, QStringLiteral("MANY"), QStringLiteral("IDS")))));
    auto *tree = Live<TTaskFilterTreeView>(2);
    auto *sums = Live<TTaskDataSet>(3);
    ASSERT_TRUE(tree && sums);
    auto count = [&] { return sums->FieldByName(QStringLiteral("CNT"))->AsInteger(); };
    EXPECT_EQ(count(), 0);
    tree->ToggleNode(NodeOf(tree, QStringLiteral("77")));
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(sums->FieldByName(QStringLiteral("S"))->AsInteger(), 77);
    // Key 77 is already checked here. Toggling the partly checked top node completes the set
    // instead of clearing it, and 77 is not counted twice.
    tree->ToggleNode(tree->TreeView()->GetFirstNode());
    EXPECT_EQ(count(), 10000);
    // The sum of 1 to 10000 is 10000 * 10001 / 2 = 50005000.
    EXPECT_EQ(sums->FieldByName(QStringLiteral("S"))->AsInteger(), 50005000);
    // Written out, the digits of the keys alone would take 9 + 180 + 2700 + 36000 + 5 = 38894
    // characters, far above the limit.
    EXPECT_LT(sums->GetSQLWithValues(QString()).size(), 2000) << "the keys are one bound value, not SQL text";
    kvtest::Exec(*Admin, QStringLiteral("drop table tree_many"));
    Admin->Commit();
}

// One script has an input bind on tree 2 and two output binds with the same name on trees 4 and 5,
// so a single result column sets a multiple and a single choice in one run.
TEST_P(FilterTreeDb, AScriptsCollectionBecomesTheChoiceOfALevel)
{
    kvtest::DialogAnswerer answers;
    const QString out = QStringLiteral("\t\t\t<Type>sstOutput</Type>\n");
    // the script reads the checks of the first tree as one variable and gives back the checked cities
    const QString sql = IsPg() ? QStringLiteral("select array_agg(id order by id) as OUT from tree_cities where id = any(:SEL)")
                               : QStringLiteral("select json_group_array(id) as OUT from (select id from tree_cities "
                                                "where id = any(:SEL) order by id)");
    Open(RootRow + Row(2, 1, "obtFilterTreeView", Tree(CityLevel, true)) +
         Row(4, 1, "obtFilterTreeView", Tree(CityLevel, true)) + Row(5, 1, "obtFilterTreeView", Tree(CityLevel, false)) +
         Row(6, 1, "obtSQLScript",
             Script(sql, Bind("TTaskSQLScriptBind", 2, QStringLiteral("CITY"), QStringLiteral("SEL")) +
                             Bind("TTaskSQLScriptBind", 4, QStringLiteral("CITY"), QStringLiteral("OUT"), out) +
                             Bind("TTaskSQLScriptBind", 5, QStringLiteral("CITY"), QStringLiteral("OUT"), out))));
    auto *from = Live<TTaskFilterTreeView>(2);
    auto *to = Live<TTaskFilterTreeView>(4);
    auto *single = Live<TTaskFilterTreeView>(5);
    ASSERT_TRUE(from && to && single);
    // Москва is checked in the target first and is not in the script's result, so the comparison
    // below fails if the old checks are not cleared.
    to->ToggleNode(NodeOf(to, QStringLiteral("Москва")));
    // Самара is checked before Казань, yet the values arrive as 5, 6, because the script sorts
    // them by id.
    from->ToggleNode(NodeOf(from, QStringLiteral("Самара")));
    from->ToggleNode(NodeOf(from, QStringLiteral("Казань")));
    Command(6, "Execute");
    EXPECT_EQ(Marks(to), Marks(from)) << "the level's checks were cleared first, then the script's values checked";
    EXPECT_EQ(to->Items()->GetItem(0)->Values()->ValueList(), QVariantList({5, 6}));
    // single selection takes the first node holding one of the values
    EXPECT_EQ(single->TreeView()->Selected(), NodeOf(single, QStringLiteral("Казань")));
    EXPECT_EQ(single->SelectedID(), QStringLiteral("CITY_5"));
    EXPECT_TRUE(LogTexts().isEmpty()) << LogTexts().join(u'\n').toStdString();
}

// A chain of three objects: the regions of tree 2 filter the cities of tree 4, and these filter
// the orders. Only the trees are toggled; the later reloads must follow on their own.
TEST_P(FilterTreeDb, AChangedTreeReloadsTheTreeThatBindsItAndReopensItsData)
{
    kvtest::DialogAnswerer answers;
    // level B lists the cities of the regions checked in tree 2; the orders follow tree 4
    const QString regions = Level(QStringLiteral("REGION"), QStringLiteral("Регионы"),
                                  QStringLiteral("select id, name, id as val from tree_cities where parent_id is null order by id"),
                                  Options("ID", "", "NAME", "VAL"));
    const QString cities = Level(
        QStringLiteral("CITY"), QStringLiteral("Города"),
        QStringLiteral("select id, name, id as val from tree_cities where parent_id = any(:REG) order by id"),
        Options("ID", "", "NAME", "VAL"), Bind("TFilterCustomSQLBind", 2, QStringLiteral("REGION"), QStringLiteral("REG")));
    Open(RootRow + Row(2, 1, "obtFilterTreeView", Tree(regions, true)) + Row(4, 1, "obtFilterTreeView", Tree(cities, true)) +
         Row(5, 1, "obtDataSet",
             DataSet(QStringLiteral("select id from tree_orders where city_id = any(:CITIES) order by id"),
                     Bind("TTaskDataSetBind", 4, QStringLiteral("CITY"), QStringLiteral("CITIES")))));
    auto *regionTree = Live<TTaskFilterTreeView>(2);
    auto *cityTree = Live<TTaskFilterTreeView>(4);
    auto *orders = Live<TTaskDataSet>(5);
    ASSERT_TRUE(regionTree && cityTree && orders);
    EXPECT_TRUE(cityTree->DependsOn(2));
    EXPECT_TRUE(cityTree->HasCustomBinds());
    EXPECT_EQ(cityTree->TreeView()->TopCount(), 0) << "no region checked: the level has no row and is not shown";
    regionTree->ToggleNode(NodeOf(regionTree, QStringLiteral("Поволжье")));
    ASSERT_EQ(cityTree->TreeView()->TopCount(), 1);
    // Поволжье has the cities 5, 6 and 7. This query selects only rows with a checked parent, so
    // the regions themselves are not among the nodes.
    EXPECT_EQ(cityTree->TreeView()->TopItem(0)->Count(), 3);
    cityTree->ToggleNode(NodeOf(cityTree, QStringLiteral("Самара")));
    EXPECT_EQ(Ids(orders), QList<int>({13, 14}));
    // the cities of a second region come in, the check made stays
    regionTree->ToggleNode(NodeOf(regionTree, QStringLiteral("Центр")));
    // The three cities of Поволжье and the two of Центр.
    EXPECT_EQ(cityTree->TreeView()->TopItem(0)->Count(), 5);
    EXPECT_TRUE(cityTree->IsChecked(NodeOf(cityTree, QStringLiteral("Самара"))));
    EXPECT_EQ(Ids(orders), QList<int>({13, 14}));
    EXPECT_TRUE(LogTexts().isEmpty()) << LogTexts().join(u'\n').toStdString();
}

TEST_P(FilterTreeDb, ALevelShownByAFilterAddedLaterAsksItOnlyOnceItHasLoaded)
{
    kvtest::DialogAnswerer answers;
    // the city level is shown while the edit filter 9, added after the tree, holds no value
    QString level = CityLevel;
    // Puts a condition into a copy of the shared level text, just before its closing tag. The
    // search text must match the end of Level's output including the tabs; otherwise nothing is
    // replaced and the level stays without a condition.
    level.replace(QStringLiteral("\t\t</TFilterTreeItem>"),
                  QStringLiteral("\t\t\t<Condition>\n\t\t\t\t<TRunConditionItem>\n\t\t\t\t\t<ID>1</ID>\n"
                                 "\t\t\t\t\t<ConditionType>vctIsNull</ConditionType>\n\t\t\t\t\t<ObjectID>9</ObjectID>\n"
                                 "\t\t\t\t</TRunConditionItem>\n\t\t\t</Condition>\n\t\t</TFilterTreeItem>"));
    Open(RootRow + Row(2, 1, "obtFilterTreeView", Tree(level, true)) +
         Row(9, 1, "obtFilterEdit", QStringLiteral("<TTaskFilterEdit>\n\t<Type>fltString</Type>\n</TTaskFilterEdit>")));
    auto *tree = Live<TTaskFilterTreeView>(2);
    ASSERT_TRUE(tree);
    // By ID the order would be 1, 2, 9. The condition makes tree 2 depend on filter 9, so 9 is
    // moved ahead of it.
    EXPECT_EQ(Frame->Runtime()->WiringOrder(1), QList<int>({1, 9, 2}));
    ASSERT_EQ(tree->TreeView()->TopCount(), 1) << "the level's condition holds";
    // The two regions; the cities lie one step deeper and are not counted.
    EXPECT_EQ(tree->TreeView()->TopItem(0)->Count(), 2);
    EXPECT_TRUE(LogTexts().isEmpty()) << LogTexts().join(u'\n').toStdString();
}

// The tree opens the orders as it loads; they also bind a date filter the user added later (a higher ID, so it
// loads after the tree): they open once that filter has loaded, with its value.
TEST_P(FilterTreeDb, TheDataSetATreeOpensAsItLoadsWaitsForAFilterThatLoadsAfterIt)
{
    kvtest::DialogAnswerer answers;
    Open(RootRow + Row(2, 1, "obtFilterTreeView", Tree(CityLevel, true), QStringLiteral("Города")) +
         Row(3, 1, "obtDataSet",
             DataSet(QStringLiteral("select id from tree_orders where city_id = any(:CITIES) or :DAY is not null order by id"),
                     Bind("TTaskDataSetBind", 2, QStringLiteral("CITY"), QStringLiteral("CITIES")) +
                         Bind("TTaskDataSetBind", 9, QString(), QStringLiteral("DAY"),
                              QStringLiteral("\t\t\t<Type>cftDate</Type>\n")))) +
         Row(9, 1, "obtFilterDateTime",
             QStringLiteral("<TTaskFilterDateTime>\n\t<VisibleCheckBox>false</VisibleCheckBox>\n\t<DefaultSQLText>\n"
                            "\t\t<SQLText>'15.03.2024'</SQLText>\n\t\t<Binds>\n\t\t</Binds>\n\t</DefaultSQLText>\n"
                            "</TTaskFilterDateTime>")));
    auto *orders = Live<TTaskDataSet>(3);
    ASSERT_TRUE(orders);
    EXPECT_TRUE(orders->Active());
    // No city is checked, so the first half of the condition matches nothing and all five rows
    // come from :DAY. Had the query run before filter 9 had its value, the list would be empty.
    EXPECT_EQ(Ids(orders), QList<int>({10, 11, 12, 13, 14})) << "the day is set";
    EXPECT_TRUE(LogTexts().isEmpty()) << LogTexts().join(u'\n').toStdString();
    EXPECT_TRUE(answers.Texts.isEmpty()) << answers.Texts.join(u'|').toStdString();
}

// Three levels in one tree: one whose query lacks the key column, one whose query fails and a
// sound one. The first two must not keep the third from being shown, and each is reported in its
// own way.
TEST_P(FilterTreeDb, ALevelWithoutItsKeyColumnIsLeftOutWithOneBox)
{
    kvtest::DialogAnswerer answers;
    const QString broken = Level(QStringLiteral("BAD"), QStringLiteral("Без ключа"),
                                 QStringLiteral("select name from tree_cities"), Options("ID", "", "NAME", ""));
    const QString failing = Level(QStringLiteral("ERR"), QStringLiteral("Ошибка"),
                                  QStringLiteral("select id from no_such_table"), Options("ID", "", "", ""));
    const QString flat = Level(QStringLiteral("FLAT"), QStringLiteral("Плоский"),
                               QStringLiteral("select id, name from tree_cities order by id"), Options("ID", "", "NAME", ""));
    Open(RootRow + Row(2, 1, "obtFilterTreeView", Tree(broken + failing + flat, false)));
    auto *tree = Live<TTaskFilterTreeView>(2);
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->TreeView()->TopCount(), 1);
    EXPECT_EQ(tree->TreeView()->TopItem(0)->Text(), QStringLiteral("Плоский"));
    EXPECT_EQ(tree->TreeView()->TopItem(0)->Count(), 7) << "without a parent column every row hangs under the top";
    EXPECT_EQ(tree->TreeView()->TopItem(0)->Item(0)->ImageIndex(), 54) << "no value column: every row is a value";
    // The box belongs to the level without its key column; the failing query goes to the log
    // instead, which is why both counts are 1.
    ASSERT_EQ(TaskHost->Boxes.size(), 1);
    EXPECT_EQ(TaskHost->Boxes[0].Text,
              QStringLiteral("Отсутствует наименование поля (идентификатор) - первичный ключ для построения дерева"));
    EXPECT_EQ(LogTexts().size(), 1) << "the query error is shown with its SQL";
    // selecting a level's top node gives the level the value Null
    EXPECT_EQ(tree->Items()->GetItem(2)->Values()->Count(), 1);
    EXPECT_TRUE(IsNullOrUnassigned(tree->Items()->GetItem(2)->Values()->GetItem(0)->Value()));
}

TEST_P(FilterTreeDb, TwoLevelsKeepTheirOwnValuesInSingleSelection)
{
    kvtest::DialogAnswerer answers;
    const QString regions = Level(QStringLiteral("REGION"), QStringLiteral("Регионы"),
                                  QStringLiteral("select id, name, id as val from tree_cities where parent_id is null order by id"),
                                  Options("ID", "", "NAME", "VAL"));
    Open(RootRow + Row(2, 1, "obtFilterTreeView", Tree(CityLevel + regions, false)) +
         Row(3, 1, "obtDataSet",
             DataSet(QStringLiteral("select id from tree_cities where id = any(:C) or id = any(:R) order by id"),
                     Bind("TTaskDataSetBind", 2, QStringLiteral("CITY"), QStringLiteral("C")) +
                         Bind("TTaskDataSetBind", 2, QStringLiteral("REGION"), QStringLiteral("R")))));
    auto *tree = Live<TTaskFilterTreeView>(2);
    auto *ds = Live<TTaskDataSet>(3);
    ASSERT_TRUE(tree && ds);
    ASSERT_EQ(tree->TreeView()->TopCount(), 2);
    tree->TreeView()->SetSelected(NodeOf(tree, QStringLiteral("Тверь")));
    EXPECT_EQ(Ids(ds), QList<int>({3}));
    // Both levels have a node with this text and NodeOf would give the one in CITY, so the node is
    // taken by position: second level, second region, id 4.
    tree->TreeView()->SetSelected(tree->TreeView()->TopItem(1)->Item(1)); // the region Поволжье
    // Row 3 comes from the earlier choice of Тверь and row 4 from the region, as the query joins
    // the two collections with "or".
    EXPECT_EQ(Ids(ds), QList<int>({3, 4})) << "the city level keeps its value";
    EXPECT_EQ(tree->LevelOf(tree->TreeView()->Selected())->Name(), QStringLiteral("REGION"));
    // a script's list with no level of that name in multiple selection: no check changes, still told
    tree->SwitchMode();
    // Counting starts after the mode switch, so a change reported by the switch itself is not
    // included.
    int changes = 0;
    tree->OnValueChanged = [&](QObject *) { ++changes; };
    const QStringList before = Marks(tree);
    // The values 2 and 3 do exist in the CITY level, so unchanged marks show that a list for an
    // unknown level is not applied to another one.
    tree->SetValue(QStringLiteral("NO_SUCH"), {2, 3});
    EXPECT_EQ(Marks(tree), before);
    EXPECT_EQ(changes, 1);
}

KV_DB_TEST_ENGINES(FilterTreeDb);
