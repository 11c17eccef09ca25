#pragma once
// The choices of the RAW development sheet: exposure, white balance and tone
// boost, with the file's as-shot white balance kept for the sheet's reset.

namespace lv {

struct RawDevelopSettings {
    float exposure = 0;              // stops, −3 to 3 on the sheet
    float temperature = 5000;        // kelvin, 2000 to 12000 on the sheet
    float tint = 0;                  // −150 to 150 on the sheet
    float boost = 1;                 // 0 to 1
    float asShotTemperature = 5000;  // not edited: the sheet's reset
    float asShotTint = 0;

    // Exposure 0, the as-shot white balance, boost 1.
    RawDevelopSettings reset() const
    {
        return {0, asShotTemperature, asShotTint, 1, asShotTemperature, asShotTint};
    }

    friend bool operator==(const RawDevelopSettings&, const RawDevelopSettings&) = default;
};

} // namespace lv
