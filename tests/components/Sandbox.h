#pragma once
// Settings of the component tests go to a private config folder, fresh per test.
#include "foundation/Save.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kv::test {

class SettingsSandbox : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_dir.path().toUtf8());
        DefaultSaveType(stRegistry);
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", m_oldConfig); }
    QString Dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldConfig;
};

} // namespace kv::test
