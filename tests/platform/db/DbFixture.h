#pragma once
// One fixture, two engines: every test runs against a fresh SQLite file and against a fresh
// database of the PostgreSQL test cluster (skipped only when KV_TEST_PG_HOST is unset).
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace kv {
inline void PrintTo(TDbEngine e, std::ostream *os) { *os << (e == TDbEngine::PostgreSQL ? "PostgreSQL" : "SQLite"); }
} // namespace kv

namespace kvtest {

using kv::TDbEngine;

QString PgServerUrl(const QString &database); // postgresql://host:port/database of the test cluster
bool PgAvailable();

class EngineDbTest : public ::testing::TestWithParam<TDbEngine> {
protected:
    void SetUp() override;
    void TearDown() override;

    bool IsPg() const { return GetParam() == TDbEngine::PostgreSQL; }
    // Another session logged on to the same database with the same user.
    std::unique_ptr<kv::TDbSession> NewSession() const;
    void Exec(const QString &sql) const;
    QVariant Value(const QString &sql) const; // first column of the first row
    QString BlobType() const { return IsPg() ? QStringLiteral("bytea") : QStringLiteral("blob"); }

    std::unique_ptr<kv::TDbSession> session;
    QTemporaryDir dir;
    QString database, user, password;
    QString pgName;
};

std::string EngineName(const ::testing::TestParamInfo<TDbEngine> &info);

} // namespace kvtest
