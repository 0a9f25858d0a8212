# The system manager: its text functions, and the window against the simulated appliance
# through the fake plink and pscp.
velkor_qtest(NAME test_versiontexts LABEL sysmgmt
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_versiontexts.cpp LIBS velkor_sysmgmt)
# Thirty windows, each with its own session to the simulator: minutes on a busy machine.
velkor_qtest(NAME test_systemmanager LABEL sysmgmt TIMEOUT 1800
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_systemmanager.cpp LIBS velkor_sysmgmt velkor_appliance_sim)
velkor_use_fake_putty(test_systemmanager)
# The synchronisation of components: its texts and order, the dialog, and runs on the simulator.
velkor_qtest(NAME test_synchronization LABEL sysmgmt
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_synchronization.cpp ${CMAKE_CURRENT_LIST_DIR}/sync_fixture.h
  LIBS velkor_sysmgmt velkor_appliance_sim)
velkor_use_fake_putty(test_synchronization)
# The restore conflict dialog: the resolve file, the versions' listings and the resolution.
velkor_qtest(NAME test_resolveconflicts LABEL sysmgmt
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_resolveconflicts.cpp LIBS velkor_sysmgmt velkor_appliance_sim)
velkor_use_fake_putty(test_resolveconflicts)
# The dialogs on a virtual display; their screenshots are CI artefacts.
add_executable(sysmgmt_screens ${CMAKE_CURRENT_LIST_DIR}/sysmgmt_screens.cpp ${CMAKE_CURRENT_LIST_DIR}/sync_fixture.h)
target_link_libraries(sysmgmt_screens PRIVATE velkor_sysmgmt velkor_appliance_sim Qt6::Test)
target_include_directories(sysmgmt_screens PRIVATE ${PROJECT_SOURCE_DIR})
velkor_use_fake_putty(sysmgmt_screens)
add_test(NAME sysmgmt.dialogs_on_a_display
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/sysmgmt_screen.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:sysmgmt_screens>
          ${PROJECT_BINARY_DIR}/artefacts/sysmgmt)
set_tests_properties(sysmgmt.dialogs_on_a_display PROPERTIES LABELS sysmgmt TIMEOUT 300)
# The upgrade, install and restore wizard: its pages per launch mode and whole runs, each on
# its own session to the simulator: minutes on a busy machine.
velkor_qtest(NAME test_upgradewizard LABEL sysmgmt TIMEOUT 1800
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_upgradewizard.cpp ${CMAKE_CURRENT_LIST_DIR}/manager_fixture.h
  LIBS velkor_sysmgmt velkor_appliance_sim Qt6::WebEngineWidgets)
velkor_use_fake_putty(test_upgradewizard)
add_dependencies(test_upgradewizard velkor_browser)
add_executable(upgradewizard_screens ${CMAKE_CURRENT_LIST_DIR}/upgradewizard_screens.cpp)
target_link_libraries(upgradewizard_screens PRIVATE velkor_sysmgmt velkor_appliance_sim Qt6::Test Qt6::WebEngineWidgets)
add_dependencies(upgradewizard_screens velkor_browser)
target_include_directories(upgradewizard_screens PRIVATE ${PROJECT_SOURCE_DIR})
velkor_use_fake_putty(upgradewizard_screens)
add_test(NAME sysmgmt.upgrade_wizard_on_a_display
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/upgradewizard_screen.sh ${PROJECT_SOURCE_DIR}
          $<TARGET_FILE:upgradewizard_screens> ${PROJECT_BINARY_DIR}/artefacts/upgradewizard)
set_tests_properties(sysmgmt.upgrade_wizard_on_a_display PROPERTIES LABELS sysmgmt TIMEOUT 300)
