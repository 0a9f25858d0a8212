# The table-driven reader, its constraint evaluator and the value accessor, over the
# compiled schema and over small schemas of the tests' own.
velkor_gtest(NAME cfg_interp_test LABEL cfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_interp.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_constraint.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_access.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_prefix.cpp
  LIBS velkor_test_toy velkor_test_interp_fixture velkor_schema velkor_cfg)
