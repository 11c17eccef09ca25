/*
 * Drives copy, paste, cut, Layer via Copy and Copy Merged against an in-memory clipboard that
 * stands in for the system one. A test sets a selection, runs a command, then checks the PNG bytes
 * left on the clipboard, the document's layers, the undo names and the session's own record of
 * what it copied. Writing bytes as another program would makes that record stale. The installed
 * clipboard is shared state set through a free function, so a test that swaps it has to put the
 * fixture's one back.
 */
#include "selection/PixelClipboard.h"

#include "SelectionTestSupport.h"
#include "history/HistoryCommands.h"
#include "model/LayerOrder.h"
#include "platform/codec/ImageCodec.h"
#include "selection/SelectionCommands.h"
#include "support/CoroutineHelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace lv {
namespace {

// Stores the channels exactly as given, so the caller passes premultiplied values, with no colour
// above the alpha.
gfx::ImageRef solid(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    auto bitmap = gfx::Bitmap::make(width, height, gfx::PixelFormat::rgba8Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Addresses each row through row(y) instead of assuming that rows follow one another
            // without padding; a pixel takes four bytes.
            uint8_t* p = bitmap->row(y) + 4 * x;
            p[0] = r, p[1] = g, p[2] = b, p[3] = a;
        }
    return std::move(*bitmap).intoImage();
}

codec::DecodeOptions decodeAll()
{
    codec::DecodeOptions options;
    // Set far above the pictures used here, such as 20 × 8 = 160 pixels, so the decoder's limit
    // never decides a result.
    options.limits.maxPixels = 1 << 30;
    return options;
}

std::vector<uint8_t> png(const gfx::ImageRef& image) { return *codec::encodePng(image->pixels(), {}); }

struct PixelClipboardTest : ::testing::Test {
    std::shared_ptr<MemoryClipboard> clipboard = std::make_shared<MemoryClipboard>();
    test::SessionFixture f;
    // The cut test also calls this by hand to get a fresh document. It reinstalls the memory
    // clipboard each time, so a different clipboard has to be set after it, not before.
    void SetUp() override
    {
        setSystemClipboard(clipboard);
        ImageLayer layer = test::makeLayer("Layer 1");
        layer.asset->image = solid(64, 48, 100, 50, 0, 200); // premultiplied
        // Matches the image size, so one document unit is one pixel and selection sizes can be
        // compared directly with picture sizes.
        layer.transform.size = {64, 48};
        f.open({layer});
    }
    EditorSession& s() { return f.s(); }
};

// Copy of a selection puts straight-alpha PNG pixels on the clipboard; Paste
// lays them exactly over the copied area as one "Paste" step, which undo
// takes back with the selection it dropped.
TEST_F(PixelClipboardTest, CopyThenPasteLandsAtTheSamePlace)
{
    // A hard edge on whole coordinates without feather keeps the copy at exactly 20 × 8 and leaves
    // its alpha at 200.
    setSelection(s(), DocumentSelection{test::rectPath(10, 5, 20, 8), false, 0}, "Rectangular Marquee");
    // Taken after the selection is made, so the comparison after undo covers the selection as well
    // as the layers.
    const CanvasDocument before = *s().document();
    ASSERT_EQ(copy(s()), CommandOutcome::done());
    auto decoded = codec::decodeImage(clipboard->picture(), decodeAll());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->image->width(), 20);
    EXPECT_EQ(decoded->image->height(), 8);
    EXPECT_EQ(decoded->image->pixels().row(0)[3], 200);
    // Straight red is 100 × 255 / 200 = 127.5. Stored as 127 or 128, it comes back as 99.6 or
    // 100.4, and both round to 100.
    EXPECT_EQ(decoded->image->pixels().row(0)[0], 100); // premultiplied again after the straight round trip
    EXPECT_FALSE(clipboardState(s()).layers); // a selection copies pixels only

    ASSERT_EQ(pasteImage(s()), CommandOutcome::done());
    ASSERT_EQ(s().document()->layers.size(), 2u);
    const ImageLayer& pasted = s().document()->layers[1];
    // This is the corner of the copied area. Centring the 20 × 8 picture on the 64 × 48 canvas
    // would give (22, 20) instead.
    EXPECT_EQ(pasted.transform.origin, (gfx::Point{10, 5}));
    EXPECT_EQ(pasted.name, "Layer 2");
    EXPECT_EQ(s().activeLayerID(), pasted.id);
    EXPECT_FALSE(s().document()->selection);
    EXPECT_EQ(f.undoNames().back(), "Paste");
    undo(s());
    EXPECT_EQ(*s().document(), before);
}

