// Canvas Size, Image Size and Trim: the workers on snapshots, checked against
// ImageMagick where it does the same thing, and the commands as undo steps.

#include "PackageTestSupport.h"

#include "model/ProjectDocument.h"
#include "platform/codec/ImageCodec.h"
#include "project/CanvasCommands.h"
#include "project/CropCommand.h"
#include "project/ProjectStore.h"
#include "transform/TransformState.h"
#include "project/ProjectFileState.h"
#include "project/ProjectSnapshots.h"
#include "session/Alerts.h"
#include "support/SessionFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <sstream>

namespace lv {
namespace {

using namespace test;
using Code = ProjectError::Code;

// A cause of another kind makes std::get throw, which fails the test instead of giving a code that
// might match by chance.
Code projectCode(const DocumentOperationError& e) { return std::get<ProjectError>(e.cause).code; }

// Returns the four bytes of a pixel in memory order, with alpha last. Nothing checks the bounds,
// so x and y must lie inside the image.
std::array<uint8_t, 4> pixelAt(const gfx::Image& image, int x, int y)
{
    const uint8_t* p = image.pixels().row(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

// ---- Canvas Size ----

TEST(CanvasSizeDraft, ConvertsUnitsAndKeepsTheRatio)
{
    CanvasSizeDraft d{1000, 500, 300, 1000, 500, false, true, CanvasUnit::inches};
    // 2 inches at 300 pixels an inch make 600 pixels; with the ratio kept, the height follows as
    // 600 × 500 / 1000 = 300.
    d.setDimension(true, 2);
    EXPECT_EQ(d.width, 600);
    EXPECT_EQ(d.height, 300);
    CanvasSizeDraft p{1000, 500, 72, 1000, 500, true, false, CanvasUnit::percent};
    // The value is a change here, not a new size: 10 percent of 1000 is added, which gives 1100
    // and not 100.
    p.setDimension(true, 10);
    EXPECT_EQ(p.width, 1100);
    // The rounded size decides. 30000.4 becomes 30000, the largest side allowed, while 30000.5
    // goes past it; 0.4 becomes 0, which is no canvas, and 0.5 becomes 1.
    for (const auto& [width, valid] : {std::pair{30000.4, true}, {30000.5, false}, {0.4, false}, {0.5, true}}) {
        CanvasSizeDraft v{10, 10, 72, width, 10};
        EXPECT_EQ(v.isValid(), valid) << width;
    }
}

TEST(CanvasResizer, MovesEverythingByTheAnchorsOffset)
{
    ProjectSnapshot s = baseSnapshot(100, 100);
    // The snapshot already has a guide at 10 that follows dx. This horizontal one follows dy, so
    // the two together show that each guide moves along its own axis only.
    s.manifest.guides->push_back({Uuid::random(), CanvasGuide::Axis::horizontal, 30});
    s.manifest.layers[titleText].effects = LayerEffects{};
    s.manifest.layers[titleText].effects->addNew(LayerEffectKind::stroke, PaletteColor::white());
    s.manifest.layers[background].maskPlacement = s.manifest.layers[background].transform;

    struct Case {
        int64_t width, height;
        int anchor;
        double dx, dy;
    };
    // Anchor 4 is the centre and takes half of the difference, rounded down: 3 / 2 gives 1, and -3
    // / 2 gives -2, not -1. Anchor 8 is the bottom right corner and takes all of it, 100 and 50.
    for (const Case& c : {Case{103, 100, 4, 1, 0}, Case{97, 100, 4, -2, 0}, Case{200, 150, 8, 100, 50}}) {
        SCOPED_TRACE(c.width);
        const auto r = CanvasResizer::resize(s, {c.width, c.height, c.anchor, std::nullopt, std::nullopt});
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(r->manifest.width, c.width);
        for (size_t i = 0; i < s.manifest.layers.size(); ++i) {
            EXPECT_EQ(r->manifest.layers[i].transform.origin.x, s.manifest.layers[i].transform.origin.x + c.dx);
            EXPECT_EQ(r->manifest.layers[i].transform.origin.y, s.manifest.layers[i].transform.origin.y + c.dy);
        }
        EXPECT_EQ(r->manifest.layers[background].maskPlacement->origin.x, c.dx);
        EXPECT_EQ((*r->manifest.guides)[0].position, 10 + c.dx);
        EXPECT_EQ((*r->manifest.guides)[1].position, 30 + c.dy);
        // Only the canvas moved: effects and the live text stay.
        EXPECT_EQ(r->manifest.layers[titleText].effects, s.manifest.layers[titleText].effects);
        EXPECT_EQ(r->manifest.layers[titleText].text, s.manifest.layers[titleText].text);
        EXPECT_EQ(r->images.at(s.manifest.layers[titleText].id).image, s.images.at(s.manifest.layers[titleText].id).image);
    }
    // With the same size and an offset of zero there is nothing to move or add, so the whole
    // manifest has to compare equal, ids included.
    const auto same = CanvasResizer::resize(s, {100, 100, 0, std::nullopt, gfx::Point{0, 0}});
    ASSERT_TRUE(same);
    EXPECT_EQ(same->manifest, s.manifest);
}

TEST(CanvasResizer, PaintsTheNewAreaOfAGrowingCanvas)
{
    const ProjectSnapshot s = baseSnapshot(100, 100);
    // Anchor 0 keeps the old canvas in the top left corner, at 0 to 99 both ways; everything right
    // of it and below it is new.
    const auto grown = CanvasResizer::resize(s, {300, 300, 0, CanvasExtensionColor{1, 1, 1}, std::nullopt});
    ASSERT_TRUE(grown) << grown.error().message();
    ASSERT_EQ(grown->manifest.layers.size(), s.manifest.layers.size() + 1);
    // The paint is a layer of its own, put in at index 0 ahead of the existing ones, so code that
    // holds layer indexes from before the resize is off by one afterwards.
    const ProjectLayerRecord& extension = grown->manifest.layers.front();
    EXPECT_EQ(extension.name, "Canvas Extension");
    EXPECT_FALSE(extension.parentID);
    const gfx::Image& image = *grown->images.at(extension.id).image;
    ASSERT_EQ(image.width(), 300);
    EXPECT_EQ(pixelAt(image, 50, 50), (std::array<uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(pixelAt(image, 150, 150), (std::array<uint8_t, 4>{255, 255, 255, 255}));
    // Row 100 is the first one below the old canvas. The paint has to start exactly there, or a
    // transparent seam would show.
    EXPECT_EQ(pixelAt(image, 99, 100), (std::array<uint8_t, 4>{255, 255, 255, 255}));

    // A colour is given, but a canvas that shrinks both ways has no new area, so no layer is
    // added. The next case is the reverse: new area, but no colour.
    const auto shrunk = CanvasResizer::resize(s, {50, 50, 4, CanvasExtensionColor{1, 1, 1}, std::nullopt});
    EXPECT_EQ(shrunk->manifest.layers.size(), s.manifest.layers.size());
    const auto transparent = CanvasResizer::resize(s, {300, 300, 4, std::nullopt, std::nullopt});
    EXPECT_EQ(transparent->manifest.layers.size(), s.manifest.layers.size());
}

TEST(CanvasResizer, RefusesWhatGoesOutOfRange)
{
    ProjectSnapshot far = baseSnapshot(100, 100);
    // Still within the limit by itself; the offset of 20 used below takes it to 1,000,010, past
    // 1,000,000.
    far.manifest.layers[titleText].transform.origin.x = 999'990;
    // The last number is the budget handed to resize. A billion keeps it out of the way, so those
    // rows fail for the reason they name. The codes differ: a side, an anchor or a moved layer out
    // of range is tooLarge, while a bad offset or colour is invalid.
    const std::tuple<const char*, ProjectSnapshot, CanvasSizeOptions, Code, int64_t> cases[] = {
        {"30,001 wide", baseSnapshot(), {30001, 10, 4, std::nullopt, std::nullopt}, Code::tooLarge, 1'000'000'000},
        {"anchor 9", baseSnapshot(), {10, 10, 9, std::nullopt, std::nullopt}, Code::tooLarge, 1'000'000'000},
        {"an offset beyond 1,000,000", baseSnapshot(), {10, 10, 4, std::nullopt, gfx::Point{2e6, 0}}, Code::invalid, 1'000'000'000},
        {"a layer pushed beyond 1,000,000", far, {100, 100, 4, std::nullopt, gfx::Point{20, 0}}, Code::tooLarge, 1'000'000'000},
        {"a fill colour out of range", baseSnapshot(), {200, 200, 4, CanvasExtensionColor{1.5, 0, 0}, std::nullopt}, Code::invalid, 1'000'000'000},
        {"an extension over the budget", baseSnapshot(), {200, 200, 4, CanvasExtensionColor{1, 1, 1}, std::nullopt}, Code::tooLarge, 40'000},
    };
    for (const auto& [name, snapshot, options, code, budget] : cases) {
        const auto r = CanvasResizer::resize(snapshot, options, budget);
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(projectCode(r.error()), code) << name;
    }
}

// ---- Image Size ----

ProjectSnapshot singleLayer(int64_t width, int64_t height, LayerTransform transform, gfx::ImageRef image)
{
    ProjectSnapshot s;
    s.manifest.documentID = Uuid::random();
    s.manifest.width = width;
    s.manifest.height = height;
    ProjectLayerRecord r = plainRecord("Layer", 1, 1);
    r.transform = transform;
    r.imageFile = layerImageFileName(r.id);
    // Pictures are looked up by the layer's id, so this key has to be the id of the record that
    // names the file.
    s.images[r.id] = assetOf(std::move(image));
    // The record is copied in here, so it has to be complete by now; later changes to r would not
    // reach the snapshot.
    s.manifest.layers.push_back(r);
    return s;
}

TEST(ImageResizer, ScalesBoxesGuidesAndPlacements)
{
    ProjectSnapshot s = baseSnapshot(2000, 1000);
    s.manifest.layers[clipped].transform = {{100, 100}, {400, 200}, 0, false, false, LayerSampling::high};
    s.manifest.guides = std::vector<CanvasGuide>{{Uuid::random(), CanvasGuide::Axis::vertical, 600}};
    s.manifest.layers[background].maskPlacement = LayerTransform{{20, 40}, {200, 100}, 0, false, false, LayerSampling::high};
    s.manifest.layers[titleText].effects = LayerEffects{};
    // Both sides are halved, so every position and size below is half of what was set up above:
    // 100 becomes 50, 400 becomes 200, and the guide goes from 600 to 300.
    const auto r = ImageResizer::resize(s, {1000, 500, 150, LayerSampling::smooth});
    ASSERT_TRUE(r) << r.error().message();
    const LayerTransform& moved = r->manifest.layers[clipped].transform;
    EXPECT_EQ(moved.origin, (gfx::Point{50, 50}));
    EXPECT_EQ(moved.size, (gfx::Size{200, 100}));
    // The layer had its own sampling, high; the one chosen for the resize replaces it.
    EXPECT_EQ(moved.sampling, LayerSampling::smooth);
    EXPECT_EQ((*r->manifest.guides)[0].position, 300);
    EXPECT_EQ(r->manifest.resolution, 150);
    const LayerTransform& placement = *r->manifest.layers[background].maskPlacement;
    EXPECT_NEAR(placement.origin.x, 10, 1e-9);
    EXPECT_NEAR(placement.size.width, 100, 1e-9);
    EXPECT_EQ(r->masks.at(s.manifest.layers[background].id).image, s.masks.at(s.manifest.layers[background].id).image)
        << "a mask with its own placement keeps its pixels";
    // New pixels: no effects, no live text.
    EXPECT_FALSE(r->manifest.layers[titleText].effects);
    EXPECT_FALSE(r->manifest.layers[titleText].text);

    // The same size with another resolution changes only the resolution.
    const auto same = ImageResizer::resize(s, {2000, 1000, 300, LayerSampling::nearest});
    ASSERT_TRUE(same);
    // Even the layers' own sampling stays, although nearest was asked for. They are passed through
    // and not resampled, which is also why effects and text would survive.
    EXPECT_EQ(same->manifest.layers, s.manifest.layers);
    EXPECT_EQ(same->images.at(s.manifest.layers[clipped].id).thumbnail, s.images.at(s.manifest.layers[clipped].id).thumbnail);
}

TEST(ImageResizer, BakesRotationAndFlips)
{
    // A flipped layer comes back unflipped with mirrored pixels.
    const gfx::ImageRef image = patternImage(8, 4, 3, true);
    // Nearest copies whole pixels without blending, so the result can be compared with the source
    // byte for byte.
    const auto flipped = ImageResizer::resize(
        singleLayer(8, 4, {{0, 0}, {8, 4}, 0, true, false, LayerSampling::nearest}, image), {16, 8, 72, LayerSampling::nearest});
    ASSERT_TRUE(flipped) << flipped.error().message();
    const ProjectLayerRecord& r = flipped->manifest.layers[0];
    EXPECT_FALSE(r.transform.flipX);
    const gfx::Image& out = *flipped->images.at(r.id).image;
    // Mirrored, the first column shows source column 7. At double size, output pixel (15, 7) falls
    // on column 7 and row 3 of the mirrored picture, which is column 0 of the source.
    EXPECT_EQ(pixelAt(out, 0, 0), pixelAt(*image, 7, 0));
    EXPECT_EQ(pixelAt(out, 15, 7), pixelAt(*image, 0, 3));

    // A layer turned by 45 degrees: an upright box around it, transparent corners.
    const auto turned = ImageResizer::resize(
        singleLayer(100, 100, {{25, 25}, {50, 50}, 45, false, false, LayerSampling::high}, patternImage(50, 50, 1, true)),
        {200, 200, 72, LayerSampling::high});
    ASSERT_TRUE(turned);
    const LayerTransform& box = turned->manifest.layers[0].transform;
    EXPECT_EQ(box.rotation, 0);
    // The 50 pixel square doubles to 100, and its diagonal is 141.4. Rounded up that is 142, plus
    // one pixel of margin 143; the tolerance allows 142 to 144.
    EXPECT_NEAR(box.size.width, std::ceil(100 * std::sqrt(2.0)) + 1, 1);
    EXPECT_EQ(pixelAt(*turned->images.at(turned->manifest.layers[0].id).image, 0, 0)[3], 0);
}

TEST(ImageResizer, DoublingWithNearestEqualsImageMagicksSample)
{
    TemporaryFolder folder;
    const gfx::ImageRef image = patternImage(37, 23, 5, true);
    const auto png = codec::encodePng(image->pixels(), {});
    writeFile(folder / "in.png", std::string(png->begin(), png->end()));
    // -sample picks pixels without blending, as nearest does. PNG32: forces RGBA output, so
    // ImageMagick cannot choose a palette or drop the alpha channel.
    run("convert " + quoted(folder / "in.png") + " -sample 200% PNG32:" + quoted(folder / "out.png"));
    const auto theirs = codec::decodeImage(readFile(folder / "out.png"), {{30000, 100'000'000}});
    ASSERT_TRUE(theirs);

    // The layer itself asks for high, so the pictures can match only if the sampling in the resize
    // options wins.
    const auto r = ImageResizer::resize(
        singleLayer(37, 23, {{0, 0}, {37, 23}, 0, false, false, LayerSampling::high}, image), {74, 46, 72, LayerSampling::nearest});
    ASSERT_TRUE(r) << r.error().message();
    const gfx::Image& ours = *r->images.at(r->manifest.layers[0].id).image;
    // Both widths are asserted before the loops because pixelAt would read past the end of a row
    // in a narrower picture.
    ASSERT_EQ(ours.width(), 74);
    ASSERT_EQ(theirs->image->width(), 74);
    // Counted instead of expected pixel by pixel, so a failure prints one number and not up to 74
    // × 46 = 3404 messages.
    int differing = 0;
    for (int y = 0; y < 46; ++y)
        for (int x = 0; x < 74; ++x) differing += pixelAt(ours, x, y) != pixelAt(*theirs->image, x, y);
    EXPECT_EQ(differing, 0);
}

TEST(ImageResizer, RefusesMissingPicturesAndTooManyPixels)
{
    ProjectSnapshot missing = baseSnapshot();
    // The record stays in the manifest and only its picture goes, which must be an error and not a
    // layer silently left out.
    missing.images.erase(missing.manifest.layers[titleText].id);
    auto r = ImageResizer::resize(missing, {128, 96, 72, LayerSampling::high});
    ASSERT_FALSE(r);
    EXPECT_EQ(projectCode(r.error()), Code::missingImage);
    // 640 × 480 is 307,200 pixels, above the budget of 200,000. The empty braces are a stop token
    // that never asks to stop.
    r = ImageResizer::resize(baseSnapshot(), {640, 480, 72, LayerSampling::high}, {}, 200'000);
    ASSERT_FALSE(r);
    EXPECT_EQ(projectCode(r.error()), Code::tooLarge);
    std::stop_source stop;
    // Requested before the call, so the outcome does not depend on timing. A cancellation comes
    // back as an error too, and isCancellation() tells it from a real failure.
    stop.request_stop();
    r = ImageResizer::resize(baseSnapshot(), {128, 96, 72, LayerSampling::high}, stop.get_token());
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().isCancellation());
}

// ---- Trim ----

TEST(ImageTrim, FindsWhatImageMagickFinds)
{
    for (const auto& entry : fs::directory_iterator(fs::path(LV_FIXTURES_DIR) / "project" / "trim")) {
        SCOPED_TRACE(entry.path().filename());
        const auto decoded = codec::decodeImage(readFile(entry.path()), {{30000, 100'000'000}});
        ASSERT_TRUE(decoded);
        const auto rect = ImageTrim::trimmedRect(*decoded->image, {});
        ASSERT_TRUE(rect);
        // ImageMagick prints %@ as width x height + x + y, so our rectangle is written the same
        // way and the two are compared as text.
        std::ostringstream ours;
        ours << rect->width << "x" << rect->height << "+" << rect->x << "+" << rect->y;
        EXPECT_EQ(ours.str(), run("convert " + quoted(entry.path()) + " -format '%@' info:"));
    }
}

TEST(ImageTrim, KeepsOnlyTheChosenSides)
{
    auto bitmap = gfx::Bitmap::make(100, 100, gfx::PixelFormat::rgba8Premultiplied);
    // Columns 10 to 89 and rows 5 to 94 are filled, 80 × 90 pixels. One value in all four bytes is
    // valid premultiplied data, as no colour exceeds the alpha.
    for (int y = 5; y < 95; ++y)
        for (int x = 10; x < 90; ++x) std::fill_n(bitmap->row(y) + 4 * x, 4, uint8_t(200));
    const gfx::ImageRef content = std::move(*bitmap).intoImage();
    EXPECT_EQ(ImageTrim::trimmedRect(*content, {}), (gfx::IntRect{10, 5, 80, 90}));
    // Only the top and the left are cut. The other two sides stay at the picture's edge, so the
    // size is 100 - 10 = 90 by 100 - 5 = 95.
    EXPECT_EQ(ImageTrim::trimmedRect(*content, {TrimBasedOn::transparentPixels, true, false, true, false}),
              (gfx::IntRect{10, 5, 90, 95}));
    // No rectangle comes back when no side is chosen, nor, in the next line, when the picture is
    // transparent throughout. Callers must handle the empty result.
    EXPECT_FALSE(ImageTrim::trimmedRect(*content, {TrimBasedOn::transparentPixels, false, false, false, false}));
    EXPECT_FALSE(ImageTrim::trimmedRect(*std::move(*gfx::Bitmap::make(8, 8, gfx::PixelFormat::rgba8Premultiplied)).intoImage(), {}));

    // White with one black pixel, by the top-left colour.
    auto white = gfx::Bitmap::make(100, 100, gfx::PixelFormat::rgba8Premultiplied);
    std::fill_n(white->data(), white->rowBytes() * 100, uint8_t(255));
    // Three bytes, not four: the alpha stays 255 and the pixel is opaque black, different from
    // white in colour alone.
    std::fill_n(white->row(60) + 4 * 50, 3, uint8_t(0));
    white->row(70)[4 * 20] = 250; // within a tolerance of 5
    const gfx::ImageRef dot = std::move(*white).intoImage();
    // The pixel at (20, 70) is off by 255 - 250 = 5, which a tolerance of 5 still counts as
    // background, so only the black one is left.
    EXPECT_EQ(ImageTrim::trimmedRect(*dot, {TrimBasedOn::topLeftPixelColor, true, true, true, true, 5}),
              (gfx::IntRect{50, 60, 1, 1}));
    // Without tolerance the off-white pixel counts as content too. The box spans columns 20 to 50
    // and rows 60 to 70, which is 31 × 11.
    EXPECT_EQ(ImageTrim::trimmedRect(*dot, {TrimBasedOn::bottomRightPixelColor, true, true, true, true, 0}),
              (gfx::IntRect{20, 60, 31, 11}));
}

TEST(ImageTrim, CutsTheSnapshotAtTheContent)
{
    const ProjectSnapshot s = baseSnapshot(100, 100);
    auto flat = gfx::Bitmap::make(100, 100, gfx::PixelFormat::rgba8Premultiplied);
    // 4 × 20 bytes are 20 pixels of a single row, so the content is 20 × 1 with its corner at (30,
    // 40).
    std::fill_n(flat->row(40) + 4 * 30, 4 * 20, uint8_t(255));
    // The box is found in the flattened picture passed here, not in the snapshot's layers; the
    // layers are only moved by it.
    const auto cut = ImageTrim::trimmed(s, *std::move(*flat).intoImage(), {});
    ASSERT_TRUE(cut);
    // Two levels: the outer result tells of failure, the inner one is empty when there is nothing
    // to trim. Both have to be checked before the snapshot is used.
    ASSERT_TRUE(*cut);
    EXPECT_EQ((*cut)->manifest.width, 20);
    EXPECT_EQ((*cut)->manifest.height, 1);
    // Layers move back by the corner of the box and may end up at negative positions. They are not
    // cropped themselves.
    EXPECT_EQ((*cut)->manifest.layers[clipped].transform.origin, (gfx::Point{-30, -40}));
    EXPECT_EQ((*(*cut)->manifest.guides)[0].position, 10 - 30);
}

// ---- the commands ----

class HeadlessAlerts final : public AlertPresenter {
public:
    // Answers with the first button at once, so a command that shows an alert goes on without a
    // person, and keeps the alert for the test to inspect.
    size_t present(const Alert& alert) override
    {
        shown.push_back(alert);
        return 0;
    }
    std::vector<Alert> shown;
};

bool waitFor(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    // Events are processed while waiting because commands finish on this thread; a plain sleep
    // would never let them. The limit of ten seconds turns a command that hangs into a failed
    // test.
    while (!condition() && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return condition();
}

class CanvasCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        f.s().services.alerts = alerts;
        ProjectSnapshot s = baseSnapshot(100, 100);
        // Effects are added so that the tests can tell the two commands apart: a canvas change
        // keeps them, an image resize bakes them into pixels.
        s.manifest.layers[titleText].effects = LayerEffects{};
        s.manifest.layers[titleText].effects->addNew(LayerEffectKind::stroke, PaletteColor::white());
        restoreProject(f.s(), s, "/projects/A.lith");
    }
    template <class Command>
    void runCommand(Command command)
    {
        bool done = false;
        // A coroutine lambda keeps its captures in the lambda object, not in the coroutine. It
        // needs a name and has to live until the wait below is over, or the resumed body would
        // read captures that are gone.
        const auto task = [&]() -> QCoro::Task<> {
            co_await command();
            done = true;
        };
        task();
        ASSERT_TRUE(waitFor([&] { return done; }));
    }

    SessionFixture f;
    std::shared_ptr<HeadlessAlerts> alerts = std::make_shared<HeadlessAlerts>();
};

TEST_F(CanvasCommandsTest, EachIsOneUndoStep)
{
    const CanvasDocument before = *f.s().document();
    runCommand([&] { return canvasSize(f.s(), {200, 150, 4, std::nullopt, std::nullopt}); });
    EXPECT_EQ(f.s().document()->width, 200);
    EXPECT_EQ(f.undoNames(), std::vector<std::string>{"Canvas Size"});
    EXPECT_TRUE(f.s().document()->layers[titleText].effects) << "moving the canvas keeps effects";
    EXPECT_TRUE(f.s().document()->layers[titleText].text) << "and live text";

    // Runs on the result of the first command, halving 200 × 150 to 100 × 75. The undo names then
    // list both steps, oldest first.
    runCommand([&] { return imageSize(f.s(), {100, 75, 72, LayerSampling::high}); });
    EXPECT_EQ(f.s().document()->width, 100);
    EXPECT_EQ(f.undoNames(), (std::vector<std::string>{"Canvas Size", "Image Size"}));
    EXPECT_FALSE(f.s().busy.isProjectBusy.get());
    EXPECT_TRUE(alerts->shown.empty());
}

TEST_F(CanvasCommandsTest, AFailureIsToldAndChangesNothing)
{
    const CanvasDocument before = *f.s().document();
    runCommand([&] { return canvasSize(f.s(), {30001, 100, 4, std::nullopt, std::nullopt}); });
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].title, "Couldn\u2019t change canvas size");
    // Taken from the error itself, so rewording the message does not break this test; what matters
    // is that the alert passes it on.
    EXPECT_EQ(alerts->shown[0].message, ProjectError::of(Code::tooLarge).message());
    EXPECT_EQ(*f.s().document(), before);
    // A failed command must not leave an empty undo step behind, and must lower the busy flag just
    // as a successful one does.
    EXPECT_TRUE(f.undoNames().empty());
    EXPECT_FALSE(f.s().busy.isProjectBusy.get());
}

} // namespace
} // namespace lv

namespace lv {
namespace {

// Cropping to (10, 20, 100, 50), saving and opening again: a 100 × 50 canvas
// whose layers moved by (−10, −20), one step "Crop"; a crop the resizer
// refuses keeps the rectangle and tells why.
TEST_F(CanvasCommandsTest, CropCutsTheCanvasAndSurvivesSaving)
{
    const CanvasDocument before = *f.s().document();
    f.s().target.tool.set(NavigationTool::crop);
    transformState(f.s()).cropRect.set(gfx::Rect(10, 20, 100, 50));
    runCommand([&] { return cropToRect(f.s()); });
    EXPECT_EQ(f.undoNames(), std::vector<std::string>{"Crop"});
    // Success clears the rectangle, while the refused crop at the end has to keep it.
    EXPECT_FALSE(transformState(f.s()).cropRect.get());
    EXPECT_FALSE(f.s().busy.isProjectBusy.get());

    TemporaryFolder folder;
    // Saved from the live session and not from the crop's own result, so the checks below cover
    // the document, the writer and the loader together.
    ASSERT_TRUE(ProjectStore::write(*makeProjectSnapshot(f.s()), folder / "Cropped.lith", std::nullopt));
    const auto loaded = ProjectStore::load(folder / "Cropped.lith");
    ASSERT_TRUE(loaded) << loaded.error().message();
    EXPECT_EQ(loaded->manifest.width, 100);
    EXPECT_EQ(loaded->manifest.height, 50);
    // Cropping moves layers but removes none, even those left outside the canvas. The loop also
    // needs equal counts, as it indexes both lists.
    ASSERT_EQ(loaded->manifest.layers.size(), before.layers.size());
    for (size_t i = 0; i < before.layers.size(); ++i) {
        const gfx::Point was = before.layers[i].transform.origin;
        EXPECT_EQ(loaded->manifest.layers[i].transform.origin, (gfx::Point{was.x - 10, was.y - 20})) << i;
    }

    // An offset the resizer refuses (a layer pushed beyond the limits).
    f.s().updateDocument([](CanvasDocument& doc) { doc.layers[0].transform.origin = {50, 50}; });
    // A corner at -1,000,000 means an offset of +1,000,000, which is just within the limit; the
    // layer at 50 would land at 1,000,050, and that is what gets refused.
    transformState(f.s()).cropRect.set(gfx::Rect(-1'000'000, -1'000'000, 10, 10));
    runCommand([&] { return cropToRect(f.s()); });
    // Still only the first "Crop": neither the direct document update above nor the refused crop
    // adds a step.
    EXPECT_EQ(f.undoNames().size(), 1u);
    EXPECT_TRUE(transformState(f.s()).cropRect.get());
    EXPECT_TRUE(transformState(f.s()).cropError.get());
}

} // namespace
} // namespace lv
