set(KV_BENCH_LIBS kv_app)
set(KV_BENCH_SMOKE "/200$")
