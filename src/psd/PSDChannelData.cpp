// Channel image data: the pixel budget, the crop to the canvas and the
// decoding of raw and PackBits channels straight into the final images.
#include "kernels/PixelMath.h"
#include "platform/base/Parallel.h"
#include "psd/PSDReaderSteps.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace lv::psd {

namespace {

constexpr int64_t maxLayerSide = 30000;

bool isDecodedChannel(int16_t id) { return id == -1 || id == 0 || id == 1 || id == 2 || id == -2; }

// Whether an area of w × h fits `remaining`; only areas with both sides
// positive are tested.
bool areaFits(int64_t w, int64_t h, int64_t remaining)
{
    if (w <= 0 || h <= 0) return true;
    return w <= maxLayerSide && h <= maxLayerSide && w * h <= remaining;
}

// Where each PackBits row's bytes start in the channel data, and the end of the
// last one. Throws when the table or a row runs past the data.
std::vector<int64_t> packBitsRows(PSDBytes data, int64_t height, bool isPSB)
{
    const int64_t entry = isPSB ? 4 : 2;
    const int64_t table = height * entry; // height ≤ 30000
    if (table > int64_t(data.size())) throw PSDError::truncated();
    std::vector<int64_t> rows(size_t(height) + 1);
    int64_t at = table;
    for (int64_t r = 0; r < height; ++r) {
        rows[size_t(r)] = at;
        const uint8_t* p = data.data() + r * entry;
        at += isPSB ? int64_t(loadU32(p)) : int64_t(loadU16(p));
        if (at > int64_t(data.size())) throw PSDError::truncated();
    }
    rows[size_t(height)] = at;
    return rows;
}

// Unpacks one row of `width` bytes into dst, `stride` bytes apart. False when
// the row's bytes run out or overflow the row.
template <int Stride>
bool unpackRow(const uint8_t* src, size_t n, uint8_t* dst, int64_t width)
{
    size_t i = 0;
    int64_t out = 0;
    while (out < width) {
        if (i >= n) return false;
        const int c = int8_t(src[i++]);
        if (c == -128) continue;
        if (c < 0) {
            const int64_t count = 1 - c;
            if (out + count > width || i >= n) return false;
            const uint8_t v = src[i++];
            if constexpr (Stride == 1) {
                std::memset(dst + out, v, size_t(count));
            } else {
                for (int64_t k = 0; k < count; ++k) dst[(out + k) * Stride] = v;
            }
            out += count;
        } else {
            const int64_t count = c + 1;
            if (out + count > width || size_t(count) > n - i) return false;
            if constexpr (Stride == 1) {
                std::memcpy(dst + out, src + i, size_t(count));
            } else {
                for (int64_t k = 0; k < count; ++k) dst[(out + k) * Stride] = src[i + size_t(k)];
            }
            i += size_t(count);
            out += count;
        }
    }
    return true;
}

// Where a decoded plane goes: `width` × `height` bytes, `stride` apart in a
// row, rows `rowBytes` apart.
struct PlaneTarget {
    uint8_t* data;
    int stride;
    size_t rowBytes;
};

// Runs body over [0, rows) in parallel chunks when the work is large enough.
template <class Body>
void forRows(int64_t rows, int64_t bytesPerRow, Body body)
{
    constexpr int64_t serialBytes = 1 << 18;
    if (rows * bytesPerRow <= serialBytes) {
        body(0, rows);
        return;
    }
    const int64_t grain = std::max<int64_t>(1, serialBytes / std::max<int64_t>(bytesPerRow, 1));
    parallelFor(0, rows, grain, body);
}

// Decodes the stored W × H PackBits channel, keeping the rectangle crop.
void decodePackBitsInto(PSDBytes data, int64_t W, int64_t H, const PSDCrop& crop, bool isPSB, const PlaneTarget& t)
{
    const std::vector<int64_t> rows = packBitsRows(data, H, isPSB);
    std::atomic<bool> failed = false;
    const bool whole = crop.x == 0 && crop.width == W;
    forRows(crop.height, W, [&](int64_t begin, int64_t end) {
        std::vector<uint8_t> scratch(whole && t.stride == 1 ? 0 : size_t(W));
        for (int64_t r = begin; r < end && !failed.load(std::memory_order_relaxed); ++r) {
            const int64_t sr = crop.y + r;
            const uint8_t* src = data.data() + rows[size_t(sr)];
            const size_t n = size_t(rows[size_t(sr) + 1] - rows[size_t(sr)]);
            uint8_t* dst = t.data + size_t(r) * t.rowBytes;
            bool ok;
            if (whole && t.stride == 1) {
                ok = unpackRow<1>(src, n, dst, W);
            } else if (whole && t.stride == 4) {
                ok = unpackRow<4>(src, n, dst, W);
            } else {
                ok = unpackRow<1>(src, n, scratch.data(), W);
                if (ok) {
                    const uint8_t* s = scratch.data() + crop.x;
                    for (int64_t x = 0; x < crop.width; ++x) dst[x * t.stride] = s[x];
                }
            }
            if (!ok) failed = true;
        }
    });
    if (failed) throw PSDError::truncated();
}

void copyRawInto(PSDBytes data, int64_t W, const PSDCrop& crop, const PlaneTarget& t)
{
    forRows(crop.height, crop.width, [&](int64_t begin, int64_t end) {
        for (int64_t r = begin; r < end; ++r) {
            const uint8_t* src = data.data() + (crop.y + r) * W + crop.x;
            uint8_t* dst = t.data + size_t(r) * t.rowBytes;
            if (t.stride == 1) {
                std::memcpy(dst, src, size_t(crop.width));
            } else {
                for (int64_t x = 0; x < crop.width; ++x) dst[x * 4] = src[x];
            }
        }
    });
}

// One channel's plane into its target. The target has the current size.
void decodePlane(uint16_t compression, PSDBytes data, int64_t W, int64_t H, const std::optional<PSDCrop>& crop,
                 bool isPSB, const PlaneTarget& t)
{
    PSDCrop region{0, 0, W, H};
    if (crop) {
        if (crop->x < 0 || crop->y < 0 || crop->width < 0 || crop->height < 0 || crop->x > W || crop->y > H ||
            crop->width > W - crop->x || crop->height > H - crop->y)
            throw PSDError::truncated();
        region = *crop;
    }
    if (compression == 0) {
        if (int64_t(data.size()) < W * H) throw PSDError::truncated();
        copyRawInto(data, W, region, t);
    } else if (compression == 1) {
        decodePackBitsInto(data, W, H, region, isPSB, t);
    } else {
        throw PSDError{PSDError::Code::unsupportedCompression};
    }
}

std::shared_ptr<gfx::PixelStorage> allocatePixels(int64_t bytes)
{
    auto storage = gfx::PixelStorage::allocate(size_t(bytes), false);
    if (!storage) throw PSDError::tooLarge(0);
    return std::move(*storage);
}

gfx::ImageRef makeImage(int64_t w, int64_t h, gfx::PixelFormat format, std::shared_ptr<gfx::PixelStorage> storage)
{
    auto image = gfx::Image::make(int(w), int(h), format, std::move(storage), size_t(w) * gfx::bytesPerPixel(format));
    if (!image) throw PSDError::truncated();
    return std::move(*image);
}

// Fills a missing channel and premultiplies colour by alpha.
void finishLayerPixels(uint8_t* pixels, int64_t w, int64_t h, const bool present[4])
{
    const size_t rowBytes = size_t(w) * 4;
    forRows(h, int64_t(rowBytes), [&](int64_t begin, int64_t end) {
        for (int64_t y = begin; y < end; ++y) {
            uint8_t* p = pixels + size_t(y) * rowBytes;
            for (int c = 0; c < 4; ++c)
                if (!present[c])
                    for (int64_t x = 0; x < w; ++x) p[x * 4 + c] = c == 3 ? 255 : 0;
            if (!present[3]) continue; // opaque: premultiplying changes nothing
            for (int64_t x = 0; x < w; ++x) {
                uint8_t* q = p + x * 4;
                const uint32_t a = q[3];
                q[0] = kernels::premultiply(q[0], a);
                q[1] = kernels::premultiply(q[1], a);
                q[2] = kernels::premultiply(q[2], a);
            }
        }
    });
}

} // namespace

