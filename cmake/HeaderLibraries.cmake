# Header-only libraries from Debian, as one imported target each for both builds.
# The Linux build takes a library's own CMake package where one is named. The Windows build
# must not see /usr/include (glibc's headers would stand in for MinGW's), so each library's
# folder is copied into the build tree and only that copy is on its include path; a newer
# Debian package is copied again at the next configure.
#
#   ctflash_header_library(TARGET <imported target> FOLDER <folder under /usr/include>
#                          [PACKAGE <CMake package> [VERSION <least version>]]
#                          [DEFINITIONS <what its users compile with>...])
#
# Without PACKAGE the Linux build takes the folder as it is in /usr/include (already on the
# compiler's path), with DEFINITIONS: for a library whose Debian package is set up as a
# compiled one but that is used here header-only.
function(ctflash_header_library)
  cmake_parse_arguments(ARG "" "TARGET;PACKAGE;FOLDER;VERSION" "DEFINITIONS" ${ARGN})
  if(TARGET ${ARG_TARGET})
    return()
  endif()
  if(NOT CMAKE_CROSSCOMPILING AND ARG_PACKAGE)
    find_package(${ARG_PACKAGE} ${ARG_VERSION} REQUIRED)
    return()
  endif()
  set(source /usr/include/${ARG_FOLDER})
  if(NOT IS_DIRECTORY ${source})
    message(FATAL_ERROR "${source} is missing: install the Debian package that holds it "
                        "(bash scripts/install-demo-deps.sh)")
  endif()
  add_library(${ARG_TARGET} INTERFACE IMPORTED GLOBAL)
  if(ARG_DEFINITIONS)
    set_target_properties(${ARG_TARGET} PROPERTIES
                          INTERFACE_COMPILE_DEFINITIONS "${ARG_DEFINITIONS}")
  endif()
  if(NOT CMAKE_CROSSCOMPILING)
    return()
  endif()
  set(copy ${CMAKE_BINARY_DIR}/host-headers)
  file(COPY ${source} DESTINATION ${copy})
  file(GLOB_RECURSE headers ${source}/*)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${headers})
  set_target_properties(${ARG_TARGET} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${copy})
endfunction()

ctflash_header_library(TARGET nlohmann_json::nlohmann_json PACKAGE nlohmann_json
                       FOLDER nlohmann VERSION 3.10)
# toml++ (Debian libtomlplusplus-dev), for the station file. Its Debian package builds it as a
# shared library, which the Windows build has no copy of: both builds compile it from its
# headers instead, and never link Debian's.
ctflash_header_library(TARGET tomlplusplus_header FOLDER toml++ DEFINITIONS TOML_HEADER_ONLY=1)
