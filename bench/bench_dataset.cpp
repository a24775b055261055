// Opening and walking a 1,000,000-row SQLite table through TDbDataSet against the engine's own C
// API in the same run. Both walks read every column of every row (the text as a QString). The data
// set fetches on demand, so the open reads only its first block.
#include "platform/db/DbDataSet.h"
#include "platform/db/DbSession.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

constexpr int kRows = 1000000;
const char *const kSelect = "select id, name, amount from bench_rows order by id";

struct Db {
    QTemporaryDir dir;
    QString path;
    kv::TDbSession session;
    Db()
    {
        path = dir.filePath(QStringLiteral("bench.sqlite"));
        session.SetLogonDatabase(path);
        session.SetLogonUsername(QStringLiteral("bench"));
        session.SetLogonPassword(QStringLiteral("bench"));
        session.LogOn();
        kv::TDbQuery(&session, QStringLiteral("create table bench_rows (id integer primary key, name varchar(40), amount real)"))
            .Execute();
        kv::TDbQuery(&session, QStringLiteral("with recursive s(n) as (select 1 union all select n + 1 from s where n < %1) "
                                              "insert into bench_rows select n, 'row number ' || n, n * 0.25 from s")
                                   .arg(kRows))
            .Execute();
        session.Commit();
    }
};

Db &Database()
{
    static Db db;
    return db;
}

void BM_DataSetOpen(benchmark::State &state)
{
    Db &db = Database();
    for (auto _ : state) {
        kv::TDbDataSet ds;
        ds.SetSession(&db.session);
        ds.SetSQL(QString::fromLatin1(kSelect));
        ds.Open();
        benchmark::DoNotOptimize(ds.FieldByName(QStringLiteral("ID"))->AsInteger());
        ds.Close();
    }
}

void BM_DataSetWalk(benchmark::State &state)
{
    Db &db = Database();
    for (auto _ : state) {
        kv::TDbDataSet ds;
        ds.SetSession(&db.session);
        ds.SetSQL(QString::fromLatin1(kSelect));
        ds.SetReadBuffer(1000);
        ds.Open();
        kv::TField *id = ds.Fields(0);
        kv::TField *name = ds.Fields(1);
        kv::TField *amount = ds.Fields(2);
        qint64 sum = 0;
        qsizetype chars = 0;
        double total = 0;
        int rows = 0;
        for (; !ds.Eof(); ds.Next()) {
            sum += id->AsInteger();
            chars += name->Value().toString().size();
            total += amount->AsFloat();
            ++rows;
        }
        if (rows != kRows)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(sum + chars + qint64(total));
    }
}

void BM_RawWalk(benchmark::State &state)
{
    Db &db = Database();
    sqlite3 *h = nullptr;
    sqlite3_open_v2(db.path.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    for (auto _ : state) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(h, kSelect, -1, &st, nullptr);
        qint64 sum = 0;
        qsizetype chars = 0;
        double total = 0;
        int rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            sum += sqlite3_column_int64(st, 0);
            const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)),
                                                   sqlite3_column_bytes(st, 1));
            chars += name.size();
            total += sqlite3_column_double(st, 2);
            ++rows;
        }
        sqlite3_finalize(st);
        if (rows != kRows)
            state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(sum + chars + qint64(total));
    }
    sqlite3_close(h);
}

} // namespace

BENCHMARK(BM_DataSetOpen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DataSetWalk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawWalk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
