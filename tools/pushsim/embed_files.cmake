# cmake -DBASE=<dir> -DFILES=<a|b|...> -DOUT=<file.cpp> -P embed_files.cmake
# Writes OUT, a C++ source with the files' bytes as pushsim::kEmbeddedFiles,
# each under its path below BASE.
string(REPLACE "|" ";" files "${FILES}")
set(src "// Generated from ${BASE} by embed_files.cmake; do not edit.\n#include \"embedded_file.h\"\n\nnamespace pushsim {\nnamespace {\n")
set(table "")
set(i 0)
foreach(f IN LISTS files)
    file(READ "${BASE}/${f}" hex HEX)
    file(SIZE "${BASE}/${f}" size)
    string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
    string(APPEND src "const unsigned char kData${i}[] = {${bytes}0};\n")
    string(APPEND table "    {\"${f}\", {reinterpret_cast<const char*>(kData${i}), ${size}}},\n")
    math(EXPR i "${i} + 1")
endforeach()
string(APPEND src "}  // namespace\n\nconst EmbeddedFile kEmbeddedFiles[] = {\n${table}};\n"
                  "const std::size_t kEmbeddedFileCount = ${i};\n\n}  // namespace pushsim\n")
# Write only on change, so an unchanged set does not rebuild its users.
if(EXISTS "${OUT}")
    file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL src)
    file(WRITE "${OUT}" "${src}")
endif()
