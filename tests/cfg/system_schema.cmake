# The system schema as authored in cfg/schema, read with the schema text reader.
velkor_gtest(NAME cfg_system_schema_test LABEL cfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_system_schema.cpp
  LIBS velkor_test_cml_fixture velkor_cml)
target_compile_definitions(cfg_system_schema_test PRIVATE
  VELKOR_SCHEMA_DIR="${PROJECT_SOURCE_DIR}/cfg/schema")

# Whole systems verified with the compiled schema: the sections of the system schema, each
# constraint by a one-line change of a valid system. The helper also builds as a program
# that prints the messages of a file (cfg-sysverify [-c] FILE).
add_library(velkor_sysverify STATIC ${CMAKE_CURRENT_LIST_DIR}/sysverify.cpp ${CMAKE_CURRENT_LIST_DIR}/sysverify.h)
set_target_properties(velkor_sysverify PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
target_include_directories(velkor_sysverify PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
target_link_libraries(velkor_sysverify PUBLIC velkor_schema GTest::gtest)
add_executable(cfg-sysverify ${CMAKE_CURRENT_LIST_DIR}/sysverify_main.cpp)
set_target_properties(cfg-sysverify PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
target_link_libraries(cfg-sysverify PRIVATE velkor_sysverify)
velkor_gtest(NAME cfg_system_host_test LABEL cfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_system_host.cpp
  LIBS velkor_sysverify)
velkor_gtest(NAME cfg_system_pf_test LABEL cfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_system_pf.cpp
  LIBS velkor_sysverify)
velkor_gtest(NAME cfg_system_services_test LABEL cfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_system_services.cpp
  LIBS velkor_sysverify)
velkor_gtest(NAME cfg_checks_ssl_test LABEL cfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_checks_ssl.cpp
  LIBS velkor_test_toy velkor_test_interp_fixture velkor_schema velkor_cfg)
