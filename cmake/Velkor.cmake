# Build helpers shared by every folder.
#
#   velkor_library(NAME <target> [QT] [SOURCES ...] [LIBS ...])
#     A static library from the listed sources, or from every .cpp/.h/.ui/.qrc in the
#     calling folder when none are listed. The repository root is on the include path,
#     so headers are included as "runtime/log.h", "gui/kit/geom.h" and so on.
#
#   velkor_gtest(NAME <test> LABEL <folder> SOURCES ... [LIBS ...])
#     A GoogleTest program; every test case runs in its own process (the library keeps
#     process-wide state), labelled with the folder it tests.
#
#   velkor_qtest(NAME <test> LABEL <folder> SOURCES ... [LIBS ...] [ENV ...])
#     A Qt Test program on the offscreen platform with private settings.
#   velkor_bench(NAME <bench> SOURCES ... [LIBS ...])
#     A Qt Test program that prints speed figures: built with the rest, run by
#     tools/bench.sh ("make bench"), not by the suite.

set(VELKOR_TEST_HOME ${CMAKE_BINARY_DIR}/test-home)

function(velkor_library)
  cmake_parse_arguments(A "QT" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
      ${CMAKE_CURRENT_SOURCE_DIR}/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  endif()
  set(cpp_sources ${A_SOURCES})
  list(FILTER cpp_sources INCLUDE REGEX "\\.(cpp|c|cc)$")
  if(NOT cpp_sources)
    # A folder whose code has not landed yet (or only its headers) still gives a library to link.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${A_NAME}_empty.cpp)
    file(WRITE ${stub} "namespace { [[maybe_unused]] int velkor_empty_library; }\n")
    list(APPEND A_SOURCES ${stub})
  endif()
  add_library(${A_NAME} STATIC ${A_SOURCES})
  target_include_directories(${A_NAME} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  if(NOT A_QT)
    set_target_properties(${A_NAME} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  endif()
  if(A_LIBS)
    target_link_libraries(${A_NAME} PUBLIC ${A_LIBS})
  endif()
endfunction()

function(velkor_gtest)
  cmake_parse_arguments(A "" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  set_target_properties(${A_NAME} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  target_include_directories(${A_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${A_NAME}
    TEST_PREFIX "${A_LABEL}."
    PROPERTIES LABELS ${A_LABEL} TIMEOUT 120
    DISCOVERY_TIMEOUT 60)
endfunction()

function(velkor_qtest)
  cmake_parse_arguments(A "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  # A hang guard only: with every core busy, the tests that drive the simulated appliance
  # take several times their quiet-machine time.
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 900)
  endif()
  add_executable(${A_NAME} ${A_SOURCES})
  target_include_directories(${A_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} velkor_modal_guard Qt6::Test)
  target_compile_options(${A_NAME} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/kit/qtest_prelude.h)
  add_test(NAME ${A_LABEL}.${A_NAME} COMMAND ${A_NAME})
  set_tests_properties(${A_LABEL}.${A_NAME} PROPERTIES
    LABELS ${A_LABEL}
    TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_FUNCTION_TIMEOUT=${A_TIMEOUT}000;QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu;XDG_CONFIG_HOME=${VELKOR_TEST_HOME}/${A_NAME}/config;XDG_RUNTIME_DIR=${VELKOR_TEST_HOME}/${A_NAME}/run;${A_ENV}")
  file(MAKE_DIRECTORY ${VELKOR_TEST_HOME}/${A_NAME}/config ${VELKOR_TEST_HOME}/${A_NAME}/run)
  file(CHMOD ${VELKOR_TEST_HOME}/${A_NAME}/run DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()

function(velkor_bench)
  cmake_parse_arguments(A "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  target_include_directories(${A_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} Qt6::Test)
  set_target_properties(${A_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
