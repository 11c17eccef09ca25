#pragma once
// Text layers as pictures: a style is set with Qt's text layout (HarfBuzz
// shaping over fonts found through fontconfig) and drawn into a premultiplied
// sRGB picture. One typographic point is one pixel. Every line is exactly the
// line height high (the style's leading, or 1.2 × the font size) with its
// baseline at the bottom less the font's descent; the text sits 12 pixels
// inside the picture's edges. Point text grows to fit and never wraps; box
// text has the box's size, wraps at word boundaries and leaves out lines that
// do not fit. A font name is a face's PostScript name or a family name; a
// font that is not installed is replaced by the system font.
//
// Rendering needs a QGuiApplication (fonts); it may run on any thread.

#include "model/LayerText.h"
#include "platform/base/Expected.h"
#include "platform/gfx/Image.h"

#include <cstdint>
#include <memory>
#include <string>

namespace lv {

// Why a text picture could not be made; each case carries its message.
struct TextRenderError {
    enum class Code : uint8_t {
        invalid,  // the style is not valid (the project's "not valid" message)
        tooLarge, // the picture would exceed 30,000 pixels a side or 200,000,000 pixels
        render,   // no picture could be made (memory, or no fonts without a GUI application)
    };
    Code code = Code::render;
    std::string message() const;
    friend bool operator==(const TextRenderError&, const TextRenderError&) = default;
};

// Padding around the text on every side of the picture.
inline constexpr double textPadding = 12;

// The line height of the style: its leading, or 1.2 × the font size when that is 0.
double textLineHeight(const LayerTextStyle& style);

// Size of the text as laid out for point text: the widest line (with the
// tracking after every character) and the number of lines × the line height.
struct TextExtent {
    double width = 0;
    double height = 0;
};
Expected<TextExtent, TextRenderError> measureText(const LayerTextStyle& style);

// Largest text picture.
inline constexpr int64_t maxTextImagePixels = 200'000'000;

// The size of the picture of a style, before the limits are checked (see
// renderTextImage): point text is measured, box text is its box rounded up.
Expected<gfx::Size, TextRenderError> textPictureSize(const LayerTextStyle& style);

// The picture of a style. Point text: W = max(16, ⌈width + 24 + 0.1 × size⌉),
// H = max(16, ⌈max(height, ⌈line height⌉) + 24⌉); box text: the box rounded up.
// A picture over `maxPixels` (or over maxTextImagePixels) is tooLarge before
// it is allocated; callers with a pixel budget pass what is left of it.
Expected<gfx::ImageRef, TextRenderError> renderTextImage(const LayerTextStyle& style,
                                                         int64_t maxPixels = maxTextImagePixels);

// The pictures of a text while it is typed: each call gives the bytes
// renderTextImage gives for the style, but lays out again only the paragraphs
// whose text or runs changed since the call before (the others keep their
// lines and are only moved), and paints into the pixel memory of an earlier
// picture of the same size once nothing holds that picture any more, instead
// of taking fresh memory for every key. One thread at a time.
class TextPictureRenderer {
public:
    TextPictureRenderer();
    ~TextPictureRenderer();
    TextPictureRenderer(const TextPictureRenderer&) = delete;
    TextPictureRenderer& operator=(const TextPictureRenderer&) = delete;

    Expected<gfx::ImageRef, TextRenderError> render(const LayerTextStyle& style, int64_t maxPixels = maxTextImagePixels);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Distance from the top edge of a picture of the style, width × height, to
// the baseline of its first line (the padding included); the empty text is
// measured as a single space, and a container holding no glyph gives
// 0.8 × the font size + 12.
Expected<double, TextRenderError> textBaselineOffset(const LayerTextStyle& style, int width, int height);

// Whether a font of this name is installed: a face of that PostScript name
// or a family of that name (FontFaces.h).
bool isFontInstalled(const std::string& fontName);

} // namespace lv
