# Where the simulator looks for its recorder: in the folder recorder-not-the-motion-library beside
# itself. The simulator of the build tree names the recorder it found there in its log; a copy of
# it in a folder with no recorder says, on standard error, where the recorder was looked for.
# Arguments: -DEMULATOR=<a|b|...> (may be empty), -DHOST=<orrindale-host>, -DPLUGIN=<plug-in>,
# -DWORK=<a folder for the copy and the outputs>.
string(REPLACE "|" ";" emulator "${EMULATOR}")
set(place "recorder-not-the-motion-library[/\\\\]TiltruneMI64\\.dll")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/alone")

execute_process(COMMAND ${emulator} ${HOST} --quiet --frames 3 --out ${WORK}/out ${PLUGIN}
  RESULT_VARIABLE status ERROR_VARIABLE err)
file(READ "${WORK}/out/host.log" log)
if(NOT status EQUAL 0 OR NOT log MATCHES "host +motion recorder: [^\n]*${place}\n")
  message(FATAL_ERROR "beside the recorder: status ${status}, ${err}; the log:\n${log}")
endif()

get_filename_component(name "${HOST}" NAME)
file(COPY "${HOST}" DESTINATION "${WORK}/alone")
execute_process(COMMAND ${emulator} ${WORK}/alone/${name} --quiet --frames 3 --out ${WORK}/out-alone
                        ${PLUGIN}
  ERROR_VARIABLE err)
message(STATUS "without the recorder, standard error:\n${err}")
if(NOT err MATCHES "orrindale-host: no motion recorder at [^\n]*alone[/\\\\]${place}: the plug-in will not find its motion library\n")
  message(FATAL_ERROR "no word of the missing recorder and of where it was looked for")
endif()
