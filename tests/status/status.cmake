# The status tables and remote logs: the log dialogs offscreen, and the tables, top, the
# file view and the cluster status over the real plink to the simulated appliance's sshd.
velkor_qtest(NAME test_status_logdialogs LABEL status
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_logdialogs.cpp
  LIBS velkor_status)
velkor_qtest(NAME test_status_tables LABEL status TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_statustables.cpp
  LIBS velkor_status velkor_appliance_sim)
velkor_use_no_putty(test_status_tables)
# It sets a Qt Test switch before its first include, which the precompiled Qt Test would precede.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/test_statustables.cpp PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
# The windows on a virtual display; their screenshots are CI artefacts.
velkor_screen_test(NAME status.windows_on_a_display TARGET status_screens SCRIPT status_screen.sh LABEL status
  OUT status TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/status_screens.cpp
  LIBS velkor_status velkor_appliance_sim)
# The process table and the proxy session table over the real plink to the simulator.
velkor_qtest(NAME test_status_processtables LABEL status TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_processtables.cpp
  LIBS velkor_status velkor_appliance_sim)
velkor_use_no_putty(test_status_processtables)
