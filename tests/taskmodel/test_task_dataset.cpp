// Task data sets, SQL scripts, messages objects and lookup value insertion on both engines.
#include "taskmodel/LookupInsert.h"
#include "foundation/PasswordSeal.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskMessages.h"
#include "taskmodel/TaskSession.h"
#include "taskmodel/TaskSqlScript.h"
#include "tests/foundation/test_db_env.h"
#include "tests/taskmodel/TestTaskHost.h"

#include <QMetaEnum>

using namespace kv;

namespace {

// Records every event and task message; cancels the events listed.
struct Recorder {
    QStringList events, messages;
    QSet<QString> cancelOn;
    // Row numbers start at 1 because rows is incremented before the comparison, so -1 matches no
    // row and nothing is cancelled by position.
    int cancelRowAt = -1;
    int rows = 0;
    TTaskEventSink Sink()
    {
        // The sink captures this, so the recorder has to outlive the objects that hold the sink.
        // In the fixture it is a member, while the data sets are locals of the tests and go first.
        return [this](QObject *, int, bool &cancel, QString &fn) {
            events << fn;
            // The name test comes first, so other events don't advance the row count. The count is
            // not reset between loops: a test that loops twice has to allow for the rows of the
            // first pass.
            if (fn == QLatin1String("etLoopRow") && ++rows == cancelRowAt)
                cancel = true;
            // The flag is only ever raised here, so a cancel already set by the caller or by the
            // row test above is kept.
            if (cancelOn.contains(fn))
                cancel = true;
        };
    }
};

// Adds one event per listed kind, in the given order and with repeats kept. The function is the
// enum key's own name, so a recorder's list reads as the sequence of event types that fired.
void AddEvents(TTaskEvents *events, std::initializer_list<TEventType> kinds)
{
    for (TEventType k : kinds) {
        TTaskEvent *e = events->Add();
        e->SetType(k);
        e->SetObjectID(99);
        e->SetFunction(QString::fromLatin1(QMetaEnum::fromType<TEventType>().valueToKey(k)));
    }
}

// The user of these tests, as the objects' host: records task messages and boxes ("caption|text")
// and presses boxAnswer when the box has that button (else Enter, its default).
struct Hooks : kvtest::TTestTaskHost {
    QStringList messages;
    int boxAnswer = mrYes;
    QStringList boxes;
    int TaskMessage(QObject *, int, const QString &t, int, const QString &) override
    {
        messages << t;
        return 1;
    }
    int MessageBox(const QString &t, const QString &c, TBoxIcon icon, TBoxButtons buttons, int def) override
    {
        boxes << c + "|" + t;
        Boxes.append({t, c, icon, buttons, def});
        // An answer the box has no button for stands for pressing Enter. With mrNone on a Yes/No
        // box whose default is No, mrNone is not among the results, so the box returns mrNo.
        return BoxResults(buttons).contains(boxAnswer) ? boxAnswer : def;
    }
};

class TaskDataSetTest : public kvtest::DbTest {
protected:
    void SetUp() override
    {
        kvtest::DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Admin exists only after the base SetUp has succeeded, so the host gets its session here
        // and not in an initialiser.
        hooks.SessionUsed = Admin.get();
        for (const char *t : {"tds_attr", "tds_t", "tds_g"})
            kvtest::Exec(*Admin, QStringLiteral("drop table if exists %1").arg(QLatin1String(t)));
        kvtest::Exec(*Admin, QStringLiteral("create table tds_t (id integer primary key, name varchar(50), amount float, grp integer)"));
        // The check refuses the value 'bad'. It gives tests an attribute write that fails in the
        // database although the post of the main row was valid.
        kvtest::Exec(*Admin, QStringLiteral("create table tds_attr (obj_id integer, val varchar(50) check (val is null or val <> 'bad'))"));
        kvtest::Exec(*Admin, QStringLiteral("create table tds_g (name varchar(50), grp integer)"));
        // Expected numbers in many tests come from these three rows: amounts 1, null and 4, with
        // groups 3, 3 and 5. Changing a row here means working out sums, counts and cursor
        // positions again below.
        kvtest::Exec(*Admin, QStringLiteral("insert into tds_t values (1, 'a', 1, 3)"));
        kvtest::Exec(*Admin, QStringLiteral("insert into tds_t values (2, 'b', null, 3)"));
        kvtest::Exec(*Admin, QStringLiteral("insert into tds_t values (3, 'c', 4, 5)"));
        kvtest::Exec(*Admin, QStringLiteral("insert into tds_attr values (1, 'x')"));
        Admin->Commit();
    }
    std::unique_ptr<TTaskDataSet> Make(const QString &sql)
    {
        auto ds = std::make_unique<TTaskDataSet>(&task); // made for the task: the task's host
        ds->SetSaveType(stNone);
        ds->SetSession(Admin.get());
        ds->SetSQLText(sql);
        ds->SetSink(rec.Sink());
        return ds;
    }
    Recorder rec;
    Hooks hooks;
    // Declared after hooks because it is given their address. Members are destroyed in reverse
    // order, so the task is gone before its host.
    TTask task{nullptr, &hooks};
};

TEST_P(TaskDataSetTest, BindsOfEveryTypeAndOptionalConditions)
{
    // Each condition has an "or :X is null" half that makes it true while the bind is null. With
    // no values set, the four conditions together filter nothing.
    auto ds = Make("select id, name from tds_t where (name = :N or :N is null) and (amount > :A or :A is null) "
                   "and (id <> :I or :I is null) and (:D is null or :D > :D) order by id");
    for (auto [name, type] : {std::pair{"N", cftString}, std::pair{"A", cftFloat}, std::pair{"I", cftInteger},
                              std::pair{"D", cftDate}}) {
        TTaskDataSetBind *b = ds->Binds()->Add();
        b->SetName(name);
        b->SetType(type);
    }
    ds->SetName("DataSet_7");
    ds->Prepare();
    EXPECT_TRUE(ds->SaveKey().endsWith("DataSet_7\\" + Admin->LogonUsername().toUpper())) << ds->SaveKey().toStdString();
    ASSERT_EQ(ds->VariableCount(), 4);
    EXPECT_EQ(ds->VariableType(ds->VariableIndex("D")), otDate);
    EXPECT_EQ(ds->VariableType(ds->VariableIndex("I")), otInteger);
    // NULL binds: every row
    ds->SetQueryText(QString());
    ds->Open();
    EXPECT_EQ(ds->RecordCount(), 3);
    ds->Close();
    // a value: its optional test goes away, the other stays
    ds->SetVariable("A", 2.0);
    ds->SetVariable("I", 2);
    ds->SetQueryText(QString());
    ds->RemoveNullCondition("A");
    ds->RemoveNullCondition("I");
    EXPECT_TRUE(ds->SQL().contains("(amount > :A)"));
    EXPECT_TRUE(ds->SQL().contains(":N is null"));
    ds->Open();
    EXPECT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "c");
    // the printable text never reaches the server
    EXPECT_TRUE(ds->GetSQLWithValues(QString()).contains("/*:A*/ 2"));
}

