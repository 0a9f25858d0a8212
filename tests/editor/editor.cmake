# The editor window: local openings in one process, appliance openings in another (the
# engine's file callbacks are installed once per process, by the first opening).
velkor_qtest(NAME test_editor LABEL editor
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_editor.cpp LIBS velkor_shell
  ENV "XDG_DATA_HOME=${VELKOR_TEST_HOME}/test_editor/data;VELKOR_SAMPLE=${PROJECT_SOURCE_DIR}/resources/samples/velkor-sample.cml")
velkor_qtest(NAME test_editor_remote LABEL editor
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_editor_remote.cpp LIBS velkor_shell velkor_appliance_sim)
velkor_use_fake_putty(test_editor_remote)
add_test(NAME editor.editor_on_a_display
  COMMAND ${VELKOR_TEST_GUARD} bash ${CMAKE_CURRENT_LIST_DIR}/editor_screen.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:velkor-gui>
          ${PROJECT_BINARY_DIR}/artefacts/editor.png ${PROJECT_SOURCE_DIR}/resources/samples/velkor-sample.cml)
set_tests_properties(editor.editor_on_a_display PROPERTIES LABELS editor TIMEOUT 300 ENVIRONMENT "VELKOR_STRICT_DOOR=1")
# A configuration with hidden applications opens in a process of its own.
add_test(NAME editor.hidden_applications_on_a_display
  COMMAND ${VELKOR_TEST_GUARD} bash ${CMAKE_CURRENT_LIST_DIR}/editor_screen.sh ${PROJECT_SOURCE_DIR} $<TARGET_FILE:velkor-gui>
          ${PROJECT_BINARY_DIR}/artefacts/editor-hidden.png ${CMAKE_CURRENT_LIST_DIR}/hidden.cml)
set_tests_properties(editor.hidden_applications_on_a_display PROPERTIES LABELS editor TIMEOUT 300 ENVIRONMENT "VELKOR_STRICT_DOOR=1")
# Saving under a new name, the comparison program and the file editor.
velkor_qtest(NAME test_editor_save LABEL editor
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_editor_save.cpp LIBS velkor_shell
  ENV "XDG_DATA_HOME=${VELKOR_TEST_HOME}/test_editor_save/data;VELKOR_SAMPLE=${PROJECT_SOURCE_DIR}/resources/samples/velkor-sample.cml")
# The commit dialog over the simulated appliance.
velkor_qtest(NAME test_editor_commit LABEL editor
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_editor_commit.cpp LIBS velkor_shell velkor_appliance_sim)
velkor_use_fake_putty(test_editor_commit)
# The RCS revision list, history window and blame window.
velkor_qtest(NAME test_editor_rcs LABEL editor
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_editor_rcs.cpp LIBS velkor_shell velkor_appliance_sim)
velkor_use_fake_putty(test_editor_rcs)
# The history window whose session goes, the real way.
velkor_qtest(NAME test_history_lost LABEL editor
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_history_lost.cpp LIBS velkor_shell velkor_appliance_sim)
velkor_use_no_putty(test_history_lost)
velkor_qtest(NAME test_actions LABEL editor
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_actions.cpp LIBS velkor_shell
  ENV "XDG_DATA_HOME=${VELKOR_TEST_HOME}/test_actions/data;VELKOR_SAMPLE=${PROJECT_SOURCE_DIR}/resources/samples/velkor-sample.cml")
# The verification of the sample scaled up, timed (tools/bench.sh).
velkor_bench(NAME bench_verify SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_verify.cpp LIBS velkor_shell)
# The commit procedure, the real way to the simulated appliance.
velkor_qtest(NAME test_commit_procedure LABEL editor
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_commit_procedure.cpp LIBS velkor_editor velkor_appliance_sim)
velkor_use_no_putty(test_commit_procedure)
# The commit's upload cut part way, and a configuration changed on the appliance meanwhile;
# RCS's keywords in every form, each committed three times (long with every core busy).
velkor_qtest(NAME test_commit_upload LABEL editor TIMEOUT 1800
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_commit_upload.cpp LIBS velkor_editor velkor_appliance_sim)
velkor_use_no_putty(test_commit_upload)
# The commit dialog's Abort while the session goes, the real way.
velkor_qtest(NAME test_commit_abort LABEL editor
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_commit_abort.cpp LIBS velkor_shell velkor_appliance_sim
  ENV "XDG_DATA_HOME=${VELKOR_TEST_HOME}/test_commit_abort/data")
