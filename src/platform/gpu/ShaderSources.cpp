/*
 * Finds embedded GLSL sources by name and expands their include lines into one flat text. The text
 * is copied line by line into a single output string, and each include line recurses into the
 * source it names. A failure comes back as a message, and the text gathered so far is dropped.
 */
#include "platform/gpu/ShaderSources.h"

#include <algorithm>

namespace lv::gpu {

namespace {

constexpr int maxIncludeDepth = 8;

Expected<void, std::string> appendResolved(std::string& out, std::string_view text, std::string_view name,
                                           int depth)
{
    // The starting text has depth 0, so eight nested includes pass and a ninth fails. This also
    // stops sources that include each other in a circle.
    if (depth > maxIncludeDepth)
        return unexpected(std::string(name) + ": includes nest deeper than " + std::to_string(maxIncludeDepth));
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // Steps past the newline, so a copied line keeps its own; a last line without one runs to
        // the end.
        const size_t next = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view line = text.substr(start, next - start);
        std::string_view trimmed = line;
        while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.remove_prefix(1);
        // There is no include-once rule: a source named twice is inserted twice.
        if (trimmed.starts_with("#include")) {
            const size_t open = trimmed.find('"');
            const size_t close = open == std::string_view::npos ? open : trimmed.find('"', open + 1);
            if (close == std::string_view::npos)
                return unexpected(std::string(name) + ": malformed #include line");
            const std::string_view included = trimmed.substr(open + 1, close - open - 1);
            const std::string_view body = embeddedShader(included);
            if (body.empty())
                return unexpected(std::string(name) + ": no embedded shader named " + std::string(included));
            auto nested = appendResolved(out, body, included, depth + 1);
            if (!nested) return nested;
            // Without this, an included text lacking a final newline would run into the line after
            // the include.
            if (!out.empty() && out.back() != '\n') out += '\n';
        } else {
            out.append(line);
        }
        start = next;
    }
    return {};
}

} // namespace

std::string_view embeddedShader(std::string_view name)
{
    const auto shaders = embeddedShaders();
    // The binary search needs the table sorted by this same comparison.
    const auto it = std::lower_bound(shaders.begin(), shaders.end(), name,
                                     [](const EmbeddedShader& s, std::string_view n) { return s.name < n; });
    // lower_bound gives the first name not less than the one sought, which may be a different
    // name.
    if (it == shaders.end() || it->name != name) return {};
    return it->text;
}

Expected<std::string, std::string> resolveShaderIncludes(std::string_view text, std::string_view name)
{
    std::string out;
    out.reserve(text.size());
    auto done = appendResolved(out, text, name, 0);
    if (!done) return unexpected(std::move(done).error());
    return out;
}

Expected<std::string, std::string> shaderSource(std::string_view name)
{
    const std::string_view text = embeddedShader(name);
    if (text.empty()) return unexpected("no embedded shader named " + std::string(name));
    return resolveShaderIncludes(text, name);
}

} // namespace lv::gpu
