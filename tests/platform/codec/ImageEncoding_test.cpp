#include "platform/base/Parallel.h"
#include "platform/codec/ImageCodec.h"
#include "platform/codec/PngReader.h"
#include "platform/gfx/PixelMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <string>

#include <zlib.h>

namespace lv::codec {
namespace {

gfx::ImageRef imageOf(int width, int height, const std::function<void(int, int, uint8_t*)>& fill)
{
    auto bitmap = gfx::Bitmap::make(width, height, gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) fill(x, y, bitmap->row(y) + 4 * x);
    return std::move(*bitmap).intoImage();
}

bool samePixels(const gfx::Image& a, const gfx::Image& b)
{
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.pixels().row(y), b.pixels().row(y), size_t(a.width()) * 4) != 0) return false;
    return true;
}

gfx::ImageRef decoded(const std::vector<uint8_t>& bytes)
{
    DecodeOptions options;
    options.limits = {30000, 100'000'000};
    auto picture = decodeImage(bytes, options);
    return picture ? picture->image : nullptr;
}

TEST(PngEncoding, RoundTripsEveryPremultipliedPixelExactly)
{
    // Every valid (colour, alpha) pair once: x is the colour, y the alpha.
    auto translucent = imageOf(256, 256, [](int x, int y, uint8_t* p) {
        const auto a = static_cast<uint8_t>(y), c = static_cast<uint8_t>(std::min(x, y));
        p[0] = c, p[1] = static_cast<uint8_t>(a - c), p[2] = static_cast<uint8_t>(c / 2), p[3] = a;
    });
    auto opaque = imageOf(37, 11, [](int x, int y, uint8_t* p) {
        p[0] = uint8_t(x * 7), p[1] = uint8_t(y * 23), p[2] = uint8_t(x ^ y), p[3] = 255;
    });
    for (const auto& image : {translucent, opaque}) {
        auto png = encodePng(image->pixels(), {});
        ASSERT_TRUE(png);
        auto back = decoded(*png);
        ASSERT_TRUE(back);
        EXPECT_TRUE(samePixels(*image, *back)) << image->width() << "x" << image->height();
    }
    // An opaque picture is written without an alpha channel (colour type 2).
    auto png = encodePng(opaque->pixels(), {});
    ASSERT_GT(png->size(), 26u);
    EXPECT_EQ((*png)[25], 2);
    EXPECT_EQ((*encodePng(translucent->pixels(), {}))[25], 6);
}

// The rows of an RGBA PNG as written, before any reader premultiplies them:
// IDAT data inflated and the None/Up filters undone.
std::vector<uint8_t> straightRowsOf(const std::vector<uint8_t>& png, int width, int height)
{
    std::vector<uint8_t> idat;
    for (size_t at = 8; at + 12 <= png.size();) {
        const size_t length = (size_t(png[at]) << 24) | (size_t(png[at + 1]) << 16) | (size_t(png[at + 2]) << 8) | png[at + 3];
        if (std::memcmp(png.data() + at + 4, "IDAT", 4) == 0) idat.insert(idat.end(), png.data() + at + 8, png.data() + at + 8 + length);
        at += length + 12;
    }
    const size_t stride = size_t(width) * 4 + 1;
    std::vector<uint8_t> filtered(stride * size_t(height));
    uLongf size = filtered.size();
    if (uncompress(filtered.data(), &size, idat.data(), idat.size()) != Z_OK || size != filtered.size()) return {};
    std::vector<uint8_t> rows(size_t(width) * 4 * size_t(height));
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = filtered.data() + size_t(y) * stride;
        const size_t rowBytes = size_t(width) * 4;
        uint8_t* out = rows.data() + size_t(y) * rowBytes;
        const uint8_t* above = in[0] == 2 && y > 0 ? out - rowBytes : nullptr;
        for (size_t i = 0; i < rowBytes; ++i) out[i] = uint8_t(in[1 + i] + (above ? above[i] : 0));
    }
    return rows;
}

