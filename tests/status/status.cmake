# The status tables and remote logs: the log dialogs offscreen, and the tables, top, the
# file view and the cluster status over the real plink to the simulated appliance's sshd.
velkor_qtest(NAME test_status_logdialogs LABEL status
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_logdialogs.cpp
  LIBS velkor_status)
