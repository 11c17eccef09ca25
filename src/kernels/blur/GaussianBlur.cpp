#include "kernels/blur/GaussianBlur.h"

#include "detail/VectorClones.h"
#include "kernels/WorkMemory.h"
#include "platform/base/Parallel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace lv::kernels {

namespace {

// Lanes per strip: a strip's window of row-blurred lines stays in L2.
constexpr int64_t chunk = 512;
// Output rows made per refill of the window; the window then holds 2r + batch
// lines, and moving its last 2r lines to the front costs one line per output.
constexpr int64_t batch = 32;

struct Plane {
    const uint8_t* data;
    uint8_t* out;
    int64_t width, height, srcRowBytes, dstRowBytes;
    int channels;
};

// Lanes [from, from + n) of one source row into floats, lanes beyond the row
// repeating the edge pixel's channel (extend) or zero (transparent).
LV_WIDE_VECTOR_CLONES
void loadSegment(float* out, const uint8_t* row, int64_t from, int64_t n, int64_t lanes, int64_t C, bool extend)
{
    const int64_t inStart = std::clamp<int64_t>(from, 0, lanes), inEnd = std::clamp<int64_t>(from + n, 0, lanes);
    for (int64_t i = from; i < inStart; ++i) {
        const int64_t c = ((i % C) + C) % C;
        out[i - from] = extend ? static_cast<float>(row[c]) : 0.0f;
    }
    float* body = out + (inStart - from);
    const uint8_t* src = row + inStart;
    for (int64_t i = 0; i < inEnd - inStart; ++i) body[i] = static_cast<float>(src[i]);
    for (int64_t i = inEnd; i < from + n; ++i) {
        const int64_t c = i % C;
        out[i - from] = extend ? static_cast<float>(row[lanes - C + c]) : 0.0f;
    }
}

// out[j] = w0·p[j] + Σ w[k]·(p[j + kC] + p[j − kC]) for n lanes.
LV_WIDE_VECTOR_CLONES
void convolveRow(float* out, const float* p, int64_t n, const float* w, int64_t r, int64_t C)
{
    for (int64_t j = 0; j < n; ++j) out[j] = w[0] * p[j];
    for (int64_t k = 1; k <= r; ++k) {
        const float wk = w[k];
        const float* a = p + k * C;
        const float* b = p - k * C;
        for (int64_t j = 0; j < n; ++j) out[j] += wk * (a[j] + b[j]);
    }
}

// The same down the window's lines (`stride` floats apart) for one output row,
// rounded to the nearest level.
LV_WIDE_VECTOR_CLONES
void convolveColumn(uint8_t* out, const float* centre, int64_t stride, int64_t n, const float* w, int64_t r)
{
    // Blocks of 64 lanes keep their sums in registers across all taps.
    constexpr int64_t block = 64;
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
            const float v = acc[j] + 0.5f;
            out[j0 + j] = static_cast<uint8_t>(v > 0.0f ? std::min(v, 255.0f) : 0.0f);
        }
    }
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
    // Writing in place would overwrite source rows a later band still reads.
    std::unique_ptr<uint8_t[]> copy;
    const uint8_t* source = p.data;
    int64_t sourceRowBytes = p.srcRowBytes;
    if (p.data == p.out) {
        copy = allocateWork<uint8_t>(static_cast<uint64_t>(lanes * p.height));
        if (!copy) return false;
        for (int64_t y = 0; y < p.height; ++y)
            std::memcpy(copy.get() + y * lanes, p.data + y * p.srcRowBytes, static_cast<size_t>(lanes));
        source = copy.get();
        sourceRowBytes = lanes;
    }

    // Tasks are a strip of lanes over a band of rows. Every task blurs its own
    // lines along the rows into a window and then down the columns, so there
    // is no intermediate picture; a band re-blurs the r lines above and below
    // it, so bands are only cut when the strips alone leave threads idle.
    const int64_t strips = (lanes + chunk - 1) / chunk;
    const int64_t wanted = 4 * std::max<int64_t>(1, parallelConcurrency());
    const int64_t maxBands = std::max<int64_t>(1, p.height / std::max<int64_t>(64, 4 * r));
    const int64_t bands = std::clamp<int64_t>((wanted + strips - 1) / strips, 1, maxBands);
    const int64_t bandRows = (p.height + bands - 1) / bands;
    const int64_t windowLines = 2 * r + batch;
    std::atomic<bool> allocated{true};
    parallelFor(0, strips * bands, 1, [&](int64_t t0, int64_t t1) {
        std::unique_ptr<float[]> window = allocateWork<float>(static_cast<uint64_t>(windowLines * chunk));
        std::unique_ptr<float[]> pad = allocateWork<float>(static_cast<uint64_t>(chunk + 2 * r * C));
        if (!window || !pad) {
            allocated = false;
            return;
        }
        for (int64_t t = t0; t < t1; ++t) {
            const int64_t j = (t % strips) * chunk;
            const int64_t n = std::min(chunk, lanes - j);
            const int64_t y0 = (t / strips) * bandRows;
            const int64_t y1 = std::min(p.height, y0 + bandRows);
            // Window line i holds source row `first + i` blurred along the row.
            int64_t first = y0 - r, filled = 0;
            const auto blurLine = [&](int64_t i) {
                float* line = window.get() + i * chunk;
                int64_t s = first + i;
                if (s < 0 || s >= p.height) {
                    if (!extend) {
                        std::fill(line, line + chunk, 0.0f);
                        return;
                    }
                    s = std::clamp<int64_t>(s, 0, p.height - 1);
                }
                loadSegment(pad.get(), source + s * sourceRowBytes, j - r * C, n + 2 * r * C, lanes, C, extend);
                convolveRow(line, pad.get() + r * C, n, w.data(), r, C);
                std::fill(line + n, line + chunk, 0.0f); // whole blocks for the column pass
            };
            for (int64_t y = y0; y < y1;) {
                const int64_t rows = std::min(batch, y1 - y);
                for (; filled < 2 * r + rows; ++filled) blurLine(filled);
                for (int64_t o = 0; o < rows; ++o)
                    convolveColumn(p.out + (y + o) * p.dstRowBytes + j, window.get() + (o + r) * chunk, chunk, n,
                                   w.data(), r);
                y += rows;
                // Keep the last 2r lines: they begin the next batch's window.
                std::memmove(window.get(), window.get() + rows * chunk, static_cast<size_t>(2 * r * chunk) * sizeof(float));
                first += rows;
                filled = 2 * r;
            }
        }
    });
    return allocated.load();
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

bool gaussianBlur(gfx::PixelView src, gfx::MutablePixelView dst, double sigma, BlurEdges edges)
{
    const bool gray = src.format == gfx::PixelFormat::gray8;
    if (!gray && src.format != gfx::PixelFormat::rgba8Premultiplied) return false;
    if (!src.isAddressable() || !dst.isAddressableAs(src.format) || src.width != dst.width || src.height != dst.height)
        return false;
    return blurPlane({src.data, dst.data, int64_t(src.width), int64_t(src.height), int64_t(src.rowBytes),
                      int64_t(dst.rowBytes), gray ? 1 : 4},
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
