# Check registry, compiled schema tables and their self-test, the schema compiler.
velkor_gtest(NAME cfg_schema_checks_test LABEL cfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_schema_checks.cpp
  LIBS velkor_test_cml_fixture velkor_cml)

velkor_gtest(NAME cfg_schema_tables_test LABEL cfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_schema_tables.cpp
  LIBS velkor_test_cml_fixture velkor_schema velkor_cml)
target_compile_definitions(cfg_schema_tables_test PRIVATE VELKOR_SCHEMA_DIR="${PROJECT_SOURCE_DIR}/cfg/schema")
# The same tests on records that had to be moved, their address being taken.
velkor_gtest(NAME cfg_schema_tables_moved_test LABEL cfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_schema_tables.cpp
  LIBS velkor_test_cml_fixture velkor_schema velkor_cml)
target_compile_definitions(cfg_schema_tables_moved_test PRIVATE VELKOR_SCHEMA_DIR="${PROJECT_SOURCE_DIR}/cfg/schema"
  VELKOR_SCHEMA_ADDRESS_TAKEN)

velkor_gtest(NAME cfg_schema_compiler_test LABEL cfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_schema_compiler.cpp)
target_compile_definitions(cfg_schema_compiler_test PRIVATE
  VELKOR_SCHEMA_DIR="${PROJECT_SOURCE_DIR}/cfg/schema" VELKOR_CDFC="$<TARGET_FILE:velkor-cdfc>")
add_dependencies(cfg_schema_compiler_test velkor-cdfc)

# The start-up benchmark; as a test it runs briefly, the figure is for a look by hand. It
# loads the records library as the program does.
if(TARGET benchmark::benchmark)
  add_executable(cfg_schema_bench ${CMAKE_CURRENT_LIST_DIR}/bench_schema.cpp)
  set_target_properties(cfg_schema_bench PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  target_link_libraries(cfg_schema_bench PRIVATE velkor_schema_loader benchmark::benchmark)
  add_test(NAME cfg.schema_bench COMMAND ${VELKOR_TEST_GUARD} $<TARGET_FILE:cfg_schema_bench> --benchmark_min_time=0.01)
  set_tests_properties(cfg.schema_bench PROPERTIES LABELS cfg TIMEOUT 60)
endif()
