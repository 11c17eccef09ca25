/*
 * Turns reference files and decoded images into 8-bit, four-channel pixels that can be compared
 * byte by byte. A reference that cannot be read comes back with width 0, and matchesReference
 * reports that as a failure instead of comparing. Reference colours are premultiplied before the
 * subtraction, so the image's own pixels are compared untouched; they are converted to straight
 * alpha when a mismatch is written out. The build must define LV_FIXTURES_DIR and
 * LV_TEST_OUTPUT_DIR.
 */
#pragma once
// Helpers shared by the picture tests: fixture files, reference pixels in PAM
// files (8-bit RGB_ALPHA, straight alpha, written by real tools), comparison
// within a tolerance, and running command-line tools.

#include "platform/gfx/PixelMath.h"
#include "platform/gfx/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace lv::test {

inline std::filesystem::path codecFixture(const std::string& name)
{
    return std::filesystem::path(LV_FIXTURES_DIR) / "codec" / name;
}

inline std::vector<uint8_t> readBytes(const std::filesystem::path& path)
{
    // A file that cannot be opened gives an empty vector and no error, so callers see it as a file
    // without content.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Straight-alpha RGBA pixels of a reference.
struct Reference {
    // Width 0 means there is no usable reference. Otherwise rgba holds width * height * 4 bytes,
    // with no padding between rows.
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

inline Reference readPam(const std::filesystem::path& path)
{
    const auto bytes = readBytes(path);
    const std::string text(bytes.begin(), bytes.end());
    const auto end = text.find("ENDHDR\n");
    Reference ref;
    // rfind from position 0 can match only at the very start, so this is a "begins with" test.
    if (text.rfind("P7\n", 0) != 0 || end == std::string::npos) return ref;
    std::istringstream header(text.substr(0, end));
    std::string key, tuple;
    int depth = 0, maxval = 0;
    // Words that match no key, such as the leading P7, are passed over.
    while (header >> key) {
        if (key == "WIDTH") header >> ref.width;
        else if (key == "HEIGHT") header >> ref.height;
        else if (key == "DEPTH") header >> depth;
        else if (key == "MAXVAL") header >> maxval;
        else if (key == "TUPLTYPE") header >> tuple;
    }
    const size_t count = size_t(ref.width) * ref.height * 4;
    // The 7 is the length of "ENDHDR\n", so pixels start at end + 7. A fresh Reference is returned
    // because ref already has its width set and would pass for a usable one.
    if (depth != 4 || maxval != 255 || bytes.size() < end + 7 + count) return Reference{};
    ref.rgba.assign(bytes.begin() + static_cast<std::ptrdiff_t>(end + 7),
                    bytes.begin() + static_cast<std::ptrdiff_t>(end + 7 + count));
    return ref;
}

inline void writePam(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& rgba)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << "P7\nWIDTH " << width << "\nHEIGHT " << height << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    out.write(reinterpret_cast<const char*>(rgba.data()), static_cast<std::streamsize>(rgba.size()));
}

inline std::vector<uint8_t> straightPixels(const gfx::Image& image)
{
    const gfx::PixelView view = image.pixels();
    std::vector<uint8_t> rgba(size_t(view.width) * view.height * 4);
    for (int y = 0; y < int(view.height); ++y)
        for (int x = 0; x < int(view.width); ++x) {
            const uint8_t* p = view.row(y) + 4 * x;
            uint8_t* q = rgba.data() + (size_t(y) * view.width + x) * 4;
            // At alpha 0 no colour can be recovered, so black is written.
            for (int c = 0; c < 3; ++c) q[c] = p[3] ? gfx::unpremultiply(p[c], p[3]) : 0;
            q[3] = p[3];
        }
    return rgba;
}

// Compares premultiplied pixels with a straight-alpha reference, premultiplied
// the same way, channel by channel. On failure both pictures are written to the
// test output folder for a look.
inline ::testing::AssertionResult matchesReference(const gfx::Image& image, const Reference& ref, int tolerance,
                                                   const std::string& label)
{
    if (ref.width == 0) return ::testing::AssertionFailure() << label << ": no reference";
    // Must come before the loops: they walk the image's size but index into the reference's
    // pixels.
    if (image.width() != ref.width || image.height() != ref.height)
        return ::testing::AssertionFailure() << label << ": size " << image.width() << "x" << image.height()
                                             << ", reference " << ref.width << "x" << ref.height;
    const gfx::PixelView view = image.pixels();
    int worst = 0, worstX = 0, worstY = 0, worstChannel = 0;
    for (int y = 0; y < int(view.height); ++y)
        for (int x = 0; x < int(view.width); ++x) {
            const uint8_t* p = view.row(y) + 4 * x;
            const uint8_t* r = ref.rgba.data() + (size_t(y) * ref.width + x) * 4;
            for (int c = 0; c < 4; ++c) {
                // Alpha is compared as it stands. A colour of 200 at alpha 128 becomes about 100,
                // and at alpha 0 the reference's colour no longer matters.
                const int expected = c == 3 ? r[3] : gfx::premultiply(r[c], r[3]);
                const int diff = std::abs(int(p[c]) - expected);
                // Strictly greater, so the position reported is the first one, row by row, that
                // has the largest difference.
                if (diff > worst) {
                    worst = diff;
                    worstX = x;
                    worstY = y;
                    worstChannel = c;
                }
            }
        }
    if (worst <= tolerance) return ::testing::AssertionSuccess();
    const auto dir = std::filesystem::path(LV_TEST_OUTPUT_DIR) / "codec";
    // The label becomes part of the file name, so it must be valid as one; a later failure with
    // the same label overwrites these pictures.
    writePam(dir / (label + ".ours.pam"), image.width(), image.height(), straightPixels(image));
    writePam(dir / (label + ".reference.pam"), ref.width, ref.height, ref.rgba);
    return ::testing::AssertionFailure() << label << ": channel " << worstChannel << " at (" << worstX << ", " << worstY
                                         << ") differs by " << worst << " (tolerance " << tolerance << "); pictures in "
                                         << dir;
}

// Standard output of a command, or nothing when it cannot run.
inline std::string commandOutput(const std::string& command)
{
    std::string out;
    // The command goes through the shell, so callers quote their paths. Its exit status is
    // dropped, and error output is captured only if the command redirects it.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

inline std::filesystem::path writeTemporary(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const auto dir = std::filesystem::path(LV_TEST_OUTPUT_DIR) / "codec-files";
    std::filesystem::create_directories(dir);
    const auto path = dir / name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
}

} // namespace lv::test
