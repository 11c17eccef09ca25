// Encoded exports read back by ImageMagick's identify, and the preview sizes.

#include "project/ImageExporter.h"

#include "platform/codec/ImageCodec.h"
#include "support/PictureCompare.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stop_token>

namespace lv {
namespace {

// The values are stored as given in a premultiplied format, so the caller must keep r, g and b no
// greater than a.
gfx::ImageRef filled(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    auto bitmap = gfx::Bitmap::make(width, height, gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = bitmap->row(y) + 4 * x;
            p[0] = r, p[1] = g, p[2] = b, p[3] = a;
        }
    // The pixels move from the bitmap into the image, so the bitmap must not be used afterwards.
    return std::move(*bitmap).intoImage();
}

// The zeros matter: a field that identify did not print stays 0 and fails the caller's comparison.
struct Identified {
    int width = 0, height = 0;
    double dpiX = 0, dpiY = 0;
    int quality = 0;
};

// What ImageMagick reads from a file: size, density in pixels per inch, and
// (for JPEG) the quality it estimates from the quantisation tables.
Identified identify(const std::vector<uint8_t>& bytes, const std::string& name)
{
    const auto path = test::writeTemporary(name, bytes);
    // The output order must match the extraction order below. The units option makes densities
    // stored per metre comparable with those stored per inch, and the quotes keep the format and
    // path as single shell words.
    std::istringstream out(
        test::commandOutput("identify -units PixelsPerInch -format '%w %h %x %y %Q' '" + path.string() + "'"));
    Identified id;
    out >> id.width >> id.height >> id.dpiX >> id.dpiY >> id.quality;
    return id;
}

// A failed decode becomes a null image, which callers can assert on.
gfx::ImageRef decodeBack(const std::vector<uint8_t>& bytes)
{
    codec::DecodeOptions options;
    options.limits = {30000, 100'000'000};
    auto picture = codec::decodeImage(bytes, options);
    return picture ? picture->image : nullptr;
}

TEST(ExportErrors, CarryTheirMessages)
{
    // A hand-made facet gives comma grouping without needing an English locale installed on the
    // machine. The grouping string holds the character with value 3, meaning groups of three
    // digits, not the digit "3".
    struct CommaGrouping : std::numpunct<char> {
        char do_thousands_sep() const override { return ','; }
        std::string do_grouping() const override { return "\3"; }
    };
    // The locale takes ownership of the facet and deletes it with its last copy.
    const std::locale english(std::locale::classic(), new CommaGrouping);
    EXPECT_EQ(ExportError::of(ExportError::Code::tooLarge).message(english),
              "Image export supports canvases up to 200 megapixels and 30,000 pixels per side.");
    EXPECT_EQ(ExportError::of(ExportError::Code::render).message(), "The canvas could not be rendered. Try a smaller canvas.");
    EXPECT_EQ(ExportError::of(ExportError::Code::encode).message(), "The image could not be encoded.");
}

TEST(JpegExport, CarriesSizeResolutionAndQuality)
{
    struct Case {
        double quality, resolution;
        int expectedQuality;
        double expectedDpi;
    };
    // Quality is a fraction that maps to the encoder's percentage, so 0.85 is read back as 85.
    const Case cases[] = {
        {0.85, 300, 85, 300},
        {1.5, 72, 100, 72}, // clamped to 1
        {0.5, 144, 50, 144},
    };
    const auto image = filled(120, 80, 30, 60, 90, 255);
    for (const Case& c : cases) {
        JPEGOptions options;
        options.quality = c.quality;
        auto jpeg = ImageExporter::makeJPEG(*image, options, c.resolution);
        ASSERT_TRUE(jpeg);
        const Identified id = identify(jpeg->data, "export.jpg");
        EXPECT_EQ(id.width, 120);
        EXPECT_EQ(id.height, 80);
        EXPECT_DOUBLE_EQ(id.dpiX, c.expectedDpi);
        EXPECT_DOUBLE_EQ(id.dpiY, c.expectedDpi);
        EXPECT_EQ(id.quality, c.expectedQuality) << c.quality;
    }
    // Below 0 encodes as 0 does.
    JPEGOptions negative, zero;
    // Comparing the encoded bytes shows the lower clamp without having to know which quality
    // identify would estimate for 0.
    negative.quality = -0.5;
    zero.quality = 0;
    EXPECT_EQ(ImageExporter::makeJPEG(*image, negative, 72)->data, ImageExporter::makeJPEG(*image, zero, 72)->data);
}

TEST(JpegExport, FlattensTransparencyOnTheBackgroundButPngKeepsIt)
{
    // The source is transparent black, so any red in the result can only come from the background
    // option.
    const auto clear = filled(64, 48, 0, 0, 0, 0);
    JPEGOptions red;
    red.red = 1, red.green = 0, red.blue = 0;
    auto jpeg = ImageExporter::makeJPEG(*clear, red, 72);
    ASSERT_TRUE(jpeg);
    // The preview is decoded from the JPEG data, so it shows the encoded colours. The margins
    // allow for lossy coding, and alpha must be opaque because JPEG stores none.
    const uint8_t* p = jpeg->preview->pixels().row(20) + 4 * 30;
    EXPECT_GE(p[0], 250);
    EXPECT_LE(p[1], 4);
    EXPECT_LE(p[2], 4);
    EXPECT_EQ(p[3], 255);

    // PNG ignores no alpha: the same picture must come back with 0 in the fourth byte of the same
    // pixel.
    auto png = ImageExporter::makePNG({clear, 72});
    ASSERT_TRUE(png);
    auto back = decodeBack(*png);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels().row(20)[4 * 30 + 3], 0);
}

TEST(JpegExport, PreviewIsDecodedFromTheDataAtMost8192Wide)
{
    struct Case {
        int width, height, expectedWidth, expectedHeight;
    };
    // The scale is 8192 / 10000 = 0.8192, and 2000 * 0.8192 = 1638.4 gives 1638. The second case
    // shows that a small picture is not enlarged.
    const Case cases[] = {{10000, 2000, 8192, 1638}, {300, 200, 300, 200}};
    for (const Case& c : cases) {
        const auto image = filled(c.width, c.height, 0, 128, 0, 255);
        auto jpeg = ImageExporter::makeJPEG(*image, {}, 72);
        ASSERT_TRUE(jpeg);
        EXPECT_EQ(jpeg->preview->width(), c.expectedWidth);
        EXPECT_EQ(jpeg->preview->height(), c.expectedHeight);
        // This reads the green byte of the centre pixel, with 2 steps of room for JPEG loss.
        EXPECT_NEAR(jpeg->preview->pixels().row(c.expectedHeight / 2)[4 * (c.expectedWidth / 2) + 1], 128, 2);
    }
}

TEST(JpegExport, StopsWhenCancelled)
{
    std::stop_source stop;
    // Stopping before the call makes the outcome independent of timing. The separate code lets
    // callers tell a cancelled export from a failed one.
    stop.request_stop();
    auto jpeg = ImageExporter::makeJPEG(*filled(8, 8, 0, 0, 0, 255), {}, 72, stop.get_token());
    ASSERT_FALSE(jpeg);
    EXPECT_EQ(jpeg.error().code, ExportError::Code::cancelled);
}

TEST(PngExport, CarriesSizeAndResolutionAndRoundTrips)
{
    for (double resolution : {300.0, 72.0}) {
        // PNG stores colour that is not premultiplied, so the bytes are converted on the way out
        // and back. With rounding to nearest, 90 at alpha 200 becomes 115 and returns as 90, which
        // is why exact equality can be asked for.
        auto image = filled(33, 21, 90, 20, 120, 200);
        auto png = ImageExporter::makePNG({image, resolution});
        ASSERT_TRUE(png);
        const Identified id = identify(*png, "export.png");
        EXPECT_EQ(id.width, 33);
        EXPECT_EQ(id.height, 21);
        // 72 per inch is 2834.6 per metre, stored as 2835 and read back as about 72.009. The
        // tolerance covers that rounding.
        EXPECT_NEAR(id.dpiX, resolution, 0.02); // stored per metre
        EXPECT_NEAR(id.dpiY, resolution, 0.02);
        auto back = decodeBack(*png);
        ASSERT_TRUE(back);
        EXPECT_EQ(std::vector<uint8_t>(back->pixels().row(5), back->pixels().row(5) + 33 * 4),
                  std::vector<uint8_t>(image->pixels().row(5), image->pixels().row(5) + 33 * 4));
    }
}

TEST(ProjectPreview, IsAtMost1024AndOnlyForModerateCanvases)
{
    struct Case {
        int width, height, expectedWidth, expectedHeight;
    };
    // Scaling 3000 by 1 down to 1024 wide would give a height of 0.34, so the height is held at 1.
    // The 500 by 20 picture is already within the limit and keeps its size.
    const Case cases[] = {{4000, 3000, 1024, 768}, {500, 20, 500, 20}, {3000, 1, 1024, 1}};
    for (const Case& c : cases) {
        auto preview = ImageExporter::projectPreview(*filled(c.width, c.height, 10, 20, 30, 255));
        ASSERT_TRUE(preview);
        const Identified id = identify(*preview, "preview.jpg");
        EXPECT_EQ(id.width, c.expectedWidth);
        EXPECT_EQ(id.height, c.expectedHeight);
        EXPECT_EQ(id.quality, 80);
    }
    // A 60-megapixel canvas gets none, without its pixels ever being made.
    bool produced = false;
    // A lazy image reports its size without running the closure, so the limit can be checked
    // first. The flag records whether anything asked for pixels.
    auto huge = gfx::Image::makeLazy(10000, 6000, gfx::PixelFormat::rgba8Premultiplied, [&]() {
        produced = true;
        return Expected<std::shared_ptr<const gfx::PixelStorage>, gfx::ImageError>(
            unexpected(gfx::ImageError{gfx::ImageError::Code::renderFailed, "not made"}));
    });
    ASSERT_TRUE(huge);
    EXPECT_FALSE(ImageExporter::projectPreview(**huge));
    EXPECT_FALSE(produced);
    // Transparency lands on white.
    auto preview = ImageExporter::projectPreview(*filled(20, 20, 0, 0, 0, 0));
    ASSERT_TRUE(preview);
    auto back = decodeBack(*preview);
    // Dropping the alpha of transparent black would give 0 here, so a value near 255 shows that
    // the picture was blended onto white.
    EXPECT_GE(back->pixels().row(10)[4 * 10], 250);
}

} // namespace
} // namespace lv