TEST_F(PixelClipboardTest, ForeignPictureIsCentredAndStaleRecordsAreIgnored)
{
    ASSERT_EQ(copy(s()), CommandOutcome::done()); // no selection: the layer's pixels and its layer root
    ASSERT_TRUE(currentCopiedLayers(s()));
    clipboard->writeForeign(png(solid(101, 51, 0, 0, 0, 255)));
    EXPECT_FALSE(currentCopiedLayers(s())); // another program wrote since
    // An even canvas around a picture with odd sides leaves half a pixel over on both axes, which
    // shows how the centre is rounded.
    s().updateDocument([](CanvasDocument& doc) { doc.width = 200, doc.height = 100; });
    ASSERT_EQ(pasteImage(s()), CommandOutcome::done());
    // (200 - 101) / 2 = 49.5 and (100 - 51) / 2 = 24.5, both rounded down.
    EXPECT_EQ(s().document()->layers.back().transform.origin, (gfx::Point{49, 24}));
    EXPECT_EQ(s().document()->layers.back().transform.size, (gfx::Size{101, 51}));

    clipboard->writeForeign({}); // text: nothing to paste
    EXPECT_FALSE(canPasteImage(s()));
    EXPECT_EQ(pasteImage(s()), CommandOutcome::nothingToDo());
}

