# Build helpers shared by every folder.
#
#   velkor_library(NAME <target> [QT] [SOURCES ...] [LIBS ...])
#     A static library from the listed sources, or from every .cpp/.h/.ui/.qrc in the
#     calling folder when none are listed. The repository root is on the include path,
#     so headers are included as "runtime/log.h", "gui/kit/geom.h" and so on.
#
#   velkor_gtest(NAME <test> LABEL <folder> SOURCES ... [LIBS ...])
#     A GoogleTest program; every test case runs in its own process (the library keeps
#     process-wide state), labelled with the folder it tests.
#
#   velkor_qtest(NAME <test> LABEL <folder> SOURCES ... [LIBS ...] [ENV ...])
#     A Qt Test program on the offscreen platform with private settings.
#   velkor_bench(NAME <bench> SOURCES ... [LIBS ...])
#     A Qt Test program that prints speed figures: built with the rest, run by
#     tools/bench.sh ("make bench"), not by the suite.
#
#   velkor_pch_holder(NAME <target> HEADERS ... LIBS ...), velkor_precompile_all()
#     Precompiled headers shared by every target whose compile flags match (below).

set(VELKOR_TEST_HOME ${CMAKE_BINARY_DIR}/test-home)
# Every test runs through it: a temporary folder of its own, which must be empty at its end.
set(VELKOR_TEST_GUARD sh ${PROJECT_SOURCE_DIR}/tests/tmpdir_guard.sh)

