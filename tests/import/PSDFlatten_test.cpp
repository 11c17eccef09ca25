// Layered files written by real tools, converted and drawn as the editor
// draws a document, against ImageMagick's flattening of the same layers
// (tests/fixtures/psd/ref/*.flatten.pam, made by make-fixtures.sh).
#include "import/PSDConversion.h"

#include "support/PictureCompare.h"
#include "psd/PSDReader.h"
#include "render/DocumentDrawing.h"

#include <gtest/gtest.h>

#include <array>

namespace lv {
namespace {

const std::filesystem::path fixtures = std::filesystem::path(LV_FIXTURES_DIR) / "psd";
constexpr int64_t budget = 200'000'000;

Expected<CanvasDocument, std::string> convertedDocument(const std::string& name)
{
    auto doc = psd::readDocument(test::readBytes(fixtures / name), {budget, budget});
    if (!doc) return unexpected(doc.error().message());
    auto assets = makePSDLayerAssets(doc->records);
    if (!assets) return unexpected(assets.error().message());
    auto converted = convertPSDRecords(doc->width, doc->height, doc->records, *assets, doc->resolution, budget);
    if (!converted) return unexpected(converted.error().message());
    CanvasDocument document;
    document.id = Uuid::random();
    document.width = converted->width;
    document.height = converted->height;
    document.layers = std::move(converted->layers);
    return document;
}

// Where ImageMagick does not draw as Photoshop does, the reference holds the
// Photoshop result instead, worked out by hand.
struct Patch {
    gfx::IntRect area;
    std::array<uint8_t, 4> rgba; // straight
};

void patch(test::Reference& reference, const Patch& p)
{
    for (int64_t y = p.area.y; y < p.area.maxY(); ++y)
        for (int64_t x = p.area.x; x < p.area.maxX(); ++x)
            std::copy(p.rgba.begin(), p.rgba.end(), reference.rgba.begin() + (y * reference.width + x) * 4);
}

TEST(PSDFlatten, MatchesImageMagickFlatteningOfTheLayers)
{
    struct Case {
        const char* file;
        std::vector<Patch> patches;
    };
    const Case cases[] = {
        {"im-layers.psd", {}},
        {"im-layers.psb", {}},
        {"gimp-layers.psd", {}},
        // ImageMagick draws a clipped layer unclipped, and its Luminize is not
        // the luminosity mode. "Clipped" (screen, white) clips to "Inner"
        // (multiply, green at half alpha, half opacity): on the base's colour
        // the screen gives white, and multiplying by white leaves the
        // background (200, 100, 50). "Luma" gives the background's hue and
        // saturation at the luminosity of (9, 9, 9): (18, 6, 0).
        {"agpsd-layers.psd", {{{10, 10, 8, 8}, {200, 100, 50, 255}}, {{4, 40, 4, 4}, {18, 6, 0, 255}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto document = convertedDocument(c.file);
        ASSERT_TRUE(document) << document.error();
        auto picture = flattenedDocument(*document);
        ASSERT_TRUE(picture);
        test::Reference reference = test::readPam(fixtures / "ref" / (std::string(c.file) + ".flatten.pam"));
        ASSERT_GT(reference.width, 0);
        for (const Patch& p : c.patches) patch(reference, p);
        // Within one level: the tools round their blending differently.
        EXPECT_TRUE(test::matchesReference(**picture, reference, 1, std::string("flatten-") + c.file));
    }
}

} // namespace
} // namespace lv
