# Runs the host simulator on a scenario that must be refused and checks the refusal: exit status
# 2, the message on standard error, and no result left in the output folder (not even one from
# an earlier run). Arguments: -DCOMMAND=<emulator|...|orrindale-host> (a list joined by '|'),
# -DARGS=<arguments|...>, -DOUT=<output folder>, -DMESSAGE=<regular expression>.
string(REPLACE "|" ";" command "${COMMAND}")
string(REPLACE "|" ";" args "${ARGS}")
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
file(WRITE "${OUT}/telemetry.csv" "left by an earlier run\n")
execute_process(COMMAND ${command} ${args}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "exit status ${status}; standard error:\n${err}")
if(NOT status EQUAL 2)
  message(FATAL_ERROR "exit status ${status}, expected 2")
endif()
if(NOT err MATCHES "${MESSAGE}")
  message(FATAL_ERROR "standard error does not match: ${MESSAGE}")
endif()
file(GLOB left RELATIVE "${OUT}" "${OUT}/*")
if(left)
  message(FATAL_ERROR "files left in ${OUT}: ${left}")
endif()
