# The system-file generator on fixture configurations and on the bundled sample.
velkor_gtest(NAME gen_test LABEL gen
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_frame.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_files.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_named.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_driver.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_shellwords.cpp
  LIBS velkor_gen velkor_schema)
target_compile_definitions(gen_test PRIVATE
  GEN_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden"
  BUNDLED_SAMPLE_CML="${PROJECT_SOURCE_DIR}/resources/sample/velkor.cml")
# The figure of generation: the bundled sample and the sample scaled to many systems.
add_executable(gen_bench ${CMAKE_CURRENT_LIST_DIR}/bench_generate.cpp)
target_include_directories(gen_bench PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
target_link_libraries(gen_bench PRIVATE velkor_gen velkor_schema)
target_compile_definitions(gen_bench PRIVATE BUNDLED_SAMPLE_CML="${PROJECT_SOURCE_DIR}/resources/sample/velkor.cml")
# The mail, OpenVPN and anti-virus files, the ACL runtime and the OpenVPN client answers.
velkor_gtest(NAME gen_daemons_test LABEL gen
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_mail.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_openvpn.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_acl.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_antivirus.cpp
  LIBS velkor_gen velkor_schema)
target_compile_definitions(gen_daemons_test PRIVATE GEN_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
