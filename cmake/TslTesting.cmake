# Test registration shared by every subsystem's tests.
#
# tsl_gtest(NAME SOURCES a.cpp ... [LIBS lib ...] [DISPLAY] [SERIAL] [LABELS l ...] [COST c])
#   a GoogleTest executable run as one ctest test (GTEST_SKIP in a run
#   without failures makes it skipped). DISPLAY gives it a private
#   Xvfb of its own (and under wine a private copy of the run's prefix);
#   SERIAL keeps it from running beside other SERIAL tests (for tests that
#   load the whole machine or share some other resource).
# tsl_script_test(NAME COMMAND cmd ... [DISPLAY] [SERIAL] [OWN_PREFIX] [LABELS l ...] [COST c])
#   any command, usually a Python end-to-end script; same options, and
#   OWN_PREFIX gives a Windows test a private copy of the run's prefix (and
#   so a wine server of its own) without a display, for a test that keeps
#   one server busy for long.
# Programs ending in .exe are run through wine by the runner.
#
# Every test carries the label of its build, `wine` (the Windows build under
# wine) or `native` (the native builds, with and without the sanitizers),
# and `display` when it has an X server of its own, beside the LABELS it is
# given (`e2e` for the window scenarios): `ctest --preset win64 -L e2e` runs
# a subset. COST orders a fresh run, where ctest knows no timings yet: tests
# of a higher cost start first, so that the longest ones do not start last.

set(TSL_TEST_RUNNER ${CMAKE_SOURCE_DIR}/tests/support/run-test.sh)

# The tests' own code is compiled with line tables only (-g1) instead of the
# full debug information of the build type: GCC and Clang generate the same
# code at every -g level, and a backtrace or a sanitizer's report still names
# each function, file and line, but the compiler spends a third less time on
# the large test files. The folders that hold tests add these options
# (tsl_test_compile_options()); the libraries under test keep their flags.
set(TSL_TEST_COMPILE_OPTIONS)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(TSL_TEST_COMPILE_OPTIONS $<$<COMPILE_LANGUAGE:C,CXX>:-g1>)
endif()
macro(tsl_test_compile_options)
  add_compile_options(${TSL_TEST_COMPILE_OPTIONS})
endmacro()

# The longest tests, with the seconds each took in a fresh run of
# scripts/test.sh (the most of the three builds; 15 cores, three presets side
# by side, 2027-01-03). A test named here starts by this cost whatever COST
# its folder gives it, so that on a fresh clone the longest ones start first
# and the last minutes are not spent waiting for one of them alone.
set(TSL_TEST_COSTS
  walk_fault_test 166 e2e_screenshot_long_scan 47 report_scan_options_test 43 install_deb_test 41
  e2e_close_after_click 41 report_dirs_test 37 e2e_rescan_during_scan 36 harness_cli 31 walk_test 28
  report_import_test 27 e2e_close_busy_screenshot 27 size_tree_test 25 report_tree_test 25
  report_cli_test 24 x11_display_test 22 e2e_screenshot 22 report_export_test 21 x11_threads_test 19
  e2e_paste_large 18 report_types_test 17 report_save_test 17 e2e_browse_refresh 17 x11_sizes_test 15
  widget_draw_test 15 e2e_trash_file 15 e2e_open 15 e2e_map_enter 15 e2e_browse_sort 15)

function(tsl__add name)
  cmake_parse_arguments(T "DISPLAY;SERIAL;OWN_PREFIX" "COST" "COMMAND;LABELS" ${ARGN})
  list(FIND TSL_TEST_COSTS ${name} at)
  if(at GREATER -1)
    math(EXPR at "${at} + 1")
    list(GET TSL_TEST_COSTS ${at} T_COST)
  endif()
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
  if(T_OWN_PREFIX)
    list(APPEND flags --own-prefix)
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
