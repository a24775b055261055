// Tree rows of domains, folders and tasks: numbering, reordering, deletion and the load with rights.
#include "foundation/TaskTree.h"
#include "foundation/OracleQuery.h"
#include "foundation/RowLocks.h"
#include "test_db_env.h"

#include <QElapsedTimer>
#include <set>

using namespace kv;

namespace {

class TaskTreeTest : public kvtest::DbTest {
protected:
    QString Add(const QString &name, int ftype, const QString &parent, int tag, int domainTag = 0)
    {
        return InsertTreeNode(name, ftype, parent, Admin.get(), tag, domainTag, false);
    }
    qint64 Value(const QString &sql)
    {
        TOQuery q(sql, Admin.get());
        q.GetQuery()->Execute();
        return q.GetQuery()->FieldAsInteger(0);
    }
    int TagOf(const QString &id) { return int(Value(QStringLiteral("select tag_id from kv.list where id = ") + id)); }
    // Admin takes the program lock "import"; the other session's try at it waits about the lock's limit and is
    // refused with its message. How long it waited, in ms.
    qint64 ImportLockRefusedWhileAdminHoldsIt(TDbSession *other)
    {
        TakeProgramLock(*Admin, QStringLiteral("import"), QStringLiteral("занято"));
        QElapsedTimer clock;
        clock.start();
        try {
            TakeProgramLock(*other, QStringLiteral("import"), QStringLiteral("Другой пользователь сейчас загружает файл"));
            ADD_FAILURE() << "two sessions held one lock (the second got in after " << clock.elapsed() << " ms)";
        } catch (const EDbError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Другой пользователь сейчас загружает файл"));
        }
        const qint64 waited = clock.elapsed();
        EXPECT_GE(waited, kLockWaitMs - 1000) << "it waited";
        return waited;
    }
    int SortOf(const QString &id) { return int(Value(QStringLiteral("select sort_num from kv.list where id = ") + id)); }
};

TEST(TreeTask, AFreshRecordIsEmpty)
{
    const TTreeTask t;
    EXPECT_EQ(t.Source, 0);
    EXPECT_EQ(t.FType, 0);
    EXPECT_EQ(t.TagID, 0);
    EXPECT_EQ(t.SortNum, -1);
    EXPECT_EQ(t.Icon, -1);
    EXPECT_FALSE(t.Hide);
    EXPECT_TRUE(t.ID.isEmpty() && t.FK_ID.isEmpty() && t.Name.isEmpty() && t.Script.isEmpty() && t.Extra.isEmpty());
}

TEST_P(TaskTreeTest, NewDomainsAreNumberedAboveTheFloorOutsideDesignMode)
{
    struct Case {
        std::vector<int> domains;
        bool design;
        int expected;
    };
    const std::vector<Case> cases = {
        {{}, false, 10000}, {{10000, 10004}, false, 10005}, {{3, 10004}, true, 10005}, {{3}, true, 4},
        {{3}, false, 10000}, {{}, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        kvtest::Exec(*Admin, QStringLiteral("delete from kv.list"));
        for (int tag : c.domains)
            Add(QStringLiteral("d%1").arg(tag), 1, QString(), tag);
        // a folder with a large number does not count among domains
        if (!c.domains.empty())
            Add(QStringLiteral("f"), 2, QString(), 20000);
        UseAsCurrent(Admin.get(), 1, c.design);
        const QString id = InsertTreeNode(QStringLiteral("new"), 1, QString(), Admin.get(), 0, 0, Host.DesignMode());
        EXPECT_EQ(TagOf(id), c.expected);
    }
}

TEST_P(TaskTreeTest, FoldersAndTasksAreNumberedWithinTheirDomain)
{
    const QString d1 = Add(QStringLiteral("d1"), 1, QString(), 10000);
    const QString d2 = Add(QStringLiteral("d2"), 1, QString(), 10001);
    const QString empty = Add(QStringLiteral("d3"), 1, QString(), 10002);
    const QString f = Add(QStringLiteral("f"), 2, d1, 1);
    Add(QStringLiteral("t"), 3, f, 7);
    Add(QStringLiteral("other"), 3, Add(QStringLiteral("f2"), 2, d2, 40), 50);

    EXPECT_EQ(TagOf(InsertTreeNode(QStringLiteral("first"), 2, empty, Admin.get(), 0, 10002, false)), 1);
    EXPECT_EQ(TagOf(InsertTreeNode(QStringLiteral("task"), 3, f, Admin.get(), 0, 10000, false)), 8);
    EXPECT_EQ(TagOf(InsertTreeNode(QStringLiteral("task2"), 3, d2, Admin.get(), 0, 10001, false)), 51);
}

// Two designers creating nodes of one domain at once never take one number: the second is refused until the
// first has committed (PostgreSQL; SQLite's one writer waits on the first's write lock), then numbered after it.
TEST_P(TaskTreeTest, TwoSessionsCreatingNodesAtOnceGetTwoNumbers)
{
    const QString d = Add(QStringLiteral("d"), 1, QString(), 10000);
    const QString d2 = Add(QStringLiteral("d2"), 1, QString(), 10001);
    if (IsPg())
        CreateUser(QStringLiteral("second"), {QStringLiteral("KV_MODIFY_ROLE")});
    Admin->Commit();
    const QString first = InsertTreeNode(QStringLiteral("a"), 3, d, Admin.get(), 0, 10000, false);
    EXPECT_TRUE(Admin->InTransaction()) << "the number is chosen inside the transaction";
    if (IsPg()) {
        TDbSession *other = LogOn(QStringLiteral("second"));
        try {
            InsertTreeNode(QStringLiteral("b"), 3, d, other, 0, 10000, false);
            ADD_FAILURE() << "a second session took a number while the first held the domain's";
        } catch (const EDbError &e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("Другой дизайнер"))) << e.Message().toStdString();
        }
        other->Rollback();
        // another domain is not held
        const QString c = InsertTreeNode(QStringLiteral("c"), 3, d2, other, 0, 10001, false);
        other->Commit();
        EXPECT_EQ(TagOf(c), 1);
        Admin->Commit();
        const QString second = InsertTreeNode(QStringLiteral("b"), 3, d, other, 0, 10000, false);
        other->Commit();
        EXPECT_EQ(TagOf(second), TagOf(first) + 1) << "after the first's commit the second numbers after it";
        return;
    }
    Admin->Commit();
    EXPECT_EQ(TagOf(InsertTreeNode(QStringLiteral("b"), 3, d, Admin.get(), 0, 10000, false)), TagOf(first) + 1);
    Admin->Commit();
}