TEST_P(TaskDataSetTest, AttributeColumnsSplicedAndWrittenBack)
{
    // The marker comment shows where attribute columns go into the select list. It remains in the
    // text after the spliced column, so a later open can find the place again.
    auto ds = Make("select t.id, t.name /*ATTR_FIELD*/ from tds_t t order by t.id");
    ds->SetUpdatingTable("tds_t");
    TTaskField *a = ds->BaseFields()->AddField("VAL", cftString, ltNone);
    a->SetType(tftDynamic);
    a->SetDisplayLabel("Val");
    // These four settings become the sub-query and the write-back: tds_attr.val is read where
    // obj_id equals t.id, and the column is named after the field, VAL.
    TUpdateTable *ut = a->AttrOptions()->UpdateTable();
    ut->SetTableName("tds_attr");
    ut->SetMasterField("t.id");
    ut->SetDetailField("obj_id");
    ut->SetFieldName("val");
    for (const char *f : {"ID", "NAME"})
        ds->BaseFields()->AddField(f, QLatin1String(f) == QLatin1String("ID") ? cftInteger : cftString, ltNone)->SetDisplayLabel(f);
    ds->Open();
    const QString spliced = ",\n(select val from tds_attr where obj_id = t.id) as VAL/*ATTR_FIELD*/";
    EXPECT_TRUE(ds->SQL().contains(spliced));
    ds->Close();
    ds->Open(); // re-opened without a new text: spliced once
    EXPECT_EQ(ds->SQL().count("tds_attr"), 1);
    EXPECT_TRUE(ds->SQL().contains(spliced));
    EXPECT_EQ(ds->FieldByName("VAL")->AsString(), "x");
    // null -> 3 on row 2 is written, row 1 unchanged is not
    ds->Next();
    ds->Edit();
    // Row 2 has no row in tds_attr, so VAL reads as null. Storing a value must therefore insert an
    // attribute row, because an update would find nothing to change.
    ds->FieldByName("VAL")->SetAsVariant("y");
    ds->Post();
    EXPECT_EQ(Count("select count(*) from tds_attr where obj_id = 2 and val = 'y'"), 1) << hooks.messages.join("|").toStdString();
    EXPECT_FALSE(Admin->InTransaction()); // committed with the post
    // emptied: the attribute row goes
    ds->Edit();
    ds->FieldByName("VAL")->Clear();
    ds->Post();
    // The count is by obj_id alone, so it shows that the row was deleted. A row kept with a null
    // val would still be counted.
    EXPECT_EQ(Count("select count(*) from tds_attr where obj_id = 2"), 0);
}

TEST_P(TaskDataSetTest, AttributeFailureRollsBackOwnSessionOnly)
{
    auto ds = Make("select t.id, t.name /*ATTR_FIELD*/ from tds_t t order by t.id");
    ds->SetUpdatingTable("tds_t");
    TTaskField *a = ds->BaseFields()->AddField("VAL", cftString, ltNone);
    a->SetType(tftDynamic);
    TUpdateTable *ut = a->AttrOptions()->UpdateTable();
    ut->SetTableName("tds_attr");
    ut->SetMasterField("t.id");
    ut->SetDetailField("obj_id");
    ut->SetFieldName("val");
    for (const char *f : {"ID", "NAME"})
        ds->BaseFields()->AddField(f, QLatin1String(f) == QLatin1String("ID") ? cftInteger : cftString, ltNone)->SetDisplayLabel(f);
    AddEvents(ds->Events(), {etAfterPost});
    ds->Open();
    ds->Edit();
    // The two changes go to different tables: NAME to tds_t, which accepts it, and VAL to
    // tds_attr, whose check refuses 'bad'. Both belong to one transaction, so the rollback after
    // the second failure takes the name change back as well.
    ds->FieldByName("NAME")->SetAsVariant("changed");
    ds->FieldByName("VAL")->SetAsVariant("bad");
    ds->Post();
    // The attribute failure is reported through the host and Post returns normally, so the test
    // looks for the message and for the after-post event that did not fire.
    EXPECT_EQ(hooks.messages.size(), 1);
    EXPECT_FALSE(rec.events.contains("etAfterPost"));
    EXPECT_EQ(Count("select count(*) from tds_t where name = 'changed'"), 0); // the post went with it

    EXPECT_TRUE(ds->CommitOnPost());
    // a post the server refuses leaves CommitOnPost as it was
    ds->Edit();
    ds->FieldByName("ID")->SetAsVariant(2); // duplicate key
    ds->FieldByName("VAL")->SetAsVariant("other");
    // Unlike the attribute failure, an error in the main row's own update leaves Post as an
    // exception. The data set has to be taken out of its edit with Cancel before it is used again.
    EXPECT_ANY_THROW(ds->Post());
    ds->Cancel();
    EXPECT_TRUE(ds->CommitOnPost());
    // On PostgreSQL the refused update may leave the transaction aborted, and further statements
    // would then fail for that reason alone.
    Admin->Rollback();

    // a key/detail count mismatch stops with the message and writes nothing
    ut->SetDetailField("obj_id;val");
    hooks.boxes.clear();
    ds->Edit();
    ds->FieldByName("VAL")->SetAsVariant("fine");
    ds->Post();
    ASSERT_EQ(hooks.boxes.size(), 1);
    EXPECT_TRUE(hooks.boxes[0].contains(QString::fromUtf8("Разное кол-во полей")));
    EXPECT_EQ(Count("select count(*) from tds_attr where val = 'fine'"), 0);
}

TEST_P(TaskDataSetTest, MasterDetailAndValuesFromOtherObjects)
{
    auto master = Make("select id, grp from tds_t order by id");
    master->Open();
    auto detail = Make("select name, grp from tds_g where grp = :GRP order by name");
    detail->DeclareVariable("GRP", otInteger);
    // The link has two parts: the detail's variable GRP filters its query, and the master's field
    // GRP supplies the value. The master stands on id 1 with group 3, so the detail shows 'g3' and
    // not 'g5'.
    detail->SetMasterFields("GRP");
    detail->SetDetailFields("GRP");
    detail->SetMaster(master.get());
    kvtest::Exec(*Admin, "insert into tds_g values ('g3', 3)");
    kvtest::Exec(*Admin, "insert into tds_g values ('g5', 5)");
    Admin->Commit();
    detail->Open();
    EXPECT_EQ(detail->FieldByName("NAME")->AsString(), "g3");
    // an unassigned variable reads the master's field
    EXPECT_EQ(detail->GetVariableValue("GRP").toInt(), 3);
    // another query takes the variables by name; one it lacks stops the copy
    TDbQuery other(Admin.get(), "select :GRP as X");
    EXPECT_TRUE(detail->CopyVariablesTo(&other));
    // The query asks for NOPE, which the master can't supply. The copy returns false and tells the
    // user once, so the caller knows not to run the query with a variable missing.
    TDbQuery lacking(Admin.get(), "select :GRP as X, :NOPE as Y");
    EXPECT_FALSE(master->CopyVariablesTo(&lacking));
    EXPECT_EQ(hooks.messages.size(), 1);

    // an output value locates the row in browse state; a null does nothing
    master->SetFieldValue("ID", 3);
    EXPECT_EQ(master->FieldByName("ID")->AsInteger(), 3);
    master->SetFieldValue("ID", QVariant());
    EXPECT_EQ(master->FieldByName("ID")->AsInteger(), 3);
}

