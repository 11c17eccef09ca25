// Camera RAW files in the DNG layout (tests/support/DngWriter.h), checked
// against LibRaw's own tools (libraw-bin): raw-identify for the header sizes
// and dcraw_emu for the developed picture.
#include "platform/codec/RawDecoder.h"

#include "support/PictureCompare.h"
#include "support/DngWriter.h"

#include <gtest/gtest.h>

#include <regex>

namespace lv::codec {
namespace {

// Far above any picture these tests generate, so a refusal for size happens only where a test
// passes a smaller number.
constexpr int64_t budget = 200'000'000;

// Files from all tests land in one folder, so each test needs its own file name.
std::filesystem::path dng(const std::string& name, const test::DngSpec& spec)
{
    const auto dir = std::filesystem::path(LV_TEST_OUTPUT_DIR) / "raw-files";
    std::filesystem::create_directories(dir);
    return test::writeDng(dir / name, spec);
}

// raw-identify's "Image size: W x H".
std::optional<RawPixelSize> identifiedSize(const std::filesystem::path& file)
{
    // Quotes keep a path with spaces in one piece. If the tool is missing, the output is empty and
    // the search below finds nothing.
    const std::string out = test::commandOutput("raw-identify -v '" + file.string() + "' 2>/dev/null");
    std::smatch m;
    // The match refers into out, which is why the output is kept in a named variable until the
    // numbers have been read.
    if (!std::regex_search(out, m, std::regex(R"(Image size:\s+(\d+) x (\d+))"))) return std::nullopt;
    return RawPixelSize{std::stoll(m[1]), std::stoll(m[2])};
}

// dcraw_emu's developed picture (PPM, 8-bit RGB) with the given options.
test::Reference dcrawEmu(const std::filesystem::path& file, const std::string& options)
{
    const auto out = file.string() + ".dcraw.ppm";
    // Without this, a picture left by an earlier run would be read as the result when the tool
    // fails to run.
    std::filesystem::remove(out);
    // The text is ignored, but commandOutput returns only after the command has ended, so the
    // picture is complete when it is read.
    test::commandOutput("dcraw_emu " + options + " -Z '" + out + "' '" + file.string() + "' 2>&1");
    const auto bytes = test::readBytes(out);
    test::Reference ref;
    // The header fits well within 64 bytes, so the pixels need not be copied into a string.
    std::istringstream header(std::string(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 64)));
    std::string magic;
    int maxval = 0;
    header >> magic >> ref.width >> ref.height >> maxval;
    // A missing or empty file leaves magic empty and ends here too, giving a reference of width 0.
    if (magic != "P6" || maxval != 255) return {};
    // Reading stops right after maxval, and one whitespace byte separates it from the pixels. For
    // "P6\n160 120\n255\n" the position is 14, so the pixels start at 15 and the file needs 15 +
    // 57,600 bytes.
    const size_t start = size_t(header.tellg()) + 1, count = size_t(ref.width) * ref.height;
    if (bytes.size() < start + count * 3) return {};
    for (size_t i = 0; i < count; ++i) {
        ref.rgba.insert(ref.rgba.end(), bytes.begin() + std::ptrdiff_t(start + i * 3),
                        bytes.begin() + std::ptrdiff_t(start + i * 3 + 3));
        // Opaque, so premultiplying in matchesReference leaves the colours as they are.
        ref.rgba.push_back(255);
    }
    return ref;
}

// Development options: the defaults within the budget, then what `change` sets.
template <std::invocable<RawDevelopOptions&> Change>
RawDevelopOptions options(Change change, int64_t pixels = budget)
{
    RawDevelopOptions o;
    o.pixelBudget = pixels;
    // Runs last, so a change can override anything set before it, the budget included.
    change(o);
    return o;
}
// A plain number picks this overload, because an integer cannot be called with RawDevelopOptions
// and so does not fit the template.
RawDevelopOptions options(int64_t pixels = budget)
{
    return options([](RawDevelopOptions&) {}, pixels);
}

// Green is the second of the four bytes of a pixel; the result lies between 0 and 255.
double meanGreen(const gfx::Image& image)
{
    const auto px = image.pixels();
    double sum = 0;
    for (uint64_t y = 0; y < px.height; ++y)
        for (uint64_t x = 0; x < px.width; ++x) sum += px.row(y)[4 * x + 1];
    return sum / (double(px.width) * px.height);
}

TEST(RawDecoder, HeaderSizeIsWhatRawIdentifySays)
{
    struct Case {
        const char* name;
        uint16_t orientation;
        double aspect;
        RawPixelSize developed;
    };
    // All three files are stored as 96x64. Orientation 6 swaps the sides to 64x96, and a
    // horizontal scale of 2 doubles the width to 192.
    const Case cases[] = {
        {"plain.dng", 1, 1, {96, 64}},
        {"turned.dng", 6, 1, {64, 96}},
        {"wide-pixels.dng", 1, 2, {192, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::DngSpec spec;
        spec.width = 96, spec.height = 64, spec.orientation = c.orientation, spec.defaultScale[0] = c.aspect;
        const auto file = dng(c.name, spec);
        const auto identified = identifiedSize(file);
        ASSERT_TRUE(identified) << "raw-identify (libraw-bin) is needed";
        EXPECT_EQ(rawPixelSize(file), identified);
        auto raw = RawFile::open(file, budget);
        ASSERT_TRUE(raw) << raw.error().detail;
        EXPECT_EQ(raw->headerSize(), *identified);
        // Asked before developing, this must already name the size the picture will have.
        EXPECT_EQ(raw->developedSize(), c.developed);
        auto picture = raw->develop(options());
        ASSERT_TRUE(picture);
        EXPECT_EQ((RawPixelSize{(*picture)->width(), (*picture)->height()}), c.developed);
    }
    EXPECT_FALSE(rawPixelSize(test::fixturePath("codec", "missing-file.dng")));
}

TEST(RawDecoder, AsShotDevelopmentMatchesDcrawEmu)
{
    test::DngSpec spec;
    spec.width = 160, spec.height = 120;
    const auto file = dng("as-shot.dng", spec);
    const test::Reference reference = dcrawEmu(file, "-w -o 1");
    ASSERT_GT(reference.width, 0) << "dcraw_emu (libraw-bin) is needed";
    auto raw = RawFile::open(file, budget);
    ASSERT_TRUE(raw);
    auto picture = raw->develop(options());
    ASSERT_TRUE(picture);
    // A tolerance of 1 allows for a rounding step in a channel, no more.
    EXPECT_TRUE(test::matchesReference(**picture, reference, 1, "raw-as-shot"));

    // The same with one stop more, through LibRaw's exposure shift.
    const test::Reference brighter = dcrawEmu(file, "-w -o 1 -aexpo 2 0");
    // One stop doubles the light, so exposure 1 corresponds to the linear factor 2 given to
    // -aexpo.
    auto plusOne = raw->develop(options([](auto& o) { o.exposure = 1; }));
    ASSERT_TRUE(plusOne);
    EXPECT_TRUE(test::matchesReference(**plusOne, brighter, 1, "raw-plus-one-stop"));
}

TEST(RawDecoder, PreviewsKeepWithinTheirLimit)
{
    test::DngSpec spec;
    spec.width = 2000, spec.height = 1400;
    const auto file = dng("large.dng", spec);
    auto raw = RawFile::open(file, budget);
    ASSERT_TRUE(raw);
    for (double limit : {800.0, 1200.0, 5000.0}) {
        auto preview = raw->develop(options([&](auto& o) { o.longSideLimit = limit; }));
        ASSERT_TRUE(preview) << limit;
        // The long side meets the limit exactly, and a limit above the picture's own 2000 must not
        // enlarge it: 5000 still gives 2000.
        EXPECT_EQ(std::max((*preview)->width(), (*preview)->height()), std::min(2000, int(limit))) << limit;
        // The short side is a whole number of pixels, so the ratio may shift a little: at 800x560
        // one pixel changes it by about 0.003.
        EXPECT_NEAR(double((*preview)->width()) / (*preview)->height(), 2000.0 / 1400.0, 0.01);
    }
}

TEST(RawDecoder, WhiteBalanceAsTemperatureAndTint)
{
    // Temperature and tint through the chromaticity and back.
    for (RawWhiteBalance white : {RawWhiteBalance{2500, 0}, RawWhiteBalance{5000, 10}, RawWhiteBalance{6504, -20},
                                  RawWhiteBalance{11000, 40}}) {
        const RawWhiteBalance back = whiteBalanceOf(chromaticityOf(white));
        // The allowance is relative, 5 K at 2500 K and 22 K at 11000 K.
        EXPECT_NEAR(back.temperature, white.temperature, white.temperature * 0.002);
        EXPECT_NEAR(back.tint, white.tint, 0.5);
    }
    // D65 lies near 6500 K, a little towards magenta.
    const RawWhiteBalance d65 = whiteBalanceOf({0.3127, 0.3290});
    EXPECT_NEAR(d65.temperature, 6504, 30);

    // A camera whose as-shot neutral is the white of 3200 K: the sensor
    // colours are sRGB's, so its neutral is that white in linear sRGB.
    const Chromaticity xy = chromaticityOf({3200, 0});
    // Scales the white to Y = 1, which is why the middle terms of the matrix below are bare
    // constants. As a check, D65 gives X = 0.9505 and Z = 1.0891, and r, g and b all come out at
    // about 1.
    const double X = xy.x / xy.y, Z = (1 - xy.x - xy.y) / xy.y;
    const double r = 3.2406 * X - 1.5372 - 0.4986 * Z, g = -0.9689 * X + 1.8758 + 0.0415 * Z,
                 b = 0.0557 * X - 0.2040 + 1.0570 * Z;
    test::DngSpec spec;
    // Only the ratios between channels matter, so green is set to 1. For this warm white, red lies
    // above 1 and blue below.
    spec.neutral[0] = r / g, spec.neutral[1] = 1, spec.neutral[2] = b / g;
    const auto file = dng("tungsten.dng", spec);
    auto raw = RawFile::open(file, budget);
    ASSERT_TRUE(raw);
    const RawWhiteBalance asShot = raw->asShotWhiteBalance();
    EXPECT_NEAR(asShot.temperature, 3200, 40);
    EXPECT_NEAR(asShot.tint, 0, 3);

    // Developing at the as-shot values by temperature gives the as-shot
    // picture; a cooler white balance makes it warmer (more red than blue).
    auto camera = raw->develop(options());
    auto byTemperature = raw->develop(options([&](auto& o) { o.whiteBalance = asShot; }));
    ASSERT_TRUE(camera && byTemperature);
    // The first picture serves as the reference: its pixels are made straight here and
    // premultiplied again in the comparison, and the tolerance of 3 also covers that rounding.
    EXPECT_TRUE(test::matchesReference(**byTemperature, {(*camera)->width(), (*camera)->height(),
                                                         test::straightPixels(**camera)},
                                       3, "raw-by-temperature"));
    // Naming a bluer light than the 3200 K of the shot makes the development compensate towards
    // red.
    auto warmer = raw->develop(options([](auto& o) { o.whiteBalance = RawWhiteBalance{6500, 0}; }));
    ASSERT_TRUE(warmer);
    const auto warm = (*warmer)->pixels(), plain = (*camera)->pixels();
    // One pixel at the centre stands for the picture; bytes 0 and 2 are red and blue.
    const uint8_t* w = warm.row(warm.height / 2) + 4 * (warm.width / 2);
    const uint8_t* p = plain.row(plain.height / 2) + 4 * (plain.width / 2);
    EXPECT_GT(int(w[0]) - int(w[2]), int(p[0]) - int(p[2]));
}

TEST(RawDecoder, ToneAndExposureChangeThePicture)
{
    const auto file = dng("tone.dng", {});
    auto raw = RawFile::open(file, budget);
    ASSERT_TRUE(raw);
    // The same open file is developed four times here, so a finished development must leave it
    // ready for another.
    const double normal = meanGreen(**raw->develop(options()));
    EXPECT_GT(meanGreen(**raw->develop(options([](auto& o) { o.exposure = 1; }))), normal + 10);
    EXPECT_LT(meanGreen(**raw->develop(options([](auto& o) { o.exposure = -3; }))), normal - 10);
    // Only a difference is required, not a direction, unlike the exposure checks with their margin
    // of 10 levels.
    EXPECT_NE(meanGreen(**raw->develop(options([](auto& o) { o.boost = 0; }))), normal);
}

TEST(RawDecoder, SizesAndDamageAreRefused)
{
    test::DngSpec spec;
    spec.width = 96, spec.height = 64, spec.defaultScale[0] = 2;
    const auto file = dng("wide.dng", spec);
    // The header's 6,144 pixels fit; the developed 12,288 do not.
    auto opened = RawFile::open(file, 96 * 64);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().code, CodecError::Code::tooLarge);
    // Opened with the large budget this time, so the refusal has to come from the budget given to
    // develop.
    auto raw = RawFile::open(file, budget);
    ASSERT_TRUE(raw);
    auto over = raw->develop(options(96 * 64));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().code, CodecError::Code::tooLarge);

    std::vector<uint8_t> bytes = test::makeDng({});
    for (size_t keep : {size_t(0), size_t(16), bytes.size() / 3}) {
        auto cut = RawFile::open(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(keep)), budget);
        // A cut file may still have a readable header. Opening it is then allowed, but developing
        // it must fail.
        if (cut) EXPECT_FALSE(cut->develop(options())) << keep;
        else EXPECT_EQ(cut.error().code, CodecError::Code::unreadable) << keep;
    }
    EXPECT_FALSE(RawFile::open(std::vector<uint8_t>(100, 0x42), budget));
}

