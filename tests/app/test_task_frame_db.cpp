// The task frame on a real database with the program's host: the root's variables and its "Commit" and
// "Rollback" on the tab's session with their events, data sets on the tab's session or on a session
// object of the task, scripts given their session.
#include "app/ProgramHost.h"
#include "app/Startup.h"
#include "controls/TaskForms.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "runner/TaskMainFrame.h"
#include "taskmodel/Domain.h"
#include "taskmodel/TaskDataSet.h"
#include "taskmodel/TaskSession.h"
#include "taskmodel/TaskSqlScript.h"
#include "tests/common/TaskRows.h"
#include "tests/foundation/test_db_env.h"
#include "tests/runner/RunnerEnv.h"

#include <QVariant>

using namespace kv;

namespace {

// The fixture runs a task frame on the database engine named by the test's parameter. SetUp makes
// and commits a table through Admin, then builds the host over Admin and the frame over the host,
// so the test's own statements and the root's Commit and Rollback share one transaction. Open
// feeds the frame a task written as text, and Count looks at the table from a second connection to
// tell committed rows from pending ones.
class TaskFrameDb : public kvtest::DbTest {
protected:
    void SetUp() override
    {
        kvtest::DbTest::SetUp();
        // A skip in the base SetUp returns only from the base, so this one has to stop by itself
        // before it uses Admin.
        if (IsSkipped())
            return;
        RegisterProgramClasses();
        kvtest::Exec(*Admin, QStringLiteral("create table tf_items (id integer primary key, name varchar(20))"));
        // Committed at once: Count's own session must see the table, and a later Rollback on Admin
        // must not take it away with the rows.
        Admin->Commit();
        Host = std::make_unique<TProgramHost>(Admin.get());
        Frame = Create<TTaskMainFrame>(nullptr, Host.get());
    }
    void TearDown() override
    {
        // Frame is still null after a skipped SetUp, as TearDown runs then too. The frame goes
        // before the host because it was created with a bare pointer to it.
        if (Frame)
            Free(Frame);
        if (Admin && !IsSkipped()) {
            kvtest::Exec(*Admin, QStringLiteral("drop table tf_items"));
            Admin->Commit();
        }
        Host.reset();
        kvtest::DbTest::TearDown();
    }
    static QString Row(int id, int fk, const char *type, const QString &xml)
    {
        return kvtest::TaskRow(id, fk, type, xml);
    }
    // The task's text is put together in memory, a header with the options and then the rows in
    // the order given. The task's etOpen events run inside this call.
    void Open(const QString &rows)
    {
        TTreeTask node;
        node.Source = 2;
        node.ID = QStringLiteral("1");
        node.FType = 3;
        node.Script = QStringLiteral("[HEADER]\nXML[<TTaskOptions>\n\t<Version>1</Version>\n</TTaskOptions>]XML\n") + rows;
        Frame->OpenTask(node, nullptr, false);
    }
    // Meant to be called after a Commit or Rollback on Admin. The query is declared after its
    // session, so it is destroyed first.
    int Count()
    {
        // another session sees only what was committed
        TDbSession other;
        other.SetLogonUsername(Admin->LogonUsername());
        other.SetLogonPassword(Admin->LogonPassword());
        other.SetLogonDatabase(Admin->LogonDatabase());
        other.LogOn();
        TDbQuery q(&other, QStringLiteral("select count(*) from tf_items"));
        q.Execute();
        return q.FieldAsInteger(0);
    }
    std::unique_ptr<TProgramHost> Host;
    TTaskMainFrame *Frame = nullptr;
    kvtest::DialogAnswerer Answers; // a message dialog would be a failure: answered and kept
};

} // namespace

