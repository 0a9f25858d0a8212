# Configuration language engine: schema records, lexer, tree, paths, values, names.
velkor_gtest(NAME cml_engine_test LABEL cml
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_lexer.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_schema.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_tree.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_values.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_parser.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_edit.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_saved_copy.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_read_back.cpp
  LIBS velkor_test_standins velkor_test_reader_standin velkor_test_cml_fixture velkor_cml)

# The engine, the reader and the schema meet through registration: no weak references.
add_test(NAME cml.no_weak_references
  COMMAND ${VELKOR_TEST_GUARD} sh ${CMAKE_CURRENT_LIST_DIR}/no_weak_references.sh ${VELKOR_NM}
          $<TARGET_FILE:velkor_runtime> $<TARGET_FILE:velkor_cml> $<TARGET_FILE:velkor_cfg>
          $<TARGET_FILE:velkor_schema>)
set_tests_properties(cml.no_weak_references PROPERTIES LABELS cml)