TEST(RawDecoder, AStopRequestEndsTheDevelopment)
{
    const auto file = dng("stopped.dng", {});
    auto raw = RawFile::open(file, budget);
    ASSERT_TRUE(raw);
    // Requested before the development starts, so the outcome does not depend on timing.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(raw->develop(options(), stop.get_token()));
    EXPECT_FALSE(raw->develop(options())) << "LibRaw empties itself: the file must be opened again";
    // The stop spoils only the RawFile object; the file on disk develops normally once opened
    // again.
    EXPECT_TRUE(RawFile::open(file, budget)->develop(options()));
}

// The committed DNG files (tests/fixtures/raw, written by its script) develop
// to their sizes; what the RAW fuzzer kept (raw/malformed) is refused or
// developed within the budget, as the fuzzer demands.
TEST(RawDecoder, CommittedFilesAndFuzzFindings)
{
    const auto dir = std::filesystem::path(LV_FIXTURES_DIR) / "raw";
    const std::pair<const char*, RawPixelSize> seeds[] = {
        {"plain.dng", {64, 48}}, {"turned.dng", {48, 64}}, {"stretched.dng", {128, 48}}};
    for (const auto& [name, size] : seeds) {
        SCOPED_TRACE(name);
        auto raw = RawFile::open(dir / name, budget);
        ASSERT_TRUE(raw);
        auto picture = raw->develop(options());
        ASSERT_TRUE(picture);
        EXPECT_EQ((RawPixelSize{(*picture)->width(), (*picture)->height()}), size);
    }
    constexpr int64_t fuzzBudget = 4'000'000;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "malformed")) {
        // Notes kept beside the inputs are not inputs themselves.
        if (entry.path().extension() == ".md") continue;
        SCOPED_TRACE(entry.path().filename().string());
        auto raw = RawFile::open(test::readBytes(entry.path()), fuzzBudget);
        // Refusal at opening and refusal at development both count as a pass.
        if (!raw) continue;
        auto picture = raw->develop(options(fuzzBudget));
        if (!picture) continue;
        // Widened before multiplying, so a huge picture cannot overflow int and slip under the
        // budget.
        EXPECT_LE(int64_t((*picture)->width()) * (*picture)->height(), fuzzBudget);
    }
}

} // namespace
} // namespace lv::codec
