# The monitoring windows: the control panel's rules and buttons offscreen and its commands,
# the proxy monitors, over the real plink to the simulated appliance's sshd.
velkor_qtest(NAME test_controlpanel LABEL monitor TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_controlpanel.cpp
  LIBS velkor_test_standins velkor_monitor velkor_admin velkor_appliance_sim)
velkor_use_no_putty(test_controlpanel)
velkor_qtest(NAME test_proxymonitors LABEL monitor TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_proxymonitors.cpp
  LIBS velkor_test_standins velkor_monitor velkor_appliance_sim)
velkor_use_no_putty(test_proxymonitors)
# The windows on a virtual display; their screenshots are CI artefacts.
velkor_screen_test(NAME monitor.windows_on_a_display TARGET monitor_screens SCRIPT monitor_screen.sh LABEL monitor
  OUT monitor TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/monitor_screens.cpp
  LIBS velkor_test_standins velkor_monitor velkor_appliance_sim)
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
velkor_screen_test(NAME monitor.statistics_on_a_display TARGET stats_screens SCRIPT stats_screen.sh LABEL monitor
  OUT statistics TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/stats_screens.cpp
  LIBS velkor_test_standins velkor_monitor velkor_appliance_sim Qt6::WebEngineWidgets
  DEPENDS velkor_browser)
# The statistics browser and the release notes as the README's set-up runs the client: as
# root, without the web engine's sandbox variables that the other tests set.
velkor_qtest(NAME test_webviews_as_root LABEL monitor TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_webviews_as_root.cpp
  LIBS velkor_test_standins velkor_monitor velkor_admin velkor_appliance_sim Qt6::WebEngineWidgets)
velkor_use_no_putty(test_webviews_as_root)
add_dependencies(test_webviews_as_root velkor_browser)
set_property(TEST monitor.test_webviews_as_root PROPERTY ENVIRONMENT_MODIFICATION
  "QTWEBENGINE_DISABLE_SANDBOX=unset:" "QTWEBENGINE_CHROMIUM_FLAGS=set:--disable-gpu")
# A report that turns DNS prefetching on, against a resolver stand-in of the test in a
# network namespace of its own: no query leaves the client.
velkor_qtest(NAME test_dnsprefetch LABEL monitor TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_dnsprefetch.cpp
  LIBS velkor_test_standins velkor_monitor velkor_appliance_sim Qt6::WebEngineWidgets)
velkor_use_no_putty(test_dnsprefetch)
add_dependencies(test_dnsprefetch velkor_browser)
# The statistics export onto a full local disk (a small file system of the test's).
velkor_qtest(NAME test_statsexport LABEL monitor TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_statsexport.cpp
  LIBS velkor_test_standins velkor_monitor velkor_appliance_sim Qt6::WebEngineWidgets)
velkor_use_no_putty(test_statsexport)
add_dependencies(test_statsexport velkor_browser)
