# Compiles a resource file into a library as a gzip-compressed byte array.
#
# Included: korvex_embed_resource(<target> <file> <NAME>) adds a generated source to <target> that
# defines kKorvexResource<NAME> and kKorvexResource<NAME>Size. The stream is made with `gzip -9 -n`:
# no name, modification time 0, flags 0, operating-system byte 3, so the build is reproducible.
# Run as a script (-P) it does the generating itself.

if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND "${GZIP}" -9 -n -c
                  INPUT_FILE "${INPUT}" OUTPUT_FILE "${OUTPUT}.gz" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${INPUT}: ${status}")
  endif()
  file(READ "${OUTPUT}.gz" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  file(WRITE "${OUTPUT}.tmp"
    "// Generated from ${INPUT} at build time; do not edit.\n"
    "#include <cstddef>\n\n"
    "extern const unsigned char kKorvexResource${NAME}[];\n"
    "extern const std::size_t kKorvexResource${NAME}Size;\n\n"
    "const unsigned char kKorvexResource${NAME}[] = {\n    ${bytes}\n};\n"
    "const std::size_t kKorvexResource${NAME}Size = ${size};\n")
  file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
  file(REMOVE "${OUTPUT}.gz")
  return()
endif()

find_program(KORVEX_GZIP gzip REQUIRED)

function(korvex_embed_resource target input name)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/generated/Resource.${name}.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DGZIP=${KORVEX_GZIP} -DINPUT=${input} -DOUTPUT=${output} -DNAME=${name}
            -P "${PROJECT_SOURCE_DIR}/cmake/KorvexEmbedResource.cmake"
    DEPENDS "${input}" "${PROJECT_SOURCE_DIR}/cmake/KorvexEmbedResource.cmake"
    COMMENT "Embedding ${input}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()
