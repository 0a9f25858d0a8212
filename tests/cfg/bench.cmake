# Load, verification and printing of a generated configuration against a count of its
# statements, and the start-up to the first window. As a test it runs briefly on 1 MB;
# by hand, "cfg_load_bench --full" adds 10 MB and more rounds.
if(TARGET benchmark::benchmark)
  add_executable(cfg_bench_bare_window ${CMAKE_CURRENT_LIST_DIR}/bench_bare_window.cpp)
  target_link_libraries(cfg_bench_bare_window PRIVATE Qt6::Widgets Qt6::Network)
  add_executable(cfg_load_bench ${CMAKE_CURRENT_LIST_DIR}/bench_load.cpp)
  set_target_properties(cfg_load_bench PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  target_include_directories(cfg_load_bench PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(cfg_load_bench PRIVATE velkor_schema benchmark::benchmark)
  target_compile_definitions(cfg_load_bench PRIVATE
    VELKOR_GUI="$<TARGET_FILE:velkor-gui>" VELKOR_BARE_WINDOW="$<TARGET_FILE:cfg_bench_bare_window>"
    VELKOR_VERSION_TAG="${VELKOR_VERSION_TAG}")
  add_dependencies(cfg_load_bench velkor-gui cfg_bench_bare_window)
  # On an X display the start-up is measured to the window mapped.
  find_path(VELKOR_XCB_INCLUDE xcb/xcb.h)
  find_library(VELKOR_XCB_LIBRARY xcb)
  if(VELKOR_XCB_INCLUDE AND VELKOR_XCB_LIBRARY)
    target_include_directories(cfg_load_bench SYSTEM PRIVATE ${VELKOR_XCB_INCLUDE})
    target_link_libraries(cfg_load_bench PRIVATE ${VELKOR_XCB_LIBRARY})
    target_compile_definitions(cfg_load_bench PRIVATE VELKOR_BENCH_XCB)
  endif()
  add_test(NAME cfg.load_bench COMMAND ${VELKOR_TEST_GUARD} $<TARGET_FILE:cfg_load_bench>)
  # A round that could not run (a configuration that no longer verifies) fails the test.
  set_tests_properties(cfg.load_bench PROPERTIES LABELS cfg TIMEOUT 300 FAIL_REGULAR_EXPRESSION "ERROR OCCURRED")
  velkor_long_tmpdir_test(NAME load_bench_under_a_long_tmpdir LABEL cfg TIMEOUT 300 COMMAND $<TARGET_FILE:cfg_load_bench>)
  set_tests_properties(cfg.load_bench_under_a_long_tmpdir PROPERTIES FAIL_REGULAR_EXPRESSION "ERROR OCCURRED")
endif()