// The colour written for every (colour, alpha) byte pair is the table's
// straight colour, colours above their alpha taken as the alpha, clear pixels
// all zero; alphas change from pixel to pixel, and the width leaves a tail
// past whole groups of pixels.
TEST(PngEncoding, StraightColourMatchesTheTable)
{
    const int width = 261, height = 256;
    auto image = imageOf(width, height, [](int x, int y, uint8_t* p) {
        const auto a = uint8_t(x + y), c = uint8_t(x);
        p[0] = std::min(c, a), p[1] = c, p[2] = std::min(uint8_t(255 - c), a), p[3] = a;
    });
    auto png = encodePng(image->pixels(), {});
    ASSERT_TRUE(png);
    ASSERT_EQ((*png)[25], 6);
    const auto rows = straightRowsOf(*png, width, height);
    ASSERT_EQ(rows.size(), size_t(width) * height * 4);
    int wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = image->pixels().row(y) + 4 * x;
            const uint8_t* got = rows.data() + (size_t(y) * width + x) * 4;
            for (int k = 0; k < 3; ++k) {
                const uint8_t want = gfx::unpremultiplyTable[size_t(p[3]) * 256 + std::min(p[k], p[3])];
                if (got[k] != want && ++wrong < 5) ADD_FAILURE() << "colour " << int(p[k]) << " alpha " << int(p[3]) << ": " << int(got[k]) << " not " << int(want);
            }
            if (got[3] != p[3] && ++wrong < 5) ADD_FAILURE() << "alpha " << int(p[3]) << " written as " << int(got[3]);
        }
    EXPECT_EQ(wrong, 0);
}

// The bytes of a PNG read back through libpng (which checks every CRC and the
// zlib stream's checksum) as the format the picture was written from.
gfx::ImageRef readBack(const std::vector<uint8_t>& png, bool gray)
{
    size_t at = 0;
    auto reader = PngReader::open(
        [&](uint8_t* out, size_t size) -> std::optional<size_t> {
            const size_t n = std::min(size, png.size() - at);
            std::memcpy(out, png.data() + at, n);
            at += n;
            return n;
        },
        {30000, 0});
    if (!reader) return nullptr;
    auto image = gray ? (*reader)->readGray() : (*reader)->readRGBA();
    return image ? *image : nullptr;
}

// Pictures of every kind the writer meets: runs of one byte and of one pixel,
// translucent and clear areas, noise that does not compress (stored blocks),
// gray masks, pictures of many segments and of one pixel. Each comes back
// byte for byte; runs compress to a small part of the pixels.
TEST(PngEncoding, RoundTripsPicturesOfEveryKind)
{
    struct Case {
        std::string name;
        gfx::ImageRef image;
        double mostOfRaw; // compressed bytes at most this share of the pixel bytes
    };
    std::mt19937 random(11);
    auto grayImage = [](int w, int h, const std::function<uint8_t(int, int)>& value) {
        auto bitmap = gfx::Bitmap::make(w, h, gfx::PixelFormat::gray8);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) bitmap->row(y)[x] = value(x, y);
        return std::move(*bitmap).intoImage();
    };
    // Byte counts in the Fibonacci series, shuffled: the best code would be
    // 20 bits long, past deflate's 15.
    std::vector<uint8_t> skewed;
    for (uint32_t k = 0, a = 1, b = 1; k < 21; ++k, std::swap(a, b), b += a) skewed.insert(skewed.end(), a, uint8_t(k * 11));
    std::shuffle(skewed.begin(), skewed.end(), random);
    const std::vector<Case> cases = {
        {"flat colour", imageOf(700, 400, [](int, int, uint8_t* p) { p[0] = 200, p[1] = 30, p[2] = 90, p[3] = 255; }), 0.01},
        {"a colour per row (runs one pixel long)",
         imageOf(640, 300, [](int, int y, uint8_t* p) { p[0] = uint8_t(y * 3), p[1] = uint8_t(y * 7), p[2] = uint8_t(255 - y), p[3] = 255; }),
         0.02},
        {"a soft disc on clear pixels", imageOf(1000, 600, [](int x, int y, uint8_t* p) {
             const double d = std::hypot(x - 500.0, y - 300.0);
             const auto a = uint8_t(std::clamp(300.0 - d, 0.0, 255.0));
             p[0] = uint8_t(a * 3 / 4), p[1] = uint8_t(a / 2), p[2] = uint8_t(((x ^ y) & 31) * a / 255), p[3] = a;
         }), 0.25},
        {"noise", imageOf(300, 300, [&](int, int, uint8_t* p) {
             const uint32_t v = random();
             const auto a = uint8_t(v >> 24);
             p[0] = uint8_t((v & 255) * a / 255), p[1] = uint8_t(((v >> 8) & 255) * a / 255), p[2] = uint8_t(((v >> 16) & 255) * a / 255), p[3] = a;
         }), 1.01},
        {"a gray mask", grayImage(1500, 900, [](int x, int y) { return uint8_t(std::clamp(255.0 - std::hypot(x - 700.0, y - 400.0) / 3, 0.0, 255.0)); }), 0.3},
        {"skewed byte counts", grayImage(int(skewed.size()), 1, [&](int x, int) { return skewed[size_t(x)]; }), 0.8},
        {"gray noise", grayImage(97, 31, [&](int, int) { return uint8_t(random()); }), 1.05},
        {"one pixel", imageOf(1, 1, [](int, int, uint8_t* p) { p[0] = 1, p[1] = 2, p[2] = 3, p[3] = 4; }), 100},
        {"three pixels in a column", grayImage(1, 3, [](int, int y) { return uint8_t(y * 100); }), 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const gfx::Image& image = *c.image;
        auto png = encodePng(image.pixels(), {300.0});
        ASSERT_TRUE(png);
        auto back = readBack(*png, image.isGray());
        ASSERT_TRUE(back);
        ASSERT_EQ(back->width(), image.width());
        ASSERT_EQ(back->height(), image.height());
        const size_t rowBytes = size_t(image.width()) * gfx::bytesPerPixel(image.format());
        for (int y = 0; y < image.height(); ++y)
            ASSERT_EQ(std::memcmp(back->pixels().row(y), image.pixels().row(y), rowBytes), 0) << "row " << y;
        EXPECT_LE(double(png->size()), c.mostOfRaw * double(rowBytes) * image.height() + 200) << png->size() << " bytes";
    }
}

