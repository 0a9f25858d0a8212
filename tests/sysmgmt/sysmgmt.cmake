# The system manager: its text functions, and the window against the simulated appliance
# through the fake plink and pscp.
velkor_qtest(NAME test_versiontexts LABEL sysmgmt
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_versiontexts.cpp LIBS velkor_sysmgmt)
# Thirty windows, each with its own session to the simulator: minutes on a busy machine.
velkor_qtest(NAME test_systemmanager LABEL sysmgmt TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_systemmanager.cpp LIBS velkor_sysmgmt velkor_appliance_sim)
velkor_use_fake_putty(test_systemmanager)
