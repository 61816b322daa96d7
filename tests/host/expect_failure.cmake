# Runs the host simulator on a command line, scenario, settings file or plug-in that must be
# refused, or a run that must fail, and checks the refusal: the exit status, the message on
# standard error, and the output folder as an earlier run left it, every file byte for byte and
# nothing added (run B's compared/ folder and a component folder of its own included).
# Arguments: -DCOMMAND=<emulator|...|orrindale-host> (a list joined by '|'), -DARGS=<arguments|...>,
# -DOUT=<output folder>, -DMESSAGE=<regular expression>; optional: -DSTATUS=<exit status, 2 when
# not given>, -DNOT_MESSAGE=<regular expression standard error must not match>.
string(REPLACE "|" ";" command "${COMMAND}")
string(REPLACE "|" ";" args "${ARGS}")
if(NOT DEFINED STATUS)
  set(STATUS 2)
endif()
# What an earlier run with --compare, --settings, --report and --window-shot 5 leaves.
set(earlier telemetry.csv host.log library-journal.txt summary.txt spikes.csv send-times.csv
  report.html window-5.png window-5.txt scope-5.png scope-5.txt component/settings.json
  compared/telemetry.csv compared/host.log compared/summary.txt compared/component/settings.json)
file(REMOVE_RECURSE "${OUT}")
foreach(name ${earlier})
  file(WRITE "${OUT}/${name}" "${name}, left by an earlier run\n")
endforeach()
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
file(GLOB_RECURSE left RELATIVE "${OUT}" "${OUT}/*")
list(SORT left)
set(expected ${earlier})
list(SORT expected)
if(NOT left STREQUAL expected)
  message(FATAL_ERROR "the output folder holds ${left}, not the earlier run's ${expected}")
endif()
foreach(name ${earlier})
  file(READ "${OUT}/${name}" text)
  if(NOT text STREQUAL "${name}, left by an earlier run\n")
    message(FATAL_ERROR "the earlier run's ${name} was changed: ${text}")
  endif()
endforeach()
