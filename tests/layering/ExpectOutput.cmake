# Runs a program and fails unless it exits with EXIT_CODE and prints exactly the EXPECTED file.
#   cmake -DPROGRAM=<program> -DARGUMENT=<argument> -DEXIT_CODE=<n> -DEXPECTED=<file> -P ExpectOutput.cmake
execute_process(COMMAND "${PROGRAM}" "${ARGUMENT}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(READ "${EXPECTED}" expected)
if(NOT rc EQUAL EXIT_CODE OR NOT out STREQUAL expected)
  message(FATAL_ERROR "${PROGRAM} ${ARGUMENT} exited with ${rc} (expected ${EXIT_CODE}) and printed\n"
    "${out}${err}\ninstead of\n${expected}")
endif()
