# Lists the test functions of a QtTest program and writes one CTest test per function, named
# SUITE.function, to OUTPUT. Run after the program is built (see CMakeLists.txt).
#   -D TEST_EXECUTABLE=... -D SUITE=... -D OUTPUT=... -D TIMEOUT=...
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen "${TEST_EXECUTABLE}" -functions
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} -functions failed (${status}): ${errors}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)\\(\\)$")
    set(function "${CMAKE_MATCH_1}")
    string(APPEND script
      "add_test([=[${SUITE}.${function}]=] [==[${TEST_EXECUTABLE}]==] [=[${function}]=])\n"
      "set_tests_properties([=[${SUITE}.${function}]=] PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen TIMEOUT ${TIMEOUT})\n")
  endif()
endforeach()
if(script STREQUAL "")
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test functions")
endif()
file(WRITE "${OUTPUT}" "${script}")
