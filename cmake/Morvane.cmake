# Shared build helpers.

# morvane_shared_library(<name> SOURCES ...): a shared library with hidden visibility,
# an export macro <NAME>_EXPORT defined while building it, and direct binding of its own functions.
function(morvane_shared_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  string(TOUPPER ${name} upper)
  target_compile_definitions(${name} PRIVATE ${upper}_LIBRARY)
  morvane_shared_library_link_options(${name})
endfunction()

# Direct binding of a library's own functions; undefined symbols are link errors, except in
# fuzz builds, where the sanitizer runtime lives in the executable.
function(morvane_shared_library_link_options name)
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic-functions)
  if(NOT MORVANE_FUZZ)
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# morvane_add_test(<name> SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s] [RESOURCE_LOCK r] [SCREEN WxH]):
# a Qt Test executable run through the per-test environment script (fresh HOME, XDG_*,
# ZD_DATA_PATH, ZD_COM_DIR and offscreen Qt for every test, or an Xvfb screen of the given size).
function(morvane_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT;SCREEN" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt5::Test zdtestlog zdtestsupport ${ARG_LIBS})
  if(ARG_SCREEN)
    # SCREEN WIDTHxHEIGHT: on an X server of the test's own with a screen of that size, for a
    # layout the offscreen platform's 800 x 600 screen cannot show.
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/scripts/test-env.sh
      ${PROJECT_SOURCE_DIR}/tests/support/xvfb-screen.sh ${ARG_SCREEN} $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/scripts/test-env.sh $<TARGET_FILE:${name}>)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  if(ARG_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  morvane_sanitizer_environment(${name})
endfunction()

# The sanitizer builds' suppression files, for every test that runs our code.
function(morvane_sanitizer_environment name)
  if(MORVANE_SANITIZE STREQUAL "address")
    # Leak checking stays on: only the commented, narrow causes in tests/lsan.supp are let pass.
    # Undefined behaviour ends the test program with its stack, as a memory error does; by
    # default it is only printed and the test would still pass.
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
  elseif(MORVANE_SANITIZE STREQUAL "thread")
    # Only the Qt-internal orderings commented in tests/tsan.supp are let pass.
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
      "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp")
  endif()
endfunction()

# morvane_add_fuzzer(<name> SOURCES ... LIBS ...): a fuzz target. With MORVANE_FUZZ, a libFuzzer
# executable; otherwise the same target on a replay main, and a test <name>_replay that runs it
# once over its seed corpus tests/fuzz/corpus/<name>/.
function(morvane_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(MORVANE_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    return()
  endif()
  # The frame codec's own object library exists only in fuzz builds; the kit's objects hold the
  # same codec sources.
  list(TRANSFORM ARG_LIBS REPLACE "^ZDDeviceKitCodecFuzz$" "ZDDeviceKitObjects")
  if(NOT TARGET morvane_fuzz_replay_main)
    add_library(morvane_fuzz_replay_main OBJECT ${PROJECT_SOURCE_DIR}/tests/fuzz/FuzzReplayMain.cpp)
  endif()
  target_link_libraries(${name} PRIVATE morvane_fuzz_replay_main ${ARG_LIBS})
  add_test(NAME ${name}_replay COMMAND ${PROJECT_SOURCE_DIR}/scripts/test-env.sh $<TARGET_FILE:${name}>
    ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name})
  set_tests_properties(${name}_replay PROPERTIES TIMEOUT 120)
  morvane_sanitizer_environment(${name}_replay)
endfunction()