TEST_P(TaskDataSetTest, FieldChangeEventsReachTheSink)
{
    auto ds = Make("select id, name from tds_t order by id");
    ds->SetUpdatingTable("tds_t");
    ds->BaseFields()->AddField("ID", cftInteger, ltNone)->SetDisplayLabel("Id");
    TTaskField *name = ds->BaseFields()->AddField("NAME", cftString, ltNone);
    name->SetDisplayLabel("Name");
    // Two identical events are attached on purpose. A single recorded name then proves that the
    // cancel in the first one kept the second from being called.
    AddEvents(name->Events(), {etChange, etChange});
    rec.cancelOn << "etChange"; // the first cancel ends the walk
    ds->Open();
    ds->Edit();
    ds->FieldByName("NAME")->SetAsVariant("q");
    EXPECT_EQ(rec.events, (QStringList{"etChange"}));
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "q"); // the value stays changed
    ds->Cancel();
}

TEST_P(TaskDataSetTest, OrderItemsAddedRewrittenAndKept)
{
    // The returned text is the list as written, while the items are taken apart. The direction
    // moves into the item's number, 1 for ascending and 2 for descending, and "nulls last" stays
    // with the text. Position 2 becomes the name of the second column, so the items are "amount
    // nulls last" with 2 and NAME with 1.
    auto ds = Make("select id, name, amount from tds_t order by amount desc nulls last, 2");
    TStringList items;
    EXPECT_EQ(ds->GetOrderBy(&items, false), "amount desc nulls last, 2");
    ASSERT_EQ(items.Count(), 2);
    EXPECT_EQ(items.Get(0), "amount nulls last");
    EXPECT_EQ(items.ObjectInt(0), 2);
    EXPECT_EQ(items.Get(1), "NAME");
    EXPECT_EQ(items.ObjectInt(1), 1);

    // With an order list present the new one takes its place. Without one, as in the text set
    // next, an order by clause is added on a new line.
    ds->SetOrder("name desc");
    EXPECT_TRUE(ds->SQL().endsWith("order by name desc"));
    ds->SetSQLText("select id, name from tds_t");
    ds->SetOrder("name");
    EXPECT_TRUE(ds->SQL().endsWith("\norder by name"));

    // base order kept in front of the user's
    auto base = Make("select id, name from tds_t order by id");
    base->SetSaveBaseOrder(true);
    // The user's list repeats id, which the base order already has. The result keeps the base id
    // in front, drops the repeat and adds the rest: "id, name desc".
    base->SetOrderText("name desc, id");
    base->Open();
    EXPECT_TRUE(base->SQL().endsWith("order by id, name desc")) << base->SQL().toStdString();
    EXPECT_EQ(base->FieldByName("ID")->AsInteger(), 1);

    // a positional item past the columns: one message, item kept with no name
    auto bad = Make("select id, name from tds_t");
    // The query has two columns, so position 5 names nothing. The item still takes its place in
    // the list, as an empty name, and the user is told once.
    bad->SetOrder("5");
    EXPECT_EQ(hooks.messages.size(), 1);
    ASSERT_EQ(bad->OrderFields().Count(), 1);
    EXPECT_EQ(bad->OrderFields().Get(0), "");
}

// What the task data set declares on a statement (CopyVariablesTo, from its scan of the text) is
// exactly what the driver binds, and the values arrive where the text has them.
TEST_P(TaskDataSetTest, DeclaredVariablesAreTheBoundOnes)
{
    const TDbEngine engine = Admin->Engine();
    enum { Both, PgOnly, SqliteOnly };
    struct Case {
        const char *sql;
        QStringList bound;
        // Each variable gets its own name in lower case as value, so the row shows which variable
        // arrived in which column. For ":x" as a literal and :y as a bind the row is ":x|y".
        const char *row; // the first row's columns joined by "|"
        int engines = Both;
    };
    // The texts put colon names where they are not variables: in string literals, quoted
    // identifiers, comments and dollar quotes. Names are compared without case and listed once, so
    // :a and :A give a single A. A literal containing just two dollar signs must not open a dollar
    // quote. Syntax that one engine lacks is marked for the other.
    const std::vector<Case> cases = {
        {"select :a as x, :A as y", {"A"}, "a|a"},
        {"select ':x' as l, :y as v", {"Y"}, ":x|y"},
        {"select \"a:b\".v from (select :p as v) \"a:b\"", {"P"}, "p"},
        {"select :v -- :hidden\n as c", {"V"}, "v"},
        {"select /* :c1 \n :c2 */ :v as c", {"V"}, "v"},
        {"select 'it''s :no' as l, :v as c", {"V"}, "it's :no|v"},
        {"select '$$' as l, :v as c, '$$' as r", {"V"}, "$$|v|$$"},
        {"select :v as c where 1 = 1 or :w is null", {"V", "W"}, "v"},
        {"select :v1 as c, :V1 as d", {"V1"}, "v1|v1"},
        {"select &col as c, :v as d", {"V"}, "7|v"},
        {"select 'a' || :v || 'b' as c", {"V"}, "avb"},
        {"select /* a /* b */ :hid */ :v as c", {"V"}, "v", PgOnly},
        {"select $$ :in $$ as l, :v as c", {"V"}, " :in |v", PgOnly},
        {"select $t$ it's :x $t$ as l, :v as c", {"V"}, " it's :x |v", PgOnly},
        {"select E'it\\'s :x' as l, :v as c", {"V"}, "it's :x|v", PgOnly},
        {"select :v::text as c, 1::integer as n", {"V"}, "v|1", PgOnly},
        {"select [a:b] as c from (select :v as [a:b])", {"V"}, "v", SqliteOnly},
        {"select `a:b` as c from (select :v as `a:b`)", {"V"}, "v", SqliteOnly},
    };
    for (const Case &c : cases) {
        if ((c.engines == PgOnly && engine != TDbEngine::PostgreSQL) ||
            (c.engines == SqliteOnly && engine != TDbEngine::SQLite))
            continue;
        const QString sql = QString::fromUtf8(c.sql);
        SCOPED_TRACE(c.sql);
        // the data set holds a value for every variable the case binds (and the substitution)
        TTaskDataSet ds;
        ds.SetSaveType(stNone);
        ds.SetSession(Admin.get());
        ds.SetSQLText(sql);
        for (const QString &name : c.bound) {
            ds.DeclareVariable(name, otString);
            ds.SetVariable(name, name.toLower());
        }
        // COL is declared in each case but used by the one with &col. A substitution is pasted
        // into the text before the statement runs, so 7 appears as a column and COL is not among
        // the bound names.
        ds.DeclareVariable(QStringLiteral("COL"), otSubst);
        ds.SetVariable(QStringLiteral("COL"), QStringLiteral("7"));

        TDbQuery q(Admin.get(), sql);
        ASSERT_TRUE(ds.CopyVariablesTo(&q));
        QStringList declared;
        // Collects the declared names once each, in order, leaving out substitutions because they
        // are not bound. The list can then be compared directly with the names the driver reports
        // after execution.
        for (int i = 0; i < q.VariableCount(); ++i)
            if (q.VariableType(i) != otSubst && !declared.contains(q.VariableName(i)))
                declared << q.VariableName(i);
        EXPECT_EQ(declared, c.bound);
        q.Execute();
        EXPECT_EQ(q.BoundNames(), c.bound);
        QStringList row;
        for (int i = 0; i < q.FieldCount(); ++i)
            row << q.FieldAsString(i);
        EXPECT_EQ(row.join(u'|'), QString::fromUtf8(c.row));
        // the data set's own open binds the same
        ds.Open();
        // This repeats the check through the data set's own path, where no statement is prepared
        // by the test. The first column is enough: for "it's :no|v" the part before the bar is
        // "it's :no".
        EXPECT_EQ(ds.Fields(0)->AsString(), QString::fromUtf8(c.row).section(u'|', 0, 0));
        ds.Close();
    }
    EXPECT_TRUE(hooks.messages.isEmpty()) << hooks.messages.join(u'\n').toStdString();
}

