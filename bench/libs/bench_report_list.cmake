find_package(Qt6 REQUIRED COMPONENTS PrintSupport)
set(KV_BENCH_LIBS kv_platform_report Qt6::Widgets)
