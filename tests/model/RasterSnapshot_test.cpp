#include "model/RasterSnapshot.h"

#include "model/ImportedImage.h"
#include "support/PictureCompare.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace lv {
namespace {

using gfx::PixelFormat;
using gfx::Rect;

gfx::ImageRef randomImage(int w, int h, PixelFormat format, uint32_t seed)
{
    auto bitmap = gfx::Bitmap::make(w, h, format);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = bitmap->row(y) + x * gfx::bytesPerPixel(format);
            if (format == PixelFormat::gray8) {
                p[0] = static_cast<uint8_t>(rng());
                continue;
            }
            const uint8_t a = static_cast<uint8_t>(rng() % 4 == 0 ? 0 : rng());
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(rng() % (a + 1));
            p[3] = a;
        }
    return std::move(*bitmap).intoImage();
}

// A stroke's patches: the tiles of `area` (stroke space), each with new pixels.
std::vector<BrushPatch> strokePatches(const Rect& area, PixelFormat format, uint32_t seed)
{
    std::vector<BrushPatch> patches;
    for (const TileIndex& t : RasterSnapshot::tilesCovering(area)) {
        const Rect tile(t.column * 256.0, t.row * 256.0, 256, 256);
        const Rect r = tile.intersection(area);
        patches.push_back({r, randomImage(int(r.width()), int(r.height()), format, seed++)});
    }
    return patches;
}

// The flat composite: pixels copied over a canvas, later ones replacing earlier ones.
struct Canvas {
    int w, h, bpp;
    std::vector<uint8_t> px;
    Canvas(int w_, int h_, PixelFormat f, uint8_t fill) : w(w_), h(h_), bpp(gfx::bytesPerPixel(f)), px(size_t(w_) * h_ * bpp, fill) {}
    void put(const gfx::Image& image, int x0, int y0)
    {
        const gfx::PixelView v = image.pixels();
        for (int y = 0; y < int(v.height); ++y)
            for (int x = 0; x < int(v.width); ++x)
                if (x0 + x >= 0 && x0 + x < w && y0 + y >= 0 && y0 + y < h)
                    std::memcpy(&px[(size_t(y0 + y) * w + (x0 + x)) * bpp], v.row(y) + x * bpp, bpp);
    }
    gfx::PixelView view(PixelFormat f) const { return {px.data(), uint64_t(w), uint64_t(h), size_t(w) * bpp, f}; }
};