namespace lv {
namespace {

std::string tool(const std::string& command)
{
    // Error output is merged in, so when a tool fails its message appears in the failed comparison
    // instead of an empty string.
    std::string out = test::commandOutput(command + " 2>&1");
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

TEST(ExportWriting, WritesWholeFilesThatOtherToolsReadAt300Ppi)
{
    const auto dir = std::filesystem::path(LV_TEST_OUTPUT_DIR) / "export-writing";
    // The folder has a fixed place and survives between runs. Leftovers would upset the file count
    // below.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto image = filled(40, 30, 200, 100, 50, 255);
    const auto jpeg = ImageExporter::makeJPEG(*image, {}, 300);
    const auto png = ImageExporter::makePNG({image, 300});
    ASSERT_TRUE(jpeg && png);
    const auto jpegFile = dir / "out.jpg", pngFile = dir / "out.png";
    ASSERT_TRUE(ImageExporter::write(*png, jpegFile)); // something else first, replaced below
    ASSERT_TRUE(ImageExporter::write(jpeg->data, jpegFile));
    ASSERT_TRUE(ImageExporter::write(*png, pngFile));
    // Equality with the JPEG data also shows that nothing of the earlier PNG content remains, not
    // even a tail.
    EXPECT_EQ(test::readBytes(jpegFile), jpeg->data);
    // The count covers out.jpg and out.png, so it has to be taken before folder.png is created
    // further down.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 2)
        << "no temporary file stays";

    // No units option is given here, so the unit must come from the JPEG itself.
    EXPECT_EQ(tool("identify -format '%x %y %U' '" + jpegFile.string() + "'"), "300 300 PixelsPerInch");
    EXPECT_EQ(tool("exiftool -s3 -XResolution -YResolution -ResolutionUnit '" + jpegFile.string() + "'"),
              "300\n300\ninches");
    // PNG keeps its density per metre: 300 pixels per inch are 11811 per metre.
    EXPECT_EQ(tool("exiftool -s3 -PixelsPerUnitX -PixelsPerUnitY -PixelUnits '" + pngFile.string() + "'"),
              "11811\n11811\nmeters");
    // 11811 per metre reads back as about 299.9994 per inch, hence the rounding.
    EXPECT_EQ(tool("identify -units PixelsPerInch -format '%[fx:round(resolution.x)] %U' '" + pngFile.string() + "'"),
              "300 PixelsPerInch");

    // A folder where the file would go is not replaced, and says why.
    std::filesystem::create_directory(dir / "folder.png");
    const auto refused = ImageExporter::write(*png, dir / "folder.png");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ExportError::Code::file);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.png"));
    // The parent folder does not exist and write does not create it. The message names only the
    // last part of the path, followed by the system's reason.
    const auto nowhere = ImageExporter::write(*png, dir / "missing" / "out.png");
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error().message(), "The file \u201Cout.png\u201D couldn\u2019t be saved: No such file or directory.");
}

} // namespace
} // namespace lv
