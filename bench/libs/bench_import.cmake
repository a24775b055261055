set(KV_BENCH_LIBS kv_taskmodel Qt6::Gui SQLite::SQLite3)
set(KV_BENCH_SMOKE "/2000/")
