#include "psd/PSDAdjustment.h"

#include "psd/PSDCursor.h"

#include <algorithm>
#include <cmath>

namespace lv::psd {

namespace {

double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

uint16_t u16At(PSDBytes b, size_t offset) { return loadU16(b.data() + offset); }
double s16At(PSDBytes b, size_t offset) { return double(int16_t(loadU16(b.data() + offset))); }

std::array<PSDLevelRange, 4> identityRanges() { return {}; }

PSDAdjustment blank(PSDAdjustmentKind kind)
{
    PSDAdjustment a;
    a.kind = kind;
    a.levels = identityRanges();
    a.curves = PSDAdjustment::defaultCurves();
    return a;
}

bool validCurve(const PSDCurve& c)
{
    if (c.size() < 2 || c.size() > 32) return false;
    if (c.front().x != 0 || c.back().x != 255) return false;
    for (size_t i = 0; i < c.size(); ++i) {
        const PSDCurvePoint& p = c[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || p.x < 0 || p.x > 255 || p.y < 0 || p.y > 255) return false;
        if (i > 0 && !(c[i - 1].x < p.x)) return false;
    }
    return true;
}

// Brings a band edge into 0..360.
double wrapDegrees(double v)
{
    double r = std::fmod(v, 360.0);
    if (r < 0) r += 360.0;
    return r;
}

} // namespace

PSDLevelRange PSDLevelRange::clamped() const
{
    PSDLevelRange r;
    r.black = std::clamp(finiteOr(black, 0), 0.0, 254.0);
    r.white = std::clamp(finiteOr(white, 255), r.black + 1, 255.0);
    r.gamma = std::clamp(finiteOr(gamma, 1), 0.1, 9.99);
    r.outputBlack = std::clamp(finiteOr(outputBlack, 0), 0.0, 255.0);
    r.outputWhite = std::clamp(finiteOr(outputWhite, 255), 0.0, 255.0);
    return r;
}

std::array<PSDCurve, 4> PSDAdjustment::defaultCurves()
{
    const PSDCurve identity{{0, 0}, {255, 255}};
    return {identity, identity, identity, identity};
}

PSDHueBand defaultHueBand(PSDColorRange range)
{
    switch (range) {
    case PSDColorRange::master: return {0, 0, 360, 360};
    case PSDColorRange::reds: return {315, 345, 15, 45};
    case PSDColorRange::yellows: return {15, 45, 75, 105};
    case PSDColorRange::greens: return {75, 105, 135, 165};
    case PSDColorRange::cyans: return {135, 165, 195, 225};
    case PSDColorRange::blues: return {195, 225, 255, 285};
    case PSDColorRange::magentas: return {255, 285, 315, 345};
    }
    return {};
}

std::optional<PSDAdjustment> levelsAdjustment(PSDBytes block)
{
    // A version and 29 records of 10 bytes.
    if (block.size() < 292) return std::nullopt;
    PSDAdjustment a = blank(PSDAdjustmentKind::levels);
    for (size_t i = 0; i < 4; ++i) {
        const size_t at = 2 + 10 * i;
        PSDLevelRange r;
        r.black = u16At(block, at);
        r.white = u16At(block, at + 2);
        r.outputBlack = u16At(block, at + 4);
        r.outputWhite = u16At(block, at + 6);
        r.gamma = u16At(block, at + 8) / 100.0;
        a.levels[i] = r.clamped();
    }
    return a;
}

std::optional<PSDAdjustment> curvesAdjustment(PSDBytes block)
{
    if (block.size() < 5) return std::nullopt;
    const size_t h = block[0] == 0 ? 1 : 0;
    if (block.size() < h + 4) return std::nullopt;
    const uint16_t version = u16At(block, h);
    if (version != 1 && version != 4) return std::nullopt;

    // After a filler byte (the layer block) a 32-bit mask of the channels
    // present follows the version, one curve per set bit; without it (the
    // curves file layout) a 16-bit count of curves for the channels in order.
    std::array<bool, 4> present{};
    size_t pos;
    if (h == 1) {
        if (block.size() < h + 6) return std::nullopt;
        const uint32_t mask = loadU32(block.data() + h + 2);
        for (size_t i = 0; i < 4; ++i) present[i] = (mask >> i) & 1;
        pos = h + 6;
    } else {
        const size_t count = std::min<size_t>(u16At(block, h + 2), 4);
        for (size_t i = 0; i < count; ++i) present[i] = true;
        pos = h + 4;
    }

    PSDAdjustment a = blank(PSDAdjustmentKind::curves);
    for (size_t channel = 0; channel < 4; ++channel) {
        if (!present[channel]) continue;
        if (pos + 2 > block.size()) return std::nullopt;
        const size_t points = u16At(block, pos);
        pos += 2;
        if (points * 4 > block.size() - pos) return std::nullopt;
        PSDCurve curve;
        curve.reserve(points + 2);
        for (size_t i = 0; i < points; ++i, pos += 4) {
            const double output = u16At(block, pos), input = u16At(block, pos + 2);
            curve.push_back({std::min(input, 255.0), std::min(output, 255.0)});
        }
        if (curve.size() < 2) continue;
        std::stable_sort(curve.begin(), curve.end(), [](const PSDCurvePoint& l, const PSDCurvePoint& r) { return l.x < r.x; });
        if (curve.front().x != 0) curve.insert(curve.begin(), PSDCurvePoint{0, curve.front().y});
        if (curve.back().x != 255) curve.push_back({255, curve.back().y});
        a.curves[channel] = std::move(curve);
    }
    for (const PSDCurve& c : a.curves)
        if (!validCurve(c)) return std::nullopt;
    return a;
}

std::optional<PSDAdjustment> hueSaturationAdjustment(PSDBytes block)
{
    if (block.size() < 16) return std::nullopt;
    const bool colorize = block[2] != 0;
    PSDAdjustment a = blank(PSDAdjustmentKind::hsv);
    PSDHueSaturationSettings s;
    s.colorize = colorize;
    for (int r = 0; r <= int(PSDColorRange::magentas); ++r)
        s.bands[PSDColorRange(r)] = defaultHueBand(PSDColorRange(r));
    const size_t master = colorize ? 4 : 10;
    s.adjustments[PSDColorRange::master] = {s16At(block, master), s16At(block, master + 2), s16At(block, master + 4)};
    if (!colorize) {
        for (int k = 0; k < 6; ++k) {
            const size_t at = 16 + 14 * size_t(k);
            if (at + 14 > block.size()) break;
            const PSDColorRange range = PSDColorRange(k + 1);
            s.bands[range] = {wrapDegrees(s16At(block, at)), wrapDegrees(s16At(block, at + 2)),
                              wrapDegrees(s16At(block, at + 4)), wrapDegrees(s16At(block, at + 6))};
            s.adjustments[range] = {s16At(block, at + 8), s16At(block, at + 10), s16At(block, at + 12)};
        }
    }
    a.hsvSettings = std::move(s);
    return a;
}

} // namespace lv::psd
