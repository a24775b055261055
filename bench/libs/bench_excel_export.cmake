set(KV_BENCH_LIBS kv_services Qt6::Widgets)
