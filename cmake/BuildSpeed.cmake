# Build-time measures for the whole tree, applied once every target exists (the top-level
# CMakeLists.txt calls morvane_speed_up_build() last), so the folders' CMakeLists.txt stay as
# they are. A cold build of everything on a two-core machine is the figure these serve.

option(MORVANE_PCH "Precompile the Qt headers, one header per group of targets with equal flags (gcc)" ON)
option(MORVANE_UNITY "Compile the libraries' sources in batches (unity build)" ON)
set(MORVANE_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")

# The headers most sources use, per Qt module. Only modules a target already sees are included,
# so a precompiled header never makes a module visible that the target does not link.
set(_morvane_pch_std <algorithm> <functional> <map> <memory> <string> <utility> <vector>)
set(_morvane_pch_Core
  <QtCore/QByteArray> <QtCore/QCoreApplication> <QtCore/QDateTime> <QtCore/QDebug> <QtCore/QDir>
  <QtCore/QElapsedTimer> <QtCore/QFile> <QtCore/QFileInfo> <QtCore/QHash> <QtCore/QJsonArray>
  <QtCore/QJsonDocument> <QtCore/QJsonObject> <QtCore/QList> <QtCore/QMap> <QtCore/QMetaType>
  <QtCore/QMutex> <QtCore/QObject> <QtCore/QPair> <QtCore/QPointer> <QtCore/QProcess>
  <QtCore/QRegularExpression> <QtCore/QSet> <QtCore/QSettings> <QtCore/QSharedPointer>
  <QtCore/QString> <QtCore/QStringList> <QtCore/QTemporaryDir> <QtCore/QTextStream>
  <QtCore/QThread> <QtCore/QTimer> <QtCore/QVariant> <QtCore/QVector>)
set(_morvane_pch_Gui
  <QtGui/QClipboard> <QtGui/QColor> <QtGui/QFont> <QtGui/QIcon> <QtGui/QImage>
  <QtGui/QKeyEvent> <QtGui/QMouseEvent> <QtGui/QPainter> <QtGui/QPixmap>)
set(_morvane_pch_Widgets
  <QtWidgets/QAbstractButton> <QtWidgets/QApplication> <QtWidgets/QCheckBox>
  <QtWidgets/QComboBox> <QtWidgets/QDialog> <QtWidgets/QGridLayout> <QtWidgets/QHBoxLayout>
  <QtWidgets/QLabel> <QtWidgets/QLineEdit> <QtWidgets/QPushButton> <QtWidgets/QScrollArea>
  <QtWidgets/QStackedWidget> <QtWidgets/QToolButton> <QtWidgets/QVBoxLayout> <QtWidgets/QWidget>)
set(_morvane_pch_Network
  <QtNetwork/QHostAddress> <QtNetwork/QTcpServer> <QtNetwork/QTcpSocket> <QtNetwork/QUdpSocket>)
set(_morvane_pch_Xml <QtXml/QDomDocument>)
set(_morvane_pch_Test <QtTest/QtTest> <QtTest/QSignalSpy>)

# Every target defined under dir, recursively.
function(_morvane_all_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _morvane_all_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The Qt modules whose compile usage (include paths, QT_<MODULE>_LIB) reaches target, sorted.
# Link-only dependencies of static libraries carry no compile usage and are not followed.
function(_morvane_qt_modules target out)
  get_target_property(queue ${target} LINK_LIBRARIES)
  if(NOT queue)
    set(queue "")
  endif()
  set(seen "")
  set(modules "")
  while(queue)
    list(POP_FRONT queue item)
    if(item MATCHES "^\\$<" OR NOT TARGET "${item}" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(item MATCHES "^Qt5::(.+)$")
      list(APPEND modules ${CMAKE_MATCH_1})
    else()
      # System feature macros (wxWidgets' _FILE_OFFSET_BITS, ...) change what the system headers
      # declare, so a precompiled header built without them is unusable: no group for such targets.
      get_target_property(defs ${item} INTERFACE_COMPILE_DEFINITIONS)
      if(defs MATCHES "(^|;)_[A-Z]")
        set(${out} "" PARENT_SCOPE)
        return()
      endif()
    endif()
    get_target_property(more ${item} INTERFACE_LINK_LIBRARIES)
    if(more)
      list(APPEND queue ${more})
    endif()
  endwhile()
  list(SORT modules)
  set(${out} ${modules} PARENT_SCOPE)
endfunction()

# Whether target compiles C++ sources of its own (not only another target's objects) and no C.
function(_morvane_cxx_only target out)
  get_target_property(sources ${target} SOURCES)
  set(result FALSE)
  foreach(s IN LISTS sources)
    if(s MATCHES "^\\$<")
      continue()
    elseif(s MATCHES "\\.c$")
      set(result FALSE)
      break()
    elseif(s MATCHES "\\.(cpp|cc|cxx)$")
      set(result TRUE)
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# How many of target's headers moc reads (a QObject or gadget in the header listed, or in the
# header beside a listed source, as AUTOMOC finds them), counting up to six.
function(_morvane_count_moc_headers target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(tdir ${target} SOURCE_DIR)
  set(headers "")
  foreach(s IN LISTS sources)
    if(s MATCHES "^\\$<")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${s}")
      set(s "${tdir}/${s}")
    endif()
    string(REGEX REPLACE "\\.(cpp|cc|cxx)$" ".h" h "${s}")
    if(h MATCHES "\\.h$" AND EXISTS "${h}")
      list(APPEND headers "${h}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES headers)
  set(count 0)
  foreach(h IN LISTS headers)
    file(STRINGS "${h}" hit REGEX "Q_OBJECT|Q_GADGET" LIMIT_COUNT 1)
    if(hit)
      math(EXPR count "${count} + 1")
      if(count GREATER_EQUAL 6)
        break()
      endif()
    endif()
  endforeach()
  set(${out} ${count} PARENT_SCOPE)
endfunction()

# One precompiled header per group of targets that compile with the same flags. gcc uses a
# precompiled header only when the flags that shape it match (-fPIC against -fPIE, the
# QT_<MODULE>_LIB macros QtTest reads), and otherwise silently compiles without it; CMake adds
# -Winvalid-pch, so a mismatch shows up as a warning in the build. Each group's header is built by
# a small object library of its own, so the targets reusing it wait for nothing else.
function(_morvane_precompile_headers targets)
  set(pch_dir ${CMAKE_BINARY_DIR}/morvane_pch)
  file(WRITE ${pch_dir}/pch_host.cpp.in "// The precompiled header is built with this empty source.\n")
  configure_file(${pch_dir}/pch_host.cpp.in ${pch_dir}/pch_host.cpp COPYONLY)
  # First pass: each target's group, and how many sources each group would compile with it.
  set(members "")
  set(groups "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(imported ${target} IMPORTED)
    get_target_property(skip ${target} DISABLE_PRECOMPILE_HEADERS)
    get_target_property(own_pch ${target} PRECOMPILE_HEADERS)
    get_target_property(options ${target} COMPILE_OPTIONS)
    _morvane_cxx_only(${target} has_cxx)
    if(imported OR skip OR own_pch OR NOT has_cxx)
      continue()
    endif()
    _morvane_qt_modules(${target} modules)
    if(NOT "Core" IN_LIST modules)
      continue()
    endif()
    # Qt5::Core hands every target -fPIC after the target's own -fPIE or -fPIC, and for gcc the
    # last of those wins: programs and libraries compile position-independent alike and share
    # one header (a header per kind doubled the build folder by 1.7 GB for nothing).
    # Targets with compile options of their own (beyond the directory's) get a group of their own.
    if(NOT options)
      set(options "")
    endif()
    string(MD5 options_hash "${options}")
    string(SUBSTRING ${options_hash} 0 6 options_hash)
    string(JOIN "_" group ${modules} ${options_hash})
    if(NOT group IN_LIST groups)
      list(APPEND groups ${group})
      set(sources_${group} 0)
      set(options_${group} "${options}")
      set(modules_${group} "${modules}")
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    list(LENGTH sources n)
    math(EXPR sources_${group} "${sources_${group}} + ${n}")
    list(APPEND members "${target}|${group}|${type}")
  endforeach()

  # A header takes about 5 s to build and 100-170 MB of disk, and saves about 1 s per source:
  # groups of fewer than eight sources (fuzzers, a few helper programs) compile without one.
  set(made "")
  foreach(member IN LISTS members)
    string(REPLACE "|" ";" member "${member}")
    list(GET member 0 target)
    list(GET member 1 group)
    list(GET member 2 type)
    if(sources_${group} LESS 8)
      continue()
    endif()
    if(NOT group IN_LIST made)
      list(APPEND made ${group})
      set(host morvane_pch_${group})
      add_library(${host} OBJECT ${pch_dir}/pch_host.cpp)
      set_target_properties(${host} PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF
        POSITION_INDEPENDENT_CODE OFF COMPILE_OPTIONS "${options_${group}}")
      target_compile_options(${host} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIC})
      set(headers ${_morvane_pch_std})
      foreach(m IN LISTS modules_${group})
        list(APPEND headers ${_morvane_pch_${m}})
        target_link_libraries(${host} PRIVATE Qt5::${m})
      endforeach()
      target_precompile_headers(${host} PRIVATE ${headers})
    endif()
    target_precompile_headers(${target} REUSE_FROM morvane_pch_${group})
    # AUTOMOC's collection file is empty or small for most targets (a test includes its own .moc
    # file): loading the precompiled header there costs several seconds and saves nothing. A
    # library with six or more QObject headers gets a large one, which the header shortens.
    get_target_property(automoc ${target} AUTOMOC)
    set(moc_headers 0)
    if(automoc AND NOT type STREQUAL "EXECUTABLE")
      _morvane_count_moc_headers(${target} moc_headers)
    endif()
    if(automoc AND moc_headers LESS 6)
      get_target_property(bindir ${target} BINARY_DIR)
      set_source_files_properties(${bindir}/${target}_autogen/mocs_compilation.cpp
        TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()

# Unity batches for the libraries: on a small machine each compiler process pays a fixed cost
# (start-up, loading the precompiled header) that batching pays once per batch. Test and benchmark
# programs are one source each and gain nothing.
function(_morvane_unity_libraries targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(dir ${target} SOURCE_DIR)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
       OR dir MATCHES "^${PROJECT_SOURCE_DIR}/(tests|bench)(/|$)")
      continue()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${MORVANE_UNITY_BATCH})
  endforeach()
  # Sources whose file-local helpers share a name with another source of their library keep
  # compiling alone (cmake/UnitySkip.txt, one path per line, relative to the project).
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/UnitySkip.txt skipped REGEX "^[^#]")
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/cmake/UnitySkip.txt)
  foreach(path IN LISTS skipped)
    set(file ${PROJECT_SOURCE_DIR}/${path})
    get_filename_component(dir ${file} DIRECTORY)
    foreach(target IN LISTS targets)
      get_target_property(sources ${target} SOURCES)
      get_target_property(tdir ${target} SOURCE_DIR)
      if(sources)
        foreach(s IN LISTS sources)
          if(NOT IS_ABSOLUTE "${s}")
            set(s "${tdir}/${s}")
          endif()
          if(s STREQUAL file)
            set_source_files_properties(${file} TARGET_DIRECTORY ${target}
              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
          endif()
        endforeach()
      endif()
    endforeach()
  endforeach()
endfunction()

# The test and benchmark programs' AUTOMOC runs through cmake/moc-own-includes.sh.in: moc without
# the system include folders gives their classes the same output in a small part of the time (each
# test's moc run read all of QtTest and QtWidgets). Not for the libraries: there moc must see Qt's
# Q_DECLARE_METATYPE and Q_DECLARE_INTERFACE lines (signal arguments such as
# QAbstractSocket::SocketError are registered for queued connections from them). A test class
# whose queued signal needed such a line would fail loudly ("Cannot queue arguments of type").
option(MORVANE_FAST_MOC "Run the test programs' moc without the system include folders" ON)
function(_morvane_fast_moc targets)
  get_target_property(real_moc Qt5::moc IMPORTED_LOCATION)
  if(NOT real_moc)
    return()
  endif()
  set(MORVANE_REAL_MOC ${real_moc})
  set(wrapper ${CMAKE_BINARY_DIR}/morvane_moc/moc-own-includes.sh)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/moc-own-includes.sh.in ${wrapper} @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  foreach(target IN LISTS targets)
    get_target_property(imported ${target} IMPORTED)
    get_target_property(automoc ${target} AUTOMOC)
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(type ${target} TYPE)
    if(automoc AND NOT imported AND type STREQUAL "EXECUTABLE" AND dir MATCHES "^${PROJECT_SOURCE_DIR}/(tests|bench)(/|$)")
      set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE ${wrapper})
    endif()
  endforeach()
endfunction()

# Applies the measures above to every target of the project.
function(morvane_speed_up_build)
  _morvane_all_targets(${PROJECT_SOURCE_DIR} targets)
  if(MORVANE_FAST_MOC)
    _morvane_fast_moc("${targets}")
  endif()
  if(MORVANE_UNITY)
    _morvane_unity_libraries("${targets}")
  endif()
  if(MORVANE_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    _morvane_precompile_headers("${targets}")
  endif()
endfunction()
