# jsoncpp as orrindale::jsoncpp: Debian's package on Linux; for MinGW the static build that
# scripts/setup makes from Debian's source package (JSONCPP_MINGW_ROOT).
if(WIN32)
  set(JSONCPP_MINGW_ROOT "$ENV{HOME}/.cache/orrindale/mingw" CACHE PATH
      "Where scripts/setup installed jsoncpp built for MinGW")
  # The cache lies outside the MinGW find root, so it is searched as it is, not re-rooted.
  find_path(JSONCPP_INCLUDE_DIR json/json.h PATHS ${JSONCPP_MINGW_ROOT}/include
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  find_library(JSONCPP_LIBRARY NAMES jsoncpp libjsoncpp.a PATHS ${JSONCPP_MINGW_ROOT}/lib
               NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT JSONCPP_INCLUDE_DIR OR NOT JSONCPP_LIBRARY)
    message(FATAL_ERROR "jsoncpp for MinGW not found under ${JSONCPP_MINGW_ROOT}: run scripts/setup")
  endif()
  add_library(orrindale::jsoncpp STATIC IMPORTED)
  set_target_properties(orrindale::jsoncpp PROPERTIES
    IMPORTED_LOCATION ${JSONCPP_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${JSONCPP_INCLUDE_DIR})
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
  add_library(orrindale::jsoncpp INTERFACE IMPORTED)
  set_target_properties(orrindale::jsoncpp PROPERTIES INTERFACE_LINK_LIBRARIES PkgConfig::JSONCPP)
endif()
