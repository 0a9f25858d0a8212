# Window helpers, actions, find bar, tree framework, message box, plain texts, debug log, temporary
# files and rich views of gui/kit.
foreach(t geom dialoghelpers autotarget treeviewbase findbox treemodel treeview zevmessagebox loghandler plaintext
    temporaryfile inerttext ownedloop)
  velkor_qtest(NAME kit_${t} LABEL kit SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_${t}.cpp LIBS velkor_kit)
endforeach()
# The plain-text rule's scan reads the windows' sources.
target_compile_definitions(kit_plaintext PRIVATE VELKOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
# The sources read for named local files opened past the one writer and the checked open.
velkor_qtest(NAME kit_localwrites LABEL kit SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_localwrites.cpp LIBS velkor_kit)
target_compile_definitions(kit_localwrites PRIVATE VELKOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
# The sources read for conversions that can turn a character into another.
velkor_qtest(NAME kit_conversions LABEL kit SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_conversions.cpp LIBS velkor_kit)
target_compile_definitions(kit_conversions PRIVATE VELKOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
# A save killed half way: the one writer in a child process of its own.
add_executable(kit_save_child ${CMAKE_CURRENT_LIST_DIR}/save_child.cpp)
target_link_libraries(kit_save_child PRIVATE velkor_kit)
target_include_directories(kit_save_child PRIVATE ${PROJECT_SOURCE_DIR})
velkor_qtest(NAME kit_killedsave LABEL kit SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_killedsave.cpp LIBS velkor_kit)
target_compile_definitions(kit_killedsave PRIVATE SAVE_CHILD="$<TARGET_FILE:kit_save_child>")
add_dependencies(kit_killedsave kit_save_child)
# The windows' built code makes no plain rich document or browser and escapes through the kit.
add_test(NAME kit.no_plain_rich_builders
  COMMAND ${VELKOR_TEST_GUARD} sh ${CMAKE_CURRENT_LIST_DIR}/no_plain_rich_builders.sh ${VELKOR_NM}
          $<TARGET_FILE:velkor_kit> $<TARGET_FILE:velkor_transport> $<TARGET_FILE:velkor_cmltree>
          $<TARGET_FILE:velkor_editor> $<TARGET_FILE:velkor_lists> $<TARGET_FILE:velkor_admin>
          $<TARGET_FILE:velkor_status> $<TARGET_FILE:velkor_monitor> $<TARGET_FILE:velkor_wizards>
          $<TARGET_FILE:velkor_sysmgmt> $<TARGET_FILE:velkor_shell>)
set_tests_properties(kit.no_plain_rich_builders PROPERTIES LABELS kit)
# The nested loops' scan reads the windows' sources.
target_compile_definitions(kit_ownedloop PRIVATE VELKOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
