#include "color/ColorPalette.h"
#include "color/ColorState.h"
#include "effects/EffectsState.h"
#include "filters/FilterCommands.h"
#include "filters/FilterState.h"
#include "platform/system/MainThread.h"
#include "paint/PaintState.h"
#include "support/SessionFixtures.h"
#include "text/TextState.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

using test::NoticeCounter;
using test::SessionFixture;

PaletteColor foreground(const EditorSession& s) { return swatchColor(s, false); }

TEST(PickerHSB, ConvertsBothWaysAndKeepsHueOfGreys)
{
    PickerHSB hsb;
    hsb.setFromRGB(0.5, 0.5, 0.5);
    EXPECT_EQ(hsb, (PickerHSB{0, 0, 0.5}));
    hsb = {200, 0.8, 0.6};
    hsb.setFromRGB(0, 0, 0);
    EXPECT_EQ(hsb, (PickerHSB{200, 0.8, 0})) << "black keeps hue and saturation";
    EXPECT_EQ(quantized((PickerHSB{30, 1, 1}).paletteColor()), (PaletteColor{1, 128.0 / 255, 0}));
    EXPECT_EQ(quantized((PickerHSB{30, 1, 1}).paletteColor()).hexString(), "FF8000");
    EXPECT_EQ(quantized((PickerHSB{-120, 1, 1}).paletteColor()), (PaletteColor{0, 0, 1}));
}

TEST(Palette, AMaskSelectionShowsOnlyBlackAndWhite)
{
    struct Case {
        PaletteColor color;
        bool background;
        bool maskPaintWhite;
    };
    const std::vector<Case> cases = {
        {{1, 1, 1}, false, true},
        {{0.999, 1, 1}, false, false},
        {{1, 0, 0}, true, true},
        {{1, 1, 1}, true, false},
    };
    for (const Case& c : cases) {
        SessionFixture f;
        f.s().setIsMaskSelected(true);
        setSwatchColor(f.s(), c.color, c.background);
        EXPECT_EQ(paintState(f.s()).maskPaintWhite.get(), c.maskPaintWhite);
        EXPECT_EQ(foreground(f.s()), c.maskPaintWhite ? PaletteColor::white() : PaletteColor::black());
        EXPECT_EQ(paintState(f.s()).backgroundColor.get(), PaletteColor::white()) << "no colour is stored";
    }
}

TEST(Palette, SwapAndReset)
{
    SessionFixture f;
    EditorSession& s = f.s();
    swapSwatchColors(s);
    EXPECT_EQ(foreground(s), PaletteColor::white());
    EXPECT_EQ(swatchColor(s, true), PaletteColor::black());
    resetSwatchColors(s);
    EXPECT_EQ(foreground(s), PaletteColor::black());
    s.setIsMaskSelected(true);
    swapSwatchColors(s);
    EXPECT_TRUE(paintState(s).maskPaintWhite.get());
    EXPECT_EQ(paintState(s).backgroundColor.get(), PaletteColor::white());

    s.setIsMaskSelected(false);
    s.setIsProjectBusy(true);
    swapSwatchColors(s);
    EXPECT_EQ(foreground(s), PaletteColor::black()) << "ignored while busy";
}

TEST(Palette, SettingTheForegroundAssignsTheBrushChannelByChannel)
{
    SessionFixture f;
    NoticeCounter notices(paintState(f.s()).brushSettings.changed());
    setSwatchColor(f.s(), {0.1, 0.2, 0.3}, false);
    EXPECT_EQ(notices.count, 3);
    EXPECT_EQ(foreground(f.s()), (PaletteColor{0.1, 0.2, 0.3}));
}