TEST(TaskDataSetText, OwnOrderListOnTheTokens)
{
    struct Case {
        const char *sql;
        const char *own;       // the statement's own order list as written
        QStringList items;     // qualified item / direction
        int problems = 0;
    };
    const std::vector<Case> cases = {
        {"select * from (select a from t order by a) x\norder by decode(x.k, 'a(b)', (1), 2) nulls first, t.name desc, "
         "3, nvl(b,0) , c /*c*/",
         "decode(x.k, 'a(b)', (1), 2) nulls first, t.name desc, 3, nvl(b,0) , c",
         {"decode(x.k, 'a(b)', (1), 2) nulls first/1", "t.name/2", "C3/1", "nvl(b,0)/1", "c/1"}},
        // only the statement's own list: not a sub-query's, a literal's or a comment's
        {"select * from (select a from t order by a) x", "", {}},
        {"select 'order by x' from t -- order by y", "", {}},
        {"select a from t where b = 'order' and ordered = 1", "", {}},
        // the list ends before limit / offset / fetch / for
        {"select a from t order by a desc limit 10 offset 5", "a desc", {"a/2"}},
        {"select a from t order by \"A:b\" asc nulls last for update", "\"A:b\" asc nulls last", {"\"A:b\" nulls last/1"}},
        // a position past the columns, and a word that is no direction
        {"select a from t order by 9", "9", {"/1"}, 1},
        {"select a from t order by a desc sideways", "", {}, 1},
    };
    // Plays the part of the query's columns: positions 1 to 3 are C1 to C3, and others give an
    // empty name. So position 3 in the first case reads as C3, while position 9 counts as a
    // problem.
    const TColumnAt columnAt = [](int n) { return n <= 3 ? QStringLiteral("C%1").arg(n) : QString(); };
    for (TDbEngine engine : {TDbEngine::SQLite, TDbEngine::PostgreSQL})
        for (const Case &c : cases) {
            TStringList items;
            TQueryTextProblems problems;
            EXPECT_EQ(OwnOrderText(QString::fromUtf8(c.sql), engine, &items, true, columnAt, problems),
                      QString::fromUtf8(c.own))
                << c.sql;
            QStringList described;
            // When the statement has no order list of its own, the items are left out of the
            // comparison, so a case with an empty own text expects an empty list.
            if (!QString::fromUtf8(c.own).isEmpty())
                for (int i = 0; i < items.Count(); ++i)
                    described << QStringLiteral("%1/%2").arg(items.Get(i)).arg(items.ObjectInt(i));
            EXPECT_EQ(described, c.items) << c.sql;
            EXPECT_EQ(int(problems.size()), c.problems) << c.sql;
        }
    // replaced in place, or appended when the statement has none of its own
    TQueryTextProblems problems;
    // The sub-query has its own "order by a", which must stay. The outer list alone is exchanged,
    // and the limit stays behind the new one.
    EXPECT_EQ(ReplaceOrder("select a from (select a from t order by a) x order by a limit 3", "b desc",
                           TDbEngine::PostgreSQL, columnAt, problems),
              "select a from (select a from t order by a) x order by b desc limit 3");
    // Here the sole order by belongs to the sub-query. Replacing it would leave the outer rows
    // unordered, so a new clause is appended to the outer statement.
    EXPECT_EQ(ReplaceOrder("select a from (select a from t order by a) x", "b", TDbEngine::SQLite, columnAt, problems),
              "select a from (select a from t order by a) x\norder by b");
    EXPECT_TRUE(problems.empty());
}

TEST(TaskDataSetText, RemoveNullConditionAndNormalForm)
{
    Hooks hooks;
    TTask task(nullptr, &hooks);
    struct Case {
        QString sql, name, expected;
    };
    // Two forms of the optional half are removed, "is null" and "= '0'", whatever the case of the
    // words. The name must match whole: asking for X leaves :XY alone, and a condition on another
    // variable keeps its own test.
    const std::vector<Case> cases = {
        {"where (a = :X or :X is null) and (b = :X or :X = '0')", "X", "where (a = :X) and (b = :X)"},
        {"where (a = :X OR :X IS NULL)", "X", "where (a = :X)"},
        {"where (a = :XY or :XY is null)", "X", "where (a = :XY or :XY is null)"},
        {"where (a = :Y or :Y is null) and (b = :X or :X is null)", "X", "where (a = :Y or :Y is null) and (b = :X)"},
    };
    for (const Case &c : cases) {
        TTaskDataSet ds(&task);
        ds.SetSQLText(c.sql);
        ds.RemoveNullCondition(c.name);
        EXPECT_EQ(ds.SQL(), c.expected) << c.sql.toStdString();
    }
    // The normal form is the bare column name in upper case, without table prefix, direction, null
    // placement or a surrounding function. For nvl(a.x, 0) the first argument a.x counts, and its
    // prefix is dropped, giving X.
    const std::vector<std::pair<QString, QString>> norms = {
        {"t.name desc", "NAME"}, {"nvl(a.x, 0)", "X"}, {"ndic(t.kind, 5) nulls first", "KIND"}, {" amount ", "AMOUNT"}};
    for (const auto &[item, norm] : norms)
        EXPECT_EQ(NormalizeOrderItem(item), norm) << item.toStdString();

    TTaskDataSet ds(&task);
    ds.SetSQLText("where n = :N and m = :M");
    ds.DeclareVariable("N", otString);
    ds.SetVariable("N", "abc");
    // N is declared, so its name moves into a comment and its quoted value follows. M is not
    // declared and stays in the text as it was.
    EXPECT_EQ(ds.GetSQLWithValues(QString()), "where n = /*:N*/ 'abc' and m = :M");
}

