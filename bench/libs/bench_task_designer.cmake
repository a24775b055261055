set(KV_BENCH_LIBS kv_app)
set(KV_BENCH_SMOKE "/1000$|Save.*/2000$|Join.*/2000$")
