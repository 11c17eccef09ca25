#include "kernels/blur/GaussianBlur.h"

#include "kernels/WorkMemory.h"
#include "platform/base/Parallel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace lv::kernels {

namespace {

// Lanes per step of the inner loops: the accumulators of one step stay in L1.
constexpr int64_t chunk = 512;
// Between the passes a value v (0...255) is held as v × 256 in 16 bits.
constexpr float holdScale = 256.0f;

struct Plane {
    const uint8_t* data;
    uint8_t* out;
    int64_t width, height, srcRowBytes, dstRowBytes;
    int channels;
};

// One row into its padded float line: r·C lanes of edge (or zero) either side.
LV_WIDE_VECTOR_CLONES
void loadPaddedRow(float* pad, const uint8_t* row, int64_t lanes, int64_t padLanes, int channels, bool extend)
{
    float* body = pad + padLanes;
    for (int64_t i = 0; i < lanes; ++i) body[i] = static_cast<float>(row[i]);
    for (int64_t i = 0; i < padLanes; ++i) {
        const int c = static_cast<int>(i % channels);
        pad[i] = extend ? body[c] : 0.0f;
        body[lanes + i] = extend ? body[lanes - channels + c] : 0.0f;
    }
}

// acc[j] = w0·p[j] + Σ w[k]·(p[j + kC] + p[j − kC]) for one chunk of lanes,
// stored as held 16-bit values.
LV_WIDE_VECTOR_CLONES
void convolveRowChunk(uint16_t* out, const float* p, int64_t n, const float* w, int64_t r, int64_t C)
{
    float acc[chunk];
    for (int64_t j = 0; j < n; ++j) acc[j] = w[0] * p[j];
    for (int64_t k = 1; k <= r; ++k) {
        const float wk = w[k];
        const float* a = p + k * C;
        const float* b = p - k * C;
        for (int64_t j = 0; j < n; ++j) acc[j] += wk * (a[j] + b[j]);
    }
    for (int64_t j = 0; j < n; ++j) {
        const float v = acc[j] * holdScale + 0.5f;
        out[j] = static_cast<uint16_t>(v > 0.0f ? std::min(v, 65535.0f) : 0.0f);
    }
}

// The same down the columns of one strip of held rows, already widened to
// floats `stride` apart: out row y from window rows y − r ... y + r, where
// column row 0 of the window is centre − r.
LV_WIDE_VECTOR_CLONES
void convolveColumnStrip(uint8_t* out, const float* centre, int64_t stride, int64_t n, const float* w, int64_t r)
{
    // Blocks of 64 lanes keep their sums in registers across all taps.
    constexpr int64_t block = 64;
    const float unhold = 1.0f / holdScale;
    for (int64_t j0 = 0; j0 < n; j0 += block) {
        const float* c = centre + j0;
        float acc[block];
        for (int64_t j = 0; j < block; ++j) acc[j] = w[0] * c[j];
        for (int64_t k = 1; k <= r; ++k) {
            const float wk = w[k];
            const float* a = c + k * stride;
            const float* b = c - k * stride;
            for (int64_t j = 0; j < block; ++j) acc[j] += wk * (a[j] + b[j]);
        }
        const int64_t m = std::min(block, n - j0);
        for (int64_t j = 0; j < m; ++j) {
            const float v = acc[j] * unhold + 0.5f;
            out[j0 + j] = static_cast<uint8_t>(v > 0.0f ? std::min(v, 255.0f) : 0.0f);
        }
    }
}

// Widens held values to floats (a row beyond a transparent edge is zeros).
LV_WIDE_VECTOR_CLONES
void widenRow(float* out, const uint16_t* in, int64_t n)
{
    if (!in) {
        for (int64_t j = 0; j < n; ++j) out[j] = 0.0f;
        return;
    }
    for (int64_t j = 0; j < n; ++j) out[j] = static_cast<float>(in[j]);
}

void copyPlane(const Plane& p)
{
    const int64_t lanes = p.width * p.channels;
    parallelFor(0, p.height, std::max<int64_t>(1, 262144 / std::max<int64_t>(lanes, 1)), [&](int64_t y0, int64_t y1) {
        for (int64_t y = y0; y < y1; ++y)
            std::memmove(p.out + y * p.dstRowBytes, p.data + y * p.srcRowBytes, static_cast<size_t>(lanes));
    });
}

bool blurPlane(const Plane& p, double sigma, BlurEdges edges)
{
    if (p.width == 0 || p.height == 0) return true;
    const std::vector<float> w = gaussianHalfKernel(sigma);
    if (w.empty()) {
        if (p.data != p.out) copyPlane(p);
        return true;
    }
    const int64_t r = static_cast<int64_t>(w.size()) - 1;
    const int64_t C = p.channels;
    const int64_t lanes = p.width * C;
    const bool extend = edges == BlurEdges::extend;
    WorkArray<uint16_t> hold = allocatePlane<uint16_t>(static_cast<uint64_t>(lanes * p.height));
    if (!hold) return false;

    // Along the rows, into the held plane.
    const int64_t padLanes = r * C;
    std::atomic<bool> allocated{true};
    const int64_t rowGrain = std::max<int64_t>(1, 65536 / std::max<int64_t>(lanes, 1));
    parallelFor(0, p.height, rowGrain, [&](int64_t y0, int64_t y1) {
        std::unique_ptr<float[]> pad = allocateWork<float>(static_cast<uint64_t>(lanes + 2 * padLanes));
        if (!pad) {
            allocated = false;
            return;
        }
        for (int64_t y = y0; y < y1; ++y) {
            loadPaddedRow(pad.get(), p.data + y * p.srcRowBytes, lanes, padLanes, p.channels, extend);
            uint16_t* out = hold.get() + y * lanes;
            for (int64_t j = 0; j < lanes; j += chunk)
                convolveRowChunk(out + j, pad.get() + padLanes + j, std::min(chunk, lanes - j), w.data(), r, C);
        }
    });
    if (!allocated) return false;

    // Down the columns, into the destination, one strip of lanes at a time:
    // while a strip walks down its band, the 2r + 1 held rows of its window
    // stay in cache and each new output row reads one new row from memory.
    const int64_t strips = (lanes + chunk - 1) / chunk;
    const int64_t band = std::max<int64_t>(64, 2 * r);
    const int64_t bands = (p.height + band - 1) / band;
    std::atomic<bool> widened{true};
    parallelFor(0, strips * bands, 1, [&](int64_t t0, int64_t t1) {
        // The strip's window, band + 2r rows of `chunk` floats (whole blocks,
        // so a short last strip reads initialised lanes).
        std::unique_ptr<float[]> window = allocateWork<float>(static_cast<uint64_t>((band + 2 * r) * chunk));
        if (!window) {
            widened = false;
            return;
        }
        for (int64_t t = t0; t < t1; ++t) {
            const int64_t j = (t % strips) * chunk;
            const int64_t n = std::min(chunk, lanes - j);
            const int64_t y0 = (t / strips) * band;
            const int64_t y1 = std::min(p.height, y0 + band);
            for (int64_t s = y0 - r; s < y1 + r; ++s) {
                float* row = window.get() + (s - (y0 - r)) * chunk;
                int64_t from = s;
                if (s < 0 || s >= p.height) {
                    if (!extend) {
                        widenRow(row, nullptr, chunk);
                        continue;
                    }
                    from = std::clamp<int64_t>(s, 0, p.height - 1);
                }
                widenRow(row, hold.get() + from * lanes + j, n);
                if (n < chunk) widenRow(row + n, nullptr, chunk - n);
            }
            for (int64_t y = y0; y < y1; ++y)
                convolveColumnStrip(p.out + y * p.dstRowBytes + j, window.get() + (y - y0 + r) * chunk, chunk, n,
                                    w.data(), r);
        }
    });
    return widened.load();
}

} // namespace

