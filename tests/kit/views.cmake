# Preferences, tables, input and progress dialogs, small widgets and the help browser of gui/kit.
foreach(t preferences tableview inputdialogs progress smallwidgets browser)
  velkor_qtest(NAME kit_${t} LABEL kit SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_${t}.cpp LIBS velkor_kit)
endforeach()
