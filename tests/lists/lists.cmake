# The list and log viewers. Programs live in a folder of their own with the fake PuTTY
# tools beside them, and with the manual fixture below it (applicationDir()/doc/html).
set(VELKOR_LISTS_TEST_DIR ${CMAKE_BINARY_DIR}/lists-tests)
function(velkor_lists_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES" ${ARGN})
  set(extra)
  if(A_TIMEOUT)
    set(extra TIMEOUT ${A_TIMEOUT})
  endif()
  velkor_qtest(NAME ${name} LABEL lists ${extra}
    SOURCES ${A_SOURCES} LIBS velkor_lists velkor_appliance_sim)
  velkor_use_fake_putty(${name})
  # An absolute path: a compiler cache may make the sources' own paths relative.
  target_compile_definitions(${name} PRIVATE VELKOR_LISTS_FIXTURES="${CMAKE_CURRENT_FUNCTION_LIST_DIR}/fixtures")
  get_target_property(dir ${name} RUNTIME_OUTPUT_DIRECTORY)
  file(COPY ${CMAKE_CURRENT_LIST_DIR}/fixtures/doc DESTINATION ${dir})
endfunction()

velkor_lists_test(test_lists_readers SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_readers.cpp)
velkor_lists_test(test_lists_rows SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_rows.cpp)
velkor_lists_test(test_lists_matchers SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_matchers.cpp)
velkor_lists_test(test_lists_model SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_model.cpp)
# The timed comparison with wc and grep, on a short generated log in the suite.
add_executable(bench_lists_index ${CMAKE_CURRENT_LIST_DIR}/bench_index.cpp)
target_link_libraries(bench_lists_index PRIVATE velkor_lists)
add_test(NAME lists.bench_lists_index COMMAND ${VELKOR_TEST_GUARD} $<TARGET_FILE:bench_lists_index> 200000)
set_tests_properties(lists.bench_lists_index PROPERTIES LABELS lists TIMEOUT 120
  ENVIRONMENT "XDG_CONFIG_HOME=${VELKOR_TEST_HOME}/bench_lists_index/config;XDG_RUNTIME_DIR=${VELKOR_TEST_HOME}/bench_lists_index/run")
# Without a runtime folder Qt would make one in the temporary folder and leave it.
file(MAKE_DIRECTORY ${VELKOR_TEST_HOME}/bench_lists_index/run)
file(CHMOD ${VELKOR_TEST_HOME}/bench_lists_index/run DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
velkor_lists_test(test_lists_windows SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_windows.cpp)
