#pragma once
// The PostgreSQL server of the benchmarks: the KV_TEST_PG_* variables that scripts/services.sh prints.
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"
#include "platform/db/KvSchema.h"

#include <QByteArray>
#include <QUuid>
#include <QString>
#include <memory>

namespace kvbench {

inline bool PgConfigured() { return !qEnvironmentVariableIsEmpty("KV_TEST_PG_HOST"); }

// The libpq connection text of the raw runs (database: the server's one, or another by name).
inline QByteArray PgConnInfo(const QString &database = QString())
{
    return QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 password=%5")
        .arg(qEnvironmentVariable("KV_TEST_PG_HOST"), qEnvironmentVariable("KV_TEST_PG_PORT", QStringLiteral("5432")),
             database.isEmpty() ? qEnvironmentVariable("KV_TEST_PG_DB") : database, qEnvironmentVariable("KV_TEST_PG_USER"),
             qEnvironmentVariable("KV_TEST_PG_PASSWORD"))
        .toUtf8();
}

// A session logged on to the server (the caller checks PgConfigured first).
inline std::unique_ptr<kv::TDbSession> PgLogOn(const QString &database = QString())
{
    auto session = std::make_unique<kv::TDbSession>();
    session->SetLogonDatabase(QStringLiteral("postgresql://%1:%2/%3")
                                  .arg(qEnvironmentVariable("KV_TEST_PG_HOST"),
                                       qEnvironmentVariable("KV_TEST_PG_PORT", QStringLiteral("5432")),
                                       database.isEmpty() ? qEnvironmentVariable("KV_TEST_PG_DB") : database));
    session->SetLogonUsername(qEnvironmentVariable("KV_TEST_PG_USER"));
    session->SetLogonPassword(qEnvironmentVariable("KV_TEST_PG_PASSWORD"));
    session->LogOn();
    return session;
}

// A database of its own on the server with the kv schema, dropped with this object.
struct TPgKvDatabase {
    const QString Name = QStringLiteral("kvb_") + QUuid::createUuid().toString(QUuid::Id128).left(10);
    TPgKvDatabase()
    {
        kv::TDbQuery(PgLogOn().get(), QStringLiteral("create database %1").arg(Name)).Execute();
        kv::CreateKvSchema(*PgLogOn(Name));
    }
    ~TPgKvDatabase()
    {
        try {
            kv::TDbQuery(PgLogOn().get(), QStringLiteral("drop database if exists %1 with (force)").arg(Name)).Execute();
        } catch (...) {
            // a benchmark's scratch database: the cluster is thrown away anyway
        }
    }
    TPgKvDatabase(const TPgKvDatabase &) = delete;
    TPgKvDatabase &operator=(const TPgKvDatabase &) = delete;
};

} // namespace kvbench
