// Database errors a user meets in daily work read as Russian sentences on both engines, the database's
// own text and the statement kept for the details: a record others refer to, a value taken twice, an
// empty required field, data another session holds.
#include "DbFixture.h"

#include "platform/db/DbErrors.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"

#include <optional>

using namespace kv;

namespace kvtest {

class DbErrorsTest : public EngineDbTest {
protected:
    void SetUp() override
    {
        EngineDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char *t : {"err_child", "err_parent"})
            Exec(QStringLiteral("drop table if exists %1").arg(QLatin1String(t)));
        Exec(QStringLiteral("create table err_parent (id integer primary key, name varchar(20) not null unique)"));
        Exec(QStringLiteral("create table err_child (id integer primary key, parent_id integer not null "
                            "references err_parent (id))"));
        Exec(QStringLiteral("insert into err_parent (id, name) values (1, 'a')"));
        Exec(QStringLiteral("insert into err_child (id, parent_id) values (1, 1)"));
        session->Commit();
    }
    // The error a statement of the session raises.
    static std::optional<EDbError> Failing(TDbSession *s, const QString &sql)
    {
        try {
            TDbQuery q(s, sql);
            q.Execute();
        } catch (const EDbError &e) {
            return e;
        }
        return std::nullopt;
    }
};

TEST_P(DbErrorsTest, DailyErrorsReadAsSentencesWithTheDatabaseTextInTheDetails)
{
    struct Case {
        const char *sql;
        const char *sentence; // the start of the sentence
    };
    const Case cases[] = {
        {"delete from err_parent where id = 1", "Изменение не сохранено: запись связана"},
        {"insert into err_child (id, parent_id) values (2, 99)", "Изменение не сохранено: запись связана"},
        {"insert into err_parent (id, name) values (2, 'a')", "Изменение не сохранено: такая запись уже есть"},
        {"insert into err_parent (id, name) values (3, null)", "Изменение не сохранено: не заполнено"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        const auto e = Failing(session.get(), QString::fromUtf8(c.sql));
        ASSERT_TRUE(e.has_value());
        EXPECT_TRUE(DbErrorSentence(*e).startsWith(QString::fromUtf8(c.sentence))) << DbErrorSentence(*e).toStdString();
        QString details = QStringLiteral("ignored");
        EXPECT_EQ(ErrorText(*e, details), DbErrorSentence(*e));
        EXPECT_TRUE(details.startsWith(e->Message())) << details.toStdString();
        EXPECT_TRUE(details.contains(QString::fromUtf8(c.sql))) << details.toStdString();
        session->Rollback();
    }
    // an error of no such kind keeps its own text and the details given
    const auto other = Failing(session.get(), QStringLiteral("select nothing_here from err_parent"));
    ASSERT_TRUE(other.has_value());
    EXPECT_TRUE(DbErrorSentence(*other).isEmpty());
    QString details = QStringLiteral("select …");
    EXPECT_EQ(ErrorText(*other, details), other->Message());
    EXPECT_EQ(details, QStringLiteral("select …"));
}

TEST_P(DbErrorsTest, DataHeldByAnotherSessionIsSaidSo)
{
    auto other = NewSession();
    {
        TDbQuery q(other.get(), QStringLiteral("update err_parent set name = 'b' where id = 1"));
        q.Execute(); // the other session's transaction holds the row (PostgreSQL) or the file (SQLite)
    }
    // no waiting in a test: PostgreSQL is asked not to wait, SQLite waits a moment only
    const QString sql = IsPg() ? QStringLiteral("select id from err_parent where id = 1 for update nowait")
                               : QStringLiteral("update err_parent set name = 'c' where id = 1");
    if (!IsPg())
        SetDbBusyWaitMs(50); // the program's one wait for the file, short here
    const auto e = Failing(session.get(), sql);
    SetDbBusyWaitMs(0);
    other->Rollback();
    ASSERT_TRUE(e.has_value());
    const QString sentence = DbErrorSentence(*e);
    EXPECT_TRUE(sentence.startsWith(IsPg() ? QStringLiteral("Данные заняты") : QStringLiteral("База данных занята")))
        << sentence.toStdString() << " / " << e->Message().toStdString();
    session->Rollback();
}

// A commit the database refuses (a key checked at the commit) reads as a Russian sentence too, and the session's
// work is still there to be put right or rolled back.
TEST_P(DbErrorsTest, ARefusedCommitIsSaidInRussian)
{
    Exec(QStringLiteral("drop table if exists err_late"));
    Exec(QStringLiteral("create table err_late (id integer primary key, parent_id integer references err_parent (id) "
                        "deferrable initially deferred)"));
    session->Commit();
    Exec(QStringLiteral("insert into err_late (id, parent_id) values (1, 99)"));
    try {
        session->Commit();
        ADD_FAILURE() << "the commit went through";
    } catch (const EDbError &e) {
        EXPECT_TRUE(DbErrorSentence(e).startsWith(QStringLiteral("Изменение не сохранено: запись связана")))
            << DbErrorSentence(e).toStdString() << " / " << e.Message().toStdString();
        QString details;
        EXPECT_EQ(ErrorText(e, details), DbErrorSentence(e));
        EXPECT_TRUE(details.contains(e.Message()));
    }
    session->Rollback();
    EXPECT_FALSE(session->InTransaction());
}

INSTANTIATE_TEST_SUITE_P(Engines, DbErrorsTest, ::testing::Values(TDbEngine::SQLite, TDbEngine::PostgreSQL), EngineName);

} // namespace kvtest
