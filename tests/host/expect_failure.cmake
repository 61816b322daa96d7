# Runs the host simulator on a command line or scenario that must be refused and checks the
# refusal: the exit status, the message on standard error, and no result left in the output
# folder (not even one from an earlier run). Arguments: -DCOMMAND=<emulator|...|orrindale-host>
# (a list joined by '|'), -DARGS=<arguments|...>, -DOUT=<output folder>, -DMESSAGE=<regular
# expression>; optional: -DSTATUS=<exit status, 2 when not given>, -DNOT_MESSAGE=<regular
# expression standard error must not match>, -DUNTOUCHED=ON for a refusal that comes before the
# output folder is looked at, which must then keep what the earlier run left.
string(REPLACE "|" ";" command "${COMMAND}")
string(REPLACE "|" ";" args "${ARGS}")
if(NOT DEFINED STATUS)
  set(STATUS 2)
endif()
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
file(WRITE "${OUT}/telemetry.csv" "left by an earlier run\n")
execute_process(COMMAND ${command} ${args}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "exit status ${status}; standard error:\n${err}")
if(NOT status EQUAL STATUS)
  message(FATAL_ERROR "exit status ${status}, expected ${STATUS}")
endif()
if(NOT err MATCHES "${MESSAGE}")
  message(FATAL_ERROR "standard error does not match: ${MESSAGE}")
endif()
if(DEFINED NOT_MESSAGE AND err MATCHES "${NOT_MESSAGE}")
  message(FATAL_ERROR "standard error matches what it must not: ${NOT_MESSAGE}")
endif()
file(GLOB left RELATIVE "${OUT}" "${OUT}/*")
if(UNTOUCHED)
  if(NOT left STREQUAL "telemetry.csv")
    message(FATAL_ERROR "the output folder was touched: it holds ${left}")
  endif()
elseif(left)
  message(FATAL_ERROR "files left in ${OUT}: ${left}")
endif()
