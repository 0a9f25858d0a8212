# The monitoring windows: the control panel's rules and buttons offscreen and its commands,
# the proxy monitors, over the real plink to the simulated appliance's sshd.
velkor_qtest(NAME test_controlpanel LABEL monitor TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_controlpanel.cpp
  LIBS velkor_test_standins velkor_monitor velkor_appliance_sim)
velkor_use_no_putty(test_controlpanel)
velkor_qtest(NAME test_proxymonitors LABEL monitor TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_proxymonitors.cpp
  LIBS velkor_test_standins velkor_monitor velkor_appliance_sim)
velkor_use_no_putty(test_proxymonitors)
# The windows on a virtual display; their screenshots are CI artefacts.
add_executable(monitor_screens ${CMAKE_CURRENT_LIST_DIR}/monitor_screens.cpp)
target_link_libraries(monitor_screens PRIVATE velkor_test_standins velkor_monitor velkor_appliance_sim Qt6::Test)
target_include_directories(monitor_screens PRIVATE ${PROJECT_SOURCE_DIR})
velkor_use_no_putty(monitor_screens)
add_test(NAME monitor.windows_on_a_display
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/monitor_screen.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:monitor_screens>
          ${PROJECT_BINARY_DIR}/artefacts/monitor)
set_tests_properties(monitor.windows_on_a_display PROPERTIES LABELS monitor TIMEOUT 900)
# The graphs: the manager's listings and favourites, one picture, and the graph windows
# against the simulated appliance.
velkor_qtest(NAME test_graphs LABEL monitor TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_graphs.cpp
  LIBS velkor_test_standins velkor_monitor velkor_appliance_sim)
velkor_use_no_putty(test_graphs)
# The statistics browser and the document viewer: their web pages over the real plink from
# the simulated appliance (the web engine's library loads with the first window).
velkor_qtest(NAME test_statbrowser LABEL monitor TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_statbrowser.cpp
  LIBS velkor_test_standins velkor_monitor velkor_appliance_sim Qt6::WebEngineWidgets)
velkor_use_no_putty(test_statbrowser)
add_dependencies(test_statbrowser velkor_browser)
# The statistics browser and the document viewer on a virtual display.
add_executable(stats_screens ${CMAKE_CURRENT_LIST_DIR}/stats_screens.cpp)
target_link_libraries(stats_screens PRIVATE velkor_test_standins velkor_monitor velkor_appliance_sim Qt6::Test Qt6::WebEngineWidgets)
target_include_directories(stats_screens PRIVATE ${PROJECT_SOURCE_DIR})
velkor_use_no_putty(stats_screens)
add_dependencies(stats_screens velkor_browser)
add_test(NAME monitor.statistics_on_a_display
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/stats_screen.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:stats_screens>
          ${PROJECT_BINARY_DIR}/artefacts/statistics)
set_tests_properties(monitor.statistics_on_a_display PROPERTIES LABELS monitor TIMEOUT 600)
