/*
 * Checks which storage limit a document breaks, mostly by pairing a value at the limit with one
 * just past it. Each case builds a document, passes it to brokenStoreLimits with a small pixel
 * budget, and compares the returned flags with the single limit expected. The same flags then go
 * to storeLimitMessage, which must have text exactly when something is broken.
 */
#include "model/DocumentLimits.h"

#include "model/ModelFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace lv {
namespace {

using test::makeDocument;
using test::makeImage;
using test::makeLayer;

// A tiny budget makes the pixel totals easy to cross: 8 × 8 pictures are 64 each.
constexpr int64_t budget = 100;

// The layers are copies of one folder and so share its id. That is enough for counting and
// measuring, but not for code that looks layers up by id.
CanvasDocument withLayers(size_t count, std::string name = "f")
{
    CanvasDocument doc = makeDocument();
    ImageLayer folder = test::makeFolder(std::move(name));
    doc.layers.assign(count, folder); // folders: no pixels to count
    return doc;
}

TEST(DocumentLimits, EachRuleOfThePackageStore)
{
    struct Case {
        const char* name;
        // A function rather than a finished document, so the large documents are built one at a
        // time as their case runs.
        std::function<CanvasDocument()> make;
        StoreLimit broken;
    };
    const auto layerOfSize = [](int w, int h) {
        ImageLayer layer = makeLayer();
        layer.asset->image = makeImage(w, h);
        return layer;
    };
    // The picture under the mask is 1 × 1, so two such layers add only 2 pixels to the picture
    // total and the mask total alone can cross the budget.
    const auto maskOfSize = [&](int w, int h) {
        ImageLayer layer = layerOfSize(1, 1);
        LayerMask mask;
        mask.asset = ImportedImage{makeImage(w, h, gfx::PixelFormat::gray8), nullptr, "Mask", nullptr};
        layer.mask = mask;
        return layer;
    };
    // Each failing case is built to break one rule only. The 16,000-byte names stay below the
    // 16,384 allowed for a name, yet 270 of them add up to 4,320,000 bytes of manifest. Two 8 × 8
    // pictures make 128 pixels against a budget of 100, while one makes 64 and fits.
    const std::vector<Case> cases = {
        {"empty", [] { return makeDocument(); }, StoreLimit::none},
        {"10,000 layers", [] { return withLayers(10'000); }, StoreLimit::none},
        {"10,001 layers", [] { return withLayers(10'001); }, StoreLimit::layerCount},
        // The store writes a manifest whose indentation alone is over its limit
        // compactly, so only the compact form counts.
        {"10,000 layers of 150-byte names", [] { return withLayers(10'000, std::string(150, 'n')); },
         StoreLimit::none},
        {"270 layers of 16,000-byte names", [] { return withLayers(270, std::string(16'000, 'n')); },
         StoreLimit::manifestSize},
        {"1000 guides", [] { auto d = makeDocument(); d.guides.resize(1000); return d; }, StoreLimit::none},
        {"1001 guides", [] { auto d = makeDocument(); d.guides.resize(1001); return d; }, StoreLimit::guideCount},
        {"name of 16,384 bytes", [] { return makeDocument({makeLayer(std::string(16'384, 'a'))}); }, StoreLimit::none},
        {"name of 16,385 bytes", [] { return makeDocument({makeLayer(std::string(16'385, 'a'))}); },
         StoreLimit::layerName},
        {"blank name", [] { return makeDocument({makeLayer(" \n")}); }, StoreLimit::layerName},
        {"resolution 9600", [] { auto d = makeDocument(); d.resolution = 9600; return d; }, StoreLimit::none},
        {"resolution 9601", [] { auto d = makeDocument(); d.resolution = 9601; return d; }, StoreLimit::resolution},
        {"resolution 0.5", [] { auto d = makeDocument(); d.resolution = 0.5; return d; }, StoreLimit::resolution},
        {"canvas 30,001 wide", [] { auto d = makeDocument(); d.width = 30'001; return d; }, StoreLimit::canvasSize},
        {"one picture of 64 pixels", [&] { return makeDocument({layerOfSize(8, 8)}); }, StoreLimit::none},
        {"two pictures of 64 pixels", [&] { return makeDocument({layerOfSize(8, 8), layerOfSize(8, 8)}); },
         StoreLimit::layerPixels},
        // Masks have their own total: a picture and a mask of 64 pixels each fit.
        {"picture and mask of 64", [&] { return makeDocument({layerOfSize(8, 8), maskOfSize(8, 8)}); },
         StoreLimit::none},
        {"two masks of 64", [&] { return makeDocument({maskOfSize(8, 8), maskOfSize(8, 8)}); },
         StoreLimit::maskPixels},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StoreLimit broken = brokenStoreLimits(c.make(), budget);
        // Compares the whole set of flags, so a case also fails if a second limit is reported
        // besides the expected one.
        EXPECT_EQ(uint32_t(broken), uint32_t(c.broken));
        EXPECT_EQ(storeLimitMessage(broken, budget).empty(), c.broken == StoreLimit::none);
    }
}

} // namespace
} // namespace lv