// The writer's bytes do not depend on how many threads make them, and they
// are the bytes it has always written (CRC-32 and size of each file, taken
// from the writer before segments were made and sent by the threads
// themselves): pictures of more segments than are made at once, whose image
// data fills several IDAT chunks and ends in a short segment.
TEST(PngEncoding, WritesTheSameBytesOnAnyNumberOfThreads)
{
    struct Case {
        std::string name;
        gfx::ImageRef image;
        uint32_t crc;
        size_t size;
    };
    // Smooth fields with fine noise, as photographs are.
    uint32_t noise = 7;
    const auto next = [&noise] { return (noise = noise * 1664525u + 1013904223u) >> 29; };
    auto grayBitmap = gfx::Bitmap::make(2900, 2100, gfx::PixelFormat::gray8);
    for (int y = 0; y < 2100; ++y)
        for (int x = 0; x < 2900; ++x) grayBitmap->row(y)[x] = uint8_t(((x / 7) ^ (y / 5)) + next());
    const std::vector<Case> cases = {
        {"translucent", imageOf(1100, 1301, [&](int x, int y, uint8_t* p) {
             const auto a = uint8_t(std::clamp((x + y) / 4 - 40, 0, 255));
             const int v[3] = {x / 5 + int(next()), y / 6 + int(next()), (x + y) / 9 + int(next())};
             for (int k = 0; k < 3; ++k) p[k] = uint8_t(std::min(v[k] & 255, int(a)));
             p[3] = a;
         }), 0xC467B285u, 2648416},
        {"opaque", imageOf(1500, 1033, [&](int x, int y, uint8_t* p) {
             p[0] = uint8_t(x / 3 + next()), p[1] = uint8_t(y / 2 + next()), p[2] = uint8_t((x ^ y) / 8), p[3] = 255;
         }), 0x2BDD746Bu, 1932883},
        {"gray", std::move(*grayBitmap).intoImage(), 0xC9C6A3A8u, 3031858},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const int threads : {1, 2, 4}) {
            SCOPED_TRACE(threads);
            std::optional<std::vector<uint8_t>> png;
            withMaxConcurrency(threads, [&] {
                auto written = encodePng(c.image->pixels(), {});
                if (written) png = std::move(*written);
            });
            ASSERT_TRUE(png);
            EXPECT_EQ(png->size(), c.size);
            EXPECT_EQ(crc32(0, png->data(), uInt(png->size())), c.crc) << std::hex << crc32(0, png->data(), uInt(png->size()));
        }
    }
}