TEST(ColorPicker, OpenersRefuseOrReplaceAsTheirTargetsAllow)
{
    SessionFixture f;
    EditorSession& s = f.s();
    s.setIsMaskSelected(true);
    openPaletteColorPicker(s, false);
    EXPECT_FALSE(colorState(s).colorPicker.get()) << "not with a mask selected";
    s.setIsMaskSelected(false);

    openDialogColorPicker(s, "Fill", {0.5, 0.5, 0.5}, [](const PaletteColor&) {});
    ASSERT_TRUE(colorState(s).colorPicker.get());
    EXPECT_EQ(colorState(s).colorPicker.get()->target().title(), "Color Picker (Fill)");
    EXPECT_EQ(colorState(s).colorPicker.get()->hsb.get(), (PickerHSB{0, 0, 0.5}));
    s.target.tool.set(NavigationTool::type);
    openTextColorPicker(s);
    EXPECT_EQ(colorState(s).colorPicker.get()->target().title(), "Color Picker (Fill)") << "another picker is open";
    openPaletteColorPicker(s, true);
    EXPECT_EQ(colorState(s).colorPicker.get()->target().title(), "Color Picker (Background Color)") << "replaced";
}

TEST(ColorPicker, CommitHandsTheQuantisedColourCancelTheOriginal)
{
    SessionFixture f;
    EditorSession& s = f.s();
    std::vector<PaletteColor> received;
    openDialogColorPicker(s, "Fill", {0.2, 0.2, 0.2}, [&](const PaletteColor& c) { received.push_back(c); });
    colorState(s).colorPicker.get()->hsb.set({30, 1, 1});
    applyPickerToDialog(s);
    closeColorPicker(s, false);
    EXPECT_EQ(received, (std::vector<PaletteColor>{{1, 128.0 / 255, 0}, {0.2, 0.2, 0.2}}));
    EXPECT_FALSE(colorState(s).dialogColorChange.get()) << "the handler lives as long as its picker";

    openPaletteColorPicker(s, false);
    colorState(s).colorPicker.get()->hsb.set({120, 1, 1});
    closeColorPicker(s, true);
    EXPECT_EQ(foreground(s), (PaletteColor{0, 1, 0}));
    EXPECT_FALSE(colorState(s).colorPicker.get());
}

TEST(ColorPicker, TextPickerWithoutADraftSetsTheTextDefaultsAndTheBrush)
{
    SessionFixture f;
    f.open({test::makeLayer()});
    EditorSession& s = f.s();
    s.target.tool.set(NavigationTool::type);
    openTextColorPicker(s);
    colorState(s).colorPicker.get()->hsb.set({0, 1, 1});
    closeColorPicker(s, true);
    EXPECT_EQ(textState(s).textDefaults->red, 1);
    EXPECT_EQ(foreground(s), (PaletteColor{1, 0, 0}));

    openTextColorPicker(s);
    textState(s).textDraft.set(TextDraft{Uuid::random(), s.document()->id, std::nullopt, {}, {}, {}, {}});
    colorState(s).colorPicker.get()->hsb.set({240, 1, 1});
    const int64_t focus = s.notices.canvasFocusRequest.get();
    closeColorPicker(s, true);
    EXPECT_EQ(textState(s).textDefaults->blue, 0) << "a draft opened meanwhile: nothing happens";
    EXPECT_EQ(s.notices.canvasFocusRequest.get(), focus + 1) << "the canvas takes the focus back for the text";
}

TEST(ColorPicker, FilterColoursGoThroughTheOpenFilterOfTheirKind)
{
    SessionFixture f;
    f.open({test::makeLayer()});
    EditorSession& s = f.s();
    int updates = 0;
    filterState(s).services.updateFilterSettings = [&, store = filterState(s).services.updateFilterSettings](
                                          EditorSession& session, const FilterSettings& settings, bool preview) {
        ++updates;
        store(session, settings, preview);
    };
    auto filter = std::make_shared<FilterEdit>();
    filter->kind = FilterKind::gradientMap;
    filterState(s).filterEdit.set(filter);
    openDitherColorPicker(s, true);
    EXPECT_FALSE(colorState(s).colorPicker.get()) << "the open filter is no dither";
    openGradientMapColorPicker(s, true);
    ASSERT_TRUE(colorState(s).colorPicker.get());
    colorState(s).colorPicker.get()->hsb.set({0, 1, 1});
    applyPickerToGradientMap(s);
    EXPECT_EQ(filter->settings.gradientMap.highlights, (PaletteColor{1, 0, 0}));
    closeColorPicker(s, false);
    EXPECT_EQ(filter->settings.gradientMap.highlights, PaletteColor::white());
    EXPECT_EQ(updates, 2);
    setGradientMapColor(s, true, PaletteColor::white());
    EXPECT_EQ(updates, 2) << "an unchanged colour re-renders nothing";
    // The previews the changes started come back before the session goes.
    while (filterJobsInFlight() > 0) drainMainThreadQueue();
}

