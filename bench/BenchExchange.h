#pragma once
// The databases of the exchange benchmarks: a new SQLite file, or a PostgreSQL database of the run
// emptied, each logged on as its administrator.
#include "bench/BenchPg.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbSession.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace kvbench {

inline std::unique_ptr<TPgKvDatabase> g_exchangePg; // goes before the application does

struct TExchangeDb {
    QTemporaryDir dir;
    std::unique_ptr<kv::TDbSession> session;
    // false (with the run skipped) where the engine is not there
    bool Open(benchmark::State &state, bool pg)
    {
        if (pg) {
            if (!PgConfigured()) {
                state.SkipWithError("KV_TEST_PG_HOST is not set");
                return false;
            }
            if (!g_exchangePg)
                g_exchangePg = std::make_unique<TPgKvDatabase>();
            session = PgLogOn(g_exchangePg->Name);
            for (const char *t : {"kv.file_header", "kv.storage", "kv.privilege", "kv.list"})
                kv::TDbQuery(session.get(), QStringLiteral("delete from %1").arg(QLatin1String(t))).Execute();
            session->Commit();
            return true;
        }
        session = std::make_unique<kv::TDbSession>();
        session->SetLogonUsername(QStringLiteral("admin"));
        session->SetLogonPassword(QStringLiteral("secret"));
        session->SetLogonDatabase(dir.filePath(QStringLiteral("b.sqlite")));
        session->LogOn();
        return true;
    }
};

// The main of an exchange benchmark: no display needed (task texts use the GUI module).
inline int RunExchangeBenchmarks(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    g_exchangePg.reset(); // before Qt's database layer goes
    benchmark::Shutdown();
    return 0;
}

} // namespace kvbench
