#pragma once
// The editable content of a text layer: the typed text with its formatting
// (LayerTextStyle) and the picture rendered from it. Positions and lengths in
// the text count UTF-16 code units; strings compare by canonical equivalence.
// One typographic point is one pixel.

#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lv {

// The raw value is at once the label and the stored form.
enum class TextAlignment : uint8_t { left, center, right };

inline constexpr std::array<TextAlignment, 3> allTextAlignments = {TextAlignment::left, TextAlignment::center,
                                                                   TextAlignment::right};
std::string_view rawValue(TextAlignment alignment); // "Left", "Center", "Right"
std::optional<TextAlignment> parseTextAlignment(std::string_view raw);

// Limits of a valid style.
inline constexpr int64_t maxTextUtf16Length = 100'000;
inline constexpr double minTextBoxSide = 16;
inline constexpr double maxTextBoxSide = 30'000;
inline constexpr double maxTextBoxArea = 200'000'000;
inline constexpr size_t maxFontNameCharacters = 200;

// The colour of the units location ..< location + length.
struct LayerTextColorRun {
    int64_t location = 0;
    int64_t length = 0;
    double red = 0, green = 0, blue = 0;
    friend bool operator==(const LayerTextColorRun&, const LayerTextColorRun&) = default;
};

// The font of the units location ..< location + length.
struct LayerTextFontRun {
    int64_t location = 0;
    int64_t length = 0;
    std::string fontName;
    friend bool operator==(const LayerTextFontRun& a, const LayerTextFontRun& b);
};

// Member initialisers are the default style: "Text" in DejaVu Sans (Debian's
// fonts-dejavu-core) at 72 pixels, black, left aligned, automatic leading,
// point text, no runs.
struct LayerTextStyle {
    std::string content = "Text"; // UTF-8; may hold line breaks
    std::string fontName = "DejaVu Sans"; // used wherever no font run applies; not checked
    double fontSize = 72;               // pixels, 1...2000
    double red = 0, green = 0, blue = 0; // base colour, each 0...1
    TextAlignment alignment = TextAlignment::left;
    double tracking = 0; // extra advance after every character, −100...1000 pixels
    double leading = 0;  // line height, 0...5000 pixels; 0 is automatic (1.2 × fontSize)
    std::optional<gfx::Size> boxSize; // absent: point text; present: box text wrapping inside it
    std::optional<std::vector<LayerTextColorRun>> colorRuns; // absent when the whole text has the base colour
    std::optional<std::vector<LayerTextFontRun>> fontRuns;   // absent when the whole text uses fontName

    // The text of at most 100,000 UTF-16 units, a valid box, a font size of 1
    // to 2000, a base colour within 0...1, tracking −100...1000, leading
    // 0...5000 and valid runs; checked in that order.
    bool isValid() const;
    // No box, or both sides finite within 16...30,000 and an area of at most 200,000,000.
    bool hasValidBoxSize() const;
    // Absent, or a non-empty list of runs in increasing order without
    // overlap, each at least one unit long, colours within 0...1, the last
    // ending within the text.
    bool hasValidColorRuns() const;
    // As the colour runs, with font names of 1 to 200 characters and no line break.
    bool hasValidFontRuns() const;

    // All twelve fields equal; strings by canonical equivalence, numbers by value.
    friend bool operator==(const LayerTextStyle& a, const LayerTextStyle& b);
};

// A font name of 1 to 200 characters without a line break, as font runs and
// a stored style's own font must have.
bool isValidFontName(std::string_view name);

// The name a new text layer gets: the text's words joined by single spaces,
// cut to 40 characters; "Text" when nothing is left.
std::string textLayerName(std::string_view text);

// The editable content of a text layer and its rendered image; equal when the
// styles are equal and the image is the very same object.
struct LayerText {
    LayerTextStyle style;
    gfx::ImageRef image;
    friend bool operator==(const LayerText&, const LayerText&) = default;
};

} // namespace lv
