velkor_gtest(NAME test_runtime_core LABEL runtime
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_zevprintf.cpp ${CMAKE_CURRENT_LIST_DIR}/test_log.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_pool.cpp ${CMAKE_CURRENT_LIST_DIR}/test_list2.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_widths.cpp ${CMAKE_CURRENT_LIST_DIR}/test_region.cpp
  LIBS velkor_runtime)
