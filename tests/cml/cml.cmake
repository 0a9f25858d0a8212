# Configuration language engine: schema records, lexer, tree, paths, values, names.
velkor_gtest(NAME cml_engine_test LABEL cml
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fixture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_lexer.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_schema.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_tree.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_values.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_parser.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_edit.cpp
          ${CMAKE_CURRENT_LIST_DIR}/standins.cpp
  LIBS velkor_cml)
