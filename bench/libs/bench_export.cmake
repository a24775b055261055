find_package(SQLite3 REQUIRED)
find_package(PostgreSQL REQUIRED)
set(KV_BENCH_LIBS kv_taskmodel Qt6::Gui SQLite::SQLite3 PostgreSQL::PostgreSQL)
