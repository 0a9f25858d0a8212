# Window helpers, actions, find bar, tree framework, message box, plain texts, debug log, temporary
# files and rich views of gui/kit.
foreach(t geom dialoghelpers autotarget treeviewbase findbox treemodel treeview zevmessagebox loghandler plaintext
    temporaryfile inerttext ownedloop)
  velkor_qtest(NAME kit_${t} LABEL kit SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_${t}.cpp LIBS velkor_kit)
endforeach()
# The plain-text rule's scan reads the windows' sources.
target_compile_definitions(kit_plaintext PRIVATE VELKOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
# The rich views' scan reads them too.
target_compile_definitions(kit_inerttext PRIVATE VELKOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
# The sources read for named local files opened past the one writer and the checked open.
velkor_qtest(NAME kit_localwrites LABEL kit SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_localwrites.cpp LIBS velkor_kit)
target_compile_definitions(kit_localwrites PRIVATE VELKOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
# A save killed half way: the one writer in a child process of its own.
add_executable(kit_save_child ${CMAKE_CURRENT_LIST_DIR}/save_child.cpp)
target_link_libraries(kit_save_child PRIVATE velkor_kit)
target_include_directories(kit_save_child PRIVATE ${PROJECT_SOURCE_DIR})
velkor_qtest(NAME kit_killedsave LABEL kit SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_killedsave.cpp LIBS velkor_kit)
target_compile_definitions(kit_killedsave PRIVATE SAVE_CHILD="$<TARGET_FILE:kit_save_child>")
add_dependencies(kit_killedsave kit_save_child)
# The nested loops' scan reads the windows' sources.
target_compile_definitions(kit_ownedloop PRIVATE VELKOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
