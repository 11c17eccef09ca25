#include "model/ProjectManifest.h"

#include "model/ProjectLayerRecordJson.h"
#include "platform/base/JsonFields.h"

#include <cmath>
#include <new>

namespace lv {

namespace {

// What readers decode first, from the same bytes as the whole manifest.
struct ProjectStoreHeader {
    std::string format;
    int64_t version = 0;
};

constexpr auto headerFields = json::table<ProjectStoreHeader>("the manifest",
    json::field("format", &ProjectStoreHeader::format),
    json::field("version", &ProjectStoreHeader::version));

constexpr auto manifestFields = json::table<ProjectManifest>("the manifest",
    json::field("format", &ProjectManifest::format),
    json::field("version", &ProjectManifest::version),
    json::field("colorSpace", &ProjectManifest::colorSpace),
    json::field("resolution", &ProjectManifest::resolution),
    json::field("documentID", &ProjectManifest::documentID),
    json::field("width", &ProjectManifest::width),
    json::field("height", &ProjectManifest::height),
    json::field("activeLayerID", &ProjectManifest::activeLayerID),
    json::field("layers", &ProjectManifest::layers, json::arrayOf(json::stored(projectLayerRecordFromJson))),
    json::field("guides", &ProjectManifest::guides, json::arrayOf(json::stored(canvasGuideFromJson))));

Unexpected<ProjectError> invalid() { return unexpected(ProjectError::of(ProjectError::Code::invalid)); }

// True when no array or object is nested deeper than `limit`, judged on the
// bytes before anything is parsed (brackets inside strings do not count).
bool nestingWithin(std::span<const uint8_t> bytes, int limit)
{
    int depth = 0;
    bool inString = false, escaped = false;
    for (const uint8_t c : bytes) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// A number too large for a double parses as an infinity; no stored value may
// be one. The nesting is bounded before this runs.
bool allNumbersFinite(const nlohmann::json& value)
{
    if (value.is_number_float()) return std::isfinite(value.get<double>());
    if (value.is_structured())
        for (const auto& element : value)
            if (!allNumbersFinite(element)) return false;
    return true;
}

} // namespace

StoredJson toJson(const ProjectManifest& manifest) { return json::encode(manifest, manifestFields); }

Expected<ProjectManifest, std::string> projectManifestFromJson(const nlohmann::json& value)
{
    return json::decode(value, manifestFields);
}

Expected<ProjectManifest, ProjectError> readProjectManifest(std::span<const uint8_t> bytes)
{
    if (!nestingWithin(bytes, maxManifestNesting)) return invalid();
    try {
        const nlohmann::json parsed = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (parsed.is_discarded() || !allNumbersFinite(parsed)) return invalid();
        const auto header = json::decode(parsed, headerFields);
        if (!header || header->format != projectFormatName) return invalid();
        if (header->version < minimumProjectVersion || header->version > currentProjectVersion)
            return unexpected(ProjectError::version(header->version));
        auto manifest = projectManifestFromJson(parsed);
        if (!manifest) return invalid();
        return std::move(*manifest);
    } catch (const std::bad_alloc&) {
        return unexpected(ProjectError::of(ProjectError::Code::tooLarge));
    } catch (const std::exception&) {
        return invalid();
    }
}

namespace {

// The text of the manifest's JSON: pretty printed with `indent`, compact when
// it is negative. nlohmann keeps object keys in a sorted map, so every level
// comes out in ascending key order either way. Text that is not UTF-8 (a name
// from an old file) is written with replacement characters rather than refused.
Expected<std::string, ProjectError> manifestText(const nlohmann::json& value, int indent)
{
    try {
        std::string text = value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
        text.push_back('\n');
        return text;
    } catch (const std::bad_alloc&) {
        return unexpected(ProjectError::of(ProjectError::Code::tooLarge));
    }
}

Expected<nlohmann::json, ProjectError> manifestJson(const ProjectManifest& manifest)
{
    auto value = toJson(manifest);
    if (!value) {
        ProjectError error = ProjectError::of(ProjectError::Code::unwritable);
        error.item = value.error();
        return unexpected(std::move(error));
    }
    return std::move(*value);
}

} // namespace

Expected<std::string, ProjectError> writeProjectManifest(const ProjectManifest& manifest)
{
    const nlohmann::json value = LV_TRY(manifestJson(manifest));
    std::string pretty = LV_TRY(manifestText(value, 2));
    if (int64_t(pretty.size()) <= maxManifestBytes) return pretty;
    // A manifest whose indentation alone takes it over the limit (thousands of
    // layers) is still written: readers take any JSON white space.
    pretty = {};
    std::string compact = LV_TRY(manifestText(value, -1));
    if (int64_t(compact.size()) > maxManifestBytes) return unexpected(ProjectError::of(ProjectError::Code::tooLarge));
    return compact;
}

Expected<int64_t, ProjectError> compactProjectManifestBytes(const ProjectManifest& manifest)
{
    const nlohmann::json value = LV_TRY(manifestJson(manifest));
    const std::string compact = LV_TRY(manifestText(value, -1));
    return int64_t(compact.size());
}

} // namespace lv
