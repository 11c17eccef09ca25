#include "import/ImageDecoding.h"

#include "model/PixelBudget.h"
#include "platform/codec/ImageCodec.h"
#include "support/PictureCompare.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace lv {
namespace {


constexpr int64_t budget = 200'000'000;

// English digit grouping, whatever the machine's locale.
struct CommaGrouping : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
};
const std::locale english(std::locale::classic(), new CommaGrouping);

ImageImportError::Code failureOf(const Expected<DecodedImport, ImageImportError>& result)
{
    EXPECT_FALSE(result);
    return result ? ImageImportError::Code::unreadable : result.error().code;
}

TEST(ImageImportErrors, CarryTheirMessages)
{
    EXPECT_EQ(ImageImportError{ImageImportError::Code::unreadable}.message(budget),
              "The image could not be read. It may be damaged or unavailable.");
    EXPECT_EQ(ImageImportError{ImageImportError::Code::unsupported}.message(budget),
              "Choose a JPEG, PNG, HEIC, TIFF, or Photoshop (PSD) file.");
    const ImageImportError tooLarge{ImageImportError::Code::tooLarge};
    EXPECT_EQ(tooLarge.message(200'000'000, english),
              "This import exceeds the current 200-megapixel document budget or 30,000-pixel side limit.");
    EXPECT_EQ(tooLarge.message(800'999'999, english),
              "This import exceeds the current 800-megapixel document budget or 30,000-pixel side limit.");
    EXPECT_EQ(tooLarge.message(200'000'000, std::locale::classic()),
              "This import exceeds the current 200-megapixel document budget or 30000-pixel side limit.");
    EXPECT_EQ(tooLarge.message(), tooLarge.message(documentPixelBudget())); // this machine's budget by default
}

TEST(ImageDecodingImport, TakesTheTypeFromTheContentsAndTheNameFromTheFile)
{
    const ImageImporter importer;
    // A JPEG named scan.tif is read as the JPEG it is.
    auto scan = importer.decode(test::fixturePath("codec", "jpeg-named.tif"), false, budget);
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->name, "jpeg-named");
    EXPECT_EQ(scan->image->width(), 40);

    const auto photo = std::filesystem::path(LV_TEST_OUTPUT_DIR) / "import" / "photo.HEIC";
    std::filesystem::create_directories(photo.parent_path());
    std::filesystem::copy_file(test::fixturePath("codec", "plain.heic"), photo, std::filesystem::copy_options::overwrite_existing);
    auto heic = importer.decode(photo, false, budget);
    ASSERT_TRUE(heic);
    EXPECT_EQ(heic->name, "photo");

    EXPECT_EQ(failureOf(importer.decode(test::fixturePath("codec", "other.gif"), false, budget)), ImageImportError::Code::unsupported);
    EXPECT_EQ(failureOf(importer.decode(test::fixturePath("codec", "header-only.psd"), false, budget)),
              ImageImportError::Code::unsupported);
    EXPECT_NE(failureOf(importer.decode(test::fixturePath("codec", "header-only.psd"), true, budget)),
              ImageImportError::Code::unsupported);
    EXPECT_EQ(failureOf(importer.decode(test::fixturePath("codec", "no-such-file.png"), false, budget)),
              ImageImportError::Code::unreadable);
    EXPECT_EQ(failureOf(importer.decode(test::fixturePath("codec", "svg"), false, budget)), ImageImportError::Code::unreadable);
    EXPECT_EQ(failureOf(importer.decode(test::fixturePath("codec", "make-fixtures.sh"), false, budget)),
              ImageImportError::Code::unreadable);
    // A used-up budget refuses every picture.
    EXPECT_EQ(failureOf(importer.decode(test::fixturePath("codec", "baseline.jpg"), false, 0)), ImageImportError::Code::tooLarge);
}

std::filesystem::path psdFixture(const std::string& name)
{
    return std::filesystem::path(LV_FIXTURES_DIR) / "psd" / name;
}

