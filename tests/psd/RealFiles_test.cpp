// Files written by real tools (tests/fixtures/psd/make-fixtures.sh): what the
// tool was told to write must come back.
#include "psd/PSDReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace lv::psd;

namespace {

const std::filesystem::path fixtures = std::filesystem::path(LV_FIXTURES_DIR) / "psd";

std::vector<uint8_t> bytesOf(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

lv::Expected<PSDDocument, PSDError> load(const std::string& name)
{
    return readDocument(bytesOf(fixtures / name), {800'000'000, 800'000'000});
}

const PSDRecord& record(const PSDDocument& doc, const std::string& name)
{
    for (const PSDRecord& r : doc.records)
        if (r.name == name) return r;
    throw std::runtime_error("no record " + name);
}

std::vector<uint8_t> pixel(const lv::gfx::ImageRef& image, int x, int y)
{
    const auto view = image->pixels();
    const int n = lv::gfx::bytesPerPixel(view.format);
    return {view.row(y) + x * n, view.row(y) + (x + 1) * n};
}

using Bytes4 = std::vector<uint8_t>;

TEST(RealFiles, LayeredDocumentFromAgPsd)
{
    for (const char* name : {"agpsd-layers.psd", "agpsd-layers.psb"}) {
        SCOPED_TRACE(name);
        auto doc = load(name);
        ASSERT_TRUE(doc) << doc.error().message();
        EXPECT_EQ(doc->width, 64);
        EXPECT_EQ(doc->height, 48);
        std::vector<std::string> names;
        for (const PSDRecord& r : doc->records) names.push_back(r.name);
        EXPECT_EQ(names, (std::vector<std::string>{"Background", "Inner", "Clipped", "Folder", "Hidden", "Masked", "Deep",
                                                   "Nested", "Closed", "Burn", "Luma"}));
        const PSDRecord& folder = record(*doc, "Folder");
        const PSDRecord& inner = record(*doc, "Inner");
        EXPECT_TRUE(folder.isGroup);
        EXPECT_EQ(folder.blendKey, "pass");
        EXPECT_EQ(inner.parentID, folder.id);
        EXPECT_EQ(inner.blendKey, "mul ");
        EXPECT_NEAR(inner.opacity, 0.5, 0.005);
        EXPECT_EQ(inner.bounds, lv::gfx::Rect(8, 8, 16, 16));
        EXPECT_EQ(pixel(inner.image, 3, 3), (Bytes4{0, 128, 0, 128})); // premultiplied
        EXPECT_EQ(pixel(record(*doc, "Background").image, 0, 0), (Bytes4{200, 100, 50, 255}));

        const PSDRecord& clipped = record(*doc, "Clipped");
        EXPECT_TRUE(clipped.clipping);
        EXPECT_EQ(clipped.blendKey, "scrn");
        EXPECT_EQ(clipped.parentID, folder.id);

        const PSDRecord& hidden = record(*doc, "Hidden");
        EXPECT_FALSE(hidden.isVisible);
        EXPECT_NEAR(hidden.opacity, 0.5, 0.005); // fill opacity
        EXPECT_FALSE(hidden.parentID);

        const PSDRecord& masked = record(*doc, "Masked");
        ASSERT_TRUE(masked.mask);
        EXPECT_EQ(masked.maskBounds, lv::gfx::Rect(30, 20, 20, 10));
        EXPECT_EQ(masked.maskDefault, 0);
        EXPECT_EQ(pixel(masked.mask, 2, 5), Bytes4{255});
        EXPECT_EQ(pixel(masked.mask, 15, 5), Bytes4{0});

        const PSDRecord& closed = record(*doc, "Closed");
        const PSDRecord& nested = record(*doc, "Nested");
        const PSDRecord& deep = record(*doc, "Deep");
        EXPECT_EQ(closed.blendKey, "mul ");
        EXPECT_EQ(nested.parentID, closed.id);
        EXPECT_EQ(deep.parentID, nested.id);
        EXPECT_EQ(blendModeFromPSDKey(deep.blendKey), lv::LayerBlendMode::linearDodge);
        EXPECT_EQ(blendModeFromPSDKey(record(*doc, "Burn").blendKey), lv::LayerBlendMode::colorBurn);
        EXPECT_EQ(blendModeFromPSDKey(record(*doc, "Luma").blendKey), lv::LayerBlendMode::luminosity);
    }
}

TEST(RealFiles, LayersFromImageMagickRawRLEAndPSB)
{
    for (const char* name : {"im-layers.psd", "im-raw.psd", "im-layers.psb"}) {
        SCOPED_TRACE(name);
        auto doc = load(name);
        ASSERT_TRUE(doc) << doc.error().message();
        ASSERT_EQ(doc->records.size(), 2u);
        EXPECT_EQ(doc->records[0].bounds, lv::gfx::Rect(4, 6, 16, 8));
        EXPECT_EQ(pixel(doc->records[0].image, 15, 7), (Bytes4{128, 0, 0, 128}));
        EXPECT_EQ(doc->records[1].bounds, lv::gfx::Rect(20, 10, 8, 8));
        EXPECT_EQ(pixel(doc->records[1].image, 0, 0), (Bytes4{0, 255, 0, 255}));
    }
}

TEST(RealFiles, LayersFromGimp)
{
    auto doc = load("gimp-layers.psd");
    ASSERT_TRUE(doc) << doc.error().message();
    EXPECT_DOUBLE_EQ(doc->resolution, 150);
    const PSDRecord& group = record(*doc, "Group");
    const PSDRecord& child = record(*doc, "Child");
    EXPECT_TRUE(group.isGroup);
    EXPECT_EQ(child.parentID, group.id);
    EXPECT_EQ(child.blendKey, "mul ");
    EXPECT_NEAR(child.opacity, 0.6, 0.005);
    EXPECT_EQ(pixel(child.image, 0, 0), (Bytes4{255, 0, 0, 255}));
    const PSDRecord& hidden = record(*doc, "Hidden");
    EXPECT_FALSE(hidden.isVisible);
    EXPECT_EQ(hidden.blendKey, "scrn");
    const PSDRecord& masked = record(*doc, "Masked");
    ASSERT_TRUE(masked.mask);
    EXPECT_EQ(masked.maskBounds, lv::gfx::Rect(24, 12, 16, 16));
    EXPECT_EQ(pixel(masked.mask, 0, 0), Bytes4{255});
    EXPECT_EQ(pixel(masked.mask, 12, 8), Bytes4{0});
}

TEST(RealFiles, UnsupportedFilesGiveTheirMessages)
{
    const std::pair<const char*, const char*> cases[] = {
        {"agpsd-zip.psd", "This Photoshop file uses a layer compression method that isn\u2019t supported."},
        {"im-zip.psd", "This Photoshop file uses a layer compression method that isn\u2019t supported."},
        {"im-16bit.psd", "Only 8-bit RGB Photoshop files can be imported."},
        {"im-cmyk.psd", "Only 8-bit RGB Photoshop files can be imported."},
    };
    for (auto [name, message] : cases) {
        auto doc = load(name);
        ASSERT_FALSE(doc) << name;
        EXPECT_EQ(doc.error().message(), message) << name;
    }
}

TEST(RealFiles, TypeLayers)
{
    auto doc = load("agpsd-text.psd");
    ASSERT_TRUE(doc) << doc.error().message();
    const PSDRecord& title = record(*doc, "Title");
    EXPECT_EQ(title.kind, PSDLayerKind::text);
    ASSERT_TRUE(title.text);
    const lv::LayerTextStyle& style = title.text->style;
    EXPECT_EQ(style.content, "Hello PSD");
    EXPECT_EQ(style.fontName, "Courier");
    EXPECT_EQ(style.fontSize, 24);
    EXPECT_EQ(style.red, 1);
    EXPECT_EQ(style.blue, 0);
    EXPECT_EQ(style.alignment, lv::TextAlignment::center);
    EXPECT_DOUBLE_EQ(style.tracking, 24 * 50 / 1000.0);
    EXPECT_EQ(title.text->documentAnchor, (lv::gfx::Point{10, 30}));
    EXPECT_TRUE(title.text->notes.empty());

    const PSDRecord& turned = record(*doc, "Turned");
    ASSERT_TRUE(turned.text);
    EXPECT_EQ(turned.text->style.content, "Up");
    EXPECT_EQ(turned.text->style.fontSize, 20); // 10 at scale 2
    EXPECT_EQ(turned.text->style.blue, 1);
    EXPECT_NEAR(turned.text->rotation, 90, 1e-9);
    EXPECT_FALSE(turned.text->flipY);
    EXPECT_EQ(turned.text->notes, std::vector<std::string>{noteTextWarp});
}

TEST(RealFiles, VectorShapes)
{
    auto doc = load("agpsd-shapes.psd");
    ASSERT_TRUE(doc) << doc.error().message();
    struct Expected {
        const char* name;
        std::optional<lv::LayerShapeStyle> shape;
        lv::gfx::Rect bounds;
    };
    const Expected cases[] = {
        {"Rect", lv::LayerShapeStyle{lv::ShapeKind::rectangle, 0, 0, 1, 0, {}, {}, {}}, {10, 5, 40, 20}},
        {"Rounded", lv::LayerShapeStyle{lv::ShapeKind::rectangle, 0, 128 / 255.0, 0, 6, {}, {}, {}}, {5, 30, 40, 30}},
        {"Oval", lv::LayerShapeStyle{lv::ShapeKind::ellipse, 1, 0, 1, 0, {}, {}, {}}, {10, 62, 20, 16}},
        // ag-psd keeps the fill of a stroked shape in a block of its own, so the
        // outline is rasterised with its stroke (grown by ceil(2 / 2 + 1) a side).
        {"Ellipse", std::nullopt, {48, 8, 44, 34}},
        {"Triangle", std::nullopt, {59, 50, 31, 25}},
    };
    for (const Expected& e : cases) {
        const PSDRecord& r = record(*doc, e.name);
        EXPECT_EQ(r.kind, PSDLayerKind::vector) << e.name;
        EXPECT_EQ(r.shape, e.shape) << e.name;
        EXPECT_EQ(r.bounds, e.bounds) << e.name;
        ASSERT_TRUE(r.image) << e.name;
        EXPECT_EQ(r.image->width(), int(e.bounds.width())) << e.name;
    }
    EXPECT_EQ(pixel(record(*doc, "Rect").image, 20, 10), (Bytes4{0, 0, 255, 255}));
    EXPECT_EQ(pixel(record(*doc, "Rounded").image, 0, 0)[3], 0); // rounded corner
    EXPECT_EQ(pixel(record(*doc, "Triangle").image, 5, 20), (Bytes4{255, 255, 0, 255}));
    EXPECT_EQ(pixel(record(*doc, "Triangle").image, 28, 2)[3], 0);
}

TEST(RealFiles, AdjustmentLayers)
{
    auto doc = load("agpsd-adjustments.psd");
    ASSERT_TRUE(doc) << doc.error().message();
    const PSDRecord& levels = record(*doc, "Levels");
    ASSERT_TRUE(levels.adjustment);
    EXPECT_EQ(levels.kind, PSDLayerKind::adjustment);
    EXPECT_EQ(levels.adjustment->kind, lv::AdjustmentKind::levels);
    EXPECT_EQ(levels.adjustment->levels.ranges[0], (lv::LevelRange{10, 1.5, 240, 5, 250}));
    EXPECT_EQ(levels.adjustment->levels.ranges[1], (lv::LevelRange{20, 0.8, 200, 0, 255}));
    EXPECT_EQ(levels.adjustment->levels.ranges[2], lv::LevelRange::identity());

    const PSDRecord& curves = record(*doc, "Curves");
    ASSERT_TRUE(curves.adjustment);
    EXPECT_EQ(curves.adjustment->kind, lv::AdjustmentKind::curves);
    EXPECT_EQ(curves.adjustment->curves.channels[0], (lv::Curve{{0, 0}, {128, 160}, {255, 255}}));
    EXPECT_EQ(curves.adjustment->curves.channels[1], lv::identityCurve());
    EXPECT_EQ(curves.adjustment->curves.channels[3], (lv::Curve{{0, 20}, {255, 235}}));

    const PSDRecord& hue = record(*doc, "Hue");
    ASSERT_TRUE(hue.adjustment && hue.adjustment->hsvSettings);
    const lv::HueSaturationSettings& s = *hue.adjustment->hsvSettings;
    EXPECT_FALSE(s.colorize);
    EXPECT_EQ(*s.adjustments.find(lv::ColorRange::master), (lv::RangeAdjustment{20, -30, 10}));
    EXPECT_EQ(*s.adjustments.find(lv::ColorRange::reds), (lv::RangeAdjustment{5, 6, 7}));
    EXPECT_EQ(*s.bands.find(lv::ColorRange::reds), (lv::HueBand{315, 345, 15, 45}));
}

TEST(RealFiles, EveryCutOfARealFileFailsCleanly)
{
    for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
        if (entry.path().extension() != ".psd" && entry.path().extension() != ".psb") continue;
        const std::vector<uint8_t> bytes = bytesOf(entry.path());
        for (size_t n = 0; n < bytes.size(); n += 13) {
            auto doc = readDocument(std::span(bytes.data(), n), {800'000'000, 800'000'000});
            (void)doc; // an error or a shorter document, never a crash
            auto composite = readCompositeImage(std::span(bytes.data(), n), 800'000'000);
            EXPECT_FALSE(composite) << entry.path().filename() << " cut at " << n; // the picture ends the file
        }
    }
}

TEST(RealFiles, MalformedFilesGiveAnError)
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(fixtures / "malformed")) {
        if (!entry.is_regular_file() || entry.path().extension() != ".psd") continue;
        auto doc = readDocument(bytesOf(entry.path()), {200'000'000, 200'000'000});
        EXPECT_FALSE(doc) << entry.path().filename();
        ++count;
    }
    EXPECT_GT(count, 0);
}

} // namespace
