set(KV_BENCH_LIBS kv_inspector)
set(KV_BENCH_SMOKE ".")
