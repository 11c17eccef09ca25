/*
 * Checks where a layer's mask is shown while a transform or filter edit is open, and which image
 * stands in for a mask being distorted. Each test puts an edit into the session's transform or
 * filter state, then passes a masked copy of layer A to effectiveLayerMask or distortedMaskPreview
 * and compares the result. The session is shared by all checks within a test, so an edit left in
 * it carries over to the next call until it is replaced or cleared.
 */
#include "filters/FilterState.h"
#include "masks/MaskPreview.h"
#include "model/MaskPlacement.h"
#include "support/LayerCommandFixture.h"
#include "transform/TransformState.h"

namespace lv {
namespace {

using test::blankImage;
using test::pixelLayer;

using Corners = std::array<gfx::Point, 4>;

LayerTransform box(double x, double y, double w, double h)
{
    LayerTransform t;
    t.origin = {x, y};
    t.size = {w, h};
    return t;
}

LayerMask grayMask(int width, int height, bool linked, std::optional<LayerTransform> placement = std::nullopt)
{
    const gfx::ImageRef image = blankImage(width, height, gfx::PixelFormat::gray8);
    LayerMask mask;
    mask.asset = ImportedImage{image, image, "Layer Mask", nullptr};
    mask.isLinked = linked;
    mask.placement = placement;
    return mask;
}

class MaskPreview : public test::LayerCommandTest {
protected:
    void SetUp() override { open({pixelLayer("A", 0, 0, 10, 10), pixelLayer("B", 20, 0, 10, 10)}); }

    TransformEdit editOf(const std::string& name, LayerTransform draft) const
    {
        TransformEdit edit;
        edit.layerID = id(name);
        edit.draft = draft;
        return edit;
    }
    // Works on a copy, so the layer in the session's document keeps the mask it had; the functions
    // under test see the new mask only through the layer passed to them.
    ImageLayer withMask(const std::string& name, LayerMask mask) const
    {
        ImageLayer l = layer(name);
        l.mask = std::move(mask);
        return l;
    }
};

TEST_F(MaskPreview, PlacementShownDuringEdits)
{
    const LayerTransform moved = box(5, 5, 10, 10);
    const LayerTransform own = box(1, 2, 3, 4);
    const Corners corners{gfx::Point{0, 0}, {12, 0}, {12, 12}, {0, 12}};
    struct Case {
        const char* what;
        LayerMask mask;
        std::function<void(TransformEdit&)> shape; // none: no edit open
        // No value means the mask has no placement of its own and goes with the layer.
        std::optional<LayerTransform> expected;
    };
    const auto moving = [](TransformEdit&) {};
    // The draft sits at (5, 5) while layer A is still at (0, 0). An unlinked mask without a
    // placement must therefore come out as box(0, 0, 10, 10), the layer's stored geometry, and not
    // as the draft's box.
    const Case cases[] = {
        {"no edit: the stored placement", grayMask(8, 8, true, own), nullptr, own},
        {"linked without placement follows the layer", grayMask(8, 8, true), moving, std::nullopt},
        {"unlinked without placement stays put", grayMask(8, 8, false), moving, box(0, 0, 10, 10)},
        {"a distort of the layer: linked keeps its placement", grayMask(8, 8, true, own),
         [&](TransformEdit& e) { e.corners = corners; }, own},
        {"a distort of the layer: unlinked is pinned", grayMask(8, 8, false),
         [&](TransformEdit& e) { e.corners = corners; }, box(0, 0, 10, 10)},
        {"the mask itself back on the layer's geometry", grayMask(8, 8, false, own),
         [](TransformEdit& e) {
             // With this flag the draft describes the mask, not the layer. Here it equals layer
             // A's box, so the stored placement gives way to no placement at all.
             e.mask = true;
             e.draft = box(0, 0, 10, 10);
         },
         std::nullopt},
        {"floating pixels leave the mask alone", grayMask(8, 8, false, own),
         [](TransformEdit& e) { e.floating = FloatingTransform{}; }, own},
        {"a group edit without this layer", grayMask(8, 8, false, own),
         [&](TransformEdit& e) { e.group = TransformGroup{box(20, 0, 10, 10), {{id("B"), box(20, 0, 10, 10)}}}; },
         own},
    };
    for (const Case& c : cases) {
        if (c.shape) {
            // Each edit starts from the moved draft and the case adds only what it tests, so the
            // empty function already stands for a plain move.
            TransformEdit edit = editOf("A", moved);
            c.shape(edit);
            transformState(session).transformEdit.set(edit);
        } else {
            transformState(session).transformEdit.set(std::nullopt);
        }
        EXPECT_EQ(effectiveLayerMask(session, withMask("A", c.mask)), c.expected) << c.what;
    }

    // Cleared so that the filter edit alone decides the next result.
    transformState(session).transformEdit.set(std::nullopt);
    auto filter = std::make_shared<FilterEdit>();
    filter->layerID = id("A");
    filter->preparedPreview = blankImage(12, 12);
    // One pixel larger than the layer on each side: 1 + 10 + 1 = 12. The linked mask must stay on
    // the layer's 10 × 10 box instead of stretching with the preview.
    filter->preparedTransform = box(-1, -1, 12, 12);
    filterState(session).filterEdit.set(filter);
    EXPECT_EQ(effectiveLayerMask(session, withMask("A", grayMask(8, 8, true))), box(0, 0, 10, 10));
}

TEST_F(MaskPreview, TheDistortedPreviewIsMadeOncePerInput)
{
    const ImageLayer a = withMask("A", grayMask(8, 8, false));
    TransformEdit edit = editOf("A", a.transform);
    edit.mask = true;
    edit.corners = Corners{gfx::Point{0, 0}, {20, 0}, {20, 10}, {0, 10}};
    transformState(session).transformEdit.set(edit);

    const gfx::ImageRef first = distortedMaskPreview(session, a);
    ASSERT_TRUE(first);
    EXPECT_EQ(distortedMaskPreview(session, a), first);
    // Moving a single corner from (20, 10) to (18, 10) must be enough to get a different image.
    edit.corners->at(2) = {18, 10};
    transformState(session).transformEdit.set(edit);
    EXPECT_NE(distortedMaskPreview(session, a), first);

    // The distort is still open here, so only the disabled mask can be the reason that no preview
    // comes back.
    ImageLayer disabled = a;
    disabled.mask->isEnabled = false;
    EXPECT_FALSE(distortedMaskPreview(session, disabled));
}

TEST_F(MaskPreview, AOnePixelMaskIsPlacedUnwarpedOnTheQuadrilateralsBox)
{
    const ImageLayer a = withMask("A", *uniformLayerMask(true));
    TransformEdit edit = editOf("A", a.transform);
    edit.mask = true;
    // A 6 × 6 square inside the 10 × 10 layer. The preview is still 10 wide, and pixel (0, 0),
    // which lies outside the square, is as white as pixel (5, 5) inside it.
    edit.corners = Corners{gfx::Point{2, 2}, {8, 2}, {8, 8}, {2, 8}};
    transformState(session).transformEdit.set(edit);
    const gfx::ImageRef preview = distortedMaskPreview(session, a);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->width(), 10);
    EXPECT_EQ(preview->pixels().row(5)[5], 255);
    EXPECT_EQ(preview->pixels().row(0)[0], 255); // a white one-pixel mask reveals everywhere
}

} // namespace
} // namespace lv
