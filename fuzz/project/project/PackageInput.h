#pragma once
// A project package as one run of bytes, so that a fuzzer can mutate it and a
// test can replay what it found: the manifest, then each picture file, the
// parts separated by the eight bytes "#LITHPNG". The pictures take the file
// names the manifest's records give, in record order (image before mask);
// when the manifest cannot be read they are named 0.png, 1.png, and so on.

#include "model/ProjectManifest.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace lv::fuzzing {

inline constexpr std::string_view packagePartSeparator = "#LITHPNG";

inline std::vector<std::span<const uint8_t>> packageParts(std::span<const uint8_t> bytes)
{
    std::vector<std::span<const uint8_t>> parts;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    size_t start = 0;
    while (true) {
        const size_t at = text.find(packagePartSeparator, start);
        const size_t end = at == std::string_view::npos ? text.size() : at;
        parts.push_back(bytes.subspan(start, end - start));
        if (at == std::string_view::npos) return parts;
        start = at + packagePartSeparator.size();
    }
}

// Writes the package into `package` (a new folder); false when it cannot.
inline bool writePackage(std::span<const uint8_t> bytes, const std::filesystem::path& package)
{
    std::error_code error;
    std::filesystem::create_directories(package / "images", error);
    if (error) return false;
    const auto parts = packageParts(bytes);
    const auto write = [](const std::filesystem::path& path, std::span<const uint8_t> data) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                    static_cast<std::streamsize>(data.size()));
    };
    write(package / "manifest.json", parts[0]);
    std::vector<std::string> names;
    if (auto manifest = readProjectManifest(parts[0])) {
        for (const ProjectLayerRecord& record : manifest->layers) {
            if (record.imageFile) names.push_back(*record.imageFile);
            if (record.maskFile) names.push_back(*record.maskFile);
        }
    }
    for (size_t i = 1; i < parts.size(); ++i) {
        std::string name = i - 1 < names.size() ? names[i - 1] : std::to_string(i - 1) + ".png";
        // Only plain names: a name that leads elsewhere is the loader's to refuse.
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") continue;
        write(package / "images" / name, parts[i]);
    }
    return true;
}

} // namespace lv::fuzzing
