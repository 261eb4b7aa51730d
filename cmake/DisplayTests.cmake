# Tests that need a display: run under a virtual display (xvfb-run), with SESSION_BUS also on a
# private session bus (dbus-run-session). CI runs them as root inside a container, where the web
# engine's own sandbox cannot start, so it is switched off for these tests' processes only, which
# load nothing but the program's own pages; the toolkit's leaks at exit are not ours to report,
# nor (in a sanitized build) the web engine's shared pointers released through the program's
# copy of the standard library's code.
#
#   velloc_display_test(NAME name [SESSION_BUS] [TIMEOUT seconds] NEEDS var... MISSING "what"
#                       COMMAND command...)
#
# Where a variable NEEDS names is false (a program or package not found), the test is registered
# as skipped, saying "<name> skipped: <what> not found at configure time".
find_program(VELLOC_XVFB_RUN xvfb-run)
find_program(VELLOC_DBUS_RUN_SESSION dbus-run-session)

function(velloc_skipped_test name why)
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} -E echo "${name} skipped: ${why}")
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "${name} skipped")
endfunction()

function(velloc_display_test)
  cmake_parse_arguments(T "SESSION_BUS" "NAME;TIMEOUT;MISSING" "NEEDS;COMMAND" ${ARGN})
  set(needs VELLOC_XVFB_RUN ${T_NEEDS})
  if(T_SESSION_BUS)
    list(APPEND needs VELLOC_DBUS_RUN_SESSION)
  endif()
  foreach(need IN LISTS needs)
    if(NOT ${need})
      velloc_skipped_test(${T_NAME} "${T_MISSING} not found at configure time")
      return()
    endif()
  endforeach()
  set(runner ${VELLOC_XVFB_RUN} -a)
  if(T_SESSION_BUS)
    list(APPEND runner ${VELLOC_DBUS_RUN_SESSION} --)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${runner} ${T_COMMAND})
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} SKIP_REGULAR_EXPRESSION "${T_NAME} skipped"
    ENVIRONMENT "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1;ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1:suppressions=${CMAKE_SOURCE_DIR}/tests/e2e/toolkit-ubsan.supp")
endfunction()
