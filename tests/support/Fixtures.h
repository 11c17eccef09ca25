#pragma once
// Files tests exchange with the outside: fixture paths (LV_FIXTURES_DIR, small
// files made by real tools with the scripts beside them), the picture files
// they hold (binary PPM and PGM, PAM with straight alpha), files written for
// a tool to read, and a tool's output.

#include "support/TestPictures.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace lv::test {

// tests/fixtures/<area>/<name>.
inline std::filesystem::path fixturePath(const std::string& area, const std::string& name)
{
    return std::filesystem::path(LV_FIXTURES_DIR) / area / name;
}

inline std::vector<uint8_t> readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A binary PPM (kind '6', RGB) or PGM (kind '5', gray) with maxval 255: its
// size and samples; false when the file is missing or not of that form.
inline bool readNetpbm(const std::filesystem::path& path, char kind, uint64_t& w, uint64_t& h,
                       std::vector<uint8_t>& samples)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    if (!(in >> magic >> w >> h >> maxval) || magic != std::string("P") + kind || maxval != 255) return false;
    in.get();
    const uint64_t channels = kind == '6' ? 3 : 1;
    samples.assign(w * h * channels, 0);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size())));
}

// A binary PPM as an opaque picture.
inline bool readPpm(const std::filesystem::path& path, TestImage& image)
{
    uint64_t w = 0, h = 0;
    std::vector<uint8_t> rgb;
    if (!readNetpbm(path, '6', w, h, rgb)) return false;
    image = TestImage::zeroed(w, h);
    for (uint64_t i = 0; i < w * h; ++i) image.set(i % w, i / w, rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255);
    return true;
}

inline bool readPgm(const std::filesystem::path& path, uint64_t& w, uint64_t& h, std::vector<uint8_t>& gray)
{
    return readNetpbm(path, '5', w, h, gray);
}

// Straight-alpha RGBA pixels of a reference picture.
struct Reference {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// A PAM file of 8-bit RGB_ALPHA (as ImageMagick and other tools write them);
// an empty reference when the file is missing or of another form.
inline Reference readPam(const std::filesystem::path& path)
{
    const auto bytes = readBytes(path);
    const std::string text(bytes.begin(), bytes.end());
    const auto end = text.find("ENDHDR\n");
    Reference ref;
    if (text.rfind("P7\n", 0) != 0 || end == std::string::npos) return ref;
    std::istringstream header(text.substr(0, end));
    std::string key, tuple;
    int depth = 0, maxval = 0;
    while (header >> key) {
        if (key == "WIDTH") header >> ref.width;
        else if (key == "HEIGHT") header >> ref.height;
        else if (key == "DEPTH") header >> depth;
        else if (key == "MAXVAL") header >> maxval;
        else if (key == "TUPLTYPE") header >> tuple;
    }
    const size_t count = size_t(ref.width) * ref.height * 4;
    if (depth != 4 || maxval != 255 || bytes.size() < end + 7 + count) return Reference{};
    ref.rgba.assign(bytes.begin() + static_cast<std::ptrdiff_t>(end + 7),
                    bytes.begin() + static_cast<std::ptrdiff_t>(end + 7 + count));
    return ref;
}

// Writes bytes to LV_TEST_OUTPUT_DIR/<folder>/<name> for a tool to read.
inline std::filesystem::path writeTemporary(const std::string& name, const std::vector<uint8_t>& bytes,
                                            const std::string& folder = "codec-files")
{
    const auto dir = std::filesystem::path(LV_TEST_OUTPUT_DIR) / folder;
    std::filesystem::create_directories(dir);
    const auto path = dir / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Standard output of a command, or nothing when it cannot run.
inline std::string commandOutput(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

} // namespace lv::test
