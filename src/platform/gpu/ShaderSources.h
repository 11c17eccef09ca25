#pragma once
// The GLSL sources under src/shaders, embedded in the binary at build time
// (cmake/EmbedShaders.cmake) under their paths relative to that folder
// ("canvas/compose.frag"). A source may pull in a shared one with a line
// `#include "common/blend.glsl"`; shaderSource resolves those lines.

#include "platform/base/Expected.h"

#include <span>
#include <string>
#include <string_view>

namespace lv::gpu {

struct EmbeddedShader {
    std::string_view name;
    std::string_view text;
};

// Every embedded source, sorted by name.
std::span<const EmbeddedShader> embeddedShaders();

// The embedded source of that name as written, or nothing.
std::string_view embeddedShader(std::string_view name);

// The source of that name with its `#include "x"` lines replaced by the
// embedded sources they name (nested up to 8 deep; a missing name or deeper
// nesting is an error naming the file).
Expected<std::string, std::string> shaderSource(std::string_view name);
// The same for a source given as text (tests, generated variants).
Expected<std::string, std::string> resolveShaderIncludes(std::string_view text, std::string_view name);

} // namespace lv::gpu
