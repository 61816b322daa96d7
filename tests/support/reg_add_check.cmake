# The motion library found through a registry value written as the platform software's installer
# writes it, with reg.exe under Wine: runs the LinkAfterRegAdd test case, then checks in Wine's
# loader trace the exact path that reached LoadLibraryW.
#   cmake -DEMULATOR=a|b -DTEST_EXE=... -DSTANDIN_DIR=<unix folder> -DTRAILING=ON|OFF -P reg_add_check.cmake
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(TO_NATIVE_PATH "${STANDIN_DIR}" native)
string(REPLACE "/" "\\" native "${native}")
set(folder "Z:${native}")
if(TRAILING)
  set(folder "${folder}\\")
endif()
set(key "HKLM\\SOFTWARE\\Wow6432Node\\Karvoss\\TiltrunePM")

execute_process(COMMAND ${emulator} reg add ${key} /v InstallationPath /t REG_SZ /d ${folder} /f
  RESULT_VARIABLE added OUTPUT_QUIET ERROR_QUIET)
if(NOT added EQUAL 0)
  message(FATAL_ERROR "reg add ${key} failed: ${added}")
endif()
set(ENV{WINEDEBUG} "-all,+module")
set(ENV{ORRINDALE_REG_ADD_FOLDER} "${folder}")
execute_process(COMMAND ${emulator} ${TEST_EXE} --gtest_filter=LinkAfterRegAdd.*
  RESULT_VARIABLE ran OUTPUT_VARIABLE out ERROR_VARIABLE trace)
set(ENV{WINEDEBUG} "-all")
execute_process(COMMAND ${emulator} reg delete ${key} /f OUTPUT_QUIET ERROR_QUIET)

if(NOT ran EQUAL 0 OR NOT out MATCHES "\\[  PASSED  \\] 1 test")
  message(FATAL_ERROR "LinkAfterRegAdd failed (${ran}):\n${out}")
endif()
# Wine's trace writes each backslash of the path doubled.
set(path "${folder}\\TiltruneMI64.dll")
string(REPLACE "\\" "\\\\" traced "${path}")
string(FIND "${trace}" "load_dll looking for L\"${traced}\"" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the loader was not asked for ${path}")
endif()
message(STATUS "the loader was asked for ${path}")
