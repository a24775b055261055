// Exporting a domain of n folders, nested one inside the other or side by side under it, to an
// exchange file, against a raw select-and-write of the same rows and texts through the engine's own
// C API in the same run: SQLite always, PostgreSQL when the KV_TEST_PG_* variables name a server.
// The export stays a small multiple of the raw run at every size (linear in the rows, whatever the
// tree's shape).
#include "bench/BenchExchange.h"
#include "taskmodel/Exchange.h"
#include "tests/taskmodel/NestedExchange.h"

#include <QFile>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace {

const char *const kRawSelect = "select l.id, l.fk_id, l.ftype, l.name, l.tag_id, l.sort_num, l.icon_index, l.hide, s.script "
                               "from kv.list l left join kv.script s on s.list_id = l.id and s.date_history is null "
                               "order by l.id";

// The rows written in the file's tag form.
struct RawWriter {
    QFile file;
    explicit RawWriter(const QString &path) : file(path) { file.open(QIODevice::WriteOnly | QIODevice::Truncate); }
    void Row(const char *const *v)
    {
        static const char *const tags[] = {"ID", "FK_ID", "FTYPE", "NAME", "TAG_ID", "SORT", "ICON", "HIDE", "XML"};
        QByteArray out = "[LIST]\n";
        for (int c = 0; c < 9; ++c)
            out += QByteArray("LIST_") + tags[c] + '[' + (v[c] ? v[c] : "") + ']' + tags[c] + "_LIST\n";
        file.write(out);
    }
};

int RawSqlite(const QString &database, const QString &out)
{
    sqlite3 *h = nullptr;
    sqlite3_open_v2(database.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_exec(h, ("attach database '" + kv::TDbSession::SqliteKvFilePath(database).toUtf8() + "' as kv").constData(),
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(h, kRawSelect, -1, &st, nullptr);
    RawWriter w(out);
    int rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const char *v[9];
        for (int c = 0; c < 9; ++c)
            v[c] = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
        w.Row(v);
        ++rows;
    }
    sqlite3_finalize(st);
    sqlite3_close(h);
    return rows;
}

int RawPg(const QString &database, const QString &out)
{
    PGconn *c = PQconnectdb(kvbench::PgConnInfo(database).constData());
    PGresult *r = PQexec(c, kRawSelect);
    RawWriter w(out);
    const int rows = PQntuples(r);
    for (int i = 0; i < rows; ++i) {
        const char *v[9];
        for (int col = 0; col < 9; ++col)
            v[col] = PQgetisnull(r, i, col) ? nullptr : PQgetvalue(r, i, col);
        w.Row(v);
    }
    PQclear(r);
    PQfinish(c);
    return rows;
}

// raw: the engine's select-and-write instead of the program's export
void Export(benchmark::State &state, bool pg, bool wide, bool raw)
{
    const int rows = int(state.range(0));
    kvbench::TExchangeDb db;
    if (!db.Open(state, pg))
        return;
    if (kv::ImportTreeItem(kvtest::NestedExchangeText(rows, wide), false, db.session.get()) == 0) {
        state.SkipWithError("nothing imported");
        return;
    }
    kv::TDbQuery top(db.session.get(), QStringLiteral("select id from kv.list where fk_id is null"));
    top.Execute();
    const int domainId = int(top.FieldAsInteger(0));
    top.Close();
    const QString out = db.dir.filePath(QStringLiteral("out.kvd"));
    const QString database = pg ? kvbench::g_exchangePg->Name : db.session->LogonDatabase();
    for (auto _ : state) {
        if (raw) {
            if ((pg ? RawPg(database, out) : RawSqlite(database, out)) != rows)
                state.SkipWithError("wrong row count");
        } else if (kv::ExportTreeItem(domainId, out, db.session.get()).isEmpty()) {
            state.SkipWithError("nothing exported");
        }
    }
    state.SetItemsProcessed(state.iterations() * rows);
}

} // namespace

#define KV_EXPORT_SIZES ->Arg(4000)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond)->Iterations(3)
BENCHMARK_CAPTURE(Export, Sqlite_Nested, false, false, false) KV_EXPORT_SIZES;
BENCHMARK_CAPTURE(Export, Sqlite_Wide, false, true, false) KV_EXPORT_SIZES;
BENCHMARK_CAPTURE(Export, Sqlite_Raw, false, false, true) KV_EXPORT_SIZES;
BENCHMARK_CAPTURE(Export, Postgres_Nested, true, false, false) KV_EXPORT_SIZES;
BENCHMARK_CAPTURE(Export, Postgres_Wide, true, true, false) KV_EXPORT_SIZES;
BENCHMARK_CAPTURE(Export, Postgres_Raw, true, false, true) KV_EXPORT_SIZES;

int main(int argc, char **argv) { return kvbench::RunExchangeBenchmarks(argc, argv); }
