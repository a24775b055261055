# kv_library(<target> DEPS <libs...>)
# One library per folder: every .cpp/.h under the current folder, public include root is the source tree.
function(kv_library target)
  cmake_parse_arguments(KV "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${target} PUBLIC ${KV_DEPS})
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
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
endfunction()

if(KV_BUILD_TESTS AND NOT TARGET kv_test_main)
  add_library(kv_test_main STATIC ${CMAKE_SOURCE_DIR}/tests/common/main.cpp)
  target_link_libraries(kv_test_main PUBLIC Qt6::Widgets GTest::gtest)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/KvVersion.cmake)
