# The parser's completion mode: candidates, usage texts, the prompt; verification at a close.
velkor_gtest(NAME cml_completion_test LABEL cml
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_completion.cpp
  LIBS velkor_test_cml_fixture velkor_cml)
