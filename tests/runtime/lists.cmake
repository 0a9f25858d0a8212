velkor_gtest(NAME test_runtime_lists LABEL runtime
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_iputil.cpp ${CMAKE_CURRENT_LIST_DIR}/test_resolver.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_lists.cpp ${CMAKE_CURRENT_LIST_DIR}/test_lists_match.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_lists_print.cpp ${CMAKE_CURRENT_LIST_DIR}/reader_standin.cpp
  LIBS velkor_runtime)
