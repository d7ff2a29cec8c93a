# ornivo_add_test(NAME SOURCES a.cpp ... LIBS lib ... [LABEL label] [GTEST])
# One executable per unit, run through tests/support/run-test.sh so a skipped case shows. Every
# test runs with a fixed locale and time zone, the offscreen Qt platform, and a home, XDG folders
# and temporary folder of its own, so no test touches the user's files and everything a test
# leaves behind is found under its home.
function(ornivo_add_test name)
  cmake_parse_arguments(T "GTEST" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} ornivo_test_support)
  if(T_GTEST)
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main)
  else()
    target_link_libraries(${name} PRIVATE Qt6::Test)
  endif()
  set(home ${CMAKE_BINARY_DIR}/testhome/${name})
  file(APPEND ${ORNIVO_TEST_HOMES_SCRIPT} "file(MAKE_DIRECTORY \"${home}/tmp\")\n")
  add_test(NAME ${name} COMMAND bash ${ORNIVO_TEST_RUNNER} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES
    LABELS "${T_LABEL}"
    SKIP_RETURN_CODE ${ORNIVO_SKIP_CODE}
    ENVIRONMENT "LANG=C.UTF-8;LC_ALL=C.UTF-8;TZ=UTC;QT_QPA_PLATFORM=offscreen;HOME=${home};XDG_CONFIG_HOME=${home}/config;XDG_DATA_HOME=${home}/data;TMPDIR=${home}/tmp;ORNIVO_TEST_HOME=${home}"
    FIXTURES_REQUIRED testhome)
endfunction()

# Creates the per-test home folders before any test runs; ornivo_add_test adds each one.
set(ORNIVO_TEST_HOMES_SCRIPT ${CMAKE_BINARY_DIR}/make_test_homes.cmake)
file(WRITE ${ORNIVO_TEST_HOMES_SCRIPT} "file(MAKE_DIRECTORY \"${CMAKE_BINARY_DIR}/testhome\")\n")
add_test(NAME make_test_homes COMMAND ${CMAKE_COMMAND} -P ${ORNIVO_TEST_HOMES_SCRIPT})
set_tests_properties(make_test_homes PROPERTIES FIXTURES_SETUP testhome SKIP_RETURN_CODE 77)

# Exit status 77 means "skipped" for every test: run-test.sh gives it for GTEST_SKIP and QSKIP,
# scripts give it themselves when a tool they need is missing, so no skip reads as "Passed".
# Tests added with add_test set it themselves (ORNIVO_SKIP_CODE); scripts/check-skips.py
# fails on a test without it.
set(ORNIVO_TEST_RUNNER ${CMAKE_CURRENT_LIST_DIR}/../tests/support/run-test.sh)
set(ORNIVO_SKIP_CODE 77)
