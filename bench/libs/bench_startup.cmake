set(KV_BENCH_LIBS kv_platform_db Qt6::Widgets sodium)
# the programs it starts (bench/startup/)
add_dependencies(${name} bench_startup_program bench_startup_peer bench_startup_check)
target_compile_definitions(${name} PRIVATE KV_STARTUP_PROGRAM="$<TARGET_FILE:bench_startup_program>"
                                           KV_STARTUP_PEER="$<TARGET_FILE:bench_startup_peer>"
                                           KV_STARTUP_CHECK="$<TARGET_FILE:bench_startup_check>")
# the offscreen start: the tests have no X display
set(KV_BENCH_SMOKE "x11:0")
