velkor_gtest(NAME test_windowmessage LABEL platform
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_windowmessage.cpp
  LIBS velkor_platform)
