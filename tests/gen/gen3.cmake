# The whole output tree against its recorded manifest, and the library's directory, copy and
# mode operations against the programs they stand in for.
velkor_gtest(NAME gen_tree_test LABEL gen
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tree.cpp
  LIBS velkor_gen velkor_schema)
target_compile_definitions(gen_tree_test PRIVATE
  GEN_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden"
  BUNDLED_SAMPLE_CML="${PROJECT_SOURCE_DIR}/resources/sample/velkor.cml")
velkor_long_tmpdir_test(NAME Generate.TheSamplesWholeTreeUnderALongTmpdir LABEL gen
  COMMAND $<TARGET_FILE:gen_tree_test> --gtest_filter=Generate.TheSamplesWholeTreeStaysAsRecorded)
# The write protection under a link exchanged in for a file: the program's mode changes are
# wrapped, so it has a binary of its own.
velkor_gtest(NAME gen_protect_race_test LABEL gen
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_protect_race.cpp
  LIBS velkor_gen velkor_schema)