TEST_P(TaskDataSetTest, ASavedSortOrderNamesOnlyFields)
{
    // the settings file is outside input: its order goes into the SQL text only as field names
    auto ds = Make("select id, name, amount from tds_t");
    // Opened first, because the names in the order are compared with the fields of the result.
    ds->Open();
    struct Case {
        const char *Order;
        bool Fits;
    };
    // A prefix, quotes, a direction and a null placement may go with a field name, and an empty
    // order fits too. One item that is not a field is enough to refuse the whole order, as in "id,
    // missing_column", where id alone would fit.
    const std::vector<Case> cases = {
        {"name desc, id", true},
        {"t.amount desc nulls last", true},
        {"\"NAME\" asc", true},
        {"", true},
        {"id; delete from tds_t", false},
        {"(select count(*) from kv.users)", false},
        {"id, missing_column", false},
        {"name -- comment", false},
        {"case when 1=1 then id end", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ds->SavedOrderFits(QString::fromUtf8(c.Order)), c.Fits) << c.Order;
}

TEST_P(TaskDataSetTest, CommandWordsEnablingAndLoop)
{
    auto ds = Make("select id, name from tds_t order by id");
    ds->SetUpdatingTable("tds_t");
    AddEvents(ds->Events(), {etBeforeLoop, etLoopRow, etAfterLoop, etBeforePost});
    bool cancel = false;
    ds->CallFunction("Close", cancel); // inactive: nothing
    rec.cancelOn << "etBeforeOpen";
    AddEvents(ds->Events(), {etBeforeOpen});
    // A cancelled before-open event ends the open with EAbort and leaves the data set inactive.
    // The cancel and the recorded events are cleared afterwards so that they don't mix into the
    // next steps.
    EXPECT_THROW(ds->Open(), EAbort);
    EXPECT_FALSE(ds->Active());
    rec.cancelOn.clear();
    rec.events.clear();
    int opened = 0;
    // The command word hands the opening to this handler, which must call Open itself. The counter
    // stays at 1 after two commands, which shows that the second is ignored while the data set is
    // active.
    ds->SetOnOpen([&](TTaskDataSet *d) { ++opened; d->Open(); });
    ds->CallFunction("Open", cancel);
    ds->CallFunction("Open", cancel); // already open: nothing
    EXPECT_EQ(opened, 1);
    struct E {
        const char *fn;
        bool enabled;
    };
    // The data set is open and browsing. Post and Cancel have no edit to finish and Open has
    // nothing left to do, so these three are off while the others are on.
    for (const E &e : {E{"Insert", true}, E{"Append", true}, E{"Post", false}, E{"Cancel", false}, E{"Delete", true},
                       E{"Refresh", true}, E{"Legend", true}, E{"Export", true}, E{"FieldsService", true}, E{"Open", false}})
        EXPECT_EQ(ds->IsFunctionEnabled(e.fn), e.enabled) << e.fn;
    EXPECT_EQ(ds->ActionMarkers().size(), 9);

    ds->CallFunction("Next", cancel);
    // The Next before it puts the cursor on ID 2. Cancelling at the second row leaves the loop on
    // ID 2 again, so it must have begun at the first row; had it begun at the cursor, it would
    // have stopped on ID 3.
    rec.cancelRowAt = 2;
    ds->CallFunction("Loop", cancel);
    rec.events.removeAll("etBeforeOpen");
    // A cancelled row ends the loop without the after-loop event. The caller's flag stays false,
    // so stopping a loop does not stop what called it.
    EXPECT_EQ(rec.events, (QStringList{"etBeforeLoop", "etLoopRow", "etLoopRow"}));
    EXPECT_FALSE(cancel);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);

    // a cancelled before-post leaves the edit with its values
    rec.cancelOn << "etBeforePost";
    ds->CallFunction("Edit", cancel);
    ds->FieldByName("NAME")->SetAsVariant("z");
    EXPECT_THROW(ds->CallFunction("Post", cancel), EAbort);
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_TRUE(ds->IsFunctionEnabled("Post"));
    // The refused post left the data set in its edit, so the edit is given up here before the
    // delete commands are tried.
    ds->CallFunction("Cancel", cancel);

    hooks.boxAnswer = mrNo;
    // Deleting asks first, and the answer No keeps all three records.
    ds->CallFunction("Delete", cancel);
    EXPECT_EQ(ds->RecordCount(), 3);
    // Enter on the question keeps the record: No is its default
    hooks.boxAnswer = mrNone;
    ds->CallFunction("Delete", cancel);
    EXPECT_EQ(ds->RecordCount(), 3);
    EXPECT_EQ(hooks.Boxes.last().Text, QString::fromUtf8("Удалить"));
    EXPECT_EQ(hooks.Boxes.last().Buttons, TBoxButtons::YesNo);
    EXPECT_EQ(hooks.Boxes.last().Default, mrNo);
}

TEST_P(TaskDataSetTest, DefaultsAndCarriedValues)
{
    auto ds = Make("select id, name, amount, grp from tds_t where grp = :G order by id");
    ds->SetUpdatingTable("tds_t");
    ds->DeclareVariable("G", otInteger);
    ds->SetVariable("G", 3);
    TTaskField *id = ds->BaseFields()->AddField("ID", cftInteger, ltNone);
    id->SetDisplayLabel("Id");
    TTaskField *grp = ds->BaseFields()->AddField("GRP", cftInteger, ltNone);
    grp->SetDisplayLabel("Grp");
    // The default is an SQL expression that may use the data set's own variables. With G = 3 a new
    // record gets group 4.
    grp->SetDefaultSQLText(":G + 1");
    TTaskField *amount = ds->BaseFields()->AddField("AMOUNT", cftFloat, ltNone);
    amount->SetDisplayLabel("Amount");
    // Copying takes the value from the record the cursor is on when Insert is called, here row 1
    // with amount 1. It wins over the default of 7 set on the next line.
    amount->SetCopying(true);
    amount->SetDefaultSQLText("7");
    TTaskField *name = ds->BaseFields()->AddField("NAME", cftString, ltNone);
    name->SetDisplayLabel("Name");
    // No variable of this name exists. The insert goes on, the other fields get their values, and
    // a single message names the variable that was not found.
    name->SetDefaultSQLText(":MISSING");
    ds->Open();
    ds->Insert();
    EXPECT_EQ(ds->FieldByName("GRP")->AsInteger(), 4);
    EXPECT_DOUBLE_EQ(ds->FieldByName("AMOUNT")->AsFloat(), 1.0); // carried from the current record, over 7
    ASSERT_EQ(hooks.messages.size(), 1);
    EXPECT_TRUE(hooks.messages[0].endsWith("(:MISSING)")) << hooks.messages[0].toStdString();
    ds->Cancel();
}

