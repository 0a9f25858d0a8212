# Sections of the system schema verified through the facade, with their checks.
velkor_gtest(NAME cfg_system_vpn_test LABEL cfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_system_vpn.cpp
  LIBS velkor_schema)
velkor_gtest(NAME cfg_system_content_test LABEL cfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_system_content.cpp
  LIBS velkor_schema)
