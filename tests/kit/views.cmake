# Preferences, tables, input and progress dialogs, small widgets and the help browser of gui/kit.
foreach(t preferences tableview inputdialogs progress smallwidgets)
  velkor_qtest(NAME kit_${t} LABEL kit SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_${t}.cpp LIBS velkor_kit)
endforeach()
velkor_qtest(NAME kit_browser LABEL kit SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_browser.cpp LIBS velkor_kit velkor_browser)
# The web engine loaded from its library by the first pane, as the program loads it.
velkor_qtest(NAME kit_webengine_start LABEL kit SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_webengine_start.cpp
  LIBS velkor_kit)
add_dependencies(kit_webengine_start velkor_browser)
