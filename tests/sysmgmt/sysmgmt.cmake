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
velkor_screen_test(NAME sysmgmt.dialogs_on_a_display TARGET sysmgmt_screens SCRIPT sysmgmt_screen.sh LABEL sysmgmt
  OUT sysmgmt TIMEOUT 300 FAKE_PUTTY
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sysmgmt_screens.cpp ${CMAKE_CURRENT_LIST_DIR}/sync_fixture.h
  LIBS velkor_sysmgmt velkor_appliance_sim)
# The upgrade, install and restore wizard: its pages per launch mode and whole runs, each on
# its own session to the simulator: minutes on a busy machine.
velkor_qtest(NAME test_upgradewizard LABEL sysmgmt TIMEOUT 1800
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_upgradewizard.cpp ${CMAKE_CURRENT_LIST_DIR}/manager_fixture.h
  LIBS velkor_sysmgmt velkor_appliance_sim Qt6::WebEngineWidgets)
velkor_use_fake_putty(test_upgradewizard)
add_dependencies(test_upgradewizard velkor_browser)
velkor_screen_test(NAME sysmgmt.upgrade_wizard_on_a_display TARGET upgradewizard_screens SCRIPT upgradewizard_screen.sh LABEL sysmgmt
  OUT upgradewizard TIMEOUT 300 FAKE_PUTTY
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/upgradewizard_screens.cpp
  LIBS velkor_sysmgmt velkor_appliance_sim Qt6::WebEngineWidgets
  DEPENDS velkor_browser)
# Abort of a backup, a configuration upgrade and an installation through the real plink
# and sshd: the held command ends on the appliance.
velkor_qtest(NAME test_abort_endtoend LABEL sysmgmt TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_abort_endtoend.cpp LIBS velkor_sysmgmt velkor_appliance_sim)
velkor_use_no_putty(test_abort_endtoend)
# A session lost in the middle of an installation, a backup or a resolution, through the
# real plink and sshd: the command is looked for on a new session, and never run twice.
velkor_qtest(NAME test_lost_session LABEL sysmgmt TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_lost_session.cpp LIBS velkor_sysmgmt velkor_appliance_sim)
velkor_use_no_putty(test_lost_session)
# The system manager's and the synchronisation's changes through the door, through the real
# plink and sshd: lost sessions, a hung link, Abort, refusals per thing.
velkor_qtest(NAME test_manager_door LABEL sysmgmt TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_manager_door.cpp ${CMAKE_CURRENT_LIST_DIR}/real_manager.h
          ${CMAKE_CURRENT_LIST_DIR}/sync_fixture.h
  LIBS velkor_sysmgmt velkor_appliance_sim)
velkor_use_no_putty(test_manager_door)
# Another client's command (a second workstation, a new client after a crash) refuses a start
# on the same things, through the real plink and sshd; a look without answer refuses too.
velkor_qtest(NAME test_other_client LABEL sysmgmt TIMEOUT 1500
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_other_client.cpp ${CMAKE_CURRENT_LIST_DIR}/real_manager.h
  LIBS velkor_sysmgmt velkor_appliance_sim)
velkor_use_no_putty(test_other_client)
# The window's listings lost through the real plink and sshd: what was not read is said, is
# neither the old rows nor an empty list, starts no wizard, and is read again on a new session.
velkor_qtest(NAME test_lost_listings LABEL sysmgmt TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_lost_listings.cpp ${CMAKE_CURRENT_LIST_DIR}/real_manager.h
  LIBS velkor_sysmgmt velkor_appliance_sim)
velkor_use_no_putty(test_lost_listings)
