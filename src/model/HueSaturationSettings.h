#pragma once
// The Hue/Saturation adjustment: a hue, saturation and lightness change per
// colour range, a hue band per range that says how strongly a hue belongs to
// it, the range being edited, colorize mode and the inversion of the edited
// range's band. Angles are degrees on the HSL colour circle (0 red, 120 green,
// 240 blue).

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

namespace lv {

// The case order is fixed: it orders the default bands and the hue ranges.
enum class ColorRange : uint8_t { master, reds, yellows, greens, cyans, blues, magentas };

inline constexpr size_t colorRangeCount = 7;
inline constexpr std::array<ColorRange, colorRangeCount> allColorRanges = {
    ColorRange::master, ColorRange::reds,  ColorRange::yellows, ColorRange::greens,
    ColorRange::cyans,  ColorRange::blues, ColorRange::magentas};
// The six ranges other than Master, in case order.
inline constexpr std::array<ColorRange, 6> hueRanges = {ColorRange::reds,  ColorRange::yellows, ColorRange::greens,
                                                        ColorRange::cyans, ColorRange::blues,   ColorRange::magentas};

std::string_view rawValue(ColorRange range); // "Master", "Reds", ... "Magentas"
std::optional<ColorRange> parseColorRange(std::string_view raw);

// Eyedropper modes of the Hue/Saturation dialog (also used by Color Range).
enum class HueSampleMode : uint8_t { replace, add, remove };
std::string_view rawValue(HueSampleMode mode); // "Sample", "Add", "Remove"
std::optional<HueSampleMode> parseHueSampleMode(std::string_view raw);

// The remainder of x by 360 moved into 0 ≤ n < 360 (fmod keeps the sign, so a
// negative remainder gets 360 added).
double normalizedAngle(double x);

struct RangeAdjustment {
    double hue = 0;        // shift in degrees (colorize: the hue), −360...360
    double saturation = 0; // percent change (colorize: the saturation), −100...100
    double lightness = 0;  // percent change, −100...100
    friend bool operator==(const RangeAdjustment&, const RangeAdjustment&) = default;
};

// Going round the circle from falloffStart, a hue's weight rises from 0 to 1
// at rangeStart, stays 1 to rangeEnd and falls to 0 at falloffEnd. A band may
// wrap through 0. The angles are kept as given.
struct HueBand {
    double falloffStart = 0;
    double rangeStart = 0;
    double rangeEnd = 360;
    double falloffEnd = 360;

    static HueBand defaultBand(ColorRange range);
    // Brings every angle into 0 ≤ angle < 360 and limits the span to 350 degrees.
    void normalize();
    // Moves one angle (0 falloffStart, 1 rangeStart, 2 rangeEnd, 3 falloffEnd)
    // to `angle` brought into 0...360. The move is kept only when the four
    // angles stay in order round the circle from falloffStart and the span is
    // above 1 and at most 350 degrees; otherwise the band stays as it was.
    // False when refused (also for another handle number or a non-finite angle).
    bool moveHandle(int handle, double angle);

    friend bool operator==(const HueBand&, const HueBand&) = default;
};

// A map keyed by colour range: at most one entry per range.
template <class T>
class ColorRangeMap {
public:
    ColorRangeMap() = default;
    ColorRangeMap(std::initializer_list<std::pair<ColorRange, T>> entries)
    {
        for (const auto& [range, value] : entries) set(range, value);
    }

    const T* find(ColorRange range) const
    {
        const auto& entry = entries_[index(range)];
        return entry ? &*entry : nullptr;
    }
    bool contains(ColorRange range) const { return entries_[index(range)].has_value(); }
    void set(ColorRange range, T value) { entries_[index(range)] = std::move(value); }
    void erase(ColorRange range) { entries_[index(range)].reset(); }
    // The entry of the range, created with T's default when missing.
    T& operator[](ColorRange range)
    {
        auto& entry = entries_[index(range)];
        if (!entry) entry.emplace();
        return *entry;
    }
    size_t size() const
    {
        size_t n = 0;
        for (const auto& entry : entries_) n += entry.has_value();
        return n;
    }
    bool empty() const { return size() == 0; }
    // Visits the entries in case order.
    template <class Visit>
    void forEach(Visit visit) const
    {
        for (size_t i = 0; i < colorRangeCount; ++i)
            if (entries_[i]) visit(static_cast<ColorRange>(i), *entries_[i]);
    }

    friend bool operator==(const ColorRangeMap&, const ColorRangeMap&) = default;

private:
    static size_t index(ColorRange range) { return static_cast<size_t>(range); }
    std::array<std::optional<T>, colorRangeCount> entries_;
};

struct HueSaturationSettings {
    ColorRange range = ColorRange::master; // the range the controls edit
    bool colorize = false;
    bool invertRange = false; // the edited range's band weighs 1 − w; no effect on Master
    ColorRangeMap<RangeAdjustment> adjustments; // a missing range acts as all zero
    ColorRangeMap<HueBand> bands;               // a missing range uses its default band

    // Master → (0, 0, 0) and the default band of every range.
    static HueSaturationSettings neutral();
    // Colorize on, Master → (0, 25, 0) and the default bands.
    static const HueSaturationSettings& colorizeDefaults();

    // The adjustment of `range`: reading gives 0 when it has no entry; writing
    // creates the entry as (0, 0, 0) first.
    double rangeHue() const;
    double rangeSaturation() const;
    double rangeLightness() const;
    void setRangeHue(double value);
    void setRangeSaturation(double value);
    void setRangeLightness(double value);

    // Colorize off and every adjustment all zero (true without entries).
    bool isIdentity() const;

    // Entry by entry; an all-zero entry and a missing one are different.
    friend bool operator==(const HueSaturationSettings&, const HueSaturationSettings&) = default;
};

} // namespace lv