TEST(PhotoshopImport, FlattenedPictureEqualsImageMagicks)
{
    // RLE and raw, PSD and PSB, with and without transparency, from three
    // writers; all but the flat ones also hold layers, which are not read.
    const ImageImporter importer;
    for (const char* name : {"agpsd-flat-alpha.psd", "agpsd-flat-alpha.psb", "agpsd-layers.psd", "gimp-layers.psd",
                             "im-layers.psd", "im-raw.psd", "im-layers.psb"}) {
        SCOPED_TRACE(name);
        auto decoded = importer.decode(psdFixture(name), true, budget);
        ASSERT_TRUE(decoded) << decoded.error().message(budget);
        const test::Reference reference = test::readPam(psdFixture(std::string("ref/") + name + ".pam"));
        EXPECT_TRUE(test::matchesReference(*decoded->image, reference, 1, name));
        const ThumbnailExtent extent = decodedThumbnailExtent(decoded->image->width(), decoded->image->height());
        EXPECT_EQ(decoded->thumbnail->width(), extent.width);
    }
    auto flat = importer.decode(psdFixture("agpsd-flat-alpha.psd"), true, 1200);
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->name, "agpsd-flat-alpha");
    EXPECT_EQ(flat->image->width(), 40);
    EXPECT_EQ(flat->image->height(), 30);
}

TEST(PhotoshopImport, FailuresAreImportErrors)
{
    const ImageImporter importer;
    EXPECT_EQ(failureOf(importer.decode(psdFixture("agpsd-flat-alpha.psd"), true, 1199)),
              ImageImportError::Code::tooLarge);
    EXPECT_EQ(failureOf(importer.decode(psdFixture("agpsd-flat-alpha.psd"), false, budget)),
              ImageImportError::Code::unsupported);
    EXPECT_EQ(failureOf(importer.decode(psdFixture("im-16bit.psd"), true, budget)), ImageImportError::Code::unreadable);
    EXPECT_EQ(failureOf(importer.decode(psdFixture("im-cmyk.psd"), true, budget)), ImageImportError::Code::unreadable);
    const std::vector<uint8_t> whole = test::readBytes(psdFixture("im-layers.psd"));
    ASSERT_FALSE(whole.empty());
    const auto cut = std::span(whole).first(whole.size() - 1);
    EXPECT_EQ(failureOf(importer.decode(cut, "cut", true, budget)), ImageImportError::Code::unreadable);
}

TEST(ImageDecodingImport, DecoderThumbnailCoversTheScaledExtent)
{
    struct Case {
        int width, height, expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {4000, 3000, 96, 72},
        {50, 40, 50, 40},
        {147, 100, 96, 66}, // unlike a layer thumbnail (95 × 65): the extent is rounded up
        {187, 100, 96, 52}, // 187 × 96 / 187 is a hair above 96: still 96
        {30000, 1, 96, 1},
    };
    for (const Case& c : cases) {
        const ThumbnailExtent extent = decodedThumbnailExtent(c.width, c.height);
        EXPECT_EQ(extent.width, c.expectedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(extent.height, c.expectedHeight) << c.width << "x" << c.height;
    }

    const ImageImporter importer;
    // Orientation 6: the picture and its thumbnail are upright, sides exchanged.
    auto rotated = importer.decode(test::fixturePath("codec", "orient6.jpg"), false, budget);
    ASSERT_TRUE(rotated);
    EXPECT_EQ(rotated->image->width(), 16);
    EXPECT_EQ(rotated->image->height(), 24);
    EXPECT_EQ(rotated->thumbnail->width(), 16);
    EXPECT_EQ(rotated->thumbnail->height(), 24);

    // A large picture's thumbnail averages it down.
    auto big = gfx::Bitmap::make(400, 300, gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            uint8_t* p = big->row(y) + 4 * x;
            p[0] = 200, p[1] = 100, p[2] = (x / 2 + y) % 2 ? 0 : 100, p[3] = 255;
        }
    auto png = codec::encodePng(big->view(), {});
    ASSERT_TRUE(png);
    auto decoded = importer.decode(*png, "big", false, budget);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->thumbnail->width(), 96);
    ASSERT_EQ(decoded->thumbnail->height(), 72);
    const uint8_t* p = decoded->thumbnail->pixels().row(30) + 4 * 40;
    EXPECT_EQ(p[0], 200);
    EXPECT_NEAR(p[2], 50, 2);
    EXPECT_EQ(p[3], 255);
}