// Two strokes over a base, the second one also growing the raster by 10
// pixels to the left and top and 30 to the right; the snapshot's pixels equal
// the flat composite of base and strokes, exactly. Also for a mask without
// base, whose uncovered pixels show the fill.
TEST(RasterSnapshot, PatchesOverABaseEqualAFlatComposite)
{
    for (PixelFormat format : {PixelFormat::rgba8Premultiplied, PixelFormat::gray8}) {
        const bool isMask = format == PixelFormat::gray8;
        const int w = 600, h = 520;
        const gfx::ImageRef baseImage = isMask ? nullptr : randomImage(w, h, format, 1);
        std::optional<ImportedImage> asset;
        if (baseImage) asset = ImportedImage{baseImage, nullptr, "Layer", nullptr};
        const Rect frame(0, 0, w, h);
        const auto first = strokePatches(Rect(100, 80, 300, 200), format, 100);
        auto one = RasterSnapshot::withPatches(asset ? &*asset : nullptr, first, isMask, frame, frame, 1.0);
        ASSERT_TRUE(one);
        const ImportedImage painted{*(*one)->makeImage(), nullptr, "Layer", *one};

        // Stroke space keeps the old raster at (0, 0); the new raster starts at (−10, −10).
        auto second = strokePatches(Rect(300, 150, 250, 300), format, 200);
        second.push_back({Rect(620, 500, 20, 10), randomImage(20, 10, format, 300)}); // partly outside
        second.push_back({Rect(700, 0, 8, 8), randomImage(8, 8, format, 301)});      // wholly outside
        const Rect target(-10, -10, w + 40, h + 10);
        auto two = RasterSnapshot::withPatches(&painted, second, isMask, frame, target, 1.0);
        ASSERT_TRUE(two);
        EXPECT_EQ((*two)->width(), w + 40);
        EXPECT_EQ((*two)->alignment(), (gfx::Point{10, 10}));
        if (baseImage) {
            EXPECT_EQ((*two)->baseRect(), Rect(10, 10, w, h));
        }
        for (const BrushPatch& p : (*two)->patches()) EXPECT_TRUE(Rect(0, 0, w + 40, h + 10).contains(p.rect)) << p.rect.minX();

        Canvas flat(w + 40, h + 10, format, isMask ? 255 : 0);
        if (baseImage) flat.put(*baseImage, 10, 10);
        for (const BrushPatch& p : first) flat.put(*p.image, int(p.rect.minX()) + 10, int(p.rect.minY()) + 10);
        for (const BrushPatch& p : second) flat.put(*p.image, int(p.rect.minX()) + 10, int(p.rect.minY()) + 10);
        auto image = (*two)->makeImage();
        ASSERT_TRUE(image);
        auto pixels = (*image)->tryPixels();
        ASSERT_TRUE(pixels);
        EXPECT_TRUE(test::picturesNear(*pixels, flat.view(format), 0, isMask ? "snapshot-mask" : "snapshot-colour"));

        // Untouched patches of the first stroke are shared, not copied.
        std::set<const gfx::Image*> before;
        for (const BrushPatch& p : (*one)->patches()) before.insert(p.image.get());
        int shared = 0;
        for (const BrushPatch& p : (*two)->patches()) shared += before.count(p.image.get()) ? 1 : 0;
        EXPECT_GT(shared, 0);
    }
}

TEST(RasterSnapshot, CuttingOldPatchesAroundNewOnes)
{
    const gfx::ImageRef image = randomImage(256, 256, PixelFormat::gray8, 7);
    const BrushPatch old{Rect(0, 0, 256, 256), image};
    struct Case {
        Rect cover;
        std::vector<Rect> pieces;
    };
    const Case cases[] = {
        {Rect(64, 64, 128, 128), {Rect(0, 0, 256, 64), Rect(0, 192, 256, 64), Rect(0, 64, 64, 128), Rect(192, 64, 64, 128)}},
        {Rect(0, 0, 256, 256), {}},
        {Rect(-10, 200, 300, 100), {Rect(0, 0, 256, 200)}},
        {Rect(300, 0, 10, 10), {Rect(0, 0, 256, 256)}},
    };
    for (const Case& c : cases) {
        const std::vector<BrushPatch> added{{c.cover, randomImage(1, 1, PixelFormat::gray8, 8)}};
        RasterSnapshot::TileMap index;
        for (const TileIndex& t : RasterSnapshot::tilesCovering(c.cover)) index[t].push_back(0);
        const auto pieces = RasterSnapshot::uncoveredPieces(old, index, added);
        ASSERT_EQ(pieces.size(), c.pieces.size());
        for (size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].rect, c.pieces[i]);
            // Each piece holds the old pixels of its rectangle.
            const auto r = pieces[i].rect;
            EXPECT_EQ(pieces[i].image->pixels().row(0)[0], image->pixels().row(int(r.minY()))[int(r.minX())]);
            EXPECT_EQ(pieces[i].image->width(), int(r.width()));
        }
    }
}

