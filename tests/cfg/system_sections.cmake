# Sections of the system schema verified through the facade, with their checks.
velkor_gtest(NAME cfg_system_vpn_test LABEL cfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_system_vpn.cpp
  LIBS velkor_schema)
velkor_gtest(NAME cfg_system_content_test LABEL cfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_system_content.cpp
  LIBS velkor_schema)
velkor_gtest(NAME cfg_system_daemons_test LABEL cfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_system_daemons.cpp
  LIBS velkor_schema)
target_compile_definitions(cfg_system_daemons_test PRIVATE
  SAMPLE_CML="${CMAKE_CURRENT_LIST_DIR}/data/sample.cml"
  BUNDLED_SAMPLE_CML="${PROJECT_SOURCE_DIR}/resources/sample/velkor.cml")
velkor_gtest(NAME cfg_service_checks_test LABEL cfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_service_checks.cpp
  LIBS velkor_test_toy velkor_test_interp_fixture velkor_schema velkor_cfg)
