# Read by cpack (CPACK_PROJECT_CONFIG_FILE) before it makes the Debian package: the Depends field
# from dpkg-shlibdeps, run on the built program and online module (cmake/Install.cmake names them).
# CPack's own run of dpkg-shlibdeps is off because it would add ldconfig calls to the maintainer
# scripts for any shared object below lib/, and the online module is private: the program loads it
# by its full path, so the loader's cache has nothing to learn from it.

if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
file(STRINGS ${CPACK_KORVEX_SHLIBDEPS_FILES} korvex_binaries)
set(korvex_arguments)
foreach(binary IN LISTS korvex_binaries)
  list(APPEND korvex_arguments -e${binary})
endforeach()
# dpkg-shlibdeps wants the folder of a source package: an empty debian/control will do.
file(MAKE_DIRECTORY ${CPACK_KORVEX_SHLIBDEPS_FOLDER}/debian)
file(WRITE ${CPACK_KORVEX_SHLIBDEPS_FOLDER}/debian/control "")
execute_process(COMMAND dpkg-shlibdeps -O ${korvex_arguments}
  WORKING_DIRECTORY ${CPACK_KORVEX_SHLIBDEPS_FOLDER}
  OUTPUT_VARIABLE korvex_substvars ERROR_VARIABLE korvex_errors RESULT_VARIABLE korvex_result
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT korvex_result EQUAL 0 OR NOT korvex_substvars MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps ${korvex_arguments} failed (${korvex_result}): ${korvex_errors}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
