# The compile flags of a test program; the shared precompiled header is made with the same ones.
function(kv_test_flags target)
  # an index out of range in a container stops the test at once, instead of writing past the end unseen
  target_compile_definitions(${target} PRIVATE KV_PCH_TESTS _GLIBCXX_ASSERTIONS)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-O1>)
  if(KV_UNITY)
    # a fixture in a file's anonymous namespace is right; in a batch the file is an included one, which GCC
    # takes for a header
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# kv_fast_build(<target> [TESTS]): how a target is kept quick to build. Its common headers are precompiled once
# (cmake/KvPrecompiled.h); a library compiles its sources in batches (unity build, KV_UNITY) so that the Qt headers
# are parsed once per batch, not once per file. Names private to one source file (anonymous namespaces, statics) must
# therefore be unique within their folder. Test programs are compiled with less optimisation: they are built on every
# CI run and mostly wait on the database and the widgets; they share one precompiled header (kv_test_pch).
function(kv_fast_build target)
  cmake_parse_arguments(KV "TESTS" "" "" ${ARGN})
  get_target_property(srcs ${target} SOURCES)
  list(FILTER srcs INCLUDE REGEX "\\.cpp$")
  list(LENGTH srcs count)
  if(KV_TESTS)
    # every test program is compiled with the same flags: one header compiled for all of them
    target_precompile_headers(${target} REUSE_FROM kv_test_pch)
    kv_test_flags(${target})
    set_target_properties(${target} PROPERTIES UNITY_BUILD ${KV_UNITY} UNITY_BUILD_BATCH_SIZE ${KV_TEST_BATCH})
  else()
    if(count GREATER 2) # for one or two files the header compiles longer than it saves
      target_precompile_headers(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/KvPrecompiled.h)
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ${KV_UNITY} UNITY_BUILD_BATCH_SIZE 16)
  endif()
endfunction()

# kv_library(<target> DEPS <libs...>)
# One library per folder: every .cpp/.h under the current folder, public include root is the source tree.
function(kv_library target)
  cmake_parse_arguments(KV "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${target} PUBLIC ${KV_DEPS})
  kv_fast_build(${target})
endfunction()

# kv_test(<name> DEPS <libs...> [GUI])
# One test executable per folder: every .cpp under the current tests folder.
function(kv_test name)
  cmake_parse_arguments(KV "GUI" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  # the shared test helpers' headers, so that their Q_OBJECT classes get moc'ed in every test program
  file(GLOB common_headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/common/*.h)
  list(APPEND srcs ${common_headers})
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${KV_DEPS} kv_test_main GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE KV_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
                                             KV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  kv_fast_build(${name} TESTS)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
endfunction()

if(KV_BUILD_TESTS AND NOT TARGET kv_test_pch)
  # the header the test programs share, compiled once with every module a test program may use
  add_library(kv_test_pch STATIC ${CMAKE_SOURCE_DIR}/cmake/KvTestPch.cpp)
  target_link_libraries(kv_test_pch PRIVATE Qt6::Widgets Qt6::Sql GTest::gtest GTest::gmock)
  target_precompile_headers(kv_test_pch PRIVATE ${CMAKE_SOURCE_DIR}/cmake/KvPrecompiled.h)
  kv_test_flags(kv_test_pch)
endif()

if(KV_BUILD_TESTS AND NOT TARGET kv_test_main)
  add_library(kv_test_main STATIC ${CMAKE_SOURCE_DIR}/tests/common/main.cpp)
  # every test program sees the modules the shared header was made with (a module's macro the header reads and
  # the program lacks would make the compiler refuse the header)
  target_link_libraries(kv_test_main PUBLIC Qt6::Widgets Qt6::Sql GTest::gtest GTest::gmock)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/KvVersion.cmake)

# kv_link_into_programs(<dir> <object library>): links the object library into every program defined in <dir> and
# the folders under it.
function(kv_link_into_programs dir lib)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_libraries(${t} PRIVATE ${lib})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d IN LISTS subdirs)
    kv_link_into_programs(${d} ${lib})
  endforeach()
endfunction()

# kv_lazy_library(<target> <macro> <library file>): the target opens the library when first needed
# (platform/core/LazyLibrary.h) instead of linking it; <macro> names its soname, read from the file.
function(kv_lazy_library target macro file)
  get_filename_component(real ${file} REALPATH)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${real} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
  string(REGEX MATCH "SONAME +([^ \n]+)" found "${dump}")
  if(failed OR NOT found)
    message(FATAL_ERROR "no soname found in ${real}")
  endif()
  target_compile_definitions(${target} PRIVATE ${macro}="${CMAKE_MATCH_1}")
  target_link_libraries(${target} PUBLIC ${CMAKE_DL_LIBS})
endfunction()

# kv_program_load_options(<target>): how the main program is linked so that it starts quickly. A library its
# folders name but its code never calls is not loaded at start (--as-needed); its relative relocations (vtables,
# type information, tables of pointers) are packed into a bitmap the loader reads a word at a time instead of a
# table of three words each, where the linker and the C library know the packed form.
include(CheckLinkerFlag)
check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" KV_LINKER_PACKS_RELOCATIONS)
function(kv_program_load_options target)
  target_link_options(${target} PRIVATE LINKER:--as-needed LINKER:-O1)
  if(KV_LINKER_PACKS_RELOCATIONS)
    target_link_options(${target} PRIVATE LINKER:-z,pack-relative-relocs)
  endif()
endfunction()

# The module of the views that need Qt Charts, Qt PrintSupport or QScintilla (views/), opened on first use
# (platform/ui/ViewsModule.h). Every program that opens it carries its bytes (kv_views_module_bytes): a build is one
# file, so an update cannot install half of it and no program looks for the module in a folder.
set(KV_VIEWS_MODULE kolvaren-views)

# kv_views_module_user(<target>): the target opens the views module; a program linking it carries the module.
function(kv_views_module_user target)
  target_compile_definitions(${target} PRIVATE
    KV_VIEWS_MODULE_FILE="${CMAKE_SHARED_MODULE_PREFIX}${KV_VIEWS_MODULE}${CMAKE_SHARED_MODULE_SUFFIX}")
  target_link_libraries(${target} PUBLIC ${CMAKE_DL_LIBS} kv_views_module_bytes)
endfunction()

# kv_embed_file(<target> <name> <file>): the target carries the file's bytes between the symbols <name>_begin and
# <name>_end, in read-only data of their own (paged in only when read). The file is made by the build before.
function(kv_embed_file target name file)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} @ONLY CONTENT [=[
// Generated: the bytes of @file@.
__asm__(".section .kv_embedded.@name@,\"a\",@progbits\n"
        ".balign 16\n"
        ".global @name@_begin\n"
        "@name@_begin:\n"
        ".incbin \"@file@\"\n"
        ".global @name@_end\n"
        "@name@_end:\n"
        ".byte 0\n"
        ".previous\n");
]=])
  target_sources(${target} PRIVATE ${source})
  set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES OBJECT_DEPENDS ${file})
endfunction()
