# The simulated appliance (scripts and fixture root beside this file) and the test
# support around it: ApplianceSimulator, ModalAnswerer, and the fake PuTTY tools.
set(VELKOR_APPLIANCE_DIR ${CMAKE_CURRENT_LIST_DIR})
add_library(velkor_appliance_sim STATIC ${CMAKE_CURRENT_LIST_DIR}/simulator.cpp ${CMAKE_CURRENT_LIST_DIR}/simulator.h)
target_include_directories(velkor_appliance_sim PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_definitions(velkor_appliance_sim PUBLIC VELKOR_APPLIANCE_DIR="${VELKOR_APPLIANCE_DIR}")
target_compile_definitions(velkor_appliance_sim PRIVATE
  VELKOR_SAMPLE_CONFIGURATION="${PROJECT_SOURCE_DIR}/resources/sample/velkor.cml")
target_link_libraries(velkor_appliance_sim PUBLIC Qt6::Widgets Qt6::Network)
# The sessions' way into the appliance's namespace, as one process.
add_executable(velkor_sim_enter ${CMAKE_CURRENT_LIST_DIR}/enter.cpp)
set_target_properties(velkor_sim_enter PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
target_compile_definitions(velkor_appliance_sim PRIVATE VELKOR_SIM_ENTER="$<TARGET_FILE:velkor_sim_enter>")
add_dependencies(velkor_appliance_sim velkor_sim_enter)
# The appliance's lockf, as its system has it.
add_executable(velkor_sim_lockf ${CMAKE_CURRENT_LIST_DIR}/lockf.cpp)
set_target_properties(velkor_sim_lockf PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
target_compile_definitions(velkor_appliance_sim PRIVATE VELKOR_SIM_LOCKF="$<TARGET_FILE:velkor_sim_lockf>")
add_dependencies(velkor_appliance_sim velkor_sim_lockf)
# Another client as a process of its own, with its own HOME (another_client.h), on the real
# plink: no PuTTY tool beside it.
add_executable(velkor_another_client ${CMAKE_CURRENT_LIST_DIR}/another_client.cpp)
target_link_libraries(velkor_another_client PRIVATE velkor_transport)
set_target_properties(velkor_another_client PROPERTIES OUTPUT_NAME velkor-another-client AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
target_compile_definitions(velkor_appliance_sim PRIVATE VELKOR_ANOTHER_CLIENT="$<TARGET_FILE:velkor_another_client>")
add_dependencies(velkor_appliance_sim velkor_another_client)

# Builds the test program into a folder of its own beside the fake plink and pscp, which
# the client finds there before the real ones on PATH.
function(velkor_use_fake_putty target)
  set(dir ${CMAKE_BINARY_DIR}/fake-putty/${target})
  file(MAKE_DIRECTORY ${dir})
  foreach(tool plink pscp)
    if(EXISTS ${VELKOR_APPLIANCE_DIR}/fake-${tool})
      file(CREATE_LINK ${VELKOR_APPLIANCE_DIR}/fake-${tool} ${dir}/${tool} SYMBOLIC)
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${dir})
endfunction()

# A test program in a folder of its own with no PuTTY tool beside it.
function(velkor_use_no_putty target)
  set(dir ${CMAKE_BINARY_DIR}/no-putty/${target})
  file(MAKE_DIRECTORY ${dir})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${dir})
endfunction()

velkor_use_no_putty(velkor_another_client)

# The simulator's own sessions and command log.
velkor_qtest(NAME test_simulator LABEL appliance
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_simulator.cpp
  LIBS velkor_appliance_sim)

# For a person: the client against the simulated appliance (tools/try-appliance.sh).
add_executable(velkor_try_appliance ${CMAKE_CURRENT_LIST_DIR}/try_appliance.cpp)
target_link_libraries(velkor_try_appliance PRIVATE velkor_appliance_sim)
# The appliance try-appliance starts, on an administrator's road (its editor's picture is
# kept in the build directory).
velkor_qtest(NAME test_tryappliance LABEL appliance
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tryappliance.cpp
  LIBS velkor_admin velkor_shell velkor_appliance_sim)
velkor_use_no_putty(test_tryappliance)
target_compile_definitions(test_tryappliance PRIVATE VELKOR_ARTEFACTS="${PROJECT_BINARY_DIR}/artefacts")
# tools/try-appliance.sh itself, on a virtual display and without one.
add_test(NAME appliance.try_appliance_on_a_display
  COMMAND ${VELKOR_TEST_GUARD} bash ${CMAKE_CURRENT_LIST_DIR}/try_appliance_screen.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}
          ${PROJECT_BINARY_DIR}/artefacts/try_appliance.png)
set_tests_properties(appliance.try_appliance_on_a_display PROPERTIES LABELS appliance TIMEOUT 900)
