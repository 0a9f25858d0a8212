# The configuration lock against the simulated appliance's scripted cml.
velkor_qtest(NAME test_configlock LABEL transport
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_configlock.cpp LIBS velkor_transport velkor_appliance_sim)
velkor_use_fake_putty(test_configlock)
# The lock whose session goes, the real way.
velkor_qtest(NAME test_lock_lost LABEL transport
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_lock_lost.cpp LIBS velkor_transport velkor_appliance_sim)
velkor_use_no_putty(test_lock_lost)