TEST_P(TaskFrameDb, RootCommitsAndRollsBackTheTabsSessionAndGivesItsLogOn)
{
    // Object 20 is the trace the events leave: the commit's event creates it and the rollback's
    // destroys it, so whether it is live tells which event ran.
    const QString events = QStringLiteral(
        "\t<Events>\n\t\t<TTaskEvent>\n\t\t\t<Type>etAfterCommit</Type>\n\t\t\t<ObjectID>20</ObjectID>\n\t\t\t<Function>Create</Function>\n\t\t</TTaskEvent>\n"
        "\t\t<TTaskEvent>\n\t\t\t<Type>etAfterRollback</Type>\n\t\t\t<ObjectID>20</ObjectID>\n\t\t\t<Function>Destroy</Function>\n\t\t</TTaskEvent>\n\t</Events>\n");
    Open(Row(1, 0, "obtRoot", QStringLiteral("<TTaskRoot>\n") + events + QStringLiteral("</TTaskRoot>")) +
         Row(3, 1, "obtDataSet", QStringLiteral("<TTaskDataSet>\n\t<SQLText>select id, name from tf_items order by id</SQLText>\n</TTaskDataSet>")) +
         Row(4, 1, "obtSession", QStringLiteral("<TTaskSession>\n</TTaskSession>")) +
         Row(5, 1, "obtSQLScript", QStringLiteral("<TTaskSQLScript>\n\t<SessionID>4</SessionID>\n</TTaskSQLScript>")) +
         Row(20, 0, "obtModule", QStringLiteral("<TTaskModule>\n</TTaskModule>")));
    TTaskRoot *root = Frame->Root();
    ASSERT_NE(root, nullptr);
    QVariant v;
    root->GetValue(QStringLiteral("LogonUser"), v);
    EXPECT_EQ(v.toString(), Admin->LogonUsername());
    root->GetValue(QStringLiteral("LogonHost"), v);
    EXPECT_EQ(v.toString(), Admin->LogonDatabase());
    // The query only returns its parameter, so the result shows that DeclareVariable bound the
    // root's LogonUser to U.
    TDbQuery q(Admin.get(), QStringLiteral("select :U as u"));
    EXPECT_TRUE(root->DeclareVariable(&q, QStringLiteral("LogonUser"), QStringLiteral("U")));
    q.Execute();
    EXPECT_EQ(q.FieldAsString(0), Admin->LogonUsername());
    // the data set works on the tab's session, the script on the session object it names
    auto *ds = qobject_cast<TTaskDataSet *>(Frame->LiveObject(3));
    ASSERT_NE(ds, nullptr);
    // Row 3 names no session and gets the tab's; row 5 has SessionID 4 and gets the object of row
    // 4.
    EXPECT_EQ(ds->Session(), Admin.get());
    auto *script = qobject_cast<TTaskSQLScript *>(Frame->LiveObject(5));
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->Session(), qobject_cast<TTaskSession *>(Frame->LiveObject(4)));

    auto command = [&](int id, const char *function) {
        bool cancel = false;
        QString f = QString::fromLatin1(function);
        Frame->ObjectCommand(root, id, cancel, f);
    };
    kvtest::Exec(*Admin, QStringLiteral("insert into tf_items values (2, 'b')"));
    command(1, "Commit");
    EXPECT_EQ(Count(), 1);
    EXPECT_NE(Frame->LiveObject(20), nullptr) << "etAfterCommit of the root reached the frame";
    // Id 1 sorts before the committed id 2: had the rollback not worked, Count would not stay at 1
    // and the data set's first row would be "a", not "b".
    kvtest::Exec(*Admin, QStringLiteral("insert into tf_items values (1, 'a')"));
    command(1, "Rollback");
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Frame->LiveObject(20), nullptr) << "etAfterRollback of the root reached the frame";
    // the data set opens through its command on that session
    command(3, "Open");
    EXPECT_TRUE(ds->Active());
    EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("b"));
    EXPECT_TRUE(Answers.Texts.isEmpty()) << Answers.Texts.join(QLatin1Char('|')).toStdString();
}

// gtest expands the suite when the program starts, so the TEST_P further down runs on both engines
// too.
INSTANTIATE_TEST_SUITE_P(Engines, TaskFrameDb, ::testing::Values(std::string("sqlite"), std::string("pg")),
                         [](const auto &info) { return info.param; });

// The first etOpen event opens a data set on a table that does not exist, so the error arises
// while the frame is still opening the task. It must end as one dialog, caught by Answers, and not
// leave OpenTask as an exception.
TEST_P(TaskFrameDb, AnErrorInsideAnEventReachesTheMessageDialog)
{
    const QString events = QStringLiteral(
        "\t<Events>\n\t\t<TTaskEvent>\n\t\t\t<Type>etOpen</Type>\n\t\t\t<ObjectID>3</ObjectID>\n\t\t\t<Function>Open</Function>\n\t\t</TTaskEvent>\n"
        "\t\t<TTaskEvent>\n\t\t\t<Type>etOpen</Type>\n\t\t\t<ObjectID>20</ObjectID>\n\t\t\t<Function>Create</Function>\n\t\t</TTaskEvent>\n\t</Events>\n");
    Open(Row(1, 0, "obtRoot", QStringLiteral("<TTaskRoot>\n") + events + QStringLiteral("</TTaskRoot>")) +
         Row(3, 1, "obtDataSet", QStringLiteral("<TTaskDataSet>\n\t<SQLText>select id from tf_no_such_table</SQLText>\n</TTaskDataSet>")) +
         Row(20, 0, "obtModule", QStringLiteral("<TTaskModule>\n</TTaskModule>")));
    // An assertion that stops the test, since first() below needs a non-empty list.
    ASSERT_EQ(Answers.Texts.size(), 1) << "the failed open is shown once";
    EXPECT_TRUE(Answers.Texts.first().contains(QStringLiteral("3"))) << Answers.Texts.first().toStdString();
    EXPECT_NE(Frame->Root(), nullptr) << "the task stays";
}