std::filesystem::path writeSvg(const std::string& name, const std::string& text)
{
    const auto path = std::filesystem::path(LV_TEST_OUTPUT_DIR) / "import" / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
    return path;
}

TEST(VectorImport, FitsTheBoxOrKeepsItsOwnSize)
{
    const ImageImporter importer;
    const auto wide = writeSvg("wide.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='50'>"
                                           "<rect width='100' height='50' fill='#08f'/></svg>");
    struct Case {
        double fitWidth, fitHeight;
        bool natural;
        int expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {1000, 1000, false, 1000, 500}, // small drawings are enlarged to fill the box
        {1000, 1000, true, 100, 50},
        {2000, 1000, false, 2000, 1000},
        {0, 0, true, 100, 50},
        {10, 10, false, 10, 5},
    };
    for (const Case& c : cases) {
        auto image = importer.renderVectorImage(wide, c.fitWidth, c.fitHeight, c.natural, budget);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->image->width(), c.expectedWidth);
        EXPECT_EQ(image->image->height(), c.expectedHeight);
        EXPECT_EQ(image->name, "wide");
    }
    // A side of 0.4 rounds to nothing and is raised to one pixel.
    auto thin = importer.renderVectorImage(test::fixturePath("codec", "svg/thin.svg"), 0, 0, true, budget);
    ASSERT_TRUE(thin);
    EXPECT_EQ(thin->image->width(), 1);
    EXPECT_EQ(thin->image->height(), 10);

    // Layer thumbnail rule, not the decoder's: 147 × 100 gives 95 × 65.
    const auto odd = writeSvg("odd.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='147' height='100'/>");
    auto oddImage = importer.renderVectorImage(odd, 0, 0, true, budget);
    ASSERT_TRUE(oddImage);
    EXPECT_EQ(oddImage->thumbnail->width(), 95);
    EXPECT_EQ(oddImage->thumbnail->height(), 65);

    EXPECT_EQ(failureOf(importer.renderVectorImage(wide, 30001 * 2, 100000, false, budget)),
              ImageImportError::Code::tooLarge);
    EXPECT_EQ(failureOf(importer.renderVectorImage(wide, 1000, 1000, false, 499'999)),
              ImageImportError::Code::tooLarge);
    EXPECT_TRUE(importer.renderVectorImage(wide, 1000, 1000, false, 500'000));
    EXPECT_EQ(failureOf(importer.renderVectorImage(test::fixturePath("codec", "baseline.jpg"), 10, 10, false, budget)),
              ImageImportError::Code::unreadable);
}

TEST(VectorImport, DrawsLikeRsvgConvertAndStaysInItsFolder)
{
    const ImageImporter importer;
    const auto drawing = test::fixturePath("codec", "svg/drawing.svg");
    auto natural = importer.renderVectorImage(drawing, 0, 0, true, budget);
    ASSERT_TRUE(natural);
    EXPECT_TRUE(test::matchesReference(*natural->image, test::readPam(test::fixturePath("codec", "ref/svg-natural.pam")), 1,
                                       "svg-natural"));
    auto boxed = importer.renderVectorImage(drawing, 150, 200, false, budget);
    ASSERT_TRUE(boxed);
    EXPECT_TRUE(test::matchesReference(*boxed->image, test::readPam(test::fixturePath("codec", "ref/svg-box.pam")), 1, "svg-box"));

    // The picture beside the drawing is drawn; the one in the folder above is not.
    const gfx::PixelView pixels = natural->image->pixels();
    const uint8_t* beside = pixels.row(10) + 4 * 40;
    EXPECT_EQ(beside[0], 0x20);
    EXPECT_EQ(beside[1], 0xc0);
    const uint8_t* outside = pixels.row(10) + 4 * 52;
    EXPECT_FALSE(outside[0] > 200 && outside[1] < 50 && outside[2] > 200) << "the outside picture was loaded";
}

} // namespace
} // namespace lv
