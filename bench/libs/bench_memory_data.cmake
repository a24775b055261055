set(KV_BENCH_LIBS kv_platform_db)
