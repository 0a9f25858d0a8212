# What the longest tests took, in seconds (a whole run at four at once on a busy machine):
# ctest starts the costliest first, so that a run does not end on a long test started last.
# After a run ctest keeps its own figures (Testing/Temporary/CTestCostData.txt) and goes by
# those; a fresh clone has only these. A test not named here is short.
set(velkor_test_costs
  sysmgmt.test_other_client 409
  monitor.test_statbrowser 256
  sysmgmt.test_lost_session 241
  sysmgmt.test_upgradewizard 181
  editor.test_commit_upload 167
  editor.test_commit_lock 151
  editor.test_commit_procedure 130
  sysmgmt.test_systemmanager 122
  monitor.test_dnsprefetch 113
  admin.test_adminactions 93
  monitor.test_controlpanel 89
  wizards.test_certwizards 83
  editor.test_commit_cancel 81
  transport.test_transfers 75
  admin.test_other_client_admin 74
  sysmgmt.test_manager_door 73
  lists.test_lists_windows 62
  transport.test_changes 47
  sysmgmt.test_lost_listings 46
  admin.test_adminwindow 40
  editor.test_shared_file_names 38
  admin.test_exactnames 37
  appliance.test_simulator 36
  transport.test_remotefiles 33
  admin.test_consoles 33
  editor.test_shared_file_actions 32
  admin.test_uploadchooser 29
  transport.test_lock_lost 28
  status.test_status_tables 26
  transport.test_configlock 25
  editor.test_commit_abort 25
  monitor.statistics_on_a_display 23
  admin.test_systempoll 23
  sysmgmt.test_abort_endtoend 22
  editor.test_editor_commit 22
  sysmgmt.test_resolveconflicts 21
  sysmgmt.test_synchronization 18
  status.test_status_processtables 18
  monitor.test_proxymonitors 18
  monitor.windows_on_a_display 15
  admin.test_afteroutage 15
  transport.test_connection 14
  shell.test_signal_end 14
  cmltree.test_editwalk 14
  appliance.test_tryappliance 13
  shell.test_connectiondialog 12
  monitor.test_graphs 12
  transport.test_lostsession 11
  monitor.test_webviews_as_root 11
  cmltree.test_readback 11
  admin.test_detailcommands 11
  transport.test_checkin 10
  sysmgmt.upgrade_wizard_on_a_display 10
  transport.test_remotechooser 9
  editor.test_editor_remote 9
  wizards.test_vpnwizards 8
)
while(velkor_test_costs)
  list(POP_FRONT velkor_test_costs name cost)
  # A test renamed or gone since is no error (GoogleTest's cases are not named here: they
  # are known at test time only, and short).
  if(TEST ${name})
    set_tests_properties(${name} PROPERTIES COST ${cost})
  endif()
endwhile()
