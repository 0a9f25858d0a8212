# The walker, ACLs and proxies of a system, ACL relevance and the facade's remaining pieces.
velkor_gtest(NAME cml_gen_test LABEL cml
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fixture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/standins.cpp
          ${CMAKE_CURRENT_LIST_DIR}/reader_standin.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_gen.cpp
  LIBS velkor_cml)
