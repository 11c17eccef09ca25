#pragma once
// Cosine and natural logarithm of single-precision arguments for the noise
// kernels, worked out in double precision and rounded once. Both are plain
// branch-free arithmetic, so loops over them vectorise, and they give the same
// bits on every machine and C library, which the system's cosf and logf do not
// promise. Results are within one unit in the last place of the exact value
// (nearly always the nearest float).

#ifndef LV_INSIDE_lv_kernels
#error "a private header of lv_kernels: include it from the library's own sources only"
#endif

#include <bit>
#include <cstdint>

namespace lv::kernels {

namespace floatmath_detail {

// Taylor polynomials on |r| ≤ π/4; the first omitted terms are below 1e-12.
inline double sinPoly(double r)
{
    const double r2 = r * r;
    return r + r * r2 *
                   (-1.0 / 6.0 +
                    r2 * (1.0 / 120.0 +
                          r2 * (-1.0 / 5040.0 +
                                r2 * (1.0 / 362880.0 + r2 * (-1.0 / 39916800.0 + r2 * (1.0 / 6227020800.0))))));
}

inline double cosPoly(double r)
{
    const double r2 = r * r;
    return 1.0 + r2 * (-0.5 + r2 * (1.0 / 24.0 +
                                    r2 * (-1.0 / 720.0 +
                                          r2 * (1.0 / 40320.0 +
                                                r2 * (-1.0 / 3628800.0 + r2 * (1.0 / 479001600.0))))));
}

} // namespace floatmath_detail

// cos(x) for 0 ≤ x ≤ 8 (the noise kernels pass angles below 2π).
inline float cosOfFloat(float x)
{
    using namespace floatmath_detail;
    const double d = x;
    const int32_t q = static_cast<int32_t>(d * 0.6366197723675814 + 0.5); // nearest quarter turn
    // π/2 in two parts; the first has few enough bits that q·P1 and d − q·P1 are exact.
    constexpr double P1 = 1.5707963267341256;
    constexpr double P2 = 6.077100506506192e-11;
    const double qd = static_cast<double>(q);
    const double r = (d - qd * P1) - qd * P2;
    // Both polynomials are always worked out and the quadrant picks one and
    // its sign with integer operations on the bits: floating-point work under
    // a condition keeps the compiler from vectorising callers.
    const double sv = sinPoly(r), cv = cosPoly(r);
    const uint64_t pick = uint64_t(0) - static_cast<uint64_t>(q & 1);
    uint64_t v = (std::bit_cast<uint64_t>(sv) & pick) | (std::bit_cast<uint64_t>(cv) & ~pick);
    v ^= static_cast<uint64_t>((q + 1) & 2) << 62; // negate in quadrants 1 and 2
    return static_cast<float>(std::bit_cast<double>(v));
}

// ln(y) for a positive, normal, finite y.
inline float logOfFloat(float y)
{
    // y = m·2^e with m in [√2/2, √2), split on the bits (0x3504F4: the first
    // mantissa above √2).
    const uint32_t bits = std::bit_cast<uint32_t>(y);
    const uint32_t mantissa = bits & 0x7FFFFFu;
    const uint32_t high = mantissa >= 0x3504F4u ? 1u : 0u;
    const int32_t e = static_cast<int32_t>(bits >> 23) - 127 + static_cast<int32_t>(high);
    const double m = std::bit_cast<float>(mantissa | (0x3F800000u - (high << 23)));
    // ln m = 2·atanh(s) with s = (m − 1) / (m + 1), |s| ≤ 0.172.
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    const double series =
        1.0 + s2 * (1.0 / 3.0 +
                    s2 * (1.0 / 5.0 +
                          s2 * (1.0 / 7.0 +
                                s2 * (1.0 / 9.0 +
                                      s2 * (1.0 / 11.0 +
                                            s2 * (1.0 / 13.0 + s2 * (1.0 / 15.0 + s2 * (1.0 / 17.0))))))));
    return static_cast<float>(static_cast<double>(e) * 0.6931471805599453 + 2.0 * s * series);
}

} // namespace lv::kernels
