// Flattening a snapshot for export, its preview, PNG export of a snapshot,
// and Trim, which judges the flattened picture.

#include "PackageTestSupport.h"

#include "model/DocumentErrorMessages.h"
#include "platform/codec/ImageCodec.h"
#include "project/CanvasCommands.h"
#include "project/ImageExporter.h"
#include "project/ProjectSnapshots.h"
#include "session/Alerts.h"
#include "support/SessionFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace lv {
namespace {

using namespace test;

// No layers and no resolution are set, so this stands for a fully transparent canvas; tests add
// only what they need.
ProjectSnapshot canvasOf(int64_t width, int64_t height)
{
    ProjectSnapshot s;
    s.manifest.documentID = Uuid::random();
    s.manifest.width = width;
    s.manifest.height = height;
    return s;
}

// A picture that cannot produce its pixels.
gfx::ImageRef brokenImage(int width, int height, gfx::PixelFormat format)
{
    // The size and format are known at once, while the closure runs only when pixels are asked
    // for. The snapshot therefore looks complete, and the failure appears during drawing.
    return *gfx::Image::makeLazy(width, height, format, []() -> Expected<std::shared_ptr<const gfx::PixelStorage>, gfx::ImageError> {
        return unexpected(gfx::ImageError{gfx::ImageError::Code::renderFailed, "broken"});
    });
}

// The cause is a variant, so a failure of another kind, such as a ProjectError, gives nullopt. The
// case table below uses that to mean "fails, but not as an export error".
std::optional<ExportError::Code> exportCode(const DocumentOperationError& e)
{
    if (const auto* x = std::get_if<ExportError>(&e.cause)) return x->code;
    return std::nullopt;
}

TEST(Flattening, DrawsTheSnapshotAtItsResolution)
{
    const auto raster = ImageExporter::flatten(baseSnapshot());
    ASSERT_TRUE(raster) << raster.error().message();
    EXPECT_EQ(raster->image->width(), 64);
    EXPECT_EQ(raster->resolution, 300);
    // The manifest has no resolution here, and flattening falls back to 72.
    ProjectSnapshot unset = canvasOf(10, 10);
    EXPECT_EQ(ImageExporter::flatten(unset)->resolution, 72);
}

TEST(Flattening, FailsRatherThanDrawAnotherPicture)
{
    // The background record still names its mask file after the map is emptied, so manifest and
    // assets disagree.
    ProjectSnapshot missing = baseSnapshot();
    missing.masks.clear();
    ProjectSnapshot brokenPixels = baseSnapshot();
    // Layers are found by BaseRecord index, but images and masks are keyed by layer id, hence the
    // two-step lookup.
    brokenPixels.images[brokenPixels.manifest.layers[clipped].id].image = brokenImage(64, 48, gfx::PixelFormat::rgba8Premultiplied);
    ProjectSnapshot brokenMask = baseSnapshot();
    // A placement of its own (20 by 20 at 5,5, turned by 10) means the mask has to be rendered
    // into position before it can be applied.
    brokenMask.manifest.layers[background].maskPlacement = LayerTransform{{5, 5}, {20, 20}, 10, false, false, LayerSampling::high};
    brokenMask.masks[brokenMask.manifest.layers[background].id].image = brokenImage(64, 48, gfx::PixelFormat::gray8);
    ProjectSnapshot brokenSource = baseSnapshot();
    // The clipped layer names the background as its mask source, so this breaks a live mask's
    // input as well as the background's own pixels.
    brokenSource.images[brokenSource.manifest.layers[background].id].image = brokenImage(64, 48, gfx::PixelFormat::rgba8Premultiplied);
    ProjectSnapshot withEffects = baseSnapshot();
    // Effects are optional and must exist before addNew can be reached through the arrow.
    withEffects.manifest.layers[titleText].effects = LayerEffects{};
    withEffects.manifest.layers[titleText].effects->addNew(LayerEffectKind::stroke, PaletteColor::white());

    const std::tuple<const char*, const ProjectSnapshot*, std::optional<ExportError::Code>> cases[] = {
        {"a mask missing from the snapshot", &missing, std::nullopt},
        {"pixels that cannot be produced", &brokenPixels, ExportError::Code::render},
        {"a placed mask that cannot be rendered", &brokenMask, ExportError::Code::render},
        {"a live mask whose source cannot be rendered", &brokenSource, ExportError::Code::render},
    };
    for (const auto& [name, snapshot, code] : cases) {
        const auto raster = ImageExporter::flatten(*snapshot);
        // The assertion has to come before error() is read, because a successful result holds no
        // error.
        ASSERT_FALSE(raster) << name;
        EXPECT_EQ(exportCode(raster.error()), code) << name;
    }
    EXPECT_EQ(std::get<ProjectError>(ImageExporter::flatten(missing).error().cause).code, ProjectError::Code::missingImage);

    // An adjustment that cannot be drawn says why.
    ProjectSnapshot undrawable = baseSnapshot();
    // The export code is the same as for broken pixels, but the message differs: the reason found
    // while drawing must reach the user instead of the general one.
    undrawable.manifest.layers[levels].adjustment->kind = AdjustmentKind::motionBlur;
    undrawable.manifest.layers[levels].adjustment->motionAngle = 135;
    const auto adjusted = ImageExporter::flatten(undrawable);
    ASSERT_FALSE(adjusted);
    EXPECT_EQ(exportCode(adjusted.error()), ExportError::Code::render);
    EXPECT_EQ(adjusted.error().message(), invalidProjectMessage());
    EXPECT_EQ(ImageExporter::flatten(brokenPixels).error().message(), gfx::renderFailedMessage);

    // Layer effects are drawn; hidden ones draw nothing.
    const auto bytesOf = [](const ProjectSnapshot& snapshot) {
        const auto raster = ImageExporter::flatten(snapshot);
        // EXPECT is used because ASSERT returns without a value, which a lambda returning bytes
        // cannot do. A failed flatten gives an empty vector.
        EXPECT_TRUE(raster);
        std::vector<uint8_t> bytes;
        if (!raster) return bytes;
        const auto pixels = raster->image->pixels();
        // Copying 4 * width bytes from each row leaves out any padding between rows, which could
        // make equal pictures compare as different.
        for (int y = 0; y < int(pixels.height); ++y) bytes.insert(bytes.end(), pixels.row(y), pixels.row(y) + 4 * pixels.width);
        return bytes;
    };
    // Each call of baseSnapshot makes new ids but the same seeded pixels, so pictures from
    // separate calls can be compared byte for byte.
    const auto plain = bytesOf(baseSnapshot());
    EXPECT_NE(bytesOf(withEffects), plain);
    // The stroke stays in the record and is only switched off, so the result must match the
    // picture that never had it.
    withEffects.manifest.layers[titleText].effects->setEnabled(false, LayerEffectKind::stroke);
    EXPECT_EQ(bytesOf(withEffects), plain);

    // 30000 * 6667 is 200,010,000 pixels, just over 200 megapixels, while the longer side is
    // exactly 30,000. Only the area can cause the refusal.
    const auto tooLarge = ImageExporter::flatten(canvasOf(30000, 6667));
    ASSERT_FALSE(tooLarge);
    EXPECT_EQ(exportCode(tooLarge.error()), ExportError::Code::tooLarge);
}

TEST(Flattening, TransparencyGoesRedInJpegAndStaysInPng)
{
    const ProjectSnapshot clear = canvasOf(32, 24);
    const auto raster = ImageExporter::flatten(clear);
    ASSERT_TRUE(raster);
    const auto jpeg = ImageExporter::makeJPEG(*raster->image, {0.9, 1, 0, 0}, raster->resolution);
    ASSERT_TRUE(jpeg);
    const auto red = codec::decodeImage(jpeg->data, {{30000, 100'000'000}});
    // Four bytes per pixel: this is the pixel at x 16, y 12, the middle of the canvas. The bounds
    // are loose because JPEG is lossy.
    const uint8_t* p = red->image->pixels().row(12) + 4 * 16;
    EXPECT_GE(p[0], 250);
    EXPECT_LE(p[1], 4);
    const auto png = ImageExporter::makePNG(clear);
    ASSERT_TRUE(png);
    // Offset 4 * 16 + 3 is the alpha byte of that same pixel.
    EXPECT_EQ(codec::decodeImage(*png, {{30000, 100'000'000}})->image->pixels().row(12)[4 * 16 + 3], 0);
}

TEST(Flattening, PreviewsOnlyCanvasesUpTo50Megapixels)
{
    ProjectSnapshot big = canvasOf(4000, 3000);
    ProjectLayerRecord layer = plainRecord("Photo", 4000, 3000);
    layer.imageFile = layerImageFileName(layer.id);
    // A 400 by 300 picture fills a layer of 4000 by 3000, which keeps the test cheap: the canvas
    // size, not the asset size, decides the preview.
    big.images[layer.id] = assetOf(patternImage(400, 300, 2, true));
    big.manifest.layers.push_back(layer);
    const auto preview = ImageExporter::projectPreview(big);
    ASSERT_TRUE(preview);
    const auto decoded = codec::decodeImage(*preview, {{30000, 100'000'000}});
    // The longer side becomes 1024 and the other follows: 3000 * 1024 / 4000 = 768.
    EXPECT_EQ(decoded->image->width(), 1024);
    EXPECT_EQ(decoded->image->height(), 768);
    // 8000 * 7000 is 56 megapixels, above the limit of 50.
    EXPECT_FALSE(ImageExporter::projectPreview(canvasOf(8000, 7000)));
}

// ---- Trim as a command ----

bool waitFor(const std::function<bool()>& condition)
{
    // Work resumed through the Qt event loop only advances while this thread processes events, so
    // a plain sleep would never see it finish. The wait ends after about 10 seconds, and the
    // condition is tested once more for the return value.
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return condition();
}

TEST(TrimCommand, CutsToTheContentInOneStepOrChangesNothing)
{
    SessionFixture f;
    ProjectSnapshot s = canvasOf(100, 80);
    ProjectLayerRecord layer = plainRecord("Spot", 30, 20);
    // The content covers x 40 to 70 and y 25 to 45 of a 100 by 80 canvas. Trim should leave 30 by
    // 20 and move the layer to the origin.
    layer.transform.origin = {40, 25};
    layer.imageFile = layerImageFileName(layer.id);
    layer.effects = LayerEffects{}; // present but empty: nothing to draw
    s.images[layer.id] = assetOf(patternImage(30, 20, 9, true));
    s.manifest.layers.push_back(layer);
    restoreProject(f.s(), s, "/projects/T.lith");

    const auto runTrim = [&](TrimOptions options) {
        bool done = false;
        // The coroutine uses done and options by reference, so this lambda has to stay alive until
        // it ends; waitFor below holds it here.
        const auto task = [&]() -> QCoro::Task<> {
            co_await trim(f.s(), options);
            done = true;
        };
        // A QCoro task starts running when it is called, so the returned object need not be kept
        // or awaited.
        task();
        ASSERT_TRUE(waitFor([&] { return done; }));
    };
    runTrim({});
    EXPECT_EQ(f.s().document()->width, 30);
    EXPECT_EQ(f.s().document()->height, 20);
    EXPECT_EQ(f.s().document()->layers[0].transform.origin, (gfx::Point{0, 0}));
    // Resizing the canvas and moving the layer must share a single undo entry.
    EXPECT_EQ(f.undoNames(), std::vector<std::string>{"Trim"});

    // Nothing more to cut: no step, no alert, not busy.
    runTrim({});
    EXPECT_EQ(f.undoNames(), std::vector<std::string>{"Trim"});
    // With all four flags off the command must still finish, or waitFor would time out, and it
    // must record no step.
    runTrim({TrimBasedOn::transparentPixels, false, false, false, false});
    EXPECT_EQ(f.undoNames(), std::vector<std::string>{"Trim"});
    EXPECT_FALSE(f.s().busy.isProjectBusy.get());
}

} // namespace
} // namespace lv
