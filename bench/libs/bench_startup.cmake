set(KV_BENCH_LIBS kv_app sodium)
# the program's block, so that the start-up finds one as the program does
kv_version_block(${name} DESCRIPTION "Kolvaren, замер запуска")
set(KV_BENCH_SMOKE ".")