// A sink that refuses bytes stops the writing there with an error, whichever
// thread meets the refusal: nothing more is handed to it and no thread is
// left waiting. The picture (noise, stored as it is) takes more segments than
// are made at once and several IDAT chunks: six, so twenty calls in all.
TEST(PngEncoding, StopsAtTheFirstBytesTheSinkRefuses)
{
    std::mt19937 random(5);
    const auto image = imageOf(800, 2200, [&](int, int, uint8_t* p) {
        const uint32_t v = random();
        p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = 255;
    });
    for (const int threads : {1, 4})
        for (const int refused : {0, 1, 9, 19}) {
            SCOPED_TRACE(::testing::Message() << threads << " threads, call " << refused << " refused");
            int calls = 0;
            bool written = true;
            withMaxConcurrency(threads, [&] {
                written = bool(encodePng(image->pixels(), {}, [&](std::span<const uint8_t>) { return calls++ != refused; }));
            });
            EXPECT_FALSE(written);
            EXPECT_EQ(calls, refused + 1);
        }
}

std::vector<uint8_t> fileBytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[65536];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, f)) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

// Whole files read in one pass give what libpng gives row by row: files of
// ours and of ImageMagick with every filter type (none, Sub, Up, Average,
// Paeth, chosen per row), RGB, RGBA, gray, and files the one pass leaves to
// libpng (palette, 16 bits, a gray file asked for as colour); a file whose
// image data is damaged is refused either way.
TEST(PngDecodingInMemory, GivesWhatLibpngGives)
{
    auto translucent = imageOf(301, 67, [](int x, int y, uint8_t* p) {
        const auto a = static_cast<uint8_t>((x * 3 + y * 5) % 256), c = static_cast<uint8_t>(std::min(x ^ y, int(a)));
        p[0] = c, p[1] = static_cast<uint8_t>(a - c), p[2] = static_cast<uint8_t>(c / 2), p[3] = a;
    });
    const std::string folder = std::string(LV_TEST_OUTPUT_DIR) + "/png-in-memory";
    std::system(("mkdir -p '" + folder + "'").c_str());
    const std::string source = folder + "/source.png";
    {
        auto png = encodePng(translucent->pixels(), {});
        ASSERT_TRUE(png);
        FILE* f = std::fopen(source.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(png->data(), 1, png->size(), f);
        std::fclose(f);
    }
    struct Case {
        std::string name, options;
        bool gray;
    };
    std::vector<Case> cases = {{"ours", "", false}};
    for (int filter = 0; filter <= 5; ++filter) {
        const std::string quality = " -quality 9" + std::to_string(filter);
        cases.push_back({"RGBA filter " + std::to_string(filter), quality + " PNG32:", false});
        cases.push_back({"RGB filter " + std::to_string(filter), quality + " -background gray -flatten PNG24:", false});
        cases.push_back({"gray filter " + std::to_string(filter), quality + " -background gray -flatten -colorspace Gray -define png:color-type=0 -define png:bit-depth=8 PNG:", true});
    }
    cases.push_back({"palette", " -colors 50 PNG8:", false});
    cases.push_back({"16 bits", " PNG64:", false});
    cases.push_back({"gray as colour", " -background gray -flatten -colorspace Gray -define png:color-type=0 -define png:bit-depth=8 PNG:", false});
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = fileBytes(source);
        if (!c.options.empty()) {
            const std::string made = folder + "/made" + std::to_string(index++) + ".png";
            const std::string options = c.options.substr(0, c.options.rfind(' ') + 1);
            const std::string format = c.options.substr(c.options.rfind(' ') + 1);
            ASSERT_EQ(std::system(("convert '" + source + "'" + options + format + "'" + made + "'").c_str()), 0);
            bytes = fileBytes(made);
        }
        ASSERT_FALSE(bytes.empty());
        const auto expected = readBack(bytes, c.gray);
        const auto ours = decodePngInMemory(bytes, c.gray, {30000, 0});
        ASSERT_EQ(bool(ours), bool(expected));
        // libpng takes every file here but the 16-bit one.
        ASSERT_EQ(bool(expected), c.name != "16 bits");
        if (!expected) continue;
        const gfx::Image& a = **ours;
        ASSERT_EQ(a.width(), expected->width());
        ASSERT_EQ(a.height(), expected->height());
        const size_t rowBytes = size_t(a.width()) * gfx::bytesPerPixel(a.format());
        for (int y = 0; y < a.height(); ++y)
            ASSERT_EQ(std::memcmp(a.pixels().row(y), expected->pixels().row(y), rowBytes), 0) << "row " << y;
    }
    // A flipped bit in the image data fails its CRC: refused, not misread.
    std::vector<uint8_t> damaged = fileBytes(source);
    damaged[damaged.size() / 2] ^= 0x10;
    EXPECT_FALSE(decodePngInMemory(damaged, false, {30000, 0}));
    EXPECT_FALSE(readBack(damaged, false));
}

