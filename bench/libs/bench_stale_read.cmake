find_package(SQLite3 REQUIRED)
set(KV_BENCH_LIBS kv_platform_db SQLite::SQLite3)
set(KV_BENCH_SMOKE "/10000$")
