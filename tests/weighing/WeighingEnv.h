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
inline bool WaitFor(const std::function<bool()> &done, int ms = 30000)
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

// The settings file of a station: its database (user "scale"), the transducer (type on the device
// at address 1, COM1) and a scale of 80 t, changed further by more.
inline void ConfigureStation(const QString &settingsPath, const QString &db, int type, const QString &device,
                             const std::function<void(wgt::TScaleSettings &)> &more = {})
{
    wgt::TSettingsDb s(settingsPath);
    wgt::TScaleSettings cur;
    ASSERT_EQ(s.Load(cur), QString());
    s.Connect();
    s.SaveServer(db, QStringLiteral("scale"));
    s.SaveConnect(1, type, 1, device);
    cur.MaxVes = 80;
    if (more)
        more(cur);
    s.SaveScale(cur);
    s.Disconnect();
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
