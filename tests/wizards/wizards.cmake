# The wizard framework over the editor window, the real engine and schema.
velkor_qtest(NAME test_wizards LABEL wizards
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_wizards.cpp LIBS velkor_shell
  ENV "VELKOR_WIZARD_FIXTURES=${CMAKE_CURRENT_LIST_DIR};VELKOR_ARTEFACTS=${PROJECT_BINARY_DIR}/artefacts")
# The TCP proxy wizards, driven page by page over the editor window.
velkor_qtest(NAME test_tcpwizards LABEL wizards
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tcpwizards.cpp LIBS velkor_shell
  ENV "VELKOR_WIZARD_FIXTURES=${CMAKE_CURRENT_LIST_DIR};VELKOR_ARTEFACTS=${PROJECT_BINARY_DIR}/artefacts")
# The OpenVPN wizards likewise.
velkor_qtest(NAME test_vpnwizards LABEL wizards
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_vpnwizards.cpp LIBS velkor_shell
  ENV "VELKOR_WIZARD_FIXTURES=${CMAKE_CURRENT_LIST_DIR};VELKOR_ARTEFACTS=${PROJECT_BINARY_DIR}/artefacts")