// `png` with its image data replaced by `stream`, cut into IDAT chunks of
// `piece` bytes.
std::vector<uint8_t> withImageData(const std::vector<uint8_t>& png, const std::vector<uint8_t>& stream, size_t piece)
{
    const auto chunk = [](std::vector<uint8_t>& out, const char* type, const uint8_t* body, size_t length) {
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(length >> shift));
        const size_t start = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), body, body + length);
        const uLong crc = crc32(0, out.data() + start, uInt(length + 4));
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(crc >> shift));
    };
    std::vector<uint8_t> out(png.begin(), png.begin() + 8 + 25); // signature and IHDR
    for (size_t at = 0; at < stream.size(); at += piece)
        chunk(out, "IDAT", stream.data() + at, std::min(piece, stream.size() - at));
    chunk(out, "IEND", nullptr, 0);
    return out;
}

// The image data of several IDAT chunks is joined in the file's own memory;
// when the file must go to libpng after all (here: more image data than the
// picture needs, which libpng lets pass and the fast path does not), libpng
// reads it as it was.
TEST(PngDecodingInMemory, ImageDataInManyChunks)
{
    const int width = 97, height = 41;
    auto picture = imageOf(width, height, [](int x, int y, uint8_t* p) {
        p[0] = uint8_t(x * 5), p[1] = uint8_t(y * 7), p[2] = uint8_t(x ^ y), p[3] = uint8_t(128 + (x + y) % 128);
    });
    const auto png = encodePng(picture->pixels(), {});
    ASSERT_TRUE(png);
    std::vector<uint8_t> idat;
    for (size_t at = 8; at + 12 <= png->size();) {
        const uint8_t* p = png->data() + at;
        const size_t length = (size_t(p[0]) << 24) | (size_t(p[1]) << 16) | (size_t(p[2]) << 8) | p[3];
        if (std::memcmp(p + 4, "IDAT", 4) == 0) idat.insert(idat.end(), p + 8, p + 8 + length);
        at += length + 12;
    }
    std::vector<uint8_t> rows((size_t(width) * 4 + 1) * height);
    uLongf rowsSize = rows.size();
    ASSERT_EQ(uncompress(rows.data(), &rowsSize, idat.data(), idat.size()), Z_OK);
    for (const size_t extra : {size_t(0), size_t(300)}) {
        SCOPED_TRACE(extra);
        std::vector<uint8_t> data = rows;
        data.resize(rows.size() + extra, 0);
        std::vector<uint8_t> stream(compressBound(uLong(data.size())));
        uLongf streamSize = stream.size();
        ASSERT_EQ(compress(stream.data(), &streamSize, data.data(), data.size()), Z_OK);
        stream.resize(streamSize);
        std::vector<uint8_t> file = withImageData(*png, stream, 37);
        const auto expected = readBack(file, false);
        ASSERT_TRUE(expected);
        const auto ours = decodePngInMemory(file, false, {30000, 0});
        ASSERT_TRUE(ours);
        for (int y = 0; y < height; ++y)
            ASSERT_EQ(std::memcmp((*ours)->pixels().row(y), expected->pixels().row(y), size_t(width) * 4), 0) << "row " << y;
    }
}

