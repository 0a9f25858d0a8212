# The guard every Qt test program links: run with a short guard, its one unanswered box must
# fail that test with the box's words, a box and a menu run past the kit's owned exec must
# fail theirs, and the later tests must still run and pass.
velkor_qtest(NAME test_modalguard LABEL kit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_modalguard.cpp
  LIBS velkor_kit
  ENV VELKOR_MODAL_GUARD_MS=200)
set_tests_properties(kit.test_modalguard PROPERTIES PASS_REGULAR_EXPRESSION
  "FAIL!  : TestModalGuard::unansweredBoxFailsNamingIt\\(\\) No answer came to the window QMessageBox \"Velkor GUI\": Nobody answers this\\..*FAIL!  : TestModalGuard::loopPastTheKitFailsNamingIt\\(\\) The window QMessageBox \"Velkor GUI\": Asked past the kit\\. runs a loop of its own past the kit's owned exec.*FAIL!  : TestModalGuard::menuPastTheKitFailsNamingIt\\(\\) The window QMenu \\[Entry\\] runs a loop of its own.*PASS   : TestModalGuard::ownedLoopsAndOpenedBoxesPass\\(\\).*PASS   : TestModalGuard::laterTestsRun\\(\\)")
