#include "model/LevelsSettings.h"

#include "model/RawValueNames.h"
#include "model/ValueRanges.h"


namespace lv {

namespace {

constexpr std::array<std::string_view, 4> channelNames = {"RGB", "Red", "Green", "Blue"};
constexpr std::array<std::string_view, 3> sampleNames = {"Black", "Gray", "White"};
constexpr std::array<std::string_view, 3> autoNames = {"Contrast", "Color", "Color + neutral midtones"};

} // namespace

std::string_view rawValue(LevelsChannel channel) { return channelNames[static_cast<size_t>(channel)]; }
std::optional<LevelsChannel> parseLevelsChannel(std::string_view raw) { return enumFromRawValue<LevelsChannel>(channelNames, raw); }
std::string_view rawValue(LevelsSample sample) { return sampleNames[static_cast<size_t>(sample)]; }
std::optional<LevelsSample> parseLevelsSample(std::string_view raw) { return enumFromRawValue<LevelsSample>(sampleNames, raw); }
std::string_view rawValue(LevelsAuto mode) { return autoNames[static_cast<size_t>(mode)]; }
std::optional<LevelsAuto> parseLevelsAuto(std::string_view raw) { return enumFromRawValue<LevelsAuto>(autoNames, raw); }

LevelRange LevelRange::clamped() const
{
    LevelRange r;
    r.black = clampOr(black, 0, 254, 0);
    r.white = clampOr(white, r.black + 1, 255, 255);
    r.gamma = clampOr(gamma, 0.1, 9.99, 1);
    r.outputBlack = clampOr(outputBlack, 0, 255, 0);
    r.outputWhite = clampOr(outputWhite, 0, 255, 255);
    return r;
}

bool LevelsSettings::isIdentity() const
{
    for (const LevelRange& range : ranges)
        if (range.clamped() != LevelRange::identity()) return false;
    return true;
}

bool LevelsSettings::isValid() const
{
    if (ranges.size() != 4) return false;
    for (const LevelRange& range : ranges)
        if (range.clamped() != range) return false;
    return true;
}

void LevelsSettings::setCurrentRange(const LevelRange& range)
{
    const auto index = static_cast<size_t>(channel);
    // A shorter list (a damaged file keeps what it read) gets its missing
    // channels as the identity, which is how they are drawn.
    if (index >= ranges.size()) ranges.resize(allLevelsChannels.size(), LevelRange::identity());
    ranges[index] = range.clamped();
}

} // namespace lv
