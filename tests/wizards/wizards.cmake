# The wizard framework over the editor window, the real engine and schema.
velkor_qtest(NAME test_wizards LABEL wizards
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_wizards.cpp LIBS velkor_shell
  ENV "VELKOR_WIZARD_FIXTURES=${CMAKE_CURRENT_LIST_DIR};VELKOR_ARTEFACTS=${PROJECT_BINARY_DIR}/artefacts")
# The TCP proxy wizards, driven page by page over the editor window.
velkor_qtest(NAME test_tcpwizards LABEL wizards
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tcpwizards.cpp LIBS velkor_shell
  ENV "VELKOR_WIZARD_FIXTURES=${CMAKE_CURRENT_LIST_DIR};VELKOR_ARTEFACTS=${PROJECT_BINARY_DIR}/artefacts")
# The OpenVPN wizards likewise.
velkor_qtest(NAME test_vpnwizards LABEL wizards
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_vpnwizards.cpp LIBS velkor_shell
  ENV "VELKOR_WIZARD_FIXTURES=${CMAKE_CURRENT_LIST_DIR};VELKOR_ARTEFACTS=${PROJECT_BINARY_DIR}/artefacts;VELKOR_SAMPLE=${PROJECT_SOURCE_DIR}/resources/sample/velkor.cml")
# The overview of the wizards and the shared-file wizard on a local configuration.
velkor_qtest(NAME test_overview LABEL wizards
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_overview.cpp LIBS velkor_shell
  ENV "VELKOR_WIZARD_FIXTURES=${CMAKE_CURRENT_LIST_DIR};VELKOR_ARTEFACTS=${PROJECT_BINARY_DIR}/artefacts")
# The shared-file, certificate and certificate authority wizards on the simulated
# appliance, the real way.
velkor_qtest(NAME test_certwizards LABEL wizards TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_certwizards.cpp LIBS velkor_shell velkor_appliance_sim
  ENV "XDG_DATA_HOME=${VELKOR_TEST_HOME}/test_certwizards/data;VELKOR_ARTEFACTS=${PROJECT_BINARY_DIR}/artefacts")
velkor_use_no_putty(test_certwizards)
# The wizards of an editor opened read-only (the lock held elsewhere), the real way.
velkor_qtest(NAME test_readonly_wizards LABEL wizards
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_readonly_wizards.cpp LIBS velkor_shell velkor_appliance_sim
  ENV "XDG_DATA_HOME=${VELKOR_TEST_HOME}/test_readonly_wizards/data")
velkor_use_no_putty(test_readonly_wizards)
# The overview and the wizards on a virtual display; their screenshots are CI artefacts.
velkor_screen_test(NAME wizards.wizards_on_a_display TARGET wizard_screens SCRIPT wizard_screen.sh LABEL wizards
  OUT wizards TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wizard_screens.cpp
  LIBS velkor_shell velkor_appliance_sim)
# The OpenVPN wizards' device number popup, on a virtual display (focus and popups need one).
add_executable(test_devicepopup ${CMAKE_CURRENT_LIST_DIR}/test_devicepopup.cpp)
target_link_libraries(test_devicepopup PRIVATE velkor_shell velkor_modal_guard Qt6::Test)
target_include_directories(test_devicepopup PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
target_compile_options(test_devicepopup PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/kit/qtest_prelude.h)
add_test(NAME wizards.test_devicepopup
  COMMAND ${VELKOR_TEST_GUARD} bash ${CMAKE_CURRENT_LIST_DIR}/display_test.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:test_devicepopup>)
set_tests_properties(wizards.test_devicepopup PROPERTIES LABELS wizards TIMEOUT 900
  ENVIRONMENT "VELKOR_STRICT_DOOR=1;QTEST_FUNCTION_TIMEOUT=900000;VELKOR_WIZARD_FIXTURES=${CMAKE_CURRENT_LIST_DIR};VELKOR_ARTEFACTS=${PROJECT_BINARY_DIR}/artefacts")