// Calculated columns of a query with no rows take the designer's types without a warning; rows then read
// into them, and a type that truly differs still warns once rows tell it.
TEST_P(TaskDataSetTest, CalculatedColumnsOfAnEmptyResultTakeTheDesignersType)
{
    // The checks filter the messages by this text and so don't depend on other messages a run may
    // produce.
    const QString warning = QStringLiteral("по запросу определился тип поля");
    auto ds = Make("select id, amount * 2 as twice, coalesce(amount, 0) + 0.5 as half_up from tds_t where grp = :G order by id");
    ds->DeclareVariable("G", otInteger);
    ds->BaseFields()->AddField("ID", cftInteger, ltNone)->SetDisplayLabel("Id");
    for (const char *name : {"TWICE", "HALF_UP"}) {
        TTaskField *f = ds->BaseFields()->AddField(name, cftFloat, ltNone);
        f->SetDisplayLabel(name);
        f->SetDisplayFormat("0.00");
    }
    // No row has group 99, so the result has columns but no values from which the type of a
    // calculated one could be told.
    ds->SetVariable("G", 99);
    ds->Open();
    EXPECT_EQ(ds->RecordCount(), 0);
    EXPECT_TRUE(hooks.messages.filter(warning).isEmpty()) << hooks.messages.join(u'\n').toStdString();
    for (const char *name : {"TWICE", "HALF_UP"}) {
        ASSERT_TRUE(ds->FieldByName(name)) << name;
        EXPECT_EQ(ds->FieldByName(name)->DataType(), ftFloat) << name;
    }
    // another value brings rows: they read as numbers, and the refresh keeps them so
    ds->SetVariable("G", 3);
    // The first pass closes and opens again so that G = 3 takes effect. The second refreshes the
    // data set that is already open on those rows. Both must read the columns alike.
    for (bool refresh : {false, true}) {
        SCOPED_TRACE(refresh ? "refresh" : "reopen");
        if (refresh) {
            ds->Refresh();
        } else {
            ds->Close();
            ds->Open();
        }
        ASSERT_EQ(ds->RecordCount(), 2);
        ds->First();
        // Row 1 has amount 1, so TWICE is 1 * 2 = 2 and HALF_UP is 1 + 0.5 = 1.5. In row 2 the
        // amount is null: the product stays null, while coalesce turns it into 0 and gives 0.5.
        EXPECT_DOUBLE_EQ(ds->FieldByName("TWICE")->AsFloat(), 2.0);
        EXPECT_DOUBLE_EQ(ds->FieldByName("HALF_UP")->AsFloat(), 1.5);
        // The format "0.00" fixes two decimals, and the sign shown between them is a comma.
        EXPECT_EQ(ds->FieldByName("TWICE")->DisplayText(), "2,00");
        ds->Next();
        EXPECT_TRUE(ds->FieldByName("TWICE")->IsNull());
        EXPECT_DOUBLE_EQ(ds->FieldByName("HALF_UP")->AsFloat(), 0.5);
    }
    EXPECT_TRUE(hooks.messages.filter(warning).isEmpty()) << hooks.messages.join(u'\n').toStdString();
    // a text column the designer calls a number warns when rows show it
    auto wrong = Make("select id, name || '!' as shout from tds_t where grp = 3 order by id");
    wrong->BaseFields()->AddField("ID", cftInteger, ltNone)->SetDisplayLabel("Id");
    wrong->BaseFields()->AddField("SHOUT", cftFloat, ltNone)->SetDisplayLabel("Shout");
    wrong->Open();
    const QStringList warned = hooks.messages.filter(warning);
    ASSERT_EQ(warned.size(), 1) << hooks.messages.join(u'\n').toStdString();
    EXPECT_TRUE(warned[0].contains("SHOUT")) << warned[0].toStdString();
}

TEST_P(TaskDataSetTest, ServerAndLocalAggregates)
{
    // amount holds 1, null, 4: nulls are skipped by avg, min and max on both sides; a local count
    // counts every fetched row, the server's only the values
    struct Case {
        TAgrType type;
        const char *server, *local;
    };
    // Two values take part, 1 and 4: the sum is 5 and the average 5 / 2 = 2.5, not 5 / 3. Count is
    // the one result that differs, 2 on the server and 3 locally.
    const std::vector<Case> cases = {{agrSum, "5", "5"}, {agrAvg, "2,5", "2,5"}, {agrMin, "1", "1"},
                                     {agrMax, "4", "4"}, {agrCount, "2", "3"}};
    for (bool local : {false, true})
        for (const Case &c : cases) {
            auto ds = Make("select id, amount from tds_t");
            ds->SetLocalAggregation(local);
            TTaskField *a = ds->BaseFields()->AddField("AMOUNT", cftFloat, ltNone);
            a->SetDisplayLabel("A");
            a->AgrOptions()->SetType(c.type);
            ds->BaseFields()->AddField("ID", cftInteger, ltNone)->SetDisplayLabel("I");
            ds->Open();
            EXPECT_EQ(a->AgrOptions()->ResultText(), local ? c.local : c.server) << local << " " << int(c.type);
            ds->Close();
        }
    // only nulls, and no rows at all: "0" on both sides
    for (bool local : {false, true})
        for (const char *sql : {"select id, amount from tds_t where amount is null", "select id, amount from tds_t where 1 = 0"}) {
            auto ds = Make(sql);
            ds->SetLocalAggregation(local);
            TTaskField *a = ds->BaseFields()->AddField("AMOUNT", cftFloat, ltNone);
            a->SetDisplayLabel("A");
            a->AgrOptions()->SetType(agrAvg);
            a->AgrOptions()->SetResultText("0");
            ds->Open();
            EXPECT_EQ(a->AgrOptions()->ResultText(), "0") << sql;
        }
    // a custom expression on the server
    auto custom = Make("select id, amount from tds_t");
    TTaskField *c = custom->BaseFields()->AddField("ID", cftInteger, ltNone);
    c->SetDisplayLabel("I");
    c->AgrOptions()->SetType(agrCustom);
    // A custom aggregate is a whole SQL expression of its own, not a function applied to the
    // field. The highest id is 3, so the total reads 30.
    c->AgrOptions()->SetSQLScript("max(id) * 10");
    custom->Open();
    EXPECT_EQ(c->AgrOptions()->ResultText(), "30");
}

// A detail's totals follow it wherever its master goes: moved to another row, or re-opened
TEST_P(TaskDataSetTest, DetailTotalsFollowEveryReQuery)
{
    for (bool local : {false, true}) {
        SCOPED_TRACE(local ? "local" : "server");
        // The master gives one row per group, 3 and then 5, so a single Next changes the detail's
        // rows.
        auto master = Make("select distinct grp from tds_t order by grp");
        auto detail = Make("select id, amount, grp from tds_t where grp = :GRP order by id");
        detail->DeclareVariable("GRP", otInteger);
        detail->SetMasterFields("GRP");
        detail->SetDetailFields("GRP");
        detail->SetMaster(master.get());
        detail->SetLocalAggregation(local);
        TTaskField *a = detail->BaseFields()->AddField("AMOUNT", cftFloat, ltNone);
        a->SetDisplayLabel("A");
        a->AgrOptions()->SetType(agrSum);
        master->Open();
        detail->Open();
        EXPECT_EQ(a->AgrOptions()->ResultText(), "1"); // group 3: 1 and null
        master->Next();
        // The detail is not touched by the test. Moving the master re-queries it, and its total
        // has to be worked out again from the new rows, or the 1 of group 3 would remain.
        EXPECT_EQ(a->AgrOptions()->ResultText(), "4"); // group 5
        master->Close();
        master->Open();
        // The detail is active again without an Open of its own. The master is back on its first
        // row, so the total is that of group 3.
        ASSERT_TRUE(detail->Active());
        EXPECT_EQ(a->AgrOptions()->ResultText(), "1");
        master->Next();
        EXPECT_EQ(a->AgrOptions()->ResultText(), "4");
    }
}

