#pragma once
// SVG drawings through librsvg, with its safety limits on (element counts,
// nesting, XML expansion). A drawing may reference other files (images,
// styles) only in its own folder or below it: librsvg resolves references
// against the drawing's own path and refuses anything outside that folder.

#include "platform/base/Expected.h"
#include "platform/codec/ImageCodec.h"
#include "platform/gfx/Image.h"

#include <memory>
#include <span>
#include <string>

namespace lv::codec {

class SvgDocument {
public:
    // Parses the drawing; `filePath` is where it was read from (references are
    // resolved against it). Damaged XML or SVG gives `unreadable`.
    static Expected<SvgDocument, CodecError> load(std::span<const uint8_t> bytes, const std::string& filePath);

    SvgDocument(SvgDocument&&) noexcept;
    SvgDocument& operator=(SvgDocument&&) noexcept;
    ~SvgDocument();

    // The drawing's own size in CSS pixels (its width and height, or else its
    // view box); positive and finite.
    double naturalWidth() const;
    double naturalHeight() const;

    // Draws the whole drawing stretched over the bitmap, which must be cleared
    // premultiplied RGBA.
    Expected<void, CodecError> render(gfx::Bitmap& target) const;

    struct Handle;

private:
    explicit SvgDocument(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

} // namespace lv::codec
