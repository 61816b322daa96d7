# The user's package, one ZIP: the plug-in, settings.json (the example) and INSTALL.txt at its
# root (cmake --build --preset windows --target package). Only the "plugin" component goes in,
# so nothing that another part of the build installs can slip into it.
install(TARGETS Orrindale
  RUNTIME DESTINATION . COMPONENT plugin
  LIBRARY DESTINATION . COMPONENT plugin
  ARCHIVE DESTINATION lib COMPONENT development EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/settings/settings.example.json
  DESTINATION . RENAME settings.json COMPONENT plugin)
install(FILES ${PROJECT_SOURCE_DIR}/docs/INSTALL.txt DESTINATION . COMPONENT plugin)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_VENDOR Orrindale)
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL plugin)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
include(CPack)
