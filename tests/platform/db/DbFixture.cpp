/*
 * Gives each database test a database of its own and a session logged on to it. SetUp must fill in
 * the database, user and password before it calls NewSession, which logs on with them; Exec and
 * Value then work through the shared session. TearDown closes that session before it drops the
 * PostgreSQL database.
 */
#include "DbFixture.h"

#include <QRandomGenerator>

namespace kvtest {

bool PgAvailable() { return !qEnvironmentVariableIsEmpty("KV_TEST_PG_HOST"); }

QString PgServerUrl(const QString &database)
{
    return QStringLiteral("postgresql://%1:%2/%3")
        .arg(qEnvironmentVariable("KV_TEST_PG_HOST"), qEnvironmentVariable("KV_TEST_PG_PORT", QStringLiteral("5432")),
             database);
}

namespace {

// Logs on to a database other than the test's own, since PostgreSQL cannot drop the database a
// session is connected to.
std::unique_ptr<kv::TDbSession> PgAdmin()
{
    auto s = std::make_unique<kv::TDbSession>();
    s->SetLogonDatabase(PgServerUrl(qEnvironmentVariable("KV_TEST_PG_DB", QStringLiteral("postgres"))));
    s->SetLogonUsername(qEnvironmentVariable("KV_TEST_PG_USER"));
    s->SetLogonPassword(qEnvironmentVariable("KV_TEST_PG_PASSWORD"));
    s->LogOn();
    return s;
}

} // namespace

void EngineDbTest::SetUp()
{
    if (IsPg()) {
        // The skip returns from SetUp with pgName still empty, so TearDown has nothing to drop.
        if (!PgAvailable())
            GTEST_SKIP() << "KV_TEST_PG_HOST is not set: PostgreSQL tests skipped (scripts/test.sh starts a cluster)";
        // a database per test: tests run in parallel processes against one cluster
        pgName = QStringLiteral("kvt_%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
        auto admin = PgAdmin();
        kv::TDbQuery(admin.get(), QStringLiteral("create database ") + pgName).Execute();
        database = PgServerUrl(pgName);
        user = qEnvironmentVariable("KV_TEST_PG_USER");
        password = qEnvironmentVariable("KV_TEST_PG_PASSWORD");
    } else {
        ASSERT_TRUE(dir.isValid());
        database = dir.filePath(QStringLiteral("test.sqlite"));
        user = QStringLiteral("tester");
        password = QStringLiteral("s3cret");
    }
    session = NewSession();
}

void EngineDbTest::TearDown()
{
    session.reset();
    if (IsPg() && !pgName.isEmpty()) {
        auto admin = PgAdmin();
        // The force option ends connections still open to the database, which would otherwise make
        // the drop fail.
        kv::TDbQuery(admin.get(), QStringLiteral("drop database if exists %1 with (force)").arg(pgName)).Execute();
    }
}

std::unique_ptr<kv::TDbSession> EngineDbTest::NewSession() const
{
    auto s = std::make_unique<kv::TDbSession>();
    s->SetLogonDatabase(database);
    s->SetLogonUsername(user);
    s->SetLogonPassword(password);
    s->LogOn();
    return s;
}

void EngineDbTest::Exec(const QString &sql) const
{
    kv::TDbQuery q(session.get(), sql);
    q.Execute();
}

QVariant EngineDbTest::Value(const QString &sql) const
{
    kv::TDbQuery q(session.get(), sql);
    q.Execute();
    // A query without rows gives an invalid QVariant, not an error.
    return q.Eof() ? QVariant() : q.Field(0);
}

std::string EngineName(const ::testing::TestParamInfo<TDbEngine> &info)
{
    return info.param == TDbEngine::PostgreSQL ? "PostgreSQL" : "SQLite";
}

} // namespace kvtest
