set(KV_BENCH_LIBS kv_app)
