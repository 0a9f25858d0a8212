# The administration window: the item base and its painted states offscreen, the window
# against the simulated appliance through the fake plink, and the connection mode of the
# program end to end through the real plink and sshd.
velkor_qtest(NAME test_stateicons LABEL admin
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_stateicons.cpp
  LIBS velkor_test_standins velkor_admin)
velkor_qtest(NAME test_adminwindow LABEL admin
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_adminwindow.cpp
  LIBS velkor_test_standins velkor_admin velkor_appliance_sim)
velkor_use_fake_putty(test_adminwindow)
# The release notes open in the document viewer, whose web engine lives in the browser library.
add_dependencies(test_adminwindow velkor_browser)
# The program's entry with its boxes answered and its window reported, started by the test
# beside no PuTTY tool, so the real plink on PATH serves it.
add_executable(admin_host ${CMAKE_CURRENT_LIST_DIR}/admin_host.cpp)
target_link_libraries(admin_host PRIVATE velkor_test_standins velkor_admin velkor_shell)
target_include_directories(admin_host PRIVATE ${PROJECT_SOURCE_DIR})
velkor_use_no_putty(admin_host)
# The agent starts with the program directory's key, as in a real installation.
if(TARGET velkor_dummy_key)
  add_dependencies(admin_host velkor_dummy_key)
  file(CREATE_LINK ${PROJECT_BINARY_DIR}/dummy.ppk ${CMAKE_BINARY_DIR}/no-putty/admin_host/dummy.ppk SYMBOLIC)
endif()
velkor_qtest(NAME test_connectionmode LABEL admin
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_connectionmode.cpp
  LIBS velkor_transport velkor_platform velkor_appliance_sim)
target_compile_definitions(test_connectionmode PRIVATE ADMIN_HOST="$<TARGET_FILE:admin_host>"
  VELKOR_VERSION_TAG="${VELKOR_VERSION_TAG}")
add_dependencies(test_connectionmode admin_host)
velkor_use_no_putty(test_connectionmode)
# The connected window on a virtual display; its screenshot is a CI artefact.
add_test(NAME admin.window_on_a_display
  COMMAND ${VELKOR_TEST_GUARD} bash ${CMAKE_CURRENT_LIST_DIR}/admin_screen.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:velkor-gui>
          ${PROJECT_BINARY_DIR}/artefacts/admin.png $<TARGET_FILE:velkor_sim_enter>
          $<TARGET_FILE:velkor_sim_lockf>)
set_tests_properties(admin.window_on_a_display PROPERTIES LABELS admin TIMEOUT 480 ENVIRONMENT "VELKOR_STRICT_DOOR=1")
# The poll parsers, the component factory, the application, group and cluster items,
# fed with the simulated appliance's outputs (no connection).
velkor_qtest(NAME test_pollparser LABEL admin
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pollparser.cpp
  LIBS velkor_test_standins velkor_admin)
# The appliance item's poll through the real plink and sshd, the appliance's answers
# changing while the window polls.
velkor_qtest(NAME test_systempoll LABEL admin
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_systempoll.cpp
  LIBS velkor_test_standins velkor_admin velkor_appliance_sim)
velkor_use_no_putty(test_systempoll)
# The component items' detail tabs, their row formats, marks and bases times (no connection).
velkor_qtest(NAME test_detailtabs LABEL admin
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_detailtabs.cpp
  LIBS velkor_test_standins velkor_admin)
# Names that look like options through every builder that sends them (no connection).
velkor_qtest(NAME test_optionnames LABEL admin
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_optionnames.cpp
  LIBS velkor_test_standins velkor_admin)
# The detail tabs' commands, the IDS alerts and the bases window against the simulated
# appliance through the fake plink.
velkor_qtest(NAME test_detailcommands LABEL admin
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_detailcommands.cpp
  LIBS velkor_test_standins velkor_admin velkor_appliance_sim)
velkor_use_fake_putty(test_detailcommands)
# The window with an interface selected and three detail panes on a virtual display; their
# screenshots are CI artefacts.
velkor_screen_test(NAME admin.detail_panes_on_a_display TARGET admin_detail_screens SCRIPT admin_detail_screen.sh LABEL admin
  OUT admin-details TIMEOUT 480
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/admin_detail_screens.cpp
  LIBS velkor_test_standins velkor_admin velkor_appliance_sim)
# The consoles with a fake putty that records what it was given, the custom console
# commands and their dialog, the version check of a cluster.
velkor_qtest(NAME test_consoles LABEL admin
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_consoles.cpp
  LIBS velkor_test_standins velkor_admin velkor_appliance_sim)
velkor_use_fake_putty(test_consoles)
# The news ticker and its overview on a feed from a local HTTP server of the test.
velkor_qtest(NAME test_newsticker LABEL admin
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_newsticker.cpp
  LIBS velkor_test_standins velkor_admin)
# The configuration, log, transfer and statistics actions through the real plink and pscp
# and sshd.
velkor_qtest(NAME test_adminactions LABEL admin
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_adminactions.cpp
  LIBS velkor_admin velkor_shell velkor_appliance_sim
  ENV "VELKOR_ARTEFACTS=${PROJECT_BINARY_DIR}/artefacts")
velkor_use_no_putty(test_adminactions)
# The upload destination's check of a typed name, a typed directory and an editor's
# pending files, through the real plink, pscp and sshd.
velkor_qtest(NAME test_uploadchooser LABEL admin
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_uploadchooser.cpp
  LIBS velkor_admin velkor_shell velkor_appliance_sim)
velkor_use_no_putty(test_uploadchooser)
# The window's ticker, console menu, custom console dialog and news overview on a virtual
# display; their screenshots are CI artefacts.
velkor_screen_test(NAME admin.consoles_and_news_on_a_display TARGET admin_screens SCRIPT admin_screens.sh LABEL admin
  OUT admin TIMEOUT 480
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/admin_screens.cpp
  LIBS velkor_test_standins velkor_admin velkor_appliance_sim)
# The release notes window across an outage of the appliance, through the real plink and sshd.
velkor_qtest(NAME test_afteroutage LABEL admin
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_afteroutage.cpp
  LIBS velkor_test_standins velkor_admin velkor_appliance_sim Qt6::WebEngineWidgets)
velkor_use_no_putty(test_afteroutage)
add_dependencies(test_afteroutage velkor_browser)
# Remote names exactly as they are (blanks at their edges, 8-bit bytes of either encoding, a
# line break) in the window's transfers and log chooser, through the real plink, pscp and sshd.
velkor_qtest(NAME test_exactnames LABEL admin
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_exactnames.cpp
  LIBS velkor_admin velkor_shell velkor_appliance_sim)
velkor_use_no_putty(test_exactnames)
# The window's first look at the appliance lost through the real plink and sshd: said, no
# tree built from it, read again by Reconnect.
velkor_qtest(NAME test_lost_probe LABEL admin
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_lost_probe.cpp
  LIBS velkor_admin velkor_shell velkor_appliance_sim)
velkor_use_no_putty(test_lost_probe)
# Another client's command beside the mail queue's, the cluster's and the bases' changes,
# through the real plink and sshd.
velkor_qtest(NAME test_other_client_admin LABEL admin TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_other_client_admin.cpp
  LIBS velkor_admin velkor_shell velkor_appliance_sim)
velkor_use_no_putty(test_other_client_admin)
