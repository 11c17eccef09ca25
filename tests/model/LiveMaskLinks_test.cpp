/*
 * Checks the rules for live mask links, where a layer's maskSourceID names the layer it takes its
 * mask from. Whole lists are converted to records and validated at once, while canLinkMaskSource
 * decides on one new link within a list of layers. Both keep the same rules: the source must be an
 * existing layer that is neither a folder nor an adjustment layer, a folder can't be the
 * dependent, and following the links must not lead back to the start.
 */
#include "model/LiveMaskLinks.h"
#include "LayerListHelpers.h"

#include <gtest/gtest.h>

#include <functional>

namespace lv {
namespace {

using namespace test;

ImageLayer adjustmentLayer(std::string name)
{
    ImageLayer layer = ImageLayer::blank(std::move(name), 4, 4);
    layer.adjustment = LayerAdjustment{};
    return layer;
}

// n layers, each but the last taking its live mask from the next.
std::vector<ImageLayer> chainOf(size_t n)
{
    std::vector<ImageLayer> layers;
    for (size_t i = 0; i < n; ++i) layers.push_back(ImageLayer::blank(std::string("L").append(std::to_string(i)), 1, 1));
    // Links are set in a second pass because each needs the id of the layer after it. Writing i +
    // 1 < n rather than i < n - 1 matters for n = 0, where the unsigned subtraction would wrap
    // around.
    for (size_t i = 0; i + 1 < n; ++i) layers[i].maskSourceID = layers[i + 1].id;
    return layers;
}

std::vector<ProjectLayerRecord> records(const std::vector<ImageLayer>& layers)
{
    std::vector<ProjectLayerRecord> out;
    for (const ImageLayer& layer : layers) out.push_back(projectRecord(layer));
    return out;
}

TEST(LiveMaskLinks, Validation)
{
    struct Case {
        const char* what;
        std::function<std::vector<ImageLayer>()> layers;
        bool valid;
    };
    // The chain limit counts layers, not links: chainOf(maxLiveMaskChain) has one link fewer than
    // layers and passes, and one layer more fails.
    const Case cases[] = {
        {"no links", [] { return std::vector{makeLayer("A"), makeLayer("B")}; }, true},
        {"a layer naming itself",
         [] {
             ImageLayer a = makeLayer("A");
             a.maskSourceID = a.id;
             return std::vector{a};
         },
         false},
        {"two layers naming each other",
         [] {
             auto layers = chainOf(2);
             // chainOf(2) already links the first layer to the second; this closes the loop.
             layers[1].maskSourceID = layers[0].id;
             return layers;
         },
         false},
        {"a chain A to B to C", [] { return chainOf(3); }, true},
        {"a chain of 256 layers", [] { return chainOf(maxLiveMaskChain); }, true},
        {"a chain of 257 layers", [] { return chainOf(maxLiveMaskChain + 1); }, false},
        {"a link to a folder",
         [] {
             const ImageLayer f = makeFolder("F");
             return std::vector{f, clippedTo(makeLayer("A"), f)};
         },
         false},
        {"a link to an adjustment layer",
         [] {
             const ImageLayer adj = adjustmentLayer("Adj");
             return std::vector{adj, clippedTo(makeLayer("A"), adj)};
         },
         false},
        {"a link to a missing layer",
         [] {
             ImageLayer a = makeLayer("A");
             a.maskSourceID = Uuid::random();
             return std::vector{a};
         },
         false},
        {"a link held by a folder",
         [] {
             const ImageLayer b = makeLayer("B");
             return std::vector{b, clippedTo(makeFolder("F"), b)};
         },
         false},
        {"an adjustment layer as the dependent",
         [] {
             const ImageLayer b = makeLayer("B");
             return std::vector{b, clippedTo(adjustmentLayer("Adj"), b)};
         },
         true},
        {"duplicate ids",
         [] {
             // No link is involved: the copy shares its id with the original, and that alone makes
             // the list invalid.
             const ImageLayer a = makeLayer("A");
             return std::vector{a, a};
         },
         false},
    };
    for (const Case& c : cases) {
        const auto result = validateLiveMaskLinks(records(c.layers()));
        EXPECT_EQ(result.has_value(), c.valid) << c.what;
        if (!result) {
            EXPECT_FALSE(result.error().message.empty()) << c.what;
        }
    }
}

TEST(LiveMaskLinks, NewLinkPermission)
{
    const ImageLayer a = makeLayer("A");
    const ImageLayer b = clippedTo(makeLayer("B"), a);
    const ImageLayer f = makeFolder("F");
    const ImageLayer adj = adjustmentLayer("Adj");
    const std::vector<ImageLayer> layers = {a, b, f, adj};
    // The source comes second and the dependent third. B already takes its mask from A, so making
    // B the source of A would leave each depending on the other.
    EXPECT_TRUE(canLinkMaskSource(layers, b.id, adj.id));  // an adjustment layer may depend
    EXPECT_FALSE(canLinkMaskSource(layers, a.id, a.id));   // the same layer
    EXPECT_FALSE(canLinkMaskSource(layers, b.id, a.id));   // would close a loop
    EXPECT_FALSE(canLinkMaskSource(layers, f.id, a.id));   // a folder as source
    EXPECT_FALSE(canLinkMaskSource(layers, adj.id, a.id)); // an adjustment layer as source
    EXPECT_FALSE(canLinkMaskSource(layers, a.id, f.id));   // a folder as dependent
    EXPECT_FALSE(canLinkMaskSource(layers, Uuid::random(), a.id));
}

} // namespace
} // namespace lv
