/*
 * Parses an SVG with librsvg and draws it through cairo into a caller's RGBA bitmap. Loading
 * settles the drawing's size once, from its intrinsic pixel size or else its view box, and fails
 * unless both sides are finite and positive, so rendering can divide by them. Rendering lets cairo
 * write straight into the bitmap's memory and then swaps red and blue in place, because cairo's
 * byte order differs from the bitmap's. GLib errors are turned into `CodecError` and freed on the
 * way.
 */
#include "platform/codec/SvgDocument.h"

#include "platform/gfx/RowRegions.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <gio/gio.h>
#include <librsvg/rsvg.h>
#include <utility>

namespace lv::codec {

struct SvgDocument::Handle {
    RsvgHandle* rsvg = nullptr;
    double width = 0, height = 0;
    ~Handle()
    {
        if (rsvg) g_object_unref(rsvg);
    }
};

namespace {

// Takes ownership of `error` and frees it after copying its message, so callers must not touch it
// afterwards; null is accepted and leaves just the `what` text.
Unexpected<CodecError> svgFailure(const char* what, GError* error)
{
    std::string detail = std::string("SVG: ") + what;
    if (error) {
        detail += std::string(": ") + error->message;
        g_error_free(error);
    }
    return unexpected(CodecError{CodecError::Code::unreadable, std::move(detail)});
}

bool usable(double v) { return std::isfinite(v) && v > 0; }

} // namespace

SvgDocument::SvgDocument(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
// Defaulted here rather than in the header because destroying the `unique_ptr` needs the complete
// `Handle`. A moved-from document holds a null handle, so its size getters and `render` must not
// be called.
SvgDocument::SvgDocument(SvgDocument&&) noexcept = default;
SvgDocument& SvgDocument::operator=(SvgDocument&&) noexcept = default;
SvgDocument::~SvgDocument() = default;

double SvgDocument::naturalWidth() const { return handle_->width; }
double SvgDocument::naturalHeight() const { return handle_->height; }

Expected<SvgDocument, CodecError> SvgDocument::load(std::span<const uint8_t> bytes, const std::string& filePath)
{
    // The stream borrows `bytes` without copying (no destroy callback), which is enough because
    // the synchronous parse finishes before this function returns.
    GInputStream* stream = g_memory_input_stream_new_from_data(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
    GFile* base = g_file_new_for_path(filePath.c_str());
    GError* error = nullptr;
    // No RSVG_HANDLE_FLAG_UNLIMITED: the parser's limits stay on.
    RsvgHandle* rsvg = rsvg_handle_new_from_stream_sync(stream, base, RSVG_HANDLE_FLAGS_NONE, nullptr, &error);
    g_object_unref(base);
    g_object_unref(stream);
    if (!rsvg) return svgFailure("not a drawing", error);
    if (error) g_error_free(error);

    // From here the handle owns `rsvg`, so each early return below also releases it.
    auto handle = std::make_unique<Handle>();
    handle->rsvg = rsvg;
    // CSS pixels: 96 per inch, as the drawing's own units define them.
    rsvg_handle_set_dpi(rsvg, 96.0);
    double width = 0, height = 0;
    // A drawing sized in percentages, or with no usable size, falls back to its view box:
    // `viewBox="0 0 24 16"` gives 24 by 16.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(rsvg, &width, &height) || !usable(width) || !usable(height)) {
        gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
        RsvgLength w{}, h{};
        RsvgRectangle viewBox{};
        rsvg_handle_get_intrinsic_dimensions(rsvg, &hasWidth, &w, &hasHeight, &h, &hasViewBox, &viewBox);
        if (!hasViewBox) return svgFailure("the drawing has no size", nullptr);
        width = viewBox.width;
        height = viewBox.height;
    }
    if (!usable(width) || !usable(height)) return svgFailure("the drawing has no size", nullptr);
    handle->width = width;
    handle->height = height;
    return SvgDocument(std::move(handle));
}

Expected<void, CodecError> SvgDocument::render(gfx::Bitmap& target) const
{
    // Cairo is given the bitmap's own memory, so its row stride must match exactly: a 100-pixel
    // row has to be 400 bytes.
    if (!target.isValid() || target.format() != gfx::PixelFormat::rgba8Premultiplied ||
        target.rowBytes() != static_cast<size_t>(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, target.width())))
        return unexpected(CodecError{CodecError::Code::unreadable, "SVG: unsuitable bitmap"});
    cairo_surface_t* surface = cairo_image_surface_create_for_data(target.data(), CAIRO_FORMAT_ARGB32, target.width(),
                                                                   target.height(), static_cast<int>(target.rowBytes()));
    cairo_t* cr = cairo_create(surface);
    // Stretched over the whole bitmap, like drawing a picture into a rectangle.
    cairo_scale(cr, target.width() / handle_->width, target.height() / handle_->height);
    // The viewport stays in the drawing's units because the scale above already maps it: a 200 by
    // 100 drawing on a 400 by 300 bitmap is scaled by 2 and 3.
    const RsvgRectangle viewport{0, 0, handle_->width, handle_->height};
    GError* error = nullptr;
    const gboolean drawn = rsvg_handle_render_document(handle_->rsvg, cr, &viewport, &error);
    const bool cairoFailed = cairo_status(cr) != CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    // Pending drawing must reach the pixels before they are accessed directly below.
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    // Failures return before the channel swap, so the bitmap may then hold a partial picture in
    // cairo's byte order.
    if (!drawn) return svgFailure("the drawing could not be rendered", error);
    if (error) g_error_free(error);
    if (cairoFailed) return svgFailure("the drawing could not be rendered", nullptr);

    // Cairo keeps premultiplied ARGB in native words: bytes B, G, R, A here.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "cairo pixel order assumes little-endian");
    gfx::forEachRowRegion(static_cast<uint64_t>(target.width()), static_cast<uint64_t>(target.height()), gfx::RowWork::light, [&](const gfx::RowRegion& region) {
        const auto begin = static_cast<int64_t>(region.first), end = static_cast<int64_t>(region.end);
        for (int64_t y = begin; y < end; ++y) {
            uint8_t* p = target.row(static_cast<int>(y));
            // Opaque red arrives as 0, 0, 255, 255 and leaves as 255, 0, 0, 255. Pixels the
            // drawing never touched are swapped too, which is why the bitmap must start cleared.
            for (int x = 0; x < target.width(); ++x, p += 4) std::swap(p[0], p[2]);
        }
    });
    return {};
}

} // namespace lv::codec
