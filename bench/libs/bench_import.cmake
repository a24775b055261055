set(KV_BENCH_LIBS kv_taskmodel Qt6::Gui)