// Rows are unfiltered where they were inflated, in the picture's own memory;
// one pixel wide, one row high and tall narrow pictures are where a written
// row comes closest to the filtered rows still to be read.
TEST(PngDecodingInMemory, PicturesOfEveryShape)
{
    for (const auto& [width, height] : {std::pair{1, 40}, {2, 300}, {40, 1}, {1, 1}, {5, 900}}) {
        for (const int kind : {1, 3, 4}) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + ", channels " + std::to_string(kind));
            gfx::ImageRef image;
            if (kind == 1) {
                auto bitmap = gfx::Bitmap::make(width, height, gfx::PixelFormat::gray8);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) bitmap->row(y)[x] = uint8_t(x * 31 + y * 17);
                image = std::move(*bitmap).intoImage();
            } else {
                image = imageOf(width, height, [&](int x, int y, uint8_t* p) {
                    const uint8_t a = kind == 3 ? 255 : uint8_t(40 + (x * 13 + y * 7) % 216);
                    p[0] = uint8_t(std::min<int>(a, x * 29 + y)), p[1] = uint8_t(std::min<int>(a, y * 11)), p[2] = uint8_t(a / 3), p[3] = a;
                });
            }
            auto png = encodePng(image->pixels(), {});
            ASSERT_TRUE(png);
            ASSERT_EQ((*png)[25], kind == 1 ? 0 : kind == 3 ? 2 : 6);
            const auto expected = readBack(*png, kind == 1);
            const auto ours = decodePngInMemory(*png, kind == 1, {30000, 0});
            ASSERT_TRUE(expected && ours);
            const size_t rowBytes = size_t(width) * gfx::bytesPerPixel(expected->format());
            for (int y = 0; y < height; ++y)
                ASSERT_EQ(std::memcmp((*ours)->pixels().row(y), expected->pixels().row(y), rowBytes), 0) << "row " << y;
        }
    }
}

TEST(JpegEncoding, LaysTransparencyOverTheBackground)
{
    // Left half transparent, right half opaque blue, bottom rows half-covered white.
    auto image = imageOf(32, 16, [](int x, int y, uint8_t* p) {
        const bool opaque = x >= 16;
        p[0] = p[1] = 0, p[2] = opaque ? 255 : 0, p[3] = opaque ? 255 : 0;
        if (y >= 12) p[0] = p[1] = p[2] = p[3] = 128;
    });
    JpegEncodeOptions options;
    options.quality = 1.0;
    options.background[0] = 255, options.background[1] = 0, options.background[2] = 0;
    auto jpeg = encodeJpeg(image->pixels(), options);
    ASSERT_TRUE(jpeg);
    auto back = decoded(*jpeg);
    ASSERT_TRUE(back);
    auto near = [&](int x, int y, int r, int g, int b) {
        const uint8_t* p = back->pixels().row(y) + 4 * x;
        return std::abs(p[0] - r) <= 3 && std::abs(p[1] - g) <= 3 && std::abs(p[2] - b) <= 3 && p[3] == 255;
    };
    EXPECT_TRUE(near(2, 2, 255, 0, 0));   // transparent: the background
    EXPECT_TRUE(near(28, 2, 0, 0, 255));  // opaque: unchanged
    EXPECT_TRUE(near(2, 14, 255, 128, 128)); // half white over red
}

TEST(AreaScaling, AveragesBoxesAndCoversEdgesPartly)
{
    auto image = imageOf(4, 2, [](int x, int, uint8_t* p) {
        const uint8_t v = x < 2 ? 100 : 200;
        p[0] = p[1] = p[2] = v, p[3] = 255;
    });
    auto half = scaleDownByArea(image->pixels(), 2, 1, 0.5, 0.5);
    ASSERT_TRUE(half);
    EXPECT_EQ((*half)->pixels().row(0)[0], 100);
    EXPECT_EQ((*half)->pixels().row(0)[4], 200);
    // 3 × 1 at a half gives 1.5 × 0.5, covered by 2 × 1 pixels: the second is
    // only half inside the picture horizontally, and every pixel half vertically.
    auto three = imageOf(3, 1, [](int, int, uint8_t* p) { p[0] = p[1] = p[2] = p[3] = 255; });
    auto edge = scaleDownByArea(three->pixels(), 2, 1, 0.5, 0.5);
    ASSERT_TRUE(edge);
    EXPECT_EQ((*edge)->pixels().row(0)[3], 128);      // 2 of 4 source pixels in the box
    EXPECT_EQ((*edge)->pixels().row(0)[4 + 3], 64);   // 1 of 4
    EXPECT_FALSE(scaleDownByArea(image->pixels(), 8, 4, 2.0, 2.0));
}

} // namespace
} // namespace lv::codec
