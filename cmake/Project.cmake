# Helpers shared by every area: libraries, tests, benchmarks, fuzzers.

# Project code builds clean or not at all; GoogleTest and the dependencies are not ours.
option(RX_WERROR "Treat warnings in project code as errors" ON)
set(RX_WARNINGS -Wall -Wextra)
if(RX_WERROR)
  list(APPEND RX_WARNINGS -Werror)
endif()

# GCC for Windows keeps AVX values in stack slots it takes for 32-byte aligned, on a stack
# aligned to 16 only: the assembler makes its aligned vector moves unaligned ones.
if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wa,-muse-unaligned-vector-move)
endif()

if(WIN32)
  set(RX_PLATFORM_WIN32 ON)
else()
  set(RX_PLATFORM_WIN32 OFF)
endif()

# GoogleTest from Debian's source, built for whichever target this is.
if(NOT TARGET gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)
  # Not ours to debug or sanitise: built plain and quickly.
  foreach(t gtest gtest_main gmock gmock_main)
    if(TARGET ${t})
      target_compile_options(${t} PRIVATE -w -O1 -g0)
    endif()
  endforeach()
endif()

# Sanitisers for everything after this point (GoogleTest above stays plain).
set(RX_SANITIZE "" CACHE STRING "Sanitisers for project code, e.g. address,undefined")
if(RX_SANITIZE)
  add_compile_options(-fsanitize=${RX_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${RX_SANITIZE})
endif()

# Extra flags for test programs; the presets compile them unoptimised, which costs little
# at run time and a fraction of the compile time.
set(RX_TEST_FLAGS "" CACHE STRING "Extra compile flags for test programs")

if(NOT WIN32)
  find_package(benchmark QUIET)
endif()

# Test programs link with lld when it is there: GNU ld takes most of their link time. The
# MinGW compilers ignore -fuse-ld, so a specs file names the linker for them. What ships
# (the plug-in, the programs) stays linked by GNU ld. See rx_link_test_programs.
find_program(RX_LLD ld.lld)
set(RX_TEST_LINK_OPTIONS "")
if(RX_LLD AND WIN32)
  file(WRITE ${CMAKE_BINARY_DIR}/lld.specs "*linker:\n${RX_LLD}\n\n")
  # Without their debug sections (-S): lld gives a program with them a CodeView record that
  # names no PDB, and Wine's symbol helper, asked for a crash report's call stack, then reads
  # every file beside the program as a PDB and frees memory its heap never handed out. GNU
  # ld writes no such record.
  set(RX_TEST_LINK_OPTIONS -specs=${CMAKE_BINARY_DIR}/lld.specs -fno-use-linker-plugin -Wl,-S)
elseif(RX_LLD AND NOT RX_FUZZ)
  set(RX_TEST_LINK_OPTIONS -fuse-ld=lld)
endif()

# The main of the GoogleTest programs (cmake/TestMain.cpp): unbuffered output and, for the Wine
# runner, each test's start and end noted in a file.
if(NOT TARGET rx_test_main AND NOT RX_FUZZ)
  add_library(rx_test_main STATIC ${CMAKE_CURRENT_LIST_DIR}/TestMain.cpp)
  target_compile_options(rx_test_main PRIVATE ${RX_WARNINGS})
  target_link_libraries(rx_test_main PUBLIC gtest)
endif()

# rx_library(name SOURCES ... [LIBS ...]): one static library per subsystem.
function(rx_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  target_compile_options(${name} PRIVATE ${RX_WARNINGS})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${A_INCLUDES})
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
endfunction()

# rx_test(name [MAY_SKIP] [RUN_SERIAL] SOURCES ... [LIBS ...] [DEPENDS targets...] [WORKDIR dir]
# [COST seconds] [SHARDS n]): one ctest test per executable (each Wine process costs time, so
# GoogleTest cases are not split out), or, for a long one, n tests that each run every n-th of
# its cases side by side. MAY_SKIP and RUN_SERIAL as for rx_check_program.
function(rx_test name)
  cmake_parse_arguments(A "MAY_SKIP;RUN_SERIAL" "WORKDIR;COST;SHARDS" "SOURCES;LIBS;DEPENDS" ${ARGN})
  set(flags "")
  if(A_MAY_SKIP)
    list(APPEND flags MAY_SKIP)
  endif()
  if(A_RUN_SERIAL)
    list(APPEND flags RUN_SERIAL)
  endif()
  rx_check_program(${name} GTEST ${flags} SOURCES ${A_SOURCES} LIBS ${A_LIBS} gmock rx_test_main
                   ARGS --gtest_brief=1 WORKDIR ${A_WORKDIR} COST ${A_COST} SHARDS ${A_SHARDS})
  if(NOT TARGET ${name})
    return()
  endif()
  if(RX_TEST_PCH)
    target_precompile_headers(${name} REUSE_FROM rx_test_pch)
  endif()
  if(A_DEPENDS)
    add_dependencies(${name} ${A_DEPENDS})
  endif()
endfunction()

# One precompiled header of GoogleTest, the standard library and <windows.h>, shared by every
# GoogleTest program: the headers are most of a test's compile time. Test programs are
# compiled with the same flags as this target, or the compiler refuses the header.
option(RX_TEST_PCH "Share one precompiled header across the test programs" ON)
if(RX_TEST_PCH AND NOT RX_FUZZ AND NOT TARGET rx_test_pch)
  # A program, so that it is compiled as the test programs are (position-independent
  # executables natively).
  add_executable(rx_test_pch EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/TestPch.cpp)
  target_compile_options(rx_test_pch PRIVATE ${RX_WARNINGS} ${RX_TEST_FLAGS})
  target_link_libraries(rx_test_pch PRIVATE gmock)
  set(rx_pch_headers <gmock/gmock.h> <gtest/gtest.h> <algorithm> <array> <atomic> <chrono>
      <cmath> <cstdint> <cstdio> <cstring> <functional> <map> <memory> <mutex> <set>
      <string> <thread> <vector>)
  if(WIN32)
    list(APPEND rx_pch_headers <winsock2.h> <windows.h>)
  endif()
  target_precompile_headers(rx_test_pch PRIVATE ${rx_pch_headers})
endif()

# rx_check_program(name [GTEST] [MAY_SKIP] [RUN_SERIAL] SOURCES ... [LIBS ...] [ARGS ...] [WORKDIR dir]
# [COST seconds] [SHARDS n]): a test program, GoogleTest (GTEST) or our own, run as one ctest
# test with ARGS (a GoogleTest program with SHARDS: n tests name_KofN, each given GoogleTest's
# shard variables). A GoogleTest program passes only when its own report says it ran a test,
# every test ran and none failed, and not every one skipped (scripts/gtest-run.sh; MAY_SKIP: a
# program meant to skip whole where its subject is missing): ctest would judge it by its exit
# status alone. The fuzz build makes
# only fuzzers. COST: about how long the whole program runs under Wine (six side by side on two
# processors), for the long ones, which ctest then starts first until it has timings of its own.
# RUN_SERIAL: a program whose bounds are its calls' times runs with no other test beside it.
function(rx_check_program name)
  cmake_parse_arguments(A "GTEST;MAY_SKIP;RUN_SERIAL" "WORKDIR;COST;SHARDS" "SOURCES;LIBS;ARGS" ${ARGN})
  if(RX_FUZZ)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  # Sixteen files a translation unit: each one loads the shared precompiled header (170 MB
  # for MinGW) and parses the project's headers once.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  target_compile_options(${name} PRIVATE ${RX_WARNINGS} ${RX_TEST_FLAGS})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  if(NOT A_WORKDIR)
    set(A_WORKDIR ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  if(RX_RUN_TESTS)
    if(NOT A_SHARDS OR A_SHARDS LESS 2)
      set(A_SHARDS 1)
    endif()
    math(EXPR last "${A_SHARDS} - 1")
    set(command ${name})
    if(A_GTEST)
      set(command bash ${CMAKE_SOURCE_DIR}/scripts/gtest-run.sh)
      if(CMAKE_CROSSCOMPILING_EMULATOR)
        list(APPEND command --emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
      endif()
      if(A_MAY_SKIP)
        list(APPEND command --may-skip)
      endif()
      list(APPEND command $<TARGET_FILE:${name}>)
    endif()
    foreach(shard RANGE ${last})
      set(test ${name})
      if(A_SHARDS GREATER 1)
        math(EXPR number "${shard} + 1")
        set(test ${name}_${number}of${A_SHARDS})
      endif()
      add_test(NAME ${test} COMMAND ${command} ${A_ARGS} WORKING_DIRECTORY ${A_WORKDIR})
      set_tests_properties(${test} PROPERTIES TIMEOUT 600)
      if(A_RUN_SERIAL)
        set_tests_properties(${test} PROPERTIES RUN_SERIAL TRUE)
      endif()
      if(A_SHARDS GREATER 1)
        set_tests_properties(${test} PROPERTIES ENVIRONMENT "GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${shard}")
      endif()
      if(A_COST AND RX_WINE_FIXTURE)
        math(EXPR cost "${A_COST} / ${A_SHARDS}")
        set_tests_properties(${test} PROPERTIES COST ${cost})
      endif()
      if(RX_WINE_FIXTURE)
        set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED ${RX_WINE_FIXTURE})
      endif()
    endforeach()
  endif()
endfunction()

# Programs that print figures and are run by hand or by `make bench`: a build that runs the
# tests leaves them out of `all` (the tests never run them); target rx_timing_programs
# builds them there, and the bench preset builds its benchmarks with everything else.
if(RX_RUN_TESTS)
  set(RX_FIGURES_EXCLUDE EXCLUDE_FROM_ALL)
else()
  set(RX_FIGURES_EXCLUDE "")
endif()

# rx_timing_program(name SOURCES ... [LIBS ...]): a program that prints timing figures (under
# Wine for the Windows builds), compiled as the libraries it measures are.
function(rx_timing_program name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${RX_FIGURES_EXCLUDE} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${RX_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY RX_TIMING_PROGRAMS ${name})
endfunction()

# rx_benchmark(name SOURCES ... [LIBS ...]): native only (not in fuzz builds); prints figures,
# never fails a build. The program runs in its build folder, as the tests do, and exits
# non-zero when a benchmark reports an error (engine/tests/BenchMain.cpp).
function(rx_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(WIN32 OR RX_FUZZ OR NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${name} ${RX_FIGURES_EXCLUDE} ${A_SOURCES} ${CMAKE_SOURCE_DIR}/engine/tests/BenchMain.cpp)
  target_compile_options(${name} PRIVATE ${RX_WARNINGS})
  target_compile_definitions(${name} PRIVATE RX_BENCH_HOME="${CMAKE_CURRENT_BINARY_DIR}")
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY RX_BENCHMARKS ${name})
  set_property(GLOBAL APPEND PROPERTY RX_TIMING_PROGRAMS ${name})
endfunction()

# rx_fuzzer(name SOURCES ... [LIBS ...] [CORPUS dir] [RUNS n]): libFuzzer target, clang only.
# The short run is a ctest test; `make fuzz` runs longer.
function(rx_fuzzer name)
  cmake_parse_arguments(A "" "CORPUS;RUNS;CORPUS_TARGET" "SOURCES;LIBS" ${ARGN})
  if(NOT RX_FUZZ)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${RX_WARNINGS} -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  if(NOT A_RUNS)
    set(A_RUNS 2000)
  endif()
  if(A_CORPUS_TARGET)
    add_dependencies(${name} ${A_CORPUS_TARGET})
  endif()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}_work)
  # Undefined behaviour ends the run as a finding.
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E env UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
           ${CMAKE_SOURCE_DIR}/scripts/fuzz-run.sh
           $<TARGET_FILE:${name}> ${work} ${A_RUNS} ${A_CORPUS})
  set_property(GLOBAL APPEND PROPERTY RX_FUZZERS "$<TARGET_FILE:${name}>|${work}|${A_CORPUS}")
  set_property(GLOBAL APPEND PROPERTY RX_FUZZER_TARGETS ${name})
