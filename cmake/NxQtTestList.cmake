# Run by CTest before the tests (see nx_add_qtest): asks a built Qt Test executable for
# its test functions (`-functions`) and writes one add_test per function into OUTPUT.
# Each entry runs that function alone, every data row of it.
function(nx_qtest_list)
  cmake_parse_arguments(ARG "" "EXECUTABLE;PREFIX;WORKING_DIRECTORY;OUTPUT" "" ${ARGN})
  execute_process(
    COMMAND "${ARG_EXECUTABLE}" -functions
    WORKING_DIRECTORY "${ARG_WORKING_DIRECTORY}"
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE status
    TIMEOUT 60)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARG_EXECUTABLE} -functions failed (${status}):\n${listing}${errors}")
  endif()

  # One "name()" a line; anything else (a warning) is no test function.
  string(REGEX MATCHALL "(^|\n)[A-Za-z_][A-Za-z0-9_]*\\(\\)" lines "${listing}")
  set(content "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^\n?([A-Za-z0-9_]+)\\(\\)$" "\\1" function "${line}")
    set(test "${ARG_PREFIX}.${function}")
    string(APPEND content
      "add_test([==[${test}]==] [==[${ARG_EXECUTABLE}]==] [==[${function}]==])\n"
      "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${ARG_WORKING_DIRECTORY}]==])\n")
  endforeach()
  if(content STREQUAL "")
    message(FATAL_ERROR "${ARG_EXECUTABLE} -functions listed no test function:\n${listing}${errors}")
  endif()
  file(WRITE "${ARG_OUTPUT}" "${content}")
endfunction()