std::vector<float> gaussianHalfKernel(double sigma)
{
    if (!(sigma > 0) || !std::isfinite(sigma)) return {};
    sigma = std::min(sigma, gaussianMaxSigma);
    const auto r = static_cast<int64_t>(std::ceil(3.5 * sigma));
    if (r < 1) return {};
    std::vector<double> d(static_cast<size_t>(r + 1));
    double sum = 0;
    for (int64_t k = 0; k <= r; ++k) {
        d[static_cast<size_t>(k)] = std::exp(-double(k * k) / (2 * sigma * sigma));
        sum += k == 0 ? d[0] : 2 * d[static_cast<size_t>(k)];
    }
    std::vector<float> w(d.size());
    for (size_t k = 0; k < d.size(); ++k) w[k] = static_cast<float>(d[k] / sum);
    return w;
}

bool gaussianBlur(ConstGrayBuffer src, GrayBuffer dst, double sigma, BlurEdges edges)
{
    if (!src.isAddressable() || !dst.isAddressable() || src.width != dst.width || src.height != dst.height) return false;
    return blurPlane({src.data, dst.data, int64_t(src.width), int64_t(src.height), int64_t(src.rowBytes),
                      int64_t(dst.rowBytes), 1},
                     sigma, edges);
}

bool gaussianBlur(ConstPixelBuffer src, PixelBuffer dst, double sigma, BlurEdges edges)
{
    if (!src.isAddressable() || !dst.isAddressable() || src.width != dst.width || src.height != dst.height) return false;
    return blurPlane({src.data, dst.data, int64_t(src.width), int64_t(src.height), int64_t(src.rowBytes),
                      int64_t(dst.rowBytes), 4},
                     sigma, edges);
}