TEST(ColorPicker, EffectColourIsOneEditStep)
{
    SessionFixture f;
    ImageLayer layer = test::makeLayer();
    layer.effects = LayerEffects{};
    layer.effects->addNew(LayerEffectKind::stroke, PaletteColor::white());
    f.open({layer});
    EditorSession& s = f.s();
    effectsState(s).effectsEditing.set(LayerEffectSelection{layer.id, LayerEffectKind::stroke});
    openEffectColorPicker(s, LayerEffectKind::stroke);
    EXPECT_EQ(colorState(s).colorPicker.get()->original(), PaletteColor::white());
    colorState(s).colorPicker.get()->hsb.set({120, 1, 1});
    closeColorPicker(s, true);
    EXPECT_EQ(editedLayerEffects(s).effectColor(LayerEffectKind::stroke), (PaletteColor{0, 1, 0}));
    EXPECT_EQ(f.undoNames(), (std::vector<std::string>{"Edit Stroke"}));
}

TEST(Sampling, ReadsTheDrawnPixelUnpremultipliedAndRefusesOutsideOrTransparent)
{
    SessionFixture f;
    f.open({});
    EditorSession& s = f.s();
    std::vector<std::pair<int64_t, int64_t>> asked;
    colorState(s).services.sampleDocumentPixel = [&](EditorSession&, int64_t x, int64_t y) -> std::optional<std::array<uint8_t, 4>> {
        asked.emplace_back(x, y);
        if (x == 0) return std::array<uint8_t, 4>{0, 0, 0, 0};
        return std::array<uint8_t, 4>{100, 50, 0, 200};
    };
    EXPECT_FALSE(sampleDocumentColor(s, -0.5, 3));
    EXPECT_FALSE(sampleDocumentColor(s, 64, 3));
    EXPECT_FALSE(sampleDocumentColor(s, 0.5, 3)) << "transparent";
    EXPECT_EQ(sampleDocumentColor(s, 10.7, 3), quantized({0.5, 0.25, 0}));
    EXPECT_EQ(asked.back(), (std::pair<int64_t, int64_t>{10, 3}));

    openPaletteColorPicker(s, false);
    colorState(s).colorPicker.get()->hsb.set({200, 0.8, 0.6});
    colorState(s).services.sampleDocumentPixel = [](EditorSession&, int64_t, int64_t) -> std::optional<std::array<uint8_t, 4>> {
        return std::array<uint8_t, 4>{0, 0, 0, 255};
    };
    samplePickerColor(s, 5, 5);
    EXPECT_EQ(colorState(s).colorPicker.get()->hsb.get(), (PickerHSB{200, 0.8, 0}));
}

// The eyedropper samples the document as drawn: here an Invert adjustment
// layer over an opaque orange layer gives its inverse.
TEST(Sampling, TheInstalledSamplerDrawsTheDocumentAsShown)
{
    SessionFixture f;
    auto bitmap = gfx::Bitmap::make(4, 4, gfx::PixelFormat::rgba8Premultiplied);
    ASSERT_TRUE(bitmap);
    for (int i = 0; i < 16; ++i) {
        uint8_t* p = bitmap->data() + 4 * i;
        p[0] = 255, p[1] = 128, p[2] = 0, p[3] = 255;
    }
    ImageLayer orange = ImageLayer::fromImportedImage(ImportedImage{std::move(*bitmap).intoImage(), nullptr, "Orange", nullptr}, 2, 2);
    ImageLayer invert = ImageLayer::blank("Invert", 1, 1);
    invert.adjustment = LayerAdjustment{};
    invert.adjustment->kind = AdjustmentKind::invert;
    f.open({orange, invert});
    EXPECT_EQ(sampleDocumentColor(f.s(), 3.5, 3.5), quantized({0, 127.0 / 255, 1}));
    EXPECT_FALSE(sampleDocumentColor(f.s(), 0.5, 0.5)) << "nothing drawn there";
}

} // namespace
} // namespace lv
