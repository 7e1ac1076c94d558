# The built-in Earth picture: res/earth.bmp's bytes compiled into velmora-tiles
# as a byte array, so the program needs no file beside it. Included by
# cli/CMakeLists.txt, this file adds a build step that reruns it as a script
# (cmake -P) whenever earth.bmp or this file changes; as a script it writes
# the source file.
if(CMAKE_SCRIPT_MODE_FILE)
    file(READ "${EARTH_BMP}" hex HEX)
    string(LENGTH "${hex}" digits)
    math(EXPR size "${digits} / 2")
    # Lines of 16 bytes, then every byte as 0xNN.
    string(REPEAT "[0-9a-f]" 32 line)
    string(REGEX REPLACE "(${line})" "\\1\n" hex "${hex}")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    file(WRITE "${EARTH_CPP}.new"
        "// Made by cli/embed_earth.cmake from res/earth.bmp; do not edit.\n"
        "#include <cstddef>\n"
        "#include <cstdint>\n"
        "\n"
        "extern const uint8_t EARTH_BMP_BYTES[];\n"
        "extern const size_t EARTH_BMP_SIZE;\n"
        "\n"
        "const uint8_t EARTH_BMP_BYTES[] = {\n${bytes}};\n"
        "const size_t EARTH_BMP_SIZE = ${size};\n")
    # Written whole under another name first: a build stopped halfway leaves
    # no truncated source behind.
    file(RENAME "${EARTH_CPP}.new" "${EARTH_CPP}")
    return()
endif()

set(VELMORA_EARTH_BMP ${PROJECT_SOURCE_DIR}/res/earth.bmp)
set(VELMORA_EARTH_CPP ${CMAKE_CURRENT_BINARY_DIR}/earth_bmp_bytes.cpp)
add_custom_command(
    OUTPUT ${VELMORA_EARTH_CPP}
    COMMAND ${CMAKE_COMMAND} -DEARTH_BMP=${VELMORA_EARTH_BMP} -DEARTH_CPP=${VELMORA_EARTH_CPP}
            -P ${CMAKE_CURRENT_LIST_FILE}
    DEPENDS ${VELMORA_EARTH_BMP} ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "Embedding res/earth.bmp"
    VERBATIM)
target_sources(velmora_cli PRIVATE ${VELMORA_EARTH_CPP})
