# The connection, the task protocol and the registry: against the fake plink and the
# simulated appliance, and end to end through the real plink and sshd.
velkor_qtest(NAME test_transport_commands LABEL transport
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_commands.cpp LIBS velkor_transport)
velkor_qtest(NAME test_capabilities LABEL transport
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_capabilities.cpp LIBS velkor_transport)
velkor_qtest(NAME test_connection LABEL transport
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_connection.cpp LIBS velkor_transport velkor_appliance_sim)
velkor_use_fake_putty(test_connection)
velkor_qtest(NAME test_tasks LABEL transport
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tasks.cpp LIBS velkor_transport velkor_appliance_sim)
velkor_use_fake_putty(test_tasks)
velkor_qtest(NAME test_noplink LABEL transport
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_noplink.cpp LIBS velkor_transport velkor_appliance_sim)
velkor_use_no_putty(test_noplink)
velkor_qtest(NAME test_endtoend LABEL transport
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_endtoend.cpp LIBS velkor_transport velkor_appliance_sim)
velkor_use_no_putty(test_endtoend)
velkor_qtest(NAME test_transfers LABEL transport
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_transfers.cpp LIBS velkor_transport velkor_appliance_sim)
velkor_use_no_putty(test_transfers)
velkor_qtest(NAME test_remotefiles LABEL transport
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_remotefiles.cpp LIBS velkor_transport velkor_appliance_sim)
velkor_use_fake_putty(test_remotefiles)
velkor_qtest(NAME test_checkin LABEL transport
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_checkin.cpp LIBS velkor_transport velkor_appliance_sim)
velkor_use_fake_putty(test_checkin)
# The task code compiled again with AddressSanitizer: slots that delete their task.
velkor_qtest(NAME test_tasklifetime LABEL transport
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tasklifetime.cpp ${PROJECT_SOURCE_DIR}/gui/transport/sshtask.cpp
  LIBS velkor_transport velkor_appliance_sim)
target_compile_options(test_tasklifetime PRIVATE -fsanitize=address -fno-omit-frame-pointer)
target_link_options(test_tasklifetime PRIVATE -fsanitize=address)
set_property(TEST transport.test_tasklifetime APPEND PROPERTY ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0:halt_on_error=1")
velkor_use_fake_putty(test_tasklifetime)
# The library already carries the task's meta data; the copy above must not bring its own.
set_source_files_properties(${PROJECT_SOURCE_DIR}/gui/transport/sshtask.cpp PROPERTIES SKIP_AUTOMOC ON)
# The remote directory model, file chooser and rights dialog on the simulated appliance.
velkor_qtest(NAME test_remotechooser LABEL transport
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_remotechooser.cpp LIBS velkor_transport velkor_appliance_sim)
velkor_use_fake_putty(test_remotechooser)
# The chooser's overwrite question on a virtual display; its screenshots are CI artefacts.
velkor_screen_test(NAME transport.chooser_on_a_display TARGET chooser_screens SCRIPT chooser_screen.sh LABEL transport
  OUT chooser TIMEOUT 480
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/chooser_screens.cpp
  LIBS velkor_transport velkor_appliance_sim)
# Sessions lost while their commands run, through the real plink and sshd.
velkor_qtest(NAME test_lostsession LABEL transport
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_lostsession.cpp LIBS velkor_transport velkor_appliance_sim)
velkor_use_no_putty(test_lostsession)
# The door for changing commands, end to end; and the check that nothing passes beside it.
velkor_qtest(NAME test_changes LABEL transport
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_changes.cpp LIBS velkor_transport velkor_appliance_sim)
velkor_use_no_putty(test_changes)
velkor_qtest(NAME test_changingcommand LABEL transport
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_changingcommand.cpp LIBS velkor_transport)
target_compile_definitions(test_changingcommand PRIVATE VELKOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
# Every transport header compiles on its own: one translation unit that includes only it.
file(GLOB transport_headers ${PROJECT_SOURCE_DIR}/gui/transport/*.h)
set(transport_header_units)
foreach(header ${transport_headers})
  get_filename_component(header_name ${header} NAME_WE)
  set(unit ${CMAKE_CURRENT_BINARY_DIR}/header_alone/${header_name}.cpp)
  file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"gui/transport/${header_name}.h\"\n")
  list(APPEND transport_header_units ${unit})
endforeach()
add_library(transport_headers_alone OBJECT ${transport_header_units})
target_link_libraries(transport_headers_alone PRIVATE velkor_transport)
# The precompiled Qt headers would declare what a header forgot to include.
set_target_properties(transport_headers_alone PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
# The door's reading of the appliance's process list: which process meets which thing.
velkor_qtest(NAME test_doorlooks LABEL transport
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_doorlooks.cpp LIBS velkor_test_standins velkor_monitor velkor_admin
  velkor_sysmgmt velkor_status velkor_editor velkor_wizards velkor_cmltree velkor_shell)
# The source scan reads the windows' code.
target_compile_definitions(test_doorlooks PRIVATE VELKOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
# The door's look against a plain read on the same connection (make bench).
velkor_bench(NAME bench_looks SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_looks.cpp LIBS velkor_transport velkor_appliance_sim)