endfunction()

# fuzzers.txt in the build folder: one "fuzzer|work folder|seed corpus" line per fuzzer,
# for the longer runs of `make fuzz` (scripts/fuzz-long.sh); rx_fuzzers builds just the
# fuzzers and their corpora.
function(rx_write_fuzzer_list)
  get_property(targets GLOBAL PROPERTY RX_FUZZER_TARGETS)
  add_custom_target(rx_fuzzers)
  if(targets)
    add_dependencies(rx_fuzzers ${targets})
  endif()
  get_property(fuzzers GLOBAL PROPERTY RX_FUZZERS)
  list(JOIN fuzzers "\n" lines)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzzers.txt CONTENT "${lines}\n")
  if(fuzzers)
    add_test(NAME fuzz_long_runs COMMAND ${CMAKE_SOURCE_DIR}/scripts/fuzz-long-check.sh ${CMAKE_BINARY_DIR})
    # The longest of the fuzz tests (a second for each fuzzer, one after another): first.
    set_tests_properties(fuzz_long_runs PROPERTIES COST 1000)
  endif()
endfunction()
if(RX_FUZZ)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL rx_write_fuzzer_list)
endif()

# Under Wine the tests share one session, set up and torn down as ctest fixtures: worlds of
# their own (prefix copy, Xvfb, persistent wineserver), one program in each at a time.
if(RX_RUN_TESTS AND CMAKE_CROSSCOMPILING_EMULATOR)
  add_test(NAME wine_session_start
           COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --start ${CMAKE_BINARY_DIR} --worlds auto)
  add_test(NAME wine_session_stop COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --stop ${CMAKE_BINARY_DIR})
  set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine_session TIMEOUT 300)
  set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine_session)
  set(RX_WINE_FIXTURE wine_session)
endif()