function(velkor_library)
  cmake_parse_arguments(A "QT" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
      ${CMAKE_CURRENT_SOURCE_DIR}/*.ui ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  endif()
  set(cpp_sources ${A_SOURCES})
  list(FILTER cpp_sources INCLUDE REGEX "\\.(cpp|c|cc)$")
  if(NOT cpp_sources)
    # A folder whose code has not landed yet (or only its headers) still gives a library to link.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${A_NAME}_empty.cpp)
    file(WRITE ${stub} "namespace { [[maybe_unused]] int velkor_empty_library; }\n")
    list(APPEND A_SOURCES ${stub})
  endif()
  add_library(${A_NAME} STATIC ${A_SOURCES})
  target_include_directories(${A_NAME} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  if(NOT A_QT)
    set_target_properties(${A_NAME} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  endif()
  if(A_LIBS)
    target_link_libraries(${A_NAME} PUBLIC ${A_LIBS})
  endif()
endfunction()

function(velkor_gtest)
  cmake_parse_arguments(A "" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  set_target_properties(${A_NAME} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  target_include_directories(${A_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  # What the discovered tests run through (their listing too).
  set_target_properties(${A_NAME} PROPERTIES CROSSCOMPILING_EMULATOR "${VELKOR_TEST_GUARD}")
  gtest_discover_tests(${A_NAME}
    TEST_PREFIX "${A_LABEL}."
    PROPERTIES LABELS ${A_LABEL} TIMEOUT 120
    DISCOVERY_TIMEOUT 60)
endfunction()

# The recorded tests of a program once more, with TMPDIR a folder of a long name (as a login
# may set it): what they record must not follow the length of the temporary folder's name.
function(velkor_long_tmpdir_test)
  cmake_parse_arguments(A "" "NAME;LABEL;TIMEOUT" "COMMAND" ${ARGN})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  add_test(NAME ${A_LABEL}.${A_NAME} COMMAND ${VELKOR_TEST_GUARD} sh ${PROJECT_SOURCE_DIR}/tests/long_tmpdir.sh ${A_COMMAND})
  # The wrapper's 77: TMPDIR is too long to hold the folder.
  set_tests_properties(${A_LABEL}.${A_NAME} PROPERTIES LABELS ${A_LABEL} TIMEOUT ${A_TIMEOUT} SKIP_RETURN_CODE 77)
endfunction()

function(velkor_qtest)
  cmake_parse_arguments(A "" "NAME;LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  # A hang guard only: with every core busy, the tests that drive the simulated appliance
  # take several times their quiet-machine time.
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 900)
  endif()
  add_executable(${A_NAME} ${A_SOURCES})
  target_include_directories(${A_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} velkor_modal_guard Qt6::Test)
  target_compile_options(${A_NAME} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/kit/qtest_prelude.h)
  add_test(NAME ${A_LABEL}.${A_NAME} COMMAND ${VELKOR_TEST_GUARD} $<TARGET_FILE:${A_NAME}>)
  set_tests_properties(${A_LABEL}.${A_NAME} PROPERTIES
    LABELS ${A_LABEL}
    TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELKOR_STRICT_DOOR=1;QTEST_FUNCTION_TIMEOUT=${A_TIMEOUT}000;QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu;XDG_CONFIG_HOME=${VELKOR_TEST_HOME}/${A_NAME}/config;XDG_RUNTIME_DIR=${VELKOR_TEST_HOME}/${A_NAME}/run;${A_ENV}")
  file(MAKE_DIRECTORY ${VELKOR_TEST_HOME}/${A_NAME}/config ${VELKOR_TEST_HOME}/${A_NAME}/run)
  file(CHMOD ${VELKOR_TEST_HOME}/${A_NAME}/run DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()

function(velkor_bench)
  cmake_parse_arguments(A "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  target_include_directories(${A_NAME} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS} Qt6::Test)
  set_target_properties(${A_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# Precompiled headers. Much of a window's compile time, and of its test's, is the Qt headers
# it reads: each set is compiled once, by a holder target, and every target whose compile
# flags match it reuses it. (GoogleTest's headers are left out: with them precompiled, g++
# 12 no longer keeps its array-bounds warnings about inlined library code to itself.) The flags that matter
# to the compiler are the Qt modules' definitions (a precompiled header made without one
# of them is refused) and position independence, which follows from linking Qt; so a
# target takes the set of the holder whose Qt modules, found through everything it links,
# are the same as its own. -DVELKOR_PCH=OFF compiles without them, which shows a source
# that lacks an include of its own.
option(VELKOR_PCH "Precompile the Qt headers" ON)

# The Qt headers that most windows and their tests include, directly or through ours.
set(VELKOR_PCH_QT_HEADERS
  <QAbstractItemModel> <QAbstractListModel> <QAction> <QApplication> <QByteArray> <QCheckBox>
  <QColor> <QComboBox> <QDialog> <QDir> <QDockWidget> <QDomDocument> <QElapsedTimer> <QEvent>
  <QFile> <QFileDialog> <QFileInfo> <QFrame> <QGridLayout> <QGroupBox> <QHBoxLayout> <QHash>
  <QHeaderView> <QIcon> <QImage> <QItemDelegate> <QLabel> <QLineEdit> <QList> <QMainWindow>
  <QMap> <QMenu> <QMessageBox> <QMetaType> <QMimeData> <QModelIndex> <QObject> <QPair>
  <QPalette> <QPlainTextEdit> <QPointer> <QProcess> <QProgressBar> <QPushButton> <QRegExp>
  <QRegularExpression> <QScrollBar> <QSet> <QSettings> <QSharedPointer> <QSortFilterProxyModel>
  <QSpacerItem> <QSpinBox> <QSplitter> <QStackedWidget> <QString> <QStringList>
  <QStyleOptionViewItem> <QTabWidget> <QTextBrowser> <QTimer> <QToolBar> <QTreeView>
  <QTreeWidget> <QVBoxLayout> <QVarLengthArray> <QVariant> <QWidget>
  <algorithm> <functional> <map> <memory> <string> <vector>)
set(VELKOR_PCH_QT_MODULES Core Gui Widgets Network Xml Core5Compat Svg)
set(VELKOR_PCH_QTTEST_HEADERS ${VELKOR_PCH_QT_HEADERS} <QtTest> <QSignalSpy> <QTemporaryDir>)

# Everything whose compile flags a target takes, through the libraries it links, Qt's own
# targets included. What a library links privately reaches its users' link alone
# ($<LINK_ONLY:...>), not their compile, and is left out.
function(velkor_link_closure target out)
  set(seen)
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(t MATCHES "^\\$<LINK_ONLY:(.+)>$")
      continue()
    endif()
    if(NOT TARGET ${t})
      continue()
    endif()
    get_target_property(aliased ${t} ALIASED_TARGET)
    if(aliased)
      set(t ${aliased})
    endif()
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(type ${t} TYPE)
    get_target_property(imported ${t} IMPORTED)
    set(deps)
    # A library's own links count for the target alone; of the others, what they pass on.
    if(t STREQUAL target AND NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${t} LINK_LIBRARIES)
      if(direct)
        list(APPEND deps ${direct})
      endif()
    endif()
    get_target_property(iface ${t} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND deps ${iface})
    endif()
    list(APPEND todo ${deps})
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# The Qt modules in a link closure, sorted; whether it is built with a sanitizer (its code
# differs from the holder's).
function(velkor_pch_traits target qt_out sanitized_out)
  velkor_link_closure(${target} closure)
  set(qt)
  set(sanitized FALSE)
  foreach(t IN LISTS closure)
    if(t MATCHES "^Qt6::(.+)$")
      list(APPEND qt ${CMAKE_MATCH_1})
    endif()
    foreach(prop COMPILE_OPTIONS INTERFACE_COMPILE_OPTIONS)
      get_target_property(options ${t} ${prop})
      if(options MATCHES "-fsanitize")
        set(sanitized TRUE)
      endif()
    endforeach()
  endforeach()
  list(SORT qt)
  set(${qt_out} "${qt}" PARENT_SCOPE)
  set(${sanitized_out} ${sanitized} PARENT_SCOPE)
endfunction()

#   velkor_pch_holder(NAME <target> HEADERS ... LIBS ...)
#     A target that only compiles the headers, for the targets that link what it links.
function(velkor_pch_holder)
  cmake_parse_arguments(A "" "NAME" "HEADERS;LIBS" ${ARGN})
  if(NOT VELKOR_PCH)
    return()
  endif()
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${A_NAME}.cpp
    CONTENT "// Built for its precompiled headers only.\n")
  add_library(${A_NAME} OBJECT ${CMAKE_CURRENT_BINARY_DIR}/${A_NAME}.cpp)
  set_target_properties(${A_NAME} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  target_link_libraries(${A_NAME} PRIVATE ${A_LIBS})
  target_precompile_headers(${A_NAME} PRIVATE ${A_HEADERS})
  set_property(GLOBAL APPEND PROPERTY VELKOR_PCH_HOLDERS ${A_NAME})
endfunction()

function(velkor_targets_below dir out)
  get_directory_property(targets DIRECTORY ${dir} BUILDSYSTEM_TARGETS)
  get_directory_property(subdirs DIRECTORY ${dir} SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    velkor_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Gives every target of the build the precompiled headers of the holder that matches it;
# called once everything is defined. A test program takes Qt Test's holder only from its
# own folder, where the test's source and build folders that Qt Test defines are the same.
function(velkor_precompile_all)
  if(NOT VELKOR_PCH)
    return()
  endif()
  get_property(holders GLOBAL PROPERTY VELKOR_PCH_HOLDERS)
  foreach(h IN LISTS holders)
    velkor_pch_traits(${h} qt sanitized)
    set(holder_qt_${h} "${qt}")
    get_target_property(holder_dir_${h} ${h} BINARY_DIR)
  endforeach()
  velkor_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|OBJECT_LIBRARY)$" OR t IN_LIST holders)
      continue()
    endif()
    get_target_property(own ${t} PRECOMPILE_HEADERS)
    get_target_property(reused ${t} PRECOMPILE_HEADERS_REUSE_FROM)
    if(own OR reused)
      continue()
    endif()
    velkor_pch_traits(${t} qt sanitized)
    if(sanitized OR NOT qt)
      continue()
    endif()
    get_target_property(dir ${t} BINARY_DIR)
    # Headers the target's options include ahead of its sources: the precompiled ones would
    # follow them, and a precompiled header read after any code is not used.
    get_target_property(options ${t} COMPILE_OPTIONS)
    set(forced)
    set(next_forced FALSE)
    foreach(o IN LISTS options)
      if(next_forced)
        list(APPEND forced ${o})
        set(next_forced FALSE)
      elseif(o STREQUAL "-include")
        set(next_forced TRUE)
      endif()
    endforeach()
    list(SORT forced)
    foreach(h IN LISTS holders)
      # The holder's own headers (ours, not a library's) must be those the target includes
      # ahead of its sources, no more and no fewer.
      get_target_property(holder_headers ${h} PRECOMPILE_HEADERS)
      list(FILTER holder_headers EXCLUDE REGEX "^<")
      list(SORT holder_headers)
      set(provided FALSE)
      if("${forced}" STREQUAL "${holder_headers}")
        set(provided TRUE)
      endif()
      if(provided AND "${qt}" STREQUAL "${holder_qt_${h}}"
         AND (NOT "Test" IN_LIST qt OR dir STREQUAL holder_dir_${h}))
        if(forced)
          # The holder includes them after the rest; a source that takes no precompiled
          # headers keeps them as options of its own.
          foreach(f IN LISTS forced)
            list(REMOVE_ITEM options ${f})
          endforeach()
          list(REMOVE_ITEM options -include)
          set_target_properties(${t} PROPERTIES COMPILE_OPTIONS "${options}")
          get_target_property(sources ${t} SOURCES)
          foreach(src IN LISTS sources)
            get_source_file_property(skip ${src} TARGET_DIRECTORY ${t} SKIP_PRECOMPILE_HEADERS)
            if(skip)
              foreach(f IN LISTS forced)
                set_property(SOURCE ${src} TARGET_DIRECTORY ${t} APPEND PROPERTY COMPILE_OPTIONS -include ${f})
              endforeach()
            endif()
          endforeach()
        endif()
        target_precompile_headers(${t} REUSE_FROM ${h})
        # A program's collected meta-objects are its headers' alone, and a test program
        # lists none: reading the precompiled headers would cost more than its empty file.
        get_target_property(sources ${t} SOURCES)
        list(FILTER sources INCLUDE REGEX "\\.h$")
        if(type STREQUAL "EXECUTABLE" AND NOT sources)
          set_source_files_properties(${dir}/${t}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${t}
            PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
          # A compiler cache's preprocessor then reads the precompiled header, not its sources.
          target_compile_options(${t} PRIVATE -fpch-preprocess)
        endif()
        break()
      endif()
    endforeach()
  endforeach()
endfunction()
