// HEIC through libheif. libheif applies the file's rotation and mirroring
// itself, so the picture comes back upright and no EXIF orientation is
// applied on top. Colour comes from an ICC profile or from the coded
// primaries and transfer of the colour information box.

#include "detail/CodecInternal.h"
#include "platform/gfx/RowRegions.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <libheif/heif.h>
#include <memory>
#include <vector>

namespace lv::codec::detail {

namespace {

struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleRelease {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageRelease {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

Unexpected<CodecError> heifFailure(const heif_error& error)
{
    if (error.subcode == heif_suberror_Security_limit_exceeded)
        return fail(CodecError::Code::tooLarge, std::string("HEIF: ") + (error.message ? error.message : ""));
    return unreadable(std::string("HEIF: ") + (error.message ? error.message : ""));
}

CodedColor codedColor(const heif_color_profile_nclx& nclx)
{
    CodedColor color;
    const float values[8] = {nclx.color_primary_red_x,   nclx.color_primary_red_y,  nclx.color_primary_green_x,
                             nclx.color_primary_green_y, nclx.color_primary_blue_x, nclx.color_primary_blue_y,
                             nclx.color_primary_white_x, nclx.color_primary_white_y};
    static constexpr double bt709[8] = {0.640, 0.330, 0.300, 0.600, 0.150, 0.060, 0.3127, 0.3290};
    bool valid = true;
    for (float v : values) valid = valid && v > 0.0f && v < 1.0f;
    for (int i = 0; i < 8; ++i) color.primaries[i] = valid ? values[i] : bt709[i];
    switch (nclx.transfer_characteristics) {
    case heif_transfer_characteristic_ITU_R_BT_709_5:
    case heif_transfer_characteristic_ITU_R_BT_601_6:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_10bit:
    case heif_transfer_characteristic_ITU_R_BT_2020_2_12bit: color.transfer = CodedColor::Transfer::bt709; break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M: color.transfer = CodedColor::Transfer::gamma22; break;
    case heif_transfer_characteristic_SMPTE_ST_428_1: color.transfer = CodedColor::Transfer::gamma26; break;
    case heif_transfer_characteristic_linear: color.transfer = CodedColor::Transfer::linear; break;
    default: color.transfer = CodedColor::Transfer::srgb; break; // sRGB, unspecified, and what we cannot map
    }
    return color;
}

} // namespace

Expected<RawDecode, CodecError> decodeHeif(std::span<const uint8_t> bytes, const DecodeOptions& options)
{
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context) return unreadable("HEIF: out of memory");
    heif_context_set_maximum_image_size_limit(context.get(),
                                              static_cast<int>(std::clamp<int64_t>(options.limits.maxSide, 1, INT_MAX)));
    if (auto e = heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr);
        e.code != heif_error_Ok)
        return heifFailure(e);

    heif_image_handle* rawHandle = nullptr;
    if (auto e = heif_context_get_primary_image_handle(context.get(), &rawHandle); e.code != heif_error_Ok)
        return heifFailure(e);
    std::unique_ptr<heif_image_handle, HandleRelease> handle(rawHandle);
    const int64_t width = heif_image_handle_get_width(handle.get());
    const int64_t height = heif_image_handle_get_height(handle.get());
    if (auto size = checkHeaderSize(width, height, options.limits); !size) return unexpected(size.error());

    const bool hasAlpha = heif_image_handle_has_alpha_channel(handle.get());
    const int bits = heif_image_handle_get_luma_bits_per_pixel(handle.get());
    const bool wide = bits > 8;
    SourceLayout layout{ColorModel::rgb,
                        !hasAlpha ? AlphaKind::none
                        : heif_image_handle_is_premultiplied_alpha(handle.get()) ? AlphaKind::premultiplied
                                                                                 : AlphaKind::straight,
                        wide ? 16 : 8, false, false};

    PixelConverter converter = PixelConverter::make(layout, std::span<const uint8_t>());
    switch (heif_image_handle_get_color_profile_type(handle.get())) {
    case heif_color_profile_type_prof:
    case heif_color_profile_type_rICC: {
        std::vector<uint8_t> icc(heif_image_handle_get_raw_color_profile_size(handle.get()));
        if (!icc.empty() && heif_image_handle_get_raw_color_profile(handle.get(), icc.data()).code == heif_error_Ok)
            converter = PixelConverter::make(layout, icc);
        break;
    }
    case heif_color_profile_type_nclx: {
        // libheif may hand back a profile together with an error (unknown
        // primaries): the profile is ours to free either way.
        heif_color_profile_nclx* nclx = nullptr;
        const heif_error e = heif_image_handle_get_nclx_color_profile(handle.get(), &nclx);
        if (e.code == heif_error_Ok && nclx) converter = PixelConverter::make(layout, codedColor(*nclx));
        if (nclx) heif_nclx_color_profile_free(nclx);
        break;
    }
    default: break;
    }

    std::unique_ptr<heif_decoding_options, OptionsFree> decoding(heif_decoding_options_alloc());
    const heif_chroma chroma = wide ? (hasAlpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                    : (hasAlpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_image* rawImage = nullptr;
    if (auto e = heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, chroma, decoding.get());
        e.code != heif_error_Ok)
        return heifFailure(e);
    std::unique_ptr<heif_image, ImageRelease> image(rawImage);

    const int outWidth = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int outHeight = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (auto size = checkHeaderSize(outWidth, outHeight, options.limits); !size) return unexpected(size.error());
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int planeBits = heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved);
    if (!plane || stride < outWidth * layout.bytesPerPixel() || (wide && (planeBits <= 8 || planeBits > 16)))
        return unreadable("HEIF: unexpected decoded layout");

    auto pixels = allocatePixels(outWidth, outHeight);
    if (!pixels) return unexpected(pixels.error());
    const gfx::MutablePixelView out = pixels->mutableView();
    const size_t rowSamples = static_cast<size_t>(outWidth) * layout.samplesPerPixel();
    gfx::forEachRowRegion(static_cast<uint64_t>(outWidth), static_cast<uint64_t>(outHeight), gfx::RowWork::light, [&](const gfx::RowRegion& region) {
        const auto begin = static_cast<int64_t>(region.first), end = static_cast<int64_t>(region.end);
        std::vector<uint16_t> widened(wide ? rowSamples : 0);
        for (int64_t y = begin; y < end; ++y) {
            const uint8_t* src = plane + static_cast<size_t>(y) * stride;
            if (wide) {
                // Samples of 10 or 12 bits become full 16-bit values by bit replication.
                for (size_t i = 0; i < rowSamples; ++i) {
                    uint16_t v;
                    std::memcpy(&v, src + 2 * i, 2);
                    v = static_cast<uint16_t>(std::min<uint32_t>(v, (1u << planeBits) - 1));
                    widened[i] = static_cast<uint16_t>(v << (16 - planeBits) | v >> (2 * planeBits - 16));
                }
                src = reinterpret_cast<const uint8_t*>(widened.data());
            }
            converter.convertRow(src, out.row(static_cast<int>(y)), out.width);
        }
    });

    RawDecode result;
    result.pixels = std::move(*pixels);
    result.orientation = 1;
    result.fullWidth = outWidth;
    result.fullHeight = outHeight;
    return result;
}

} // namespace lv::codec::detail
