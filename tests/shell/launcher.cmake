# Start-up and launcher: the program's entry runs unattended in a host that answers its
# message boxes, from a private program directory with fake PuTTY tools.
add_executable(shell_host ${CMAKE_CURRENT_LIST_DIR}/shell_host.cpp)
target_link_libraries(shell_host PRIVATE velkor_shell)
target_include_directories(shell_host PRIVATE ${PROJECT_SOURCE_DIR})
add_executable(shell_log_host ${CMAKE_CURRENT_LIST_DIR}/shell_log_host.cpp)
target_link_libraries(shell_log_host PRIVATE velkor_shell velkor_lists)
target_include_directories(shell_log_host PRIVATE ${PROJECT_SOURCE_DIR})
velkor_gtest(NAME test_startup LABEL shell
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_startup.cpp
  LIBS velkor_test_standins velkor_shell velkor_appliance_sim)
target_compile_definitions(test_startup PRIVATE SHELL_HOST="$<TARGET_FILE:shell_host>"
  SHELL_LOG_HOST="$<TARGET_FILE:shell_log_host>"
  VELKOR_VERSION_TAG="${VELKOR_VERSION_TAG}" VELKOR_SAMPLE_FILE="${PROJECT_SOURCE_DIR}/resources/sample/velkor.cml")
add_dependencies(test_startup shell_host shell_log_host)
# The library's completion hooks belong to the GUI parts not built yet; the engine's test
# stand-ins fill them where the linker pulls the engine in.
velkor_gtest(NAME test_launcher LABEL shell
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_launcher.cpp
  LIBS velkor_test_standins velkor_shell)
string(REGEX REPLACE "^[^-]*-" "" velkor_tag_tail "${VELKOR_VERSION_TAG}")
add_test(NAME shell.launcher_on_a_display
  COMMAND ${VELKOR_TEST_GUARD} bash ${CMAKE_CURRENT_LIST_DIR}/launcher_screen.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:velkor-gui>
          ${PROJECT_BINARY_DIR}/artefacts/launcher.png ${velkor_tag_tail})
set_tests_properties(shell.launcher_on_a_display PROPERTIES LABELS shell TIMEOUT 300 ENVIRONMENT "VELKOR_STRICT_DOOR=1")
# The connection dialog and the new-appliance wizard, on the simulated appliance.
velkor_qtest(NAME test_connectiondialog LABEL shell
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_connectiondialog.cpp
  LIBS velkor_test_standins velkor_shell velkor_appliance_sim)
velkor_use_fake_putty(test_connectiondialog)
file(CREATE_LINK ${CMAKE_CURRENT_LIST_DIR}/fake-pageant ${CMAKE_BINARY_DIR}/fake-putty/test_connectiondialog/pageant
  SYMBOLIC)
target_compile_definitions(test_connectiondialog PRIVATE VELKOR_VERSION_TAG="${VELKOR_VERSION_TAG}")
# The display goes away under a running client.
add_test(NAME shell.display_lost
  COMMAND ${VELKOR_TEST_GUARD} bash ${CMAKE_CURRENT_LIST_DIR}/display_lost.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:velkor-gui>
          ${PROJECT_SOURCE_DIR}/resources/samples/velkor-sample.cml)
set_tests_properties(shell.display_lost PROPERTIES LABELS shell TIMEOUT 400)
# The client ended by a signal, against the simulated appliance reached the real way.
add_executable(shell_edit_host ${CMAKE_CURRENT_LIST_DIR}/shell_edit_host.cpp)
target_link_libraries(shell_edit_host PRIVATE velkor_shell)
target_include_directories(shell_edit_host PRIVATE ${PROJECT_SOURCE_DIR})
velkor_qtest(NAME test_signal_end LABEL shell
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_signal_end.cpp
  LIBS velkor_test_standins velkor_shell velkor_appliance_sim)
target_compile_definitions(test_signal_end PRIVATE SHELL_EDIT_HOST="$<TARGET_FILE:shell_edit_host>"
  SHELL_LOG_HOST="$<TARGET_FILE:shell_log_host>")
add_dependencies(test_signal_end shell_edit_host shell_log_host)
velkor_use_no_putty(shell_edit_host)
velkor_use_no_putty(test_signal_end)
add_test(NAME shell.full_temporary_folder
  COMMAND ${VELKOR_TEST_GUARD} bash ${CMAKE_CURRENT_LIST_DIR}/full_temp.sh $<TARGET_FILE:shell_host>
          ${PROJECT_SOURCE_DIR}/resources/samples/velkor-sample.cml)
set_tests_properties(shell.full_temporary_folder PROPERTIES LABELS shell TIMEOUT 400)
