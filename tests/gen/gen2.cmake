# The packet filter, routing, IDS, IPsec, DHCP, SSH, SNMP, cache, Samba and cluster files.
velkor_gtest(NAME gen_services_test LABEL gen
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_services.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_pf.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_ids.cpp
  LIBS velkor_gen velkor_schema)
target_compile_definitions(gen_services_test PRIVATE GEN_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