bool fitsPixelBudget(const std::vector<RawLayer>& layers, int64_t budget)
{
    int64_t used = 0;
    for (const RawLayer& layer : layers) {
        const int64_t remaining = std::max<int64_t>(budget - used, 0);
        const int64_t w = layer.right - layer.left, h = layer.bottom - layer.top;
        if (!areaFits(w, h, remaining)) return false;
        const int64_t mw = layer.maskRight - layer.maskLeft, mh = layer.maskBottom - layer.maskTop;
        if (layer.hasMask && !areaFits(mw, mh, remaining)) return false;
        // Masks take memory as layers do, so they count against the budget too.
        if (w > 0 && h > 0) used += w * h;
        if (layer.hasMask && mw > 0 && mh > 0) used += mw * mh;
    }
    return true;
}

void RawLayer::cropToCanvas(int64_t canvasWidth, int64_t canvasHeight)
{
    auto crop = [&](int64_t& t, int64_t& l, int64_t& b, int64_t& r) -> std::optional<PSDCrop> {
        const int64_t nl = std::clamp<int64_t>(l, 0, canvasWidth), nt = std::clamp<int64_t>(t, 0, canvasHeight);
        const int64_t nr = std::max(std::min(r, canvasWidth), nl), nb = std::max(std::min(b, canvasHeight), nt);
        if (nl == l && nt == t && nr - nl == r - l && nb - nt == b - t) return std::nullopt;
        PSDCrop c{nl - l, nt - t, nr - nl, nb - nt};
        t = nt, l = nl, b = nb, r = nr;
        return c;
    };
    if (auto c = crop(top, left, bottom, right)) {
        imageCrop = c;
        cropped = true;
    }
    if (hasMask) {
        if (auto c = crop(maskTop, maskLeft, maskBottom, maskRight)) {
            maskCrop = c;
            cropped = true;
        }
    }
}

