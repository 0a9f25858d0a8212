# Global names: the relation table and the binding of names to named sections.
velkor_gtest(NAME cfg_link_test LABEL cfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_globsearch.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_linkage.cpp
  LIBS velkor_cfg)

# The schema's name references against the table of every known reference.
velkor_gtest(NAME cfg_link_references_test LABEL cfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_link_references.cpp
  LIBS velkor_schema)
target_compile_definitions(cfg_link_references_test PRIVATE
  LINK_REFERENCE_TABLE="${CMAKE_CURRENT_LIST_DIR}/link_references.txt")


# Verification through the library facade with the compiled schema.
velkor_gtest(NAME cfg_verify_test LABEL cfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_verify.cpp
  LIBS velkor_schema)

# The linkage walk and the system queries over structures read by the interpreter.
velkor_gtest(NAME cfg_link_walk_test LABEL cfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_link_walk.cpp
  LIBS velkor_test_toy velkor_test_interp_fixture velkor_schema velkor_cfg)

# The whole message stream of verification against its recordings.
velkor_gtest(NAME cfg_verify_stream_test LABEL cfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_verify_stream.cpp
  LIBS velkor_schema)
target_compile_definitions(cfg_verify_stream_test PRIVATE
  VELKOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}" VELKOR_STREAMS_DIR="${CMAKE_CURRENT_LIST_DIR}/data/streams")
# Each on its own, as its recording was made.
foreach(stream OfTheSamples OfAGeneratedConfigurationOfManySystems OfFaultyConfigurations OfSharedFilesAcrossSystems)
  velkor_long_tmpdir_test(NAME Stream.${stream}.UnderALongTmpdir LABEL cfg
    COMMAND $<TARGET_FILE:cfg_verify_stream_test> --gtest_filter=Stream.${stream})
endforeach()
