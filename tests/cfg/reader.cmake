# Reader runtime and value conversion, driven by a small hand-written section reader.
velkor_gtest(NAME cfg_reader_test LABEL cfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/toy.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_reader.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_values.cpp
  LIBS velkor_cfg)
# The engine's archive sits behind GoogleTest on the link line: the C++ library must
# answer GoogleTest's own references first, or engine objects that need the GUI's
# completion hooks get pulled in for inline library code.
target_link_libraries(cfg_reader_test PRIVATE stdc++)
