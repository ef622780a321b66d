# cmake -DOUTPUT=file.cpp -DFOLDER=build/po -DLANGUAGES=en,ru -P embed_catalogues.cmake
# Writes the compiled catalogues' bytes into a source file that defines embedded_catalogue, so
# that every program carries its catalogues and reads them with no gettext run time.
set(source "// Made by the build from po/*.po (cmake/embed_catalogues.cmake): do not edit.\n")
string(APPEND source "#include \"text/embedded_catalogues.h\"\n\nnamespace dialmeter {\nnamespace {\n")
set(cases "")
string(REPLACE "," ";" languages "${LANGUAGES}")
foreach(language IN LISTS languages)
    set(file "${FOLDER}/${language}.mo")
    file(READ "${file}" hex HEX)
    string(LENGTH "${hex}" digits)
    math(EXPR size "${digits} / 2")
    # Sixteen bytes a line.
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
    string(APPEND source "\nconst unsigned char k_${language}[${size}] = {\n${bytes}\n};\n")
    string(APPEND cases "        case Language::${language}:\n            return k_${language};\n")
endforeach()
string(APPEND source "\n}  // namespace\n\nstd::span<const unsigned char> embedded_catalogue(Language language) {\n")
string(APPEND source "    switch (language) {\n${cases}        default:\n            break;\n    }\n")
string(APPEND source "    return {};\n}\n\n}  // namespace dialmeter\n")
file(WRITE "${OUTPUT}.new" "${source}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
