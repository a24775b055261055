set(KV_BENCH_LIBS kv_foundation)
set(KV_BENCH_SMOKE ".")