velkor_use_no_putty(test_commit_abort)
# Texts built from chosen names.
velkor_qtest(NAME test_sharedfiles LABEL editor
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sharedfiles.cpp LIBS velkor_editor)
# The relevants and bookmarks docks on a configuration with proxies.
velkor_qtest(NAME test_relevants LABEL editor
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_relevants.cpp LIBS velkor_shell
  ENV "XDG_DATA_HOME=${VELKOR_TEST_HOME}/test_relevants/data;VELKOR_RELEVANTS_FIXTURE=${CMAKE_CURRENT_LIST_DIR}/relevants.cml")
# The relevants refresh on the sample scaled up, timed (tools/bench.sh).
velkor_bench(NAME bench_relevants SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_relevants.cpp LIBS velkor_shell)
# Shared files and includes in a window opened from the simulated appliance, the real way.
velkor_qtest(NAME test_shared_file_actions LABEL editor
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_shared_file_actions.cpp LIBS velkor_shell velkor_appliance_sim
  ENV "XDG_DATA_HOME=${VELKOR_TEST_HOME}/test_shared_file_actions/data")
velkor_use_no_putty(test_shared_file_actions)
# The certificate actions of the editor window on the simulated appliance.
velkor_qtest(NAME test_certificates LABEL editor
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_certificates.cpp LIBS velkor_shell velkor_appliance_sim)
velkor_use_fake_putty(test_certificates)
# The item pane beside the relevants dock, and the expanded view's title.
velkor_qtest(NAME test_pane_layout LABEL editor
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pane_layout.cpp LIBS velkor_shell
  ENV "XDG_DATA_HOME=${VELKOR_TEST_HOME}/test_pane_layout/data;VELKOR_RELEVANTS_FIXTURE=${CMAKE_CURRENT_LIST_DIR}/relevants.cml")
# Opening the sample scaled up, from the program's start to the tree shown, against the
# library's load and a bare window's start (tools/bench.sh).
if(TARGET benchmark::benchmark)
  velkor_bench(NAME bench_open SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_open.cpp LIBS velkor_shell)
  target_compile_definitions(bench_open PRIVATE VELKOR_BARE_WINDOW="$<TARGET_FILE:cfg_bench_bare_window>")
  add_dependencies(bench_open cfg_bench_bare_window)
endif()
# The refusal of a save whose text would not load again, on a virtual display; its
# screenshot is a CI artefact.
velkor_screen_test(NAME editor.refusal_on_a_display TARGET editor_refusal_screens SCRIPT refusal_screen.sh LABEL editor
  OUT editor-refusal TIMEOUT 300
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/refusal_screens.cpp
  LIBS velkor_shell)
target_compile_definitions(editor_refusal_screens PRIVATE
  VELKOR_SAMPLE_FILE="${PROJECT_SOURCE_DIR}/resources/samples/velkor-sample.cml")
# A shared file of the longest name: edited, saved and committed, the real way.
velkor_qtest(NAME test_shared_file_names LABEL editor
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_shared_file_names.cpp LIBS velkor_shell velkor_appliance_sim
  ENV "XDG_DATA_HOME=${VELKOR_TEST_HOME}/test_shared_file_names/data")
velkor_use_no_putty(test_shared_file_names)
# The commit from a window opened the real way: a Cancel while the upload hangs, and a
# change made by hand between commits.
velkor_qtest(NAME test_commit_cancel LABEL editor
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_commit_cancel.cpp LIBS velkor_shell velkor_appliance_sim
  ENV "XDG_DATA_HOME=${VELKOR_TEST_HOME}/test_commit_cancel/data")
velkor_use_no_putty(test_commit_cancel)
# The configuration lock around the editor and its commit, by what the appliance holds.
velkor_qtest(NAME test_commit_lock LABEL editor
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_commit_lock.cpp LIBS velkor_shell velkor_appliance_sim
  ENV "XDG_DATA_HOME=${VELKOR_TEST_HOME}/test_commit_lock/data")
velkor_use_no_putty(test_commit_lock)
