// The flattened picture a document stores after its layers: every channel of
// the file as one full-size plane after another, raw or PackBits-encoded with
// the row byte counts of all channels first.
#include "detail/PSDReaderSteps.h"
#include "platform/base/CheckedMath.h"

#include <algorithm>

namespace lv::psd {

namespace {

// A product of sizes from the file; one past every file reads as truncated.
int64_t sizeProduct(int64_t a, int64_t b, int64_t c = 1)
{
    const auto product = checkedMul(a, b, c);
    if (!product) throw PSDError::truncated();
    return *product;
}

gfx::ImageRef readComposite(Cursor& c, int64_t pixelBudget)
{
    const PSDHeader header = readHeader(c);
    const bool isPSB = header.isPSB;
    const int64_t w = header.width, h = header.height; // each 1...30000
    const int64_t area = sizeProduct(w, h);
    if (area > std::max<int64_t>(pixelBudget, 0)) throw PSDError::tooLarge(0);
    if (header.channels < 3) throw PSDError::truncated(); // RGB needs three planes

    c.skip(c.readUInt32()); // colour mode data
    c.skip(c.readUInt32()); // image resources

    // A negative layer count says that the first channel after the colour
    // ones is the picture's transparency; otherwise extra channels are saved
    // selections or spot colours and the picture is opaque.
    const int64_t sectionLength = readSectionLength(c, isPSB);
    const int64_t sectionEnd = saturatingEnd(c.position(), sectionLength);
    bool transparent = false;
    if (sectionLength >= (isPSB ? 10 : 6) && readSectionLength(c, isPSB) >= 2) transparent = c.readInt16() < 0;
    c.setPosition(sectionEnd);

    const uint16_t compression = c.readUInt16();
    const PSDBytes data = c.readBytes(c.size() - c.position());
    const int planes = transparent && header.channels >= 4 ? 4 : 3;
    std::optional<ChannelRows> channels[4];
    if (compression == 0) {
        if (int64_t(data.size()) < sizeProduct(planes, area)) throw PSDError::truncated();
        for (int k = 0; k < planes; ++k)
            channels[k] = ChannelRows{0, data.subspan(size_t(k * area), size_t(area)), w, {0, 0, w, h}, {}};
    } else if (compression == 1) {
        // The count table covers every channel of the file, also those not read.
        const int64_t firstRow = sizeProduct(header.channels, h, isPSB ? 4 : 2);
        const std::vector<int64_t> starts = packBitsRowStarts(data, sizeProduct(planes, h), firstRow, isPSB);
        for (int k = 0; k < planes; ++k) {
            const auto from = starts.begin() + k * h;
            channels[k] = ChannelRows{1, data, w, {0, 0, w, h}, std::vector<int64_t>(from, from + h + 1)};
        }
    } else {
        throw PSDError{PSDError::Code::unsupportedCompression};
    }

    auto pixels = allocatePixels(sizeProduct(area, 4));
    decodeRGBAPixels(channels, pixels->data(), w, h, StoredColour::overWhite);
    return makeImage(w, h, gfx::PixelFormat::rgba8Premultiplied, std::move(pixels));
}

} // namespace

Expected<gfx::ImageRef, PSDError> readCompositeImage(std::span<const uint8_t> file, int64_t pixelBudget)
{
    try {
        Cursor c(file);
        return readComposite(c, pixelBudget);
    } catch (PSDError e) {
        if (e.code == PSDError::Code::tooLarge) e.memoryBudgetBytes = documentPixelBudget();
        return unexpected(e);
    } catch (const std::bad_alloc&) {
        return unexpected(PSDError::tooLarge(documentPixelBudget()));
    }
}

} // namespace lv::psd
