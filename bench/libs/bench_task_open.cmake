set(KV_BENCH_LIBS kv_app SQLite::SQLite3)
set(KV_BENCH_SMOKE "OpenTaskOf100|/1000$")
