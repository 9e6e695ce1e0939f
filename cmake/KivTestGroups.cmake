# Run by CTest before the tests (through a test include file that
# kiv_test_groups() writes): lists the tests of one GoogleTest program and
# registers them in groups, each group one run of the program over up to
# GROUP tests of one suite, in their order. Every test program is a process
# with sanitizers, a Qt application and a font database to start and a leak
# check to end: paid once a group, not once a test.
#
# Variables: EXE, OUT (the file of add_test calls it writes), WORKDIR,
# PREFIX, FILTER (a --gtest_filter for the listing), GROUP, TIMEOUT (per
# test), ENVIRONMENT, LABELS.

if(EXISTS "${OUT}" AND NOT "${EXE}" IS_NEWER_THAN "${OUT}")
  return()
endif()

set(_args --gtest_list_tests)
if(FILTER)
  list(APPEND _args "--gtest_filter=${FILTER}")
endif()
execute_process(COMMAND "${EXE}" ${_args}
                WORKING_DIRECTORY "${WORKDIR}"
                TIMEOUT 120
                OUTPUT_VARIABLE _list
                ERROR_VARIABLE _err
                RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  # A program that cannot list its tests is one failing test, so that
  # the run says so and goes on with the others.
  get_filename_component(_name "${EXE}" NAME)
  file(WRITE "${OUT}"
       "add_test([=[${PREFIX}${_name}.ListsItsTests]=] [=[${EXE}]=] --gtest_list_tests)\n")
  return()
endif()

# Registers the tests gathered so far as one group (or one test).
macro(_kiv_flush)
  if(_tests)
    list(LENGTH _tests _n)
    string(REPLACE ";" ":" _filter "${_tests}")
    if(_n EQUAL 1)
      set(_name "${PREFIX}${_tests}")
    else()
      math(EXPR _part "${_part} + 1")
      set(_name "${PREFIX}${_suite}#${_part}")
    endif()
    # Each test's own limit, at least a quarter of an hour (a whole run of
    # the console's steps takes minutes on a machine loaded several times
    # over) and up to half an hour for the group: a test that hangs costs
    # the run no more than that.
    math(EXPR _timeout "${TIMEOUT} * ${_n}")
    if(_timeout LESS 900)
      set(_timeout 900)
    endif()
    if(_timeout GREATER 1800)
      set(_timeout 1800)
    endif()
    string(APPEND _out
      "add_test([=[${_name}]=] [=[${EXE}]=] [=[--gtest_filter=${_filter}]=])\n"
      "set_tests_properties([=[${_name}]=] PROPERTIES WORKING_DIRECTORY [=[${WORKDIR}]=] "
      "TIMEOUT ${_timeout} ENVIRONMENT [=[${ENVIRONMENT}]=] LABELS [=[${LABELS}]=]")
    if(_n EQUAL 1)
      # A single test that skips shows as skipped; in a group the skips
      # are listed in the program's output (and by the test script).
      string(APPEND _out " SKIP_REGULAR_EXPRESSION [=[\\[  SKIPPED \\]]=]")
    endif()
    string(APPEND _out ")\n")
    set(_tests "")
  endif()
endmacro()

set(_out "")
set(_suite "")
set(_tests "")
set(_part 0)
string(REPLACE "\n" ";" _lines "${_list}")
foreach(_line IN LISTS _lines)
  # Comments (parameters, type parameters) follow a '#'.
  string(REGEX REPLACE " *#.*" "" _line "${_line}")
  if(_line MATCHES "^([^ ]+)\\.$")
    _kiv_flush()
    set(_suite "${CMAKE_MATCH_1}")
    set(_part 0)
  elseif(_line MATCHES "^  ([^ ]+)$")
    set(_test "${CMAKE_MATCH_1}")
    if(_suite MATCHES "(^|/)DISABLED_" OR _test MATCHES "^DISABLED_")
      continue()
    endif()
    list(APPEND _tests "${_suite}.${_test}")
    list(LENGTH _tests _n)
    if(_n GREATER_EQUAL GROUP)
      _kiv_flush()
    endif()
  endif()
endforeach()
_kiv_flush()
file(WRITE "${OUT}" "${_out}")