TEST_P(TaskDataSetTest, ScriptInputOutputAndErrors)
{
    TTaskSQLScript script(nullptr, &hooks);
    script.SetSession(Admin.get());
    script.SetSink(rec.Sink());
    AddEvents(script.Events(), {etBeforeExecute, etExecute, etAfterExecute, etException});
    bool cancel = false;
    // There is no SQL text yet. The events still run in their full order and nothing counts as an
    // error.
    script.CallFunction("Execute", cancel);
    EXPECT_FALSE(cancel);
    EXPECT_EQ(rec.events, (QStringList{"etBeforeExecute", "etExecute", "etAfterExecute"}));

    script.SetSQLText("select count(*) as CNT from tds_t where grp = :G or name = :N");
    TTaskSQLScriptBind *in = script.Binds()->Add();
    in->SetName("G");
    in->SetObjectID(5);
    TTaskSQLScriptBind *unbound = script.Binds()->Add();
    // The handler below declares N but sets no value. A comparison with null is not true, so the
    // name condition adds no rows and the count is the 2 rows of group 3.
    unbound->SetName("N"); // no supplier answers for it: NULL
    TTaskSQLScriptBind *out = script.Binds()->Add();
    out->SetName("CNT");
    out->SetType(TTaskSQLScriptBind::sstOutput);
    QVariant written;
    // Called for the input binds, it has to declare the variable on the query before setting it.
    // The object ID on the bind decides where the value comes from, here a fixed 3 for ID 5.
    script.OnBindIn = [](QObject *, TDbQuery *q, TBaseBindItem *item) {
        if (item->ObjectID() == 5) {
            q->DeclareVariable(item->Name(), otInteger);
            q->SetVariable(item->Name(), 3);
        } else {
            q->DeclareVariable(item->Name(), otString);
        }
    };
    // Output binds are read back from the query by name, so the bind CNT has to match the column's
    // alias.
    script.OnBindOut = [&](QObject *, TDbQuery *q, TBaseBindItem *item) { written = q->GetVariable(item->Name()); };
    rec.events.clear();
    script.CallFunction("Execute", cancel);
    EXPECT_EQ(written.toInt(), 2);
    EXPECT_FALSE(cancel);

    script.SetSQLText("select * from tds_nowhere");
    rec.events.clear();
    // The table does not exist. The exception stays inside CallFunction: the caller sees the
    // cancel flag, the user gets one message, and the exception event takes the place of the
    // execute and after events.
    script.CallFunction("Execute", cancel);
    EXPECT_TRUE(cancel);
    EXPECT_EQ(rec.events, (QStringList{"etBeforeExecute", "etException"}));
    EXPECT_EQ(hooks.messages.size(), 1);
}

TEST_P(TaskDataSetTest, MessagesObject)
{
    TTaskMessages m(nullptr, &hooks);
    m.SetSession(Admin.get());
    m.SetSink(rec.Sink());
    AddEvents(m.Events(), {etExecute, etError, etInformation, etNo, etAfterExecute, etException});
    bool cancel = false;
    // Without SQL the object shows a default caption and text and behaves as an error box: the
    // error event fires and the caller is cancelled.
    m.CallFunction("Execute", cancel);
    EXPECT_TRUE(cancel);
    EXPECT_EQ(hooks.boxes, (QStringList{QString::fromUtf8("Внимание!|Сообщение")}));
    EXPECT_EQ(rec.events, (QStringList{"etExecute", "etError", "etAfterExecute"}));

    struct Case {
        QString sql;
        int answer;
        bool cancel;
        QString event;
    };
    // TYPE decides how the message acts. Type 2 informs and lets the caller go on, and type 3
    // asks, where No cancels and fires its own event. An unknown type 7 cancels too, with no event
    // checked for it, and null for type and text ends in the exception event.
    for (const Case &c : {Case{"select 'T' as TITLE, 2 as TYPE, 'info' as MESSAGE", mrOk, false, "etInformation"},
                          Case{"select 'T' as TITLE, 3 as TYPE, 'ask' as MESSAGE", mrNo, true, "etNo"},
                          Case{"select 'T' as TITLE, 7 as TYPE, 'odd' as MESSAGE", mrOk, true, ""},
                          Case{"select 'T' as TITLE, null as TYPE, null as MESSAGE", mrOk, true, "etException"}}) {
        m.SetSQLText(c.sql);
        hooks.boxAnswer = c.answer;
        rec.events.clear();
        // Reset for each case, because a flag left true by the one before would hide a case that
        // should not cancel.
        cancel = false;
        m.CallFunction("Execute", cancel);
        EXPECT_EQ(cancel, c.cancel) << c.sql.toStdString();
        if (!c.event.isEmpty()) {
            EXPECT_TRUE(rec.events.contains(c.event)) << c.sql.toStdString();
        }
    }
}

TEST_P(TaskDataSetTest, LookupValueInsertion)
{
    auto ds = Make("select id, grp from tds_t order by id");
    TTaskField *g = ds->BaseFields()->AddField("GRP", cftInteger, ltCustom);
    g->SetDisplayLabel("Group");
    g->LookupGroup()->SetLookupSQLText("select grp as id, name from tds_g");
    ds->BaseFields()->AddField("ID", cftInteger, ltNone)->SetDisplayLabel("Id");
    ds->Open();
    // L_GRP is the text field that goes with the key field GRP. AddLookupValue is given this
    // field, not the key.
    TField *text = ds->FindField("L_GRP");
    ASSERT_NE(text, nullptr);
    // the question offers Yes, No and Cancel, and Enter answers Cancel
    hooks.boxAnswer = mrNone;
    EXPECT_EQ(AddLookupValue(text, "new", "insert into tds_g (name, grp) values (:NEW_VALUE, :GRP)", Admin.get()),
              mrCancel);
    EXPECT_EQ(hooks.Boxes.last().Buttons, TBoxButtons::YesNoCancel);
    EXPECT_EQ(hooks.Boxes.last().Default, mrCancel);
    EXPECT_EQ(hooks.Boxes.last().Caption, QString::fromUtf8("Внимание"));
    hooks.boxAnswer = mrNo;
    EXPECT_EQ(AddLookupValue(text, "new", "insert into tds_g (name, grp) values (:NEW_VALUE, :GRP)", Admin.get()), mrNo);
    hooks.boxAnswer = mrYes;
    EXPECT_EQ(AddLookupValue(text, "new", "insert into tds_g (name, grp) values (:NEW_VALUE, :GRP)", Admin.get()), mrYes);
    // The statement takes the typed text as :NEW_VALUE and the rest from the current record by
    // field name. The cursor is on id 1, so :GRP is 3. The count of 1 also shows that the calls
    // answered Cancel and No inserted nothing.
    EXPECT_EQ(Count("select count(*) from tds_g where name = 'new' and grp = 3"), 1);
    // The data set has no field GRP_ID, so the variable can't be filled. The call returns 0, which
    // is none of the button results, and no row is written.
    EXPECT_EQ(AddLookupValue(text, "bad", "insert into tds_g (name, grp) values (:NEW_VALUE, :GRP_ID)", Admin.get()), 0);
    EXPECT_EQ(Count("select count(*) from tds_g where name = 'bad'"), 0);
    // without a statement the value goes to kv.dics
    EXPECT_EQ(AddLookupValue(text, "dicval", QString(), Admin.get()), mrYes);
    EXPECT_EQ(Count("select count(*) from kv.dics where name = 'dicval'"), 1);
    // SetUp recreates the test tables but not kv.dics, so the entry added there is taken back and
    // not left for later tests.
    Admin->Rollback();
}

