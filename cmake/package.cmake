# The user's packages, two ZIPs (cmake --build --preset windows --target package):
#   Orrindale-<version>-win64.zip        the plug-in, settings.json (the example) and INSTALL.txt
#                                        at its root: what goes into the host engine's folders;
#   Orrindale-<version>-win64-bench.zip  the host simulator, its motion recorder and their
#                                        documents, for trying the plug-in without the engine.
# Each holds one install component alone, so nothing that another part of the build installs can
# slip into it. The recorder, a TiltruneMI64.dll, is kept out of the plug-in's package and lies in
# the bench's in a folder of its own whose name and README.txt say what it is, so that it is not
# copied beside the host engine for the platform's library.
install(TARGETS Orrindale
  RUNTIME DESTINATION . COMPONENT plugin
  LIBRARY DESTINATION . COMPONENT plugin
  ARCHIVE DESTINATION lib COMPONENT development EXCLUDE_FROM_ALL)

# The text files go in with Windows line ends, whatever the checkout has.
set(crlf_dir ${CMAKE_BINARY_DIR}/package-text)
function(orrindale_crlf source name)
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${crlf_dir}/${name} "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

orrindale_crlf(${PROJECT_SOURCE_DIR}/settings/settings.example.json plugin/settings.json)
orrindale_crlf(${PROJECT_SOURCE_DIR}/docs/INSTALL.txt plugin/INSTALL.txt)
install(FILES ${crlf_dir}/plugin/settings.json ${crlf_dir}/plugin/INSTALL.txt
  DESTINATION . COMPONENT plugin)

set(CPACK_COMPONENTS_ALL plugin)
if(TARGET orrindale-host)
  orrindale_crlf(${PROJECT_SOURCE_DIR}/docs/BENCH.txt bench/README.txt)
  # The documents it holds name one another by their places in it, the bench's root.
  foreach(document scenario-format.md capture-format.md shaping.md)
    orrindale_crlf(${PROJECT_SOURCE_DIR}/docs/${document} bench/${document})
  endforeach()
  orrindale_crlf(${PROJECT_SOURCE_DIR}/docs/RECORDER.txt recorder/README.txt)
  install(TARGETS orrindale-host RUNTIME DESTINATION . COMPONENT bench)
  # --report runs these beside the simulator, with the Python that the machine has.
  orrindale_crlf(${PROJECT_SOURCE_DIR}/tools/drive-report.py bench/drive-report.py)
  orrindale_crlf(${PROJECT_SOURCE_DIR}/tools/plot-drive.py bench/plot-drive.py)
  orrindale_crlf(${PROJECT_SOURCE_DIR}/tools/send_times.py bench/send_times.py)
  install(FILES ${crlf_dir}/bench/README.txt ${crlf_dir}/bench/scenario-format.md
    ${crlf_dir}/bench/capture-format.md ${crlf_dir}/bench/shaping.md
    ${PROJECT_SOURCE_DIR}/docs/shaping.png
    ${crlf_dir}/bench/drive-report.py ${crlf_dir}/bench/plot-drive.py
    ${crlf_dir}/bench/send_times.py
    DESTINATION . COMPONENT bench)
  install(TARGETS orrindale_motion_recorder
    RUNTIME DESTINATION ${ORRINDALE_RECORDER_FOLDER} COMPONENT bench
    LIBRARY DESTINATION ${ORRINDALE_RECORDER_FOLDER} COMPONENT bench
    ARCHIVE DESTINATION lib COMPONENT development EXCLUDE_FROM_ALL)
  install(FILES ${crlf_dir}/recorder/README.txt
    DESTINATION ${ORRINDALE_RECORDER_FOLDER} COMPONENT bench)
  list(APPEND CPACK_COMPONENTS_ALL bench)
endif()

if(WIN32)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_SYSTEM_NAME ${CMAKE_SYSTEM_NAME})
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_VENDOR Orrindale)
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
# One ZIP per component: the plug-in's under the package's own name, the bench's with -bench.
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_ARCHIVE_PLUGIN_FILE_NAME ${CPACK_PACKAGE_FILE_NAME})
set(CPACK_ARCHIVE_BENCH_FILE_NAME ${CPACK_PACKAGE_FILE_NAME}-bench)
include(CPack)
