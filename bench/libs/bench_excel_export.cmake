pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter) # the bare loop calls it directly
set(KV_BENCH_LIBS kv_services Qt6::Widgets PkgConfig::XLSXWRITER)
