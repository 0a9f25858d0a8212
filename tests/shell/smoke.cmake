# The program builds and its binary exists.
add_test(NAME shell.binary_exists COMMAND ${VELKOR_TEST_GUARD} test -x $<TARGET_FILE:velkor-gui>)
set_tests_properties(shell.binary_exists PROPERTIES LABELS shell)
