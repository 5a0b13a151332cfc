# Runs a test program with the system's temporary folder pointed at an empty folder of its own
# and fails when anything is left there afterwards (the tests' servers keep private keys there).
#   cmake -DPROGRAM=<test program> -DSCRATCH=<empty folder to use> -P LeavesNoTemporaryFiles.cmake
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "TMPDIR=${SCRATCH}" "${PROGRAM}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed (${rc}):\n${out}")
endif()
file(GLOB left RELATIVE "${SCRATCH}" "${SCRATCH}/*")
if(left)
  message(FATAL_ERROR "${PROGRAM} left behind in the temporary folder: ${left}")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
