#pragma once
// Plain one-line-at-a-time forms of the box means and of the guided filter:
// the definitions the vectorised passes are tested against.

#include "kernels/masks/GrayMaskFilter.h"

#include <cstdint>
#include <vector>

namespace lv::kernels::reference {

inline void boxMeanRows(float* out, const float* in, int64_t width, int64_t height, int64_t r, float divisor)
{
    if (width < 1) return;
    for (int64_t y = 0; y < height; ++y) scalar::boxMeanLine(out + y * width, in + y * width, width, 1, r, divisor);
}

inline void boxMeanColumns(float* out, const float* in, int64_t width, int64_t height, int64_t r, float divisor)
{
    if (height < 1) return;
    for (int64_t x = 0; x < width; ++x) scalar::boxMeanLine(out + x, in + x, height, width, r, divisor);
}

inline Expected<GrayFloatBuffer, gfx::ImageError> guidedFilter(const GrayFloatBuffer& p, const GrayFloatBuffer& I,
                                                        int64_t r, float eps)
{
    const int64_t w = p.width(), h = p.height(), n = p.count();
    const float d = static_cast<float>(2 * r + 1);
    std::vector<float> tmp(static_cast<size_t>(n)), prod(static_cast<size_t>(n));
    auto box = [&](const float* in) {
        std::vector<float> out(static_cast<size_t>(n));
        boxMeanRows(tmp.data(), in, w, h, r, d);
        boxMeanColumns(out.data(), tmp.data(), w, h, r, d);
        return out;
    };
    const float* Iv = I.data();
    const float* pv = p.data();
    auto meanI = box(Iv);
    auto meanP = box(pv);
    for (int64_t i = 0; i < n; ++i) prod[static_cast<size_t>(i)] = Iv[i] * Iv[i];
    auto corrI = box(prod.data());
    for (int64_t i = 0; i < n; ++i) prod[static_cast<size_t>(i)] = Iv[i] * pv[i];
    auto corrIp = box(prod.data());
    std::vector<float> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
        a[i] = (corrIp[i] - meanI[i] * meanP[i]) / ((corrI[i] - meanI[i] * meanI[i]) + eps);
        b[i] = meanP[i] - a[i] * meanI[i];
    }
    auto meanA = box(a.data());
    auto meanB = box(b.data());
    auto q = GrayFloatBuffer::make(w, h);
    if (!q) return q;
    for (int64_t i = 0; i < n; ++i) {
        float v = meanA[static_cast<size_t>(i)] * Iv[i] + meanB[static_cast<size_t>(i)];
        if (v < 0.0f) v = 0.0f;
        if (v > 1.0f) v = 1.0f;
        q->data()[i] = v;
    }
    return q;
}

} // namespace lv::kernels::reference
