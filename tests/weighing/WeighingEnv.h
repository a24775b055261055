#pragma once
// Fixtures of the weighing tests: a fresh settings file and weighing database per test, on SQLite
// or on the test process's database of the throw-away PostgreSQL cluster (schema wgtdoc made anew;
// skipped when the cluster is not set).
#include "components/LogonDialog.h"
#include "tests/foundation/test_db_env.h"
#include "weighing/DataModule.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace wgttest {

using kvtest::PgConfigured;

inline void Exec(kv::TDbSession &s, const QString &sql)
{
    kvtest::Exec(s, sql);
    s.Commit();
}

// Processes events until done() holds; false after ms milliseconds.
inline bool WaitFor(const std::function<bool()> &done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A data module on a fresh settings file, logged on to a fresh weighing database.
class WeighingDbTest : public ::testing::TestWithParam<std::string> {
protected:
    bool IsPg() const { return GetParam() == "pg"; }
    void SetUp() override
    {
        kv::Keyring::SetDisabled(true);
        if (IsPg() && !PgConfigured())
            GTEST_SKIP() << "KV_TEST_PG_* not set";
        ASSERT_TRUE(Dir.isValid());
        Dm = std::make_unique<wgt::Tdm>(Dir.filePath(QStringLiteral("Bolvanta.sqlite")), Dir.filePath(QStringLiteral("x.log")));
        ASSERT_EQ(Dm->LoadSettings(), QString());
        if (IsPg()) {
            kvtest::PgDatabase &pg = kvtest::PgDatabase::Instance();
            pg.Ensure();
            Exec(*pg.Superuser(pg.Name()), QStringLiteral("drop schema if exists wgtdoc cascade"));
            Database = kvtest::PgUrl(pg.Name());
            Dm->LogOn(qEnvironmentVariable("KV_TEST_PG_USER"), qEnvironmentVariable("KV_TEST_PG_PASSWORD"), Database);
        } else {
            Database = Dir.filePath(QStringLiteral("weigh.sqlite"));
            Dm->LogOn(QStringLiteral("scale"), QStringLiteral("test-only-pass"), Database);
        }
        Dm->Version = QStringLiteral("1.0.0.0");
    }
    QTemporaryDir Dir;
    QString Database;
    std::unique_ptr<wgt::Tdm> Dm;
};

} // namespace wgttest