TEST(RasterSnapshot, TilesCoveringARectangle)
{
    struct Case {
        Rect rect;
        std::vector<TileIndex> tiles;
    };
    const Case cases[] = {
        {Rect(0, 0, 256, 256), {{0, 0}}},
        {Rect(255, 0, 2, 1), {{0, 0}, {1, 0}}},
        {Rect(0, 0, 256.5, 1), {{0, 0}, {1, 0}}},
        {Rect(-1, 0, 2, 300), {{-1, 0}, {0, 0}, {-1, 1}, {0, 1}}},
        {Rect(5, 5, 0, 10), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(RasterSnapshot::tilesCovering(c.rect), c.tiles) << c.rect.minX();
}

TEST(RasterSnapshot, ThumbnailSizes)
{
    struct Case {
        int w, h, tw, th;
    };
    for (const Case& c : {Case{4000, 3000, 96, 72}, Case{50, 20, 50, 20}, Case{1, 5000, 1, 95}}) {
        auto snapshot = RasterSnapshot::withPatches(nullptr, {}, false, Rect(0, 0, c.w, c.h), Rect(0, 0, c.w, c.h), 0);
        ASSERT_TRUE(snapshot);
        auto thumbnail = (*snapshot)->thumbnail();
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ((*thumbnail)->width(), c.tw);
        EXPECT_EQ((*thumbnail)->height(), c.th);
    }
}

// Many threads reading the pixels of one snapshot, through two images made of
// it, get the very same bitmap: it was made once.
TEST(RasterSnapshot, ManyReadersMaterializeOnce)
{
    const gfx::ImageRef base = randomImage(700, 300, PixelFormat::rgba8Premultiplied, 11);
    const ImportedImage asset{base, nullptr, "Layer", nullptr};
    auto snapshot = RasterSnapshot::withPatches(&asset, strokePatches(Rect(20, 20, 600, 250), PixelFormat::rgba8Premultiplied, 12),
                                                false, Rect(0, 0, 700, 300), Rect(0, 0, 700, 300), 0);
    ASSERT_TRUE(snapshot);
    const gfx::ImageRef images[2] = {*(*snapshot)->makeImage(), *(*snapshot)->makeImage()};
    EXPECT_FALSE((*snapshot)->isMaterialized());
    std::vector<const uint8_t*> seen(16);
    std::atomic<int> failures{0};
    {
        std::vector<std::jthread> readers;
        for (int i = 0; i < 16; ++i)
            readers.emplace_back([&, i] {
                auto pixels = images[i % 2]->tryPixels();
                if (!pixels) ++failures;
                else seen[static_cast<size_t>(i)] = pixels->data;
            });
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE((*snapshot)->isMaterialized());
    for (const uint8_t* p : seen) EXPECT_EQ(p, seen[0]);
}

// A base that cannot produce its pixels makes the snapshot's image fail to
// read: the reader gets the error, never empty pixels, and a later read tries again.
TEST(RasterSnapshot, FailedMaterializationReachesTheReader)
{
    std::atomic<int> attempts{0};
    auto broken = gfx::Image::makeLazy(64, 64, PixelFormat::rgba8Premultiplied,
                                       [&]() -> Expected<std::shared_ptr<const gfx::PixelStorage>, gfx::ImageError> {
                                           ++attempts;
                                           return unexpected(gfx::ImageError{gfx::ImageError::Code::renderFailed, "gone"});
                                       });
    ASSERT_TRUE(broken);
    const ImportedImage asset{*broken, nullptr, "Layer", nullptr};
    auto snapshot = RasterSnapshot::withPatches(&asset, {}, false, Rect(0, 0, 64, 64), Rect(0, 0, 64, 64), 0);
    ASSERT_TRUE(snapshot);
    auto image = (*snapshot)->makeImage();
    ASSERT_TRUE(image);
    for (int read = 1; read <= 2; ++read) {
        auto pixels = (*image)->tryPixels();
        ASSERT_FALSE(pixels);
        EXPECT_EQ(pixels.error().message, "gone");
        EXPECT_EQ(attempts.load(), read);
    }
    EXPECT_FALSE((*snapshot)->isMaterialized());
    EXPECT_FALSE((*snapshot)->thumbnail());
}

TEST(RasterSnapshot, InvalidTargetsAreRefused)
{
    for (const Rect& target : {Rect(0, 0, 0, 10), Rect(0, 0, std::numeric_limits<double>::infinity(), 1), Rect(0, 0, 2e6, 2e6)})
        EXPECT_FALSE(RasterSnapshot::withPatches(nullptr, {}, false, Rect(0, 0, 1, 1), target, 0)) << target.size.width;
}

} // namespace
} // namespace lv
