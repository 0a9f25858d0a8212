# Window helpers, actions, find bar, tree framework, message box, debug log and temporary
# files of gui/kit.
foreach(t geom dialoghelpers autotarget treeviewbase findbox treemodel treeview zevmessagebox loghandler
    temporaryfile)
  velkor_qtest(NAME kit_${t} LABEL kit SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_${t}.cpp LIBS velkor_kit)
endforeach()
