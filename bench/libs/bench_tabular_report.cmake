find_package(Qt6 REQUIRED COMPONENTS PrintSupport)
set(KV_BENCH_LIBS kv_analytics Qt6::Widgets Qt6::PrintSupport)
