# The walker, ACLs and proxies of a system, ACL relevance and the facade's remaining pieces.
velkor_gtest(NAME cml_gen_test LABEL cml
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_gen.cpp
  LIBS velkor_test_standins velkor_test_reader_standin velkor_test_cml_fixture velkor_cml)
