// Two programs on one database, each a process of its own. The first reads a list it has not read to its
// end (a grid) and holds a task's text as a designer opened it; the second saves that task and posts a
// row. The first's save is then refused with the second's name and time, its row is posted, and once the
// second has posted again and ended, the first saves the task again: nothing waits for a reader of its own.
#include "foundation/TaskScripts.h"
#include "foundation/TaskTree.h"
#include "test_db_env.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <iostream>
#include <string>

using namespace kv;

namespace {

constexpr int kGridRows = 300;

void PostRow(TDbSession &s, int id, const QString &who)
{
    kvtest::ExecAndCommit(s, QStringLiteral("insert into two_programs (id, who) values (:ID, :WHO)"),
                          {{"ID", otInteger, id}, {"WHO", otString, who}});
}

// A task text whose header names its saver as a designer's save stamps it.
QString StampedText(const QString &user, const QString &when, const QString &body)
{
    return QStringLiteral("OPTIONS[<DBUser>%1</DBUser><OSUser>desk</OSUser><DateTime>%2</DateTime>]OPTIONS\nXML[%3]XML")
        .arg(user, when, body);
}

class TwoProgramsTest : public kvtest::DbTest {
protected:
    void SetUp() override
    {
        kvtest::DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const QString domain = InsertTreeNode(QStringLiteral("d"), 1, QString(), Admin.get(), 10007, 0, false);
        task = InsertTreeNode(QStringLiteral("Строки заказов"), 3, domain, Admin.get(), 12, 0, false);
        SaveTaskScript(task, StampedText(QStringLiteral("ADMIN"), QStringLiteral("01.12.2026 09:00:00"), QStringLiteral("v1")),
                       false, Admin.get());
        kvtest::Exec(*Admin, QStringLiteral("drop table if exists two_programs"));
        kvtest::Exec(*Admin, QStringLiteral("create table two_programs (id integer primary key, who varchar(20))"));
        if (IsPg())
            kvtest::Exec(*Admin, QStringLiteral("grant select, insert on two_programs to kv_user_role"));
        Admin->Commit();
        for (int id = 1; id <= kGridRows; ++id)
            PostRow(*Admin, id, QStringLiteral("grid"));
        CreateUser(QStringLiteral("second"), {QStringLiteral("KV_MODIFY_ROLE")});
    }
    QString task;
};

// The second program: started by the test below with the database, its user and the task in the
// environment; says "saved <when>" once its save and row are committed, and posts one more row and ends
// when told to on its input.
TEST(SecondProgram, SavesATaskPostsARowAndEndsWhenTold)
{
    const QString db = qEnvironmentVariable("KV_SECOND_PROGRAM_DB");
    if (db.isEmpty())
        GTEST_SKIP() << "only run as the second program of TwoProgramsTest";
    const QString user = qEnvironmentVariable("KV_SECOND_PROGRAM_USER");
    const QString task = qEnvironmentVariable("KV_SECOND_PROGRAM_TASK");
    auto s = kvtest::LogOnAs(user, QStringLiteral("pw"), db);
    const QString when = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    SaveTaskScriptChecked(task, StampedText(user, when, QStringLiteral("second")), StoredTaskScript(task, s.get()), true,
                          s.get(), QStringLiteral("Задачу <Строки заказов>"));
    s->Commit();
    PostRow(*s, 9001, QStringLiteral("second"));
    std::cout << "saved " << when.toStdString() << std::endl;
    std::string line;
    std::getline(std::cin, line);
    PostRow(*s, 9002, QStringLiteral("second"));
}

TEST_P(TwoProgramsTest, ASecondProgramsSaveNeverWedgesTheFirstOnes)
{
    // the task page's grid, read to its third row only, and the designer's copy of the task's text
    TDbQuery grid(Admin.get(), QStringLiteral("select id from two_programs order by id"));
    grid.Execute();
    grid.Next();
    grid.Next();
    const QByteArray opened = StoredTaskScript(task, Admin.get());

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KV_SECOND_PROGRAM_DB"), Admin->LogonDatabase());
    env.insert(QStringLiteral("KV_SECOND_PROGRAM_USER"), UserName(QStringLiteral("second")));
    env.insert(QStringLiteral("KV_SECOND_PROGRAM_TASK"), task);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(env);
    second.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SecondProgram.*")});
    QByteArray said;
    while (!said.contains("saved ") || !said.endsWith('\n')) {
        ASSERT_TRUE(second.waitForReadyRead(60000)) << "the second program said nothing: " << said.toStdString()
                                                    << second.readAllStandardError().toStdString();
        said += second.readAllStandardOutput();
    }
    const QString when = QString::fromUtf8(said.mid(said.indexOf("saved ") + 6).trimmed()).section(u'\n', 0, 0);

    // the designer's save is refused with who saved and when; nothing of it is written
    try {
        SaveTaskScriptChecked(task, StampedText(QStringLiteral("ADMIN"), when, QStringLiteral("first")), opened, true,
                              Admin.get(), QStringLiteral("Задачу <Строки заказов>"));
        ADD_FAILURE() << "saved over the second program's version";
    } catch (const ETextSavedMeanwhile &e) {
        EXPECT_TRUE(e.Saver.Who.startsWith(UserName(QStringLiteral("second")))) << e.Saver.Who.toStdString();
        EXPECT_EQ(e.Saver.When, when);
        EXPECT_TRUE(e.Message().contains(when)) << e.Message().toStdString();
    } catch (const std::exception &e) {
        ADD_FAILURE() << "refused for another reason: " << e.what();
    }
    Admin->Rollback();

    // a row of its own is posted
    EXPECT_NO_THROW(PostRow(*Admin, 8001, QStringLiteral("first")));

    // the second program posts once more and ends; a new grid is left unread again meanwhile
    TDbQuery again(Admin.get(), QStringLiteral("select id from two_programs order by id"));
    again.Execute();
    again.Next();
    second.write("end\n");
    second.closeWriteChannel();
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardOutput().toStdString();

    // opened again in the designer and saved: the second program's version is kept as a dated one
    try {
        const QByteArray now = StoredTaskScript(task, Admin.get());
        SaveTaskScriptChecked(task, StampedText(QStringLiteral("ADMIN"), when, QStringLiteral("first")), now, true,
                              Admin.get(), QStringLiteral("Задачу <Строки заказов>"));
        Admin->Commit();
        EXPECT_NO_THROW(PostRow(*Admin, 8002, QStringLiteral("first")));
    } catch (const std::exception &e) {
        ADD_FAILURE() << "the save after the second program ended was refused: " << e.what();
        Admin->Rollback();
    }
    EXPECT_TRUE(LoadTaskScript(task, Admin.get()).contains(QStringLiteral("XML[first]XML")));

    // both grids read on to their ends
    int rows = 3;
    for (grid.Next(); !grid.Eof(); grid.Next())
        ++rows;
    EXPECT_EQ(rows, kGridRows);
    int rowsAgain = 2;
    for (again.Next(); !again.Eof(); again.Next())
        ++rowsAgain;
    EXPECT_GE(rowsAgain, kGridRows + 2);
    EXPECT_EQ(kvtest::ValueOf(*Admin, QStringLiteral("select count(*) from two_programs where id > 8000")), 4);
}

} // namespace

KV_DB_TEST_ENGINES(TwoProgramsTest);
