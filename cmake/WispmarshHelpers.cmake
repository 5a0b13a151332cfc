# Shared compile settings and small helpers for every target of the project.

# Content made by the build (the synthesised sounds) lives here, next to bin/, where the programs
# look for it as their second content root.
set(WISPMARSH_GENERATED_CONTENT_DIR ${CMAKE_BINARY_DIR}/content-generated)

add_library(wispmarsh_warnings INTERFACE)
target_compile_options(wispmarsh_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)
if(WISPMARSH_WERROR)
  target_compile_options(wispmarsh_warnings INTERFACE -Werror)
endif()

if(WISPMARSH_SANITIZE)
  add_compile_options(-fsanitize=${WISPMARSH_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${WISPMARSH_SANITIZE})
  # Without the dynamic-type check: it probes memory through a pipe, so in a process out of
  # files (which the server's tests bring about on purpose) it reports a sound object as having
  # an invalid vptr and stops the server. AddressSanitizer still reports the use of a freed
  # object, the fault that check would find.
  if(WISPMARSH_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize=vptr)
    add_link_options(-fno-sanitize=vptr)
  endif()
endif()

# Fuzz builds instrument every library for coverage, not only the fuzzer's own file. Without the
# function-type check: clang 14 cannot assemble its prologue data next to the coverage counters
# in some files ("Cannot represent a difference across sections").
if(WISPMARSH_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link -fno-sanitize=function)
endif()

# wispmarsh_library(<target> [SOURCES ...] [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A library whose public headers are included as "<folder>/<file>.h" from the repository root.
function(wispmarsh_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE wispmarsh_warnings ${ARG_PRIVATE_LIBS})
endfunction()

# wispmarsh_test(<name> [SERIAL] SOURCES ... LIBS ...)
# One GoogleTest executable; each TEST becomes its own CTest case. SERIAL: its cases run alone,
# for tests that load the machine so much that tests beside them would miss their real-time limits.
function(wispmarsh_test name)
  cmake_parse_arguments(ARG "SERIAL" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} wispmarsh_warnings GTest::gtest GTest::gmock GTest::gtest_main)
  set(serial "")
  if(ARG_SERIAL)
    set(serial RUN_SERIAL TRUE)
  endif()
  # Tests never touch the real user's folders: data and config go below the build directory.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "WISPMARSH_CONTENT=${PROJECT_SOURCE_DIR}/content;WISPMARSH_GENERATED_CONTENT=${WISPMARSH_GENERATED_CONTENT_DIR};WISPMARSH_DATA_DIR=${CMAKE_BINARY_DIR}/test-home/data;WISPMARSH_CONFIG_DIR=${CMAKE_BINARY_DIR}/test-home/config"
    ${serial})
endfunction()

# wispmarsh_bench(<name> SOURCES ... LIBS ...)
function(wispmarsh_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} wispmarsh_warnings benchmark::benchmark)
endfunction()

# wispmarsh_fuzzer(<name> SOURCES ... LIBS ...): a libFuzzer target under ASan/UBSan.
function(wispmarsh_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_property(GLOBAL APPEND PROPERTY WISPMARSH_FUZZERS ${name})
endfunction()

# Add every subfolder of the current folder that has a CMakeLists.txt, in name order,
# so that parallel work on separate folders never edits a shared list.
function(wispmarsh_add_subfolders)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${child})
      wispmarsh_wanted(${rel} wanted)
      if(NOT wanted)
        continue()
      endif()
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Development aid: with WISPMARSH_ONLY (e.g. "engine;tests/engine") only those folders, and the
# folders on the way to them, are configured, so unfinished work elsewhere does not get in the way.
function(wispmarsh_wanted rel out)
  set(result ON)
  if(WISPMARSH_ONLY)
    set(result OFF)
    foreach(only ${WISPMARSH_ONLY})
      string(FIND "${rel}/" "${only}/" a)
      string(FIND "${only}/" "${rel}/" b)
      if(a EQUAL 0 OR b EQUAL 0)
        set(result ON)
      endif()
    endforeach()
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
