#pragma once
// Editable text of a type layer, read from its type-tool block: one style for
// the whole text (what the editor's text layers can express), where the text is
// anchored, its rotation and mirroring, and notes on what was left out. When
// the text cannot stay editable faithfully enough, there is no source and the
// layer keeps its pixels.

#include "model/LayerText.h"
#include "platform/gfx/Geometry.h"
#include "psd/PSDBlocks.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lv::psd {

struct Engine;

struct PSDTextSource {
    LayerTextStyle style; // content, font, size, colour, alignment, tracking, leading, box; no runs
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
void applyEngineStyle(const Engine& engine, double scale, LayerTextStyle& style, std::vector<std::string>& notes);
// Leading byte-order marks and NULs removed, trailing NULs removed, line ends made LF.
std::string normalizePSDText(const std::string& text);

} // namespace lv::psd
