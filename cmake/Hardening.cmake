# Debian's hardening flags, as dpkg-buildflags gives them with hardening=+all, for every target
# of a build without sanitizers: the program, its online module and the tests all run with what
# the package ships, whether built by ./scripts/run.sh, for `cmake --install` or for the package.
#   _FORTIFY_SOURCE=2          checked variants of the string and memory functions (needs -O1 or
#                              more, so not in Debug builds)
#   -fstack-protector-strong   a canary in every function with a local array or address taken
#   -fstack-clash-protection   large stack frames probed page by page
#   -fcf-protection            indirect branch and return tracking (x86 only)
#   -Werror=format-security    no format string that is not a literal without arguments
#   PIE, -z relro -z now       the address-space layout randomised; relocations resolved at start
#                              and the tables they live in made read-only (full RELRO, BIND_NOW)
# Sanitizer and fuzz builds keep their own flags: the sanitizers replace the same functions
# _FORTIFY_SOURCE checks and would report through the wrong layer.
#
# Included from the top-level CMakeLists.txt before the targets are made.

option(KORVEX_HARDENING "Build with Debian's hardening flags (not with sanitizers or fuzzing)" ON)

if(NOT KORVEX_HARDENING)
  return()
endif()
if(KORVEX_SANITIZE OR KORVEX_BUILD_FUZZ)
  message(STATUS "Hardening flags: off, the sanitizers bring their own")
  return()
endif()

include(CheckCXXCompilerFlag)

# A compiler that defines _FORTIFY_SOURCE itself would warn about the redefinition.
add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "KORVEX_HAS${flag}" supported)
  check_cxx_compiler_flag(${flag} ${supported})
  if(${supported})
    add_compile_options(${flag})
  endif()
endforeach()

# Position-independent executables; libraries that are shared are PIC anyway. Static libraries
# are compiled as PIE rather than PIC: they end up only in executables here, and PIC would make
# every global function interposable and keep it from being inlined.
add_compile_options("$<$<IN_LIST:$<TARGET_PROPERTY:TYPE>,EXECUTABLE;STATIC_LIBRARY;OBJECT_LIBRARY>:-fPIE>")
add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>")
add_link_options(-Wl,-z,relro -Wl,-z,now)
message(STATUS "Hardening flags: on")
