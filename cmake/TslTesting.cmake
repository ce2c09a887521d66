# Test registration shared by every subsystem's tests.
#
# tsl_gtest(NAME SOURCES a.cpp ... [LIBS lib ...] [DISPLAY] [SERIAL] [LABELS l ...] [COST c])
#   a GoogleTest executable run as one ctest test (GTEST_SKIP in a run
#   without failures makes it skipped). DISPLAY gives it a private
#   Xvfb of its own (and under wine a private copy of the run's prefix);
#   SERIAL keeps it from running beside other SERIAL tests (for tests that
#   load the whole machine or share some other resource).
# tsl_script_test(NAME COMMAND cmd ... [DISPLAY] [SERIAL] [LABELS l ...] [COST c])
#   any command, usually a Python end-to-end script; same options.
# Programs ending in .exe are run through wine by the runner.
#
# Every test carries the label of its build, `wine` (the Windows build under
# wine) or `native` (the native builds, with and without the sanitizers),
# and `display` when it has an X server of its own, beside the LABELS it is
# given (`e2e` for the window scenarios): `ctest --preset win64 -L e2e` runs
# a subset. COST orders a fresh run, where ctest knows no timings yet: tests
# of a higher cost start first, so that the longest ones do not start last.

set(TSL_TEST_RUNNER ${CMAKE_SOURCE_DIR}/tests/support/run-test.sh)

function(tsl__add name)
  cmake_parse_arguments(T "DISPLAY;SERIAL" "COST" "COMMAND;LABELS" ${ARGN})
  set(flags)
  set(labels ${T_LABELS})
  if(WIN32)
    list(APPEND labels wine)
  else()
    list(APPEND labels native)
  endif()
  if(T_DISPLAY)
    list(APPEND flags --display)
    list(APPEND labels display)
  endif()
  add_test(NAME ${name} COMMAND ${TSL_TEST_RUNNER} ${flags} -- ${T_COMMAND})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "TSL_BUILD_DIR=${CMAKE_BINARY_DIR};TSL_SOURCE_DIR=${CMAKE_SOURCE_DIR};TSL_PLATFORM=${TSL_PLATFORM}"
    LABELS "${labels}"
    # A test that cannot run here (no wine prefix, a mount refused, a case
    # this build has not got) exits with 125, which ctest reports as skipped.
    SKIP_RETURN_CODE 125)
  if(T_SERIAL)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK x_display_focus)
  endif()
  if(T_COST)
    set_tests_properties(${name} PROPERTIES COST ${T_COST})
  endif()
endfunction()

function(tsl_gtest name)
  cmake_parse_arguments(T "DISPLAY;SERIAL" "COST" "SOURCES;LIBS;LABELS" ${ARGN})
  # GoogleTest's main, but a run with a skipped test and no failure exits 125.
  if(NOT TARGET tsl_gtest_main)
    add_library(tsl_gtest_main STATIC ${CMAKE_SOURCE_DIR}/tests/support/gtest_main.cpp)
    target_link_libraries(tsl_gtest_main PUBLIC GTest::gtest)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tsl_gtest_main)
  set(opts)
  if(T_DISPLAY)
    list(APPEND opts DISPLAY)
  endif()
  if(T_SERIAL)
    list(APPEND opts SERIAL)
  endif()
  if(T_COST)
    list(APPEND opts COST ${T_COST})
  endif()
  tsl__add(${name} ${opts} COMMAND $<TARGET_FILE:${name}> LABELS ${T_LABELS})
endfunction()

function(tsl_script_test name)
  tsl__add(${name} ${ARGN})
endfunction()
