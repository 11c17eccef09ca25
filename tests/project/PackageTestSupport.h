/*
 * Builds small project snapshots in memory and reads, writes and edits the files of packages on
 * disk. Pictures are computed from a seed, wrapped as assets and stored in maps keyed by layer id,
 * next to a manifest whose records name the matching files. A record and its map entry have to be
 * set together, since a mismatch is itself one of the failures tests provoke. Tests usually take
 * the base snapshot, reach a layer through its BaseRecord index and change one thing.
 */
#pragma once
// Packages for the store, digest and watcher tests: a temporary folder, small
// pictures, the base snapshot every package test starts from (pixel layers,
// a mask, a folder, a text layer, an adjustment layer, a live mask and a
// guide) and the manifest of a package as JSON to edit.

#include "model/ProjectManifest.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Thumbnail.h"
#include "project/ProjectStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace lv::test {

namespace fs = std::filesystem;

// A new folder, removed with everything in it at the end.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "lv-project-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the
        // string then holds the real name. If it fails, the path stays empty.
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TemporaryFolder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor. An
        // empty path means there is nothing to remove.
        std::error_code error;
        if (!path_.empty()) fs::remove_all(path_, error);
    }
    // A copy would delete the same folder a second time, possibly while the other object still
    // uses it. Declaring these also leaves the class without a move.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// Premultiplied RGBA with colour, soft alpha and a few transparent pixels,
// different for every seed.
inline gfx::ImageRef patternImage(int width, int height, uint32_t seed, bool opaque = false)
{
    auto bitmap = gfx::Bitmap::make(width, height, gfx::PixelFormat::rgba8Premultiplied);
    // Unsigned arithmetic wraps, so every seed is valid and the same seed and size give the same
    // picture on each run.
    uint32_t state = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            uint8_t* p = bitmap->row(y) + 4 * x;
            // Alpha rises from left to right: at width 64, x 0 gives 0, x 32 gives 129 and x 63
            // gives 255. The max avoids dividing by zero when the width is 1.
            const uint8_t a = opaque ? 255 : static_cast<uint8_t>((x * 255) / std::max(1, width - 1));
            p[3] = a;
            // Each channel takes its own byte of the state, scaled by alpha so that it never
            // exceeds it: 200 at alpha 129 becomes 101.
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(((state >> (8 * c)) & 0xFF) * a / 255);
        }
    return std::move(*bitmap).intoImage();
}

inline gfx::ImageRef grayImage(int width, int height, uint32_t seed)
{
    auto bitmap = gfx::Bitmap::make(width, height, gfx::PixelFormat::gray8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bitmap->row(y)[x] = static_cast<uint8_t>((x * 7 + y * 3 + seed) & 0xFF);
    return std::move(*bitmap).intoImage();
}

inline ImportedImage assetOf(gfx::ImageRef image, std::string name = "Layer")
{
    auto thumbnail = gfx::makeThumbnail(*image);
    // A failed thumbnail becomes null and the asset is still returned.
    return ImportedImage{image, thumbnail ? *thumbnail : nullptr, std::move(name), nullptr};
}

// Width and height set the layer's size on the canvas, which may differ from its picture's. No
// image is attached, so the caller must add the file name and the asset.
inline ProjectLayerRecord plainRecord(std::string name, double width, double height)
{
    ProjectLayerRecord r;
    r.id = Uuid::random();
    r.name = std::move(name);
    r.transform = {{0, 0}, {width, height}, 0, false, false, LayerSampling::high};
    r.isGroup = false;
    r.opacity = 1;
    r.blendMode = LayerBlendMode::normal;
    return r;
}

// Record indexes of the base snapshot.
enum BaseRecord { background = 0, group, inside, titleText, levels, clipped };

inline ProjectSnapshot baseSnapshot(int width = 64, int height = 48)
{
    ProjectSnapshot s;
    ProjectManifest& m = s.manifest;
    m.documentID = Uuid::random();
    m.width = width;
    m.height = height;
    m.resolution = 300;

    // The id and name must be set before this runs, and it must run before the record is copied
    // into the manifest.
    auto addPixels = [&](ProjectLayerRecord& r, uint32_t seed) {
        r.imageFile = layerImageFileName(r.id);
        s.images[r.id] = assetOf(patternImage(width, height, seed), r.name);
    };
    // These locals hide the BaseRecord names, so inside this function they mean records, not
    // indexes.
    ProjectLayerRecord background = plainRecord("Background", width, height);
    addPixels(background, 1);
    background.maskFile = layerMaskFileName(background.id);
    background.maskEnabled = true;
    background.maskLinked = true;
    s.masks[background.id] = assetOf(grayImage(width, height, 3), "Layer Mask");

    ProjectLayerRecord group = plainRecord("Group", width, height);
    group.isGroup = true;
    ProjectLayerRecord inside = plainRecord("Inside", width / 2, height / 2);
    inside.parentID = group.id;
    inside.opacity = 0.5;
    inside.blendMode = LayerBlendMode::multiply;
    inside.transform.origin = {8, 4};
    inside.transform.rotation = 30;
    // This picture is half size, so addPixels, which draws at canvas size, does not fit here.
    s.images[inside.id] = assetOf(patternImage(width / 2, height / 2, 2), inside.name);
    inside.imageFile = layerImageFileName(inside.id);

    ProjectLayerRecord title = plainRecord("Title", width, height / 2);
    title.text = LayerTextStyle{};
    addPixels(title, 4);
    ProjectLayerRecord levels = plainRecord("Levels", width, height);
    levels.adjustment = LayerAdjustment{};
    levels.adjustment->kind = AdjustmentKind::levels;
    ProjectLayerRecord clipped = plainRecord("Clipped", width, height);
    // The link is by id, so it does not depend on the order of the layers.
    clipped.maskSourceID = background.id;
    addPixels(clipped, 5);

    m.activeLayerID = background.id;
    // The order must match BaseRecord, or tests would change the wrong layer.
    m.layers = {background, group, inside, title, levels, clipped};
    m.guides = std::vector<CanvasGuide>{{Uuid::random(), CanvasGuide::Axis::vertical, 10}};
    return s;
}

inline std::vector<uint8_t> readFile(const fs::path& path)
{
    // A file that cannot be opened gives an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const fs::path& path, const std::string& bytes)
{
    // The temporary stream closes at the end of the statement, so the bytes can be read back
    // straight away.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline nlohmann::json readManifestJson(const fs::path& package)
{
    const auto bytes = readFile(package / "manifest.json");
    // A missing or damaged manifest makes parse throw.
    return nlohmann::json::parse(bytes.begin(), bytes.end());
}

inline void writeManifestJson(const fs::path& package, const nlohmann::json& manifest)
{
    writeFile(package / "manifest.json", manifest.dump(2));
}

// Standard output of a command, or nothing when it cannot run.
inline std::string run(const std::string& command)
{
    std::string out;
    // The command goes through the shell, so paths need quoting. Only standard output is captured,
    // and the exit status is not reported.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

inline std::string quoted(const fs::path& path)
{
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on "literal" + string.
    std::string text(1, '\'');
    text.append(path.string()).append(1, '\'');
    return text;
}

} // namespace lv::test
