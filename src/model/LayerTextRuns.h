#pragma once
// Colour and font runs of a text style over UTF-16 ranges of its content:
// colouring or setting the font of a range, keeping the runs in step while
// text is typed, and asking which font a range or an offset uses. Each edit
// expands the runs to one value per UTF-16 unit and folds them back into
// their normal form: no run repeats the base value, touching runs of one
// value are one run, and no runs at all is absent, never an empty list.
// Ranges are clamped to the text first.

#include "model/LayerText.h"
#include "model/PaletteColor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lv {

// Colours the units location ..< location + length. An empty range or one
// covering the whole text sets the base colour and drops every colour run.
void applyTextColor(LayerTextStyle& style, int64_t location, int64_t length, const PaletteColor& color);

// Sets the font of a range, as applyTextColor does the colour; a name that is
// empty, longer than 200 characters or holds a line break changes nothing.
// When every unit ends up in one font, that font becomes the base font.
void applyTextFontName(LayerTextStyle& style, const std::string& fontName, int64_t location, int64_t length);

// Moves, stretches and shrinks the runs for replacing the range by text of
// `replacementLength` UTF-16 units; called while `content` still holds the old
// text. New text takes the colour and font of the unit before it (of the first
// unit when it starts the text).
void adjustTextRunsForReplacement(LayerTextStyle& style, int64_t location, int64_t length,
                                  int64_t replacementLength);

// The one font used over the whole range; none when it is empty or uses more
// than one.
std::optional<std::string> uniformTextFontName(const LayerTextStyle& style, int64_t location, int64_t length);

// The font of the unit at the offset: the first font run holding it, else the base font.
std::string textFontNameAtOffset(const LayerTextStyle& style, int64_t offset);

// The expanded forms, one entry per UTF-16 unit of the content, and their folds.
std::vector<PaletteColor> unitTextColors(const LayerTextStyle& style);
void storeUnitTextColors(LayerTextStyle& style, const std::vector<PaletteColor>& colors);
std::vector<std::string> unitTextFontNames(const LayerTextStyle& style);
void storeUnitTextFontNames(LayerTextStyle& style, const std::vector<std::string>& names);

} // namespace lv
