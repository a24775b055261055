// Task texts with their dated versions, and per-user states of task objects.
#include "foundation/OracleQuery.h"
#include "foundation/Serializer.h"
#include "foundation/TaskScripts.h"
#include "foundation/TaskTree.h"
#include "platform/core/Component.h"
#include "test_db_env.h"

#include <QStringDecoder>
#include <QStringEncoder>

using namespace kv;

namespace {

class TaskScriptsTest : public kvtest::DbTest {
protected:
    void SetUp() override
    {
        // The base class goes first because the Admin session used below comes from it. A skip or
        // fatal failure there only returns from the base method, so it is checked again before the
        // session is touched.
        kvtest::DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The numbers 10007, 3 and 12 are the tags of domain, folder and task. The storage test
        // looks its rows up by 10007 and 12, and the numbering test counts on 12 being below 20.
        domain = InsertTreeNode(QStringLiteral("d"), 1, QString(), Admin.get(), 10007, 0, false);
        folder = InsertTreeNode(QStringLiteral("f"), 2, domain, Admin.get(), 3, 0, false);
        task = InsertTreeNode(QStringLiteral("t"), 3, folder, Admin.get(), 12, 0, false);
        // Another session sees these nodes only after a commit.
        Admin->Commit();
    }
    struct Row {
        QString text;
        bool current;
        // Means something only when current is false.
        QDateTime date;
    };
    std::vector<Row> Rows()
    {
        // The order by id matters: the tests expect the current row at index 0 and the dated copy
        // after it, since a save rewrites the current row and adds the old text as a new one.
        TDbQuery q(Admin.get(), QStringLiteral("select script, date_history from kv.script where list_id = :ID order by id"));
        q.DeclareVariable(QStringLiteral("ID"), otInteger);
        q.SetVariable(QStringLiteral("ID"), task.toLongLong());
        std::vector<Row> rows;
        // Decodes strictly as UTF-8, so a row holding code page bytes would come out garbled here;
        // such rows are read with LoadTaskScript instead.
        for (q.Execute(); !q.Eof(); q.Next())
            rows.push_back({QString::fromUtf8(q.FieldAsBytes(0)), q.FieldIsNull(1), q.FieldAsDate(1)});
        return rows;
    }
    QString domain, folder, task;
};

TEST_P(TaskScriptsTest, TheFirstSaveMakesTheCurrentRowAndAnEqualTextWritesNothing)
{
    SaveTaskScript(task, QStringLiteral("text 1"), true, Admin.get());
    Admin->Commit();
    ASSERT_EQ(Rows().size(), 1u);
    EXPECT_TRUE(Rows()[0].current);
    EXPECT_EQ(LoadTaskScript(task, Admin.get()), QStringLiteral("text 1"));

    SaveTaskScript(task, QStringLiteral("text 1"), true, Admin.get());
    EXPECT_FALSE(Admin->InTransaction()); // nothing written at all
    // Neither an empty text nor an empty task id is an error: both calls are ignored, so an empty
    // text does not wipe the stored one.
    SaveTaskScript(task, QString(), true, Admin.get());
    SaveTaskScript(QString(), QStringLiteral("other"), true, Admin.get());
    EXPECT_FALSE(Admin->InTransaction());
    EXPECT_EQ(Rows().size(), 1u);
}

// A checked save while another user's save of the same text is still open waits at most the lock time-out and
// then says what is busy in the same words on both engines (SQLite's one writer holds the whole file).
TEST_P(TaskScriptsTest, ACheckedSaveThatWaitsForAnotherWriterEndsWithTheSameMessageOnBothEngines)
{
    SaveTaskScript(task, QStringLiteral("text 1"), true, Admin.get());
    Admin->Commit();
    CreateUser(QStringLiteral("second"), {QStringLiteral("KV_MODIFY_ROLE")});
    TDbSession *other = LogOn(QStringLiteral("second"));
    SaveTaskScriptChecked(task, QStringLiteral("text 2"), StoredTaskScript(task, other), true, other,
                          QStringLiteral("Задачу <t>"));
    ASSERT_TRUE(other->InTransaction());
    // The other session has not committed, so this still reads the bytes of "text 1". They match
    // the committed row, which leaves the open save as the reason for the refusal, not a changed
    // text.
    const QByteArray read = StoredTaskScript(task, Admin.get());
    // Ends any transaction the read opened, so that CommitTaskScript starts from a clean state.
    Admin->Rollback();
    try {
        CommitTaskScript(task, QStringLiteral("text 3"), read, *Admin, QStringLiteral("Задачу <t>"));
        ADD_FAILURE() << "saved beside an open save";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Задачу <t> сейчас сохраняет другой пользователь: повторите, когда он закончит"));
    }
    other->Commit();
    // The refused "text 3" left no trace: the text of the session that got in first stands.
    EXPECT_EQ(LoadTaskScript(task, Admin.get()), QStringLiteral("text 2"));
}

TEST_P(TaskScriptsTest, AChangedTextKeepsTheOldOneWithTheServersTime)
{
    SaveTaskScript(task, QStringLiteral("v1"), true, Admin.get());
    // The server's clock is read on both sides of the save, so the date of the kept version can be
    // bracketed without relying on the client's clock.
    const TDateTime before = GetServerDateTime(Admin.get());
    // The trailing space is deliberate test data: it has to survive the save and the load.
    SaveTaskScript(task, QStringLiteral("v2 "), true, Admin.get());
    const TDateTime after = GetServerDateTime(Admin.get());
    Admin->Commit();

    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, QStringLiteral("v2 "));
    EXPECT_TRUE(rows[0].current);
    EXPECT_EQ(rows[1].text, QStringLiteral("v1"));
    ASSERT_FALSE(rows[1].current);
    const TDateTime kept = QDateTimeToDateTime(rows[1].date);
    // TDateTime counts in days, so a second is 1/86400. The slack on both sides allows for a
    // stored date that has lost its fraction of a second.
    const double second = 1.0 / 86400;
    EXPECT_GE(kept, before - second);
    EXPECT_LE(kept, after + second);

