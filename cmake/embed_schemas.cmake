# Writes OUTPUT, a C++ file holding each of the SCHEMAS files (a list of
# paths) as an array of bytes, and the table validation/embedded_schema.cc
# looks them up in by file name: the programs carry the service's invoice
# schema inside them.
set(arrays "")
set(rows "")
set(index 0)
foreach(schema IN LISTS SCHEMAS)
  get_filename_component(name "${schema}" NAME)
  file(READ "${schema}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND arrays "const unsigned char kSchema${index}[] = {\n${bytes}};\n")
  string(APPEND rows "    {\"${name}\", {reinterpret_cast<const char*>(kSchema${index}), ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Made by cmake/embed_schemas.cmake from validation/schema-3.0; do not edit.
#include \"validation/embedded_schema.h\"

namespace validation {
namespace {
${arrays}
const EmbeddedFile kFiles[] = {
${rows}};
}  // namespace

std::span<const EmbeddedFile> embeddedSchemaFiles() { return kFiles; }

}  // namespace validation
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