namespace reference {

std::vector<uint8_t> gaussianBlur(const std::vector<uint8_t>& src, int64_t width, int64_t height, int channels,
                                  double sigma, BlurEdges edges)
{
    if (!(sigma > 0) || !std::isfinite(sigma)) return src;
    const auto r = static_cast<int64_t>(std::ceil(6 * sigma));
    std::vector<double> w(static_cast<size_t>(2 * r + 1));
    double sum = 0;
    for (int64_t k = -r; k <= r; ++k) sum += w[static_cast<size_t>(k + r)] = std::exp(-double(k * k) / (2 * sigma * sigma));
    for (double& v : w) v /= sum;
    const auto at = [&](const std::vector<double>& v, int64_t x, int64_t y, int c) -> double {
        if (x < 0 || x >= width || y < 0 || y >= height) {
            if (edges == BlurEdges::transparent) return 0;
            x = std::clamp<int64_t>(x, 0, width - 1);
            y = std::clamp<int64_t>(y, 0, height - 1);
        }
        return v[static_cast<size_t>((y * width + x) * channels + c)];
    };
    std::vector<double> in(src.begin(), src.end()), rows(src.size()), out(src.size());
    for (int64_t y = 0; y < height; ++y)
        for (int64_t x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                double s = 0;
                for (int64_t k = -r; k <= r; ++k) s += w[static_cast<size_t>(k + r)] * at(in, x + k, y, c);
                rows[static_cast<size_t>((y * width + x) * channels + c)] = s;
            }
    std::vector<uint8_t> result(src.size());
    for (int64_t y = 0; y < height; ++y)
        for (int64_t x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) {
                double s = 0;
                for (int64_t k = -r; k <= r; ++k) s += w[static_cast<size_t>(k + r)] * at(rows, x, y + k, c);
                result[static_cast<size_t>((y * width + x) * channels + c)] =
                    static_cast<uint8_t>(std::clamp(std::round(s), 0.0, 255.0));
            }
    return result;
}

} // namespace reference

} // namespace lv::kernels