    EXPECT_EQ(LoadTaskScript(task, Admin.get(), kept), QStringLiteral("v1"));
    // One day later no version carries that date, and the answer is an empty text rather than the
    // nearest version.
    EXPECT_EQ(LoadTaskScript(task, Admin.get(), kept + 1), QString());
    EXPECT_EQ(LoadTaskScript(task, Admin.get()), QStringLiteral("v2 "));

    // With false the current text is overwritten without a dated copy: "v2 " is gone and the count
    // stays at 2, "v3" and "v1".
    SaveTaskScript(task, QStringLiteral("v3"), false, Admin.get());
    const auto later = Rows();
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[0].text, QStringLiteral("v3"));
    EXPECT_EQ(later[1].text, QStringLiteral("v1"));
}

TEST_P(TaskScriptsTest, TextsKeepEveryCharacterAndOlderBytesAreRead)
{
    // The check mark does not exist in windows-1251, so a save through that code page would lose
    // it.
    const QString text = QStringLiteral("Задача «Весы» — 10 € ✓");
    SaveTaskScript(task, text, true, Admin.get());
    EXPECT_EQ(LoadTaskScript(task, Admin.get()), text);
    // Were the comparison with the stored text to fail on such characters, this save would add a
    // dated row and the count would be 2.
    SaveTaskScript(task, text, true, Admin.get());
    EXPECT_EQ(Rows().size(), 1u);

    // a row written by a Windows installation in its code page
    QStringEncoder cp1251("windows-1251");
    const QByteArray old = cp1251.encode(QStringLiteral("Старый текст"));
    // Written past SaveTaskScript, which stores UTF-8. These bytes are not valid UTF-8, so the
    // load has to recognise that and decode them by the code page.
    TDbQuery q(Admin.get(), QStringLiteral("update kv.script set script = :S where list_id = :ID"));
    q.DeclareVariable(QStringLiteral("S"), otBLOB);
    q.DeclareVariable(QStringLiteral("ID"), otInteger);
    q.SetVariable(QStringLiteral("S"), old);
    q.SetVariable(QStringLiteral("ID"), task.toLongLong());
    q.Execute();
    EXPECT_EQ(LoadTaskScript(task, Admin.get()), QStringLiteral("Старый текст"));
}

