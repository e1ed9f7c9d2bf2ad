# Header-only libraries from Debian, as one imported target each for both builds.
# The Linux build takes a library's own CMake package. The Windows build must not see
# /usr/include (glibc's headers would stand in for MinGW's), so each library's folder is
# copied into the build tree and only that copy is on its include path; a newer Debian
# package is copied again at the next configure.
#
#   ctflash_header_library(TARGET <imported target> PACKAGE <CMake package> FOLDER <folder
#                          under /usr/include> [VERSION <least version>])
function(ctflash_header_library)
  cmake_parse_arguments(ARG "" "TARGET;PACKAGE;FOLDER;VERSION" "" ${ARGN})
  if(TARGET ${ARG_TARGET})
    return()
  endif()
  if(NOT CMAKE_CROSSCOMPILING)
    find_package(${ARG_PACKAGE} ${ARG_VERSION} REQUIRED)
    return()
  endif()
  set(source /usr/include/${ARG_FOLDER})
  if(NOT IS_DIRECTORY ${source})
    message(FATAL_ERROR "${source} is missing: install the Debian package that holds it "
                        "(bash scripts/install-deps.sh)")
  endif()
  set(copy ${CMAKE_BINARY_DIR}/host-headers)
  file(COPY ${source} DESTINATION ${copy})
  file(GLOB_RECURSE headers ${source}/*)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${headers})
  add_library(${ARG_TARGET} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${ARG_TARGET} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${copy})
endfunction()

ctflash_header_library(TARGET nlohmann_json::nlohmann_json PACKAGE nlohmann_json
                       FOLDER nlohmann VERSION 3.10)
