velkor_gtest(NAME test_runtime_mail LABEL runtime
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mimecode.cpp ${CMAKE_CURRENT_LIST_DIR}/test_uri.cpp ${CMAKE_CURRENT_LIST_DIR}/test_mailcheck.cpp ${CMAKE_CURRENT_LIST_DIR}/test_mailhdr.cpp
  LIBS velkor_runtime)
