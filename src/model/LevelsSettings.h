#pragma once
// The Levels adjustment: per channel (RGB together, then red, green, blue) an
// input black and white point, a midtone gamma and an output range, on the
// 0...255 scale of 8-bit channels. Fractional levels are kept.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace lv {

// The channel shown in the Levels and Curves editors; the case order is the
// index order of the per-channel lists.
enum class LevelsChannel : uint8_t { rgb, red, green, blue };

inline constexpr std::array<LevelsChannel, 4> allLevelsChannels = {LevelsChannel::rgb, LevelsChannel::red,
                                                                   LevelsChannel::green, LevelsChannel::blue};
std::string_view rawValue(LevelsChannel channel); // "RGB", "Red", "Green", "Blue"
std::optional<LevelsChannel> parseLevelsChannel(std::string_view raw);

// Eyedropper modes of the Levels dialog.
enum class LevelsSample : uint8_t { black, gray, white };
std::string_view rawValue(LevelsSample sample); // "Black", "Gray", "White"
std::optional<LevelsSample> parseLevelsSample(std::string_view raw);

// Auto Levels modes.
enum class LevelsAuto : uint8_t { contrast, color, neutral };
std::string_view rawValue(LevelsAuto mode); // "Contrast", "Color", "Color + neutral midtones"
std::optional<LevelsAuto> parseLevelsAuto(std::string_view raw);

struct LevelRange {
    double black = 0;         // input black point, 0...254
    double gamma = 1;         // midtone exponent (t becomes t^(1/gamma)), 0.1...9.99
    double white = 255;       // input white point, black + 1...255
    double outputBlack = 0;   // 0...255; may exceed outputWhite, which inverts the tones
    double outputWhite = 255; // 0...255

    static constexpr LevelRange identity() { return {}; }

    // Every field made valid, in the order black, white (above the clamped
    // black), gamma, outputs; a field that is not finite gets its identity value.
    LevelRange clamped() const;
    friend bool operator==(const LevelRange&, const LevelRange&) = default;
};

struct LevelsSettings {
    LevelsChannel channel = LevelsChannel::rgb; // shown in the dialog; no effect on rendering
    std::vector<LevelRange> ranges = std::vector<LevelRange>(4); // indexed like LevelsChannel

    // Every range, clamped, is the identity (true for an empty list).
    bool isIdentity() const;
    // Four ranges, each already equal to its clamped form.
    bool isValid() const;
    // Stores the clamped range at the slot of `channel`, first filling a short
    // list up to four ranges with identity ones.
    void setCurrentRange(const LevelRange& range);

    friend bool operator==(const LevelsSettings&, const LevelsSettings&) = default;
};

} // namespace lv