// A role that may connect but holds no kv role cannot take the program's locks: the server's old
// advisory keys it holds stop nothing, and the rows of kv.locks refuse it. (SQLite has no roles: its
// file is the boundary.)
TEST_P(TaskTreeTest, ARoleOutsideTheKvRolesHoldsNoLockOfTheProgram)
{
    if (!IsPg())
        GTEST_SKIP() << "roles are PostgreSQL's";
    const QString d = Add(QStringLiteral("d"), 1, QString(), 10000);
    Admin->Commit();
    const QString outsider = UserName(QStringLiteral("outsider"));
    if (!kvtest::PgDatabase::Instance().Roles.contains(outsider)) {
        kvtest::Exec(*Admin, QStringLiteral("create role %1 login password 'pw'").arg(outsider));
        kvtest::PgDatabase::Instance().Roles << outsider;
    }
    CreateUser(QStringLiteral("reader"), {}); // a user of the program who changes no task
    Admin->Commit();
    auto stranger = kvtest::LogOnAs(outsider, QStringLiteral("pw"), Admin->LogonDatabase());
    TDbSession *reader = LogOn(QStringLiteral("reader"));
    // a lock one of them were wrongly given ends the other's wait at once instead of holding the test: set on
    // each session's own connection, where its statements wait ("set" is made there; a select of set_config
    // outside a transaction would run on the reading connection)
    for (TDbSession *s : {stranger.get(), reader})
        kvtest::Exec(*s, QStringLiteral("set lock_timeout = 1000"));
    stranger->StartTransaction();
    for (const char *sql : {"select pg_advisory_xact_lock(27510, 10000)", "select pg_advisory_xact_lock(27510, 0)",
                            "select pg_advisory_xact_lock(1802914125)"})
        kvtest::Exec(*stranger, QLatin1String(sql));
    for (TDbSession *s : {stranger.get(), reader}) {
        for (const char *sql : {"select name from kv.locks for update", "insert into kv.locks (name) values ('import')",
                                "lock table kv.locks in exclusive mode"}) {
            if (!s->InTransaction())
                s->StartTransaction();
            try {
                kvtest::Exec(*s, QLatin1String(sql));
                ADD_FAILURE() << "allowed: " << sql;
            } catch (const EDbError &e) {
                EXPECT_EQ(e.SqlState(), QStringLiteral("42501")) << sql << ": " << e.Message().toStdString();
            }
        }
    }
    // whatever was wrongly taken is let go: the program's work below must not wait on it
    if (HasFailure()) {
        stranger->Rollback();
        reader->Rollback();
    }
    // meanwhile the program numbers new nodes and domains as ever
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(TagOf(InsertTreeNode(QStringLiteral("t"), 3, d, Admin.get(), 0, 10000, false)), 1);
    EXPECT_EQ(TagOf(InsertTreeNode(QStringLiteral("d2"), 1, QString(), Admin.get(), 0, 0, false)), 10001);
    Admin->Commit();
    EXPECT_LT(clock.elapsed(), kLockWaitMs) << "nothing waited";
    stranger->Rollback();
}

