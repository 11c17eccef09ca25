#pragma once
// Editable text of a type layer, read from its type-tool block: one style for
// the whole text (what the editor's text layers can express), where the text is
// anchored, its rotation and mirroring, and notes on what was left out. When
// the text cannot stay editable faithfully enough, there is no source and the
// layer keeps its pixels.

#include "platform/gfx/Geometry.h"
#include "psd/PSDBlocks.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lv::psd {

struct Engine;

enum class PSDTextAlignment : uint8_t { left, center, right };

// The fields of the editor's text style that a type layer fills (no colour or
// font runs). Content is UTF-8; its limits are counted in UTF-16 units.
struct PSDTextStyle {
    std::string content = "Text";
    std::string fontName = "Helvetica";
    double fontSize = 72;
    double red = 0, green = 0, blue = 0;
    PSDTextAlignment alignment = PSDTextAlignment::left;
    double tracking = 0;
    double leading = 0;                 // 0: automatic
    std::optional<gfx::Size> boxSize;   // box text when set

    // The editor's text style validation for these fields.
    bool isValid() const;
    friend bool operator==(const PSDTextStyle&, const PSDTextStyle&) = default;
};

struct PSDTextSource {
    PSDTextStyle style;
    std::vector<std::string> notes; // warp, faux style, first style, justification
    gfx::Point documentAnchor;
    double rotation = 0; // degrees
    bool flipY = false;
    bool anchorIsFrame = false;
    friend bool operator==(const PSDTextSource&, const PSDTextSource&) = default;
};

inline constexpr const char* noteTextWarp = "The Photoshop text warp was omitted.";
inline constexpr const char* noteFauxStyle = "Faux bold or faux italic was omitted.";
inline constexpr const char* noteFirstStyle = "Only the first text style was kept.";
inline constexpr const char* noteJustification = "Full justification was imported as left alignment.";

// The editable text of a layer's blocks, or nothing.
std::optional<PSDTextSource> textSource(const PSDBlocks& blocks);

// Fills style (and notes) from parsed engine data at the text's scale.
void applyEngineStyle(const Engine& engine, double scale, PSDTextStyle& style, std::vector<std::string>& notes);
// Leading byte-order marks and NULs removed, trailing NULs removed, line ends made LF.
std::string normalizePSDText(const std::string& text);

} // namespace lv::psd