// A current row in older bytes (a Windows installation's code page, UTF-8 behind a byte order mark): a save
// of the same text leaves it as it is, a changed one keeps it decoded as the dated version; a checked save
// answers with exactly the bytes stored, what the next one compares with.
TEST_P(TaskScriptsTest, OlderBytesOfTheSameTextAreLeftAndAChangedTextKeepsThemDecoded)
{
    const QString text = QStringLiteral("Старый текст");
    QStringEncoder cp1251("windows-1251");
    const std::pair<const char *, QByteArray> cases[] = {
        {"windows-1251", cp1251.encode(text)},
        {"UTF-8 with a byte order mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
    };
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        // Each case starts without rows; otherwise the two versions left by the previous case
        // would spoil the counts below.
        TDbQuery clear(Admin.get(), QStringLiteral("delete from kv.script where list_id = :ID"));
        clear.DeclareVariable(QStringLiteral("ID"), otInteger);
        clear.SetVariable(QStringLiteral("ID"), task.toLongLong());
        clear.Execute();
        // No date_history is given, so the row counts as the current one.
        TDbQuery q(Admin.get(), QStringLiteral("insert into kv.script (list_id, script) values (:ID, :S)"));
        q.DeclareVariable(QStringLiteral("S"), otBLOB);
        q.DeclareVariable(QStringLiteral("ID"), otInteger);
        q.SetVariable(QStringLiteral("S"), bytes);
        q.SetVariable(QStringLiteral("ID"), task.toLongLong());
        q.Execute();
        Admin->Commit();

        // The text is equal though its bytes differ from the UTF-8 form, and the answer is the
        // stored bytes, not a fresh encoding.
        EXPECT_EQ(SaveTaskScriptChecked(task, text, bytes, true, Admin.get(), QStringLiteral("Задачу <t>")), bytes);
        EXPECT_EQ(StoredTaskScript(task, Admin.get()), bytes);
        EXPECT_EQ(Rows().size(), 1u);

        // The same bytes serve as the expected state again, which works only because the save
        // before left the row unconverted.
        const QByteArray saved =
            SaveTaskScriptChecked(task, QStringLiteral("Новый текст"), bytes, true, Admin.get(), QStringLiteral("Задачу <t>"));
        EXPECT_EQ(saved, StoredTaskScript(task, Admin.get()));
        EXPECT_EQ(saved, QStringLiteral("Новый текст").toUtf8());
        const auto rows = Rows();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_FALSE(rows[1].current);
        EXPECT_EQ(rows[1].text, text); // the dated version in UTF-8, as every row is written
        Admin->Commit();
    }
}

TEST_P(TaskScriptsTest, UserStatesAreKeyedByDomainTaskObjectAndUser)
{
    EXPECT_EQ(ReadUserStorage(task, QStringLiteral("grid"), QStringLiteral("IVAN"), Admin.get()), QString());
    WriteUserStorageText(task, QStringLiteral("grid"), QStringLiteral("IVAN"), Admin.get(), QStringLiteral("one"));
    WriteUserStorageText(task, QStringLiteral("grid"), QStringLiteral("PETR"), Admin.get(), QStringLiteral("two"));
    WriteUserStorageText(task, QStringLiteral("grid"), QStringLiteral("IVAN"), Admin.get(), QStringLiteral("три"));
    // Three writes make two rows: the second write for IVAN replaced his first. The key holds the
    // tags of domain and task, not their row ids.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from kv.storage where domain_tag_id = 10007 and tag_id = 12")), 2);
    EXPECT_EQ(ReadUserStorage(task, QStringLiteral("grid"), QStringLiteral("IVAN"), Admin.get()), QStringLiteral("три"));
    EXPECT_EQ(ReadUserStorage(task, QStringLiteral("grid"), QStringLiteral("PETR"), Admin.get()), QStringLiteral("two"));
    EXPECT_EQ(ReadUserStorage(task, QStringLiteral("other"), QStringLiteral("IVAN"), Admin.get()), QString());
    // the folder has its own tag in the same domain
    EXPECT_EQ(ReadUserStorage(folder, QStringLiteral("grid"), QStringLiteral("IVAN"), Admin.get()), QString());

    DeleteUserStorage(task, QStringLiteral("grid"), QStringLiteral("IVAN"), Admin.get());
    EXPECT_EQ(ReadUserStorage(task, QStringLiteral("grid"), QStringLiteral("IVAN"), Admin.get()), QString());
    EXPECT_EQ(ReadUserStorage(task, QStringLiteral("grid"), QStringLiteral("PETR"), Admin.get()), QStringLiteral("two"));

    // a row without a domain above it has no key
    const QString loose = InsertTreeNode(QStringLiteral("loose"), 3, QString(), Admin.get(), 99, 0, false);
    // With no domain to complete the key the write throws instead of storing under part of a key.
    EXPECT_THROW(WriteUserStorageText(loose, QStringLiteral("k"), QStringLiteral("IVAN"), Admin.get(), QStringLiteral("x")),
                 EDbError);
}