// A program lock held by another kv session is waited for, within a limit, then refused with its
// message instead of hanging.
TEST_P(TaskTreeTest, AProgramLockHeldElsewhereIsWaitedForWithinALimit)
{
    CreateUser(QStringLiteral("second"), {QStringLiteral("KV_MODIFY_ROLE")});
    Admin->Commit();
    TDbSession *other = LogOn(QStringLiteral("second"));
    const qint64 waited = ImportLockRefusedWhileAdminHoldsIt(other);
    EXPECT_LT(waited, kLockWaitMs * 3) << "and gave up";
    other->Rollback();
    Admin->Commit();
    // free again: taken at once
    EXPECT_NO_THROW(TakeProgramLock(*other, QStringLiteral("import"), QString()));
    other->Rollback();
}

// Once the lock's row exists (every lock after its first use) the row itself is what holds a second session: the
// first session's hold on it is waited for, within the limit, and refused with its message.
TEST_P(TaskTreeTest, AProgramLockWhoseRowIsThereIsHeldByOneSessionAtATime)
{
    CreateUser(QStringLiteral("second"), {QStringLiteral("KV_MODIFY_ROLE")});
    Admin->Commit();
    TakeProgramLock(*Admin, QStringLiteral("import"), QString());
    Admin->Commit(); // the row made and the lock let go
    if (IsPg()) {
        EXPECT_EQ(Value(QStringLiteral("select count(*) from kv.locks where name = 'import'")), 1);
    }
    TDbSession *other = LogOn(QStringLiteral("second"));
    ImportLockRefusedWhileAdminHoldsIt(other);
    other->Rollback();
    Admin->Commit();
    EXPECT_NO_THROW(TakeProgramLock(*other, QStringLiteral("import"), QString()));
    other->Rollback();
}

