# The configuration tree items over the real engine and schema, as the editor loads them.
velkor_qtest(NAME test_cmltree LABEL cmltree
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_cmltree.cpp LIBS velkor_shell
  ENV "VELKOR_CMLTREE_FIXTURES=${CMAKE_CURRENT_LIST_DIR}")

# The value editors: completion, the completing line and popup, element values, type help.
velkor_qtest(NAME test_elemedit LABEL cmltree
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_elemedit.cpp LIBS velkor_shell
  ENV "VELKOR_CMLTREE_FIXTURES=${CMAKE_CURRENT_LIST_DIR}")
# The detail panes in the editor window over the real engine and schema.
velkor_qtest(NAME test_panes LABEL cmltree
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_panes.cpp LIBS velkor_shell
  ENV "VELKOR_CMLTREE_FIXTURES=${CMAKE_CURRENT_LIST_DIR}")
# The section-variable panes and the variable editor.
velkor_qtest(NAME test_varpanes LABEL cmltree
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_varpanes.cpp LIBS velkor_shell
  ENV "VELKOR_CMLTREE_FIXTURES=${CMAKE_CURRENT_LIST_DIR}")
# The structural edits of the tree over the real engine, against the printed configuration.
velkor_qtest(NAME test_treeedit LABEL cmltree
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_treeedit.cpp LIBS velkor_shell
  ENV "VELKOR_CMLTREE_FIXTURES=${CMAKE_CURRENT_LIST_DIR}")
# The node creation dialog, the expanded view and the schema browser.
velkor_qtest(NAME test_nodedialog LABEL cmltree
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_nodedialog.cpp LIBS velkor_shell
  ENV "VELKOR_CMLTREE_FIXTURES=${CMAKE_CURRENT_LIST_DIR}")
# Renaming, comment lines by key, case branches from the switch pane, undo after reopening.
velkor_qtest(NAME test_treenames LABEL cmltree
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_treenames.cpp LIBS velkor_shell
  ENV "VELKOR_CMLTREE_FIXTURES=${CMAKE_CURRENT_LIST_DIR}")
# A key press in the completing line at the root of a large tree, timed.
velkor_bench(NAME bench_keypress SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_keypress.cpp LIBS velkor_shell)
# What the panes, the creation dialog and the item menu let through loads again.
velkor_qtest(NAME test_readback LABEL cmltree
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_readback.cpp LIBS velkor_shell
  ENV "VELKOR_CMLTREE_FIXTURES=${CMAKE_CURRENT_LIST_DIR}")
# Cut, Paste and Undo Removal of loops, parametrised section variables and a system holding
# both, through the window's actions; the saved file is read again in another process.
velkor_qtest(NAME test_loopedits LABEL cmltree
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_loopedits.cpp LIBS velkor_shell
  ENV "VELKOR_CMLTREE_FIXTURES=${CMAKE_CURRENT_LIST_DIR}")
# A seeded walk through the editor's operations whose every saved step loads again.
velkor_qtest(NAME test_editwalk LABEL cmltree
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_editwalk.cpp LIBS velkor_shell
  ENV "VELKOR_CMLTREE_FIXTURES=${CMAKE_CURRENT_LIST_DIR}")
# The section pane refusing a long name and the loop variable's item menu on a virtual
# display; their screenshots are CI artefacts.
velkor_screen_test(NAME cmltree.readback_on_a_display TARGET readback_screens SCRIPT readback_screen.sh LABEL cmltree
  OUT readback TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/readback_screens.cpp
  LIBS velkor_shell)
# The structured comment pane with its group's lines, a value field refusing characters
# outside ISO-8859-2 and a loop's list pane on a virtual display; their screenshots are
# CI artefacts.
velkor_screen_test(NAME cmltree.panes_on_a_display TARGET pane_screens SCRIPT pane_screen.sh LABEL cmltree
  OUT panes TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pane_screens.cpp
  LIBS velkor_shell)
