# Reader runtime and value conversion, driven by a small hand-written section reader.
velkor_gtest(NAME cfg_reader_test LABEL cfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_reader.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_values.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_hashfile.cpp
  LIBS velkor_test_toy velkor_cfg)
