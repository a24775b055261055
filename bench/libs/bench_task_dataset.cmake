set(KV_BENCH_LIBS kv_taskmodel SQLite::SQLite3) # SQLite's own API: the peers
