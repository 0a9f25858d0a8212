# Clipboard, expansion to flat text, verification and the library facade.
velkor_gtest(NAME cml_facade_test LABEL cml
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_expand.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_facade.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_reads_back.cpp
  LIBS velkor_test_standins velkor_test_reader_standin velkor_test_cml_fixture velkor_cml)
