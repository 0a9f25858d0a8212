# The system schema as authored in cfg/schema, read with the schema text reader.
velkor_gtest(NAME cfg_system_schema_test LABEL cfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_system_schema.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../cml/fixture.cpp
  LIBS velkor_cml)
target_compile_definitions(cfg_system_schema_test PRIVATE
  VELKOR_SCHEMA_DIR="${PROJECT_SOURCE_DIR}/cfg/schema")
