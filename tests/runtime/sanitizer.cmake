# The formatter's tests once more with AddressSanitizer, against a sanitized copy of the
# base runtime: a write past a buffer that a plain build survives fails here. One test
# program, run whole as one test, so that it stays cheap.
file(GLOB velkor_runtime_asan_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/runtime/*.cpp)
add_library(velkor_runtime_asan STATIC EXCLUDE_FROM_ALL ${velkor_runtime_asan_sources})
set_target_properties(velkor_runtime_asan PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
target_include_directories(velkor_runtime_asan PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
target_compile_options(velkor_runtime_asan PUBLIC -fsanitize=address -fno-omit-frame-pointer)
target_link_options(velkor_runtime_asan PUBLIC -fsanitize=address)
target_link_libraries(velkor_runtime_asan PUBLIC dl)

add_executable(runtime_formatter_asan
  ${CMAKE_CURRENT_LIST_DIR}/test_zevprintf.cpp ${CMAKE_CURRENT_LIST_DIR}/test_widths.cpp)
set_target_properties(runtime_formatter_asan PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
target_include_directories(runtime_formatter_asan PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
target_link_libraries(runtime_formatter_asan PRIVATE velkor_runtime_asan GTest::gtest GTest::gtest_main)
add_test(NAME runtime.formatter_asan COMMAND ${VELKOR_TEST_GUARD} $<TARGET_FILE:runtime_formatter_asan>)
set_tests_properties(runtime.formatter_asan PROPERTIES LABELS runtime TIMEOUT 300
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0")
