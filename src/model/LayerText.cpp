/*
 * Checks text styles against their limits, compares them, and derives a layer name from typed
 * text. Two units of length are in use: run positions and the content limit count UTF-16 units,
 * while font name and layer name limits count grapheme clusters, so an accented letter made of two
 * scalars is one character there. Both run kinds go through one template walk and differ only in
 * the check of the value they carry.
 */
#include "model/LayerText.h"

#include "model/RawValueNames.h"
#include "model/ValueRanges.h"
#include "platform/base/CheckedMath.h"
#include "platform/base/Unicode.h"

namespace lv {

namespace {

constexpr std::array<std::string_view, 3> alignmentNames = {"Left", "Center", "Right"};

constexpr size_t textLayerNameCharacters = 40;

// The shared walk of both run kinds: ordered, not overlapping, at least one
// unit each, the sum within the integer range, ending within the text.
template <class Run, class RunIsValid>
bool hasValidRuns(const std::optional<std::vector<Run>>& runs, std::string_view content, RunIsValid runIsValid)
{
    // No runs is valid only as an absent list; a list that is present but empty is refused.
    if (!runs) return true;
    if (runs->empty()) return false;
    int64_t end = 0;
    for (const Run& run : *runs) {
        // Since `end` starts at 0, this also refuses a negative first location. Runs 0..<3 and
        // 3..<5 pass because they touch; 0..<3 and 2..<4 fail, as 2 < 3.
        if (run.location < end || run.length < 1) return false;
        const auto runEnd = checkedAdd(run.location, run.length);
        if (!runEnd || !runIsValid(run)) return false;
        end = *runEnd;
    }
    // Ends grow from run to run, so checking the last one against the text covers them all.
    return unicode::utf16Length(content) >= end;
}

} // namespace

bool isValidFontName(std::string_view name)
{
    return !name.empty() && unicode::graphemeCount(name) <= maxFontNameCharacters && !unicode::containsLineBreak(name);
}

std::string_view rawValue(TextAlignment alignment) { return alignmentNames[static_cast<size_t>(alignment)]; }

std::optional<TextAlignment> parseTextAlignment(std::string_view raw)
{
    return enumFromRawValue<TextAlignment>(alignmentNames, raw);
}

bool operator==(const LayerTextFontRun& a, const LayerTextFontRun& b)
{
    return a.location == b.location && a.length == b.length && unicode::canonicallyEqual(a.fontName, b.fontName);
}

bool LayerTextStyle::hasValidBoxSize() const
{
    if (!boxSize) return true;
    const double w = boxSize->width, h = boxSize->height;
    // The area limit bites before both sides reach their maximum: 20,000 × 10,000 just fits,
    // 30,000 × 10,000 does not.
    return within(w, minTextBoxSide, maxTextBoxSide) && within(h, minTextBoxSide, maxTextBoxSide) &&
           w * h <= maxTextBoxArea;
}

bool LayerTextStyle::hasValidColorRuns() const
{
    return hasValidRuns(colorRuns, content, [](const LayerTextColorRun& run) {
        return within(run.red, 0, 1) && within(run.green, 0, 1) && within(run.blue, 0, 1);
    });
}

bool LayerTextStyle::hasValidFontRuns() const
{
    return hasValidRuns(fontRuns, content, [](const LayerTextFontRun& run) { return isValidFontName(run.fontName); });
}

bool LayerTextStyle::isValid() const
{
    return unicode::utf16Length(content) <= maxTextUtf16Length && hasValidBoxSize() && within(fontSize, 1, 2000) &&
           within(red, 0, 1) && within(green, 0, 1) && within(blue, 0, 1) && within(tracking, -100, 1000) &&
           within(leading, 0, 5000) && hasValidColorRuns() && hasValidFontRuns();
}

bool operator==(const LayerTextStyle& a, const LayerTextStyle& b)
{
    // Cheap fields first; the strings last, as they may need normalising.
    return a.fontSize == b.fontSize && a.red == b.red && a.green == b.green && a.blue == b.blue &&
           a.alignment == b.alignment && a.tracking == b.tracking && a.leading == b.leading &&
           a.boxSize == b.boxSize && a.colorRuns == b.colorRuns && a.fontRuns == b.fontRuns &&
           unicode::canonicallyEqual(a.content, b.content) && unicode::canonicallyEqual(a.fontName, b.fontName);
}

std::string textLayerName(std::string_view text)
{
    // Split at every character whose first scalar is white space (line breaks
    // included), drop the empty pieces and join the rest with single spaces.
    std::string joined;
    bool pendingSpace = false;
    for (std::string_view character : unicode::graphemeClusters(text)) {
        if (unicode::isWhiteSpace(unicode::firstScalar(character))) {
            // White space only asks for a space, written when another word follows. Leading white
            // space is dropped because `joined` is still empty, and trailing white space is never
            // written: "  a \n b " gives "a b".
            pendingSpace = !joined.empty();
            continue;
        }
        if (pendingSpace) joined += ' ';
        pendingSpace = false;
        joined += character;
    }
    if (joined.empty()) return "Text";

    // Split again from `joined`, so that the views point into it and the pointer difference below
    // is a byte offset in it. Cutting at the end of the 40th cluster cannot split a multi-byte
    // character.
    const std::vector<std::string_view> characters = unicode::graphemeClusters(joined);
    if (characters.size() <= textLayerNameCharacters) return joined;
    const std::string_view& last = characters[textLayerNameCharacters - 1];
    return joined.substr(0, static_cast<size_t>(last.data() + last.size() - joined.data()));
}

} // namespace lv
