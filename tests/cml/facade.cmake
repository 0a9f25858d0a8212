# Clipboard, expansion to flat text, verification and the library facade.
velkor_gtest(NAME cml_facade_test LABEL cml
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fixture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/standins.cpp
          ${CMAKE_CURRENT_LIST_DIR}/reader_standin.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_expand.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_facade.cpp
  LIBS velkor_cml)
