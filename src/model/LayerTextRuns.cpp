/*
 * Edits and queries the colour and font runs of a text style. An edit clamps its range to the
 * text, expands the runs to one value per UTF-16 unit, changes those units and folds them back, so
 * splitting and merging runs needs no code of its own. Colours and fonts take parallel paths, but
 * the font fold may also replace the base font. The font queries read the runs directly without
 * expanding them.
 */
#include "model/LayerTextRuns.h"

#include "platform/base/Unicode.h"

#include <algorithm>

namespace lv {

namespace {

// Keeps 0 ≤ start ≤ end ≤ count. For an empty text both isEmpty and coversAll are true.
struct Clamped {
    int64_t start = 0, end = 0, count = 0;
    bool isEmpty() const { return start == end; }
    bool coversAll() const { return start == 0 && end == count; }
};

Clamped clampRange(const LayerTextStyle& style, int64_t location, int64_t length)
{
    const int64_t n = unicode::utf16Length(style.content);
    Clamped r;
    r.count = n;
    r.start = std::clamp<int64_t>(location, 0, n);
    // The outer max keeps the end from falling before the start. In a text of 10 units, location
    // 12 with length 5 gives the empty range 10..<10, and location −2 with length 5 gives 0..<3.
    r.end = std::max(r.start, std::min(location + length, n));
    return r;
}

bool sameColor(const PaletteColor& a, const PaletteColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

PaletteColor baseColor(const LayerTextStyle& style) { return {style.red, style.green, style.blue}; }

bool isUsableFontName(const std::string& name)
{
    return !name.empty() && unicode::graphemeCount(name) <= maxFontNameCharacters && !unicode::containsLineBreak(name);
}

// The value new text takes: the unit before the start, else the first unit,
// else the base value.
template <class T>
T inheritedValue(const std::vector<T>& units, int64_t start, const T& base)
{
    if (start >= 1) return units[size_t(start - 1)];
    return units.empty() ? base : units.front();
}

// `value` must not refer into `units`, since the erase would move or destroy it; the callers pass
// a copy. A negative replacement length counts as 0.
template <class T>
void replaceUnits(std::vector<T>& units, const Clamped& range, int64_t replacementLength, const T& value)
{
    units.erase(units.begin() + range.start, units.begin() + range.end);
    units.insert(units.begin() + range.start, size_t(std::max<int64_t>(replacementLength, 0)), value);
}

} // namespace

std::vector<PaletteColor> unitTextColors(const LayerTextStyle& style)
{
    const int64_t n = unicode::utf16Length(style.content);
    std::vector<PaletteColor> units(size_t(n), baseColor(style));
    if (!style.colorRuns) return units;
    for (const LayerTextColorRun& run : *style.colorRuns) {
        // Clipping to the text keeps a run that reaches past it from writing outside `units`.
        const int64_t from = std::max<int64_t>(run.location, 0), to = std::min(run.location + run.length, n);
        for (int64_t i = from; i < to; ++i) units[size_t(i)] = {run.red, run.green, run.blue};
    }
    return units;
}

// With a black base, the units black, red, red, blue fold into a red run at 1 of length 2 and a
// blue run at 3 of length 1. The number of entries is not compared with the content, which lets
// adjustTextRunsForReplacement store runs for text that is not in place yet.
void storeUnitTextColors(LayerTextStyle& style, const std::vector<PaletteColor>& colors)
{
    const PaletteColor base = baseColor(style);
    std::vector<LayerTextColorRun> runs;
    for (size_t i = 0; i < colors.size(); ++i) {
        const PaletteColor& c = colors[i];
        if (sameColor(c, base)) continue;
        if (!runs.empty()) {
            LayerTextColorRun& last = runs.back();
            // Comparing positions matters as much as comparing colours: base-coloured units are
            // skipped, so two red units with a base unit between them must stay two runs.
            if (last.location + last.length == int64_t(i) && sameColor({last.red, last.green, last.blue}, c)) {
                ++last.length;
                continue;
            }
        }
        runs.push_back({int64_t(i), 1, c.red, c.green, c.blue});
    }
    style.colorRuns = runs.empty() ? std::nullopt : std::optional(std::move(runs));
}

std::vector<std::string> unitTextFontNames(const LayerTextStyle& style)
{
    const int64_t n = unicode::utf16Length(style.content);
    std::vector<std::string> units(size_t(n), style.fontName);
    if (!style.fontRuns) return units;
    for (const LayerTextFontRun& run : *style.fontRuns) {
        const int64_t from = std::max<int64_t>(run.location, 0), to = std::min(run.location + run.length, n);
        for (int64_t i = from; i < to; ++i) units[size_t(i)] = run.fontName;
    }
    return units;
}

void storeUnitTextFontNames(LayerTextStyle& style, const std::vector<std::string>& names)
{
    // One font throughout becomes the base font, a step the colour fold does not take. An empty
    // list is kept out, as it has no front, and leaves the base font as it was.
    if (!names.empty() && std::all_of(names.begin(), names.end(), [&](const std::string& name) {
            return unicode::canonicallyEqual(name, names.front());
        })) {
        style.fontName = names.front();
        style.fontRuns = std::nullopt;
        return;
    }
    std::vector<LayerTextFontRun> runs;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (unicode::canonicallyEqual(name, style.fontName)) continue;
        if (!runs.empty()) {
            LayerTextFontRun& last = runs.back();
            if (last.location + last.length == int64_t(i) && unicode::canonicallyEqual(last.fontName, name)) {
                ++last.length;
                continue;
            }
        }
        runs.push_back({int64_t(i), 1, name});
    }
    style.fontRuns = runs.empty() ? std::nullopt : std::optional(std::move(runs));
}

void applyTextColor(LayerTextStyle& style, int64_t location, int64_t length, const PaletteColor& color)
{
    const Clamped range = clampRange(style, location, length);
    // A caret without a selection is an empty range, so it recolours the whole text instead of
    // doing nothing.
    if (range.isEmpty() || range.coversAll()) {
        style.red = color.red, style.green = color.green, style.blue = color.blue;
        style.colorRuns = std::nullopt;
        return;
    }
    std::vector<PaletteColor> units = unitTextColors(style);
    std::fill(units.begin() + range.start, units.begin() + range.end, color);
    storeUnitTextColors(style, units);
}

void applyTextFontName(LayerTextStyle& style, const std::string& fontName, int64_t location, int64_t length)
{
    // Tested before anything is changed, so a refused name leaves the style untouched.
    if (!isUsableFontName(fontName)) return;
    const Clamped range = clampRange(style, location, length);
    if (range.isEmpty() || range.coversAll()) {
        style.fontName = fontName;
        style.fontRuns = std::nullopt;
        return;
    }
    std::vector<std::string> units = unitTextFontNames(style);
    std::fill(units.begin() + range.start, units.begin() + range.end, fontName);
    storeUnitTextFontNames(style, units);
}

// Worked example: in 5 units with a red run at 1 of length 2, replacing unit 2 by 4 units inherits
// red from unit 1, and the fold gives one red run at 1 of length 5. Without runs of a kind there
// is nothing to move, since the base value applies to the new text as well.
void adjustTextRunsForReplacement(LayerTextStyle& style, int64_t location, int64_t length, int64_t replacementLength)
{
    const Clamped range = clampRange(style, location, length);
    if (style.colorRuns) {
        std::vector<PaletteColor> units = unitTextColors(style);
        const PaletteColor inherited = inheritedValue(units, range.start, baseColor(style));
        replaceUnits(units, range, replacementLength, inherited);
        storeUnitTextColors(style, units);
    }
    if (style.fontRuns) {
        std::vector<std::string> units = unitTextFontNames(style);
        // A copy, taken before replaceUnits erases the units it came from.
        const std::string inherited = inheritedValue(units, range.start, style.fontName);
        replaceUnits(units, range, replacementLength, inherited);
        storeUnitTextFontNames(style, units);
    }
}

std::string textFontNameAtOffset(const LayerTextStyle& style, int64_t offset)
{
    // Valid runs do not overlap, so at most one of them holds the offset.
    if (style.fontRuns)
        for (const LayerTextFontRun& run : *style.fontRuns)
            if (run.location <= offset && offset < run.location + run.length) return run.fontName;
    return style.fontName;
}

// Relies on the runs being in increasing order. `cursor` marks how far the range has been checked,
// and a gap between runs counts as base font. With a run of B over 2..<5 on base A, the range
// 3..<5 gives B, while 3..<7 gives none because units 5 and 6 use A.
std::optional<std::string> uniformTextFontName(const LayerTextStyle& style, int64_t location, int64_t length)
{
    const Clamped range = clampRange(style, location, length);
    if (range.isEmpty()) return std::nullopt;
    const std::string candidate = textFontNameAtOffset(style, range.start);
    const bool baseDiffers = !unicode::canonicallyEqual(style.fontName, candidate);
    int64_t cursor = range.start;
    if (style.fontRuns)
        for (const LayerTextFontRun& run : *style.fontRuns) {
            const int64_t runEnd = run.location + run.length;
            if (run.location >= range.end || runEnd <= cursor) continue;
            if (cursor < run.location && baseDiffers) return std::nullopt;
            if (!unicode::canonicallyEqual(run.fontName, candidate)) return std::nullopt;
            cursor = std::min(runEnd, range.end);
        }
    // The rest of the range after the last run uses the base font, so it must match too.
    if (cursor < range.end && baseDiffers) return std::nullopt;
    return candidate;
}

} // namespace lv
