# The proxy sections of the compiled schema, read by the interpreter with their checks.
velkor_gtest(NAME cfg_proxy_test LABEL cfg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/proxy_fixture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_proxy_frame.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_proxy_sections.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_proxy_http.cpp
          ${CMAKE_CURRENT_LIST_DIR}/test_proxy_system_checks.cpp
  LIBS velkor_test_toy velkor_test_interp_fixture velkor_schema velkor_cfg)