// A picture whose header claims 100,000 × 100,000 (or one side over 30,000)
// is refused from its header, before anything is decoded.
TEST_F(PixelClipboardTest, OversizedPicturesAreRefusedFromTheirHeader)
{
    // The first size has 10,000,000,000 pixels, more than 32 bits can count. The second has only
    // 30,001, so its pixel count is small and its long side is what matters.
    for (const auto& [w, h] : {std::pair{100'000u, 100'000u}, std::pair{30'001u, 1u}}) {
        std::vector<uint8_t> bytes = png(solid(1, 1, 0, 0, 0, 255));
        const uint32_t size[2] = {w, h};
        // In a PNG the width starts at byte 16, after the 8-byte signature and the header chunk's
        // length and type, and the height follows at byte 20. Both are big-endian: 30,001 is
        // written as 00 00 75 31 (hex).
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < 4; ++i) bytes[16 + 4 * k + i] = uint8_t(size[k] >> (24 - 8 * i));
        clipboard->writeForeign(bytes);
        const size_t layers = s().document()->layers.size();
        EXPECT_EQ(pasteImage(s()), CommandOutcome::nothingToDo()) << w << " x " << h;
        EXPECT_EQ(s().document()->layers.size(), layers);
    }
}

TEST_F(PixelClipboardTest, PasteAndLayerViaCopyStopAtTheLayerLimit)
{
    std::vector<ImageLayer> many(maxDocumentLayers, test::makeLayer("Many"));
    // The vector is filled with copies of one layer, which share its id, so each gets its own.
    for (ImageLayer& layer : many) layer.id = Uuid::random();
    f.open(many);
    setSelection(s(), DocumentSelection{test::rectPath(0, 0, 4, 4), true, 0}, "Rectangular Marquee");
    // The copy has to succeed, so that the clipboard holds a picture and the refusals below come
    // from the full document.
    ASSERT_EQ(copy(s()), CommandOutcome::done());
    // Counted after the selection step, so any later difference would come from the refused
    // commands.
    const size_t steps = f.undoNames().size();
    EXPECT_EQ(pasteImage(s()), CommandOutcome::nothingToDo());
    EXPECT_EQ(duplicateLayerOrSelection(s()), CommandOutcome::nothingToDo());
    EXPECT_EQ(s().document()->layers.size(), maxDocumentLayers);
    EXPECT_EQ(f.undoNames().size(), steps);
}

// A picture that cannot be encoded neither clears the clipboard nor records
// a copy; the copy is refused with the reason.
TEST_F(PixelClipboardTest, FailedEncodingKeepsTheClipboard)
{
    // Starting with a picture in place lets the comparison below catch both a cleared and an
    // overwritten clipboard.
    clipboard->writeForeign(png(solid(3, 3, 9, 9, 9, 255)));
    const std::vector<uint8_t> held = clipboard->picture();
    // Making the lazy image succeeds; its producer fails only when the pixels are asked for, which
    // puts the failure inside the copy.
    auto broken = gfx::Image::makeLazy(8, 8, gfx::PixelFormat::rgba8Premultiplied, []() -> Expected<std::shared_ptr<const gfx::PixelStorage>, gfx::ImageError> {
        return unexpected(gfx::ImageError{gfx::ImageError::Code::outOfMemory, "no"});
    });
    ASSERT_TRUE(broken);
    EXPECT_EQ(writePixels(s(), SelectedPixels{*broken, {0, 0, 8, 8}}, false),
              CommandOutcome::refused(gfx::renderFailedMessage));
    EXPECT_EQ(clipboard->picture(), held);
    EXPECT_FALSE(clipboardState(s()).pixels);
}

// A system clipboard that another program holds on to: it takes none of our writes.
class RefusingClipboard final : public ClipboardAccess {
public:
    // A write returns nothing, so the refusal can show only in the readers below, which report no
    // token and no picture.
    void writePixels(std::vector<uint8_t>, const std::string&) override {}
    void writeLayers(std::string, const std::string&) override {}
    std::optional<std::string> token() const override { return std::nullopt; }
    std::optional<std::vector<uint8_t>> pictureBytes(uint64_t) const override { return std::nullopt; }
    bool hasPicture() const override { return false; }
};

// Cut takes the pixels out of the layer only once the clipboard holds them.
TEST_F(PixelClipboardTest, CutClearsOnlyWhatTheClipboardHolds)
{
    const struct Case {
        const char* name;
        std::shared_ptr<ClipboardAccess> clipboard;
        bool cleared;
    } cases[] = {
        {"the clipboard takes the pixels", clipboard, true},
        {"the clipboard refuses them", std::make_shared<RefusingClipboard>(), false},
    };
    for (const Case& c : cases) {
        SetUp();
        // Drops any earlier copy record, so the one checked at the end of the round can only come
        // from this cut.
        clipboardState(s()) = {};
        setSystemClipboard(c.clipboard);
        setSelection(s(), DocumentSelection{test::rectPath(10, 5, 20, 8), false, 0}, "Rectangular Marquee");
        const gfx::ImageRef before = s().document()->layers[0].asset->image;
        const auto cutting = test::start(cut(s()));
        // Cut is a coroutine, so this thread keeps draining the main-thread queue to let it
        // continue. The bound, 20,000 sleeps of 200 µs or at least 4 seconds, turns a cut that
        // never finishes into a failed assertion instead of a hang.
        for (int i = 0; i < 20000 && !cutting.done(); ++i) {
            drainMainThreadQueue();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_TRUE(cutting.done()) << c.name;
        EXPECT_EQ(cutting.value().kind(), c.cleared ? CommandOutcome::Kind::done : CommandOutcome::Kind::refused)
            << c.name;
        // After a refused cut the marquee step is still the last one, because nothing was cleared.
        EXPECT_EQ(f.undoNames().back() == "Clear", c.cleared) << c.name;
        EXPECT_EQ(s().document()->layers[0].asset->image == before, !c.cleared) << c.name;
        EXPECT_EQ(clipboardState(s()).pixels.has_value(), c.cleared) << c.name << ": a copy is recorded";
    }
    setSystemClipboard(clipboard);
}

TEST_F(PixelClipboardTest, LayerViaCopyAndCopyMerged)
{
    setSelection(s(), DocumentSelection{test::rectPath(2, 3, 5, 6), true, 2}, "Rectangular Marquee");
    ASSERT_EQ(duplicateLayerOrSelection(s()), CommandOutcome::done());
    const ImageLayer& copyLayer = s().document()->layers.back();
    EXPECT_EQ(f.undoNames().back(), "Layer via Copy");
    // The grown edges are 2 - 4 = -2 and 3 - 4 = -1, both moved to 0. The right edge, 2 + 5 + 4 =
    // 11, is therefore also the width.
    EXPECT_EQ(copyLayer.transform.origin, (gfx::Point{0, 0})); // grown by ceil(2 × 2), cut at the canvas
    EXPECT_EQ(copyLayer.asset->image->width(), 2 + 5 + 4);
    EXPECT_FALSE(s().document()->selection);

    // Layer via Copy dropped the selection, so a new one over the whole canvas is made for the
    // merged copy.
    selectAll(s());
    ASSERT_EQ(copyMerged(s()), CommandOutcome::done());
    auto decoded = codec::decodeImage(clipboard->picture(), decodeAll());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->image->width(), 64);
}

} // namespace
} // namespace lv
