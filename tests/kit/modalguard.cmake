# The guard every Qt test program links: run with a short guard, its one unanswered box must
# fail that test with the box's words, and the next test must still run.
velkor_qtest(NAME test_modalguard LABEL kit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_modalguard.cpp
  LIBS Qt6::Widgets
  ENV VELKOR_MODAL_GUARD_MS=200)
set_tests_properties(kit.test_modalguard PROPERTIES PASS_REGULAR_EXPRESSION
  "FAIL!  : TestModalGuard::unansweredBoxFailsNamingIt\\(\\) No answer came to the window QMessageBox \"Velkor GUI\": Nobody answers this\\..*PASS   : TestModalGuard::laterTestsRun\\(\\)")
