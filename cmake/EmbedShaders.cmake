# Writes the GLSL sources under SHADER_DIR into one C++ source (OUTPUT) as
# raw string literals, each under its path relative to SHADER_DIR, so that
# the programs are compiled at run time from text that ships in the binary.
# Run as: cmake -DSHADER_DIR=<dir> -DOUTPUT=<file.cpp> -P EmbedShaders.cmake
file(GLOB_RECURSE files RELATIVE ${SHADER_DIR}
  ${SHADER_DIR}/*.comp ${SHADER_DIR}/*.vert ${SHADER_DIR}/*.frag ${SHADER_DIR}/*.glsl)
list(SORT files)
set(entries "")
foreach(name IN LISTS files)
  file(READ ${SHADER_DIR}/${name} text)
  string(FIND "${text}" ")lvglsl\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${name} holds the literal's closing delimiter")
  endif()
  string(APPEND entries "    {\"${name}\", R\"lvglsl(${text})lvglsl\"},\n")
endforeach()
set(content "// Generated from src/shaders by cmake/EmbedShaders.cmake; do not edit.
#include \"platform/gpu/ShaderSources.h\"

namespace lv::gpu {

namespace {
const EmbeddedShader embeddedShaderTable[] = {
${entries}    {{}, {}},
};
} // namespace

std::span<const EmbeddedShader> embeddedShaders()
{
    return {embeddedShaderTable, std::size(embeddedShaderTable) - 1};
}

} // namespace lv::gpu
")
file(WRITE ${OUTPUT}.tmp "${content}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
