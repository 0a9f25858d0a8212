# Value types, utilities, host hooks, program set-up, time, process and porting helpers.
velkor_gtest(NAME runtime_util LABEL runtime
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_util.cpp LIBS velkor_runtime)
velkor_gtest(NAME runtime_time_proc LABEL runtime
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_time_proc.cpp LIBS velkor_runtime)
velkor_gtest(NAME runtime_porting LABEL runtime
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_porting.cpp LIBS velkor_runtime)
velkor_gtest(NAME runtime_hooks_qt LABEL runtime
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_hooks_qt.cpp LIBS velkor_runtime_qt)

# The base libraries define no name of the C library or POSIX, in C or C++ linkage.
add_test(NAME runtime.no_libc_names
  COMMAND ${VELKOR_TEST_GUARD} sh ${CMAKE_CURRENT_LIST_DIR}/no_libc_names.sh ${VELKOR_NM}
          $<TARGET_FILE:velkor_runtime> $<TARGET_FILE:velkor_runtime_qt>)
set_tests_properties(runtime.no_libc_names PROPERTIES LABELS runtime)

velkor_gtest(NAME runtime_past LABEL runtime
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_past.cpp LIBS velkor_runtime)