TEST_P(TaskDataSetTest, ColumnLayoutPerUser)
{
    // Layouts are kept outside the database and outlast a run. The random part of the key makes
    // the first open start with no stored layout, which the first expectation needs.
    const QString run = QUuid::createUuid().toString(QUuid::Id128).left(8);
    // Stands for one visit of a user: open, note the layout, perhaps change it, and tear down. A
    // new data set is used each time, so what a later call finds can come only from the stored
    // settings.
    auto layoutOf = [&](const QString &user, bool change) {
        TTaskDataSet ds;
        ds.SetName("DS_1");
        ds.SetSession(Admin.get());
        ds.SetSQLText("select id, name from tds_t");
        for (const char *f : {"ID", "NAME"})
            ds.BaseFields()->AddField(f, QLatin1String(f) == QLatin1String("ID") ? cftInteger : cftString, ltNone)->SetDisplayLabel(f);
        ds.SetSaveType(stIniFile);
        ds.SetSaveKey("TdsTest_" + run + "\\DS_1\\" + user);
        ds.Open();
        // Read before the change, so the returned text is the layout found on opening. That is why
        // the changes of the first call show up in the result of the second.
        const QString names = ds.Fields(0)->FieldName() + "," + QString::number(ds.FieldByName("NAME")->DisplayWidth());
        if (change) {
            ds.FieldByName("NAME")->SetIndex(0);
            ds.FieldByName("NAME")->SetDisplayWidth(33);
        }
        ds.BeforeDestruction();
        return names;
    };
    EXPECT_TRUE(layoutOf("U1", true).startsWith("ID,"));
    EXPECT_EQ(layoutOf("U1", false), "NAME,33");
    // The user's name is the last part of the save key, so U2 still gets the query's own column
    // order after U1 has changed theirs.
    EXPECT_TRUE(layoutOf("U2", false).startsWith("ID,"));
}

TEST_P(TaskDataSetTest, TaskSessionFunctions)
{
    TTaskSession s(nullptr, &hooks);
    AddEvents(s.Events(), {etBeforeLogon, etAfterLogon, etAfterCommit});
    s.SetSink(rec.Sink());
    bool cancel = false;
    s.CallFunction("Commit", cancel);
    EXPECT_TRUE(cancel);
    EXPECT_EQ(hooks.messages, (QStringList{QString::fromUtf8("Сессия не подключена к БД")}));
    cancel = false;
    // The command words of this object are matched with their case: "logon" neither connects nor
    // fires an event, which the list of exactly two events further down confirms.
    s.CallFunction("logon", cancel);
    EXPECT_FALSE(s.Connected());
    s.CallFunction("LogOn", cancel); // copies the current session's log-on
    EXPECT_TRUE(s.Connected());
    EXPECT_EQ(s.LogonDatabase(), Admin->LogonDatabase());
    EXPECT_EQ(rec.events, (QStringList{"etBeforeLogon", "etAfterLogon"}));
    s.CallFunction("Commit", cancel);
    EXPECT_TRUE(rec.events.contains("etAfterCommit"));

    // the task text carries the password sealed for the session's whole log-on, and reads it back; without
    // one it keeps none
    const PasswordKeySource old = SetPasswordKeySource([] { return QByteArray(32, 'k'); });
    TTaskSession t;
    // a password no sealed text can hold by chance
    t.SetLogonPassword("Task-Secret");
    // The database and user are still unset, so there is no log-on to seal the password for, and
    // the property gives an empty text instead of the plain password.
    EXPECT_EQ(t.property("LogonPassword").toString(), QString());
    t.SetLogonDatabase(Admin->LogonDatabase());
    t.SetLogonUsername(QStringLiteral("report"));
    const QString stored = t.property("LogonPassword").toString();
    EXPECT_TRUE(IsSealedPassword(stored));
    EXPECT_FALSE(stored.contains("Task-Secret"));
    TTaskSession back;
    back.setProperty("LogonPassword", stored);
    EXPECT_EQ(back.LogonPassword(), QString()) << "released for the log-on it was kept for only";
    back.SetLogonDatabase(Admin->LogonDatabase());
    // The password was sealed for "report" and is released for "REPORT", so the case of the user's
    // name does not matter.
    back.SetLogonUsername(QStringLiteral("REPORT"));
    EXPECT_EQ(back.LogonPassword(), "Task-Secret");
    SetPasswordKeySource(old);
}

KV_DB_TEST_ENGINES(TaskDataSetTest);

} // namespace

namespace {

// The fixture is still visible here because unnamed namespaces in one translation unit are the
// same namespace.
TEST_P(TaskDataSetTest, DictionaryLookupListsAndInsertion)
{
    kvtest::Exec(*Admin, "delete from kv.dics where dic = 12");
    // The ids 3 and 5 equal the group numbers in tds_t, so each record finds its name in this
    // dictionary. The entry with old = 1 is the obsolete one.
    kvtest::Exec(*Admin, "insert into kv.dics (id, dic, name, old) values (3, 12, 'three', 0)");
    kvtest::Exec(*Admin, "insert into kv.dics (id, dic, name, old) values (5, 12, 'five', 1)");
    Admin->Commit();
    {
        auto ds = Make("select id, grp from tds_t order by id");
        ds->BaseFields()->AddField("ID", cftInteger, ltNone)->SetDisplayLabel("Id");
        TTaskField *g = ds->BaseFields()->AddField("GRP", cftInteger, ltDic);
        g->SetDisplayLabel("Group");
        g->LookupGroup()->SetLookupNum(12);
        ds->Open();
        TField *text = ds->FindField("L_GRP");
        ASSERT_NE(text, nullptr);
        TField *key = ds->FindField("GRP");
        EXPECT_EQ(key->Tag(), 100);
        EXPECT_FALSE(key->Visible());
        EXPECT_EQ(text->AsString(), "three");
        // The last record has group 5, which points to the obsolete entry.
        ds->Last();
        EXPECT_EQ(text->AsString(), "five"); // an obsolete entry still shows its name
        // the drop-down offers only current entries; the full list comes back after it
        ds->RefreshLookupLists(text, false);
        EXPECT_FALSE(ds->LookupListsFull());
        EXPECT_EQ(text->LookupDataSet()->RecordCount(), 1);
        ds->RefreshLookupLists(nullptr, true);
        EXPECT_TRUE(ds->LookupListsFull());
        EXPECT_EQ(text->LookupDataSet()->RecordCount(), 2);
        // a new value goes into the dictionary of the field
        EXPECT_EQ(AddLookupValue(text, "seven", QString(), Admin.get()), mrYes);
        EXPECT_EQ(Count("select count(*) from kv.dics where dic = 12 and name = 'seven'"), 1);
        // The list grows from 2 to 3 without a refresh by the test, so the insertion itself
        // reloads it.
        EXPECT_EQ(text->LookupDataSet()->RecordCount(), 3);
        Admin->Rollback();
    }
}

} // namespace
