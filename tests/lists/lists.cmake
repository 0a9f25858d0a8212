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
  get_target_property(dir ${name} RUNTIME_OUTPUT_DIRECTORY)
  file(COPY ${CMAKE_CURRENT_LIST_DIR}/fixtures/doc DESTINATION ${dir})
endfunction()

velkor_lists_test(test_lists_readers SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_readers.cpp)
velkor_lists_test(test_lists_rows SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_rows.cpp)
velkor_lists_test(test_lists_matchers SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_matchers.cpp)
