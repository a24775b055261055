#pragma once
// The database fixture of the runner tests: SQLite and PostgreSQL as in the foundation's fixture, the
// settings in a private folder and the classes registered as the program registers them.
#include "RunnerEnv.h"

#include "foundation/Save.h"
#include "tests/foundation/test_db_env.h"

#include <QTemporaryDir>

namespace kvtest {

class RunnerDbTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(m_config.isValid());
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        kv::DefaultSaveType(kv::stRegistry);
        RegisterRunnerTestClasses();
    }
    void TearDown() override
    {
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
        DbTest::TearDown();
    }

private:
    QTemporaryDir m_config;
    QByteArray m_oldConfig;
};

} // namespace kvtest
