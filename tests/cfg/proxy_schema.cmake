# The proxy sections of the compiled schema read by the interpreter: defaults, refusals,
# the checks in their order, and the hand-written checks they call.
velkor_gtest(NAME cfg_proxy_schema_test LABEL cfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/mail_fixture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_mail_proxies.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_smtp_proxy.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_sip_sqlnet_ng.cpp
  LIBS velkor_test_toy velkor_test_interp_fixture velkor_schema velkor_cfg)

# The secret values of the proxies in the engine's traces and dumps.
velkor_gtest(NAME cfg_secrets_test LABEL cfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_secrets.cpp
  LIBS velkor_schema)
