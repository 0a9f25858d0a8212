# Check registry, compiled schema tables and their self-test.
velkor_gtest(NAME cfg_schema_checks_test LABEL cfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_schema_checks.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../cml/fixture.cpp
  LIBS velkor_cml)