TEST_P(TaskScriptsTest, AStateObjectIsStoredByItsListedProperties)
{
    TNonVisualComponent state;
    state.SetTag(42);
    // Name is set but not listed in the call below, which asks for Tag alone.
    state.SetName(QStringLiteral("Grid"));
    WriteUserStorage(task, QStringLiteral("grid"), QStringLiteral("IVAN"), Admin.get(), QStringLiteral("Tag"), &state);
    const QString stored = ReadUserStorage(task, QStringLiteral("grid"), QStringLiteral("IVAN"), Admin.get());
    EXPECT_EQ(stored, ObjectToText(&state, QStringLiteral("Tag"), 0));
    // The equality above would also hold for two empty texts; this shows that the value was really
    // written.
    EXPECT_TRUE(stored.contains(QLatin1String("42")));
}

// A task made beside another (a copy, a save as a new task) stands under the other's parent, numbered after the
// largest number of the other's domain, with its text as the current version; beside a task of no domain, at the top.
TEST_P(TaskScriptsTest, ATaskMadeBesideAnotherStandsUnderItsParentNumberedInItsDomain)
{
    const QString direct = InsertTreeNode(QStringLiteral("direct"), 3, domain, Admin.get(), 20, 0, false);
    const QString loose = InsertTreeNode(QStringLiteral("loose"), 3, QString(), Admin.get(), 99, 0, false);
    Admin->Commit();
    struct Case {
        QString source, parent;
        bool inDomain;
    };
    // The domain holds the numbers 3, 12 and 20, so the first copy gets 21 and the second, made
    // beside the other task, gets 22. The domain's own 10007 does not count.
    int largest = 20;
    for (const Case &c : {Case{task, folder, true}, Case{direct, domain, true}, Case{loose, QString(), false}}) {
        const QString text = QStringLiteral("text beside %1").arg(c.source);
        const QString made = InsertTaskBeside(c.source, QStringLiteral("Копия"), text, Admin.get(), false);
        Admin->Commit();
        TDbQuery q(Admin.get(), QStringLiteral("select fk_id, ftype, tag_id, name from kv.list where id = :ID"));
        q.DeclareVariable(QStringLiteral("ID"), otInteger);
        q.SetVariable(QStringLiteral("ID"), made.toLongLong());
        q.Execute();
        ASSERT_FALSE(q.Eof()) << c.source.toStdString();
        // A null parent is turned into an empty string to compare with the case of no domain.
        EXPECT_EQ(q.FieldIsNull(0) ? QString() : q.FieldAsString(0), c.parent) << c.source.toStdString();
        EXPECT_EQ(q.FieldAsInteger(1), 3);
        EXPECT_EQ(q.FieldAsString(3), QStringLiteral("Копия"));
        if (c.inDomain) {
            EXPECT_EQ(q.FieldAsInteger(2), largest + 1) << c.source.toStdString();
            // The copy just made is now the largest of the domain, and the next case has to number
            // after it.
            largest = int(q.FieldAsInteger(2));
        }
        EXPECT_EQ(LoadTaskScript(made, Admin.get()), text);
    }
}

} // namespace

// The TEST_P bodies above run only once the suite is given its parameters, here the engines.
KV_DB_TEST_ENGINES(TaskScriptsTest);