void readChannelImages(Cursor& c, RawLayer& layer, int64_t remainingBudget, bool isPSB)
{
    const int64_t remaining = std::max<int64_t>(remainingBudget, 0);
    const int64_t w = layer.width(), h = layer.height();
    const int64_t mw = layer.maskWidth(), mh = layer.maskHeight();
    if (!areaFits(layer.right - layer.left, layer.bottom - layer.top, remaining)) throw PSDError::tooLarge(0);
    if (layer.hasMask && !areaFits(layer.maskRight - layer.maskLeft, layer.maskBottom - layer.maskTop, remaining))
        throw PSDError::tooLarge(0);

    const int64_t storedW = layer.sourceRight - layer.sourceLeft, storedH = layer.sourceBottom - layer.sourceTop;
    const int64_t storedMW = layer.sourceMaskRight - layer.sourceMaskLeft;
    const int64_t storedMH = layer.sourceMaskBottom - layer.sourceMaskTop;

    std::shared_ptr<gfx::PixelStorage> pixels, maskPixels;
    bool present[4] = {false, false, false, false};
    if (w > 0 && h > 0) pixels = allocatePixels(w * h * 4);

    for (const PSDChannel& channel : layer.channels) {
        const int64_t p = c.position();
        const int64_t end = saturatingEnd(p, channel.length);
        if (!isDecodedChannel(channel.id) || channel.length < 2) {
            c.setPosition(end);
            continue;
        }
        const uint16_t compression = c.readUInt16();
        const PSDBytes data = c.readBytes(channel.length - 2);
        c.setPosition(end);

        const bool isMask = channel.id == -2;
        const int64_t tw = isMask ? (layer.hasMask ? mw : 0) : w;
        const int64_t th = isMask ? (layer.hasMask ? mh : 0) : h;
        if (tw <= 0 || th <= 0) continue;
        const int64_t sw = isMask ? storedMW : storedW, sh = isMask ? storedMH : storedH;
        if (sw <= 0 || sh <= 0) continue; // an empty plane; cannot happen while the current size is positive
        const std::optional<PSDCrop>& crop = isMask ? layer.maskCrop : layer.imageCrop;

        if (isMask) {
            if (!maskPixels) maskPixels = allocatePixels(tw * th);
            decodePlane(compression, data, sw, sh, crop, isPSB, {maskPixels->data(), 1, size_t(tw)});
        } else {
            const int index = channel.id == -1 ? 3 : channel.id;
            decodePlane(compression, data, sw, sh, crop, isPSB, {pixels->data() + index, 4, size_t(tw) * 4});
            present[index] = true;
        }
    }

    if (maskPixels) layer.maskImage = makeImage(mw, mh, gfx::PixelFormat::gray8, std::move(maskPixels));
    if (pixels) {
        finishLayerPixels(pixels->data(), w, h, present);
        layer.image = makeImage(w, h, gfx::PixelFormat::rgba8Premultiplied, std::move(pixels));
    }
}

Expected<std::vector<uint8_t>, PSDError> decodePackBits(PSDBytes data, int64_t width, int64_t height, bool isPSB)
{
    return decodePackBitsRegion(data, width, height, PSDCrop{0, 0, width, height}, isPSB);
}

Expected<std::vector<uint8_t>, PSDError> decodePackBitsRegion(PSDBytes data, int64_t width, int64_t height,
                                                              const PSDCrop& region, bool isPSB)
{
    try {
        if (width <= 0 || height <= 0 || width > maxLayerSide || height > maxLayerSide) throw PSDError::truncated();
        if (region.x < 0 || region.y < 0 || region.width < 0 || region.height < 0 || region.x > width ||
            region.y > height || region.width > width - region.x || region.height > height - region.y)
            throw PSDError::truncated();
        std::vector<uint8_t> out(size_t(std::max<int64_t>(region.width, 0) * std::max<int64_t>(region.height, 0)));
        if (out.empty()) return out;
        decodePlane(1, data, width, height, region, isPSB, {out.data(), 1, size_t(region.width)});
        return out;
    } catch (const PSDError& e) {
        return unexpected(e);
    }
}

} // namespace lv::psd
