# A machine whose registry names the platform's own library folder, as its installer writes it
# (reg.exe under Wine), holding the stand-in library: the simulator plays records.csv with capture
# turned on in a copy of the settings, and takes its records from the plug-in's capture. They
# must be the records that the recorder saw in the same drive (EXPECTED), and the stand-in must
# have been sent each of them.
#   cmake -DEMULATOR=a|b -DHOST=<orrindale-host.exe> -DPLUGIN=<Orrindale.dll> -DSTANDIN_DIR=<folder>
#         -DSCENARIO=<csv> -DOUT=<folder> -DEXPECTED=<telemetry.csv> -P installed_library_check.cmake
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(TO_NATIVE_PATH "${STANDIN_DIR}" native)
string(REPLACE "/" "\\" native "${native}")
set(folder "Z:${native}")
set(key "HKLM\\SOFTWARE\\Wow6432Node\\Karvoss\\TiltrunePM")
file(REMOVE_RECURSE "${OUT}")
set(journal "${OUT}-standin-journal.txt")
file(REMOVE "${journal}")

execute_process(COMMAND ${emulator} reg add ${key} /v InstallationPath /t REG_SZ /d ${folder} /f
  RESULT_VARIABLE added OUTPUT_QUIET ERROR_QUIET)
if(NOT added EQUAL 0)
  message(FATAL_ERROR "reg add ${key} failed: ${added}")
endif()
set(ENV{ORRINDALE_STANDIN_JOURNAL} "${journal}")
execute_process(COMMAND ${emulator} ${HOST} --quiet --out ${OUT} --scenario ${SCENARIO} ${PLUGIN}
  RESULT_VARIABLE status ERROR_VARIABLE err)
execute_process(COMMAND ${emulator} reg delete ${key} /f OUTPUT_QUIET ERROR_QUIET)
message(STATUS "exit status ${status}; standard error:\n${err}")

if(NOT status EQUAL 0)
  message(FATAL_ERROR "exit status ${status}")
endif()
if(NOT err MATCHES "capture turned on in a copy of the settings, [^\n]*seat[\\/]settings\\.json: the summary is taken from the plug-in's capture\n")
  message(FATAL_ERROR "standard error does not say that capture was turned on")
endif()
file(READ "${OUT}/summary.txt" summary)
if(NOT summary MATCHES "records sent      13 \\(running 9, idle 4\\)\n"
   OR NOT summary MATCHES "motion library    the platform's own, in [^\n]*standin[\\/]good; records from the plug-in's capture [^\n]*orrindale-capture-[0-9-]+\\.csv; the library's calls are not journalled\n"
   OR NOT summary MATCHES "  capture           Orrindale [^\n]*; ended: 13 frames written, 0 dropped\n")
  message(FATAL_ERROR "summary.txt:\n${summary}")
endif()
file(READ "${OUT}/telemetry.csv" records)
file(READ "${EXPECTED}" expected)
if(NOT records STREQUAL expected)
  message(FATAL_ERROR "the capture's records are not the recorder's:\n${records}\nexpected:\n${expected}")
endif()
file(STRINGS "${journal}" sends REGEX "^TiltruneMI_SendTelemetry")
list(LENGTH sends count)
if(NOT count EQUAL 13)
  message(FATAL_ERROR "the stand-in was sent ${count} records, not 13")
endif()
message(STATUS "13 records from the capture, as the recorder saw them; 13 sent to the stand-in")