// A plain user's unsaved child row of a dictionary row holds that row: the modify user's delete of it waits at most
// the lock time-out and says who holds it (SQLite: that another user writes), instead of waiting without end.
TEST_P(TaskTreeTest, ADictionaryRowAnotherUserHoldsIsWaitedForWithinALimitAndHeNamed)
{
    CreateUser(QStringLiteral("plain"), {});
    CreateUser(QStringLiteral("modifier"), {QStringLiteral("KV_MODIFY_ROLE")});
    kvtest::Exec(*Admin, QStringLiteral("insert into kv.dics (id, dic, is_grp, name, old) values (880001, 5, 1, 'Группа', 0)"));
    Admin->Commit();
    TDbSession *plain = LogOn(QStringLiteral("plain"));
    TDbSession *modifier = LogOn(QStringLiteral("modifier"));
    if (IsPg()) // a wait without end ends the test here, as a failure: on the connection the delete runs on
        kvtest::Exec(*modifier, QStringLiteral("set statement_timeout = %1").arg(3 * kLockWaitMs));
    kvtest::Exec(*plain, QStringLiteral("insert into kv.dics (dic, fk_id, is_grp, name, old) values (5, 880001, 0, 'Новый', 0)"));
    ASSERT_TRUE(plain->InTransaction());
    UseAsCurrent(modifier);
    QElapsedTimer clock;
    clock.start();
    try {
        DeleteTreeRow(Host, QStringLiteral("kv.dics"), QStringLiteral("880001"));
        ADD_FAILURE() << "deleted under another user's open row";
    } catch (const EDbError &e) {
        const QString said = e.Message();
        EXPECT_TRUE(said.startsWith(QStringLiteral("Строку kv.dics (ID = 880001) сейчас"))) << said.toStdString();
        if (IsPg()) {
            EXPECT_TRUE(said.contains(UserName(QStringLiteral("plain")), Qt::CaseInsensitive)) << said.toStdString();
        } else {
            EXPECT_TRUE(said.contains(QStringLiteral("другой пользователь"))) << said.toStdString();
        }
    }
    EXPECT_LT(clock.elapsed(), 2 * kLockWaitMs) << "given up at the lock time-out";
    modifier->Rollback();
    plain->Commit();
    // free again: the delete goes through at once, the child row with it
    clock.restart();
    DeleteTreeRow(Host, QStringLiteral("kv.dics"), QStringLiteral("880001"));
    modifier->Commit();
    EXPECT_LT(clock.elapsed(), kLockWaitMs);
    EXPECT_EQ(Value(QStringLiteral("select count(*) from kv.dics where id = 880001 or fk_id = 880001")), 0);
    UseAsCurrent(Admin.get());
}

TEST_P(TaskTreeTest, SortNumbersCountAmongSiblings)
{
    const QString d1 = Add(QStringLiteral("d1"), 1, QString(), 10000);
    const QString d2 = Add(QStringLiteral("d2"), 1, QStringLiteral("0"), 10001);
    EXPECT_EQ(SortOf(d1), 1);
    EXPECT_EQ(SortOf(d2), 2);
    EXPECT_EQ(Value(QStringLiteral("select count(*) from kv.list where fk_id is null")), 2); // "0" is top level
    const QString f = Add(QStringLiteral("f"), 2, d1, 1);
    EXPECT_EQ(SortOf(f), 1);
    EXPECT_EQ(NextTreeSortNum(d1, Admin.get()), QStringLiteral("2"));
    EXPECT_EQ(NextTreeSortNum(QString(), Admin.get()), QStringLiteral("3"));
    EXPECT_EQ(NextTreeSortNum(f, Admin.get()), QStringLiteral("1"));
}

// Under a row made in the same transaction the sort numbers found outside the database (an import's) are the
// ones the insert finds itself: the asked number while no sibling holds it, else one past the largest.
TEST_P(TaskTreeTest, SortNumbersKnownBelowARowJustMadeAreTheOnesTheInsertFinds)
{
    const std::vector<std::vector<int>> cases = {
        {1, 2, 3}, {1, 1, 1}, {5, 2, 3, 5, 4}, {0, 0, 2, -1, 2}, {3, 1, 2, 7, 6, 6, 0}, {2, 4, 1, 3, 1, 8},
    };
    for (const std::vector<int> &asked : cases) {
        SCOPED_TRACE(::testing::PrintToString(asked));
        const QString d = Add(QStringLiteral("d"), 1, QString(), 10000);
        TTreeNodeInserter inserter(Admin.get());
        TTreeSortNumbers numbers;
        const QString byEngine = inserter.Insert(QStringLiteral("e"), 2, d, 1, 10000, false);
        const QString known = inserter.Insert(QStringLiteral("k"), 2, d, 2, 10000, false);
        numbers.Made(known.toLongLong());
        ASSERT_TRUE(numbers.Knows(known.toLongLong()));
        EXPECT_FALSE(numbers.Knows(byEngine.toLongLong()));
        std::vector<int> engine, found;
        for (size_t i = 0; i < asked.size(); ++i) {
            const int tag = 10 + int(i);
            engine.push_back(SortOf(inserter.Insert(QStringLiteral("c"), 3, byEngine, tag, 10000, false, asked[i])));
            found.push_back(SortOf(inserter.InsertNumbered(QStringLiteral("c"), 3, known, tag, 10000, false,
                                                           numbers.Take(known.toLongLong(), asked[i]))));
        }
        EXPECT_EQ(found, engine);
        Admin->Rollback();
    }
}

