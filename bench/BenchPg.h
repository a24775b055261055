#pragma once
// The PostgreSQL server of the benchmarks: the KV_TEST_PG_* variables that scripts/services.sh prints.
#include "platform/db/DbSession.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace kvbench {

inline bool PgConfigured() { return !qEnvironmentVariableIsEmpty("KV_TEST_PG_HOST"); }

// The libpq connection text of the raw runs.
inline QByteArray PgConnInfo()
{
    return QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 password=%5")
        .arg(qEnvironmentVariable("KV_TEST_PG_HOST"), qEnvironmentVariable("KV_TEST_PG_PORT", QStringLiteral("5432")),
             qEnvironmentVariable("KV_TEST_PG_DB"), qEnvironmentVariable("KV_TEST_PG_USER"),
             qEnvironmentVariable("KV_TEST_PG_PASSWORD"))
        .toUtf8();
}

// A session logged on to the server (the caller checks PgConfigured first).
inline std::unique_ptr<kv::TDbSession> PgLogOn()
{
    auto session = std::make_unique<kv::TDbSession>();
    session->SetLogonDatabase(QStringLiteral("postgresql://%1:%2/%3")
                                  .arg(qEnvironmentVariable("KV_TEST_PG_HOST"),
                                       qEnvironmentVariable("KV_TEST_PG_PORT", QStringLiteral("5432")),
                                       qEnvironmentVariable("KV_TEST_PG_DB")));
    session->SetLogonUsername(qEnvironmentVariable("KV_TEST_PG_USER"));
    session->SetLogonPassword(qEnvironmentVariable("KV_TEST_PG_PASSWORD"));
    session->LogOn();
    return session;
}

} // namespace kvbench
