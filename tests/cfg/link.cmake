# Global names: the relation table and the binding of names to named sections.
velkor_gtest(NAME cfg_link_test LABEL cfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_globsearch.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_linkage.cpp
  LIBS velkor_cfg)