namespace {

// Each (table, column, condition) is refused before any statement runs.
void ExpectRefused(TDbSession *session, const std::vector<std::tuple<QString, QString, QString>> &refused)
{
    for (const auto &[table, column, condition] : refused)
        EXPECT_THROW(SwapSortNum(session, 2, table, column, condition, 1), EDbError) << table.toStdString() << column.toStdString()
                                                                            << condition.toStdString();
}

} // namespace

TEST_P(TaskTreeTest, SwapExchangesNeighboursAmongSiblingsOnly)
{
    const QString d = Add(QStringLiteral("d"), 1, QString(), 10000);
    const QString a = Add(QStringLiteral("a"), 2, d, 1);
    const QString b = Add(QStringLiteral("b"), 2, d, 2);
    const QString c = Add(QStringLiteral("c"), 2, d, 3);
    const QString other = Add(QStringLiteral("x"), 2, Add(QStringLiteral("d2"), 1, QString(), 10001), 1);
    const QString siblings = QStringLiteral("and nvl(fk_id,0) = %1").arg(d);

    EXPECT_FALSE(SwapSortNum(Admin.get(), 1, QStringLiteral("kv.list"), QStringLiteral("sort_num"), siblings, 1));
    EXPECT_FALSE(SwapSortNum(Admin.get(), 3, QStringLiteral("kv.list"), QStringLiteral("sort_num"), siblings, 2));
    EXPECT_EQ((std::vector<int>{SortOf(a), SortOf(b), SortOf(c)}), (std::vector<int>{1, 2, 3}));

    EXPECT_TRUE(SwapSortNum(Admin.get(), 2, QStringLiteral("KV.LIST"), QStringLiteral("SORT_NUM"), siblings, 1));
    EXPECT_EQ((std::vector<int>{SortOf(a), SortOf(b), SortOf(c)}), (std::vector<int>{2, 1, 3}));
    EXPECT_TRUE(SwapSortNum(Admin.get(), 2, QStringLiteral("kv.list"), QStringLiteral("sort_num"), siblings, 2));
    EXPECT_EQ((std::vector<int>{SortOf(a), SortOf(b), SortOf(c)}), (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(SortOf(other), 1);
    EXPECT_EQ(Value(QStringLiteral("select count(*) from kv.list where sort_num = -10")), 0);
    EXPECT_TRUE(Admin->InTransaction()); // nothing committed here

    // names come from the allow list and the condition only compares allowed columns with numbers
    const std::vector<std::tuple<QString, QString, QString>> refused = {
        {QStringLiteral("kv.script"), QStringLiteral("sort_num"), QString()},
        {QStringLiteral("kv.list"), QStringLiteral("sort_num; delete from kv.list"), QString()},
        {QStringLiteral("kv.list"), QStringLiteral("sort_num"), QStringLiteral("or 1 = 1")},
        {QStringLiteral("kv.list"), QStringLiteral("sort_num"), QStringLiteral("and fk_id = 1 or 1 = 1")},
        {QStringLiteral("kv.list"), QStringLiteral("sort_num"), QStringLiteral("and password = 1")},
        {QStringLiteral("kv.list"), QStringLiteral("sort_num"), QStringLiteral("and fk_id = '1'")},
    };
    ExpectRefused(Admin.get(), refused);
    EXPECT_EQ(Value(QStringLiteral("select count(*) from kv.list")), 6);
}

TEST_P(TaskTreeTest, OtherKvTablesAndNullConditionsStayBound)
{
    // the designer's tree orders top-level rows by "is null"; the task-list editor orders, renames and
    // deletes dictionary and constant rows
    const QString d1 = Add(QStringLiteral("d1"), 1, QString(), 10000);
    const QString d2 = Add(QStringLiteral("d2"), 1, QString(), 10001);
    Add(QStringLiteral("f"), 2, d1, 1);
    EXPECT_TRUE(SwapSortNum(Admin.get(), 2, QStringLiteral("kv.list"), QStringLiteral("sort_num"), QStringLiteral("and fk_id is null"), 1));
    EXPECT_EQ((std::vector<int>{SortOf(d1), SortOf(d2)}), (std::vector<int>{2, 1}));
    EXPECT_FALSE(SwapSortNum(Admin.get(), 2, QStringLiteral("kv.list"), QStringLiteral("sort_num"),
                             QStringLiteral("and fk_id is not null and ftype <> 1"), 2));

    for (int i = 1; i <= 2; ++i)
        kvtest::Exec(*Admin, QStringLiteral("insert into kv.dics (dic, is_grp, name, old) values (77, 0, 'n%1', %1)").arg(i));
    EXPECT_TRUE(SwapSortNum(Admin.get(), 1, QStringLiteral("KV.DICS"), QStringLiteral("old"),
                            QStringLiteral("and dic = 77 and fk_id is null and nvl(is_grp,0) = 0"), 2));
    EXPECT_EQ(Value(QStringLiteral("select old from kv.dics where name = 'n1'")), 2);
    const QString dicId = QString::number(Value(QStringLiteral("select id from kv.dics where name = 'n1'")));
    WriteTreeRowText(Admin.get(), QStringLiteral("kv.dics"), QStringLiteral("NAME"), dicId, QStringLiteral("x'; drop table kv.list; --"));
    EXPECT_EQ(ReadTreeRowText(Admin.get(), QStringLiteral("kv.dics"), QStringLiteral("name"), dicId),
              QStringLiteral("x'; drop table kv.list; --"));

    kvtest::Exec(*Admin, QStringLiteral("insert into kv.cons (grp_id, name) values (5, 'c')"));
    const QString consId = QString::number(Value(QStringLiteral("select id from kv.cons where grp_id = 5")));
    Host.Answers = {mrYes};
    EXPECT_TRUE(DeleteRowConfirmed(Host, QStringLiteral("c"), QStringLiteral("kv.cons"), consId));
    EXPECT_EQ(Value(QStringLiteral("select count(*) from kv.cons where grp_id = 5")), 0);

    // still refused: other tables, columns of another table, values that are not numbers, other forms
    const std::vector<std::tuple<QString, QString, QString>> refused = {
        {QStringLiteral("kv.users"), QStringLiteral("name"), QString()},
        {QStringLiteral("kv.cons"), QStringLiteral("sort_num"), QString()},
        {QStringLiteral("kv.dics"), QStringLiteral("old"), QStringLiteral("and dic is null or 1 = 1")},
        {QStringLiteral("kv.dics"), QStringLiteral("old"), QStringLiteral("and dic = 1.5")},
        {QStringLiteral("kv.dics"), QStringLiteral("old"), QStringLiteral("and dic is nullx")},
        {QStringLiteral("kv.dics"), QStringLiteral("old"), QStringLiteral("and tag_id is null")},
    };
    ExpectRefused(Admin.get(), refused);
    EXPECT_EQ(Value(QStringLiteral("select count(*) from kv.list")), 3);
}

TEST_P(TaskTreeTest, DeleteAsksFirstAndTakesTheRowsBelow)
{
    const QString d = Add(QStringLiteral("d"), 1, QString(), 10000);
    const QString f = Add(QStringLiteral("f"), 2, d, 1);
    Add(QStringLiteral("t"), 3, f, 2);
    // Enter answers No: the box's default
    EXPECT_FALSE(DeleteRowConfirmed(Host, QStringLiteral("Папка"), QStringLiteral("kv.list"), f));
    EXPECT_EQ(Host.BoxTexts(), QStringList{QStringLiteral("Удалить <Папка> ?")});
    EXPECT_EQ(Host.Boxes.last().Buttons, TBoxButtons::YesNo);
    EXPECT_EQ(Host.Boxes.last().Default, mrNo);
    EXPECT_EQ(Value(QStringLiteral("select count(*) from kv.list")), 3);
    Host.Answers = {mrYes};
    EXPECT_TRUE(DeleteRowConfirmed(Host, QStringLiteral("Папка"), QStringLiteral("kv.list"), f));
    EXPECT_THROW(DeleteRowConfirmed(Host, QStringLiteral("x"), QStringLiteral("kv.users"), d), EDbError);
    EXPECT_EQ(Value(QStringLiteral("select count(*) from kv.list")), 1);
}

TEST_P(TaskTreeTest, RowTextIsReadAndRewrittenForThatRowOnly)
{
    const QString d = Add(QStringLiteral("d"), 1, QString(), 10000);
    const QString f = Add(QStringLiteral("Папка"), 2, d, 1);
    EXPECT_EQ(ReadTreeRowText(Admin.get(), QStringLiteral("KV.LIST"), QStringLiteral("NAME"), f), QStringLiteral("Папка"));
    EXPECT_EQ(ReadTreeRowText(Admin.get(), QStringLiteral("kv.list"), QStringLiteral("name"), QStringLiteral("999999")), QString());
    const QString odd = QStringLiteral("it's; --");
    WriteTreeRowText(Admin.get(), QStringLiteral("kv.list"), QStringLiteral("name"), f, odd);
    EXPECT_EQ(ReadTreeRowText(Admin.get(), QStringLiteral("kv.list"), QStringLiteral("name"), f), odd);
    EXPECT_EQ(ReadTreeRowText(Admin.get(), QStringLiteral("kv.list"), QStringLiteral("name"), d), QStringLiteral("d"));
    EXPECT_THROW(WriteTreeRowText(Admin.get(), QStringLiteral("kv.list"), QStringLiteral("name=name,hide"), f, odd), EDbError);
}

class TaskTreeLoad : public TaskTreeTest {
protected:
    void SetUp() override
    {
        TaskTreeTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ids["D1"] = Add(QStringLiteral("D1"), 1, QString(), 10000);
        ids["F1"] = Add(QStringLiteral("F1"), 2, ids["D1"], 1);
        ids["T1"] = Add(QStringLiteral("T1"), 3, ids["F1"], 2);
        ids["T2"] = Add(QStringLiteral("T2"), 3, ids["F1"], 3);
        ids["F2"] = Add(QStringLiteral("F2"), 2, ids["D1"], 4);
        ids["T3"] = Add(QStringLiteral("T3"), 3, ids["F2"], 5);
        ids["D2"] = Add(QStringLiteral("D2"), 1, QString(), 10001);
        ids["F3"] = Add(QStringLiteral("F3"), 2, ids["D2"], 1);
        ids["T4"] = Add(QStringLiteral("T4"), 3, ids["F3"], 2); // the same number as T1, in another domain
        kvtest::Exec(*Admin, QStringLiteral("update kv.list set hide = 1 where id = ") + ids["F2"]);
        kvtest::Exec(*Admin, QStringLiteral("update kv.list set icon_index = 7 where id = ") + ids["T2"]);
        Grant(1, UserName(QStringLiteral("plain")), 2, 10000);        // T1
        Grant(1, UserName(QStringLiteral("plain")), 5, 10000);        // T3, inside the hidden folder
        Grant(2, RoleName(QStringLiteral("viewers")), 1, 10001);      // F3, through a role
        Admin->Commit();
        CreateUser(QStringLiteral("plain"), {});
        CreateUser(QStringLiteral("roled"), {QStringLiteral("viewers")});
        CreateUser(QStringLiteral("modify"), {QStringLiteral("KV_MODIFY_ROLE")});
        CreateUser(QStringLiteral("admin2"), {QStringLiteral("KV_ADMIN_ROLE")});
    }
    void Grant(int ptype, const QString &name, int tag, int domainTag)
    {
        TOQuery q(QStringLiteral("insert into kv.privilege (tag_id, name, ptype, domain_tag_id) values (:T, :N, :P, :D)"),
                  Admin.get());
        q.DeclareAndSet(QStringLiteral("T"), otInteger, tag);
        q.DeclareAndSet(QStringLiteral("N"), otString, name);
        q.DeclareAndSet(QStringLiteral("P"), otInteger, ptype);
        q.DeclareAndSet(QStringLiteral("D"), otInteger, domainTag);
        q.GetQuery()->Execute();
    }
    std::set<QString> Names(const TTreeTaskMap &map)
    {
        std::set<QString> out;
        for (const auto &[key, t] : map)
            out.insert(t.Name);
        return out;
    }
    std::set<QString> Load(const QString &start, bool privilege, const QString &exclude, bool hide)
    {
        TTreeTaskMap map;
        int key = 1;
        LoadTaskTree(Host, map, key, start, privilege, exclude, hide, true);
        return Names(map);
    }
    std::map<QString, QString> ids;
};

TEST_P(TaskTreeLoad, RightsMatrix)
{
    using S = std::set<QString>;
    const S all = {"D1", "F1", "T1", "T2", "F2", "T3", "D2", "F3", "T4"};
    struct Case {
        QString user; // empty: the creator of the database (administrator)
        bool privilege;
        bool hide;
        S expected;
    };
    const std::vector<Case> cases = {
        {QString(), true, false, all},
        {QStringLiteral("admin2"), true, false, all},
        {QStringLiteral("admin2"), true, true, {"D1", "F1", "T1", "T2", "D2", "F3", "T4"}},
        {QStringLiteral("plain"), true, false, {"D1", "F1", "T1", "F2", "T3"}},
        {QStringLiteral("plain"), true, true, {"D1", "F1", "T1"}},
        {QStringLiteral("plain"), false, false, all},
        {QStringLiteral("roled"), true, false, {"D2", "F3", "T4"}},
        {QStringLiteral("modify"), true, false, {}},
        {QStringLiteral("modify"), false, true, {"D1", "F1", "T1", "T2", "D2", "F3", "T4"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.user + QStringLiteral(" privilege %1 hide %2").arg(c.privilege).arg(c.hide)).toStdString());
        UseAsCurrent(c.user.isEmpty() ? Admin.get() : LogOn(c.user));
        EXPECT_EQ(Load(QString(), c.privilege, QString(), c.hide), c.expected);
    }
}

TEST_P(TaskTreeLoad, SubtreesRecordsOrderAndRunningKeys)
{
    EXPECT_EQ(Load(ids["D2"], false, QString(), false), (std::set<QString>{"D2", "F3", "T4"}));
    EXPECT_EQ(Load(QString(), false, ids["F1"], false),
              (std::set<QString>{"D1", "F2", "T3", "D2", "F3", "T4"}));
    EXPECT_EQ(Load(ids["D1"], false, ids["F2"], false), (std::set<QString>{"D1", "F1", "T1", "T2"}));

    TTreeTaskMap map;
    map[5] = TTreeTask{};
    int key = 5;
    LoadTaskTree(Host, map, key, ids["D1"], false, QString(), false, true);
    EXPECT_EQ(key, 11);
    ASSERT_EQ(map.size(), 6u);
    const TTreeTask &first = map.begin()->second; // the key already present is overwritten
    EXPECT_EQ(first.Name, QStringLiteral("D1"));
    EXPECT_EQ(first.Source, 1);
    EXPECT_EQ(first.ID, ids["D1"]);
    EXPECT_TRUE(first.FK_ID.isEmpty());
    EXPECT_EQ(first.FType, 1);
    EXPECT_EQ(first.TagID, 10000);
    EXPECT_EQ(first.SortNum, 1);
    EXPECT_EQ(first.Icon, DomainIcon);
    // children follow their parents' sort numbers, then their own
    QStringList order;
    std::map<QString, TTreeTask> byName;
    for (const auto &[k, t] : map) {
        order << t.Name;
        byName[t.Name] = t;
    }
    EXPECT_EQ(order, (QStringList{"D1", "F1", "T1", "T2", "F2", "T3"}));
    EXPECT_EQ(byName["F2"].Hide, true);
    EXPECT_EQ(byName["F2"].FK_ID, ids["D1"]);
    EXPECT_EQ(byName["F1"].Icon, FolderIcon);
    EXPECT_EQ(byName["T1"].Icon, TaskIcon);
    EXPECT_EQ(byName["T2"].Icon, 7);

    TTreeTaskMap plain;
    key = 1;
    LoadTaskTree(Host, plain, key, ids["D1"], false, QString(), false, false);
    EXPECT_EQ(plain.at(4).Name, QStringLiteral("T2"));
    EXPECT_EQ(plain.at(4).Icon, TaskIcon); // own icons not wanted

    UseAsCurrent(Admin.get(), 0); // no kv schema: nothing is loaded
    TTreeTaskMap none;
    key = 1;
    LoadTaskTree(Host, none, key, QString(), false, QString(), false, true);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(key, 1);
}

} // namespace

KV_DB_TEST_ENGINES(TaskTreeTest);
KV_DB_TEST_ENGINES(TaskTreeLoad);
