# The proxy sections of the compiled schema read by the interpreter: defaults, refusals,
# the checks in their order, and the hand-written checks they call.
velkor_gtest(NAME cfg_proxy_schema_test LABEL cfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/toy.cpp
          ${CMAKE_CURRENT_LIST_DIR}/interp_fixture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/mail_fixture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_mail_proxies.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_smtp_proxy.cpp
  LIBS velkor_schema velkor_cfg)
